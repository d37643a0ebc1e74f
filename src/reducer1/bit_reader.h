// bit_reader.h - reading the bit stream of a version 1 coded packet
//
// The stream is read through a 64-bit reservoir whose low bits are the next
// stream bits.  A refill tops it up to at least 56 valid bits, which holds
// the longest token (51 bits), so the decoder needs at most one refill per
// token, and none while enough bits for the next token wait.
//
// While eight input bytes remain, a refill is one unaligned load: the word is
// ORed in above the valid bits and the input advances by the whole bytes that
// fitted.  Bits of a partly fitted byte land above the valid count; the next
// refill ORs the same byte over them again, so they do no harm.  Near the end
// bytes are loaded one at a time, never past the input end, and once the
// input is used up the reservoir is topped up with zero bits instead.  The
// bits read are therefore exactly the packet's bit stream followed by an
// endless run of zeros, which is how a packet cut short is read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/byte_access.h"

namespace nuvreduc::v1 {

class BitReader {
public:
    static constexpr uint32_t kGuaranteedBits = 56;

    BitReader(const uint8_t* begin, const uint8_t* end) : begin_(begin), in_(begin), end_(end) {}

    // Ensures at least kGuaranteedBits valid bits.
    void Refill() {
        if (static_cast<size_t>(end_ - in_) >= sizeof(uint64_t)) {
            bits_ |= LoadLE64(in_) << count_;
            in_ += (63 - count_) >> 3;
            count_ |= kGuaranteedBits;
        } else {
            RefillNearEnd();
        }
    }

    // The next `width` bits (width < 32) without taking them.
    uint32_t Peek(uint32_t width) const { return static_cast<uint32_t>(bits_) & ((1u << width) - 1); }
    // The whole reservoir; bits above Count() are 0 or bits of the next input byte.
    uint64_t Peek64() const { return bits_; }
    // The low 32 bits of the reservoir.
    uint32_t PeekWord() const { return static_cast<uint32_t>(bits_); }
    void Skip(uint32_t width) {
        bits_ >>= width;
        count_ -= width;
    }
    uint32_t Take(uint32_t width) {
        const uint32_t value = Peek(width);
        Skip(width);
        return value;
    }
    uint32_t Count() const { return count_; }

    // Address just past the input byte that holds the last bit taken, or the
    // input end when bits past it were taken.
    const uint8_t* EndOfTakenBits() const {
        const size_t taken = static_cast<size_t>(in_ - begin_) * 8 + zeroBits_ - count_;
        const size_t available = static_cast<size_t>(end_ - begin_);
        const size_t bytes = (taken + 7) / 8;
        return begin_ + (bytes < available ? bytes : available);
    }

private:
    void RefillNearEnd() {
        while (count_ <= kGuaranteedBits && in_ != end_) {
            bits_ |= static_cast<uint64_t>(*in_++) << count_;
            count_ += 8;
        }
        if (count_ < kGuaranteedBits) {
            // Input used up: every bit above the valid ones is already 0.
            zeroBits_ += kGuaranteedBits - count_;
            count_ = kGuaranteedBits;
        }
    }

    const uint8_t* begin_;
    const uint8_t* in_;
    const uint8_t* end_;
    uint64_t bits_ = 0;
    uint32_t count_ = 0;
    size_t zeroBits_ = 0;  // zero bits supplied past the input end
};

}  // namespace nuvreduc::v1
