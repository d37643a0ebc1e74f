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

#include <stdint.h>

#include "common/bit_reservoir.h"
#include "format.h"
#include "length_code.h"
#include "rank_code.h"

namespace nuvreduc::v2 {

// The longest coding step: matchFlag, the longest length chain and the
// follow-up literal.  One refill holds it.
inline constexpr uint32_t kLongestStepBits = kMatchFlagBits + kLongestLengthCodeBits + kRankCodeMaxBits;
static_assert(kLongestStepBits == 45 && kLongestStepBits <= BitReservoir::kRefillBits);

// The bitstream of one packet, bounded by the end of the given data.
struct BitReader : BitReservoir {
    const uint8_t* start;
    const uint8_t* end;
    uint64_t wordBits;  // 16 W

    uint64_t Taken() const { return 8 * static_cast<uint64_t>(in - start) - count; }

    // Far from the end of the data a step needs no bounds checks: one
    // RefillFast covers the longest step, and with 8 bytes of data ahead
    // every word-rule check of the step passes (they test at most 35 bits
    // further, and 16 W is at least Taken() + count + 56).
    bool FarFromEnd() const { return end - in >= 8; }

    // Near the end: the word rule, then as many bytes as fit.  Once the
    // check holds the next 16 bits are in the data, so the reservoir holds
    // them after the refill.
    bool RefillChecked() {
        if (Taken() + kWordBits > wordBits) return false;
        RefillBytes(end);
        return true;
    }

    const uint8_t* ReadPosition() const { return start + kWordBytes * ((Taken() + kWordBits - 1) / kWordBits); }
};

// The reader as the length chain sees it: far from the end the step's one
// refill already holds every bit, near the end each refill point checks.
template <bool kChecked>
struct StepReader {
    BitReader& r;
    uint32_t Take(uint32_t bits) { return r.Take(bits); }
    bool Refill() { return kChecked ? r.RefillChecked() : true; }
};

}  // namespace nuvreduc::v2
