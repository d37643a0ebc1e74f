// Version 2 packets byte for byte: the worked packets, the length chain at
// its boundaries, the capacity rules, segments, and the decoder's reading
// of hand-built packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "v2_harness.h"

namespace nuvreduc::test::v2 {
namespace {

// windowLog 12, maxPacket 600: historyLimit 4096 - 1800 - 6.
constexpr uint32_t kLog = 12;
constexpr uint32_t kMaxPacket = 600;
constexpr uint32_t kHistoryLimit = 2290;

Bytes Zeros(size_t n) { return Bytes(n, 0); }

struct WorkedCase {
    const char* what;
    Bytes input;
    Bytes packet;  // as reported by length; the bytes no field covers are zero
};

class WorkedPacketTest : public ::testing::TestWithParam<WorkedCase> {};

TEST_P(WorkedPacketTest, EncodesExactlyAndDecodesBack) {
    const WorkedCase& c = GetParam();
    V2Encoder enc(kLog, kMaxPacket);
    enc.Write(c.input);
    uint32_t consumed = 0;
    const Bytes packet = enc.Compress(64, &consumed);
    EXPECT_EQ(packet, c.packet);
    EXPECT_EQ(consumed, c.input.size());
    EXPECT_EQ(enc.window().readPos, c.input.size());
    EXPECT_EQ(enc.window().limitPos, 1800 + c.input.size());
    EXPECT_EQ(enc.started(), 1);

    V2Decoder dec(kLog);
    const long end = dec.Expand(packet);
    EXPECT_EQ(end, static_cast<long>(packet.size()) - 2) << "the last two bytes are not read";
    EXPECT_EQ(dec.historyLimit(), kHistoryLimit);
    EXPECT_EQ(dec.Take(), c.input);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, WorkedPacketTest,
    ::testing::Values(
        WorkedCase{"eight zero bytes", Zeros(8), {0xF2, 0x08, 0, 0, 0x08, 0, 0xF0, 0x01, 0, 0, 0, 0}},
        WorkedCase{"one byte 0x61", {0x61}, {0xF2, 0x08, 0, 0, 0x01, 0, 0x0E, 0x01, 0, 0, 0, 0}},
        WorkedCase{"300 zero bytes",
                   Zeros(300),
                   {0xF2, 0x08, 0, 0, 0x2C, 0x01, 0xF0, 0xFF, 0xFF, 0x95, 0, 0, 0, 0, 0, 0}},
        WorkedCase{"no input", {}, {0xF2, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(Packet, LaterPacketsCarryNoPrefix) {
    V2Encoder enc(kLog, kMaxPacket);
    EXPECT_EQ(enc.Compress(64).size(), 10u);
    EXPECT_EQ(enc.Compress(64), (Bytes{0, 0, 0, 0, 0, 0}));
    // The decoder reads the same four bytes as codedCount and rawCount of a
    // later packet.
    V2Decoder dec(kLog);
    const Bytes first{0xF2, 0x08, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dec.Expand(first), 8);
    EXPECT_EQ(dec.Expand(Bytes{0, 0, 1, 0, 0x5A}), 5);
    EXPECT_EQ(dec.Take(), Bytes{0x5A});
}

// L + 1 zero bytes: a literal, then a match of L to the end of the input.
// The fields after the literal (4 zero bits) are the flag and the chain.
TEST(Packet, MatchLengthsFallIntoTheirRows) {
    struct Case {
        uint32_t length;
        std::vector<std::pair<uint32_t, uint32_t>> fields;  // after matchFlag 1
    };
    const Case cases[] = {
        {1, {{0, 2}}},
        {3, {{2, 2}}},
        {4, {{3, 2}, {0, 3}}},
        {10, {{3, 2}, {6, 3}}},
        {11, {{3, 2}, {7, 3}, {0, 5}}},
        {41, {{3, 2}, {7, 3}, {30, 5}}},
        {42, {{3, 2}, {7, 3}, {31, 5}, {0, 8}}},
        {296, {{3, 2}, {7, 3}, {31, 5}, {254, 8}}},
        {297, {{3, 2}, {7, 3}, {31, 5}, {255, 8}, {297, 16}}},
        {1799, {{3, 2}, {7, 3}, {31, 5}, {255, 8}, {1799, 16}}},
    };
    for (const Case& c : cases) {
        Bits bits{{0, 4}, {1, 1}};
        for (auto [value, width] : c.fields) bits.Put(value, width);
        V2Encoder enc(kLog, kMaxPacket);
        enc.Write(Zeros(c.length + 1));
        const Bytes packet = enc.Compress(64);
        Bytes expected = Packet(&kHistoryLimit, c.length + 1, bits);
        expected.insert(expected.end(), {0, 0});
        EXPECT_EQ(packet, expected) << "L = " << c.length;
        V2Decoder dec(kLog);
        dec.Expand(packet);
        EXPECT_EQ(dec.Take(), Zeros(c.length + 1)) << "L = " << c.length;
    }
}

// A 16-bit length below 297, or 0, decodes as it stands; after a 0 the
// follow-up literal lands at the same offset.
TEST(Packet, DecoderTakesShortLengthsFromTheLongField) {
    const Bits prefix{{0, 4}, {2047, 11}, {255, 8}};
    struct Case {
        uint32_t length;
        uint32_t codedCount;
        Bytes output;
    };
    for (const Case& c : {Case{0, 2, {0, 0x61}}, Case{5, 7, {0, 0, 0, 0, 0, 0, 0x61}}, Case{6, 7, Zeros(7)}}) {
        Bits bits = prefix;
        bits.Put(c.length, 16);
        if (1 + c.length < c.codedCount) bits.Put(0x10E, 9);  // follow-up literal 0x61 (rank 97)
        V2Decoder dec(kLog);
        const Bytes packet = Packet(&kHistoryLimit, c.codedCount, bits);
        EXPECT_EQ(dec.Expand(packet), static_cast<long>(packet.size())) << c.length;
        EXPECT_EQ(dec.Take(), c.output) << c.length;
    }
}

// A prediction at distance exactly distanceLimit counts, one further does
// not.  Bytes 1, 0, 0 leave offset 3 with context 0x100 and a fresh slot,
// which predicts offset 256, 3843 bytes back; distanceLimit is
// historyLimit + 3 there.
TEST(Packet, DistanceLimitIsInclusive) {
    const Bits head{{8, 4}, {8, 4}, {0, 4}};  // 1 (rank 1), 0 (now rank 1), 0 (rank 0)
    Bits predicted = head;
    predicted.Put(0, 1).Put(0xA, 5);  // matchFlag 0, then 5 (rank 5)
    Bits unpredicted = head;
    unpredicted.Put(0xA, 5);
    for (auto [limit, bits] : {std::pair{3840u, predicted}, std::pair{3839u, unpredicted}}) {
        V2Decoder dec(kLog);
        const Bytes packet = Packet(&limit, 4, bits);
        EXPECT_EQ(dec.Expand(packet), static_cast<long>(packet.size())) << limit;
        EXPECT_EQ(dec.Take(), (Bytes{1, 0, 0, 5})) << limit;
    }
}

// Coding needs out below capacity - 12 after codedCount: capacity 19 on the
// first packet, 15 later.  Below that the packet carries raw bytes only.
TEST(Packet, CapacityDecidesBetweenCodedAndRaw) {
    struct Case {
        uint32_t capacity;
        bool first;
        uint32_t coded, raw;
    };
    for (const Case c : {Case{10, true, 0, 2}, Case{18, true, 0, 8}, Case{19, true, 8, 0}, Case{6, false, 0, 2},
                         Case{14, false, 0, 8}, Case{15, false, 8, 0}}) {
        V2Encoder enc(kLog, kMaxPacket);
        if (!c.first) enc.Compress(64);
        enc.Write(Zeros(8));
        uint32_t consumed = 0;
        const Bytes packet = enc.Compress(c.capacity, &consumed);
        const size_t at = c.first ? 4 : 0;
        ASSERT_GE(packet.size(), at + 2);
        EXPECT_EQ(Le16(&packet[at]), c.coded) << c.capacity;
        EXPECT_EQ(consumed, c.coded + c.raw) << c.capacity;
        if (c.coded == 0) {
            EXPECT_EQ(Le16(&packet[at + 2]), c.raw) << c.capacity;
        }
    }
}

// The length includes the bytes that no field covers after a rawCount of 0
// or 1; they are sent as zeros whatever the buffer held (0xCC here).
TEST(Packet, BytesThatNoFieldCoversAreZero) {
    struct Case {
        uint32_t capacity;
        Bytes packet;
    };
    const Case cases[] = {
        {6, {0, 0, 1, 0, 0x77, 0}},   // one raw byte, one byte uncovered
        {14, {0, 0, 1, 0, 0x77, 0}},  // still too small to code
        {15, {1, 0, 0xBE, 0x01, 0, 0, 0, 0}},  // a literal of rank 119, rawCount 0
    };
    for (const Case& c : cases) {
        V2Encoder enc(kLog, kMaxPacket);
        enc.Compress(64);
        enc.Write(Bytes{0x77});
        EXPECT_EQ(enc.Compress(c.capacity, nullptr, 0xCC), c.packet) << c.capacity;
    }
}

TEST(Packet, TooSmallACapacityWritesNothing) {
    for (auto [capacity, first] : {std::pair{5u, false}, std::pair{0u, false}, std::pair{9u, true}}) {
        V2Encoder enc(kLog, kMaxPacket);
        if (!first) enc.Compress(64);
        enc.Write(Zeros(8));
        const RingWindow before = enc.window();
        uint32_t consumed = 99;
        EXPECT_TRUE(enc.Compress(capacity, &consumed, 0xCC).empty());
        EXPECT_EQ(consumed, 0u);
        for (size_t i = 0; i < capacity; ++i) EXPECT_EQ(enc.buffer()[i], 0xCC);
        EXPECT_EQ(enc.window().readPos, before.readPos);
        EXPECT_EQ(enc.window().limitPos, before.limitPos);
        EXPECT_EQ(enc.started(), first ? 0 : 1);
    }
}

// Input that wraps at the ring's end forms two segments in one packet, and
// codedCount covers both.
TEST(Packet, WrappedInputCodesTwoSegments) {
    V2Encoder enc(10, 200);  // limitPos 512
    V2Decoder dec(10);
    Bytes stream;
    for (int i = 0; i < 2; ++i) {  // move to offset 1000 with 1000 bytes of text
        Bytes part(500);
        for (size_t k = 0; k < part.size(); ++k) part[k] = static_cast<uint8_t>("abcdefghij"[k % 7] + i);
        enc.Write(part);
        while (enc.Pending()) dec.Expand(enc.Compress(400));
        stream.insert(stream.end(), part.begin(), part.end());
    }
    ASSERT_EQ(dec.Take(), stream);
    const Bytes tail = Zeros(40);  // offsets 1000 to 1023, then 0 to 15
    enc.Write(tail);
    uint32_t consumed = 0;
    const Bytes packet = enc.Compress(400, &consumed);
    EXPECT_EQ(consumed, 40u);
    EXPECT_EQ(Le16(&packet[0]), 40u) << "codedCount covers both segments";
    EXPECT_EQ(dec.Expand(packet), static_cast<long>(packet.size()) - 2);
    EXPECT_EQ(dec.Take(), tail);
}

// Coded bytes that end at the ring's last byte: one segment and an empty one.
TEST(Packet, CodedBytesEndingAtTheRingsEnd) {
    V2Encoder enc(10, 200);
    V2Decoder dec(10);
    Bytes all;
    for (uint32_t n : {512u, 512u}) {  // limitPos - readPos is 512
        Bytes part(n);
        for (uint32_t k = 0; k < n; ++k) part[k] = static_cast<uint8_t>(k * 7 % 13);
        enc.Write(part);
        const Bytes packet = enc.Compress(1000);
        ASSERT_EQ(Le16(&packet[all.empty() ? 4 : 0]), n);
        dec.Expand(packet);
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(dec.window().writePos, 1024u);
    EXPECT_EQ(dec.Take(), all);
}

// A ring of 4096 whose first lap ends with zeros at 4080 to 4082 and a
// coding step at 4083: slot 0 (context 0) then names 4083, and the step at
// offset 0 of the next lap, whose context is 0, predicts it 12 bytes back.
// The next lap's input repeats the ring's last 13 bytes, then rankOf,
// symbolAt and the first slots as the block holds them, slot 0 already
// rewritten to 0 by that very step: the match reads on past the ring's last
// byte into the tables, and both sides must read them so.  A side that
// wrapped to ring offset 0 instead would see a period of 13 and stop early.
TEST(Packet, MatchSourceRunsPastTheRingIntoTheTables) {
    constexpr uint32_t kSize = 4096, kPred = 4083, kLength = 13 + 256 + 256 + 24;
    V2Encoder enc(kLog, kMaxPacket);
    V2Decoder dec(kLog);
    // Text of a few words, which codes well and holds no zero byte.
    static const char* const kWords[] = {"ring ", "slot ", "rank ", "match ", "literal ", "packet "};
    Bytes lap;
    uint32_t seed = 12345;
    while (lap.size() < kSize) {
        seed = seed * 1103515245u + 12345u;
        for (const char* w = kWords[(seed >> 16) % 6]; *w; ++w) lap.push_back(static_cast<uint8_t>(*w));
    }
    lap.resize(kSize);
    for (uint32_t i = 4080; i < 4083; ++i) lap[i] = 0;
    for (uint32_t written = 0; written < kSize;) {
        const uint32_t n = std::min(enc.Room(), kSize - written);
        enc.Write(&lap[written], n);
        written += n;
        while (enc.Pending()) ASSERT_GE(dec.Expand(enc.Compress(kMaxPacket)), 0);
        dec.Take();
    }
    ASSERT_EQ(Le32(enc.slots()), kPred) << "slot 0 must name offset 4083 for this case";

    Bytes next(enc.ring() + kPred, enc.ring() + kSize);
    next.insert(next.end(), enc.rankOf(), enc.rankOf() + 512 + 24);
    ASSERT_EQ(next.size(), kLength);
    std::memset(next.data() + 13 + 512, 0, 4);  // slot 0 as the step rewrites it
    enc.Write(next);
    const Bytes packet = enc.Compress(kMaxPacket);
    // A single match of the whole input: flag, 2047, 255 and L in 16 bits.
    Bytes expected = Packet(nullptr, kLength, Bits{{2047, 11}, {255, 8}, {kLength, 16}});
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(packet, expected);
    EXPECT_EQ(dec.Expand(packet), static_cast<long>(packet.size()) - 2);
    EXPECT_EQ(dec.Take(), next);
    EXPECT_EQ(std::memcmp(dec.rankOf(), enc.rankOf(), 512 + kSize / 2), 0) << "models agree";
}

// The word read ahead is given back when the bits end on a word boundary:
// 16 bits of literals, then rawCount from the very next word.
TEST(Packet, DecoderGivesBackTheWordReadAhead) {
    // Four literals of byte 2 (rank 2, then rank 1, 0, 0): 4 + 4 + 4 + 4 bits.
    const Bits bits{{1, 4}, {8, 4}, {0, 4}, {0, 4}};
    V2Decoder dec(kLog);
    const uint32_t limit = 0;  // no predictions at all
    const Bytes packet = Packet(&limit, 4, bits, {0xAB});
    EXPECT_EQ(dec.Expand(packet), static_cast<long>(packet.size()));
    EXPECT_EQ(dec.Take(), (Bytes{2, 2, 2, 2, 0xAB}));
}

TEST(Packet, RawBytes) {
    const uint32_t limit = kHistoryLimit;
    {  // codedCount 0: rawCount directly behind it; bytes after the raw ones are not read
        V2Decoder dec(kLog);
        Bytes packet = Packet(&limit, 0, Bits{}, {1, 2, 3});
        packet.push_back(0xEE);
        EXPECT_EQ(dec.Expand(packet), 11);
        EXPECT_EQ(dec.Take(), (Bytes{1, 2, 3}));
    }
    {  // a rawCount one too large drops the raw bytes and keeps the coded ones
        V2Decoder dec(kLog);
        const Bytes packet = Packet(&limit, 1, Bits{{0x10E, 9}}, {1, 2, 3}, 4);
        EXPECT_EQ(dec.Expand(packet), 10);
        EXPECT_EQ(dec.window().writePos, 1u);
        EXPECT_EQ(dec.Take(), Bytes{0x61});
    }
    {  // codedCount 0 and rawCount 0 change nothing but started and historyLimit
        V2Decoder dec(kLog);
        EXPECT_EQ(dec.Expand(Packet(&limit, 0, Bits{})), 8);
        EXPECT_EQ(dec.started(), 1);
        EXPECT_EQ(dec.historyLimit(), limit);
        EXPECT_EQ(dec.window().writePos, 0u);
        EXPECT_EQ(dec.Expand(Packet(nullptr, 0, Bits{})), 4);
    }
    {  // raw bytes that straddle the ring's end
        V2Decoder dec(10);
        dec.window().writePos = dec.window().readPos = dec.window().limitPos = 1022;
        EXPECT_EQ(dec.Expand(Packet(&limit, 0, Bits{}, {1, 2, 3, 4})), 12);
        EXPECT_EQ(dec.ring()[1022], 1);
        EXPECT_EQ(dec.ring()[1023], 2);
        EXPECT_EQ(dec.ring()[0], 3);
        EXPECT_EQ(dec.ring()[1], 4);
        EXPECT_EQ(dec.Take(), (Bytes{1, 2, 3, 4}));
    }
}

}  // namespace
}  // namespace nuvreduc::test::v2
