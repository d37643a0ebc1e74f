// Streams through Compress and Expand: every windowLog, packet size and
// capacity the host may use, data that codes well and data that does not,
// input that wraps the ring within one packet, and many packets per stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../golden/generated_data.h"
#include "v2_harness.h"

namespace nuvreduc::test::v2 {
namespace {

// The golden inputs' xorshift, seeded apart from them.
class Random : public testdata::InputGenerator {
public:
    explicit Random(uint32_t seed) : InputGenerator(seed * 2654435761u + 1) {}
};

// Text of a small vocabulary, runs of one byte, random bytes and repeats of
// earlier stretches, in random order.
Bytes MixedData(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"the ", "ring ", "window ", "packet ", "of ", "prediction ", "rank ",
                                         "literal ", "match ", "and ", "\n", "0123 "};
    Random rng(seed);
    Bytes out;
    while (out.size() < size) {
        switch (rng.Below(8)) {
            case 0: out.insert(out.end(), 1 + rng.Below(600), static_cast<uint8_t>(rng.Next())); break;
            case 1:
                for (uint32_t n = 1 + rng.Below(400); n > 0; --n) out.push_back(static_cast<uint8_t>(rng.Next()));
                break;
            case 2:
                if (out.size() > 16) {
                    const size_t from = rng.Below(static_cast<uint32_t>(out.size()));
                    const size_t n = std::min<size_t>(1 + rng.Below(2000), out.size() - from);
                    for (size_t i = 0; i < n; ++i) out.push_back(out[from + i]);
                }
                break;
            default:
                for (uint32_t n = 1 + rng.Below(60); n > 0; --n)
                    for (const char* w = kWords[rng.Below(12)]; *w; ++w) out.push_back(static_cast<uint8_t>(*w));
        }
    }
    out.resize(size);
    return out;
}

// Drives one stream: writes input as far as limitPos allows, compresses
// with capacities drawn from [minimum, maxPacket], expands every packet and
// collects the output.  Checks the output and that the two sides' models
// agree at the end.
struct StreamResult {
    Bytes output;
    size_t packets = 0;
    size_t packetBytes = 0;
};

StreamResult RunStream(V2Encoder& enc, V2Decoder& dec, const Bytes& input, uint32_t maxPacket, uint32_t seed) {
    Random rng(seed);
    StreamResult result;
    size_t written = 0;
    while (written < input.size() || enc.Pending() > 0) {
        const uint32_t room = static_cast<uint32_t>(std::min<size_t>(enc.Room(), input.size() - written));
        const uint32_t n = room == 0 ? 0 : 1 + rng.Below(room);
        enc.Write(&input[written], n);
        written += n;
        const uint32_t minimum = enc.started() ? 6 : 10;
        const uint32_t capacity =
            rng.Below(4) == 0 ? minimum + rng.Below(16) : minimum + rng.Below(maxPacket - minimum + 1);
        uint32_t consumed = 0;
        const Bytes packet = enc.Compress(capacity, &consumed);
        const uint32_t prefix = result.packets == 0 ? 4 : 0;
        EXPECT_GE(packet.size(), prefix + 6u);
        const uint32_t writePos = dec.window().writePos;
        const long end = dec.Expand(packet);
        EXPECT_GE(end, static_cast<long>(packet.size()) - 2);
        EXPECT_EQ(dec.window().writePos - writePos, consumed);
        const Bytes out = dec.Take();
        result.output.insert(result.output.end(), out.begin(), out.end());
        ++result.packets;
        result.packetBytes += packet.size();
        if (::testing::Test::HasFailure()) break;
    }
    const uint32_t size = enc.window().size;
    EXPECT_EQ(std::memcmp(enc.rankOf(), dec.rankOf(), 512 + size / 2), 0) << "models differ";
    return result;
}

struct Config {
    uint32_t windowLog;
    uint32_t maxPacket;
};

class RoundTripTest : public ::testing::TestWithParam<Config> {};

TEST_P(RoundTripTest, RestoresTheStream) {
    const Config c = GetParam();
    const uint32_t size = uint32_t{1} << c.windowLog;
    const Bytes input = MixedData(std::max<size_t>(3 * size, 60000), c.windowLog * 131 + c.maxPacket);
    V2Encoder enc(c.windowLog, c.maxPacket);
    V2Decoder dec(c.windowLog);
    const StreamResult r = RunStream(enc, dec, input, c.maxPacket, c.maxPacket);
    ASSERT_EQ(r.output.size(), input.size());
    EXPECT_TRUE(r.output == input) << "output differs";
    EXPECT_LT(r.packetBytes, input.size()) << "mixed data shrinks";
}

std::vector<Config> AllConfigs() {
    std::vector<Config> configs;
    for (uint32_t w = 10; w <= 18; ++w)
        for (uint32_t maxPacket : {200u, 1500u, 8000u}) configs.push_back({w, maxPacket});
    return configs;
}

INSTANTIATE_TEST_SUITE_P(Streams, RoundTripTest, ::testing::ValuesIn(AllConfigs()), [](const auto& info) {
    char name[32];
    std::snprintf(name, sizeof name, "w%u_max%u", info.param.windowLog, info.param.maxPacket);
    return std::string(name);
});

// Random input trips the gain test at the first or second chunk end; the
// rest of the packet is filled with raw bytes up to capacity.
TEST(RoundTrip, RandomInputTripsTheGainTest) {
    V2Encoder enc(14, 2000);
    V2Decoder dec(14);
    Random rng(7);
    Bytes input(6000);
    for (uint8_t& b : input) b = static_cast<uint8_t>(rng.Next() >> 8);
    enc.Write(input);
    uint32_t consumed = 0;
    const Bytes packet = enc.Compress(2000, &consumed);
    const uint32_t coded = Le16(&packet[4]);
    EXPECT_GT(coded, 50u);
    EXPECT_LT(coded, 250u);
    EXPECT_EQ(packet.size(), 2000u) << "raw bytes fill the packet";
    EXPECT_EQ(consumed, enc.window().readPos);
    ASSERT_GE(dec.Expand(packet), 0);
    EXPECT_EQ(dec.Take(), Bytes(input.begin(), input.begin() + consumed));
}

// The gain test fires in the first of two segments: the second is not
// coded, and the raw tail runs on across the ring's end.
TEST(RoundTrip, GainTestInTheFirstOfTwoSegmentsSendsTheRestRaw) {
    V2Encoder enc(12, 600);  // limitPos 1800
    V2Decoder dec(12);
    const Bytes text = MixedData(3600, 3);
    Bytes all;
    for (size_t at = 0; at < 3600; at += 1200) {
        enc.Write(&text[at], 1200);
        while (enc.Pending() > 0) ASSERT_GE(dec.Expand(enc.Compress(600)), 0);
        const Bytes out = dec.Take();
        all.insert(all.end(), out.begin(), out.end());
    }
    Random rng(11);
    Bytes noise(1000);  // offsets 3600 to 4095, then 0 to 503
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng.Next() >> 8);
    enc.Write(noise);
    uint32_t consumed = 0;
    const Bytes packet = enc.Compress(1200, &consumed);
    EXPECT_LT(Le16(&packet[0]), 496u) << "coding stopped in the first segment";
    EXPECT_GT(consumed, 496u) << "the raw tail crosses the ring's end";
    ASSERT_GE(dec.Expand(packet), 0);
    EXPECT_EQ(dec.Take(), Bytes(noise.begin(), noise.begin() + consumed));
    EXPECT_EQ(all, Bytes(text.begin(), text.end()));
}

// Pending input beyond limitPos - readPos or beyond 65,535 bytes stays
// pending: one packet never carries more.
TEST(RoundTrip, InputBeyondTheLimitsStaysPending) {
    struct Case {
        uint32_t windowLog, maxPacket, pending, capacity, mostConsumed;
    };
    for (const Case c : {Case{12, 100, 1000, 600, 300}, Case{18, 30000, 100000, 65535, 65535}}) {
        V2Encoder enc(c.windowLog, c.maxPacket);
        V2Decoder dec(c.windowLog);
        const Bytes input(c.pending, 0);
        enc.Write(input);  // more than the host may write
        Bytes out;
        while (enc.Pending() > 0) {
            uint32_t consumed = 0;
            const Bytes packet = enc.Compress(c.capacity, &consumed);
            ASSERT_LE(consumed, c.mostConsumed);
            ASSERT_GT(consumed, 0u);
            ASSERT_GE(dec.Expand(packet), 0);
            const Bytes part = dec.Take();
            out.insert(out.end(), part.begin(), part.end());
        }
        EXPECT_EQ(out, input) << c.windowLog;
    }
}

// A caller that pushes limitPos past the ring and writes more than the ring
// holds breaks the limits.  Compress still reads only ring bytes at masked
// positions: the coded bytes stay within one lap of the ring, the raw tail
// repeats the ring's bytes, and nothing outside the state block and the
// packet buffer is read or written.
TEST(RoundTrip, PendingBeyondTheRingStaysInsideTheBlock) {
    for (const uint32_t pending : {16u + 5u, 3u * 16u, 5000u}) {
        V2Encoder enc(4, 10);  // a ring of 16 bytes
        enc.window().limitPos = enc.window().readPos + pending;
        enc.Write(Bytes(pending, 0x61));
        uint32_t consumed = 0;
        const Bytes packet = enc.Compress(4000, &consumed);
        const uint32_t coded = Le16(&packet[4]);
        EXPECT_LT(coded, 16u) << pending;
        ASSERT_LE(consumed - coded, packet.size()) << pending;
        EXPECT_EQ(Bytes(packet.end() - (consumed - coded), packet.end()), Bytes(consumed - coded, 0x61)) << pending;
        const uint32_t blockBytes = Procs().QueryEncoderSize(REDUCER_V2, 4, 0);
        for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(enc.block()[blockBytes + i], 0) << "guard byte " << i;
    }
}

// Every version number but 1 routes to version 2: the same packets, and
// either decoder reads them.
TEST(RoundTrip, Version3RunsAsVersion2) {
    const Bytes input = MixedData(20000, 5);
    V2Encoder enc2(13, 1000), enc3(13, 1000, 3);
    V2Decoder dec3(13, 3);
    Bytes out;
    for (size_t at = 0; at < input.size(); at += 1000) {
        enc2.Write(&input[at], 1000);
        enc3.Write(&input[at], 1000);
        while (enc2.Pending() > 0) {
            const Bytes packet = enc2.Compress(700);
            ASSERT_EQ(enc3.Compress(700), packet);
            ASSERT_GE(dec3.Expand(packet), 0);
            const Bytes part = dec3.Take();
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    EXPECT_EQ(out, input);
}

}  // namespace
}  // namespace nuvreduc::test::v2
