// Version 1 decoder: worked packets, refusals, cut packets, ring wrap and
// position wrap, and a comparison with a byte-wise reference reading, which
// the packet walk (reducer1/packet_walk.h) must match as well.
#include <gtest/gtest.h>

#include <random>

#include "reducer1/packet_walk.h"
#include "v1_harness.h"

namespace nuvreduc::test::v1 {
namespace {

Bytes Repeat(const std::string& unit, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

TEST(V1Decoder, InitDecoderFillsTheWindow) {
    ZeroedBlock block(1024);
    RingWindow w{};
    Procs().InitDecoder(REDUCER_V1, &w, 10, block.data(), 0);
    EXPECT_EQ(w.base, block.data());
    EXPECT_EQ(w.size, 1024u);
    EXPECT_EQ(w.mask, 1023u);
    EXPECT_EQ(w.readPos, 0u);
    EXPECT_EQ(w.writePos, 0u);
    EXPECT_EQ(w.limitPos, 512u);
}

constexpr size_t kWhole = ~size_t{0};  // the whole packet

struct PacketCase {
    const char* what;
    Bytes packet;
    Bytes output;
    size_t used = kWhole;  // packet bytes the decoder reports as used
};

class V1WorkedPacket : public ::testing::TestWithParam<PacketCase> {};

TEST_P(V1WorkedPacket, ExpandsExactly) {
    const PacketCase& c = GetParam();
    V1Decoder decoder(12);
    EXPECT_EQ(decoder.Expand(c.packet), c.packet.data() + (c.used == kWhole ? c.packet.size() : c.used));
    EXPECT_EQ(decoder.window().writePos, c.output.size());
    EXPECT_EQ(decoder.Take(), c.output);
}

const Bytes kZeros10(10, 0);

INSTANTIATE_TEST_SUITE_P(
    Table, V1WorkedPacket,
    ::testing::Values(
        PacketCase{"three literals and a match of 9 at distance 3", FromHex("04 00 C2 88 19 3B 03"),
                   FromText("abcabcabcabc"), 7},
        PacketCase{"short match and lengthRaw13 300", FromHex("04 00 F0 E4 05 FE FF CF 12 00"), Repeat("xy", 152), 10},
        PacketCase{"stored hi", FromHex("FD FF 68 69"), FromText("hi"), 4},
        PacketCase{"ten zeros reach before the stream", FromHex("04 00 00 16 16 16 00"), kZeros10, 7},
        PacketCase{"coded, no tokens", FromHex("00 00"), {}, 2},
        PacketCase{"stored, no bytes", FromHex("FF FF"), {}, 2},
        PacketCase{"five tokens, no body: five zero literals", FromHex("05 00"), Bytes(5, 0), 2},
        PacketCase{"bytes after the last token are ignored", FromHex("04 00 C2 88 19 3B 03 FF FF 12"),
                   FromText("abcabcabcabc"), 7},
        PacketCase{"cut inside the match: missing bits read as 0", FromHex("04 00 C2 88 19 3B"),
                   // isMatch 1, lengthCode 3, lengthExt3 0 -> 5; distClass 0 -> distance 2
                   FromText("abcbcbcb"), 6},
        PacketCase{"cut before the match: a token wholly past the end is a zero literal",
                   FromHex("04 00 C2 88 19 03"), Bytes{'a', 'b', 'c', 0}, 6},
        PacketCase{"stored bytes after the stated count are ignored", FromHex("FD FF 68 69 6A"), FromText("hi"), 4},
        PacketCase{"lengthRaw13 0 copies nothing but counts",
                   PacketWriter().PutToken(Literal('a')).PutToken(MatchOf(0, 2), true).PutToken(Literal('b')).Finish(3),
                   FromText("ab")},
        PacketCase{"lengthRaw13 1 copies one byte",
                   PacketWriter().PutToken(Literal('a')).PutToken(Literal('b')).PutToken(MatchOf(1, 2), true).Finish(3),
                   FromText("aba")},
        PacketCase{"length 6 at distance 2 repeats the last two bytes",
                   PacketWriter().PutToken(Literal('a')).PutToken(Literal('b')).PutToken(MatchOf(6, 2)).Finish(3),
                   FromText("abababab")},
        PacketCase{"distance 2 in the general form",
                   PacketWriter().PutToken(Literal('a')).PutToken(Literal('b')).PutToken(MatchOf(3, 2)).Finish(3),
                   FromText("ababa")}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(V1Decoder, LengthClassesOnEitherSideOfTheEscapes) {
    // Every class boundary, with the exact width of the length part.
    const struct {
        uint32_t length, lengthBits;
    } cases[] = {{3, 3}, {4, 3}, {5, 6}, {11, 6}, {12, 11}, {42, 11}, {43, 19}, {297, 19}, {298, 32}, {8191, 32}};
    for (const auto& c : cases) {
        Bytes packet = PacketWriter().PutToken(Literal('q')).PutToken(MatchOf(c.length, 2)).Finish(2);
        const std::vector<Token> tokens = ListTokens(packet);
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[1].lengthBits, c.lengthBits) << c.length;
        V1Decoder decoder(15);
        EXPECT_EQ(decoder.Expand(packet), packet.data() + packet.size());
        // q, then the zero before the stream, then q again, and so on.
        Bytes expected(1 + c.length, 0);
        for (size_t i = 0; i < expected.size(); i += 2) expected[i] = 'q';
        EXPECT_EQ(decoder.Take(), expected) << c.length;
    }
}

TEST(V1Decoder, RefusedPacketsChangeNothing) {
    const struct {
        const char* what;
        Bytes packet;
    } cases[] = {
        {"empty", {}},
        {"one byte", FromHex("00")},
        {"stored, ring size + 1", [] {
             Bytes p = FromHex("FE FB");  // 0xFFFF - 0xFBFE = 1025
             p.resize(2 + 1025, 0x55);
             return p;
         }()},
        {"stored, fewer bytes than it says", FromHex("FC FF 61 62")},  // says 3, holds 2
        {"stored, header only but says 1", FromHex("FE FF")},
    };
    for (const auto& c : cases) {
        V1Decoder decoder(10);
        std::memset(decoder.ring(), 0x33, 1024);
        decoder.window().writePos = 700;
        const RingWindow before = decoder.window();
        EXPECT_EQ(decoder.Expand(c.packet), nullptr) << c.what;
        EXPECT_EQ(std::memcmp(&before, &decoder.window(), sizeof before), 0) << c.what;
        for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(decoder.ring()[i], 0x33) << c.what;
    }
}

TEST(V1Decoder, StoredPacketsAcrossTheRingEnd) {
    constexpr uint32_t kSize = 1024;
    const struct {
        uint32_t offset, count;
    } cases[] = {{kSize - 3, kSize}, {kSize - 10, 10}, {0, kSize}, {500, 600}};
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        V1Decoder decoder(10);
        std::memset(decoder.ring(), 0xEE, kSize);
        decoder.window().readPos = decoder.window().writePos = 5 * kSize + c.offset;
        Bytes packet{static_cast<uint8_t>(0xFFFF - c.count), static_cast<uint8_t>((0xFFFF - c.count) >> 8)};
        for (uint32_t i = 0; i < c.count; ++i) packet.push_back(static_cast<uint8_t>(rng()));
        EXPECT_EQ(decoder.Expand(packet), packet.data() + packet.size());
        EXPECT_EQ(decoder.window().writePos, 5 * kSize + c.offset + c.count);
        for (uint32_t i = 0; i < kSize; ++i) {
            const uint32_t k = (i - c.offset) & (kSize - 1);  // index into the stored bytes
            const uint8_t want = k < c.count ? packet[2 + k] : 0xEE;
            ASSERT_EQ(decoder.ring()[i], want) << "offset " << c.offset << " count " << c.count << " at " << i;
        }
    }
}

TEST(V1Decoder, PositionsWrapPast32Bits) {
    // 2112 bytes from writePos 2^32 - 64 end at 2048, at the masked offsets.
    V1Decoder decoder(12, 0u - 64);
    Bytes packet = PacketWriter()
                       .PutToken(Literal('a'))
                       .PutToken(Literal('b'))
                       .PutToken(Literal('c'))
                       .PutToken(MatchOf(2109, 3))
                       .Finish(4);
    EXPECT_EQ(decoder.Expand(packet), packet.data() + packet.size());
    EXPECT_EQ(decoder.window().writePos, 2048u);
    for (uint32_t i = 0; i < 2112; ++i) ASSERT_EQ(decoder.ring()[(4032 + i) & 4095], "abc"[i % 3]) << i;
    EXPECT_EQ(decoder.Take(), Repeat("abc", 704));
}

TEST(V1Decoder, DistanceOfTheWholeRingRepeatsItsOldestBytes) {
    constexpr uint32_t kSize = 1024;
    for (uint32_t start : {0u, 300u}) {  // plain offsets, then masked ones
        V1Decoder decoder(10, start);
        Bytes stored{static_cast<uint8_t>(0xFFFF - kSize), static_cast<uint8_t>((0xFFFF - kSize) >> 8)};
        for (uint32_t i = 0; i < kSize; ++i) stored.push_back(static_cast<uint8_t>(i * 7 + 3));
        ASSERT_NE(decoder.Expand(stored), nullptr);
        decoder.Take();
        Bytes packet = PacketWriter().PutToken(MatchOf(1000, kSize)).Finish(1);
        ASSERT_NE(decoder.Expand(packet), nullptr);
        EXPECT_EQ(decoder.Take(), Bytes(stored.begin() + 2, stored.begin() + 1002)) << start;
    }
}

// Random packets, well-formed or not, against the byte-wise reference reading:
// same ring bytes, same writePos, same end of the used input; and the packet
// walk finds the same end and the same number of bytes produced.
void CompareWithReference(uint32_t windowLog, std::mt19937& rng, const Bytes& packet, uint32_t writePos) {
    const uint32_t size = 1u << windowLog;
    V1Decoder decoder(windowLog);
    Bytes expected(size);
    for (uint32_t i = 0; i < size; ++i) expected[i] = decoder.ring()[i] = static_cast<uint8_t>(rng());
    decoder.window().writePos = writePos;
    uint32_t expectedPos = writePos;
    const long used = ReferenceExpand(packet, expected.data(), size, &expectedPos);
    const uint8_t* end = decoder.Expand(packet);
    if (used < 0) {
        ASSERT_EQ(end, nullptr);
    } else {
        ASSERT_EQ(end, packet.data() + used) << ToHex(packet);
    }
    ASSERT_EQ(decoder.window().writePos, expectedPos);
    ASSERT_EQ(std::memcmp(decoder.ring(), expected.data(), size), 0) << ToHex(packet);
    ::nuvreduc::v1::PacketFacts walk;
    ASSERT_EQ(::nuvreduc::v1::WalkPacket(packet.data(), packet.size(), &walk), packet.size() >= 2);
    if (used < 0) return;
    ASSERT_EQ(std::min<uint64_t>(walk.bytesUsed, packet.size()), static_cast<uint64_t>(used)) << ToHex(packet);
    ASSERT_EQ(walk.produced, expectedPos - writePos) << ToHex(packet);
    ASSERT_EQ(walk.bitsMissing, !walk.stored && walk.bytesUsed > packet.size()) << ToHex(packet);
}

TEST(V1Decoder, RandomBytesReadAsTheReferenceReadsThem) {
    std::mt19937 rng(12345);
    for (int n = 0; n < 3000; ++n) {
        const uint32_t windowLog = 10 + rng() % 6;
        Bytes packet(rng() % 5 == 0 ? rng() % 4 : rng() % 200);
        for (auto& b : packet) b = static_cast<uint8_t>(rng());
        if (packet.size() >= 2 && rng() % 2) packet[1] &= 0x00;  // few tokens: header 0..255
        const uint32_t writePos = rng() % 3 == 0 ? 0u - rng() % 4096 : rng();
        CompareWithReference(windowLog, rng, packet, writePos);
        if (HasFatalFailure()) return;
    }
}

// A packet writer holding `tokens` tokens, each put by `putToken`.
template <class PutToken>
PacketWriter WriteTokens(uint32_t tokens, PutToken putToken) {
    PacketWriter writer;
    for (uint32_t t = 0; t < tokens; ++t) putToken(writer);
    return writer;
}

TEST(V1Decoder, RandomTokensReadAsTheReferenceReadsThem) {
    // Matches of every class at distances from 2 to past the ring, possibly
    // cut short, so both copy paths and all overlaps are exercised.
    std::mt19937 rng(777);
    for (int n = 0; n < 400; ++n) {
        const uint32_t windowLog = 10 + rng() % 6;
        const uint32_t size = 1u << windowLog;
        const uint32_t tokens = 1 + rng() % 40;
        PacketWriter writer = WriteTokens(tokens, [&](PacketWriter& w) {
            const uint32_t kind = rng() % 8;
            if (kind < 2) {
                w.PutToken(Literal(rng() & 0xFF));
            } else if (kind == 2) {
                w.PutToken(MatchOf(2, 2 + rng() % 510));
            } else {
                const uint32_t lengthClass[] = {5, 12, 43, 298, 8192};
                const uint32_t length = 3 + rng() % (lengthClass[rng() % 5] - 2);
                const uint32_t distance =
                    kind == 3 ? 2 + rng() % 14 : kind == 4 ? size - rng() % 8 : 2 + rng() % (size + size / 8);
                w.PutToken(MatchOf(length, distance), rng() % 8 == 0);
            }
        });
        Bytes packet = writer.Finish(tokens + (rng() % 4 == 0 ? rng() % 3 : 0));
        if (rng() % 4 == 0) packet.resize(2 + rng() % (packet.size() - 1));
        CompareWithReference(windowLog, rng, packet, rng() % 2 ? rng() : 0u - rng() % 70000);
        if (HasFatalFailure()) return;
    }
}

TEST(V1Decoder, LongPacketsReadAsTheReferenceReadsThem) {
    // Packets of thousands of tokens, so the fast loop runs long stretches
    // and hands over to the careful one and back many times: mostly the
    // tokens an encoder writes (literal runs, lengths 3 to 42 at distances
    // that reach back a little or far), mixed with the ones it hands over
    // (close overlaps, the whole ring or past it, long and short matches),
    // across the ring's end again and again, sometimes cut short.
    std::mt19937 rng(2026);
    for (int n = 0; n < 60; ++n) {
        const uint32_t windowLog = n % 3 == 0 ? 10 : 10 + rng() % 6;
        const uint32_t size = 1u << windowLog;
        const uint32_t tokens = 500 + rng() % 6000;
        const PacketWriter writer = WriteTokens(tokens, [&](PacketWriter& w) {
            const uint32_t kind = rng() % 64;
            if (kind < 24) {
                w.PutToken(Literal(rng() & 0xFF));
            } else if (kind < 52) {
                const uint32_t length = kind < 44 ? 3 + rng() % 9 : 12 + rng() % 31;
                const uint32_t distance = kind % 4 == 0 ? 2 + rng() % 40 : 2 + rng() % (size - 1);
                w.PutToken(MatchOf(length, distance));
            } else if (kind < 56) {
                w.PutToken(MatchOf(3 + rng() % 40, size - rng() % 20));
            } else if (kind < 58) {
                w.PutToken(MatchOf(3 + rng() % 20, size + 1 + rng() % size));
            } else if (kind < 60) {
                w.PutToken(MatchOf(2, 2 + rng() % 510));
            } else if (kind < 62) {
                w.PutToken(MatchOf(43 + rng() % 400, 2 + rng() % size));
            } else {
                w.PutToken(MatchOf(rng() % 4, 2 + rng() % size), true);
            }
        });
        Bytes packet = writer.Finish(tokens);
        if (rng() % 4 == 0) packet.resize(2 + rng() % (packet.size() - 1));
        CompareWithReference(windowLog, rng, packet, rng() % 2 ? rng() : size - rng() % 64);
        if (HasFatalFailure()) return;
    }
}

TEST(V1Decoder, ShortMatchesOfEveryLengthAndOverlapReadAsTheReferenceReadsThem) {
    // The copy moves short matches as pairs of overlapping words; every
    // length up to 20 against sources that overlap the destination, lie just
    // far enough back, or a ring lap back (ahead of the destination in the
    // ring), with the match inside the ring, ending at its end or crossing it.
    std::mt19937 rng(4242);
    constexpr uint32_t kLog = 10;
    constexpr uint32_t kSize = 1u << kLog;
    for (uint32_t length = 1; length <= 20; ++length) {
        for (uint32_t distance = 2; distance <= 40; ++distance) {
            for (uint32_t d : {distance, kSize - 40 + distance}) {
                for (uint32_t writePos : {300u, kSize - length, kSize - 3, kSize + 5 - distance}) {
                    PacketWriter writer;
                    writer.PutToken(MatchOf(length, d), length < 2 || (length == 2 && d > 511));
                    CompareWithReference(kLog, rng, writer.Finish(1), writePos);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

TEST(V1Decoder, MatchesOfEveryClassAmidLiteralsReadAsTheReferenceReadsThem) {
    // Each match between runs of literals long enough for the decoder's fast
    // loop to be running when it comes: every length class (and lengthRaw13
    // spelling short lengths), distances that overlap the destination, lie
    // just far enough back, reach the whole ring or past it, with the match
    // inside the ring, ending at its end or crossing it.  The short match
    // behind it copies from the bytes just produced.  The literals in front
    // vary in number, so the match meets the decoder's steps at every phase.
    std::mt19937 rng(9001);
    constexpr uint32_t kLog = 14;
    constexpr uint32_t kSize = 1u << kLog;
    struct Length {
        uint32_t length;
        bool raw;
    };
    const Length lengths[] = {{2, false},   {3, false},   {4, false},   {7, false},    {8, false},
                              {9, false},   {11, false},  {12, false},  {20, false},   {42, false},
                              {43, false},  {44, false},  {100, false}, {297, false},  {298, false},
                              {300, false}, {1000, false}, {8191, false}, {0, true}, {1, true}, {6, true}};
    std::vector<uint32_t> distances;
    for (uint32_t d = 2; d <= 17; ++d) distances.push_back(d);
    for (uint32_t d : {40u, 511u, kSize - 1, kSize, kSize + 3, 3 * kSize + 7}) distances.push_back(d);
    for (const Length& l : lengths) {
        for (uint32_t distance : distances) {
            if (l.length == 2 && distance > 511 && !l.raw) continue;  // no short match reaches that far
            for (uint32_t writePos : {300u, kSize - 40 - l.length, kSize - 44 - l.length, kSize - 40 - l.length / 2}) {
                const uint32_t lead = 40 + rng() % 4;
                PacketWriter writer;
                for (uint32_t i = 0; i < lead; ++i) writer.PutToken(Literal(rng() & 0xFF));
                writer.PutToken(MatchOf(l.length, distance), l.raw);
                writer.PutToken(MatchOf(5, 9));
                for (int i = 0; i < 40; ++i) writer.PutToken(Literal(rng() & 0xFF));
                CompareWithReference(kLog, rng, writer.Finish(lead + 42), writePos - lead + 40);
                if (HasFatalFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace nuvreduc::test::v1
