// packet_facts.hpp - what a packet's own fields say about where it ends,
// for the container reader, the decoder's check over a loaded module file
// and the tool's --inspect; inside the library only
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "nuvreduc/stream.hpp"
#include "reducer1/packet_walk.h"

namespace nuvreduc::container {

// What a version 1 packet's own fields say about it: the walk beside the
// decoder (reducer1/packet_walk.h).  Its packet's bytes end with the byte
// that holds the last token's last bit (or the last stored byte): that is
// `bytesUsed`.
using V1PacketFacts = v1::PacketFacts;

// Walks a version 1 packet (at least 2 bytes; shorter ones give false).
bool WalkV1Packet(std::span<const uint8_t> packet, V1PacketFacts* facts);

// Checks that a packet's record holds the packet and nothing more: the
// bytes its fields use, plus only the trailing bytes its format defines
// (version 2: up to two bytes after a raw tail of fewer than two).
// `expanded` is what the packet expanded to and `read` the bytes the
// version 2 decoder reported reading; version 1 walks its tokens instead,
// and for it both may be absent (when only the framing is checked).
Status CheckPacketExtent(int32_t version, std::span<const uint8_t> packet, bool first,
                         std::optional<uint64_t> expanded, std::optional<uint32_t> read);

}  // namespace nuvreduc::container
