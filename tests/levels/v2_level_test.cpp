// v2_level_test.cpp - version 2 levels 2 and 3: every packet expands exactly
// through the loaded module file's decoder, within the packet rules
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "../reducer2/v2_harness.h"
#include "level_inputs.h"
#include "levels/level_table.h"
#include "levels/levels.h"
#include "levels/v2_packet_undo.h"
#include "nuvreduc/stream.hpp"

namespace nuvreduc {
namespace {

using test::inputs::Bytes;
using test::inputs::EncodeInPieces;
using test::inputs::EncodeMessages;
using test::inputs::Mixed;
using test::inputs::Random;
using test::inputs::Text;

constexpr uint32_t kMaxCapacity = 65535;
constexpr uint32_t kMaxPacketInput = 65535;  // what codedCount and rawCount carry

struct V2Case {
    const char* what;
    uint32_t windowLog;
    uint32_t maxPacket;   // InitEncoder's, and the capacity unless random
    bool randomCapacity;  // 6 to 65535 (10 to 65535 for the first packet)
    uint32_t message;     // bytes between two flushes
    uint32_t start;       // stream position of the first byte, on both sides
};

const ReducerProcs& LevelTwo() { return *levels::LevelProcs(REDUCER_V2, 2); }
const ReducerProcs& LevelThree() { return *levels::LevelProcs(REDUCER_V2, 3); }

// Repeats of every length from 1 to 60 behind varying contexts, so that the
// full lengths the levels meet lie on both sides of each length they try
// (1 to 3 and 10 at level 2, 1 to 40 and the eight below the full length at
// level 3), often where a segment ends.
Bytes RepeatsOfEveryLength(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    const Bytes text = Text(4000, seed);
    Bytes out;
    while (out.size() < n) {
        const size_t from = rng() % (text.size() - 64);
        const size_t length = 1 + rng() % 60;
        for (int copy = 0; copy < 3; ++copy) {
            out.insert(out.end(), text.begin() + from, text.begin() + from + length);
            out.push_back(static_cast<uint8_t>(rng()));
        }
    }
    out.resize(n);
    return out;
}

// Drives a version 2 encoder through `procs` as a host does: fills the ring
// up to limitPos, calls Compress when it is full or at a flush, and hands
// every packet to the loaded module file's decoder, which must give back the
// bytes consumed.  Returns the packet bytes in all, and the packets in
// `packets` if not null.
size_t RunV2(const ReducerProcs& procs, const V2Case& c, const Bytes& data, uint32_t seed = 1,
             std::vector<Bytes>* packets = nullptr) {
    const uint32_t blockBytes = procs.QueryEncoderSize(REDUCER_V2, c.windowLog, 0);
    EXPECT_EQ(blockBytes, test::Procs().QueryEncoderSize(REDUCER_V2, c.windowLog, 0));
    test::ZeroedBlock block(blockBytes);
    RingWindow w{};
    procs.InitEncoder(REDUCER_V2, &w, c.windowLog, 0, block.data(), c.maxPacket);
    const uint32_t limit = w.limitPos - w.readPos;
    w.readPos = w.writePos = c.start;
    w.limitPos = c.start + limit;
    test::v2::V2Decoder decoder(c.windowLog);
    decoder.window().readPos = decoder.window().writePos = c.start;

    std::mt19937 rng(seed);
    Bytes buffer(kMaxCapacity + 16);
    size_t restored = 0, packetBytes = 0;
    uint32_t count = 0;
    auto compress = [&]() -> bool {
        const uint32_t least = count == 0 ? NUVREDUC_V2_MIN_FIRST_CAPACITY : NUVREDUC_V2_MIN_CAPACITY;
        const uint32_t capacity =
            c.randomCapacity ? least + rng() % (kMaxCapacity + 1 - least) : std::max(c.maxPacket, least);
        test::inputs::Call call;
        if (!test::inputs::CompressCall(procs, REDUCER_V2, w, limit, capacity, kMaxPacketInput, buffer, c.what, &call))
            return false;
        const Bytes& bytes = call.packet;
        const uint32_t consumed = call.consumed;
        const long end = decoder.Expand(bytes);
        EXPECT_GE(end, 0) << c.what << ": packet " << count << " refused";
        // The bytes that a short raw tail leaves outside every field are zeros;
        // level 3 leaves none.
        for (long i = std::max(end, 0L); i < static_cast<long>(bytes.size()); ++i) EXPECT_EQ(bytes[i], 0);
        if (&procs == &LevelThree()) {
            EXPECT_EQ(end, static_cast<long>(bytes.size())) << c.what;
        }
        const Bytes out = decoder.Take();
        if (out.size() != consumed || !std::equal(out.begin(), out.end(), data.begin() + restored)) {
            ADD_FAILURE() << c.what << ": packet " << count << " does not restore stream offset " << restored;
            return false;
        }
        restored += consumed;
        packetBytes += bytes.size();
        if (packets != nullptr) packets->push_back(bytes);
        ++count;
        return true;
    };
    if (!test::inputs::FeedRing(w, data, c.message, compress)) return packetBytes;
    EXPECT_EQ(restored, data.size());
    return packetBytes;
}

class V2LevelRoundTrip : public testing::TestWithParam<V2Case> {};

// Mixed input for the rules, text for the choices: on text levels 2 and 3
// must send fewer bytes than the exact encoder, or they choose nothing.
TEST_P(V2LevelRoundTrip, EveryPacketExpandsExactlyThroughTheModulesDecoder) {
    const V2Case& c = GetParam();
    const Bytes text = Text(60000, 9);
    const size_t level1 = RunV2(test::Procs(), c, text, 3);
    for (const ReducerProcs* level : {&LevelTwo(), &LevelThree()}) {
        RunV2(*level, c, Mixed(150000, 4), 2);
        RunV2(*level, c, RepeatsOfEveryLength(40000, 6), 4);
        const size_t searched = RunV2(*level, c, text, 3);
        if (c.windowLog >= 10 && !c.randomCapacity && c.message >= 100) {
            EXPECT_LT(searched, level1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, V2LevelRoundTrip,
    testing::Values(V2Case{"windowLog 4 smallest packets", 4, 10, false, 50, 0},
                    V2Case{"windowLog 10 ring wraps", 10, 150, false, 100000, 0},
                    V2Case{"windowLog 12 packets of 600", 12, 600, false, 1000, 0},
                    // Level 3 may end the coded part a few steps early:
                    // messages of one to three bytes, and packets of 25 where
                    // the coded part meets the capacity.
                    V2Case{"windowLog 12 messages of 1", 12, 100, false, 1, 0},
                    V2Case{"windowLog 12 messages of 3", 12, 100, false, 3, 0},
                    V2Case{"windowLog 12 packets of 25", 12, 25, false, 40, 0},
                    V2Case{"windowLog 14 capacity 19 past 2^32", 14, 19, false, 3000, 0xFFFFF000u},
                    V2Case{"windowLog 16 random capacities past 2^32", 16, 2000, true, 7000, 0xFFFF8123u},
                    V2Case{"windowLog 20 more pending than a packet counts", 20, 65535, false, 1u << 20,
                           0xFFFFFFF0u}),
    test::CaseName());

// Random input trips the gain test and goes raw; a run codes as a few long
// matches.  Both must still expand exactly.
TEST(V2Level, RandomBytesAndRunsExpandExactly) {
    const V2Case c{"packets of 4000", 16, 4000, false, 30000, 0};
    const Bytes random = Random(50000, 5);
    for (const ReducerProcs* level : {&LevelTwo(), &LevelThree()}) {
        const size_t searched = RunV2(*level, c, random);
        EXPECT_LE(searched, random.size() + random.size() / 100);
        RunV2(*level, c, Bytes(70000, 'a'));
    }
}

// Two fixed choices for writing one packet two ways: every predicted match
// at its full length (few coding steps), or every one declined (a step, and
// a slot write, for every byte).
struct FullLength {
    uint32_t Length(const v2::encoder_core::EncoderModel&, uint32_t, uint32_t, uint32_t, uint32_t full) const {
        return full;
    }
};
struct Declined {
    uint32_t Length(const v2::encoder_core::EncoderModel&, uint32_t, uint32_t, uint32_t, uint32_t) const {
        return 0;
    }
};

// A version 2 encoder whose packets are written by `Write` with fresh
// choices.
template <typename Write>
struct TestLevel : levels::CoreStateBlock<REDUCER_V2> {
    static uint32_t Compress(RingWindow* window, PacketBuffer* packet) { return Write::Compress(window, packet); }
};
template <typename Choice>
struct Alone {
    static uint32_t Compress(RingWindow* window, PacketBuffer* packet) {
        Choice choice;
        return levels::v2_end::Compress(window, packet, choice);
    }
};
template <typename First, typename Second>
struct DenserOf {
    static uint32_t Compress(RingWindow* window, PacketBuffer* packet) {
        First first;
        Second second;
        return levels::v2_end::CompressDenserOf(window, packet, first, second);
    }
};
template <typename Write>
const ReducerProcs& ProcsOf() {
    return levels::LevelTable<TestLevel<Write>>::kProcs;
}

// A packet written twice keeps the denser one, with the models as if only
// that one had been written, so the packets are the denser search's alone
// (full lengths, on a repeated text): after a first search that lost, the
// slots, ranks and `started` must be put back exactly, and a search whose
// slot writes outgrow the journal (the declined one, on messages longer
// than it holds) must keep its own packet, as the models cannot be put back.
TEST(V2Level, APacketWrittenTwiceKeepsTheDenserAndItsModels) {
    const Bytes unit = Text(200, 12);
    Bytes repeated;
    while (repeated.size() < 30000) repeated.insert(repeated.end(), unit.begin(), unit.end());
    constexpr uint32_t kLong = levels::v2_end::kJournalSteps + 1000;
    struct Case {
        const char* what;
        const ReducerProcs& procs;
        const ReducerProcs& alone;
        uint32_t message;
    } cases[] = {
        {"declined first, journal holds it", ProcsOf<DenserOf<Declined, FullLength>>(), ProcsOf<Alone<FullLength>>(),
         1000},
        {"full lengths first, journal holds both", ProcsOf<DenserOf<FullLength, Declined>>(),
         ProcsOf<Alone<FullLength>>(), 1000},
        {"declined first outgrows the journal", ProcsOf<DenserOf<Declined, FullLength>>(), ProcsOf<Alone<Declined>>(),
         kLong},
        {"declined second outgrows the journal", ProcsOf<DenserOf<FullLength, Declined>>(),
         ProcsOf<Alone<Declined>>(), kLong},
    };
    for (const Case& k : cases) {
        const V2Case c{k.what, 16, 65535, false, k.message, 0xFFFFF000u};
        std::vector<Bytes> twice, alone;
        RunV2(k.procs, c, repeated, 1, &twice);
        RunV2(k.alone, c, repeated, 1, &alone);
        EXPECT_TRUE(twice == alone) << k.what;
    }
}

struct StreamCase {
    const char* what;
    uint32_t level, windowLog, maxPacket;
    size_t message;
};

class V2LevelStream : public testing::TestWithParam<StreamCase> {};

// Through Encoder at version 2 levels 2 and 3, the loaded module's Decoder
// on the other end; the packets depend only on the bytes and the flush
// points.
TEST_P(V2LevelStream, RoundTripsAndIgnoresHowTheInputIsSplit) {
    const StreamCase& c = GetParam();
    const Bytes data = Mixed(60000, 8);
    StreamParams p;
    p.version = REDUCER_V2;
    p.level = c.level;
    p.windowLog = c.windowLog;
    p.maxPacket = c.maxPacket;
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

    std::vector<Bytes> again;
    ASSERT_TRUE(EncodeInPieces(*encoder, data, c.message, c.windowLog, &again));
    EXPECT_TRUE(again == packets);
}

INSTANTIATE_TEST_SUITE_P(Table, V2LevelStream,
                         testing::Values(StreamCase{"windowLog 12 packets of 500", 2, 12, 500, 1000},
                                         StreamCase{"defaults", 2, 0, 0, 20000},
                                         StreamCase{"windowLog 20 packets of 65535", 2, 20, 65535, 60000},
                                         StreamCase{"level 3 windowLog 12 packets of 500", 3, 12, 500, 1000},
                                         StreamCase{"level 3 defaults", 3, 0, 0, 20000}),
                         test::CaseName());

}  // namespace
}  // namespace nuvreduc
