// The rank code and the rank list: the compile-time tables, and the codes
// as the module sends them.
#include <gtest/gtest.h>

#include "reducer2/rank_code.h"

#include "v2_harness.h"

namespace nuvreduc::test::v2 {
namespace {

using nuvreduc::v2::RankCodeTable;
using nuvreduc::v2::RankDecodeTable;

TEST(RankCodeTable, Examples) {
    struct Case {
        uint32_t rank;
        uint16_t entry;
    };
    for (const Case c : {Case{0, 0x0004}, Case{1, 0x0084}, Case{2, 0x0014}, Case{5, 0x00A5}, Case{128, 0x007A},
                         Case{255, 0x3FFA}})
        EXPECT_EQ(RankCodeTable.entry[c.rank], c.entry) << "rank " << c.rank;
}

TEST(RankDecodeTable, Examples) {
    struct Case {
        uint32_t index;
        uint8_t rank, length;
    };
    for (const Case c : {Case{0, 0, 4}, Case{8, 1, 4}, Case{1, 2, 4}, Case{2, 4, 5}, Case{1023, 255, 10}}) {
        EXPECT_EQ(RankDecodeTable.entry[c.index].rank, c.rank) << "index " << c.index;
        EXPECT_EQ(RankDecodeTable.entry[c.index].length, c.length) << "index " << c.index;
    }
}

// Every 10-bit pattern begins with exactly the code word of the rank it
// decodes to, so the code is complete and the tables agree.
TEST(RankDecodeTable, EveryIndexBeginsWithItsRanksCodeWord) {
    for (uint32_t i = 0; i < 1024; ++i) {
        const auto [rank, length] = RankDecodeTable.entry[i];
        const uint32_t code = RankCodeTable.entry[rank];
        ASSERT_EQ(code & 15, length) << "index " << i;
        ASSERT_EQ(code >> 4, i & ((1u << length) - 1)) << "index " << i;
    }
    // And every rank is reached by 2^(10 - length) indices.
    uint32_t reached[256] = {};
    for (uint32_t i = 0; i < 1024; ++i) ++reached[RankDecodeTable.entry[i].rank];
    for (uint32_t r = 0; r < 256; ++r) EXPECT_EQ(reached[r], 1u << (10 - (RankCodeTable.entry[r] & 15))) << r;
}

// A fresh encoder sends a lone byte s as the literal of rank s: its packet
// carries RankCodeTable[s] as the whole bitstream.
TEST(RankCode, FreshEncoderSendsEachByteByItsRank) {
    const uint32_t historyLimit = 1024 - 512 - 6;
    for (uint32_t s = 0; s < 256; ++s) {
        V2Encoder enc(10, 200);
        const uint8_t byte = static_cast<uint8_t>(s);
        enc.Write(&byte, 1);
        const uint32_t code = RankCodeTable.entry[s];
        Bytes expected = Packet(&historyLimit, 1, Bits{{code >> 4, code & 15}});
        expected.insert(expected.end(), {0, 0});
        ASSERT_EQ(enc.Compress(64), expected) << "byte " << s;
    }
}

// The rank list as the bitstream shows it: a byte moves up to half its
// rank and the byte there takes its place.  Fresh encoder, windowLog 10;
// offset 1 after a non-zero byte has no prediction.
TEST(RankList, UpdatesAsTheCodesShow) {
    struct Case {
        const char* what;
        Bytes input;
        Bits bits;
    };
    const Case cases[] = {
        {"rank 1 swaps the front two", {1, 1}, Bits{{8, 4}, {0, 4}}},
        {"rank 0 stays; a prediction that fails sends flag 0", {0, 1}, Bits{{0, 4}, {0, 1}, {8, 4}}},
        {"rank 255 moves to 127", {0xFF, 0xFF}, Bits{{0x3FF, 10}, {6 + (63 << 3), 9}}},
        {"the byte of rank 127 moves to 255", {0xFF, 0x7F}, Bits{{0x3FF, 10}, {0x3FF, 10}}},
        {"equal byte at the prediction: a match", {0, 0}, Bits{{0, 4}, {1, 3}}},
    };
    const uint32_t historyLimit = 1024 - 512 - 6;
    for (const Case& c : cases) {
        V2Encoder enc(10, 200);
        enc.Write(c.input);
        Bytes expected = Packet(&historyLimit, static_cast<uint32_t>(c.input.size()), c.bits);
        expected.insert(expected.end(), {0, 0});
        EXPECT_EQ(enc.Compress(64), expected) << c.what;
        V2Decoder dec(10);
        Bytes packet = expected;
        EXPECT_EQ(dec.Expand(packet), static_cast<long>(packet.size() - 2)) << c.what;
        EXPECT_EQ(dec.Take(), c.input) << c.what;
    }
}

}  // namespace
}  // namespace nuvreduc::test::v2
