// ring_range.h - a run of ring positions as the one or two pieces it covers
//
// A run of `count` positions from `position` starts at ring offset
// position & (size - 1) and, when it passes the ring's last byte, goes on
// from offset 0.  Every copy into or out of a ring, the spans of
// TakePending and the coding segments of version 2 are these two pieces.
// A run is at most `size` positions long.
#pragma once

#include <stdint.h>
#include <string.h>

namespace nuvreduc::ring {

struct RingPieces {
    uint32_t offset;  // ring offset of the first piece
    uint32_t first;   // its length, up to the ring's end at most
    uint32_t second;  // length of the piece from offset 0 on; 0 when the run does not wrap
};

constexpr RingPieces PiecesOf(uint32_t position, uint32_t count, uint32_t size) {
    const uint32_t offset = position & (size - 1);
    const uint32_t untilEnd = size - offset;
    const uint32_t first = count < untilEnd ? count : untilEnd;
    return {offset, first, count - first};
}

// Copies `count` bytes (at most `size`) into the ring at `position`.
inline void CopyIntoRing(uint8_t* base, uint32_t size, uint32_t position, const uint8_t* from, uint32_t count) {
    const RingPieces p = PiecesOf(position, count, size);
    memcpy(base + p.offset, from, p.first);
    memcpy(base, from + p.first, p.second);
}

// Copies `count` bytes (at most `size`) of the ring from `position` on to `to`.
inline void CopyOutOfRing(uint8_t* to, const uint8_t* base, uint32_t size, uint32_t position, uint32_t count) {
    const RingPieces p = PiecesOf(position, count, size);
    memcpy(to, base + p.offset, p.first);
    memcpy(to + p.first, base, p.second);
}

}  // namespace nuvreduc::ring
