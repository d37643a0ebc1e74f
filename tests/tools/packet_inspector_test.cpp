// packet_inspector_test.cpp - the tool's reading of packets, on the worked
// packets of both formats
#include <gtest/gtest.h>

#include <vector>

#include "packet_inspector.hpp"

namespace nuvreduc::tool {
namespace {

struct V1Case {
    std::vector<uint8_t> packet;
    bool stored;
    uint32_t tokens, literals, matches, shortMatches, longest;
    uint64_t produced;
};

TEST(PacketInspector, CountsVersion1Tokens) {
    const V1Case cases[] = {
        {{0x04, 0x00, 0xC2, 0x88, 0x19, 0x3B, 0x03}, false, 4, 3, 1, 0, 9, 12},              // abc x4
        {{0x04, 0x00, 0xF0, 0xE4, 0x05, 0xFE, 0xFF, 0xCF, 0x12, 0x00}, false, 4, 2, 2, 1, 300, 304},
        {{0x04, 0x00, 0x00, 0x16, 0x16, 0x16, 0x00}, false, 4, 1, 3, 0, 3, 10},              // ten zeros
        {{0x06, 0x00, 0xC2, 0x88, 0x19, 0x5B, 0x58, 0x58, 0x00}, false, 6, 3, 3, 0, 3, 12},
        {{0xFD, 0xFF, 0x68, 0x69}, true, 0, 0, 0, 0, 0, 2},
        {{0x00, 0x00}, false, 0, 0, 0, 0, 0, 0},
        {{0x05, 0x00}, false, 5, 5, 0, 0, 0, 5},  // no body: five zero literals
    };
    for (const auto& c : cases) {
        V1PacketFacts f;
        ASSERT_TRUE(InspectV1Packet(c.packet, &f));
        EXPECT_EQ(f.stored, c.stored);
        EXPECT_EQ(f.tokens, c.tokens);
        EXPECT_EQ(f.literals, c.literals);
        EXPECT_EQ(f.matches, c.matches);
        EXPECT_EQ(f.shortMatches, c.shortMatches);
        EXPECT_EQ(f.longestMatch, c.longest);
        EXPECT_EQ(f.produced, c.produced);
    }
    V1PacketFacts f;
    EXPECT_FALSE(InspectV1Packet(std::vector<uint8_t>{0x01}, &f));
    ASSERT_TRUE(InspectV1Packet(std::vector<uint8_t>{0x05, 0x00}, &f));
    EXPECT_TRUE(f.bitsMissing);
}

struct V2Case {
    std::vector<uint8_t> packet;
    uint64_t expanded;
    uint32_t codedCount, rawCount, bitstream, unused;
};

TEST(PacketInspector, ReadsVersion2Fields) {
    const V2Case cases[] = {
        // First packets of a stream with historyLimit 2290 (0x08F2).
        {{0xF2, 0x08, 0, 0, 0x08, 0x00, 0xF0, 0x01, 0x00, 0x00, 0, 0}, 8, 8, 0, 2, 2},
        {{0xF2, 0x08, 0, 0, 0x01, 0x00, 0x0E, 0x01, 0x00, 0x00, 0, 0}, 1, 1, 0, 2, 2},
        {{0xF2, 0x08, 0, 0, 0x2C, 0x01, 0xF0, 0xFF, 0xFF, 0x95, 0, 0, 0, 0, 0, 0}, 300, 300, 0, 6, 2},
        {{0xF2, 0x08, 0, 0, 0x00, 0x00, 0x03, 0x00, 'a', 'b', 'c'}, 3, 0, 3, 0, 0},
        {{0xF2, 0x08, 0, 0, 0x00, 0x00, 0x01, 0x00, 'a', 0}, 1, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        V2PacketFacts f;
        std::string why;
        ASSERT_TRUE(InspectV2Packet(c.packet, true, c.expanded, &f, &why)) << why;
        EXPECT_EQ(f.historyLimit, 2290u);
        EXPECT_EQ(f.codedCount, c.codedCount);
        EXPECT_EQ(f.rawCount, c.rawCount);
        EXPECT_EQ(f.bitstreamBytes, c.bitstream);
        EXPECT_EQ(f.unusedBytes, c.unused);
    }
    V2PacketFacts f;
    std::string why;
    // A later packet has no prefix; an expanded size that disagrees with
    // rawCount is reported.
    EXPECT_TRUE(InspectV2Packet(std::vector<uint8_t>{0, 0, 0, 0, 0, 0}, false, 0, &f, &why)) << why;
    EXPECT_FALSE(InspectV2Packet(std::vector<uint8_t>{0, 0, 2, 0, 'a', 'b'}, false, 3, &f, &why));
    EXPECT_FALSE(InspectV2Packet(std::vector<uint8_t>{0, 0}, false, 0, &f, &why));
}

}  // namespace
}  // namespace nuvreduc::tool
