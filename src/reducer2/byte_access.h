// byte_access.h - unaligned little-endian loads and stores
//
// The state block and the packets are byte arrays with no alignment promise:
// the prediction slots, the packet fields and the bitstream words are all
// little-endian.  memcpy of a fixed size compiles to one move on the targets
// this module is built for.
#pragma once

#include <stdint.h>
#include <string.h>

#include <bit>

namespace nuvreduc::v2 {

static_assert(std::endian::native == std::endian::little, "the loads below assume a little-endian host");

inline uint16_t LoadLE16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t LoadLE32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t LoadLE64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreLE16(uint8_t* p, uint32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    memcpy(p, &w, sizeof w);
}

inline void StoreLE32(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof v); }

inline void StoreLE64(uint8_t* p, uint64_t v) { memcpy(p, &v, sizeof v); }

}  // namespace nuvreduc::v2
