// take_pending.cpp - the one ring operation shared by both algorithms
//
// Positions are running 32-bit counts, so every test below works on the
// difference writePos - readPos, which stays right across the 2^32 wrap.
#include "take_pending.h"

namespace nuvreduc::ring {

uint32_t TakePending(RingWindow* window, uint8_t* spanStart[2], uint32_t spanLength[2]) {
    const uint32_t pending = window->writePos - window->readPos;
    if (pending == 0) return 0;
    if (pending > window->size) {
        // Overrun: the newest bytes have overwritten ones not yet taken.
        window->writePos = window->readPos;
        return 0;
    }
    const uint32_t offset = window->readPos & window->mask;
    const uint32_t untilEnd = window->size - offset;
    uint32_t spans = 1;
    spanStart[0] = window->base + offset;
    if (pending <= untilEnd) {
        spanLength[0] = pending;
    } else {
        spanLength[0] = untilEnd;
        spanStart[1] = window->base;
        spanLength[1] = pending - untilEnd;
        spans = 2;
    }
    window->readPos += pending;
    window->limitPos += pending;
    return spans;
}

}  // namespace nuvreduc::ring
