// packet_limits.h - what the version 2 encoder lets be pending and how much longer
// than its input a packet may be, for the layers that size rings and
// buffers by them
//
// A packet's excess over what it consumes is bounded by its fields (the
// first packet's historyLimit, codedCount and rawCount, the padding of a
// short raw tail, a last partial word) and by the gain test on its coded
// part, which runs at every chunk end: a segment that runs to its end has
// grown by at most kGainAllowance bytes, and one that the test stops had
// grown by at most that at the chunk end before, plus one chunk of output
// and the words of one coding step.  A packet codes at most two segments.
#pragma once

#include <stdint.h>

#include "bit_writer.h"
#include "format.h"

namespace nuvreduc::v2 {

// The encoder's chunk: the gain test runs each time this much output is
// written, and stops a segment whose output exceeds its input by more than
// kGainAllowance.  kPacketReserve is the room kept behind the coding limit.
inline constexpr int32_t kChunkBytes = 100;
inline constexpr int32_t kGainAllowance = 10;
inline constexpr int32_t kPacketReserve = 12;

// From windowLog kLargeWindowLog on five packets may be pending, below it
// three; never more than half the ring.
inline constexpr uint32_t kLargeWindowLog = 16;
inline constexpr uint32_t kSmallPendingPackets = 3, kLargePendingPackets = 5;

constexpr uint32_t PendingLimit(uint32_t windowLog, uint32_t maxPacket) {
    const uint32_t half = uint32_t{1} << (windowLog - 1);
    const uint32_t limit = maxPacket * (windowLog < kLargeWindowLog ? kSmallPendingPackets : kLargePendingPackets);
    return limit > half ? half : limit;
}

inline constexpr uint32_t kMaxFieldBytes = kHistoryLimitBytes + 2 * kCountBytes + kMinTailBytes + kWordBytes;
inline constexpr uint32_t kMaxStoppedSegmentGrowth = kGainAllowance + kChunkBytes + kMaxWordsPerStep * kWordBytes;
inline constexpr uint32_t kMaxPacketGrowth = kMaxFieldBytes + kGainAllowance + kMaxStoppedSegmentGrowth;
static_assert(kMaxFieldBytes == 12 && kMaxStoppedSegmentGrowth == 116 && kMaxPacketGrowth == 138);

}  // namespace nuvreduc::v2
