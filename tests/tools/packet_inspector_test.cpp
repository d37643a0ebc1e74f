// packet_inspector_test.cpp - the tool's reading of version 2 packets, on
// the worked packets of the format
#include <gtest/gtest.h>

#include <vector>

#include "packet_inspector.hpp"

namespace nuvreduc::tool {
namespace {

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
        const Status status = InspectV2Packet(c.packet, true, c.expanded, &f);
        ASSERT_TRUE(status) << status.message();
        EXPECT_EQ(f.historyLimit, 2290u);
        EXPECT_EQ(f.codedCount, c.codedCount);
        EXPECT_EQ(f.rawCount, c.rawCount);
        EXPECT_EQ(f.bitstreamBytes, c.bitstream);
        EXPECT_EQ(f.unusedBytes, c.unused);
    }
    V2PacketFacts f;
    // A later packet has no prefix; an expanded size that disagrees with
    // rawCount is reported.
    EXPECT_TRUE(InspectV2Packet(std::vector<uint8_t>{0, 0, 0, 0, 0, 0}, false, 0, &f));
    EXPECT_FALSE(InspectV2Packet(std::vector<uint8_t>{0, 0, 2, 0, 'a', 'b'}, false, 3, &f));
    EXPECT_FALSE(InspectV2Packet(std::vector<uint8_t>{0, 0}, false, 0, &f));
}

}  // namespace
}  // namespace nuvreduc::tool
