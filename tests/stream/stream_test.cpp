// stream_test.cpp - the Encoder and Decoder: parameters, round trips over the
// loaded module and the linked core, message links, and every error path
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "loaded_module.h"
#include "nuvreduc/stream.hpp"

namespace nuvreduc {
namespace {

using Packets = std::vector<std::vector<uint8_t>>;

// Joins words picked by the generator until at least n bytes are there, then cuts the last word
// short, so the result has exactly n bytes and many repeats for a match finder. The standard fixes
// the output of mt19937, and the index is a plain remainder, so one seed gives the same text with
// every library.
std::vector<uint8_t> Text(size_t n, uint32_t seed = 1) {
    // The index below is taken modulo 16, so the number of words here and that modulus must change
    // together.
    static const char* words[] = {"ring ", "packet ", "window ", "stream ", "match ", "literal ", "the ", "of ",
                                  "and ", "decoder ", "encoder ", "table\n", "rank ", "byte ", "a ", "history "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    while (out.size() < n) {
        const char* w = words[rng() % 16];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

// Keeps the low eight bits of each generator output. Such bytes hardly repeat, which drives the
// encoder with input it cannot shrink.
std::vector<uint8_t> Random(size_t n, uint32_t seed = 7) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// A zero asks ResolveParams for its default. The decoder ring is not set here, so it is derived
// unless a test assigns decoderWindowLog afterwards.
StreamParams Params(int32_t version, uint32_t windowLog = 0, uint32_t maxPacket = 0, uint32_t tableLog = 0) {
    StreamParams p;
    p.version = version;
    p.windowLog = windowLog;
    p.maxPacket = maxPacket;
    p.tableLog = tableLog;
    return p;
}

// Feeds the packets in order, since later ones may refer to bytes of earlier ones. It uses EXPECT
// because the ASSERT macros return void and cannot stand in a function with a result.
std::vector<uint8_t> ExpandAll(Decoder& decoder, const Packets& packets) {
    std::vector<uint8_t> out;
    for (const auto& packet : packets) {
        const Status status = decoder.expand(packet, &out);
        EXPECT_TRUE(status.ok()) << status.message();
        // A decoder that failed answers kStopped from then on, so going on would only repeat the
        // failure. The short output then fails the caller's comparison too.
        if (!status) break;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Parameters

struct ResolveCase {
    StreamParams in;
    bool ok;
    uint32_t decoderWindowLog;  // when ok
};

// In version 1 a packet of P bytes can carry min(3 * P, 2^windowLog) bytes, and the derived
// decoder ring is the smallest power of two that holds them, but at least 2^10. With P = 2000 and
// windowLog 14 that is 6000 bytes, hence 8192 = 2^13.
TEST(StreamParams, ResolveChecksRangesAndDerivesTheDecoderRing) {
    const ResolveCase cases[] = {
        {Params(1), true, 15},                      // defaults: tableLog 15, windowLog 15
        {Params(1, 14, 2000, 12), true, 13},        // one packet carries min(6000, 16384) bytes
        {Params(1, 10, 3, 10), true, 10},           // never below 10
        {Params(1, 12, 32769, 10), true, 12},       // the encoder ring bounds the packet
        {Params(1, 20, 32769, 15), false, 0},       // a packet may carry 98307 bytes: no ring holds that
        {Params(1, 0, 0, 9), false, 0},             // tableLog below 10
        {Params(1, 0, 0, 16), false, 0},            // tableLog above 15
        {Params(1, 9), false, 0},                   // windowLog below 10
        {Params(1, 21), false, 0},                  // windowLog above 20
        {Params(1, 0, 2), false, 0},                // capacity 2 consumes nothing
        {Params(1, 0, 32770), false, 0},            // beyond 15-bit counts
        {Params(2), true, 16},                      // a stream of unknown length
        {Params(2, 4, 10), true, 4},
        {Params(2, 3), false, 0},
        {Params(2, 25), false, 0},
        {Params(2, 0, 9), false, 0},
        {Params(2, 0, 65536), false, 0},
        {Params(2, 0, 0, 12), false, 0},            // version 2 has no tableLog
        {Params(3), false, 0},
        {Params(0), true, 15},                      // version 0 is version 1
        {Params(-1), false, 0},
    };
    for (const auto& c : cases) {
        StreamParams out;
        const Status status = ResolveParams(c.in, &out);
        EXPECT_EQ(status.ok(), c.ok) << "v" << c.in.version << " w" << c.in.windowLog << " t" << c.in.tableLog
                                     << " p" << c.in.maxPacket << ": " << status.message();
        // The ring is compared only when success was both expected and reached; a mismatch has
        // already been reported above.
        if (status && c.ok) {
            EXPECT_EQ(out.decoderWindowLog, c.decoderWindowLog);
        }
        if (!status) {
            EXPECT_EQ(status.code(), ErrorCode::kBadParameters);
        }
    }
}

// A ring given by the caller is checked, not corrected. Here one packet carries up to 3 * 2000 =
// 6000 bytes, so 2^12 is too small, while 2^14 is accepted although 2^13 would do.
TEST(StreamParams, ExplicitDecoderRingsMustFit) {
    StreamParams p = Params(1, 14, 2000, 12);
    StreamParams out;
    p.decoderWindowLog = 11;  // below tableLog
    EXPECT_FALSE(ResolveParams(p, &out));
    p.decoderWindowLog = 12;  // at tableLog, but 4096 < 6000 bytes of one packet
    EXPECT_FALSE(ResolveParams(p, &out));
    p.decoderWindowLog = 14;
    EXPECT_TRUE(ResolveParams(p, &out));
    // Version 2 refuses a decoder ring larger than the window, where version 1 accepts one larger
    // than it needs.
    StreamParams v2 = Params(2, 14);
    v2.decoderWindowLog = 15;
    EXPECT_FALSE(ResolveParams(v2, &out));
}

// Create reports bad parameters through an empty optional and the status, and the message names
// the offending value.
TEST(StreamParams, CreateRefusesBadParametersWithAStatus) {
    Status status;
    EXPECT_FALSE(Encoder::Create(Params(3), &status));
    EXPECT_EQ(status.code(), ErrorCode::kBadParameters);
    EXPECT_NE(status.message().find("version 3"), std::string::npos) << status.message();
    EXPECT_FALSE(Decoder::Create(Params(1, 0, 0, 16), &status));
    EXPECT_EQ(status.code(), ErrorCode::kBadParameters);
}

// ---------------------------------------------------------------------------
// Round trips, through the module file and through the linked core

struct Setup {
    const char* name;
    StreamParams params;
    bool loadedModule;
};

// Every TEST_P below runs once for each entry of kSetups. The entry chooses the parameters and
// whether the codec procedures come from the module file or the linked core.
class RoundTrip : public ::testing::TestWithParam<Setup> {
protected:
    const ReducerProcs& procs() const { return GetParam().loadedModule ? test::Procs() : CoreProcs(); }
    Encoder encoder() const {
        Status status;
        auto e = Encoder::Create(GetParam().params, procs(), &status);
        EXPECT_TRUE(e.has_value()) << status.message();
        return std::move(*e);
    }
    // Takes the parameters from the encoder and not from the setup, so that defaults are already
    // filled in and both sides agree on them.
    Decoder decoderFor(const Encoder& e) const {
        Status status;
        auto d = Decoder::Create(e.params(), procs(), &status);
        EXPECT_TRUE(d.has_value()) << status.message();
        return std::move(*d);
    }
};

TEST_P(RoundTrip, DataOfEveryKindComesBack) {
    std::vector<std::vector<uint8_t>> inputs = {{}, {0x61}, Text(100000), Random(70000),
                                                std::vector<uint8_t>(50000, 0)};
    std::vector<uint8_t> mixed = Text(30000, 3);
    const auto noise = Random(20000, 9);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 25000);
    inputs.push_back(mixed);
    for (const auto& input : inputs) {
        // A new pair for each input keeps the history of one input from helping or hiding a fault
        // in the next.
        Encoder e = encoder();
        Decoder d = decoderFor(e);
        Packets packets;
        ASSERT_TRUE(e.encode(input, &packets).ok());
        // encode() sends its input whole, so nothing may wait in the encoder for a later call.
        EXPECT_EQ(e.pendingBytes(), 0u);
        for (const auto& p : packets) EXPECT_LE(p.size(), e.params().maxPacket);
        EXPECT_EQ(ExpandAll(d, packets), input) << "input of " << input.size() << " bytes";
    }
}

// Packet boundaries must follow from the bytes alone and not from the write() calls. One encode()
// gives the reference, which write() in pieces and a closing flush() must match byte for byte.
TEST_P(RoundTrip, PacketsDoNotDependOnHowTheInputIsSplit) {
    const auto input = Text(200000, 5);
    Encoder whole = encoder();
    Packets expected;
    ASSERT_TRUE(whole.encode(input, &expected).ok());
    for (size_t piece : {1u, 999u, 65536u}) {
        Encoder e = encoder();
        Packets packets;
        // The packet is copied because a span owns nothing. Returning true lets the encoder go on;
        // false would end in kSinkFailed.
        const ByteSink collect = [&](std::span<const uint8_t> p) {
            packets.emplace_back(p.begin(), p.end());
            return true;
        };
        // The last piece is shorter: 200000 bytes in pieces of 65536 leave 3392. Without the min,
        // subspan would reach past the end, which is undefined.
        for (size_t at = 0; at < input.size(); at += piece)
            ASSERT_TRUE(e.write(std::span(input).subspan(at, std::min(piece, input.size() - at)), collect).ok());
        // write() may hold input back to fill a packet, so the tail comes out only here.
        ASSERT_TRUE(e.flush(collect).ok());
        EXPECT_EQ(packets, expected) << "pieces of " << piece;
    }
}

// Sends the same message twice over one pair without a reset. Each must be complete by itself for
// the receiver, yet the second may refer to the first.
TEST_P(RoundTrip, MessageLinkKeepsHistoryAcrossMessages) {
    Encoder e = encoder();
    Decoder d = decoderFor(e);
    // Shorter than the smallest history of the setups (tableLog 10 reaches
    // 1013 bytes back).
    const auto message = Text(600, 11);
    size_t firstBytes = 0, secondBytes = 0;
    for (int round = 0; round < 2; ++round) {
        Packets packets;
        ASSERT_TRUE(e.encode(message, &packets).ok());
        EXPECT_EQ(e.pendingBytes(), 0u) << "every message is sent whole";
        size_t bytes = 0;
        for (const auto& p : packets) bytes += p.size();
        (round == 0 ? firstBytes : secondBytes) = bytes;
        EXPECT_EQ(ExpandAll(d, packets), message);
    }
    // Packets of a few bytes are all overhead; the others code the repeat
    // as references to the first message.
    if (GetParam().params.maxPacket >= 100) {
        EXPECT_LT(secondBytes, firstBytes / 2) << "the repeat refers back to the first message";
    }
}

// Both sides must be reset together, as packets refer to history that both hold. Equal packets
// show that the encoder forgot the first run, since leftover history would have changed the
// second.
TEST_P(RoundTrip, ResetStartsANewStreamOnBothSides) {
    Encoder e = encoder();
    Decoder d = decoderFor(e);
    const auto input = Text(40000, 2);
    Packets first, second;
    ASSERT_TRUE(e.encode(input, &first).ok());
    EXPECT_EQ(ExpandAll(d, first), input);
    e.reset();
    d.reset();
    ASSERT_TRUE(e.encode(input, &second).ok());
    EXPECT_EQ(first, second) << "a reset encoder writes what a fresh one writes";
    EXPECT_EQ(ExpandAll(d, second), input);
}

// The encoder moves in the middle of the stream, between two halves that append to one packet
// list. The decoder moves before its first packet, so what must survive there is its freshly
// created state.
TEST_P(RoundTrip, MovedInstancesCarryTheirStreamOn) {
    Encoder e = encoder();
    Decoder d = decoderFor(e);
    const auto input = Text(60000, 4);
    Packets packets;
    ASSERT_TRUE(e.encode(std::span(input).first(30000), &packets).ok());
    Encoder moved = std::move(e);
    ASSERT_TRUE(moved.encode(std::span(input).subspan(30000), &packets).ok());
    Decoder movedDecoder = std::move(d);
    EXPECT_EQ(ExpandAll(movedDecoder, packets), input);
}

// Instances may share the procedures but no stream state, so four encoders running at once must
// write the same packets.
TEST_P(RoundTrip, SeparateInstancesOnSeparateThreads) {
    const auto input = Text(150000, 8);
    Packets results[4];
    std::vector<std::thread> threads;
    // Each thread gets a pointer to its own slot, so no two threads write to the same object.
    for (auto& result : results)
        threads.emplace_back([&, out = &result] {
            Encoder e = encoder();
            (void)e.encode(input, out);
        });
    // The results may be read only after every join. A failed encode, whose status is dropped
    // above, shows in the comparisons below.
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, results[0]);
    Decoder d = decoderFor(encoder());
    EXPECT_EQ(ExpandAll(d, results[0]), input);
}

// Both versions run through the module and through the core. The small packet setups use the least
// maxPacket that ResolveParams accepts, 3 for version 1 and 10 for version 2, and the last one
// uses the largest for version 2, 65535.
const Setup kSetups[] = {
    {"v1_default_module", Params(1), true},
    {"v1_small_core", Params(1, 12, 700, 10), false},
    {"v1_small_packets_module", Params(1, 11, 3, 10), true},
    {"v2_default_module", Params(2), true},
    {"v2_small_core", Params(2, 12, 600), false},
    {"v2_small_packets_module", Params(2, 10, 10), true},
    {"v2_large_window_core", Params(2, 20, 65535), false},
};

// The setup name becomes the suffix of the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stream, RoundTrip, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Errors

// Version 1 token bits, lowest first, for hand-made packets.
struct V1Bits {
    std::vector<uint8_t> bytes;
    // Bits written so far; modulo 8 it is also the position of the next bit in the last byte.
    uint32_t bit = 0;
    // Appends the low `width` bits of value, ignoring higher ones. After put(0, 1), put(0x61, 8)
    // starts at bit 1 and leaves the bytes 0xC2 0x00.
    void put(uint32_t value, uint32_t width) {
        for (uint32_t i = 0; i < width; ++i, ++bit) {
            // A new byte starts as zero, so the unused high bits of the last one stay zero.
            if (bit % 8 == 0) bytes.push_back(0);
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << (bit % 8));
        }
    }
};

// Puts the header in front of the body, low byte first. For a stored packet the header is 0xFFFF
// minus the byte count, so 0xFFFD announces two bytes; otherwise it is the number of tokens.
std::vector<uint8_t> V1Packet(uint16_t header, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> packet(2 + body.size());
    packet[0] = static_cast<uint8_t>(header);
    packet[1] = static_cast<uint8_t>(header >> 8);
    // An empty vector may return a null pointer, which memcpy does not allow even for zero bytes.
    if (!body.empty()) std::memcpy(packet.data() + 2, body.data(), body.size());
    return packet;
}

// Leaves the ring to be derived: min(3 * 2000, 8192) = 6000 bytes need 2^13. The error tests build
// packets around that size, so it is checked here.
Decoder V1Decoder() {
    Status status;
    auto d = Decoder::Create(Params(1, 13, 2000, 12), test::Procs(), &status);  // ring of 8192 bytes
    EXPECT_TRUE(d.has_value()) << status.message();
    EXPECT_EQ(d->params().decoderWindowLog, 13u);
    return std::move(*d);
}

// After a refusal even a valid packet gets kStopped, until reset() starts a new stream. The same
// two-byte packet is sent before and after the reset, so only the decoder's state can explain the
// difference.
TEST(DecoderErrors, RefusedPacketStopsTheDecoderUntilReset) {
    Decoder d = V1Decoder();
    std::vector<uint8_t> out;
    // A stored packet of 8193 bytes, one more than the ring holds.
    const Status refused = d.expand(V1Packet(0xFFFF - 8193, std::vector<uint8_t>(8193, 0x41)), &out);
    EXPECT_EQ(refused.code(), ErrorCode::kPacketRefused);
    EXPECT_NE(refused.message().find("packet 1"), std::string::npos) << refused.message();
    EXPECT_TRUE(d.stopped());
    const Status after = d.expand(V1Packet(0xFFFD, {0x68, 0x69}), &out);
    EXPECT_EQ(after.code(), ErrorCode::kStopped);
    EXPECT_TRUE(out.empty());
    d.reset();
    EXPECT_TRUE(d.expand(V1Packet(0xFFFD, {0x68, 0x69}), &out).ok());
    EXPECT_EQ(out, (std::vector<uint8_t>{0x68, 0x69}));
}

// The packet is well formed bit by bit, and only its total size is too much. Nothing of it may
// reach the output, and the decoder stays stopped, even for an empty packet.
TEST(DecoderErrors, PacketThatOverrunsTheRingIsAnError) {
    Decoder d = V1Decoder();
    // A literal, then two matches of 8191 bytes at distance 2: 16383 bytes
    // for a ring of 8192.
    V1Bits bits;
    bits.put(0, 1);
    bits.put(0x61, 8);
    for (int i = 0; i < 2; ++i) {
        // The flag bit 1 starts a match. The length fields that follow are each filled with ones,
        // which leads from the shortest field to the 13-bit one.
        bits.put(1, 1);
        bits.put(3, 2);
        bits.put(7, 3);
        bits.put(31, 5);
        bits.put(255, 8);
        bits.put(8191, 13);
        bits.put(0, 4);  // distClass 0: distance 2
    }
    std::vector<uint8_t> out;
    const Status status = d.expand(V1Packet(3, bits.bytes), &out);
    EXPECT_EQ(status.code(), ErrorCode::kOverrun) << status.message();
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(d.expand(V1Packet(0, {}), &out).code(), ErrorCode::kStopped);
}

// Header 4 announces four tokens: the literals a, b and c, then a match that copies nine bytes
// from distance 3. The copy overlaps its own output, so it must run forward byte by byte in
// effect, giving 3 + 9 = 12 bytes.
TEST(DecoderErrors, WorkedPacketExpandsThroughTheStreamLayer) {
    Decoder d = V1Decoder();
    std::vector<uint8_t> out;
    ASSERT_TRUE(d.expand(std::vector<uint8_t>{0x04, 0x00, 0xC2, 0x88, 0x19, 0x3B, 0x03}, &out).ok());
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcabcabcabc");
    EXPECT_EQ(d.bytesOut(), 12u);
}

// A sink that returns false has lost a packet, so the stream cannot go on. The encoder therefore
// refuses further input until reset(), after which the same input encodes normally.
TEST(EncoderErrors, SinkThatStopsStopsTheEncoder) {
    Status status;
    auto e = Encoder::Create(Params(2, 12, 600), test::Procs(), &status);
    ASSERT_TRUE(e) << status.message();
    const auto input = Text(10000);
    const Status stopped = e->encode(input, [](std::span<const uint8_t>) { return false; });
    EXPECT_EQ(stopped.code(), ErrorCode::kSinkFailed);
    Packets packets;
    EXPECT_EQ(e->encode(input, &packets).code(), ErrorCode::kStopped);
    e->reset();
    EXPECT_TRUE(e->encode(input, &packets).ok());
}

// The packet is valid and expands in an earlier test, so the failure can come only from the sink.
TEST(DecoderErrors, ByteSinkThatStopsStopsTheDecoder) {
    Decoder d = V1Decoder();
    const Status status = d.expand(V1Packet(0xFFFD, {0x68, 0x69}), [](std::span<const uint8_t>) { return false; });
    EXPECT_EQ(status.code(), ErrorCode::kSinkFailed);
    EXPECT_TRUE(d.stopped());
}

}  // namespace
}  // namespace nuvreduc
