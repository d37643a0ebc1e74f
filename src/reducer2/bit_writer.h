// bit_writer.h - writing the bitstream of a version 2 packet
//
// Fields go into a 64-bit accumulator above the bits already waiting, and
// whole 16-bit words are written out little-endian, lowest bit first.  The
// encoder flushes once per coding step: at most 15 bits wait between steps
// and the longest step adds 45, so up to 60 bits are pending before a flush
// and at most three words are complete.  The flush is one 8-byte store, so
// the packet buffer may hold zeros and bitstream bits behind the words
// written, which later words or the packet's tail overwrite; the encoder
// keeps the store inside its buffer (encoder.cpp).
#pragma once

#include <stdint.h>

#include <type_traits>

#include "bit_reader.h"
#include "common/byte_access.h"
#include "format.h"

namespace nuvreduc::v2 {

inline constexpr uint32_t kMaxPendingBits = (kWordBits - 1) + kLongestStepBits;
static_assert(kMaxPendingBits <= 64, "a step fits above the bits that wait");
inline constexpr int32_t kMaxWordsPerStep = kMaxPendingBits / kWordBits;
static_assert(kMaxWordsPerStep == 3);

// On a 32-bit machine the accumulator is one 32-bit word: a 64-bit one
// there is a register pair that the coding loop cannot keep in registers,
// and its every shift a branch on whether the count reaches 32.  Each Put
// then takes at most kNarrowPutBits bits behind fewer than 16 that wait,
// and PutWide sends a longer code word in pieces with a flush before each.
// The stream is the same: a flush only writes out completed words.
struct BitWriter {
    using Accumulator = std::conditional_t<(sizeof(MachineWord) >= 8), uint64_t, uint32_t>;
    static constexpr bool kNarrow = sizeof(Accumulator) == 4;
    static constexpr uint32_t kNarrowPutBits = 16;
    static_assert(kRankCodeMaxBits + kMatchFlagBits <= kNarrowPutBits, "a literal is one narrow Put");

    Accumulator accumulator = 0;
    uint32_t pending = 0;  // bits in the accumulator, below 16 between steps

    void Put(uint64_t value, uint32_t bits) {
        accumulator |= static_cast<Accumulator>(value) << pending;
        pending += bits;
    }
    // Put(value << zeros, bits + zeros), with one shift: a field behind
    // `zeros` zero bits.
    void PutBehindZeros(uint64_t value, uint32_t bits, uint32_t zeros) {
        const uint32_t at = pending + zeros;
        accumulator |= static_cast<Accumulator>(value) << at;
        pending = at + bits;
    }
    // A code word of up to 64 bits, at a step's start (fewer than 16 bits
    // wait); afterwards fewer than 16 wait again on the narrow writer.
    void PutWide(uint64_t value, uint32_t bits, uint8_t* data, int32_t& out) {
        if constexpr (kNarrow) {
            for (; bits > kNarrowPutBits; bits -= kNarrowPutBits, value >>= kNarrowPutBits) {
                Put(value & ((uint32_t{1} << kNarrowPutBits) - 1), kNarrowPutBits);
                Flush(data, out);
            }
            Put(value, bits);
            Flush(data, out);
        } else {
            Put(value, bits);
        }
    }
    // Writes the completed words at data + out with one store of the
    // accumulator, then moves out and the accumulator past them.
    void Flush(uint8_t* data, int32_t& out) {
        const uint32_t words = pending >> 4;
        if constexpr (kNarrow) {
            StoreLE32(data + out, accumulator);
        } else {
            StoreLE64(data + out, accumulator);
        }
        out += static_cast<int32_t>(kWordBytes * words);
        accumulator >>= kWordBits * words;
        pending &= kWordBits - 1;
    }
    // The last word, with zeros above the bits that wait, if any wait.
    void FlushFinal(uint8_t* data, int32_t& out) {
        if (pending == 0) return;
        StoreLE16(data + out, static_cast<uint32_t>(accumulator));
        out += kWordBytes;
    }
};

}  // namespace nuvreduc::v2
