// rank_list.h - the self-organising rank list of literal byte values
//
// rankOf and symbolAt are inverse permutations.  After every literal its
// byte moves up to half its rank and the byte that held that rank takes the
// old place: frequent bytes drift to the short codes in a few steps, and one
// rare byte cannot push a frequent one far down.
#pragma once

#include <stdint.h>

namespace nuvreduc::v2 {

inline void UpdateRank(uint8_t* rankOf, uint8_t* symbolAt, uint8_t symbol, uint32_t rank) {
    const uint32_t half = rank >> 1;
    const uint8_t displaced = symbolAt[half];
    symbolAt[rank] = displaced;
    symbolAt[half] = symbol;
    rankOf[displaced] = static_cast<uint8_t>(rank);
    rankOf[symbol] = static_cast<uint8_t>(half);
}

}  // namespace nuvreduc::v2
