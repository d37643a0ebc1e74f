// reference_v2.h - the version 2 packet format read the slowest, plainest
// way, as an oracle for the fuzz targets
//
// It works on a copy of the whole state block (16-byte header, ring, rankOf,
// symbolAt, prediction slots) and follows the format step by step: a bit
// index instead of a word buffer, the context formed from the three ring
// bytes in front of each offset, matches copied one byte at a time from the
// block as memory (so a source past the ring's last byte reads the tables).
// Its refusals are the decoder's: a field up to rawCount past the data, a
// codedCount of the ring size or more, a match past its segment's end, and a
// match whose source runs past the end of the block.  Because the bitstream
// is read by index, "the words the stream needs" is exact: ceil(B / 16)
// words for B bits taken.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__clang__)
#define NUVREDUC_FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NUVREDUC_FUZZ_NO_COVERAGE
#endif

namespace nuvreduc::fuzz {

class ReferenceV2 {
public:
    static constexpr uint32_t kHeaderBytes = 16;

    // `block` is a copy of the state block for windowLog `w`.
    ReferenceV2(uint8_t* block, uint32_t w) : block_(block), w_(w), size_(uint32_t{1} << w) {}

    // Expands one packet at *writePos.  Returns false for a refused packet
    // (the block may then be partly changed).  *end is the read position.
    NUVREDUC_FUZZ_NO_COVERAGE bool Expand(const uint8_t* data, uint32_t length, uint32_t* writePos,
                                          uint32_t* end) {
        data_ = data;
        length_ = length;
        uint32_t pos = 0;
        if (block_[0] == 0) {
            if (length < 4) return false;
            Store32(block_ + 8, Load32(data));
            pos = 4;
            block_[0] = 1;
        }
        if (pos + 2 > length) return false;
        const uint32_t codedCount = data[pos] | data[pos + 1] << 8;
        pos += 2;
        if (codedCount >= size_) return false;
        streamStart_ = pos;
        bit_ = 0;
        distanceLimit_ = Load32(block_ + 8);

        const uint32_t mask = size_ - 1;
        const uint32_t start = *writePos & mask;
        const uint32_t stop = (start + codedCount) & mask;
        if (start <= stop) {
            if (!Segment(start, stop)) return false;
        } else {
            if (!Segment(start, size_) || !Segment(0, stop)) return false;
        }
        pos = streamStart_ + 2 * static_cast<uint32_t>((bit_ + 15) / 16);
        if (static_cast<uint64_t>(pos) + 2 > length) return false;
        const uint32_t rawCount = data[pos] | data[pos + 1] << 8;
        pos += 2;
        uint32_t produced = codedCount;
        if (static_cast<uint64_t>(pos) + rawCount <= length) {
            for (uint32_t k = 0; k < rawCount; ++k) Ring()[(*writePos + codedCount + k) & mask] = data[pos + k];
            pos += rawCount;
            produced += rawCount;
        }
        *writePos += produced;
        *end = pos;
        return true;
    }

private:
    static uint32_t Load32(const uint8_t* p) {
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    static void Store32(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint8_t* Ring() const { return block_ + kHeaderBytes; }
    uint8_t* RankOf() const { return Ring() + size_; }
    uint8_t* SymbolAt() const { return Ring() + size_ + 256; }
    uint8_t* Slots() const { return Ring() + size_ + 512; }
    uint32_t BlockBytesFromRing() const { return size_ + 512 + size_ / 2; }

    // False when a bit lies past the data.
    NUVREDUC_FUZZ_NO_COVERAGE bool BitAt(uint64_t index, uint32_t* bit) const {
        const uint64_t byte = streamStart_ + index / 8;
        if (byte >= length_) return false;
        *bit = (data_[byte] >> (index % 8)) & 1u;
        return true;
    }
    NUVREDUC_FUZZ_NO_COVERAGE bool Take(uint32_t width, uint32_t* value) {
        *value = 0;
        for (uint32_t i = 0; i < width; ++i, ++bit_) {
            uint32_t b = 0;
            if (!BitAt(bit_, &b)) return false;
            *value |= b << i;
        }
        return true;
    }
    // The next 10 bits without taking them; bits past the data read as 0.
    NUVREDUC_FUZZ_NO_COVERAGE uint32_t Peek10() const {
        uint32_t value = 0;
        for (uint32_t i = 0; i < 10; ++i) {
            uint32_t b = 0;
            BitAt(bit_ + i, &b);
            value |= b << i;
        }
        return value;
    }

    NUVREDUC_FUZZ_NO_COVERAGE bool Literal(uint32_t o) {
        const uint32_t index = Peek10();
        const uint32_t g = index & 7;
        const uint32_t n = std::max<uint32_t>(g, 1);
        const uint32_t rank = (g == 0 ? 0 : 1u << g) + ((index >> 3) & ((1u << n) - 1));
        uint32_t ignored = 0;
        if (!Take(3 + n, &ignored)) return false;
        const uint8_t s = SymbolAt()[rank];
        Ring()[o] = s;
        const uint32_t h = rank >> 1;
        const uint8_t t = SymbolAt()[h];
        SymbolAt()[rank] = t;
        SymbolAt()[h] = s;
        RankOf()[t] = static_cast<uint8_t>(rank);
        RankOf()[s] = static_cast<uint8_t>(h);
        distanceLimit_ += 1;
        return true;
    }

    NUVREDUC_FUZZ_NO_COVERAGE bool Length(uint32_t* length) {
        static constexpr uint32_t kWidth[5] = {2, 3, 5, 8, 16};
        static constexpr uint32_t kBase[5] = {1, 4, 11, 42, 0};
        for (int field = 0; field < 5; ++field) {
            uint32_t v = 0;
            if (!Take(kWidth[field], &v)) return false;
            if (field == 4 || v != (1u << kWidth[field]) - 1) {
                *length = kBase[field] + v;
                return true;
            }
        }
        return false;
    }

    NUVREDUC_FUZZ_NO_COVERAGE bool Segment(uint32_t o, uint32_t e) {
        const uint32_t mask = size_ - 1;
        const uint32_t hashShift = (35 - w_) | 1;
        const uint32_t hashMask = (uint32_t{1} << (w_ - 3)) - 1;
        uint8_t* ring = Ring();
        while (o < e) {
            auto byteAt = [&](uint32_t back) -> uint32_t { return o >= back ? ring[o - back] : 0; };
            const uint32_t u = byteAt(1) << 24 | byteAt(2) << 16 | byteAt(3) << 8;
            const uint32_t index = ((u >> 8) ^ (u >> hashShift)) & hashMask;
            uint8_t* slot = Slots() + 4 * index;
            const uint32_t pred = u ^ Load32(slot);
            Store32(slot, u ^ o);
            const bool predicted = pred <= mask && ((o - pred - 1) & mask) < distanceLimit_;
            uint32_t flag = 0;
            if (predicted && !Take(1, &flag)) return false;
            if (!flag) {
                if (!Literal(o)) return false;
                ++o;
                continue;
            }
            uint32_t length = 0;
            if (!Length(&length)) return false;
            if (length > e - o) return false;
            if (static_cast<uint64_t>(pred) + length > BlockBytesFromRing()) return false;
            distanceLimit_ += length;
            for (uint32_t k = 0; k < length; ++k) ring[o + k] = ring[pred + k];
            o += length;
            if (o == e) break;
            if (!Literal(o)) return false;
            ++o;
        }
        return true;
    }

    uint8_t* block_;
    uint32_t w_;
    uint32_t size_;
    const uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t streamStart_ = 0;
    uint64_t bit_ = 0;
    uint32_t distanceLimit_ = 0;
};

}  // namespace nuvreduc::fuzz
