// position_keys.h - the table fields of a run of pending positions, worked
// out ahead of the encoder's token loop
//
// Everything the match table needs of a position p comes from the three
// bytes that end at it (p - 2, p - 1, p): its key, its bank and the bucket
// of its key.  The token loop needs them for every position it inserts or
// extends a match over, and for every probe (the probe at j uses the fields
// of j + 2).  Working them out inside that loop means a rolling window of
// bytes, a masked ring read per position and a dozen operations on the
// loop's critical registers; here they are worked out beforehand for up to
// kPositions positions at a time, in a loop without branches or stores into
// the table, 16 positions a step in SSE2 lanes where the target has them and
// 4 a step in the byte lanes of a 32-bit word elsewhere.
// The token loop then reads two words per position, and ring wrap is dealt
// with once per run instead of at every byte.
//
// The bytes go first into a straight buffer: two bytes before the run (from
// the header's prevByte fields or the previous run, never from the ring, since
// ring slots before readPos may already hold new input), then the run's own
// bytes copied out of the ring in at most two pieces.  The buffer also gives
// the literal byte of each position and the two bytes before wherever the
// coding stops.
#pragma once

#include <stdint.h>

#include "match_finder.h"

namespace nuvreduc::v1 {

class PositionKeys {
public:
    // Positions per run: the arrays take 9 bytes a position on the stack,
    // about 9 KiB.  A packet of up to 1 KiB of input then needs one run;
    // runs of 512 measured slower by having two, runs of 2048 slower too.
    static constexpr uint32_t kPositions = 1024;
    // How far ahead HeadIndexAhead looks; past the prepared positions it
    // gives 0.
    static constexpr uint32_t kLookahead = 16;

    explicit PositionKeys(uint32_t tableLog) : bankShift_(tableLog - kBankLog) {}

    // Works out the fields of positions first .. first + count - 1 (count is
    // cut to kPositions), reading them from the ring; `before` holds the
    // bytes of first - 2 and first - 1 in bits 0..7 and 8..15.  Returns the
    // number of positions prepared.
    uint32_t Prepare(const uint8_t* ring, uint32_t ringSize, uint32_t first, uint32_t count, uint32_t before);

    // Of the i-th position of the run: its key in the key field's place
    // (key << 11), and the table index of its bucket's head (bank << bank
    // shift | bucket), from which its bank follows too.
    uint32_t KeyField(uint32_t i) const { return keyField_[i]; }
    uint32_t HeadIndex(uint32_t i) const { return headIndex_[i]; }
    uint32_t HeadIndexAhead(uint32_t i) const { return headIndex_[i + kLookahead]; }
    // The byte of the i-th position.
    uint32_t Byte(uint32_t i) const { return bytes_[i + 2]; }
    // The bytes of the two positions before the i-th, as Prepare takes them
    // (i may be the prepared count).
    uint32_t Before(uint32_t i) const { return bytes_[i] | uint32_t{bytes_[i + 1]} << 8; }

private:
    // Room past the positions for a loop that works 16 at a time.
    static constexpr uint32_t kVectorSlack = 16;
    static_assert(kLookahead >= kVectorSlack);

    uint32_t bankShift_;
    uint32_t keyField_[kPositions + kVectorSlack];
    uint32_t headIndex_[kPositions + kLookahead];
    uint8_t bytes_[kPositions + 2 + kVectorSlack];
};

}  // namespace nuvreduc::v1
