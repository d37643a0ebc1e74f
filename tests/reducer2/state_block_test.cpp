// The version 2 state block after initialisation: window, header and tables.
#include <gtest/gtest.h>

#include "v2_harness.h"

namespace nuvreduc::test::v2 {
namespace {

// Pins down what InitEncoder and InitDecoder leave in a fresh block. The first test builds one
// V2Side per table row and compares the window and the header fields; the other two check the
// identity tables, the bytes that must stay zero and the block size. No packet is coded, so the
// values seen are those of initialisation alone.
struct InitCase {
    uint32_t windowLog;
    uint32_t maxPacket;
    bool encoder;
    // Below windowLog 16 this is three packets, 3 * 2000 = 6000, until the cap at half the ring
    // applies.
    uint32_t limitPos;
    // Equals the ring size less limitPos less 6 in each row, as in 16384 - 6000 - 6 = 10378.
    uint32_t historyLimit;
    uint32_t hashShift;
    // One less than an eighth of the ring size: 16384 / 8 - 1 = 2047.
    uint32_t hashMask;
};

class InitTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(InitTest, SetsWindowAndHeader) {
    const InitCase& c = GetParam();
    V2Side side(c.windowLog, c.maxPacket, c.encoder);
    const RingWindow& w = side.window();
    const uint32_t size = uint32_t{1} << c.windowLog;
    EXPECT_EQ(w.base, side.block() + 16);
    EXPECT_EQ(w.size, size);
    EXPECT_EQ(w.mask, size - 1);
    EXPECT_EQ(w.readPos, 0u);
    EXPECT_EQ(w.writePos, 0u);
    EXPECT_EQ(w.limitPos, c.limitPos);
    EXPECT_EQ(side.started(), 0);
    EXPECT_EQ(side.block()[1], c.hashShift);
    EXPECT_EQ(Le32(side.block() + 4), c.hashMask);
    EXPECT_EQ(side.historyLimit(), c.historyLimit);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InitTest,
    ::testing::Values(
        //        w   maxPacket  enc    limitPos historyLimit shift mask
        InitCase{14, 2000, true, 6000, 10378, 21, 2047},
        InitCase{15, 2000, true, 6000, 26762, 21, 4095},   // (35 - 15) | 1 = 21
        InitCase{16, 2000, true, 10000, 55530, 19, 8191},  // five packets from windowLog 16 on
        InitCase{12, 4000, true, 2048, 2042, 23, 511},     // capped at half the ring
        InitCase{12, 600, true, 1800, 2290, 23, 511},
        InitCase{14, 0, false, 0, 16378, 21, 2047},        // a decoder until its first packet
        InitCase{10, 0, false, 0, 1018, 25, 127},
        InitCase{4, 1, true, 3, 7, 31, 1}));

TEST(ZeroedBlock, TablesStartAsIdentityAndTheRestStaysZero) {
    V2Side side(12, 600, true);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(side.rankOf()[i], i);
        ASSERT_EQ(side.symbolAt()[i], i);
    }
    const uint32_t size = side.window().size;
    for (uint32_t i = 12; i < 16; ++i) EXPECT_EQ(side.block()[i], 0) << "ringLeadIn";
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(side.ring()[i], 0) << "ring offset " << i;
    for (uint32_t i = 0; i < size / 2; ++i) ASSERT_EQ(side.slots()[i], 0) << "slot byte " << i;
}

TEST(ZeroedBlock, EncoderAndDecoderBlocksHaveOneSize) {
    // 16 header bytes, a 4096-byte ring, two 256-byte tables and 2048 slot bytes add up to 6672;
    // the 77 adds nothing.
    EXPECT_EQ(Procs().QueryEncoderSize(2, 12, 77), 6672u);
    EXPECT_EQ(Procs().QueryDecoderSize(2, 12), 6672u);
}

}  // namespace
}  // namespace nuvreduc::test::v2
