// container_test.cpp - the .nuvr container: round trips and every way a file
// can be damaged, each found and named
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "container_internal.hpp"
#include "nuvreduc/container.hpp"
#include "packet_facts.hpp"

namespace nuvreduc::container {
namespace {

// The seed is fixed and the C++ standard lays down the generator's sequence, so the bytes are the
// same from run to run and a shorter content is a prefix of a longer one. The loop overshoots by
// part of a word, which the resize cuts off.
std::vector<uint8_t> Content(size_t n) {
    std::mt19937 rng(3);
    std::vector<uint8_t> out;
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n"};
    while (out.size() < n) {
        const char* w = words[rng() % 4];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

// The writer's output goes to the callback, which appends it to `file`. The checks are EXPECT
// because gtest's ASSERT macros work only in functions that return void, so a failed Create has to
// leave by an explicit return.
std::vector<uint8_t> Write(const StreamParams& params, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> file;
    Status status;
    auto writer = ContainerWriter::Create(params, [&](std::span<const uint8_t> b) {
        file.insert(file.end(), b.begin(), b.end());
        return true;
    }, &status);
    EXPECT_TRUE(writer) << status.message();
    if (!writer) return file;
    // In pieces, as a tool reads a file.
    for (size_t at = 0; at < content.size(); at += 7000)
        EXPECT_TRUE(writer->write(std::span(content).subspan(at, std::min<size_t>(7000, content.size() - at))));
    // This comes after the last write; the damage tests count on the end record being in `file`
    // when the function returns.
    status = writer->finish();
    EXPECT_TRUE(status) << status.message();
    return file;
}

StreamParams Params(int32_t version, uint32_t windowLog, uint32_t maxPacket) {
    StreamParams p;
    p.version = version;
    p.windowLog = windowLog;
    p.maxPacket = maxPacket;
    if (version == 1) p.tableLog = 12;
    return p;
}

// Content is appended, not replaced, so callers pass an empty vector, and what was delivered
// before an error stays in it. With a null pointer the bytes go to `ignored`.
Status Read(const std::vector<uint8_t>& file, std::vector<uint8_t>* content = nullptr) {
    std::vector<uint8_t> ignored;
    std::vector<uint8_t>& out = content ? *content : ignored;
    return ReadContainer(file, [&](std::span<const uint8_t> b) {
        out.insert(out.end(), b.begin(), b.end());
        return true;
    });
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The record of the first packet, grown by `extra` bytes (or shrunk).
void ResizeFirstRecord(std::vector<uint8_t>& f, int extra) {
    const size_t at = kHeaderBytes;
    const uint32_t length = f[at] | f[at + 1] << 8;
    // A negative `extra` wraps around as an unsigned number and the sum wraps back: 500 with -3
    // gives 497. The result has to fit in the two length bytes.
    const uint32_t grown = length + static_cast<uint32_t>(extra);
    // The length field and the bytes change together, so the records after this one are still
    // found in their places. What disagrees afterwards is only the record and the packet inside
    // it.
    f[at] = static_cast<uint8_t>(grown), f[at + 1] = static_cast<uint8_t>(grown >> 8);
    const auto end = f.begin() + static_cast<std::ptrdiff_t>(at + kRecordLengthBytes + length);
    if (extra > 0) f.insert(end, static_cast<size_t>(extra), 0xA5);
    else f.erase(end + extra, end);
}

class Container : public ::testing::TestWithParam<int32_t> {
protected:
    StreamParams params() const { return Params(GetParam(), 12, 700); }
};

TEST_P(Container, RoundTripsAndListsWithoutDecoding) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{50000}}) {
        const auto content = Content(n);
        const auto file = Write(params(), content);
        std::vector<uint8_t> back;
        const Status status = Read(file, &back);
        EXPECT_TRUE(status) << status.message();
        EXPECT_EQ(back, content);

        SpanSource source(file);
        ReadOptions walk;
        walk.decode = false;
        uint64_t seen = 0;
        walk.onPacket = [&](const PacketRecord& r, std::span<const uint8_t> packet) {
            // EXPECT_EQ evaluates each argument once, so `seen` grows by one per packet and the
            // indexes must run 0, 1, 2 without gaps.
            EXPECT_EQ(r.index, seen++);
            EXPECT_EQ(r.length, packet.size());
        };
        ContainerSummary summary;
        const Status walked = ReadContainer(source, "f.nuvr", {}, walk, &summary);
        ASSERT_TRUE(walked) << walked.message();
        EXPECT_EQ(summary.packets, seen);
        // Nothing was expanded in this pass, so the length and the checksum below have to come
        // from what the file itself declares.
        EXPECT_EQ(summary.contentBytes, n);
        EXPECT_EQ(summary.containerBytes, file.size());
        EXPECT_EQ(summary.checksum, ContentHash::Of(content));
        EXPECT_EQ(summary.params.version, GetParam());
    }
}

TEST_P(Container, HeaderHoldsEveryParameter) {
    const auto file = Write(params(), Content(10));
    ASSERT_GE(file.size(), kHeaderBytes);
    EXPECT_EQ(std::memcmp(file.data(), "NUVR", 4), 0);
    EXPECT_EQ(file[4], kFormatVersion);
    EXPECT_EQ(file[5], GetParam());
    EXPECT_EQ(file[6], GetParam() == 1 ? 12 : 0);
    EXPECT_EQ(file[7], 12);
    EXPECT_EQ(file[8], 12);  // v1: tableLog 12 and min(2100, 4096) bytes per packet need 2^12
    // The low byte comes first: 700 is 0x02BC, so byte 10 holds 0xBC and byte 11 holds 0x02.
    EXPECT_EQ(file[10] | file[11] << 8, 700);
}

// One row of the damage table: `apply` edits a copy of an intact container in place, and the
// reader's message must then contain `words`. Several codes are listed where the damaged byte may
// upset different checks.
struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    std::vector<ErrorCode> expected;  // any of these
    const char* words;                         // in the message
};

TEST_P(Container, EveryDamageIsFoundAndNamed) {
    const auto content = Content(30000);
    const auto good = Write(params(), content);
    // The rows use this as a base: the two length bytes are followed at end + 2 by the content
    // length, and the checksum closes the record, so size - 3 falls inside it.
    const size_t end = good.size() - kEndRecordBytes;  // the end record's length field
    using C = ErrorCode;
    // Neighbouring rows mark the borders between the codes. An empty file has a bad magic, but
    // three bytes of the right magic count as truncated. A stray zero byte at the end is trailing
    // data, but ten bytes copied from the header begin with the magic and are read as a second
    // container cut short. The length 0x7FFF = 32767 is far above the maxPacket of 700 and is
    // refused for that.
    const Damage damages[] = {
        {"empty file", [](auto& f) { f.clear(); }, {C::kBadMagic}, "magic"},
        {"magic", [](auto& f) { f[0] ^= 0x20; }, {C::kBadMagic}, "magic"},
        {"format version", [](auto& f) { f[4] = 9; }, {C::kUnknownFormatVersion}, "format version 9"},
        {"parameter byte", [](auto& f) { f[7] ^= 1; }, {C::kBadHeader}, "header"},
        {"header check", [](auto& f) { f[15] ^= 0x80; }, {C::kBadHeader}, "header check"},
        {"cut in the header", [](auto& f) { f.resize(10); }, {C::kTruncated}, "header"},
        {"cut in the magic", [](auto& f) { f.resize(3); }, {C::kTruncated}, "header"},
        {"cut in the first packet", [](auto& f) { f.resize(kHeaderBytes + 40); }, {C::kTruncated}, "packet 1"},
        {"cut in a record length", [](auto& f) { f.resize(kHeaderBytes + 1); }, {C::kTruncated}, "record"},
        {"cut in the end record", [&](auto& f) { f.resize(end + 5); }, {C::kTruncated}, "end record"},
        {"no end record", [&](auto& f) { f.resize(end); }, {C::kTruncated}, "record"},
        {"byte in a packet", [](auto& f) { f[kHeaderBytes + 2 + 100] ^= 0x5A; },
         {C::kChecksumMismatch, C::kPacketRefused, C::kLengthMismatch, C::kBadRecord}, "packet"},
        {"checksum", [&](auto& f) { f[f.size() - 3] ^= 1; }, {C::kChecksumMismatch}, "checksum"},
        {"content length", [&](auto& f) { f[end + 2] ^= 1; }, {C::kLengthMismatch}, "length"},
        {"packet longer than maxPacket", [](auto& f) { f[kHeaderBytes] = 0xFF, f[kHeaderBytes + 1] = 0x7F; },
         {C::kBadRecord}, "largest packet"},
        {"data after the end", [](auto& f) { f.push_back(0); }, {C::kTrailingData}, "after the end record"},
        {"record longer than its packet", [](auto& f) { ResizeFirstRecord(f, 3); }, {C::kBadRecord}, "packet 1"},
        {"record one byte longer", [](auto& f) { ResizeFirstRecord(f, 1); }, {C::kBadRecord}, "packet 1"},
        // (Version 2 packets may drop the two bytes in no field.)
        {"record shorter than its packet", [](auto& f) { ResizeFirstRecord(f, -3); },
         {C::kBadRecord, C::kPacketRefused, C::kChecksumMismatch, C::kLengthMismatch}, "packet"},
        {"a second header cut short", [](auto& f) { f.insert(f.end(), f.begin(), f.begin() + 10); },
         {C::kTruncated}, "container 2"},
    };
    for (const auto& d : damages) {
        auto file = good;
        d.apply(file);
        const Status status = Read(file);
        bool expected = false;
        for (auto code : d.expected) expected |= status.code() == code;
        EXPECT_TRUE(expected) << d.what << ": got code " << int(status.code()) << " " << status.message();
        EXPECT_EQ(status.message().find("<memory>"), std::string::npos) << d.what << ": " << status.message();
        EXPECT_NE(status.message().find(d.words), std::string::npos) << d.what << ": " << status.message();
    }
}

TEST_P(Container, JunkAfterAPacketIsFoundWithoutDecodingForVersion1) {
    auto file = Write(params(), Content(30000));
    // The record's length and its bytes still agree, so stepping from record to record shows
    // nothing. Only a look at where the packet's own fields end can find the three extra bytes.
    ResizeFirstRecord(file, 3);
    SpanSource source(file);
    ReadOptions walk;
    walk.decode = false;
    const Status status = ReadContainer(source, "f.nuvr", {}, walk, nullptr);
    // Only the decoder knows where a version 2 packet ends.
    EXPECT_EQ(status.code(), GetParam() == 1 ? ErrorCode::kBadRecord : ErrorCode::kOk) << status.message();
}

TEST_P(Container, ConcatenatedContainersReadAsTheirJoinedContents) {
    const auto a = Content(20000), b = Content(3000);
    const auto empty = Write(params(), {});
    // 3 - GetParam() turns 1 into 2 and 2 into 1. The last container thus differs in version and
    // maxPacket, and reading it works only if the parameters are taken anew from its header.
    const auto file = Joined(Joined(Write(params(), a), empty), Write(Params(3 - GetParam(), 12, 900), b));
    std::vector<uint8_t> back;
    const Status status = Read(file, &back);
    ASSERT_TRUE(status) << status.message();
    EXPECT_EQ(back, Joined(a, b));

    SpanSource source(file);
    ReadOptions walk;
    walk.decode = false;
    std::vector<int32_t> versions;
    walk.onHeader = [&](const ContainerHeader& h, uint64_t member) {
        // This is checked before the push, while the size still equals the zero-based number of
        // the member. Messages count from one instead, as in "container 3" below.
        EXPECT_EQ(member, versions.size());
        versions.push_back(h.params.version);
    };
    ContainerSummary summary;
    ASSERT_TRUE(ReadContainer(source, "f.nuvr", {}, walk, &summary));
    EXPECT_EQ(summary.members, 3u);
    EXPECT_EQ(summary.contentBytes, a.size() + b.size());
    EXPECT_EQ(summary.containerBytes, file.size());
    EXPECT_EQ(versions, (std::vector<int32_t>{GetParam(), GetParam(), 3 - GetParam()}));

    auto damaged = file;
    damaged[damaged.size() - 3] ^= 1;  // the last container's checksum
    const Status refused = Read(damaged);
    EXPECT_EQ(refused.code(), ErrorCode::kChecksumMismatch);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(refused.message().rfind("container 3: ", 0), 0u) << refused.message();
}

INSTANTIATE_TEST_SUITE_P(Versions, Container, ::testing::Values(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "v1" : "v2"); });

TEST(ContainerHeader, ParametersOutOfRangeAreRefusedEvenWithAValidCheck) {
    struct Case {
        uint8_t version, tableLog, windowLog, decoderWindowLog;
        uint16_t maxPacket;
        bool ok;
    };
    // The first two rows are valid, one for each version. The others are one of these with just
    // the version, the window logs, the tableLog or the maxPacket changed, such as a decoder
    // window of 2^15 under a window of 2^16.
    const Case cases[] = {
        {2, 0, 16, 16, 16384, true},  {1, 15, 15, 15, 16384, true}, {3, 0, 16, 16, 16384, false},
        {2, 0, 25, 25, 16384, false}, {2, 0, 16, 15, 16384, false}, {2, 0, 16, 16, 9, false},
        {1, 16, 15, 15, 16384, false}, {1, 15, 15, 14, 16384, false}, {1, 0, 15, 15, 16384, false},
        {2, 0, 0, 0, 16384, false},
    };
    for (const auto& c : cases) {
        uint8_t h[kHeaderBytes] = {'N', 'U', 'V', 'R', kFormatVersion, c.version, c.tableLog, c.windowLog,
                                   c.decoderWindowLog, 0, static_cast<uint8_t>(c.maxPacket),
                                   static_cast<uint8_t>(c.maxPacket >> 8)};
        // The check is the low 32 bits of the hash over the first 12 bytes, stored low byte first
        // in bytes 12 to 15. A wrong check gives kBadHeader as well, which would hide whether the
        // ranges were looked at; the two accepted rows prove that it is right.
        const uint32_t check = static_cast<uint32_t>(ContentHash::Of(std::span<const uint8_t>(h, 12)));
        for (int i = 0; i < 4; ++i) h[12 + i] = static_cast<uint8_t>(check >> (8 * i));
        ContainerHeader header;
        const Status status = DecodeHeader(h, &header);
        EXPECT_EQ(status.ok(), c.ok) << int(c.version) << "/" << int(c.tableLog) << "/" << int(c.windowLog) << ": "
                                     << status.message();
        if (!c.ok) {
            EXPECT_EQ(status.code(), ErrorCode::kBadHeader);
        }
    }
}

// `tokens` is the sum of literals and matches, and `shortMatches` are counted among the matches
// too. `bytesUsed` is what the fields need, which can be less than the packet's size (a byte left
// over) or more (bits missing).
struct V1Case {
    std::vector<uint8_t> packet;
    bool stored;
    uint32_t tokens, literals, matches, shortMatches, longest;
    uint64_t produced, bytesUsed;
};

TEST(V1PacketWalk, CountsTokensAndTheBytesTheyUse) {
    // `produced` can be checked by hand as literals plus match lengths: 3 + 9 = 12 in the first
    // row, 2 + 300 + 2 = 304 in the second, 1 + 3 * 3 = 10 in the third. A stored packet has no
    // tokens.
    const V1Case cases[] = {
        {{0x04, 0x00, 0xC2, 0x88, 0x19, 0x3B, 0x03}, false, 4, 3, 1, 0, 9, 12, 7},              // abc x4
        {{0x04, 0x00, 0xF0, 0xE4, 0x05, 0xFE, 0xFF, 0xCF, 0x12, 0x00}, false, 4, 2, 2, 1, 300, 304, 10},
        {{0x04, 0x00, 0x00, 0x16, 0x16, 0x16, 0x00}, false, 4, 1, 3, 0, 3, 10, 7},              // ten zeros
        {{0x06, 0x00, 0xC2, 0x88, 0x19, 0x5B, 0x58, 0x58, 0x00}, false, 6, 3, 3, 0, 3, 12, 9},
        {{0xFD, 0xFF, 0x68, 0x69}, true, 0, 0, 0, 0, 0, 2, 4},
        {{0xFD, 0xFF, 0x68, 0x69, 0x6A}, true, 0, 0, 0, 0, 0, 2, 4},  // one byte after the stored ones
        {{0x00, 0x00}, false, 0, 0, 0, 0, 0, 0, 2},
        {{0x05, 0x00}, false, 5, 5, 0, 0, 0, 5, 8},  // no body: five zero literals, bits missing
    };
    for (const auto& c : cases) {
        V1PacketFacts f;
        // Missing bits do not make the walk fail: the last row returns true and sets bitsMissing.
        // A single byte does fail below, being too short for the two-byte count.
        ASSERT_TRUE(WalkV1Packet(c.packet, &f));
        EXPECT_EQ(f.stored, c.stored);
        EXPECT_EQ(f.tokens, c.tokens);
        EXPECT_EQ(f.literals, c.literals);
        EXPECT_EQ(f.matches, c.matches);
        EXPECT_EQ(f.shortMatches, c.shortMatches);
        EXPECT_EQ(f.longestMatch, c.longest);
        EXPECT_EQ(f.produced, c.produced);
        EXPECT_EQ(f.bytesUsed, c.bytesUsed);
        // The record must be exactly as long as the packet's fields.
        EXPECT_EQ(CheckPacketExtent(1, c.packet, false, std::nullopt, std::nullopt).ok(),
                  c.packet.size() == c.bytesUsed && !f.bitsMissing);
    }
    V1PacketFacts f;
    EXPECT_FALSE(WalkV1Packet(std::vector<uint8_t>{0x01}, &f));
    ASSERT_TRUE(WalkV1Packet(std::vector<uint8_t>{0x05, 0x00}, &f));
    EXPECT_TRUE(f.bitsMissing);
}

TEST(ContainerHash, IsXxh64WithSeedZero) {
    // XXH64 of no bytes and of "abc", seed 0.
    EXPECT_EQ(ContentHash::Of({}), 0xEF46DB3751D8E999ull);
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(ContentHash::Of(abc), 0x44BC2CF5AD770999ull);
    ContentHash pieces;
    pieces.update(std::span<const uint8_t>(abc, 1));
    pieces.update(std::span<const uint8_t>(abc + 1, 2));
    EXPECT_EQ(pieces.digest(), 0x44BC2CF5AD770999ull);
}

}  // namespace
}  // namespace nuvreduc::container
