// packet_inspector.hpp - what one packet holds, read from its own format
//
// This is the tool's own reading of version 2 packets, kept apart from the
// module and used only to describe packets for --inspect (version 1
// packets are walked by the container layer, which checks their extent):
//
//   [historyLimit, 4 bytes, first packet only], codedCount (2), the
//   bitstream in 16-bit words, rawCount (2), the raw bytes; the packet may
//   end in up to two bytes that belong to no field.  The bitstream's length
//   is not stored, so rawCount is found from the bytes the packet expanded
//   to and then checked against the field at its place.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "nuvreduc/stream.hpp"

namespace nuvreduc::tool {

struct V2PacketFacts {
    bool hasPrefix = false;
    uint32_t historyLimit = 0;
    uint32_t codedCount = 0, rawCount = 0;
    uint32_t bitstreamBytes = 0;
    uint32_t unusedBytes = 0;  // at the end, in no field
};

// Reads a version 2 packet whose content is `expanded` bytes long.  `first`
// says whether it is the first packet of its stream.  Gives
// an error when the fields do not fit together.
Status InspectV2Packet(std::span<const uint8_t> packet, bool first, uint64_t expanded, V2PacketFacts* facts);

}  // namespace nuvreduc::tool
