// packet_inspector.cpp - the tool's reading of version 1 and 2 packets
#include "packet_inspector.hpp"

#include <algorithm>

#include "reducer1/format.h"
#include "reducer2/format.h"

namespace nuvreduc::tool {

namespace {

uint32_t Load16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

// Version 1 bit stream: lowest bit of each byte first; past the end the
// bits read as zeros, as the decoder reads them.
class V1Bits {
public:
    explicit V1Bits(std::span<const uint8_t> body) : body_(body) {}
    uint32_t take(uint32_t width) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < width; ++i, ++bit_) {
            const size_t byte = bit_ >> 3;
            if (byte >= body_.size()) {
                missing_ = true;
                continue;
            }
            value |= uint32_t{(body_[byte] >> (bit_ & 7)) & 1u} << i;
        }
        return value;
    }
    uint32_t used() const { return static_cast<uint32_t>(bit_); }
    bool missing() const { return missing_; }

private:
    std::span<const uint8_t> body_;
    uint64_t bit_ = 0;
    bool missing_ = false;
};

uint32_t V1MatchLength(V1Bits& bits, uint32_t lengthCode) {
    if (lengthCode < 3) return lengthCode + 2;
    if (uint32_t v = bits.take(3); v < 7) return 5 + v;
    if (uint32_t v = bits.take(5); v < 31) return 12 + v;
    if (uint32_t v = bits.take(8); v < 255) return 43 + v;
    return bits.take(13);
}

}  // namespace

bool InspectV1Packet(std::span<const uint8_t> packet, V1PacketFacts* f) {
    *f = V1PacketFacts{};
    if (packet.size() < v1::kPacketHeaderBytes) return false;
    const uint32_t header = Load16(packet.data());
    if (header & v1::kStoredFlag) {
        f->stored = true;
        f->storedLength = v1::kStoredHeaderBase - header;
        f->produced = f->storedLength;
        return true;
    }
    f->tokens = header;
    V1Bits bits(packet.subspan(v1::kPacketHeaderBytes));
    for (uint32_t t = 0; t < f->tokens; ++t) {
        if (bits.take(1) == 0) {
            bits.take(8);
            ++f->literals;
            ++f->produced;
            continue;
        }
        ++f->matches;
        const uint32_t lengthCode = bits.take(2);
        uint32_t length;
        if (lengthCode == 0) {
            ++f->shortMatches;
            length = 2;
            bits.take(bits.take(3) + 1);
        } else {
            length = V1MatchLength(bits, lengthCode);
            bits.take(bits.take(4));
        }
        f->produced += length;
        f->longestMatch = std::max(f->longestMatch, length);
    }
    f->bitsUsed = bits.used();
    f->bitsMissing = bits.missing();
    return true;
}

bool InspectV2Packet(std::span<const uint8_t> packet, bool first, uint64_t expanded, V2PacketFacts* f,
                     std::string* why) {
    *f = V2PacketFacts{};
    using v2::kCountBytes;
    const size_t prefix = first ? v2::kHistoryLimitBytes : 0;
    if (packet.size() < prefix + 2 * kCountBytes) {
        *why = "shorter than its fixed fields";
        return false;
    }
    f->hasPrefix = first;
    if (first) f->historyLimit = Load16(packet.data()) | Load16(packet.data() + 2) << 16;
    f->codedCount = Load16(packet.data() + prefix);
    if (expanded < f->codedCount) {
        *why = "expanded to fewer bytes than its codedCount";
        return false;
    }
    f->rawCount = static_cast<uint32_t>(expanded - f->codedCount);
    f->unusedBytes = f->rawCount >= 2 ? 0 : 2 - f->rawCount;
    const size_t tail = kCountBytes + size_t{f->rawCount} + f->unusedBytes;
    if (packet.size() < prefix + kCountBytes + tail) {
        *why = "too short for its raw tail";
        return false;
    }
    const size_t rawCountAt = packet.size() - tail;
    f->bitstreamBytes = static_cast<uint32_t>(rawCountAt - prefix - kCountBytes);
    if (Load16(packet.data() + rawCountAt) != f->rawCount) {
        *why = "rawCount field does not match the bytes the packet expanded to";
        return false;
    }
    return true;
}

}  // namespace nuvreduc::tool
