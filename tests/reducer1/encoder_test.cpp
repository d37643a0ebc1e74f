// Version 1 encoder: worked packets, the coded or stored choice, the room
// rule, and the capacity and pending limits.
#include <gtest/gtest.h>

#include <random>

#include "v1_harness.h"

namespace nuvreduc::test::v1 {
namespace {

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Fresh block, tableLog 12, windowLog 14, maxPacket 2000 (limitPos 6000).
struct WorkedCase {
    const char* what;
    Bytes input;
    uint32_t capacity;
    std::vector<std::string> packets;  // hex, in order
    uint32_t readPosAfter;
};

class V1WorkedEncoding : public ::testing::TestWithParam<WorkedCase> {};

TEST_P(V1WorkedEncoding, WritesExactPackets) {
    const WorkedCase& c = GetParam();
    V1Encoder encoder(12, 14, 2000);
    EXPECT_EQ(encoder.window().limitPos, 6000u);
    encoder.WriteAll(c.input);
    for (const std::string& hex : c.packets) EXPECT_EQ(ToHex(encoder.Compress(c.capacity).bytes), ToHex(FromHex(hex)));
    EXPECT_EQ(encoder.window().readPos, c.readPosAfter);
    EXPECT_EQ(encoder.window().limitPos, 6000 + c.readPosAfter);
    EXPECT_EQ(encoder.window().writePos, c.input.size());
}

const std::string kHello = "hello world, hello world";

INSTANTIATE_TEST_SUITE_P(
    Table, V1WorkedEncoding,
    ::testing::Values(
        WorkedCase{"nothing pending", {}, 100, {"00 00"}, 0},
        WorkedCase{"one byte is stored", FromText("a"), 100, {"FE FF 61"}, 1},
        WorkedCase{"abc four times", FromText("abcabcabcabc"), 100, {"06 00 C2 88 19 5B 58 58 00"}, 12},
        WorkedCase{"capacity 2: the empty coded packet", FromText("abc"), 2, {"00 00", "00 00"}, 0},
        WorkedCase{"capacity 10: no token starts", FromText(kHello), 10,
                   {"F7 FF 68 65 6C 6C 6F 20 77 6F", "F7 FF 72 6C 64 2C 20 68 65 6C", "F7 FF 6C 6F 20 77 6F 72 6C 64",
                    "00 00"},
                   24},
        WorkedCase{"capacity 11: one literal, still stored", FromText(kHello), 11,
                   {"F6 FF 68 65 6C 6C 6F 20 77 6F 72"}, 9},
        WorkedCase{"ten zeros", Bytes(10, 0), 100, {"04 00 00 16 16 16 00"}, 10}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(V1Encoder, ARunOf5000WithCapacity100) {
    V1Encoder encoder(12, 13, 2000);
    encoder.WriteAll(Bytes(5000, 0x61));
    const V1Encoder::Packet first = encoder.Compress(100);
    EXPECT_EQ(first.bytes.size(), 93u);
    EXPECT_EQ(first.consumed, 264u);
    EXPECT_FALSE(first.bytes[1] & 0x80);
    const V1Encoder::Packet second = encoder.Compress(100);
    EXPECT_EQ(second.bytes.size(), 90u);
    EXPECT_EQ(second.consumed, 4736u);
    std::vector<Token> expected(83, MatchOf(3, 3));
    expected.push_back(MatchOf(4487, 3));
    std::vector<Token> tokens = ListTokens(second.bytes);
    for (Token& t : tokens) t.bits = t.lengthBits = 0;
    EXPECT_EQ(Describe(tokens), Describe(expected));
    EXPECT_EQ(ListTokens(second.bytes).back().lengthBits, 32u);  // lengthRaw13

    V1Decoder decoder(13);
    ASSERT_NE(decoder.Expand(first.bytes), nullptr);
    ASSERT_NE(decoder.Expand(second.bytes), nullptr);
    EXPECT_EQ(decoder.Take(), Bytes(5000, 0x61));
}

TEST(V1Encoder, RandomBytesAreStoredAndStillFoundLater) {
    V1Encoder encoder(12, 14, 2000);
    const Bytes random = RandomBytes(500, 3);
    encoder.WriteAll(random);
    for (uint32_t capacity : {202u, 202u, 202u}) {
        const uint32_t pending = encoder.window().writePos - encoder.window().readPos;
        const V1Encoder::Packet p = encoder.Compress(capacity);
        const uint32_t J = std::min(pending, capacity - 2);
        EXPECT_EQ(p.consumed, J);
        EXPECT_EQ(p.bytes.size(), J + 2);
        EXPECT_EQ(p.bytes[0] | p.bytes[1] << 8, 0xFFFF - J);
    }
    // The same 500 bytes again: one match from the first token on, at distance 500.
    encoder.WriteAll(random);
    const V1Encoder::Packet again = encoder.Compress(100);
    const std::vector<Token> tokens = ListTokens(again.bytes);
    ASSERT_FALSE(tokens.empty());
    EXPECT_TRUE(tokens[0].isMatch);
    EXPECT_EQ(tokens[0].distance, 500u);
    EXPECT_EQ(again.consumed, 500u);
}

TEST(V1Encoder, StoredPacketAcrossTheRingEndKeepsTheOrder) {
    V1Encoder encoder(10, 10, 400);  // ring of 1024, 1024 pending at most
    const Bytes random = RandomBytes(1900, 9);
    size_t from = encoder.Write(random);
    uint32_t at = 0;
    while (at < random.size()) {
        const V1Encoder::Packet p = encoder.Compress(302);
        ASSERT_TRUE(p.bytes[1] & 0x80);
        EXPECT_EQ(Bytes(p.bytes.begin() + 2, p.bytes.end()), Bytes(random.begin() + at, random.begin() + at + p.consumed));
        at += p.consumed;
        from = encoder.Write(random, from);
    }
}

TEST(V1Encoder, ALongRunIsCappedAt8191PerMatch) {
    V1Encoder encoder(10, 15, 8000);
    encoder.WriteAll(Bytes(20000, 0x5A));
    V1Decoder decoder(15);
    Bytes out;
    uint32_t longest = 0;
    while (encoder.window().readPos != 20000) {
        const V1Encoder::Packet p = encoder.Compress(8000);
        for (const Token& t : ListTokens(p.bytes)) longest = std::max(longest, t.length);
        ASSERT_NE(decoder.Expand(p.bytes), nullptr);
        const Bytes taken = decoder.Take();
        out.insert(out.end(), taken.begin(), taken.end());
    }
    EXPECT_EQ(longest, 8191u);
    EXPECT_EQ(out, Bytes(20000, 0x5A));
}

TEST(V1Encoder, CapacityBelow2WritesAndConsumesNothing) {
    for (uint32_t capacity : {0u, 1u}) {
        V1Encoder encoder(10, 12, 1000);
        encoder.WriteAll(FromText("abcabcabc"));
        const RingWindow before = encoder.window();
        const uint32_t clock = encoder.HeaderWord(1);
        const V1Encoder::Packet p = encoder.Compress(capacity);
        EXPECT_EQ(p.consumed, 0u);
        EXPECT_TRUE(p.bytes.empty());
        EXPECT_EQ(std::memcmp(&before, &encoder.window(), sizeof before), 0);
        EXPECT_EQ(encoder.HeaderWord(1), clock);
    }
}

TEST(V1Encoder, CapacityAbove32769IsUsedAs32769) {
    // Without the cap a stored packet could carry more than 32767 bytes and
    // its header would lose bit 15: the peer would read it as coded.  The
    // interface names the cap.
    static_assert(NUVREDUC_V1_MAX_CAPACITY == 32769);
    for (uint32_t capacity : {32769u, 32770u, 40000u, 65535u}) {
        V1Encoder encoder(15, 16, 30000);
        const Bytes random = RandomBytes(65536, capacity);
        encoder.WriteAll(random);
        const V1Encoder::Packet p = encoder.Compress(capacity);
        EXPECT_EQ(p.bytes.size(), 32769u) << capacity;
        EXPECT_EQ(p.bytes[0] | p.bytes[1] << 8, 0x8000) << capacity;  // stored, 32767 bytes
        EXPECT_EQ(p.consumed, 32767u);
        V1Decoder decoder(15);
        ASSERT_NE(decoder.Expand(p.bytes), nullptr);
        EXPECT_EQ(decoder.Take(), Bytes(random.begin(), random.begin() + 32767));
    }
}

TEST(V1Encoder, MoreThanSizePendingCodesSizeBytesAndLeavesTheRest) {
    // An overrun ring: writePos is 300 past readPos + size.  The call codes
    // the first `size` positions only and leaves the rest pending.
    V1Encoder encoder(10, 10, 1000);
    const Bytes random = RandomBytes(1024, 5);
    encoder.WriteAll(random);
    encoder.window().writePos += 300;
    const V1Encoder::Packet p = encoder.Compress(2000);
    EXPECT_EQ(p.consumed, 1024u);
    EXPECT_EQ(encoder.window().writePos - encoder.window().readPos, 300u);
    V1Decoder decoder(10);
    ASSERT_NE(decoder.Expand(p.bytes), nullptr);
    EXPECT_EQ(decoder.Take(), random);
}

TEST(V1Encoder, PrevBytesCarryAcrossCalls) {
    // "ab" then "cabcab...": the key of the first position of the second call
    // is formed from the two bytes the first call consumed.
    V1Encoder encoder(12, 14, 2000);
    encoder.WriteAll(FromText("ab"));
    EXPECT_EQ(ToHex(encoder.Compress(100).bytes), "FD FF 61 62");
    EXPECT_EQ(encoder.HeaderWord(2), uint32_t{'b'});
    EXPECT_EQ(encoder.HeaderWord(3), uint32_t{'a'});
    encoder.WriteAll(FromText("cabcabcabc"));
    const std::vector<Token> tokens = ListTokens(encoder.Compress(100).bytes);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(Describe(tokens), Describe({Literal('c'), MatchOf(3, 3), MatchOf(3, 3), MatchOf(3, 3)}));
}

}  // namespace
}  // namespace nuvreduc::test::v1
