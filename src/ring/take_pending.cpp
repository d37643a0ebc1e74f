// take_pending.cpp - the one ring operation shared by both algorithms
//
// Positions are running 32-bit counts, so every test below works on the
// difference writePos - readPos, which stays right across the 2^32 wrap.
#include "take_pending.h"

#include "ring_range.h"

namespace nuvreduc::ring {

uint32_t TakePending(RingWindow* window, uint8_t* spanStart[2], uint32_t spanLength[2]) {
    const uint32_t pending = window->writePos - window->readPos;
    if (pending == 0) return 0;
    if (pending > window->size) {
        // Overrun: the newest bytes have overwritten ones not yet taken.
        window->writePos = window->readPos;
        return 0;
    }
    const RingPieces pieces = PiecesOf(window->readPos, pending, window->size);
    uint32_t spans = 1;
    spanStart[0] = window->base + pieces.offset;
    spanLength[0] = pieces.first;
    if (pieces.second != 0) {
        spanStart[1] = window->base;
        spanLength[1] = pieces.second;
        spans = 2;
    }
    window->readPos += pending;
    window->limitPos += pending;
    return spans;
}

}  // namespace nuvreduc::ring
