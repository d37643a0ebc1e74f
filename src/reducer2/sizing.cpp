// sizing.cpp - state block size of version 2
//
// Header (16 bytes), ring (2^w), rankOf and symbolAt (256 bytes each) and a
// prediction table of 2^(w-3) 32-bit slots: 2^w + 2^(w-1) + 528 bytes.
// Below windowLog 4 the history limit would be negative and above 31 the
// size overflows 32 bits, so those answer 0 like any unserved parameter.
#include "reducer2.h"

namespace nuvreduc::v2 {

namespace {
constexpr uint32_t kMinWindowLog = 4;
constexpr uint32_t kMaxWindowLog = 31;
constexpr uint32_t kHeaderAndRankBytes = 16 + 256 + 256;
}  // namespace

uint32_t QueryBlockSize(uint32_t windowLog) {
    const uint32_t w = windowLog & 0xFF;
    if (w < kMinWindowLog || w > kMaxWindowLog) return 0;
    return (uint32_t{1} << w) + (uint32_t{1} << (w - 1)) + kHeaderAndRankBytes;
}

}  // namespace nuvreduc::v2
