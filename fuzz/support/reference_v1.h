// reference_v1.h - the version 1 packet format read the slowest, plainest
// way, as an oracle for the fuzz targets
//
// Bits come from a 64-bit reservoir that is topped up a byte at a time and
// with zero bytes past the end, so a coded packet reads as its bit stream
// followed by zeros; matches copy one byte at a time through the mask.  The
// oracle's own branches would only dilute the coverage signal, so it is
// built without coverage instrumentation.  The refusals are the decoder's: a packet of
// fewer than 2 bytes, a stored packet longer than the ring, and a stored
// packet with fewer bytes after its header than its header announces.
#pragma once

#include <cstdint>

#if defined(__clang__)
#define NUVREDUC_FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NUVREDUC_FUZZ_NO_COVERAGE
#endif

namespace nuvreduc::fuzz {

class ReferenceBits {
public:
    ReferenceBits(const uint8_t* body, uint32_t length) : body_(body), length_(length) {}
    NUVREDUC_FUZZ_NO_COVERAGE uint32_t Take(uint32_t width) {
        while (count_ < width) {
            const uint64_t byte = next_ < length_ ? body_[next_] : 0;
            ++next_;
            reservoir_ |= byte << count_;
            count_ += 8;
        }
        const auto value = static_cast<uint32_t>(reservoir_ & ((uint64_t{1} << width) - 1));
        reservoir_ >>= width;
        count_ -= width;
        return value;
    }

private:
    const uint8_t* body_;
    uint32_t length_;
    uint64_t next_ = 0;
    uint64_t reservoir_ = 0;
    uint32_t count_ = 0;
};

struct ReferenceToken {
    bool isMatch;
    uint8_t literal;
    uint32_t length;
    uint32_t distance;
};

NUVREDUC_FUZZ_NO_COVERAGE inline ReferenceToken ReadReferenceToken(ReferenceBits& bits) {
    ReferenceToken t{};
    if (bits.Take(1) == 0) {
        t.literal = static_cast<uint8_t>(bits.Take(8));
        return t;
    }
    t.isMatch = true;
    const uint32_t lengthCode = bits.Take(2);
    if (lengthCode == 0) {
        const uint32_t k = bits.Take(3);
        t.distance = (1u << (k + 1)) + bits.Take(k + 1);
        t.length = 2;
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
    const uint32_t h = bits.Take(4);
    t.distance = (1u << h) + bits.Take(h) + 1;
    return t;
}

NUVREDUC_FUZZ_NO_COVERAGE inline bool ReferenceRefusesV1(const uint8_t* data, uint32_t length, uint32_t size) {
    if (length < 2) return true;
    const uint32_t header = data[0] | data[1] << 8;
    if ((header & 0x8000) == 0) return false;
    const uint32_t stored = 0xFFFF - header;
    return stored > size || length - 2 < stored;
}

// The number of bytes a packet produces (0 for a refused one).
NUVREDUC_FUZZ_NO_COVERAGE inline uint64_t ReferenceOutputV1(const uint8_t* data, uint32_t length, uint32_t size) {
    if (ReferenceRefusesV1(data, length, size)) return 0;
    const uint32_t header = data[0] | data[1] << 8;
    if (header & 0x8000) return 0xFFFF - header;
    ReferenceBits bits(data + 2, length - 2);
    uint64_t total = 0;
    for (uint32_t i = 0; i < header; ++i) {
        const ReferenceToken t = ReadReferenceToken(bits);
        total += t.isMatch ? t.length : 1;
    }
    return total;
}

// Expands one packet into `ring` (size a power of two) at *writePos.
// Returns false, with nothing changed, for a refused packet.
NUVREDUC_FUZZ_NO_COVERAGE inline bool ReferenceExpandV1(const uint8_t* data, uint32_t length, uint8_t* ring, uint32_t size,
                              uint32_t* writePos) {
    if (ReferenceRefusesV1(data, length, size)) return false;
    const uint32_t mask = size - 1;
    const uint32_t header = data[0] | data[1] << 8;
    uint32_t p = *writePos;
    if (header & 0x8000) {
        const uint32_t stored = 0xFFFF - header;
        for (uint32_t i = 0; i < stored; ++i) ring[p++ & mask] = data[2 + i];
    } else {
        ReferenceBits bits(data + 2, length - 2);
        for (uint32_t i = 0; i < header; ++i) {
            const ReferenceToken t = ReadReferenceToken(bits);
            if (!t.isMatch) {
                ring[p++ & mask] = t.literal;
                continue;
            }
            for (uint32_t k = 0; k < t.length; ++k, ++p) ring[p & mask] = ring[(p - t.distance) & mask];
        }
    }
    *writePos = p;
    return true;
}

}  // namespace nuvreduc::fuzz
