// TakePending: pending bytes as one or two spans, and the overrun rule.
#include <gtest/gtest.h>

#include "loaded_module.h"

namespace nuvreduc::test {
namespace {

// Runs TakePending once per table row on a window over a 1024-byte ring and compares the spans and
// the window afterwards. Each row gives the positions before the call, the spans expected and the
// positions after it. Sentinels placed in the output arrays show which elements the call wrote.
constexpr uint32_t kSize = 1024;

struct TakeCase {
    const char* what;
    uint32_t readPos, writePos, limitPos;
    uint32_t spans;
    uint32_t offset0, length0, length1;  // spans as ring offsets and lengths
    // In each row readPos ends equal to writePos, and limitPos moves on by the bytes handed out:
    // 522 + 20 = 542. An overrun hands out none, so limitPos stays and writePos falls back to
    // readPos.
    uint32_t readAfter, writeAfter, limitAfter;
};

class TakePendingTest : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TakePendingTest, HandsOutThePendingBytes) {
    const TakeCase& c = GetParam();
    uint8_t ring[kSize];
    RingWindow w{ring, kSize, kSize - 1, c.readPos, c.writePos, c.limitPos};
    // The window lies outside the ring, so this address cannot be mistaken for a span start.
    uint8_t* sentinel = reinterpret_cast<uint8_t*>(&w);  // any non-null value
    uint8_t* start[2] = {sentinel, sentinel};
    uint32_t length[2] = {0xFFFF, 0xFFFF};

    EXPECT_EQ(Procs().TakePending(&w, start, length), c.spans);
    EXPECT_EQ(w.base, ring);
    EXPECT_EQ(w.size, kSize);
    EXPECT_EQ(w.mask, kSize - 1);
    EXPECT_EQ(w.readPos, c.readAfter);
    EXPECT_EQ(w.writePos, c.writeAfter);
    EXPECT_EQ(w.limitPos, c.limitAfter);
    if (c.spans >= 1) {
        EXPECT_EQ(start[0], ring + c.offset0);
        EXPECT_EQ(length[0], c.length0);
    } else {
        EXPECT_EQ(start[0], sentinel);
        EXPECT_EQ(length[0], 0xFFFFu);
    }
    if (c.spans == 2) {
        EXPECT_EQ(start[1], ring);
        EXPECT_EQ(length[1], c.length1);
    } else {
        // The second elements are written only for two spans.
        EXPECT_EQ(start[1], sentinel);
        EXPECT_EQ(length[1], 0xFFFFu);
    }
}

// Counts are taken modulo 2^32. From 0xFFFFFFF0 to 16 is 32 bytes, starting at offset 1008: 16 up
// to the ring's end and 16 from its start. From 50 to 40 gives 4294967286, more than the ring
// holds, hence an overrun.
INSTANTIATE_TEST_SUITE_P(
    Table, TakePendingTest,
    ::testing::Values(
        TakeCase{"empty", 100, 100, 612, 0, 0, 0, 0, 100, 100, 612},
        TakeCase{"one span", 10, 30, 522, 1, 10, 20, 0, 30, 30, 542},
        TakeCase{"whole ring from offset 0", 0, kSize, 512, 1, 0, kSize, 0, kSize, kSize, 512 + kSize},
        TakeCase{"ends at the ring's last byte", 1000, 1024, 7, 1, 1000, 24, 0, 1024, 1024, 31},
        TakeCase{"wraps into two spans", 1000, 1034, 0, 2, 1000, 24, 10, 1034, 1034, 34},
        TakeCase{"whole ring from the middle", 2048 + 512, 2048 + 512 + kSize, 0, 2, 512, 512, 512,
                 2048 + 512 + kSize, 2048 + 512 + kSize, kSize},
        TakeCase{"overrun by one drops everything", 5, 5 + kSize + 1, 99, 0, 0, 0, 0, 5, 5, 99},
        TakeCase{"writePos behind readPos is an overrun", 50, 40, 1, 0, 0, 0, 0, 50, 50, 1},
        TakeCase{"positions wrap past 2^32", 0xFFFFFFF0u, 16, 0xFFFFFFF0u, 2, 1008, 16, 16, 16, 16, 16},
        TakeCase{"limitPos wraps with the count", 0, 8, 0xFFFFFFFCu, 1, 0, 8, 0, 8, 8, 4}),
    CaseName());

}  // namespace
}  // namespace nuvreduc::test
