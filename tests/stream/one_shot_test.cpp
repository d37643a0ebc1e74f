// one_shot_test.cpp - whole containers in memory, the bound on their size,
// and reading a container from a file
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "nuvreduc/file_source.hpp"
#include "nuvreduc/one_shot.hpp"

namespace nuvreduc::container {
namespace {

// Fixed seeds keep the bytes the same from run to run. Only the low 8 bits of each number are
// kept; such bytes leave the encoder next to nothing to match, which is the worst case for size.
std::vector<uint8_t> Random(size_t n, uint32_t seed = 3) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// version, windowLog, maxPacket and, for version 1, tableLog.
constexpr StreamParams Params(int32_t version, uint32_t windowLog, uint32_t maxPacket, uint32_t tableLog = 0) {
    // Fields not named here keep their defaults. Designated initializers have to stand in the
    // order in which the struct declares the fields.
    return StreamParams{.version = version, .windowLog = windowLog, .tableLog = tableLog, .maxPacket = maxPacket};
}

TEST(OneShot, RoundTripsAndReportsDamage) {
    const auto input = Random(100000);
    for (int32_t version : {REDUCER_V1, REDUCER_V2}) {
        StreamParams params;
        params.version = version;
        std::vector<uint8_t> packed, content;
        Status status = Compress(input, params, &packed);
        ASSERT_TRUE(status) << status.message();
        status = Decompress(packed, &content);
        ASSERT_TRUE(status) << status.message();
        EXPECT_EQ(content, input);
        // Where the flipped bit lands decides which check trips, so only a failure with some
        // message is asked for, not a particular code.
        packed[packed.size() / 2] ^= 1;
        status = Decompress(packed, &content);
        EXPECT_FALSE(status);
        EXPECT_FALSE(status.message().empty());
    }
    std::vector<uint8_t> packed;
    const Status status = Compress(input, Params(REDUCER_V2, 30, 0), &packed);
    EXPECT_EQ(status.code(), ErrorCode::kBadParameters);
}

// The bound holds for the input that expands most (random bytes) at the
// edges of the parameter ranges, and costs little at the defaults.
TEST(CompressBound, HoldsForIncompressibleInputAcrossTheRanges) {
    const StreamParams cases[] = {
        Params(REDUCER_V1, 10, 3, 10),    Params(REDUCER_V1, 10, 4000, 10), Params(REDUCER_V1, 15, 16384, 15),
        Params(REDUCER_V1, 13, 32769, 12), Params(REDUCER_V1, 20, 100, 15),  Params(REDUCER_V2, 4, 10),
        Params(REDUCER_V2, 8, 19),        Params(REDUCER_V2, 12, 150),      Params(REDUCER_V2, 16, 65535),
        Params(REDUCER_V2, 18, 16384),    Params(REDUCER_V2, 14, 1000),
    };
    for (const StreamParams& params : cases) {
        for (size_t n : {size_t{0}, size_t{1}, size_t{1000}, size_t{70000}, size_t{300001}}) {
            // Seeding with the length gives each size its own bytes, the same ones for every row
            // of parameters.
            const auto input = Random(n, static_cast<uint32_t>(n));
            std::vector<uint8_t> packed;
            const Status status = Compress(input, params, &packed);
            ASSERT_TRUE(status) << status.message();
            // For n = 0 this also shows that a valid bound is above zero, since an empty container
            // still has its header and end record. That leaves 0 free to mean that there is no
            // bound.
            EXPECT_LE(packed.size(), CompressBound(params, n))
                << "v" << params.version << " w" << params.windowLog << " p" << params.maxPacket << " n" << n;
        }
    }
    for (int32_t version : {REDUCER_V1, REDUCER_V2}) {
        StreamParams params;
        params.version = version;
        // One percent of 2^24 is 167772 bytes, and the overhead at the defaults must stay below
        // that.
        EXPECT_LT(CompressBound(params, 1 << 24), (1 << 24) + (1 << 24) / 100);
    }
    // A version 1 windowLog of 9 is refused, while 10 is among the rows above.
    EXPECT_EQ(CompressBound(Params(REDUCER_V1, 9, 0), 10), 0u);
    // Defined for every length: beyond 2^46 still the bound, 0 only where it
    // would pass 64 bits.
    const uint64_t big = uint64_t{1} << 50;
    EXPECT_GT(CompressBound(StreamParams{}, big), big);
    EXPECT_LT(CompressBound(StreamParams{}, big), big + big / 100);
    // A container can be longer than its content, so at the largest length the sum no longer fits
    // in 64 bits.
    EXPECT_EQ(CompressBound(StreamParams{}, UINT64_MAX), 0u);
}

// A limit stops the decoding once the content passes it, for the vector
// and for the caller's buffer alike; the buffer's call then says how much
// the end records declare.
TEST(OneShot, DecompressionKeepsWithinItsLimit) {
    const auto input = Random(30000);
    for (int32_t version : {REDUCER_V1, REDUCER_V2}) {
        StreamParams params;
        params.version = version;
        std::vector<uint8_t> packed, content;
        ASSERT_TRUE(Compress(input, params, &packed));
        // The limit is inclusive: exactly 30000 bytes pass and 29999 do not.
        ASSERT_TRUE(Decompress(packed, input.size(), &content));
        EXPECT_EQ(content, input);
        Status status = Decompress(packed, input.size() - 1, &content);
        EXPECT_EQ(status.code(), ErrorCode::kContentTooLong) << status.message();
        // On failure some content may have been delivered, but not beyond the limit.
        EXPECT_LE(content.size(), input.size() - 1);

        std::vector<uint8_t> room(input.size());
        uint64_t length = 0;
        ASSERT_TRUE(DecompressInto(packed, room, &length));
        EXPECT_EQ(length, input.size());
        EXPECT_EQ(room, input);
        status = DecompressInto(packed, std::span(room).first(1000), &length);
        EXPECT_EQ(status.code(), ErrorCode::kContentTooLong) << status.message();
        // The length is the full 30000 although the room was 1000 bytes, so a caller can allocate
        // that much and call again.
        EXPECT_EQ(length, input.size());
        // The damage comes last, since the calls before it need `packed` intact.
        packed[packed.size() / 2] ^= 1;
        EXPECT_FALSE(DecompressInto(packed, room, &length));
    }
}

TEST(FileSource, ReadsAContainerFromAFile) {
    const auto input = Random(50000);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(Compress(input, StreamParams{}, &packed));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(packed.data(), 1, packed.size(), file), packed.size());
    // The write left the position at the end. C also demands a repositioning or a flush between
    // writing to a stream and reading from it.
    std::rewind(file);
    FileSource source(file, true);
    std::vector<uint8_t> content;
    ContainerSummary summary;
    const Status status = ReadContainer(
        source, "tmp",
        [&](std::span<const uint8_t> bytes) {
            content.insert(content.end(), bytes.begin(), bytes.end());
            return true;
        },
        ReadOptions{}, &summary);
    ASSERT_TRUE(status) << status.message();
    EXPECT_EQ(content, input);
    EXPECT_EQ(summary.containerBytes, packed.size());

    Status opened;
    // A failed Open gives a null pointer, and the reason, with the path in it, goes into the
    // status.
    EXPECT_EQ(FileSource::Open("/nonexistent/file.nuvr", &opened), nullptr);
    EXPECT_EQ(opened.code(), ErrorCode::kFileError);
    EXPECT_NE(opened.message().find("/nonexistent/file.nuvr"), std::string::npos);
}

}  // namespace
}  // namespace nuvreduc::container
