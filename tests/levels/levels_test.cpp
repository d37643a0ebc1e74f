// levels_test.cpp - the level encoders: every packet expands exactly through
// the loaded module file's decoder and keeps the reader's limits
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "levels/levels.h"
#include "module/reducer_procs.h"
#include "nuvreduc/stream.hpp"
#include "../reducer1/v1_harness.h"
#include "level_inputs.h"

namespace nuvreduc {
namespace {

using test::v1::Bytes;
using test::inputs::EncodeInPieces;
using test::inputs::EncodeMessages;
using test::inputs::Mixed;
using test::inputs::Random;
using test::inputs::Text;

// What the packets of one stream held, as their tokens spell it.
struct Seen {
    uint32_t packets = 0;
    uint32_t maxDistance = 0;
    uint32_t maxLength = 0;
    uint32_t shortMatches = 0;
    uint32_t maxTokens = 0;
    uint32_t maxStored = 0;
    size_t bytes = 0;  // of all packets
    std::vector<std::pair<uint32_t, test::v1::Token>> matchesAt;  // stream offset, token
};

struct RigCase {
    const char* what;
    uint32_t a;          // decoder windowLog, the level encoder's distance limit
    uint32_t b;          // encoder windowLog
    uint32_t maxPacket;
    bool randomCapacity;
    uint32_t message;    // bytes between two flushes
    uint32_t start;      // encoder positions start here; the decoder's 4096 bytes lower
};

// Drives a level encoder through its table as a host does: fills the ring up
// to limitPos, calls Compress when it is full or at a flush, and hands every
// packet to the loaded module's decoder, checking each against the reader's
// rules for a ring of 2^a bytes.
Seen RunTable(const ReducerProcs& procs, const RigCase& c, const Bytes& data, uint32_t seed) {
    test::ZeroedBlock block(procs.QueryEncoderSize(REDUCER_V1, c.a, c.b));
    RingWindow w{};
    procs.InitEncoder(REDUCER_V1, &w, c.a, c.b, block.data(), c.maxPacket);
    const uint32_t limit = w.limitPos - w.readPos;
    EXPECT_LE(limit, 1u << c.a);
    w.readPos = w.writePos = c.start;
    w.limitPos = c.start + limit;
    test::v1::V1Decoder decoder(c.a, c.start - 4096);

    std::mt19937 rng(seed);
    Seen seen;
    Bytes buffer(32769 + 16);
    size_t restored = 0;
    // One Compress call and every check of its packet; false on a failure.
    auto compress = [&]() -> bool {
        const uint32_t capacity =
            c.randomCapacity ? 3 + rng() % 32767 : std::min<uint32_t>(c.maxPacket, 32769);
        test::inputs::Call call;
        if (!test::inputs::CompressCall(procs, REDUCER_V1, w, limit, capacity, UINT32_MAX, buffer, c.what, &call))
            return false;
        const Bytes& bytes = call.packet;
        const uint32_t consumed = call.consumed;
        seen.bytes += bytes.size();
        const uint32_t header = bytes[0] | bytes[1] << 8;
        if (header & 0x8000) {
            EXPECT_EQ(0xFFFFu - header, consumed);
            seen.maxStored = std::max(seen.maxStored, consumed);
        } else {
            const auto tokens = test::v1::ListTokens(bytes);
            EXPECT_EQ(tokens.size(), header);
            seen.maxTokens = std::max<uint32_t>(seen.maxTokens, header);
            uint32_t at = static_cast<uint32_t>(restored);
            for (const auto& t : tokens) {
                if (!t.isMatch) {
                    ++at;
                    continue;
                }
                EXPECT_GE(t.distance, 2u);
                EXPECT_LE(t.distance, 1u << c.a) << "distance beyond the decoder's ring";
                EXPECT_LE(t.distance, at) << "reach before the stream's first byte";
                EXPECT_LE(t.length, 8191u);
                EXPECT_GE(t.length, 2u);
                if (t.isShort) {
                    EXPECT_LE(t.distance, 511u);
                    ++seen.shortMatches;
                }
                seen.maxDistance = std::max(seen.maxDistance, t.distance);
                seen.maxLength = std::max(seen.maxLength, t.length);
                seen.matchesAt.push_back({at, t});
                at += t.length;
            }
            EXPECT_EQ(at - restored, consumed);
        }
        EXPECT_NE(decoder.Expand(bytes), nullptr);
        const Bytes out = decoder.Take();
        EXPECT_EQ(out.size(), consumed);
        if (out.size() != consumed || !std::equal(out.begin(), out.end(), data.begin() + restored)) {
            ADD_FAILURE() << c.what << ": packet " << seen.packets
                          << " does not restore stream offset " << restored;
            return false;
        }
        restored += consumed;
        ++seen.packets;
        return true;
    };
    if (!test::inputs::FeedRing(w, data, c.message, compress)) return seen;
    EXPECT_EQ(restored, data.size());
    return seen;
}

Seen RunLevel(uint32_t level, const RigCase& c, const Bytes& data, uint32_t seed = 1) {
    const ReducerProcs& procs = *levels::LevelProcs(level);
    EXPECT_EQ(procs.QueryEncoderSize(REDUCER_V1, c.a, c.b), levels::LevelEncoderSize(level, c.a));
    SCOPED_TRACE(testing::Message() << "level " << level);
    return RunTable(procs, c, data, seed);
}

// ---------------------------------------------------------------------------
// Every level over a table of parameters

class LevelRoundTrip : public testing::TestWithParam<RigCase> {};

TEST_P(LevelRoundTrip, EveryPacketExpandsExactlyWithinTheReadersRules) {
    const RigCase& c = GetParam();
    const Bytes data = Mixed(60000);
    for (uint32_t level = levels::kMinLevel; level <= levels::kMaxLevel; ++level) {
        SCOPED_TRACE(level);
        RunLevel(level, c, data, level);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LevelRoundTrip,
    testing::Values(RigCase{"messages of 1000, ring 2^15", 15, 15, 1000, false, 1000, 0},
                    RigCase{"ring 2^10 past 2^32", 10, 10, 400, false, 700, 0xFFFFF000u},
                    RigCase{"random capacities, pending 2^11", 12, 11, 32769, true, 5000, 0xFFFFFF00u},
                    RigCase{"three-byte packets", 10, 12, 3, false, 100, 0},
                    RigCase{"whole ring pending, long flushes", 15, 15, 32769, false, 50000, 0},
                    RigCase{"decoder ring above the encoder's", 14, 10, 2000, true, 3000, 0x7FFFFFF0u}),
    test::CaseName());

// ---------------------------------------------------------------------------
// The reader's limits at their edges

TEST(LevelLimits, DistanceEqualToTheDecodersRing) {
    Bytes data = Random(1024, 11);
    data.insert(data.end(), data.begin(), data.begin() + 300);
    const RigCase c{"ring 1024", 10, 10, 1000, false, 1024, 0};
    for (uint32_t level = levels::kMinLevel; level <= levels::kMaxLevel; ++level) {
        const Seen seen = RunLevel(level, c, data);
        EXPECT_EQ(seen.maxDistance, 1024u) << "level " << level;
    }
}

TEST(LevelLimits, APacketFillsTheRing) {
    const Bytes data = Text(1024 * 4, 5);
    const RigCase c{"pending = ring", 10, 10, 400, false, 1024, 0};
    for (uint32_t level = levels::kMinLevel; level <= levels::kMaxLevel; ++level) {
        const Seen seen = RunLevel(level, c, data);
        EXPECT_EQ(seen.packets, 4u) << "level " << level << ": each packet should carry 1024 bytes";
    }
}

// "QZ", filler without Q or Z, then "QZ" again `distance` bytes on, each
// followed by a different byte: only a short match can repeat it.
Bytes PairRepeatedAt(uint32_t distance) {
    Bytes data = {'Q', 'Z', 'A'};
    std::mt19937 rng(distance);
    while (data.size() < distance) data.push_back(static_cast<uint8_t>('a' + rng() % 20));
    data.insert(data.end(), {'Q', 'Z', 'B'});
    Bytes tail = Random(64, 9);
    for (uint8_t& b : tail) b = static_cast<uint8_t>(0x80 | b);
    data.insert(data.end(), tail.begin(), tail.end());
    return data;
}

// Every level sends short matches.
TEST(LevelLimits, ShortMatchAtDistance511AndNot512) {
    const RigCase c{"one packet", 12, 12, 2000, false, 4096, 0};
    for (uint32_t level = levels::kMinLevel; level <= levels::kMaxLevel; ++level) {
        SCOPED_TRACE(level);
        for (uint32_t distance : {511u, 512u}) {
            const Seen seen = RunLevel(level, c, PairRepeatedAt(distance));
            bool repeated = false;  // a match covers the second "QZ"
            for (const auto& [at, t] : seen.matchesAt)
                if (at <= distance + 1 && at + t.length > distance) repeated = true;
            EXPECT_EQ(repeated, distance == 511u) << "distance " << distance;
        }
    }
}

TEST(LevelLimits, LengthsOf8191And8192) {
    const RigCase c{"ring 2^14", 14, 14, 8000, false, 16384, 0};
    for (uint32_t repeat : {8191u, 8192u}) {
        Bytes data = Random(300, repeat);
        for (uint32_t i = 0; i < repeat; ++i) data.push_back(data[i]);
        const Bytes tail = Random(200, 99);
        data.insert(data.end(), tail.begin(), tail.end());
        for (uint32_t level = levels::kMinLevel; level <= levels::kMaxLevel; ++level) {
            const Seen seen = RunLevel(level, c, data);
            EXPECT_EQ(seen.maxLength, 8191u) << "level " << level << ", repeat " << repeat;
        }
    }
}

// Runs of zeros, each ended by one to three other bytes, as in object code:
// most positions repeat eight bytes or more, and where one lies just before
// the ring's end a comparison that read past it (instead of wrapping to
// the ring's start) would see zeros and find a longer repeat than there is.
TEST(LevelLimits, RepeatsReadAcrossTheRingsEnd) {
    std::mt19937 rng(17);
    Bytes data;
    while (data.size() < 40000) {
        data.insert(data.end(), 4 + rng() % 24, 0);
        for (uint32_t k = 1 + rng() % 3; k != 0; --k) data.push_back(static_cast<uint8_t>(1 + rng() % 255));
    }
    for (const RigCase& c : {RigCase{"ring 2^11", 10, 10, 700, false, 900, 0},
                             RigCase{"ring 2^13, random capacities", 12, 12, 32769, true, 3000, 0xFFFFF321u}}) {
        for (uint32_t level = levels::kMinLevel; level <= levels::kMaxLevel; ++level) {
            SCOPED_TRACE(level);
            RunLevel(level, c, data);
        }
    }
}

// With 2^15 bytes pending and the largest capacity, a packet holds the most
// tokens and stored bytes it can: the stored packet carries 32767 bytes, and
// no coded one passes the 32767 tokens its header counts.
TEST(LevelLimits, LargestPacketsKeepTheirCounts) {
    const RigCase c{"32769", 15, 15, 32769, false, 1 << 16, 0};
    Bytes data = Random(1 << 16, 21);
    const Bytes text = Text(1 << 16, 4);
    data.insert(data.end(), text.begin(), text.end());
    for (uint32_t level : {2u, 9u, 12u}) {
        const Seen seen = RunLevel(level, c, data);
        EXPECT_EQ(seen.maxStored, 32767u);
        EXPECT_LE(seen.maxTokens, 32767u);
        EXPECT_GT(seen.maxTokens, 1000u);
    }
}

// ---------------------------------------------------------------------------
// The stream API

struct StreamCase {
    const char* what;
    uint32_t tableLog, windowLog, maxPacket, decoderWindowLog;
    size_t message;
};

class LevelStream : public testing::TestWithParam<StreamCase> {};

// Every level through Encoder, the loaded module's Decoder on the other end;
// packets depend only on the bytes and the flush points.
TEST_P(LevelStream, RoundTripsThroughTheModulesDecoder) {
    const StreamCase& c = GetParam();
    const Bytes data = Mixed(50000, 8);
    for (uint32_t level = 1; level <= levels::kMaxLevel; ++level) {
        SCOPED_TRACE(level);
        StreamParams p;
        p.version = REDUCER_V1;
        p.tableLog = c.tableLog;
        p.windowLog = c.windowLog;
        p.maxPacket = c.maxPacket;
        p.decoderWindowLog = c.decoderWindowLog;
        p.level = level;
        Status status;
        auto encoder = Encoder::Create(p, test::Procs(), &status);
        ASSERT_TRUE(encoder) << status.message();
        std::vector<Bytes> packets;
        ASSERT_TRUE(EncodeMessages(*encoder, data, c.message, &packets));

        auto decoder = Decoder::Create(encoder->params(), test::Procs(), &status);
        ASSERT_TRUE(decoder) << status.message();
        Bytes out;
        for (const Bytes& packet : packets) ASSERT_TRUE(decoder->expand(packet, &out));
        EXPECT_TRUE(out == data);

        // The same messages written in uneven pieces give the same packets.
        std::vector<Bytes> again;
        ASSERT_TRUE(EncodeInPieces(*encoder, data, c.message, level, &again));
        EXPECT_TRUE(again == packets);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LevelStream,
                         testing::Values(StreamCase{"tableLog 10 packets of 1000", 10, 12, 1000, 0, 1000},
                                         StreamCase{"defaults", 0, 0, 0, 0, 20000},
                                         StreamCase{"decoder ring 2^14", 12, 11, 500, 14, 777}),
                         test::CaseName());

// Word text with every seventh byte random: a ratio of about 0.7.
Bytes NoisyText(size_t n) {
    Bytes text = Text(n, 6);
    std::mt19937 rng(5);
    for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<uint8_t>(rng());
    return text;
}

// Packets that run out of room leave input pending for the next call, whose
// parse must find matches as well as a first one: with three times a
// packet's capacity pending at every call, as in a file, no level sends
// more than the level below it.
TEST(LevelStream, PacketsCutByTheirCapacityCompressAsWell) {
    for (const Bytes& data : {NoisyText(120000), test::inputs::Samples(120000), test::inputs::MachineCode(120000)}) {
        std::vector<size_t> total;
        for (uint32_t level = 1; level <= levels::kMaxLevel; ++level) {
            StreamParams p;
            p.version = REDUCER_V1;
            p.windowLog = 13;
            p.maxPacket = 1000;
            p.level = level;
            auto encoder = Encoder::Create(p, nullptr);
            ASSERT_TRUE(encoder);
            std::vector<Bytes> packets;
            ASSERT_TRUE(encoder->encode(data, &packets));
            size_t bytes = 0;
            for (const Bytes& packet : packets) bytes += packet.size();
            EXPECT_LE(bytes, total.empty() ? data.size() : total.back()) << "level " << level;
            total.push_back(bytes);
        }
    }
}

// Each packet of a message is a parse of the message alone, so the format's
// limit (the exact shortest path over every repeat) bounds every level: the
// levels that search further send no more than those below them, and the
// top level comes within a tenth of a percent of the limit.  Machine code
// holds what the match tree found hardest where a packet's input ends:
// repeats that run on to the end, and runs of one byte.
TEST(LevelSearch, DeeperLevelsSendNoMoreAndTheTopLevelReachesTheFormatsLimit) {
    const RigCase c{"messages of 1000", 15, 15, 1000, false, 1000, 0};
    for (const Bytes& data : {test::inputs::MachineCode(200000), NoisyText(100000), Mixed(100000, 4)}) {
        const size_t limit = RunTable(levels::ReferenceProcs(levels::Reference::kFormatLimit), c, data, 1).bytes;
        size_t below = SIZE_MAX;
        for (uint32_t level = 9; level <= levels::kMaxLevel; ++level) {
            const size_t bytes = RunLevel(level, c, data).bytes;
            EXPECT_LE(bytes, below) << "level " << level;
            EXPECT_GE(bytes, limit) << "level " << level;
            below = bytes;
        }
        EXPECT_LE(below, limit + limit / 1000) << "the top level, against the limit's " << limit;
    }
}

// Level 1 is the module's own encoder: the same packets as the loaded
// module file writes.
TEST(LevelStream, LevelOneIsTheModulesEncoder) {
    const Bytes data = Mixed(40000, 2);
    std::vector<Bytes> fromModule, fromCore;
    StreamParams p = DefaultParams(REDUCER_V1);
    p.level = 1;
    p.maxPacket = 1000;
    auto a = Encoder::Create(p, test::Procs(), nullptr);
    auto b = Encoder::Create(p, nullptr);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(EncodeMessages(*a, data, 1000, &fromModule));
    ASSERT_TRUE(EncodeMessages(*b, data, 1000, &fromCore));
    EXPECT_TRUE(fromModule == fromCore);
}

TEST(LevelStream, LevelsOutOfRangeAreRefused) {
    struct Bad {
        int32_t version;
        uint32_t level;
        const char* says;
    };
    for (const Bad& bad : {Bad{REDUCER_V1, 13, "version 1 level 13 is out of range 1..12"},
                           Bad{REDUCER_V2, 4, "version 2 level 4 is out of range 1..3"}}) {
        StreamParams p;
        p.version = bad.version;
        p.level = bad.level;
        Status status;
        EXPECT_FALSE(Encoder::Create(p, &status));
        EXPECT_EQ(status.code(), ErrorCode::kBadParameters);
        EXPECT_NE(status.message().find(bad.says), std::string::npos) << status.message();
    }
    EXPECT_EQ(levels::LevelProcs(1), nullptr);
    EXPECT_EQ(levels::LevelProcs(13), nullptr);
    EXPECT_EQ(levels::LevelProcs(REDUCER_V2, 1), nullptr);
    EXPECT_EQ(levels::LevelProcs(REDUCER_V2, 4), nullptr);
    EXPECT_EQ(levels::LevelEncoderSize(2, 9), 0u);
    EXPECT_EQ(levels::LevelEncoderSize(9, 16), 0u);
    EXPECT_EQ(levels::LevelEncoderSize(1, 15), 0u);
}

// A host's version counts by its low 8 bits in every table, the level tables
// as in the module's: 0x101 runs the level, not the core's encoder.
std::vector<Bytes> PacketsOfTable(const ReducerProcs& procs, int32_t version, const Bytes& data) {
    constexpr uint32_t kLog = 12;
    test::ZeroedBlock block(procs.QueryEncoderSize(version, kLog, kLog));
    RingWindow w{};
    procs.InitEncoder(version, &w, kLog, kLog, block.data(), 1000);
    std::vector<Bytes> packets;
    Bytes packet(1000 + 16);
    test::inputs::FeedRing(w, data, 1000, [&] {
        PacketBuffer buffer{{0, 0, 0}, packet.data(), 1000, 0};
        if (procs.Compress(version, &w, &buffer) == 0) return false;
        packets.emplace_back(packet.begin(), packet.begin() + buffer.length);
        return true;
    });
    return packets;
}

TEST(LevelTable, RoutesAVersionByItsLowByteAsTheModuleDoes) {
    const Bytes data = Mixed(20000, 3);
    struct Case {
        int32_t version;
        const ReducerProcs* procs;
    };
    for (const Case& c : {Case{REDUCER_V1, levels::LevelProcs(2)}, Case{REDUCER_V1, levels::LevelProcs(9)},
                          Case{REDUCER_V2, levels::LevelProcs(REDUCER_V2, 2)},
                          Case{REDUCER_V2, levels::LevelProcs(REDUCER_V2, 3)}}) {
        const std::vector<Bytes> level = PacketsOfTable(*c.procs, c.version, data);
        const std::vector<Bytes> core = PacketsOfTable(module::TheReducerProcs(), c.version, data);
        ASSERT_FALSE(level == core) << "the input should tell the level from the core";
        for (int32_t high : {0x100, 0x7F00}) {
            SCOPED_TRACE(c.version | high);
            EXPECT_EQ(c.procs->QueryEncoderSize(c.version | high, 12, 12),
                      c.procs->QueryEncoderSize(c.version, 12, 12));
            EXPECT_TRUE(PacketsOfTable(*c.procs, c.version | high, data) == level);
        }
        EXPECT_EQ(levels::LevelProcs(c.version | 0x100, c.version == REDUCER_V1 ? 9 : 2),
                  levels::LevelProcs(c.version, c.version == REDUCER_V1 ? 9 : 2));
    }
}

// The sizes levels.h documents.
TEST(LevelStream, StateBlockSizes) {
    EXPECT_EQ(levels::LevelEncoderSize(2, 10), 333904u);
    EXPECT_EQ(levels::LevelEncoderSize(2, 15), 524368u);
    for (uint32_t level = 3; level <= 5; ++level) EXPECT_EQ(levels::LevelEncoderSize(level, 15), 720976u);
    for (uint32_t level = 6; level <= 8; ++level) EXPECT_EQ(levels::LevelEncoderSize(level, 12), 352344u);
    EXPECT_EQ(levels::LevelEncoderSize(8, 15), 983128u);
    EXPECT_EQ(levels::LevelEncoderSize(9, 10), 358488u);
    EXPECT_EQ(levels::LevelEncoderSize(9, 15), 1310808u);
    EXPECT_EQ(levels::LevelEncoderSize(10, 10), 354392u);
    EXPECT_EQ(levels::LevelEncoderSize(11, 12), 434264u);
    EXPECT_EQ(levels::LevelEncoderSize(12, 15), 1179736u);
}

// What a stream says it holds: the block its level asks for and the packet
// buffer; nothing once moved from.
TEST(LevelStream, MemoryBytesCountTheLevelsBlock) {
    StreamParams p = DefaultParams(REDUCER_V1);
    p.maxPacket = 1002;
    p.level = 5;
    auto encoder = Encoder::Create(p, nullptr);
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->memoryBytes(), 720976u + 1002u);
    p.level = 1;
    auto exact = Encoder::Create(p, nullptr);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->memoryBytes(), exact->params().maxPacket +
                                        test::Procs().QueryEncoderSize(REDUCER_V1, 15, exact->params().windowLog));
    auto decoder = Decoder::Create(encoder->params(), nullptr);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->memoryBytes(), 32768u);
    Encoder owner(std::move(*encoder));
    Decoder decoderOwner(std::move(*decoder));
    EXPECT_EQ(encoder->memoryBytes(), 0u);
    EXPECT_EQ(decoder->memoryBytes(), 0u);
    EXPECT_EQ(owner.memoryBytes(), 720976u + 1002u);
}

}  // namespace
}  // namespace nuvreduc
