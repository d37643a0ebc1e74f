// sizing.cpp - state block size of version 2
//
// Header (16 bytes), ring (2^w), rankOf and symbolAt (256 bytes each) and a
// prediction table of 2^(w-3) 32-bit slots: 2^w + 2^(w-1) + 528 bytes.
// Below windowLog 4 the history limit would be negative and above 31 the
// size overflows 32 bits, so those answer 0 like any unserved parameter.
#include "common/log_argument.h"
#include "format.h"
#include "reducer2.h"
#include "state_block.h"

namespace nuvreduc::v2 {

uint32_t QueryEncoderSize(uint32_t windowLog) {
    const uint32_t w = LogArgument(windowLog);
    if (w < kMinWindowLog || w > kMaxWindowLog) return 0;
    return BlockBytes(uint32_t{1} << w);
}

uint32_t QueryDecoderSize(uint32_t windowLog) { return QueryEncoderSize(windowLog); }

}  // namespace nuvreduc::v2
