// format.h - the version 1 packet format: header, token fields, length
// classes and distance classes, shared by the encoder and the decoder
//
// A packet is a 16-bit little-endian header and a body.  With bit 15 clear
// the header is the number of tokens of a coded body; with bit 15 set the
// body is stored and holds 0xFFFF - header bytes.
//
// A coded body is a bit stream, lowest bit of each byte first, each field's
// least significant bit first.  Every token starts with `isMatch`:
//
//   literal  isMatch 0, literalByte (8)
//   match    isMatch 1, lengthCode (2), length fields, distance fields
//
// lengthCode 0 is a short match of length 2 whose distance d is sent as
// shortDistClass k (3) and shortDistExtra (k + 1 bits), d = 2^(k+1) + extra.
// lengthCode 1 and 2 are lengths 3 and 4.  lengthCode 3 opens a chain of
// classes, each field all ones escaping into the next:
//
//   lengthExt3 (3)   0..6    5 + value
//   lengthExt5 (5)   0..30  12 + value
//   lengthExt8 (8)   0..254 43 + value
//   lengthRaw13 (13)        the length itself, no offset
//
// Every match but the short one then sends distance - 1 as distClass h (4)
// and distExtra (h bits): distance = 2^h + extra + 1.
#pragma once

#include <stdint.h>

#include "nuvreduc.h"

namespace nuvreduc::v1 {

inline constexpr uint32_t kPacketHeaderBytes = 2;
inline constexpr uint32_t kStoredFlag = 0x8000;       // header bit 15
inline constexpr uint32_t kStoredHeaderBase = 0xFFFF;  // header = 0xFFFF - storedLength
inline constexpr uint32_t kMaxTokenCount = 0x7FFF;
inline constexpr uint32_t kMaxStoredLength = 0x7FFF;

// tableLog, and the decoder's windowLog: rings of 1 KiB to 32 KiB.
inline constexpr uint32_t kMinLog = NUVREDUC_V1_MIN_LOG;
inline constexpr uint32_t kMaxLog = NUVREDUC_V1_MAX_LOG;
// Distances reach 2^15 - 11 at most, so the general distance form's class 15
// (32769 to 65536) never occurs.
static_assert(kMaxLog < 16);

// The room of a PacketBuffer that version 1 uses: a header, and at most a
// stored packet of kMaxStoredLength bytes.
inline constexpr uint32_t kMinCapacity = NUVREDUC_V1_MIN_CAPACITY;
inline constexpr uint32_t kMaxCapacity = NUVREDUC_V1_MAX_CAPACITY;
static_assert(kMinCapacity == kPacketHeaderBytes);
static_assert(kMaxCapacity == kPacketHeaderBytes + kMaxStoredLength);
static_assert(kStoredHeaderBase - kMaxStoredLength == kStoredFlag, "every stored length keeps bit 15 set");

// Field widths.
inline constexpr uint32_t kIsMatchBits = 1;
inline constexpr uint32_t kLiteralBits = 8;
inline constexpr uint32_t kLengthCodeBits = 2;
inline constexpr uint32_t kLengthExt3Bits = 3;
inline constexpr uint32_t kLengthExt5Bits = 5;
inline constexpr uint32_t kLengthExt8Bits = 8;
inline constexpr uint32_t kLengthRaw13Bits = 13;
inline constexpr uint32_t kShortDistClassBits = 3;
inline constexpr uint32_t kDistClassBits = 4;

inline constexpr uint32_t kLiteralTokenBits = kIsMatchBits + kLiteralBits;

// The largest distClass, all of its field: its distExtra is the widest.  A
// decoder reads it like any other although no encoder sends it (kMaxLog).
inline constexpr uint32_t kMaxDistClass = (1u << kDistClassBits) - 1;

// lengthCode values and the escapes of the length chain.
inline constexpr uint32_t kLengthCodeShort = 0;
inline constexpr uint32_t kLengthCodeExtended = 3;
inline constexpr uint32_t kLengthExt3Escape = 7;
inline constexpr uint32_t kLengthExt5Escape = 31;
inline constexpr uint32_t kLengthExt8Escape = 255;

// Lengths: the short match, the two direct codes, then the first length of
// each class of the chain.
inline constexpr uint32_t kShortMatchLength = 2;
inline constexpr uint32_t kLengthCodeBias = 2;  // lengthCode 1, 2 -> 3, 4
inline constexpr uint32_t kLengthExt3Base = 5;
inline constexpr uint32_t kLengthExt5Base = 12;
inline constexpr uint32_t kLengthExt8Base = 43;
inline constexpr uint32_t kLengthRawFirst = kLengthExt8Base + kLengthExt8Escape;  // 298
inline constexpr uint32_t kMaxMatchLength = (1u << kLengthRaw13Bits) - 1;         // 8191

// The longest tokens: a match with lengthRaw13 and distClass 15.
inline constexpr uint32_t kMaxLengthPartBits = kIsMatchBits + kLengthCodeBits + kLengthExt3Bits +
                                               kLengthExt5Bits + kLengthExt8Bits + kLengthRaw13Bits;
inline constexpr uint32_t kMaxDistancePartBits = kDistClassBits + kMaxDistClass;
inline constexpr uint32_t kMaxTokenBits = kMaxLengthPartBits + kMaxDistancePartBits;  // 51

// A run of fields packed lowest field first, and their total width.
struct FieldBits {
    uint32_t bits;
    uint32_t width;
};

// The length part of a general-distance match of length 3 to 8191, in the
// shortest class that holds it.
constexpr FieldBits LengthPartOf(uint32_t length) {
    constexpr uint32_t kMatchFlag = 1;
    if (length < kLengthExt3Base)
        return {kMatchFlag | (length - kLengthCodeBias) << kIsMatchBits, kIsMatchBits + kLengthCodeBits};
    uint32_t bits = kMatchFlag | kLengthCodeExtended << kIsMatchBits;
    uint32_t width = kIsMatchBits + kLengthCodeBits;
    if (length < kLengthExt5Base)
        return {bits | (length - kLengthExt3Base) << width, width + kLengthExt3Bits};
    bits |= kLengthExt3Escape << width;
    width += kLengthExt3Bits;
    if (length < kLengthExt8Base)
        return {bits | (length - kLengthExt5Base) << width, width + kLengthExt5Bits};
    bits |= kLengthExt5Escape << width;
    width += kLengthExt5Bits;
    if (length < kLengthRawFirst)
        return {bits | (length - kLengthExt8Base) << width, width + kLengthExt8Bits};
    bits |= kLengthExt8Escape << width;
    width += kLengthExt8Bits;
    return {bits | length << width, width + kLengthRaw13Bits};
}

static_assert(LengthPartOf(kMaxMatchLength).width == kMaxLengthPartBits);

// Position of the highest set bit of a non-zero value.
constexpr uint32_t HighestBit(uint32_t value) { return 31 - static_cast<uint32_t>(__builtin_clz(value)); }

// The distance part of a general-distance match (distance 2 to 65536):
// distClass h = highest bit of distance - 1, then the bits below it.
constexpr FieldBits DistancePartOf(uint32_t distance) {
    const uint32_t v = distance - 1;
    const uint32_t h = HighestBit(v);
    return {h | (v - (1u << h)) << kDistClassBits, kDistClassBits + h};
}

static_assert(DistancePartOf(3).bits == 1 && DistancePartOf(3).width == 5);
static_assert(DistancePartOf(2).bits == 0 && DistancePartOf(2).width == 4);

// A whole match token from the low bits of `bits`, which hold at least
// kMaxTokenBits stream bits: the decoder's read of the tokens its match
// table does not decode, and the packet walk's of every match.  Internal to
// each file that uses it (static), so that the decoder's loops inline it as
// they did when it was the decoder's own.
struct MatchToken {
    uint32_t length;
    uint32_t distance;
    uint32_t bits;  // width of the token
};

static inline MatchToken ParseMatch(uint64_t bits) {
    uint32_t width = kIsMatchBits + kLengthCodeBits;
    const uint32_t lengthCode = static_cast<uint32_t>(bits >> kIsMatchBits) & 3;
    if (lengthCode == kLengthCodeShort) {
        const uint32_t k = static_cast<uint32_t>(bits >> width) & ((1u << kShortDistClassBits) - 1);
        width += kShortDistClassBits;
        const uint32_t extra = static_cast<uint32_t>(bits >> width) & ((2u << k) - 1);
        return {kShortMatchLength, (2u << k) + extra, width + k + 1};
    }
    uint32_t length = lengthCode + kLengthCodeBias;
    if (lengthCode == kLengthCodeExtended) {
        // Each class of the chain in turn, all ones escaping to the next.
        const uint32_t ext3 = static_cast<uint32_t>(bits >> width) & kLengthExt3Escape;
        width += kLengthExt3Bits;
        length = kLengthExt3Base + ext3;
        if (ext3 == kLengthExt3Escape) {
            const uint32_t ext5 = static_cast<uint32_t>(bits >> width) & kLengthExt5Escape;
            width += kLengthExt5Bits;
            length = kLengthExt5Base + ext5;
            if (ext5 == kLengthExt5Escape) {
                const uint32_t ext8 = static_cast<uint32_t>(bits >> width) & kLengthExt8Escape;
                width += kLengthExt8Bits;
                length = kLengthExt8Base + ext8;
                if (ext8 == kLengthExt8Escape) {
                    length = static_cast<uint32_t>(bits >> width) & kMaxMatchLength;
                    width += kLengthRaw13Bits;
                }
            }
        }
    }
    const uint32_t h = static_cast<uint32_t>(bits >> width) & kMaxDistClass;
    width += kDistClassBits;
    const uint32_t extra = static_cast<uint32_t>(bits >> width) & ((1u << h) - 1);
    return {length, (1u << h) + extra + 1, width + h};
}

// The short match: the length of 2 at a distance of 2 to 511, lengthCode 0,
// then shortDistClass k (the highest bit of distance, less 1) and the k + 1
// bits below it.
inline constexpr uint32_t kShortMatchMinDistance = 2;
inline constexpr uint32_t kShortMatchMaxDistance = (1u << ((1u << kShortDistClassBits) + 1)) - 1;  // 511

// The whole short-match token of a distance of 2 to 511.
constexpr FieldBits ShortMatchPartOf(uint32_t distance) {
    constexpr uint32_t kMatchFlag = 1;
    constexpr uint32_t kPrefixBits = kIsMatchBits + kLengthCodeBits + kShortDistClassBits;
    const uint32_t k = HighestBit(distance) - 1;
    const uint32_t prefix = kMatchFlag | kLengthCodeShort << kIsMatchBits | k << (kIsMatchBits + kLengthCodeBits);
    return {prefix | (distance - (2u << k)) << kPrefixBits, kPrefixBits + k + 1};
}

static_assert(ShortMatchPartOf(2).bits == 1 && ShortMatchPartOf(2).width == 7);
static_assert(ShortMatchPartOf(kShortMatchMaxDistance).width == 6 + 8 && kShortMatchMaxDistance == 511);

}  // namespace nuvreduc::v1
