// prng.h - the deterministic generator that the fuzz targets and the soak
// program draw their run choices from
#pragma once

#include <cstdint>

namespace nuvreduc::fuzz {

// A small deterministic generator for the choices of a run that should not
// shift when the fuzzer mutates the data bytes (feed sizes, capacities).
class Prng {
public:
    explicit Prng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // A value in [low, high].
    uint32_t InRange(uint32_t low, uint32_t high) {
        return low + static_cast<uint32_t>(Next() % (uint64_t{high} - low + 1));
    }
    // Mostly small values, now and then one up to `high`: feed sizes and
    // capacities both need the small cases and the large ones.
    uint32_t Skewed(uint32_t low, uint32_t high) {
        const uint32_t bits = InRange(0, 16);
        const uint64_t top = uint64_t{low} + (uint64_t{1} << bits) - 1;
        return InRange(low, top < high ? static_cast<uint32_t>(top) : high);
    }

private:
    uint64_t state_;
};

}  // namespace nuvreduc::fuzz
