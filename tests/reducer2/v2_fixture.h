// v2_fixture.h - version 2 encoders, decoders and hand-built packets for the
// reducer2 tests, all through the loaded module
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "loaded_module.h"

namespace nuvreduc::test::v2 {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kVersion = REDUCER_V2;
constexpr uint32_t kHeaderBytes = 16;

// One side of a stream: a zero-filled block and its window.  The header and
// tables are reached as the block lays them out.
class Side {
public:
    Side(uint32_t windowLog, uint32_t maxPacket, bool encoder, int32_t version = kVersion)
        : version_(version), block_(Procs().QueryEncoderSize(REDUCER_V2, windowLog, 0), 64) {
        if (encoder)
            Procs().InitEncoder(version, &window_, windowLog, 0, block_.data(), maxPacket);
        else
            Procs().InitDecoder(version, &window_, windowLog, block_.data(), 0);
    }
    RingWindow& window() { return window_; }
    uint8_t* block() { return block_.data(); }
    uint8_t* ring() { return block_.data() + kHeaderBytes; }
    uint8_t* rankOf() { return ring() + window_.size; }
    uint8_t* symbolAt() { return rankOf() + 256; }
    uint8_t* slots() { return symbolAt() + 256; }
    uint8_t started() { return block()[0]; }
    uint32_t historyLimit() { return Le32(block() + 8); }
    int32_t version() const { return version_; }

private:
    int32_t version_;
    StateBlock block_;
    RingWindow window_{};
};

class Encoder : public Side {
public:
    explicit Encoder(uint32_t windowLog, uint32_t maxPacket, int32_t version = kVersion)
        : Side(windowLog, maxPacket, true, version) {}

    // Appends input at writePos, as the host does.
    void Write(const uint8_t* bytes, size_t n) {
        RingWindow& w = window();
        for (size_t i = 0; i < n; ++i) w.base[(w.writePos++) & w.mask] = bytes[i];
    }
    void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
    uint32_t Pending() { return window().writePos - window().readPos; }
    uint32_t Room() { return window().limitPos - window().writePos; }

    // One Compress call into a buffer of `capacity` bytes pre-filled with
    // `fill`; returns the packet (length bytes) and sets `consumed`.
    Bytes Compress(uint32_t capacity, uint32_t* consumed = nullptr, uint8_t fill = 0xCC) {
        buffer_.assign(capacity + 16, fill);
        PacketBuffer packet{};
        packet.data = buffer_.data();
        packet.capacity = static_cast<uint16_t>(capacity);
        packet.length = 0xBEEF;
        const uint32_t n = Procs().Compress(version(), &window(), &packet);
        if (consumed) *consumed = n;
        EXPECT_LE(packet.length, capacity);
        for (size_t i = capacity; i < buffer_.size(); ++i) EXPECT_EQ(buffer_[i], fill) << "written past capacity";
        return Bytes(buffer_.begin(), buffer_.begin() + packet.length);
    }
    const Bytes& buffer() const { return buffer_; }

private:
    Bytes buffer_;
};

class Decoder : public Side {
public:
    explicit Decoder(uint32_t windowLog, int32_t version = kVersion) : Side(windowLog, 0, false, version) {}

    // Expands one packet; returns the result as an offset into it, or -1
    // for nullptr.
    long Expand(const Bytes& packet) { return Expand(packet.data(), static_cast<uint32_t>(packet.size())); }
    long Expand(const uint8_t* data, uint32_t length) {
        const uint8_t* end = Procs().Expand(version(), data, length, &window());
        return end ? end - data : -1;
    }
    Bytes Take() { return TakeAll(window()); }
};

// Fields of a bitstream, lowest bit first, packed into 16-bit words.
class Bits {
public:
    Bits() = default;
    Bits(std::initializer_list<std::pair<uint32_t, uint32_t>> fields) {
        for (auto [value, bits] : fields) Put(value, bits);
    }
    Bits& Put(uint64_t value, uint32_t bits) {
        for (uint32_t i = 0; i < bits; ++i) bits_.push_back(((value >> i) & 1) != 0);
        return *this;
    }
    Bytes Words() const {
        Bytes out(2 * ((bits_.size() + 15) / 16), 0);
        for (size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | (1 << (i % 8)));
        return out;
    }

private:
    std::vector<bool> bits_;
};

inline void Append16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A packet: [historyLimit] codedCount bitstream rawCount raw.
inline Bytes Packet(const uint32_t* historyLimit, uint32_t codedCount, const Bits& bits, const Bytes& raw = {},
                    int32_t rawCount = -1) {
    Bytes out;
    if (historyLimit)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(*historyLimit >> (8 * i)));
    Append16(out, codedCount);
    const Bytes words = bits.Words();
    out.insert(out.end(), words.begin(), words.end());
    Append16(out, rawCount < 0 ? static_cast<uint32_t>(raw.size()) : static_cast<uint32_t>(rawCount));
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

}  // namespace nuvreduc::test::v2
