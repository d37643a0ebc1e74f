// v2_harness.h - version 2 encoders, decoders and hand-built packets for the
// reducer2 tests, all through the loaded module
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "loaded_module.h"

namespace nuvreduc::test::v2 {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kVersion = REDUCER_V2;
constexpr uint32_t kHeaderBytes = 16;

// One side of a stream: a zero-filled block and its window.  The header and
// tables are reached as the block lays them out.
class V2Side {
public:
    V2Side(uint32_t windowLog, uint32_t maxPacket, bool encoder, int32_t version = kVersion);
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
    ZeroedBlock block_;
    RingWindow window_{};
};

class V2Encoder : public V2Side {
public:
    explicit V2Encoder(uint32_t windowLog, uint32_t maxPacket, int32_t version = kVersion)
        : V2Side(windowLog, maxPacket, true, version) {}

    // Appends input at writePos, as the host does.
    void Write(const uint8_t* bytes, size_t n);
    void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
    uint32_t Pending() { return window().writePos - window().readPos; }
    uint32_t Room() { return window().limitPos - window().writePos; }

    // One Compress call into a buffer of `capacity` bytes pre-filled with
    // `fill`; returns the packet (length bytes) and sets `consumed`.  Fails
    // the test when the packet is longer than capacity or a byte past
    // capacity changed.
    Bytes Compress(uint32_t capacity, uint32_t* consumed = nullptr, uint8_t fill = 0xCC);
    const Bytes& buffer() const { return buffer_; }

private:
    Bytes buffer_;
};

class V2Decoder : public V2Side {
public:
    explicit V2Decoder(uint32_t windowLog, int32_t version = kVersion) : V2Side(windowLog, 0, false, version) {}

    // Expands one packet; returns the result as an offset into it, or -1
    // for nullptr.
    long Expand(const Bytes& packet) { return Expand(packet.data(), static_cast<uint32_t>(packet.size())); }
    long Expand(const uint8_t* data, uint32_t length);
    Bytes Take() { return TakeAll(window()); }
};

// Fields of a bitstream, lowest bit first, packed into 16-bit words.
class Bits {
public:
    Bits() = default;
    Bits(std::initializer_list<std::pair<uint32_t, uint32_t>> fields) {
        for (auto [value, bits] : fields) Put(value, bits);
    }
    Bits& Put(uint64_t value, uint32_t bits);
    Bytes Words() const;

private:
    std::vector<bool> bits_;
};

void Append16(Bytes& out, uint32_t v);

// A packet: [historyLimit] codedCount bitstream rawCount raw.  A rawCount
// of -1 stands for the size of `raw`.
Bytes Packet(const uint32_t* historyLimit, uint32_t codedCount, const Bits& bits, const Bytes& raw = {},
             int32_t rawCount = -1);

}  // namespace nuvreduc::test::v2
