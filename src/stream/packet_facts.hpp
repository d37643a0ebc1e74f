// packet_facts.hpp - what a packet's own fields say about where it ends,
// for the container reader, the decoder's check over a loaded module file
// and the tool's --inspect; inside the library only
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "nuvreduc/stream.hpp"

namespace nuvreduc::container {

// What a version 1 packet's own fields say about it: its header gives the
// stored length or the token count, and the tokens, walked, give the bits
// they use.  The packet's bytes end with the byte that holds the last
// token's last bit (or the last stored byte): that is `bytesUsed`.
struct V1PacketFacts {
    bool stored = false;
    uint32_t storedLength = 0;
    uint32_t tokens = 0, literals = 0, matches = 0, shortMatches = 0;
    uint64_t produced = 0;     // bytes the tokens produce
    uint32_t longestMatch = 0;
    uint32_t bitsUsed = 0;     // by the tokens, after the 2-byte header
    uint64_t bytesUsed = 0;    // by header and body
    bool bitsMissing = false;  // the tokens need more bits than the packet holds
};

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
