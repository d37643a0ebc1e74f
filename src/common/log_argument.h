// log_argument.h - how the reducers read their log arguments
//
// windowLog and tableLog arrive as 32-bit arguments of which only the low 8
// bits count: the sizing operations range-test that byte and answer 0 for any
// value their version does not serve.  The initialisations do not test their
// arguments; a power of two of one is a 32-bit shift, its count taken modulo
// 32 as the shift instruction takes it, so that no argument makes it
// undefined.  For every argument the sizing accepts both readings agree.
#pragma once

#include <stdint.h>

namespace nuvreduc {

// The part of a log argument that counts.
constexpr uint32_t LogArgument(uint32_t argument) { return argument & 0xFF; }

// A log argument as a shift count.
constexpr uint32_t ShiftOf(uint32_t argument) { return LogArgument(argument) & 31; }

// 2^argument for an argument the sizing accepts; defined for any.
constexpr uint32_t PowerOfTwo(uint32_t argument) { return uint32_t{1} << ShiftOf(argument); }

}  // namespace nuvreduc
