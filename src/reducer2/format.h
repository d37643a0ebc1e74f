// format.h - the version 2 packet format: its fields, their widths and the
// limits of a packet, shared by the encoder, the decoder and the sizing
//
// A packet, every multi-byte field little-endian, no padding:
//
//   historyLimit  32 bits   first packet of a stream only: the encoder's
//                           historyLimit, which the decoder adopts
//   codedCount    16 bits   bytes that the bitstream codes
//   bitstream     16-bit words, ceil(B / 16) of them for B bits; bit 16j of
//                           the stream is the lowest bit of word j, and a
//                           field's lowest bit comes first
//   rawCount      16 bits   bytes that follow as they are
//   raw bytes
//
// The bitstream is a sequence of coding steps, one segment of the ring at a
// time (one, or two when the coded bytes wrap).  A step at ring offset o
// first runs the prediction step (prediction.h); then
//   no prediction:   a literal, its rank in the code of rank_code.h;
//   a prediction:    matchFlag 0 and a literal, or matchFlag 1, the length
//                    chain of length_code.h and, unless the match ends its
//                    segment, one follow-up literal with no flag.
// The state block that both sides replay the models in is state_block.h.
#pragma once

#include <stdint.h>

#include "nuvreduc.h"

namespace nuvreduc::v2 {

inline constexpr uint32_t kHistoryLimitBytes = 4;
inline constexpr uint32_t kCountBytes = 2;  // codedCount and rawCount
inline constexpr uint32_t kWordBits = 16;   // the bitstream's unit
inline constexpr uint32_t kWordBytes = kWordBits / 8;
inline constexpr uint32_t kMatchFlagBits = 1;

// A packet's length counts at least this many bytes after rawCount: a raw
// tail of fewer is padded, and a decoder reads no padding byte.
inline constexpr uint32_t kMinTailBytes = 2;

// The smallest packet: codedCount, rawCount and the padded raw tail.
inline constexpr uint32_t kMinCapacity = NUVREDUC_V2_MIN_CAPACITY;
inline constexpr uint32_t kMinFirstCapacity = NUVREDUC_V2_MIN_FIRST_CAPACITY;
static_assert(kMinCapacity == 2 * kCountBytes + kMinTailBytes &&
              kMinFirstCapacity == kMinCapacity + kHistoryLimitBytes);
// What codedCount, rawCount and the packet length can carry.
inline constexpr uint32_t kMaxPacketInput = NUVREDUC_V2_MAX_PACKET_INPUT;
static_assert(kMaxPacketInput == (1u << (8 * kCountBytes)) - 1);

inline constexpr uint32_t kMinWindowLog = NUVREDUC_V2_MIN_WINDOW_LOG;
inline constexpr uint32_t kMaxWindowLog = NUVREDUC_V2_MAX_WINDOW_LOG;

}  // namespace nuvreduc::v2
