// packet_walk.h - what a version 1 packet's own fields say about it
//
// Expand does not report where a packet's bits end once it has taken the
// tokens its header counts: past the input it reads zero bits, and it stops
// at the input end.  The container's check that a record holds its packet
// and nothing more, and the tool's inspection, need that end, so this walk
// reads the tokens again, slowly and without a ring: one refill of the
// decoder's bit reader per token, each match read whole by the decoder's
// ParseMatch.  Header only: nothing of the module file uses it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "bit_reader.h"
#include "common/byte_access.h"
#include "format.h"

namespace nuvreduc::v1 {

struct PacketFacts {
    bool stored = false;
    uint32_t storedLength = 0;
    uint32_t tokens = 0, literals = 0, matches = 0, shortMatches = 0;
    uint64_t produced = 0;  // bytes the packet produces
    uint32_t longestMatch = 0;
    uint32_t bitsUsed = 0;     // by the tokens, after the header
    uint64_t bytesUsed = 0;    // by header and body: the byte that holds the last token's last bit
    bool bitsMissing = false;  // the tokens need more bits than the packet holds
};

// Walks a packet of `length` bytes; false for one shorter than its header.
inline bool WalkPacket(const uint8_t* data, size_t length, PacketFacts* facts) {
    *facts = PacketFacts{};
    if (length < kPacketHeaderBytes) return false;
    const uint32_t header = LoadLE16(data);
    if (header & kStoredFlag) {
        facts->stored = true;
        facts->storedLength = kStoredHeaderBase - header;
        facts->produced = facts->storedLength;
        facts->bytesUsed = kPacketHeaderBytes + facts->storedLength;
        return true;
    }
    // Counted in locals: stores through *facts could alias the packet's bytes.
    BitReader in(data + kPacketHeaderBytes, data + length);
    uint32_t literals = 0, shortMatches = 0, longest = 0;
    uint64_t produced = 0;
    for (uint32_t t = 0; t < header; ++t) {
        in.Refill();
        const uint32_t head = in.PeekWord();
        if ((head & 1) == 0) {
            in.Skip(kLiteralTokenBits);
            ++literals;
            continue;
        }
        if (((head >> kIsMatchBits) & ((1u << kLengthCodeBits) - 1)) == kLengthCodeShort) ++shortMatches;
        const MatchToken match = ParseMatch(in.Peek64());
        in.Skip(match.bits);
        produced += match.length;
        if (match.length > longest) longest = match.length;
    }
    const size_t bits = in.TakenBits();
    facts->tokens = header;
    facts->literals = literals;
    facts->matches = header - literals;
    facts->shortMatches = shortMatches;
    facts->produced = produced + literals;
    facts->longestMatch = longest;
    facts->bitsUsed = static_cast<uint32_t>(bits);
    facts->bytesUsed = kPacketHeaderBytes + (bits + 7) / 8;
    facts->bitsMissing = bits > (length - kPacketHeaderBytes) * 8;
    return true;
}

}  // namespace nuvreduc::v1
