// bit_reservoir.h - the 64-bit reservoir that both packet readers refill
//
// Both bit streams are little-endian byte by byte: version 1 packs its
// fields into bytes lowest bit first, and version 2 into 16-bit
// little-endian words lowest bit first, which is the same order of bits.
// So one reservoir serves both: its low bits are the next stream bits, the
// next bit in bit 0, and `count` of them are valid.
//
// While eight input bytes remain, a refill is one unaligned load: the word
// is ORed in above the valid bits and the input advances by the whole bytes
// that fitted, which leaves 56 to 63 valid bits.  Bits of a partly fitted
// byte land above the valid count; the next refill ORs the same byte over
// them again, so they do no harm.  Near the end the bytes go in one at a
// time, never past the input end.  What happens at the end of the input is
// each format's own rule and stays with its reader.
#pragma once

#include <stdint.h>

#include "byte_access.h"

namespace nuvreduc {

struct BitReservoir {
    uint64_t bits;
    uint32_t count;     // valid bits
    const uint8_t* in;  // first input byte not yet in the reservoir

    // What one refill leaves at least, while the input lasts.
    static constexpr uint32_t kRefillBits = 56;

    // Needs eight input bytes at `in`.
    void RefillFast() {
        bits |= LoadLE64(in) << count;
        in += (63 - count) >> 3;
        count |= kRefillBits;
    }

    // Byte by byte until more than kRefillBits are valid or `end` is reached.
    void RefillBytes(const uint8_t* end) {
        while (count <= kRefillBits && in != end) {
            bits |= uint64_t{*in++} << count;
            count += 8;
        }
    }

    // The next `width` bits (width < 32) without taking them.
    uint32_t Peek(uint32_t width) const { return static_cast<uint32_t>(bits) & ((1u << width) - 1); }
    // The low 32 bits of the reservoir.
    uint32_t PeekWord() const { return static_cast<uint32_t>(bits); }
    void Skip(uint32_t width) {
        bits >>= width;
        count -= width;
    }
    uint32_t Take(uint32_t width) {
        const uint32_t value = Peek(width);
        Skip(width);
        return value;
    }
};

}  // namespace nuvreduc
