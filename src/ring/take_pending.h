// take_pending.h - handing pending ring bytes to the caller
#pragma once

#include <stdint.h>

#include "nuvreduc.h"

namespace nuvreduc::ring {

// Hands out the bytes [readPos, writePos) as one or two spans inside the ring
// and moves readPos (and limitPos with it) up to writePos.  More than `size`
// bytes pending means they were overrun: they are dropped and 0 is returned.
uint32_t TakePending(RingWindow* window, uint8_t* spanStart[2], uint32_t spanLength[2]);

}  // namespace nuvreduc::ring
