// bit_reader.h - reading the bitstream of a version 2 packet
//
// The bitstream is read through the shared 64-bit reservoir
// (bit_reservoir.h): 16-bit little-endian words, lowest bit first, are a
// little-endian bit stream byte by byte, so the reservoir may take it up a
// byte at a time.  What the format's word rules fix is only where a packet
// is refused and where rawCount is read, the end-of-input rule of
// version 2:
//   - at every refill point the next 16 bits must lie in whole words of the
//     data: with B bits taken and W whole words from the stream's start,
//     B + 16 <= 16 W;
//   - the read position at the end is the stream's start plus ceil(B / 16)
//     words, whatever was fetched ahead.
// Both follow from B alone, so the reservoir may be filled in any pattern.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/bit_reservoir.h"
#include "common/byte_access.h"
#include "format.h"
#include "length_code.h"
#include "rank_code.h"

namespace nuvreduc::v2 {

// The longest coding step: matchFlag, the longest length chain and the
// follow-up literal.  One refill holds it.
inline constexpr uint32_t kLongestStepBits = kMatchFlagBits + kLongestLengthCodeBits + kRankCodeMaxBits;
static_assert(kLongestStepBits == 45 && kLongestStepBits <= BitReservoir::kRefillBits);

// Room for the last bytes of a packet's data and the zeros that the
// reservoir's 8-byte loads reach behind them (see BitReader::MoveToTail).
inline constexpr uint32_t kTailBytes = 32;

// The bitstream of one packet, bounded by the end of the given data.
//
// While eight bytes of the data lie ahead, the reservoir is refilled in
// place.  The last few bytes are read from a copy with zeros behind it, so
// that the same one-load refill serves to the end; the word rule, checked at
// every refill point there, keeps the zeros from being taken as stream bits.
struct BitReader : BitReservoir {
    const uint8_t* start;  // the bitstream's first byte in the data
    const uint8_t* end;    // the end of the data; `in` itself once in the tail
    uint64_t wordBits;     // 16 W
    const uint8_t* origin;  // where the bytes that `in` runs over begin: start, or the tail
    uint64_t originBytes;   // stream bytes in front of origin

    BitReader(const uint8_t* data, const uint8_t* dataEnd)
        : BitReservoir{0, 0, data},
          start(data),
          end(dataEnd),
          wordBits(kWordBits * static_cast<uint64_t>((dataEnd - data) / kWordBytes)),
          origin(data),
          originBytes(0) {}

    uint64_t Taken() const { return 8 * (originBytes + static_cast<uint64_t>(in - origin)) - count; }

    // Far from the end of the data a step needs no bounds checks: one
    // RefillFast covers the longest step, and with 8 bytes of data ahead
    // every word-rule check of the step passes (they test at most 35 bits
    // further, and 16 W is at least Taken() + count + 56).  Never true
    // again once the reader has moved to the tail.
    bool FarFromEnd() const { return end - in >= 8; }

    // Continues from a copy of the data's last bytes (fewer than 8 lie
    // ahead of `in`) with zeros behind them.  Every refill from here on
    // checks the word rule first, so the bits taken stay within the
    // data's words; `in` then stays within 8 bytes of the next bit to take,
    // and an 8-byte load from it within the copy and its zeros.
    void MoveToTail(uint8_t (&tail)[kTailBytes]) {
        const uint32_t left = static_cast<uint32_t>(end - in);
        for (uint32_t i = 0; i < kTailBytes; i += 8) StoreLE64(tail + i, 0);
        for (uint32_t i = 0; i < left; ++i) tail[i] = in[i];
        originBytes = static_cast<uint64_t>(in - start);
        origin = tail;
        in = tail;
        end = tail;
    }

    // In the tail: the word rule, then one load.  Once the check holds the
    // next 16 bits are in the data, so the reservoir holds them after the
    // refill.
    bool RefillChecked() {
        if (Taken() + kWordBits > wordBits) return false;
        RefillFast();
        return true;
    }

    const uint8_t* ReadPosition() const { return start + kWordBytes * ((Taken() + kWordBits - 1) / kWordBits); }

    // A refill point of the length chain far from the end: the step's one
    // refill already holds every bit.
    bool RefillAtPoint() { return true; }
};

// The steps far from the end of the data on a 32-bit machine, where the
// 64-bit reservoir is a register pair and each Skip two shifts and a branch
// on the count: the same bits in one 32-bit reservoir (BitReservoir32, 24 to
// 31 valid bits after a refill), refilled at the start of every step and at
// every refill point of the length chain.  Between two refills a step takes
// at most 16 bits: the flag, fields 1 and 2 and a literal's code, or a
// literal's code alone after a refill.  The chain's refills come 11, 19 and
// 35 bits into a step, holding at most 20, 23 and 15 bits (`in` lies that
// far past the next bit to take), so no load of a step reaches past the 10th
// byte from where it starts; the steps run while 12 bytes lie ahead, every
// word-rule check then passes, as for BitReader's own steps, and the bits go
// back into the BitReader when they stop.
struct NarrowBitReader : BitReservoir32 {
    static constexpr uint32_t kStepBytes = 12;
    static_assert(1 + kLengthFields[0].bits + kLengthFields[1].bits + kRankCodeMaxBits <= kRefillBits &&
                  kLengthFields[4].bits <= kRefillBits);

    const uint8_t* end;

    explicit NarrowBitReader(const BitReader& reader) : BitReservoir32(Narrow(reader)), end(reader.end) {}
    void StoreInto(BitReader& reader) const { static_cast<BitReservoir&>(reader) = Widen(); }

    // Whether a step may start with `at` as the reservoir's input pointer.
    static bool FarFromEnd(const uint8_t* at, const uint8_t* dataEnd) {
        return dataEnd - at >= static_cast<ptrdiff_t>(kStepBytes);
    }
    bool FarFromEnd() const { return FarFromEnd(in, end); }
    uint32_t PeekWord() const { return bits; }
    bool RefillAtPoint() {
        RefillFast();
        return true;
    }
};

inline void StoreInto(BitReader& reader, const BitReader& steps) { reader = steps; }
inline void StoreInto(BitReader& reader, const NarrowBitReader& steps) { steps.StoreInto(reader); }

// The reader as the length chain sees it: far from the end each refill point
// is the reader's own (none for BitReader), near the end each one checks.
template <bool kChecked, typename Reader = BitReader>
struct StepReader {
    Reader& r;
    uint32_t Take(uint32_t bits) { return r.Take(bits); }
    bool Refill() {
        if constexpr (kChecked) {
            return r.RefillChecked();
        } else {
            return r.RefillAtPoint();
        }
    }
};

}  // namespace nuvreduc::v2
