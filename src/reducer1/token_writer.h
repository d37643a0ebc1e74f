// token_writer.h - the tokens of a version 1 coded packet and the packet's
// finish, for every encoder of the format
//
// The module's encoder and each level of the level encoders write their
// tokens with these functions and choose between the coded and the stored
// packet with FinishPacket, so the format's rules for both live here once.
#pragma once

#include <stdint.h>
#include <string.h>

#include "bit_writer.h"
#include "common/byte_access.h"
#include "format.h"
#include "nuvreduc.h"
#include "ring/ring_range.h"

namespace nuvreduc::v1 {

// The length parts of the lengths below lengthRaw13's, in one table.
struct LengthPartTable {
    FieldBits part[kLengthRawFirst];
    constexpr LengthPartTable() : part{} {
        for (uint32_t length = kLengthCodeBias + 1; length < kLengthRawFirst; ++length)
            part[length] = LengthPartOf(length);
    }
};
inline constexpr LengthPartTable kLengthParts;

inline FieldBits MatchLengthPart(uint32_t length) {
    return length < kLengthRawFirst ? kLengthParts.part[length] : LengthPartOf(length);
}

inline void PutLiteral(BitWriter& out, uint32_t byte) { out.Put(byte << kIsMatchBits, kLiteralTokenBits); }

// A general-distance match of length 3 to 8191.
inline void PutMatch(BitWriter& out, uint32_t length, uint32_t distance) {
    const FieldBits lengthPart = MatchLengthPart(length);
    const FieldBits distancePart = DistancePartOf(distance);
    out.Put(lengthPart.bits, lengthPart.width);
    out.FlushBetweenFields();
    out.Put(distancePart.bits, distancePart.width);
}

// The match of length 2 at a distance of 2 to 511.
inline void PutShortMatch(BitWriter& out, uint32_t distance) {
    const FieldBits part = ShortMatchPartOf(distance);
    out.Put(part.bits, part.width);
}

inline void PutHeader(uint8_t* data, uint32_t header) { StoreLE16(data, header); }

// A coded body as an encoder leaves it: its bytes (at data +
// kPacketHeaderBytes, or elsewhere to be copied there), the tokens it holds
// and the input positions they cover from readPos on.
struct CodedBody {
    const uint8_t* bytes;
    uint32_t length;
    uint32_t tokens;
    uint32_t positions;
};

struct FinishedPacket {
    uint32_t length;    // packet bytes, header included
    uint32_t consumed;  // input positions the packet covers
};

// The packet at `data`: the coded body when it covers at least the
// `storedCount` bytes a stored packet could carry (the smaller of the pending
// count and capacity - 2) in no more bytes than they hold, and those bytes
// stored from readPos otherwise.
inline FinishedPacket FinishPacket(uint8_t* data, const RingWindow& window, uint32_t storedCount,
                                   const CodedBody& body) {
    if (body.positions < storedCount || body.length > storedCount) {
        PutHeader(data, kStoredHeaderBase - storedCount);
        ring::CopyOutOfRing(data + kPacketHeaderBytes, window.base, window.size, window.readPos, storedCount);
        return {kPacketHeaderBytes + storedCount, storedCount};
    }
    PutHeader(data, body.tokens);
    if (body.bytes != data + kPacketHeaderBytes) memcpy(data + kPacketHeaderBytes, body.bytes, body.length);
    return {kPacketHeaderBytes + body.length, body.positions};
}

}  // namespace nuvreduc::v1
