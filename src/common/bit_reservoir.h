// bit_reservoir.h - the reservoirs that both packet readers refill: one of
// 64 bits, and one of 32 for the loops of a 32-bit machine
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
#include "wide_shift.h"

namespace nuvreduc {

struct BitReservoir {
    uint64_t bits;
    uint32_t count;     // valid bits
    const uint8_t* in;  // first input byte not yet in the reservoir

    // What one refill leaves at least, while the input lasts.
    static constexpr uint32_t kRefillBits = 56;

    // Needs eight input bytes at `in`.
    void RefillFast() {
        bits |= ShiftLeft64(LoadLE64(in), count);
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

// The same reservoir in one 32-bit register, for the loops of a 32-bit
// machine, where the 64-bit one is a register pair and its shifts cost
// three instructions each.  A refill needs four input bytes and leaves 24 to
// 31 valid bits: more than the widest field of either format (19 bits).
// Its bits and the 64-bit reservoir's mean the same; Narrow and Widen move
// between the two at any point of a stream.
struct BitReservoir32 {
    uint32_t bits;
    uint32_t count;     // valid bits
    const uint8_t* in;  // first input byte not yet in the reservoir

    static constexpr uint32_t kRefillBits = 24;

    // Needs four input bytes at `in`.
    void RefillFast() {
        bits |= LoadLE32(in) << count;
        in += (31 - count) >> 3;
        count |= kRefillBits;
    }
    uint32_t Peek(uint32_t width) const { return bits & ((1u << width) - 1); }
    void Skip(uint32_t width) {
        bits >>= width;
        count -= width;
    }
    uint32_t Take(uint32_t width) {
        const uint32_t value = Peek(width);
        Skip(width);
        return value;
    }

    // The low valid bits of `r`, with the whole bytes that do not fit handed
    // back to the input: 24 to 31 valid bits where r holds more than 31.
    static BitReservoir32 Narrow(const BitReservoir& r) {
        const uint32_t back = r.count > 31 ? (r.count - kRefillBits) >> 3 : 0;
        return {static_cast<uint32_t>(r.bits), r.count - 8 * back, r.in - back};
    }
    BitReservoir Widen() const { return {bits, count, in}; }
};

}  // namespace nuvreduc
