// position_keys.cpp - working out the table fields of a run of pending
// positions
#include "position_keys.h"

#include "ring/ring_range.h"

namespace nuvreduc::v1 {

// One loop over the run without branches or table accesses, which the
// compiler vectorises; one copy for every table size (the bank shift is an
// argument, not a constant of the token loop's instantiation).
uint32_t PositionKeys::Prepare(const uint8_t* ring, uint32_t ringSize, uint32_t first, uint32_t count,
                               uint32_t before) {
    const uint32_t n = count < kPositions ? count : kPositions;
    bytes_[0] = static_cast<uint8_t>(before);
    bytes_[1] = static_cast<uint8_t>(before >> 8);
    ring::CopyOutOfRing(bytes_ + 2, ring, ringSize, first, n);
    const uint32_t shift = bankShift_;
    const uint32_t slotMask = (1u << shift) - 1;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t b0 = bytes_[i], b1 = bytes_[i + 1], b2 = bytes_[i + 2];
        const uint32_t key = KeyOf(b0, b1, b2);
        keyField_[i] = key << kSlotBits;
        headIndex_[i] = BankOf(b0, b1, b2) << shift | BucketOf(key, slotMask);
    }
    for (uint32_t i = n; i < n + kLookahead; ++i) headIndex_[i] = 0;
    return n;
}

}  // namespace nuvreduc::v1
