// state_block.h - the version 2 state block as both sides lay it out
//
//   V2Header (16 bytes) | ring (2^w) | rankOf (256) | symbolAt (256) | PredictionTable (2^(w-1))
//
// Compress and Expand receive only the RingWindow, so everything else is
// found from the ring: the header ends directly in front of `base`, the
// tables begin directly behind the ring's last byte.  Keeping the parts
// adjacent is part of the format, not a convenience: the context of ring
// offsets 0 to 2 reads the zero bytes of ringLeadIn in front of the ring,
// and a match source that runs past the ring's last byte goes on into the
// tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/byte_access.h"

namespace nuvreduc::v2 {

struct V2Header {
    uint8_t started;        // 0 until the first packet is written or read
    uint8_t hashShift;      // (35 - w) | 1
    uint8_t unused[2];
    uint32_t hashMask;      // 2^(w-3) - 1
    uint32_t historyLimit;  // base of the distance limit
    uint8_t ringLeadIn[4];  // always zero: the bytes in front of ring offset 0
};
static_assert(sizeof(V2Header) == 16, "the header is 16 bytes");
static_assert(offsetof(V2Header, hashMask) == 4 && offsetof(V2Header, historyLimit) == 8 &&
                  offsetof(V2Header, ringLeadIn) == 12,
              "header field offsets");

constexpr uint32_t kHeaderBytes = sizeof(V2Header);
constexpr uint32_t kRankTableBytes = 256;

inline uint8_t* HeaderBytes(uint8_t* base) { return base - kHeaderBytes; }

// The header's fields, little-endian words on every host.
inline V2Header ReadHeader(const uint8_t* base) {
    const uint8_t* const bytes = base - kHeaderBytes;
    V2Header header{};
    header.started = bytes[offsetof(V2Header, started)];
    header.hashShift = bytes[offsetof(V2Header, hashShift)];
    header.hashMask = LoadLE32(bytes + offsetof(V2Header, hashMask));
    header.historyLimit = LoadLE32(bytes + offsetof(V2Header, historyLimit));
    return header;
}

inline bool IsStarted(const uint8_t* base) { return base[-static_cast<ptrdiff_t>(kHeaderBytes)] != 0; }
inline void MarkStarted(uint8_t* base) { HeaderBytes(base)[offsetof(V2Header, started)] = 1; }
inline void SetHistoryLimit(uint8_t* base, uint32_t value) {
    StoreLE32(HeaderBytes(base) + offsetof(V2Header, historyLimit), value);
}

// The tables behind the ring, as offsets from its end.
inline constexpr uint32_t kSymbolAtOffset = kRankTableBytes;
inline constexpr uint32_t kSlotsOffset = 2 * kRankTableBytes;
inline constexpr uint32_t kSlotBytes = 4;

// The tables behind a ring of `size` bytes.
inline uint8_t* RankOf(uint8_t* base, uint32_t size) { return base + size; }
inline uint8_t* SymbolAt(uint8_t* base, uint32_t size) { return base + size + kSymbolAtOffset; }
inline uint8_t* PredictionSlots(uint8_t* base, uint32_t size) { return base + size + kSlotsOffset; }

// The models as one packet's coding or decoding reaches them: the ring, and
// behind it the tables at their fixed places (rankOf, symbolAt, the slots),
// all from one pointer so that the step loops keep few values live.
struct ModelView {
    uint8_t* base;
    uint8_t* tables;  // base + size: rankOf, then symbolAt, then the slots
    uint32_t mask;
    uint32_t hashShift;
    uint32_t hashMask;
};

inline ModelView ModelOf(uint8_t* base, uint32_t size, const V2Header& header) {
    return {base, RankOf(base, size), size - 1, header.hashShift, header.hashMask};
}

// One slot per 8 ring bytes: 2^(w-3) slots of 4 bytes.
inline constexpr uint32_t kRingBytesPerSlot = 8;
constexpr uint32_t PredictionTableBytes(uint32_t size) { return size / kRingBytesPerSlot * kSlotBytes; }

// Bytes from `base` to the end of the block: ring, both rank tables and the
// slots.  A match source must end within them.
constexpr uint32_t BytesBehindHeader(uint32_t size) { return size + kSlotsOffset + PredictionTableBytes(size); }

// The whole block: 2^w + 2^(w-1) + 528 bytes.
constexpr uint32_t BlockBytes(uint32_t size) { return kHeaderBytes + BytesBehindHeader(size); }
static_assert(BlockBytes(1u << 12) == 4096 + 2048 + 528);

}  // namespace nuvreduc::v2
