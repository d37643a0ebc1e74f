// reference_v1.h - the version 1 packet format read the slowest, plainest
// way: the oracle that the tests and the fuzz targets check the decoder and
// the packet walk against
//
// Independent of src/ on purpose, with the format's numbers written out as
// the format gives them: a fault in reducer1/format.h or in the decoder's
// tables cannot hide in the oracle as well.  Bits come a byte at a time, with
// zero bytes past the end, so a coded packet reads as its bit stream followed
// by zeros; matches copy one byte at a time through the mask.  The refusals
// are the decoder's: a packet of fewer than 2 bytes, a stored packet longer
// than the ring, and a stored packet with fewer bytes after its header than
// its header announces.  The oracle's own branches would only dilute a fuzz
// target's coverage signal, so it is built without coverage instrumentation.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__clang__)
#define NUVREDUC_REFERENCE_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NUVREDUC_REFERENCE_NO_COVERAGE
#endif

namespace nuvreduc::reference {

class V1Bits {
public:
    V1Bits(const uint8_t* body, size_t length) : body_(body), length_(length) {}
    NUVREDUC_REFERENCE_NO_COVERAGE uint32_t Take(uint32_t width) {
        while (count_ < width) {
            const uint64_t byte = next_ < length_ ? body_[next_] : 0;
            ++next_;
            reservoir_ |= byte << count_;
            count_ += 8;
        }
        const auto value = static_cast<uint32_t>(reservoir_ & ((uint64_t{1} << width) - 1));
        reservoir_ >>= width;
        count_ -= width;
        taken_ += width;
        return value;
    }
    uint64_t taken() const { return taken_; }  // zero bits past the end included

private:
    const uint8_t* body_;
    size_t length_;
    size_t next_ = 0;
    uint64_t reservoir_ = 0;
    uint32_t count_ = 0;
    uint64_t taken_ = 0;
};

// One token of a coded packet, as the packet's bit stream spells it.
struct V1Token {
    bool isMatch = false;
    bool isShort = false;     // lengthCode 0
    uint32_t literal = 0;     // literalByte
    uint32_t length = 0;      // match length
    uint32_t distance = 0;    // match distance
    uint32_t lengthBits = 0;  // bits of isMatch and the length fields
    uint32_t bits = 0;        // bits of the whole token
    bool operator==(const V1Token&) const = default;
};

NUVREDUC_REFERENCE_NO_COVERAGE inline V1Token ReadV1Token(V1Bits& bits) {
    V1Token t;
    const uint64_t start = bits.taken();
    if (bits.Take(1) == 0) {
        t.literal = bits.Take(8);
        t.bits = static_cast<uint32_t>(bits.taken() - start);
        return t;
    }
    t.isMatch = true;
    const uint32_t lengthCode = bits.Take(2);
    if (lengthCode == 0) {
        t.isShort = true;
        t.length = 2;
        t.lengthBits = static_cast<uint32_t>(bits.taken() - start);
        const uint32_t k = bits.Take(3);
        t.distance = (2u << k) + bits.Take(k + 1);
        t.bits = static_cast<uint32_t>(bits.taken() - start);
        return t;
    }
    if (lengthCode < 3) {
        t.length = lengthCode + 2;
    } else if (uint32_t e3 = bits.Take(3); e3 < 7) {
        t.length = 5 + e3;
    } else if (uint32_t e5 = bits.Take(5); e5 < 31) {
        t.length = 12 + e5;
    } else if (uint32_t e8 = bits.Take(8); e8 < 255) {
        t.length = 43 + e8;
    } else {
        t.length = bits.Take(13);
    }
    t.lengthBits = static_cast<uint32_t>(bits.taken() - start);
    const uint32_t h = bits.Take(4);
    t.distance = (1u << h) + bits.Take(h) + 1;
    t.bits = static_cast<uint32_t>(bits.taken() - start);
    return t;
}

NUVREDUC_REFERENCE_NO_COVERAGE inline bool RefusesV1(const uint8_t* data, size_t length, uint32_t size) {
    if (length < 2) return true;
    const uint32_t header = data[0] | data[1] << 8;
    if ((header & 0x8000) == 0) return false;
    const uint32_t stored = 0xFFFF - header;
    return stored > size || length - 2 < stored;
}

// The number of bytes a packet produces (0 for a refused one).
NUVREDUC_REFERENCE_NO_COVERAGE inline uint64_t OutputV1(const uint8_t* data, size_t length, uint32_t size) {
    if (RefusesV1(data, length, size)) return 0;
    const uint32_t header = data[0] | data[1] << 8;
    if (header & 0x8000) return 0xFFFF - header;
    V1Bits bits(data + 2, length - 2);
    uint64_t total = 0;
    for (uint32_t i = 0; i < header; ++i) {
        const V1Token t = ReadV1Token(bits);
        total += t.isMatch ? t.length : 1;
    }
    return total;
}

// Expands one packet into `ring` (size a power of two) at *writePos.
// Returns the packet bytes used (the header and the bytes up to the one
// holding the last bit taken, at most `length`), or -1, with nothing
// changed, for a refused packet.
NUVREDUC_REFERENCE_NO_COVERAGE inline long ExpandV1(const uint8_t* data, size_t length, uint8_t* ring, uint32_t size,
                                                    uint32_t* writePos) {
    if (RefusesV1(data, length, size)) return -1;
    const uint32_t mask = size - 1;
    const uint32_t header = data[0] | data[1] << 8;
    uint32_t p = *writePos;
    if (header & 0x8000) {
        const uint32_t stored = 0xFFFF - header;
        for (uint32_t i = 0; i < stored; ++i) ring[p++ & mask] = data[2 + i];
        *writePos = p;
        return 2 + static_cast<long>(stored);
    }
    V1Bits bits(data + 2, length - 2);
    for (uint32_t i = 0; i < header; ++i) {
        const V1Token t = ReadV1Token(bits);
        if (!t.isMatch) {
            ring[p++ & mask] = static_cast<uint8_t>(t.literal);
            continue;
        }
        for (uint32_t k = 0; k < t.length; ++k, ++p) ring[p & mask] = ring[(p - t.distance) & mask];
    }
    *writePos = p;
    const uint64_t used = 2 + (bits.taken() + 7) / 8;
    return static_cast<long>(used < length ? used : length);
}

}  // namespace nuvreduc::reference
