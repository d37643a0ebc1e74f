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

#include <type_traits>

#include "common/byte_access.h"
#include "format.h"

namespace nuvreduc::v1 {

// FlushBytes leaves at most 7 bits waiting, and the longest token must fit
// above them in the accumulator.
static_assert(7 + kMaxTokenBits <= 64);

// On a 32-bit machine the accumulator is one 32-bit word: a 64-bit one is
// a register pair there, and each of its shifts a branch on whether the
// count reaches 32.  A Put then takes at most kNarrowPutBits bits behind the
// fewer than 8 that a flush leaves (a wider length part goes in two pieces),
// and the fields of one match are flushed apart.  The stream is the same: a
// flush only writes out completed bytes.
class BitWriter {
public:
    using Accumulator = std::conditional_t<(sizeof(MachineWord) >= 8), uint64_t, uint32_t>;
    static constexpr bool kNarrow = sizeof(Accumulator) == 4;
    static constexpr uint32_t kNarrowPutBits = 24;
    static_assert(kLiteralTokenBits <= kNarrowPutBits && kMaxDistancePartBits <= kNarrowPutBits);

    explicit BitWriter(uint8_t* out) : out_(out) {}

    // Appends the low `width` bits of `bits` (which has no bits above them).
    void Put(uint32_t bits, uint32_t width) {
        if constexpr (kNarrow) {
            if (width > kNarrowPutBits) [[unlikely]] {
                constexpr uint32_t kPiece = 16;
                Put(bits & ((1u << kPiece) - 1), kPiece);
                FlushBytes();
                bits >>= kPiece;
                width -= kPiece;
            }
        }
        acc_ |= static_cast<Accumulator>(bits) << count_;
        count_ += width;
    }

    // Between two fields of one token: the narrow writer writes out its
    // complete bytes, so that the next field fits.
    void FlushBetweenFields() {
        if constexpr (kNarrow) FlushBytes();
    }

    // Writes out every complete byte; needs 8 bytes of room at Position().
    void FlushBytes() {
        if constexpr (kNarrow) {
            StoreLE32(out_, acc_);
        } else {
            StoreLE64(out_, acc_);
        }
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
    Accumulator acc_ = 0;
    uint32_t count_ = 0;
};

}  // namespace nuvreduc::v1
