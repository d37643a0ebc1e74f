// container_test.cpp - the .nuvr container: round trips and every way a file
// can be damaged, each found and named
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "nuvreduc/container.hpp"

namespace nuvreduc::container {
namespace {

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

std::vector<uint8_t> Write(const StreamParams& params, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> file;
    ContainerError error;
    auto writer = ContainerWriter::Create(params, [&](std::span<const uint8_t> b) {
        file.insert(file.end(), b.begin(), b.end());
        return true;
    }, &error);
    EXPECT_TRUE(writer) << error.message;
    // In pieces, as a tool reads a file.
    for (size_t at = 0; at < content.size(); at += 7000)
        EXPECT_TRUE(writer->write(std::span(content).subspan(at, std::min<size_t>(7000, content.size() - at)), &error));
    EXPECT_TRUE(writer->finish(&error)) << error.message;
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

ContainerError Read(const std::vector<uint8_t>& file, std::vector<uint8_t>* content = nullptr) {
    ContainerError error;
    std::vector<uint8_t> ignored;
    std::vector<uint8_t>& out = content ? *content : ignored;
    const bool ok = ReadContainer(file, [&](std::span<const uint8_t> b) {
        out.insert(out.end(), b.begin(), b.end());
        return true;
    }, &error);
    EXPECT_EQ(ok, error.code == ContainerErrorCode::kOk);
    return error;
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
        const ContainerError error = Read(file, &back);
        EXPECT_EQ(error.code, ContainerErrorCode::kOk) << error.message;
        EXPECT_EQ(back, content);

        SpanSource source(file);
        ReadOptions walk;
        walk.decode = false;
        uint64_t seen = 0;
        walk.onPacket = [&](const PacketRecord& r, std::span<const uint8_t> packet) {
            EXPECT_EQ(r.index, seen++);
            EXPECT_EQ(r.length, packet.size());
        };
        ContainerSummary summary;
        ContainerError walkError;
        ASSERT_TRUE(ReadContainer(source, "f.nuvr", {}, walk, &summary, &walkError)) << walkError.message;
        EXPECT_EQ(summary.packets, seen);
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
    EXPECT_EQ(file[10] | file[11] << 8, 700);
}

struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    std::vector<ContainerErrorCode> expected;  // any of these
    const char* words;                         // in the message
};

TEST_P(Container, EveryDamageIsFoundAndNamed) {
    const auto content = Content(30000);
    const auto good = Write(params(), content);
    const size_t end = good.size() - kEndRecordBytes;  // the end record's length field
    using C = ContainerErrorCode;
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
         {C::kChecksumMismatch, C::kPacketRefused, C::kLengthMismatch}, "packet"},
        {"checksum", [&](auto& f) { f[f.size() - 3] ^= 1; }, {C::kChecksumMismatch}, "checksum"},
        {"content length", [&](auto& f) { f[end + 2] ^= 1; }, {C::kLengthMismatch}, "length"},
        {"packet longer than maxPacket", [](auto& f) { f[kHeaderBytes] = 0xFF, f[kHeaderBytes + 1] = 0x7F; },
         {C::kBadRecord}, "largest packet"},
        {"data after the end", [](auto& f) { f.push_back(0); }, {C::kTrailingData}, "after the end record"},
    };
    for (const auto& d : damages) {
        auto file = good;
        d.apply(file);
        const ContainerError error = Read(file);
        bool expected = false;
        for (auto code : d.expected) expected |= error.code == code;
        EXPECT_TRUE(expected) << d.what << ": got code " << int(error.code) << " " << error.message;
        EXPECT_EQ(error.message.rfind("<memory>: ", 0), 0u) << d.what << ": " << error.message;
        EXPECT_NE(error.message.find(d.words), std::string::npos) << d.what << ": " << error.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, Container, ::testing::Values(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "v1" : "v2"); });

TEST(ContainerHeader, ParametersOutOfRangeAreRefusedEvenWithAValidCheck) {
    struct Case {
        uint8_t version, tableLog, windowLog, decoderWindowLog;
        uint16_t maxPacket;
        bool ok;
    };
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
        const uint32_t check = static_cast<uint32_t>(ContentHash::Of(std::span<const uint8_t>(h, 12)));
        for (int i = 0; i < 4; ++i) h[12 + i] = static_cast<uint8_t>(check >> (8 * i));
        ContainerHeader header;
        ContainerErrorCode code{};
        std::string why;
        EXPECT_EQ(DecodeHeader(h, &header, &code, &why), c.ok)
            << int(c.version) << "/" << int(c.tableLog) << "/" << int(c.windowLog) << ": " << why;
        if (!c.ok) {
            EXPECT_EQ(code, ContainerErrorCode::kBadHeader);
        }
    }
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
