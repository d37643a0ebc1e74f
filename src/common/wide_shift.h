// wide_shift.h - a 64-bit shift by a variable count, without a branch on a
// 32-bit machine
//
// There a 64-bit shift is a pair of 32-bit shifts and a choice on whether
// the count reaches 32, which the compiler makes with cmov where the target
// has it and with a branch where it does not, as on the 80486.  The count
// of a reservoir refill falls on both sides of 32 in no pattern, so that
// branch is mispredicted at every few refills; this makes the choice with a
// mask instead.  On a 64-bit machine it is the plain shift.  (The bit
// writers' counts follow their fields closely enough that the branch there
// predicts well, and the mask costs more: measured and left out.)
#pragma once

#include <stdint.h>

#include "byte_access.h"

namespace nuvreduc {

// x << count, count below 64.
inline uint64_t ShiftLeft64(uint64_t x, uint32_t count) {
    if constexpr (sizeof(MachineWord) == 8) {
        return x << count;
    } else {
        const uint32_t low = static_cast<uint32_t>(x), high = static_cast<uint32_t>(x >> 32);
        const uint32_t s = count & 31;
        const uint32_t shiftedHigh = (high << s) | (low >> 1 >> (31 - s));
        const uint32_t shiftedLow = low << s;
        const uint32_t across = 0u - ((count >> 5) & 1);  // all ones when count >= 32
        return uint64_t{(shiftedHigh & ~across) | (shiftedLow & across)} << 32 | (shiftedLow & ~across);
    }
}

}  // namespace nuvreduc
