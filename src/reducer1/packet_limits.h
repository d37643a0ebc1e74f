// packet_limits.h - what the version 1 encoder lets be pending and how much longer
// than its input a packet may be, for the layers that size rings and
// buffers by them
#pragma once

#include <stdint.h>

#include "format.h"

namespace nuvreduc::v1 {

// The encoder lets three packets' worth of input be pending, never more than
// its ring holds: limitPos = min(3 * maxPacket, ring), a 32-bit product.
inline constexpr uint32_t kPendingPackets = 3;

constexpr uint32_t PendingLimit(uint32_t maxPacket, uint32_t ringSize) {
    const uint32_t limit = kPendingPackets * maxPacket;
    return limit < ringSize ? limit : ringSize;
}

// A stored packet carries J bytes in J + 2, and a coded packet is sent only
// when it covers at least J bytes in no more than J + 2: no packet is more
// than its header longer than the bytes it consumes.
inline constexpr uint32_t kMaxPacketGrowth = kPacketHeaderBytes;

}  // namespace nuvreduc::v1
