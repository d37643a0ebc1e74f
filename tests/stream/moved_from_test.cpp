// moved_from_test.cpp - a moved-from Encoder or Decoder owns nothing: every
// operation on it fails with kMovedFrom, and the instance it moved to goes
// on exactly as if it had never moved
#include <gtest/gtest.h>

#include <random>

#include "nuvreduc/stream.hpp"

namespace nuvreduc {
namespace {

using Packets = std::vector<std::vector<uint8_t>>;

std::vector<uint8_t> Text(size_t n) {
    std::mt19937 rng(5);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>("abcd efgh\n"[rng() % 10]);
    return out;
}

StreamParams Small(int32_t version) {
    StreamParams p;
    p.version = version;
    p.windowLog = version == REDUCER_V1 ? 12 : 14;
    p.tableLog = version == REDUCER_V1 ? 12 : 0;
    p.maxPacket = 1000;
    return p;
}

bool Collect(Packets* packets, std::span<const uint8_t> packet) {
    packets->emplace_back(packet.begin(), packet.end());
    return true;
}

void ExpectMovedFrom(const Status& status) {
    EXPECT_EQ(status.code(), ErrorCode::kMovedFrom) << status.message();
}

class MovedFrom : public testing::TestWithParam<int32_t> {};

TEST_P(MovedFrom, EncoderRefusesEverythingAndTheNewOwnerGoesOn) {
    const auto input = Text(40000);
    const std::span<const uint8_t> head(input.data(), 300), tail(input.data() + 300, input.size() - 300);
    Packets expected, got, stray;
    auto reference = Encoder::Create(Small(GetParam()), nullptr);
    ASSERT_TRUE(reference);
    ASSERT_TRUE(reference->encode(input, &expected));

    auto moved = Encoder::Create(Small(GetParam()), nullptr);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(moved->write(head, [&](auto p) { return Collect(&got, p); }));
    Encoder owner(std::move(*moved));
    const auto sink = [&](std::span<const uint8_t> p) { return Collect(&stray, p); };
    // A short write (it would fit the ring), a long one (it would need
    // packets), a flush, an encode and a reset.
    ExpectMovedFrom(moved->write(std::span<const uint8_t>(input.data(), 10), sink));
    ExpectMovedFrom(moved->write(input, sink));
    ExpectMovedFrom(moved->flush(sink));
    ExpectMovedFrom(moved->encode(input, &stray));
    moved->reset();
    ExpectMovedFrom(moved->encode(input, &stray));
    EXPECT_EQ(moved->pendingBytes(), 0u);
    EXPECT_TRUE(stray.empty());

    // Move-assigned on once more; the first owner is then moved from too.
    auto last = Encoder::Create(Small(GetParam()), nullptr);
    ASSERT_TRUE(last);
    *last = std::move(owner);
    ExpectMovedFrom(owner.write(std::span<const uint8_t>(input.data(), 10), sink));
    ASSERT_TRUE(last->encode(tail, [&](auto p) { return Collect(&got, p); }));
    EXPECT_EQ(got, expected);

    // Another instance moved into a moved-from one brings it back.
    *moved = std::move(*last);
    EXPECT_TRUE(moved->encode(input, &stray));
}

TEST_P(MovedFrom, DecoderRefusesEverythingAndTheNewOwnerGoesOn) {
    const auto input = Text(40000);
    Packets packets;
    auto encoder = Encoder::Create(Small(GetParam()), nullptr);
    ASSERT_TRUE(encoder);
    ASSERT_TRUE(encoder->encode(input, &packets));
    ASSERT_GE(packets.size(), 3u);

    auto moved = Decoder::Create(Small(GetParam()), nullptr);
    ASSERT_TRUE(moved);
    std::vector<uint8_t> out, stray;
    ASSERT_TRUE(moved->expand(packets[0], &out));
    Decoder owner(std::move(*moved));
    EXPECT_TRUE(moved->stopped());
    // Expanding on the moved-from decoder once wrote into the new owner's
    // ring; the new owner's output below shows that it no longer does.
    for (const auto& packet : packets) ExpectMovedFrom(moved->expand(packet, &stray));
    moved->reset();
    ExpectMovedFrom(moved->expand(packets[1], &stray));
    EXPECT_TRUE(stray.empty());

    auto last = Decoder::Create(Small(GetParam()), nullptr);
    ASSERT_TRUE(last);
    *last = std::move(owner);
    ExpectMovedFrom(owner.expand(packets[1], &stray));
    for (size_t i = 1; i < packets.size(); ++i) ASSERT_TRUE(last->expand(packets[i], &out));
    EXPECT_EQ(out, input);
    EXPECT_EQ(last->packetsIn(), packets.size());
}

INSTANTIATE_TEST_SUITE_P(Versions, MovedFrom, testing::Values(REDUCER_V1, REDUCER_V2),
                         [](const auto& info) { return std::string(info.param == REDUCER_V1 ? "v1" : "v2"); });

TEST(StringViewOverloads, TextGoesInAndComesOut) {
    auto encoder = Encoder::Create(Small(REDUCER_V2), nullptr);
    auto decoder = Decoder::Create(Small(REDUCER_V2), nullptr);
    ASSERT_TRUE(encoder && decoder);
    const std::string_view text = "text through the string_view overloads, text again";
    Packets packets;
    ASSERT_TRUE(encoder->encode(text, &packets));
    std::string out;
    for (const auto& packet : packets) ASSERT_TRUE(decoder->expand(packet, &out));
    EXPECT_EQ(out, text);
}

}  // namespace
}  // namespace nuvreduc
