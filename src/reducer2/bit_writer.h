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

#include "bit_reader.h"
#include "common/byte_access.h"
#include "format.h"

namespace nuvreduc::v2 {

inline constexpr uint32_t kMaxPendingBits = (kWordBits - 1) + kLongestStepBits;
static_assert(kMaxPendingBits <= 64, "a step fits above the bits that wait");
inline constexpr int32_t kMaxWordsPerStep = kMaxPendingBits / kWordBits;
static_assert(kMaxWordsPerStep == 3);

struct BitWriter {
    uint64_t accumulator = 0;
    uint32_t pending = 0;  // bits in the accumulator, below 16 between steps

    void Put(uint64_t value, uint32_t bits) {
        accumulator |= value << pending;
        pending += bits;
    }
    // Put(value << zeros, bits + zeros), with one shift: a field behind
    // `zeros` zero bits.
    void PutBehindZeros(uint64_t value, uint32_t bits, uint32_t zeros) {
        const uint32_t at = pending + zeros;
        accumulator |= value << at;
        pending = at + bits;
    }
    // Writes the completed words at data + out with one 8-byte store of the
    // accumulator, then moves out and the accumulator past them.
    void Flush(uint8_t* data, int32_t& out) {
        StoreLE64(data + out, accumulator);
        const uint32_t words = pending >> 4;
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
