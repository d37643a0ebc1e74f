// init.cpp - initialisation of the version 1 encoder and decoder blocks
//
// InitEncoder writes the window and three header words and nothing else: the
// rest of the table relies on the block's zero fill.  A zero entry has stamp
// 0, at least 2^t + 2 positions behind the first clock value, so a fresh
// table offers no candidate; every bank starts at slot 0; and the first
// position's key has two zero bytes before it.  The pending limit is
// packet_limits.h's.
//
// The decoder's block is its ring alone; its limitPos starts at half the
// ring, and no decoder operation reads it.
#include "common/log_argument.h"
#include "packet_limits.h"
#include "match_finder.h"
#include "reducer1.h"

namespace nuvreduc::v1 {

uint32_t InitEncoder(RingWindow* window, uint32_t tableLog, uint32_t windowLog, void* memory,
                     uint32_t maxPacket) {
    const uint32_t ring = PowerOfTwo(windowLog);
    auto* const base = static_cast<uint8_t*>(memory);
    *window = RingWindow{base, ring, ring - 1, 0, 0, PendingLimit(maxPacket, ring)};

    auto* const header = reinterpret_cast<V1TableHeader*>(base + ring);
    header->tableLog.set(tableLog);
    header->clock.set(PowerOfTwo(tableLog));
    header->lastEntry.set(kNextScratchWord);
    return 0;
}

uint32_t InitDecoder(RingWindow* window, uint32_t windowLog, void* memory) {
    const uint32_t size = PowerOfTwo(windowLog);
    *window = RingWindow{static_cast<uint8_t*>(memory), size, size - 1, 0, 0, size / 2};
    return 0;
}

}  // namespace nuvreduc::v1
