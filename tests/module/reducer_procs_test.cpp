// The sizing table and the routing of the reducer operations.
#include <gtest/gtest.h>

#include "loaded_module.h"

namespace nuvreduc::test {
namespace {

struct SizeCase {
    int32_t version;
    uint32_t a;
    uint32_t b;
    uint32_t encoderSize;
    uint32_t decoderSize;  // QueryDecoderSize(version, a)
};

class SizingTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizingTest, AnswersTheBlockSizes) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(Procs().QueryEncoderSize(c.version, c.a, c.b), c.encoderSize);
    EXPECT_EQ(Procs().QueryDecoderSize(c.version, c.a), c.decoderSize);
}

constexpr uint32_t P(uint32_t log) { return uint32_t{1} << log; }

INSTANTIATE_TEST_SUITE_P(
    Table, SizingTest,
    ::testing::Values(
        // version 1: encoder (tableLog a, windowLog b); decoder (windowLog a)
        SizeCase{1, 12, 14, P(14) + 8 * P(12) + 64, P(12)},
        SizeCase{1, 10, 12, 12352, P(10)},
        SizeCase{1, 15, 20, P(20) + P(18) + 64, P(15)},
        SizeCase{1, 9, 14, 0, 0},
        SizeCase{1, 16, 12, 0, 0},
        SizeCase{1, 0x10A, 12, 4096 + 8192 + 64, 1024},  // only the low 8 bits count
        SizeCase{1, 12, 0, 1 + 8 * P(12) + 64, P(12)},
        SizeCase{1, 12, 31, P(31) + 8 * P(12) + 64, P(12)},
        SizeCase{1, 12, 32, 0, P(12)},  // no 32-bit ring size
        SizeCase{257, 12, 14, P(14) + 8 * P(12) + 64, P(12)},
        // version 2: the same block on both sides; b is not used
        SizeCase{2, 12, 0, 6672, 6672},
        SizeCase{2, 12, 999, 6672, 6672},
        SizeCase{2, 4, 0, 16 + 8 + 528, 16 + 8 + 528},
        SizeCase{2, 3, 0, 0, 0},
        SizeCase{2, 31, 0, P(31) + P(30) + 528, P(31) + P(30) + 528},
        SizeCase{2, 32, 0, 0, 0},
        SizeCase{2, 0x20C, 0, 6672, 6672},
        // anything else is not served by the sizing operations
        SizeCase{0, 12, 14, 0, 0}, SizeCase{3, 12, 14, 0, 0}, SizeCase{255, 12, 14, 0, 0},
        SizeCase{-1, 12, 14, 0, 0}));

TEST(Routing, InitDecoderRoutesOneToVersion1AndAllElseToVersion2) {
    struct Case {
        int32_t version;
        uint32_t limitPos;  // version 1 decoders start at half the ring, version 2 at 0
    };
    for (const Case c : {Case{1, 512}, Case{257, 512}, Case{2, 0}, Case{3, 0}, Case{0, 0}, Case{-255, 512}}) {
        ZeroedBlock block(Procs().QueryDecoderSize(2, 10));
        RingWindow window{};
        window.limitPos = 0xDEAD;
        EXPECT_EQ(Procs().InitDecoder(c.version, &window, 10, block.data(), 0), 0u);
        EXPECT_EQ(window.size, 1024u) << c.version;
        EXPECT_EQ(window.limitPos, c.limitPos) << c.version;
    }
}

}  // namespace
}  // namespace nuvreduc::test
