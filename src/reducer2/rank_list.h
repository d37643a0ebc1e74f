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

// UpdateRank without its rankOf stores.  A decoder reads only symbolAt to
// decode literals, so it may leave rankOf behind for a while, as long as it
// calls RebuildRankOf before anything reads rankOf again.
inline void UpdateSymbolAt(uint8_t* symbolAt, uint8_t symbol, uint32_t rank) {
    const uint32_t half = rank >> 1;
    symbolAt[rank] = symbolAt[half];
    symbolAt[half] = symbol;
}

// rankOf from symbolAt: the two are inverse permutations.
inline void RebuildRankOf(uint8_t* rankOf, const uint8_t* symbolAt) {
    for (uint32_t rank = 0; rank < 256; ++rank) rankOf[symbolAt[rank]] = static_cast<uint8_t>(rank);
}

}  // namespace nuvreduc::v2
