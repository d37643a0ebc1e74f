// decoder.cpp - the version 1 decoder: packets into the caller's ring
//
// The decoder's whole state is its ring and the RingWindow: every packet
// starts with an empty bit reservoir, and a match may copy from anything the
// ring still holds, including the zero bytes "before" the stream's first
// byte that a fresh zero-filled block provides.
//
// Matches are defined as a forward copy one byte at a time, so a distance
// below the length repeats the last `distance` bytes.  The copy below moves
// eight bytes at a time where that gives the same bytes, and masks every
// position only when the source or the destination crosses the ring's end.
// It never writes a ring byte that the packet does not produce: the bytes
// ahead of writePos are the oldest bytes of the ring, and a later match of
// distance up to `size` may still read them.
#include <string.h>

#include "bit_reader.h"
#include "format.h"
#include "reducer1.h"

namespace nuvreduc::v1 {

namespace {

inline void Copy8(uint8_t* dst, const uint8_t* src) {
    uint64_t word;
    memcpy(&word, src, sizeof word);
    memcpy(dst, &word, sizeof word);
}

// Forward copy, eight bytes at a time, for a source that lies at least eight
// bytes before the destination or anywhere at or after it: in both cases each
// eight-byte load sees only bytes that the byte-at-a-time copy would see.
inline void CopyForwardWide(uint8_t* dst, const uint8_t* src, uint32_t length) {
    for (; length >= 8; length -= 8, dst += 8, src += 8) Copy8(dst, src);
    for (; length != 0; --length) *dst++ = *src++;
}

// Copy within one piece of the ring, no position crossing its end.
inline void CopyWithinRing(uint8_t* dst, const uint8_t* src, uint32_t length) {
    if (src >= dst || dst - src >= 8) {
        CopyForwardWide(dst, src, length);
        return;
    }
    // The source overlaps the destination from below by less than eight
    // bytes: the output repeats with period `delta`.  Once the first
    // `period - delta` bytes are written, where `period` is the smallest
    // multiple of delta of at least 8, every further byte equals the one
    // `period` bytes back, so the wide copy takes over from there.
    const uint32_t delta = static_cast<uint32_t>(dst - src);
    uint32_t period = delta;
    while (period < 8) period += delta;
    uint32_t head = period - delta;
    if (head > length) head = length;
    for (uint32_t i = 0; i < head; ++i) dst[i] = src[i];
    CopyForwardWide(dst + head, dst + head - period, length - head);
}

void CopyMatch(const RingWindow& ring, uint32_t position, uint32_t distance, uint32_t length) {
    const uint32_t dstOffset = position & ring.mask;
    const uint32_t srcOffset = (position - distance) & ring.mask;
    // The OR is at least either offset and below `size`, so this holds when
    // neither range reaches past the ring's end.
    if ((dstOffset | srcOffset) + length <= ring.size) {
        CopyWithinRing(ring.base + dstOffset, ring.base + srcOffset, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i)
        ring.base[(position + i) & ring.mask] = ring.base[(position + i - distance) & ring.mask];
}

struct Match {
    uint32_t length;
    uint32_t distance;
};

// The length chain after lengthCode 3: each all-ones field escapes into the next.
inline uint32_t ReadExtendedLength(BitReader& in) {
    uint32_t value = in.Take(kLengthExt3Bits);
    if (value != kLengthExt3Escape) return kLengthExt3Base + value;
    value = in.Take(kLengthExt5Bits);
    if (value != kLengthExt5Escape) return kLengthExt5Base + value;
    value = in.Take(kLengthExt8Bits);
    if (value != kLengthExt8Escape) return kLengthExt8Base + value;
    return in.Take(kLengthRaw13Bits);
}

inline uint32_t ReadDistance(BitReader& in) {
    const uint32_t h = in.Take(kDistClassBits);
    return (1u << h) + in.Take(h) + 1;
}

inline uint32_t ReadShortDistance(BitReader& in) {
    const uint32_t k = in.Take(kShortDistClassBits);
    return (2u << k) + in.Take(k + 1);
}

struct Decoded {
    uint32_t position;       // after the last byte produced
    const uint8_t* inputEnd;  // past the last input byte used
};

// Decodes `tokens` tokens of the bit stream [begin, end) into the ring from
// `position` on.  The reader is a local whose address never escapes, so the
// byte stores into the ring cannot force its fields out of registers.
Decoded DecodeTokens(const uint8_t* begin, const uint8_t* end, uint32_t tokens, const RingWindow& ring,
                     uint32_t position) {
    BitReader in(begin, end);
    uint8_t* const base = ring.base;
    const uint32_t mask = ring.mask;
    while (tokens != 0) {
        in.Refill();
        if ((in.PeekWord() & 1) == 0) {
            // A refill holds six literals: take those that follow each other.
            do {
                base[position & mask] = static_cast<uint8_t>(in.PeekWord() >> kIsMatchBits);
                ++position;
                in.Skip(kLiteralTokenBits);
            } while (--tokens != 0 && in.Count() >= kLiteralTokenBits && (in.PeekWord() & 1) == 0);
            continue;
        }
        in.Skip(kIsMatchBits);
        const uint32_t lengthCode = in.Take(kLengthCodeBits);
        Match match;
        if (lengthCode == kLengthCodeShort) {
            match.length = kShortMatchLength;
            match.distance = ReadShortDistance(in);
        } else {
            match.length =
                lengthCode == kLengthCodeExtended ? ReadExtendedLength(in) : lengthCode + kLengthCodeBias;
            match.distance = ReadDistance(in);
        }
        CopyMatch(ring, position, match.distance, match.length);
        position += match.length;
        --tokens;
    }
    return {position, in.EndOfTakenBits()};
}

const uint8_t* ExpandStored(const uint8_t* data, uint32_t dataLength, RingWindow* window, uint32_t header) {
    const uint32_t n = kStoredHeaderBase - header;
    // Refused whole: longer than the ring, or shorter in fact than it says.
    if (n > window->size || n > dataLength - kPacketHeaderBytes) return nullptr;
    const uint8_t* body = data + kPacketHeaderBytes;
    const uint32_t offset = window->writePos & window->mask;
    const uint32_t untilEnd = window->size - offset;
    if (n <= untilEnd) {
        memcpy(window->base + offset, body, n);
    } else {
        memcpy(window->base + offset, body, untilEnd);
        memcpy(window->base, body + untilEnd, n - untilEnd);
    }
    window->writePos += n;
    return body + n;
}

}  // namespace

uint32_t InitDecoder(RingWindow* window, uint32_t windowLog, void* memory) {
    const uint32_t size = uint32_t{1} << (windowLog & 31);
    *window = RingWindow{static_cast<uint8_t*>(memory), size, size - 1, 0, 0, size / 2};
    return 0;
}

const uint8_t* Expand(const uint8_t* data, uint32_t dataLength, RingWindow* window) {
    if (dataLength < kPacketHeaderBytes) return nullptr;
    const uint32_t header = data[0] | uint32_t{data[1]} << 8;
    if (header & kStoredFlag) return ExpandStored(data, dataLength, window, header);

    const Decoded decoded =
        DecodeTokens(data + kPacketHeaderBytes, data + dataLength, header, *window, window->writePos);
    window->writePos = decoded.position;
    return decoded.inputEnd;
}

}  // namespace nuvreduc::v1
