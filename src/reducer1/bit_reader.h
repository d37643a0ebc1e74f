// bit_reader.h - reading the bit stream of a version 1 coded packet
//
// The stream is read through the shared 64-bit reservoir (bit_reservoir.h).
// A refill tops it up to at least 56 valid bits, which holds the longest
// token (51 bits), so the decoder needs at most one refill per token, and
// none while enough bits for the next token wait.
//
// The end-of-input rule of version 1: once the input is used up the
// reservoir is topped up with zero bits instead.  The bits read are
// therefore exactly the packet's bit stream followed by an endless run of
// zeros, which is how a packet cut short is read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/bit_reservoir.h"
#include "format.h"

namespace nuvreduc::v1 {

class BitReader {
public:
    static constexpr uint32_t kGuaranteedBits = BitReservoir::kRefillBits;
    static_assert(kGuaranteedBits >= kMaxTokenBits, "one refill holds any token");

    BitReader(const uint8_t* begin, const uint8_t* end) : begin_(begin), end_(end), r_{0, 0, begin} {}

    // Ensures at least kGuaranteedBits valid bits.
    void Refill() {
        if (CanRefillFast()) {
            r_.RefillFast();
        } else {
            RefillNearEnd();
        }
    }

    // While eight input bytes remain, a refill needs no test of the input end.
    bool CanRefillFast() const { return static_cast<size_t>(end_ - r_.in) >= sizeof(uint64_t); }
    // The reservoir itself, for a loop that keeps input bytes ahead and so
    // never reaches the end-of-input rule.
    BitReservoir& Reservoir() { return r_; }
    size_t InputLeft() const { return static_cast<size_t>(end_ - r_.in); }

    // The next `width` bits (width < 32) without taking them.
    uint32_t Peek(uint32_t width) const { return r_.Peek(width); }
    // The whole reservoir; bits above Count() are 0 or bits of the next input byte.
    uint64_t Peek64() const { return r_.bits; }
    // The low 32 bits of the reservoir.
    uint32_t PeekWord() const { return r_.PeekWord(); }
    void Skip(uint32_t width) { r_.Skip(width); }
    uint32_t Take(uint32_t width) { return r_.Take(width); }
    uint32_t Count() const { return r_.count; }

    // Bits taken so far, the zero bits past the input end included.
    size_t TakenBits() const { return static_cast<size_t>(r_.in - begin_) * 8 + zeroBits_ - r_.count; }

    // Whether bits past the input end were taken: the count of valid bits
    // fell below zero, and zeros stood in for the missing bits.
    bool TookBitsPastEnd() const { return zeroBits_ > r_.count; }

    // Address just past the input byte that holds the last bit taken, or the
    // input end when bits past it were taken.
    const uint8_t* EndOfTakenBits() const {
        const size_t available = static_cast<size_t>(end_ - begin_);
        const size_t bytes = (TakenBits() + 7) / 8;
        return begin_ + (bytes < available ? bytes : available);
    }

private:
    void RefillNearEnd() {
        r_.RefillBytes(end_);
        if (r_.count < kGuaranteedBits) {
            // Input used up: every bit above the valid ones is already 0.
            zeroBits_ += kGuaranteedBits - r_.count;
            r_.count = kGuaranteedBits;
        }
    }

    const uint8_t* begin_;
    const uint8_t* end_;
    BitReservoir r_;
    size_t zeroBits_ = 0;  // zero bits supplied past the input end
};

}  // namespace nuvreduc::v1
