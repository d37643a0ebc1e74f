// packet_inspector.hpp - what one packet holds, read from its own format
//
// This is the tool's own reading of the two packet formats, kept apart
// from the module and used only to describe packets for --inspect:
//
//   version 1: a 16-bit header (bit 15 set: stored, 0xFFFF - header bytes
//   follow; clear: that many tokens follow as a bit stream, lowest bit
//   first).  Tokens are literals (isMatch 0, 8 bits) or matches (isMatch 1,
//   lengthCode 2 bits, length chain 3/5/8/13 bits with all-ones escapes,
//   then a 3+k+1-bit short distance or a 4+h-bit general distance).
//
//   version 2: [historyLimit, 4 bytes, first packet only], codedCount (2),
//   the bitstream in 16-bit words, rawCount (2), the raw bytes; the packet
//   may end in up to two bytes that belong to no field.  The bitstream's
//   length is not stored, so rawCount is found from the bytes the packet
//   expanded to and then checked against the field at its place.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nuvreduc::tool {

struct V1PacketFacts {
    bool stored = false;
    uint32_t storedLength = 0;
    uint32_t tokens = 0, literals = 0, matches = 0, shortMatches = 0;
    uint64_t produced = 0;    // bytes the tokens produce
    uint32_t longestMatch = 0;
    uint32_t bitsUsed = 0;
    bool bitsMissing = false; // the tokens need more bits than the packet holds
};

// Reads a version 1 packet (at least 2 bytes; shorter ones give false).
bool InspectV1Packet(std::span<const uint8_t> packet, V1PacketFacts* facts);

struct V2PacketFacts {
    bool hasPrefix = false;
    uint32_t historyLimit = 0;
    uint32_t codedCount = 0, rawCount = 0;
    uint32_t bitstreamBytes = 0;
    uint32_t unusedBytes = 0;  // at the end, in no field
};

// Reads a version 2 packet whose content is `expanded` bytes long.  `first`
// says whether it is the first packet of its stream.  Gives false and sets
// *why when the fields do not fit together.
bool InspectV2Packet(std::span<const uint8_t> packet, bool first, uint64_t expanded, V2PacketFacts* facts,
                     std::string* why);

}  // namespace nuvreduc::tool
