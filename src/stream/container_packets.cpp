// container_packets.cpp - where a packet's own fields say it ends
//
// A record's length must be the length of its packet, or a file could
// carry bytes that no reader looks at.  Version 1 packets end with the
// byte that holds the last token's last bit (or the last stored byte); its
// Expand does not report where it stopped, so the tokens are walked here,
// with the fields of reducer1/format.h.
//
// A version 2 packet ends with its raw tail, which its Expand does report;
// an encoder reports up to two more bytes, in no field, when the raw tail
// is shorter than two bytes (reducer2/format.h).
#include <algorithm>

#include "nuvreduc/container.hpp"
#include "reducer1/format.h"
#include "reducer2/format.h"

namespace nuvreduc::container {

namespace {

uint32_t Load16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

// Version 1 bit stream: lowest bit of each byte first; past the end the
// bits read as zeros, as the decoder reads them.  refill() tops a 64-bit
// buffer up to at least 57 bits, enough for the longest token (51 bits),
// so a token's fields are then taken without further checks.
static_assert(v1::kMaxTokenBits <= 57);
class V1Bits {
public:
    explicit V1Bits(std::span<const uint8_t> body) : body_(body) {}
    void refill() {
        if (pos_ + 8 <= body_.size()) {
            uint64_t word = 0;
            for (int i = 0; i < 8; ++i) word |= uint64_t{body_[pos_ + i]} << (8 * i);
            buffer_ |= word << count_;
            pos_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        for (; count_ <= 56; count_ += 8, ++pos_)
            if (pos_ < body_.size()) buffer_ |= uint64_t{body_[pos_]} << count_;
    }
    uint32_t take(uint32_t width) {
        const uint32_t value = static_cast<uint32_t>(buffer_) & ((uint32_t{1} << width) - 1);
        buffer_ >>= width;
        count_ -= width;
        used_ += width;
        return value;
    }
    uint64_t used() const { return used_; }
    bool missing() const { return used_ > uint64_t{body_.size()} * 8; }

private:
    std::span<const uint8_t> body_;
    size_t pos_ = 0;
    uint64_t buffer_ = 0;
    uint32_t count_ = 0;
    uint64_t used_ = 0;
};

constexpr size_t kV1HeaderBytes = v1::kPacketHeaderBytes;
constexpr size_t kV2PrefixBytes = v2::kHistoryLimitBytes, kV2CountBytes = v2::kCountBytes;
constexpr size_t kV2ShortestTail = v2::kMinTailBytes;  // the bytes `length` counts past a short raw tail

// The length of a general-distance match from its lengthCode and chain.
uint32_t V1MatchLength(V1Bits& bits, uint32_t lengthCode) {
    using namespace v1;
    if (lengthCode < kLengthCodeExtended) return lengthCode + kLengthCodeBias;
    if (uint32_t v = bits.take(kLengthExt3Bits); v < kLengthExt3Escape) return kLengthExt3Base + v;
    if (uint32_t v = bits.take(kLengthExt5Bits); v < kLengthExt5Escape) return kLengthExt5Base + v;
    if (uint32_t v = bits.take(kLengthExt8Bits); v < kLengthExt8Escape) return kLengthExt8Base + v;
    return bits.take(kLengthRaw13Bits);
}

Status Bad(std::string message) { return Status::Error(ErrorCode::kBadRecord, std::move(message)); }

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

Status CheckV1Extent(std::span<const uint8_t> packet) {
    V1PacketFacts f;
    if (!WalkV1Packet(packet, &f)) return Bad("a version 1 packet of " + Bytes(packet.size()) + " has no header");
    if (f.bitsMissing || packet.size() < f.bytesUsed)
        return Bad(std::string(f.stored ? "its stored bytes" : "its tokens") + " need " + Bytes(f.bytesUsed) +
                   ", the record holds " + Bytes(packet.size()));
    if (packet.size() > f.bytesUsed)
        return Bad("the record holds " + Bytes(packet.size() - f.bytesUsed) + " after the packet's " +
                   (f.stored ? "stored bytes" : "last token"));
    return Status();
}

Status CheckV2Extent(std::span<const uint8_t> packet, bool first, uint64_t expanded, uint32_t read) {
    const size_t countAt = first ? kV2PrefixBytes : 0;
    if (packet.size() < countAt + kV2CountBytes || read > packet.size() || read < kV2CountBytes)
        return Bad("a version 2 packet of " + Bytes(packet.size()) + " is shorter than its fixed fields");
    const uint32_t codedCount = Load16(packet.data() + countAt);
    if (expanded < codedCount) return Bad("the packet expanded to fewer bytes than its codedCount");
    const uint64_t rawCount = expanded - codedCount;
    // The decoder drops a raw tail that runs past the record and stops
    // just after rawCount: the field then names bytes that were not read.
    if (read < kV2CountBytes + rawCount || Load16(packet.data() + read - kV2CountBytes - rawCount) != rawCount)
        return Bad("the raw tail runs past the end of the record");
    const uint64_t unused = rawCount < kV2ShortestTail ? kV2ShortestTail - rawCount : 0;
    if (packet.size() > read + unused)
        return Bad("the record holds " + Bytes(packet.size() - read) + " after the packet's raw tail");
    return Status();
}

}  // namespace

bool WalkV1Packet(std::span<const uint8_t> packet, V1PacketFacts* f) {
    *f = V1PacketFacts{};
    if (packet.size() < kV1HeaderBytes) return false;
    const uint32_t header = Load16(packet.data());
    if (header & v1::kStoredFlag) {
        f->stored = true;
        f->storedLength = v1::kStoredHeaderBase - header;
        f->produced = f->storedLength;
        f->bytesUsed = kV1HeaderBytes + f->storedLength;
        return true;
    }
    f->tokens = header;
    // Counted in locals: stores through *f could alias the packet's bytes.
    V1Bits bits(packet.subspan(kV1HeaderBytes));
    uint32_t literals = 0, shortMatches = 0, longest = 0;
    uint64_t produced = 0;
    for (uint32_t t = 0; t < header; ++t) {
        bits.refill();
        if (bits.take(v1::kIsMatchBits) == 0) {
            bits.take(v1::kLiteralBits);
            ++literals;
            continue;
        }
        const uint32_t lengthCode = bits.take(v1::kLengthCodeBits);
        uint32_t length;
        if (lengthCode == v1::kLengthCodeShort) {  // short distance: k, then k + 1 bits
            ++shortMatches;
            length = v1::kShortMatchLength;
            bits.take(bits.take(v1::kShortDistClassBits) + 1);
        } else {  // general distance: h, then h bits
            length = V1MatchLength(bits, lengthCode);
            bits.take(bits.take(v1::kDistClassBits));
        }
        produced += length;
        longest = std::max(longest, length);
    }
    f->literals = literals;
    f->matches = header - literals;
    f->shortMatches = shortMatches;
    f->produced = produced + literals;
    f->longestMatch = longest;
    f->bitsUsed = static_cast<uint32_t>(bits.used());
    f->bytesUsed = kV1HeaderBytes + (bits.used() + 7) / 8;
    f->bitsMissing = bits.missing();
    return true;
}

Status CheckPacketExtent(int32_t version, std::span<const uint8_t> packet, bool first,
                         std::optional<uint64_t> expanded, std::optional<uint32_t> read) {
    if (version == REDUCER_V1) return CheckV1Extent(packet);
    if (!expanded || !read) return Status();  // only the decoder knows where version 2 ends
    return CheckV2Extent(packet, first, *expanded, *read);
}

}  // namespace nuvreduc::container
