// saturating.hpp - sums and products of bounds that stop at UINT64_MAX
// rather than wrap: a bound that reaches it does not fit 64 bits
#pragma once

#include <cstdint>

namespace nuvreduc {

inline constexpr uint64_t kOverflow = UINT64_MAX;
inline uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > kOverflow - b ? kOverflow : a + b; }
inline uint64_t SaturatingMul(uint64_t a, uint64_t b) { return b != 0 && a > kOverflow / b ? kOverflow : a * b; }

}  // namespace nuvreduc
