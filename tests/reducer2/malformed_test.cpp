// Packets that break the format's limits are refused: Expand returns
// nullptr, leaves writePos where it was, and reads and writes nothing
// outside the packet, the state block and the ring.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "v2_harness.h"

namespace nuvreduc::test::v2 {
namespace {

constexpr uint32_t kLog = 12;
constexpr uint32_t kLimit = 2290;

// Literal 0 at offset 0, then at offset 1 a match at offset 0 whose length
// is in the 16-bit field.
Bits ZeroThenLongMatch(uint32_t length) { return Bits{{0, 4}, {2047, 11}, {255, 8}, {length, 16}}; }

// Bytes 0x0F, 0, 0 leave offset 3 with context 0xF00 and a fresh slot: it
// predicts offset 3840, 259 bytes back.  A match there of L bytes reads up
// to 3840 + L; the block behind the ring's first byte holds
// 4096 + 512 + 2048 = 6656 bytes, so L = 2816 is the longest source.
Bits FarMatch(uint32_t length) {
    return Bits{{59, 6}, {0, 4}, {0, 4}, {2047, 11}, {255, 8}, {length, 16}};
}

struct MalformedCase {
    const char* what;
    bool started;  // a first packet (with historyLimit) has been read before
    Bytes packet;
    bool untouched;  // refused before started, historyLimit and models change
    uint32_t writePos = 0;
};

Bytes First(uint32_t codedCount, const Bits& bits, const Bytes& raw = {}) {
    return Packet(&kLimit, codedCount, bits, raw);
}
Bytes Cut(Bytes packet, size_t bytes) {
    packet.resize(packet.size() - bytes);
    return packet;
}

class MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, IsRefusedWithWritePosUnmoved) {
    const MalformedCase& c = GetParam();
    V2Decoder dec(kLog);
    if (c.started) {
        ASSERT_EQ(dec.Expand(First(0, Bits{})), 8);
    }
    dec.window().writePos = dec.window().readPos = c.writePos;
    ZeroedBlock before(dec.window().size + 2048 + 528);
    std::memcpy(before.data(), dec.block(), before.size());
    // The packet sits at the end of its own allocation, so a read past it
    // is one past the heap block.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.packet.size() + 1]);
    if (!c.packet.empty()) std::memcpy(exact.get(), c.packet.data(), c.packet.size());
    EXPECT_EQ(dec.Expand(exact.get(), static_cast<uint32_t>(c.packet.size())), -1);
    EXPECT_EQ(dec.window().writePos, c.writePos);
    if (c.untouched) {
        EXPECT_EQ(std::memcmp(before.data(), dec.block(), before.size()), 0) << "block changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, MalformedTest,
    ::testing::Values(
        MalformedCase{"empty_first_packet", false, {}, true},
        MalformedCase{"first_packet_without_codedCount", false, {0xF2, 0x08, 0, 0, 0}, true},
        MalformedCase{"later_packet_without_codedCount", true, {0}, true},
        MalformedCase{"codedCount_of_the_ring_size", false, First(4096, Bits{}), true},
        MalformedCase{"codedCount_0xFFFF", true, Packet(nullptr, 0xFFFF, Bits{}), true},
        MalformedCase{"missing_rawCount", false, Cut(First(0, Bits{}), 2), false},
        MalformedCase{"half_a_rawCount", true, Cut(Packet(nullptr, 0, Bits{}), 1), false},
        // the refill after field 4 needs the word behind rawCount
        MalformedCase{"bitstream_needs_a_word_past_the_data", false, First(300, Bits{{0, 4}, {2047, 11}}), false},
        MalformedCase{"no_words_for_coded_bytes", true, Packet(nullptr, 5, Bits{}), false},
        MalformedCase{"rawCount_field_behind_a_full_bitstream", true,
                      Cut(Packet(nullptr, 4, Bits{{1, 4}, {8, 4}, {0, 4}, {0, 4}}), 2), false},
        MalformedCase{"match_past_the_segment_end", false, First(5, ZeroThenLongMatch(5)), false},
        // segments 4094-4095 and 0-7; the match at 4095 would run into offset 0
        MalformedCase{"match_past_the_first_of_two_segments", true, Packet(nullptr, 10, ZeroThenLongMatch(3)),
                      false, 4094},
        MalformedCase{"match_source_past_the_state_block", false, First(2820, FarMatch(2817)), false}),
    [](const auto& info) { return std::string(info.param.what); });

// The longest source that still ends inside the block decodes: the control
// for the last case above.
TEST(Malformed, MatchSourceEndingAtTheBlocksEndIsAccepted) {
    V2Decoder dec(kLog);
    const Bytes packet = First(2819, FarMatch(2816));
    EXPECT_EQ(dec.Expand(packet), static_cast<long>(packet.size()));
    EXPECT_EQ(dec.window().writePos, 2819u);
}

// A refused packet leaves the stream unusable but the caller's positions as
// they were; after zeroing and initialising again the decoder works.
TEST(Malformed, StreamRestartsOnAFreshBlock) {
    V2Decoder dec(kLog);
    ASSERT_EQ(dec.Expand(First(5, ZeroThenLongMatch(5))), -1);
    EXPECT_EQ(dec.window().writePos, 0u);
    V2Decoder fresh(kLog);
    const Bytes good = First(1, Bits{{0x10E, 9}});
    EXPECT_EQ(fresh.Expand(good), static_cast<long>(good.size()));
    EXPECT_EQ(fresh.Take(), Bytes{0x61});
}

// Every cut of a packet that codes its whole input ends the data before the
// rawCount field or inside the bitstream, wherever the decoder goes from its
// unchecked reads to its checked ones: each is refused, and the whole
// packet is accepted with its result just past rawCount.
TEST(Malformed, EveryCutOfACodedPacketIsRefused) {
    Bytes text;
    const char* words[] = {"the ", "packet ", "ring ", "of ", "rank ", "window ", "a ", "byte "};
    for (uint32_t i = 0; text.size() < 700; i = i * 5 + 3) {
        const char* word = words[(i >> 3) % 8];
        text.insert(text.end(), word, word + std::strlen(word));
    }
    text.resize(700);
    V2Encoder enc(kLog, 1000);
    enc.Write(text);
    uint32_t consumed = 0;
    const Bytes packet = enc.Compress(1024, &consumed);
    ASSERT_EQ(consumed, 700u);
    ASSERT_EQ(Le16(packet.data() + 4), 700u) << "the whole input is coded";
    const size_t content = packet.size() - 2;  // rawCount 0: two unwritten bytes follow
    ASSERT_EQ(Le16(packet.data() + content - 2), 0u);

    for (size_t cut = 6; cut < content; ++cut) {
        V2Decoder dec(kLog);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[cut]);
        std::memcpy(exact.get(), packet.data(), cut);
        ASSERT_EQ(dec.Expand(exact.get(), static_cast<uint32_t>(cut)), -1) << "cut to " << cut << " bytes";
        EXPECT_EQ(dec.window().writePos, 0u);
    }
    V2Decoder dec(kLog);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[content]);
    std::memcpy(exact.get(), packet.data(), content);
    EXPECT_EQ(dec.Expand(exact.get(), static_cast<uint32_t>(content)), static_cast<long>(content));
    EXPECT_EQ(dec.Take(), text);
}

}  // namespace
}  // namespace nuvreduc::test::v2
