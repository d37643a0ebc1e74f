// reducer1.h - the version 1 reducer as the operations table reaches it
//
// Version 1 is a back-reference coder with explicit distances: its packets are
// either a bit stream of literal and match tokens or the bytes stored as they
// are.  The decoder's state block is the ring alone; the encoder's is the ring
// followed by the match table of three-byte keys.
#pragma once

#include <stdint.h>

#include "nuvreduc.h"

namespace nuvreduc::v1 {

// Block sizes.  Both answer 0 for parameters the version does not serve.
uint32_t QueryEncoderSize(uint32_t tableLog, uint32_t windowLog);
uint32_t QueryDecoderSize(uint32_t windowLog);

// Fill `window` (and, for the encoder, the table header) for a zero-filled
// block of the size that the sizing operation returned.  Both return 0.
uint32_t InitEncoder(RingWindow* window, uint32_t tableLog, uint32_t windowLog, void* memory,
                     uint32_t maxPacket);
uint32_t InitDecoder(RingWindow* window, uint32_t windowLog, void* memory);

// Code pending ring bytes into one packet; returns the ring bytes consumed.
uint32_t Compress(RingWindow* window, PacketBuffer* packet);

// Append the bytes of one packet to the ring; returns the address just past
// the last packet byte used, or nullptr for a refused packet.
const uint8_t* Expand(const uint8_t* data, uint32_t dataLength, RingWindow* window);

// Expand, also telling whether the tokens took bits past the packet's end
// (a packet cut short, whose missing bits read as zeros): the fact comes
// from the reader's count of valid bits, at no cost to the token loop.
// For the linked library's check of packets; the operations table keeps
// Expand, whose result says nothing of it.
const uint8_t* ExpandTellingCut(const uint8_t* data, uint32_t dataLength, RingWindow* window, bool* bitsMissing);

}  // namespace nuvreduc::v1
