// v1_harness.cpp - the version 1 test harness
#include "v1_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace nuvreduc::test::v1 {

// Pairs hex digits of either case into bytes and skips all other characters, even between the two
// digits of a byte, so "1 2f" gives 12. A last digit without a partner is dropped.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    // Holds the first digit of a pair, or -1 while none is waiting; 0 would not do, as it is a
    // valid digit.
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

std::string ToHex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

Token Literal(uint32_t byte) {
    Token t;
    t.literal = byte;
    t.bits = 9;
    return t;
}

// Leaves isShort and the bit counts at their defaults. PutToken picks the short form from the
// length, not from isShort.
Token MatchOf(uint32_t length, uint32_t distance) {
    Token t;
    t.isMatch = true;
    t.length = length;
    t.distance = distance;
    return t;
}

// Leaves the bit counts out, so tokens that differ only in those compare equal as text. A match of
// 36 at distance 4 reads "M36@4 ".
std::string Describe(const std::vector<Token>& tokens) {
    std::string out;
    char buf[48];
    for (const Token& t : tokens) {
        if (t.isMatch) std::snprintf(buf, sizeof buf, "%sM%u@%u ", t.isShort ? "s" : "", t.length, t.distance);
        else std::snprintf(buf, sizeof buf, "L%02X ", t.literal);
        out += buf;
    }
    return out;
}

// Packs the lowest bit of the value first into the lowest free bit of the last byte, opening a
// zero byte at each multiple of 8 bits. Put(1, 1) and then Put(3, 2) leave 0x07. A width of 0
// writes nothing, which PutToken relies on.
PacketWriter& PacketWriter::Put(uint32_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i, ++bits_) {
        if (bits_ % 8 == 0) body_.push_back(0);
        body_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (bits_ % 8));
    }
    return *this;
}

PacketWriter& PacketWriter::PutToken(const Token& t, bool raw) {
    if (!t.isMatch) return Put(0, 1).Put(t.literal, 8);
    Put(1, 1);
    // The short form takes distances 2 to 511, since k has 3 bits. Distance 5 gives k = 1 and then
    // the offset 5 - 4 = 1 in 2 bits.
    if (t.length == 2 && !raw) {
        const uint32_t k = 31 - __builtin_clz(t.distance) - 1;
        return Put(0, 2).Put(k, 3).Put(t.distance - (2u << k), k + 1);
    }
    const uint32_t L = t.length;
    // Each field's all-ones value escapes to the next wider field: length 36 is written as 3, 7
    // and then 24 in 5 bits. The last field holds the length itself, not an offset, so raw can put
    // any 13-bit length there, even one that has a shorter form.
    if (raw || L >= 298) Put(3, 2).Put(7, 3).Put(31, 5).Put(255, 8).Put(L, 13);
    else if (L >= 43) Put(3, 2).Put(7, 3).Put(31, 5).Put(L - 43, 8);
    else if (L >= 12) Put(3, 2).Put(7, 3).Put(L - 12, 5);
    else if (L >= 5) Put(3, 2).Put(L - 5, 3);
    else Put(L - 2, 2);
    // The distance must be at least 2, as __builtin_clz(0) is undefined. Distance 1013 gives v =
    // 1012, h = 9 and the offset 500 in 9 bits; distance 2 gives h = 0 and no offset bits.
    const uint32_t v = t.distance - 1;
    const uint32_t h = 31 - __builtin_clz(v);
    return Put(h, 4).Put(v - (1u << h), h);
}

// The count comes from the caller and is not checked against the tokens put, so a packet can
// declare a count that its body does not match.
Bytes PacketWriter::Finish(uint32_t tokenCount) const {
    Bytes packet(2 + body_.size());
    packet[0] = static_cast<uint8_t>(tokenCount);
    packet[1] = static_cast<uint8_t>(tokenCount >> 8);
    std::copy(body_.begin(), body_.end(), packet.begin() + 2);
    return packet;
}

std::vector<Token> ListTokens(const Bytes& packet) {
    std::vector<Token> tokens;
    // A set top bit in the header marks a packet without tokens, for which the list is empty;
    // RoundTrip checks that kind by its header alone.
    if (packet.size() < 2 || (packet[1] & 0x80)) return tokens;
    const uint32_t count = packet[0] | packet[1] << 8;
    reference::V1Bits in(packet.data() + 2, packet.size() - 2);
    for (uint32_t n = 0; n < count; ++n) tokens.push_back(reference::ReadV1Token(in));
    return tokens;
}

V1Encoder::V1Encoder(uint32_t tableLog, uint32_t windowLog, uint32_t maxPacket, uint32_t start)
    : tableLog_(tableLog), block_(Procs().QueryEncoderSize(REDUCER_V1, tableLog, windowLog), 64) {
    Procs().InitEncoder(REDUCER_V1, &window_, tableLog, windowLog, block_.data(), maxPacket);
    // Moving all three positions by the same amount keeps their differences, so the ring is still
    // empty with the same room, while the counters can start close to their 32-bit wrap.
    window_.readPos += start;
    window_.writePos += start;
    window_.limitPos += start;
}

// Copies as much as both limitPos and the free ring space allow, and returns the index of the
// first input byte not taken, to be passed as from in the next call.
size_t V1Encoder::Write(const Bytes& input, size_t from) {
    const uint32_t pending = window_.writePos - window_.readPos;
    uint32_t room = window_.limitPos - window_.writePos;
    if (room > window_.size - pending) room = window_.size - pending;
    for (; room != 0 && from < input.size(); --room, ++from)
        window_.base[window_.writePos++ & window_.mask] = input[from];
    return from;
}

// A failed ASSERT leaves only this function; the calling test runs on.
void V1Encoder::WriteAll(const Bytes& input) { ASSERT_EQ(Write(input), input.size()) << "input does not fit"; }

V1Encoder::Packet V1Encoder::Compress(uint32_t capacity) {
    constexpr uint8_t kGuard = 0xA5;
    constexpr size_t kGuardBytes = 64;
    // Refilled on each call, so that the bytes past capacity show any overrun by this Compress.
    packetBuffer_.assign(capacity + kGuardBytes, kGuard);
    PacketBuffer pb{};
    pb.data = packetBuffer_.data();
    pb.capacity = static_cast<uint16_t>(capacity);
    // A junk length that fails the capacity check below if Compress leaves it unset, for
    // capacities under 48879.
    pb.length = 0xBEEF;
    const uint32_t before = window_.readPos;
    const uint32_t consumed = Procs().Compress(REDUCER_V1, &window_, &pb);
    EXPECT_EQ(window_.readPos - before, consumed);
    EXPECT_LE(pb.length, capacity);
    for (size_t i = capacity; i < packetBuffer_.size(); ++i)
        EXPECT_EQ(packetBuffer_[i], kGuard) << "written past capacity at " << i;
    return {Bytes(packetBuffer_.begin(), packetBuffer_.begin() + pb.length), consumed};
}

// The encoder state starts right behind the ring's size bytes, with a header of eight 32-bit
// words.
uint32_t V1Encoder::HeaderWord(uint32_t index) const { return Le32(window_.base + window_.size + 4 * index); }

uint32_t V1Encoder::EntryWord(uint32_t entry, uint32_t word) const { return HeaderWord(8 + 2 * entry + word); }

uint16_t V1Encoder::BankFill(uint32_t bank) const {
    // The fill counts follow the 32 header bytes and 2^tableLog entries of 8 bytes, so for
    // tableLog 12 they start 32800 bytes past the ring.
    return Le16(window_.base + window_.size + 32 + (8u << tableLog_) + 2 * bank);
}

V1Decoder::V1Decoder(uint32_t windowLog, uint32_t start) : block_(Procs().QueryDecoderSize(REDUCER_V1, windowLog), 64) {
    Procs().InitDecoder(REDUCER_V1, &window_, windowLog, block_.data(), 0);
    window_.readPos += start;
    window_.writePos += start;
    window_.limitPos += start;
}

const uint8_t* V1Decoder::Expand(const Bytes& packet) {
    return Procs().Expand(REDUCER_V1, packet.data(), static_cast<uint32_t>(packet.size()), &window_);
}

long ReferenceExpand(const Bytes& packet, uint8_t* ring, uint32_t size, uint32_t* writePos) {
    return reference::ExpandV1(packet.data(), packet.size(), ring, size, writePos);
}

// Fills the encoder, compresses, checks the packet and expands it, until input and ring are both
// empty. The first failure ends the run, and the list then holds only the packets up to that
// point.
std::vector<Bytes> RoundTrip(const Bytes& input, const StreamParams& s) {
    V1Encoder encoder(s.tableLog, s.encoderWindowLog, s.maxPacket, s.start);
    V1Decoder decoder(s.decoderWindowLog, s.start);
    const uint32_t maxDistance = (1u << s.tableLog) - 11;
    std::vector<Bytes> packets;
    Bytes output;
    output.reserve(input.size());
    size_t from = 0;
    while (from < input.size() || encoder.window().writePos != encoder.window().readPos) {
        from = encoder.Write(input, from);
        // Taken before Compress, which moves readPos.
        const uint32_t pending = encoder.window().writePos - encoder.window().readPos;
        V1Encoder::Packet packet = encoder.Compress(s.capacity);
        if (::testing::Test::HasFailure()) return packets;
        // Without this exit the loop would never end, as neither the input nor the ring would
        // shrink.
        if (packet.consumed == 0) {
            ADD_FAILURE() << "nothing consumed with " << pending << " pending";
            return packets;
        }
        const Bytes& bytes = packet.bytes;
        if (!(bytes[1] & 0x80)) {
            uint32_t covered = 0;
            for (const Token& t : ListTokens(bytes)) {
                covered += t.isMatch ? t.length : 1;
                // Tighter than the format: ListTokens can read short matches, but the encoder is
                // expected to write none, and no distance beyond 2^tableLog - 11, which is 1013
                // for tableLog 10.
                if (t.isMatch && (t.isShort || t.length < 3 || t.distance < 3 || t.distance > maxDistance)) {
                    ADD_FAILURE() << "bad match " << Describe({t});
                    return packets;
                }
            }
            EXPECT_EQ(covered, packet.consumed);
        } else {
            // This kind of packet stores its byte count as 0xFFFF minus the count: 100 bytes give
            // the header 0xFF9B.
            EXPECT_EQ(0xFFFFu - (bytes[0] | bytes[1] << 8), packet.consumed);
        }
        // Expand must return the address just past the packet, which shows that it used up all of
        // its bytes.
        EXPECT_EQ(decoder.Expand(bytes), bytes.data() + bytes.size());
        const Bytes taken = decoder.Take();
        EXPECT_EQ(taken.size(), packet.consumed);
        output.insert(output.end(), taken.begin(), taken.end());
        packets.push_back(packet.bytes);
        if (::testing::Test::HasFailure()) return packets;
    }
    EXPECT_TRUE(output == input) << "round trip differs";
    return packets;
}

}  // namespace nuvreduc::test::v1
