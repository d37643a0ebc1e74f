// packet_check_test.cpp - what the Decoder refuses beyond the module's own
// refusals (cut, overlong and empty packets, over the linked core and over
// a loaded module file alike), the defaults' rule, the buffer bounds, and
// the state a move hands over
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "loaded_module.h"
#include "nuvreduc/one_shot.hpp"
#include "nuvreduc/stream.hpp"

namespace nuvreduc {
namespace {

using Packets = std::vector<std::vector<uint8_t>>;

// The bytes are the same on every call, so a test can build the expected content again instead of
// keeping it, as the empty packet test does with Text(3000).
std::vector<uint8_t> Text(size_t n) {
    static const char* words[] = {"ring ", "packet ", "window ", "stream ", "match ", "the ", "of ", "table\n"};
    std::mt19937 rng(3);
    std::vector<uint8_t> out;
    while (out.size() < n) {
        const char* w = words[rng() % 8];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

std::vector<uint8_t> Random(size_t n) {
    std::mt19937 rng(11);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// The ring is 2^14 = 16384 bytes, and tableLog is set for version 1 only. `version` is not checked
// here; the bounds test passes 3 to get parameters that must be refused.
StreamParams Small(int32_t version, uint32_t level = 0) {
    StreamParams p;
    p.version = version;
    p.level = level;
    p.windowLog = 14;
    p.tableLog = version == REDUCER_V1 ? 12 : 0;
    p.maxPacket = 2000;
    return p;
}

// The message goes through a fresh encoder in one call, so packets[0] is the first of its stream
// and a later packet may refer back to the content of those before it. Decoding has to start at
// packets[0] and keep the order.
Packets Encode(const StreamParams& params, const std::vector<uint8_t>& message) {
    Status status;
    auto encoder = Encoder::Create(params, &status);
    EXPECT_TRUE(encoder) << status.message();
    Packets packets;
    EXPECT_TRUE(encoder->encode(message, &packets));
    return packets;
}

// The first packet of a stream, after `before` packets expanded whole:
// the status of expanding `packet` into a fresh decoder over `procs`.
Status ExpandAfter(const StreamParams& params, const ReducerProcs& procs, const Packets& before,
                   std::span<const uint8_t> packet, std::vector<uint8_t>* out) {
    Status status;
    auto decoder = Decoder::Create(params, procs, &status);
    EXPECT_TRUE(decoder) << status.message();
    // These go in first, as they fill the ring that `packet` may copy from. They also leave their
    // content in `out`, so callers can see that a refused packet adds nothing.
    for (const auto& p : before) EXPECT_TRUE(decoder->expand(p, out));
    status = decoder->expand(packet, out);
    // A refusal is final: the decoder answers kStopped from then on, even to a packet it had
    // accepted earlier. With no packet before, the refused one is simply sent again.
    if (!status) {
        EXPECT_TRUE(decoder->stopped());
        EXPECT_EQ(decoder->expand(before.empty() ? packet : before[0], out).code(), ErrorCode::kStopped);
    }
    return status;
}

struct Damage {
    const char* what;
    int delta;          // bytes cut (negative) or appended (positive)
    const char* words;  // in the refusal's message
};

// Every version 1 packet an encoder writes passes; cut by 1 to 5 bytes or
// with bytes after its end it is refused, with the same words whether the
// linked core or a module file decodes it.
TEST(DamagedV1Packets, AreRefusedWithTheReasonOverEitherTable) {
    const Damage damages[] = {
        {"cut by 1", -1, "cut short"}, {"cut by 2", -2, "cut short"}, {"cut by 3", -3, "cut short"},
        {"cut by 4", -4, "cut short"}, {"cut by 5", -5, "cut short"},
        {"one byte more", 1, "1 byte after its last token"}, {"three bytes more", 3, "3 bytes after its last token"},
    };
    for (uint32_t level : {1u, 5u}) {
        const StreamParams params = Small(REDUCER_V1, level);
        const Packets packets = Encode(params, Text(30000));
        ASSERT_GE(packets.size(), 3u);
        // The first packet meets an empty ring, the last one a ring filled by the others.
        for (size_t i : {size_t{0}, packets.size() - 1}) {
            const Packets before(packets.begin(), packets.begin() + static_cast<ptrdiff_t>(i));
            for (const Damage& d : damages) {
                std::vector<uint8_t> packet = packets[i];
                // The sign is turned before the cast, so -5 becomes 5 and not a huge unsigned
                // number.
                if (d.delta < 0) packet.resize(packet.size() - static_cast<size_t>(-d.delta));
                else packet.insert(packet.end(), static_cast<size_t>(d.delta), uint8_t{0});
                std::vector<uint8_t> linkedOut, loadedOut;
                // The same packets run through both procedure tables, each with its own output, so
                // that the words and the content can be compared.
                const Status linked = ExpandAfter(params, CoreProcs(), before, packet, &linkedOut);
                const Status loaded = ExpandAfter(params, test::Procs(), before, packet, &loadedOut);
                const std::string label = "level " + std::to_string(level) + " packet " + std::to_string(i) + " " + d.what;
                EXPECT_EQ(linked.code(), ErrorCode::kPacketRefused) << label;
                EXPECT_NE(linked.message().find(d.words), std::string::npos) << label << ": " << linked.message();
                EXPECT_EQ(linked.message(), loaded.message()) << label;
                EXPECT_EQ(linkedOut, loadedOut) << label << ": the packets before are delivered, this one not";
            }
        }
    }
}

TEST(DamagedV1Packets, StoredPacketsAreCheckedToo) {
    const StreamParams params = Small(REDUCER_V1, 1);
    const Packets packets = Encode(params, Random(1500));
    ASSERT_EQ(packets.size(), 1u);
    // Bytes 0 and 1 form a 16-bit field, low byte first, whose top bit marks a stored packet.
    // Without that bit the checks below would meet a coded packet and its other messages.
    ASSERT_NE(packets[0][1] & 0x80, 0) << "random bytes are stored";
    for (const ReducerProcs* procs : {&CoreProcs(), &test::Procs()}) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(ExpandAfter(params, *procs, {}, packets[0], &out));
        auto cut = packets[0];
        cut.pop_back();
        Status status = ExpandAfter(params, *procs, {}, cut, &out);
        EXPECT_NE(status.message().find("shorter than its stored length"), std::string::npos) << status.message();
        auto longer = packets[0];
        longer.push_back(0);
        status = ExpandAfter(params, *procs, {}, longer, &out);
        EXPECT_NE(status.message().find("1 byte after its stored bytes"), std::string::npos) << status.message();
    }
}

TEST(EmptyPackets, AreRefusedByBothVersionsAndStopTheDecoder) {
    for (int32_t version : {REDUCER_V1, REDUCER_V2}) {
        const StreamParams params = Small(version);
        const Packets packets = Encode(params, Text(3000));
        for (const ReducerProcs* procs : {&CoreProcs(), &test::Procs()}) {
            std::vector<uint8_t> out;
            // The empty packet comes after the whole stream, so `out` must hold exactly the 3000
            // bytes of the message, with nothing lost and nothing added.
            const Status status = ExpandAfter(params, *procs, packets, {}, &out);
            EXPECT_EQ(status.code(), ErrorCode::kPacketRefused) << version;
            EXPECT_NE(status.message().find("empty"), std::string::npos) << status.message();
            EXPECT_EQ(out, Text(3000));
        }
    }
}

TEST(RefusedV2Packets, SayWhy) {
    const StreamParams params = Small(REDUCER_V2);
    const Packets packets = Encode(params, Text(20000));
    ASSERT_GE(packets.size(), 2u);
    struct Case {
        const char* what;
        bool first;
        std::vector<uint8_t> packet;
        const char* words;
    };
    std::vector<uint8_t> garbled = packets[1];
    // The first two bytes, the codedCount, and the last two stay as they were. The packet thus
    // gets past the field checks and is refused for its bitstream.
    for (size_t i = 2; i + 2 < garbled.size(); ++i) garbled[i] = 0xFF;  // long matches everywhere
    // Five bytes cannot hold the two fields that open a stream, and one byte cannot hold the
    // two-byte codedCount that opens a later packet. In the third row 0x00, 0x40 is 0x4000 = 16384
    // with the low byte first, which is the full 2^14 ring, and the count must stay below that.
    const Case cases[] = {
        {"first, no codedCount", true, {0, 0, 0, 0, 1}, "historyLimit and codedCount fields"},
        {"later, no codedCount", false, {7}, "shorter than the codedCount field"},
        {"codedCount of the whole ring", false, {0x00, 0x40, 0, 0}, "codedCount 16384 is not below"},
        {"a garbled bitstream", false, garbled, "bitstream does not decode"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        const Packets before = c.first ? Packets{} : Packets{packets[0]};
        const Status status = ExpandAfter(params, CoreProcs(), before, c.packet, &out);
        EXPECT_EQ(status.code(), ErrorCode::kPacketRefused) << c.what;
        EXPECT_NE(status.message().find(c.words), std::string::npos) << c.what << ": " << status.message();
    }
}

// A moved Decoder goes on with everything its stream had, lastPacketRead
// included (a hand-written move once dropped it).
TEST(MovedStreams, KeepEveryPartOfTheirState) {
    for (int32_t version : {REDUCER_V1, REDUCER_V2}) {
        const Packets packets = Encode(Small(version), Text(6000));
        auto decoder = Decoder::Create(Small(version), nullptr);
        ASSERT_TRUE(decoder);
        std::vector<uint8_t> out;
        ASSERT_TRUE(decoder->expand(packets[0], &out));
        const uint32_t read = decoder->lastPacketRead();
        // The decoder may stop up to two bytes short of the packet's end: of 500 bytes it must
        // have read at least 498.
        EXPECT_GT(read, packets[0].size() - 3);
        Decoder moved(std::move(*decoder));
        EXPECT_EQ(moved.lastPacketRead(), read);
        EXPECT_EQ(moved.packetsIn(), 1u);
        EXPECT_EQ(moved.bytesOut(), out.size());
        // Reading `decoder` after the move is intended: a moved-from object must report an empty
        // state, not its old figures.
        EXPECT_EQ(decoder->lastPacketRead(), 0u);
        auto assigned = Decoder::Create(Small(version), nullptr);
        ASSERT_TRUE(assigned);
        *assigned = std::move(moved);
        // The state has now been through both kinds of move, construction and assignment, and each
        // must carry the field over.
        EXPECT_EQ(assigned->lastPacketRead(), read);
        EXPECT_EQ(assigned->params().maxPacket, 2000u);
        EXPECT_EQ(moved.params().version, 0) << "a moved-from decoder has no parameters";

        auto encoder = Encoder::Create(Small(version), nullptr);
        ASSERT_TRUE(encoder);
        // 100 bytes are too few to make the encoder write a packet, so they wait inside it, and
        // the move has to take them along.
        ASSERT_TRUE(encoder->write(Text(100), [](auto) { return true; }));
        Encoder owner(std::move(*encoder));
        EXPECT_EQ(owner.pendingBytes(), 100u);
        EXPECT_EQ(owner.bytesIn(), 100u);
        EXPECT_EQ(encoder->memoryBytes(), 0u);
    }
}

// ---------------------------------------------------------------------------
// Defaults

TEST(Defaults, VersionZeroIsVersionOneAndVersionTwoFitsItsWindowToTheInput) {
    StreamParams p;
    ASSERT_TRUE(ResolveParams(StreamParams{}, &p));
    EXPECT_EQ(p.version, REDUCER_V1);
    EXPECT_EQ(p.level, 5u);
    struct Case {
        std::optional<uint64_t> size;
        uint32_t windowLog;
    };
    // Version 2 has one slot per 8 bytes of ring and takes the smallest window with a slot for
    // each input byte, kept within 4 and 24. For 100000 bytes, 2^19 / 8 = 65536 is too few and
    // 2^20 / 8 = 131072 is enough, hence 20.
    const Case cases[] = {
        {std::nullopt, 16},           // a stream: 64 KiB
        {0, 4},                       // nothing to reach back over
        {1000, 13},                   // a slot per byte: 2^13 / 8 >= 1000
        {100000, 20},
        {uint64_t{1} << 21, 24},      // 2^21 slots are 2^24 bytes of ring
        {uint64_t{1} << 40, 24},      // never above the largest default
    };
    for (const Case& c : cases) {
        StreamParams v2;
        v2.version = REDUCER_V2;
        ASSERT_TRUE(ResolveParams(v2, &p, c.size));
        EXPECT_EQ(p.windowLog, c.windowLog) << (c.size ? std::to_string(*c.size) : "stream");
        EXPECT_EQ(p.decoderWindowLog, c.windowLog);
    }
    StreamParams given;
    given.version = REDUCER_V2;
    given.windowLog = 12;
    ASSERT_TRUE(ResolveParams(given, &p, uint64_t{1} << 30));
    EXPECT_EQ(p.windowLog, 12u) << "a windowLog given is kept";
    StreamParams v1;
    ASSERT_TRUE(ResolveParams(v1, &p, 100));
    EXPECT_EQ(p.windowLog, 15u) << "version 1 does not depend on the size";
}

TEST(Defaults, WholeBuffersRecordTheirWindowAndOldContainersStillExpand) {
    const auto content = Text(3000);
    StreamParams v2;
    v2.version = REDUCER_V2;
    std::vector<uint8_t> packed, back;
    ASSERT_TRUE(container::Compress(content, v2, &packed));
    // 2^14 / 8 = 2048 slots are fewer than 3000 bytes, while 2^15 / 8 = 4096 are enough.
    EXPECT_EQ(packed[7], 15u) << "the header's windowLog: a slot per byte of 3000";
    ASSERT_TRUE(container::Decompress(packed, &back));
    EXPECT_EQ(back, content);
    // Written as the defaults once were, at windowLog 24.
    v2.windowLog = 24;
    ASSERT_TRUE(container::Compress(content, v2, &packed));
    EXPECT_EQ(packed[7], 24u);
    ASSERT_TRUE(container::Decompress(packed, &back));
    EXPECT_EQ(back, content);
    // `packed` is now the container written at windowLog 24, while the bound is asked for without
    // a windowLog, so the bound has to cover the larger window too.
    EXPECT_GE(container::CompressBound(StreamParams{.version = REDUCER_V2}, content.size()), packed.size());
}

// ---------------------------------------------------------------------------
// Bounds

TEST(Bounds, HoldEveryMessageAndEveryPacket) {
    for (int32_t version : {REDUCER_V1, REDUCER_V2}) {
        for (uint32_t level : {1u, 2u}) {
            const StreamParams params = Small(version, level);
            // One encoder takes all four messages, so the bounds must also hold for a message that
            // starts in the middle of a stream.
            auto encoder = Encoder::Create(params, nullptr);
            ASSERT_TRUE(encoder);
            const uint32_t expansion = PacketExpansionBound(params);
            // One packet can expand to at most the decoder's whole ring, 2^decoderWindowLog bytes.
            EXPECT_EQ(expansion, 1u << encoder->params().decoderWindowLog);
            for (const auto& message : {Text(1), Text(20000), Random(20000), std::vector<uint8_t>{}}) {
                Packets packets;
                ASSERT_TRUE(encoder->encode(message, &packets));
                // The bound is given only the length, so the same limit has to cover 20000 bytes
                // of text and 20000 random bytes.
                const PacketsBound bound = MessagePacketsBound(params, message.size());
                uint64_t bytes = 0;
                for (const auto& p : packets) bytes += p.size();
                EXPECT_LE(bytes, bound.bytes) << version << " " << message.size();
                EXPECT_LE(packets.size(), bound.count) << version << " " << message.size();
            }
        }
    }
    // Zero stands for parameters that are refused, here version 3.
    EXPECT_EQ(MessagePacketsBound(Small(3), 10).count, 0u);
    EXPECT_EQ(PacketExpansionBound(Small(3)), 0u);
}

TEST(ErrorCodes, HaveNames) {
    EXPECT_STREQ(ErrorCodeName(ErrorCode::kOk), "ok");
    EXPECT_STREQ(ErrorCodeName(ErrorCode::kChecksumMismatch), "checksum mismatch");
    EXPECT_STREQ(ErrorCodeName(ErrorCode::kFirstCallerCode), "caller's own code");
}

}  // namespace
}  // namespace nuvreduc
