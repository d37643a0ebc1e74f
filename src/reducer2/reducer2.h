// reducer2.h - the version 2 reducer as the operations table reaches it
//
// Version 2 sends no distances: encoder and decoder keep identical models (a
// prediction table keyed by a hash of the three bytes before each position,
// and a self-organising rank list for literals).  Both sides use one block
// layout: header, ring, rank list, prediction table.
#pragma once

#include <stdint.h>

#include "nuvreduc.h"

namespace nuvreduc::v2 {

// Block sizes.  Both answer 0 for parameters the version does not serve.
// The block has the same size and layout on both sides.
uint32_t QueryEncoderSize(uint32_t windowLog);
uint32_t QueryDecoderSize(uint32_t windowLog);

// Fill `window` and the block header for a zero-filled block of the size
// that the sizing operation returned.  A decoder is an encoder with
// maxPacket 0.  Both return 0.
uint32_t InitEncoder(RingWindow* window, uint32_t windowLog, void* memory, uint32_t maxPacket);
uint32_t InitDecoder(RingWindow* window, uint32_t windowLog, void* memory);

// Code pending ring bytes into one packet; returns the ring bytes consumed.
uint32_t Compress(RingWindow* window, PacketBuffer* packet);

// Append the bytes of one packet to the ring; returns the address just past
// the last packet byte read, or nullptr for a malformed packet.
const uint8_t* Expand(const uint8_t* data, uint32_t dataLength, RingWindow* window);

}  // namespace nuvreduc::v2
