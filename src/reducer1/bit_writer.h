// bit_writer.h - writing the bit stream of a version 1 coded packet
//
// Fields go into a 64-bit accumulator above the bits already waiting.  After
// each token every complete byte is written out with one unaligned 8-byte
// store, so at most 7 bits wait between tokens and a token (at most 51 bits)
// always fits.  The store writes up to 8 bytes at the current position; the
// encoder starts a token only while more than 8 bytes of room are left, so
// the store never passes the packet's capacity.  Bits above the waiting ones
// are always 0, which is how the last byte of a packet is padded.
#pragma once

#include <stdint.h>

#include "common/byte_access.h"
#include "format.h"

namespace nuvreduc::v1 {

// FlushBytes leaves at most 7 bits waiting, and the longest token must fit
// above them in the accumulator.
static_assert(7 + kMaxTokenBits <= 64);

class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : out_(out) {}

    // Appends the low `width` bits of `bits` (which has no bits above them).
    void Put(uint32_t bits, uint32_t width) {
        acc_ |= static_cast<uint64_t>(bits) << count_;
        count_ += width;
    }

    // Writes out every complete byte; needs 8 bytes of room at Position().
    void FlushBytes() {
        StoreLE64(out_, acc_);
        out_ += count_ >> 3;
        acc_ >>= count_ & ~7u;
        count_ &= 7;
    }

    // Writes the waiting bits, if any, as one last byte with zeros above.
    void FlushFinal() {
        if (count_ != 0) *out_++ = static_cast<uint8_t>(acc_);
        acc_ = 0;
        count_ = 0;
    }

    uint8_t* Position() const { return out_; }

private:
    uint8_t* out_;
    uint64_t acc_ = 0;
    uint32_t count_ = 0;
};

}  // namespace nuvreduc::v1
