// whole_buffer_test.cpp - nuvreduc_decompress within its capacity, and the
// bound of nuvreduc_compress_bound across every length
//
// The program counts the bytes it holds on the heap (operator new and
// delete are replaced below), so a decompression that builds the whole
// content before it looks at the capacity is caught without a limit on
// the process or a timer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "nuvreduc/capi.h"

namespace {

size_t gHeld = 0, gPeak = 0;
constexpr size_t kHeader = 16;  // keeps the caller's pointer aligned as malloc's

void* Take(size_t n) {
    void* block = std::malloc(n + kHeader);
    if (!block) return nullptr;
    std::memcpy(block, &n, sizeof n);
    gHeld += n;
    if (gHeld > gPeak) gPeak = gHeld;
    return static_cast<char*>(block) + kHeader;
}

void Give(void* p) {
    if (!p) return;
    void* block = static_cast<char*>(p) - kHeader;
    size_t n = 0;
    std::memcpy(&n, block, sizeof n);
    gHeld -= n;
    std::free(block);
}

void* TakeOrThrow(size_t n) {
    if (void* p = Take(n)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return TakeOrThrow(n); }
void* operator new[](size_t n) { return TakeOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

namespace {

nuvreduc_params Params(int32_t version, uint32_t windowLog = 0) {
    nuvreduc_params p{};
    p.version = version;
    p.windowLog = windowLog;
    return p;
}

std::vector<uint8_t> Pack(const nuvreduc_params& params, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> packed(nuvreduc_compress_bound(&params, content.size()));
    size_t written = 0;
    nuvreduc_error error;
    EXPECT_EQ(nuvreduc_compress(&params, content.data(), content.size(), packed.data(), packed.size(), &written,
                                &error),
              NUVREDUC_OK)
        << error.message;
    packed.resize(written);
    return packed;
}

// Sixteen containers of 4 MiB of zeros each, one after another: 64 MiB of
// content in a few hundred kilobytes.
TEST(WholeBuffer, DecompressionStopsAtTheCapacityAndHoldsNoContent) {
    constexpr size_t kPiece = size_t{4} << 20, kPieces = 16;
    for (int32_t version : {1, 2}) {
        std::vector<uint8_t> joined;
        {
            const auto one = Pack(Params(version, version == 2 ? 16 : 0), std::vector<uint8_t>(kPiece));
            for (size_t i = 0; i < kPieces; ++i) joined.insert(joined.end(), one.begin(), one.end());
        }
        std::vector<uint8_t> small(4096, 0xAA);
        size_t written = 0;
        nuvreduc_error error;
        const size_t before = gHeld;
        gPeak = gHeld;
        EXPECT_EQ(nuvreduc_decompress(joined.data(), joined.size(), small.data(), small.size(), &written, &error),
                  NUVREDUC_ERROR_BUFFER_TOO_SMALL)
            << error.message;
        EXPECT_LT(gPeak - before, size_t{2} << 20) << "v" << version << " held the content";
        EXPECT_EQ(written, kPiece * kPieces) << "the end records' length";
        EXPECT_NE(std::string(error.message).find("needs"), std::string::npos) << error.message;
        EXPECT_EQ(small, std::vector<uint8_t>(4096, 0)) << "what fitted was decoded";
    }
}

TEST(WholeBuffer, ExactCapacityFitsAndOneByteLessDoesNot) {
    std::vector<uint8_t> content(70000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 / 5);
    const auto packed = Pack(Params(1), content);
    std::vector<uint8_t> out(content.size());
    size_t written = 0;
    nuvreduc_error error;
    ASSERT_EQ(nuvreduc_decompress(packed.data(), packed.size(), out.data(), out.size(), &written, &error),
              NUVREDUC_OK)
        << error.message;
    EXPECT_EQ(written, content.size());
    EXPECT_EQ(out, content);
    EXPECT_EQ(nuvreduc_decompress(packed.data(), packed.size(), out.data(), out.size() - 1, &written, &error),
              NUVREDUC_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(written, content.size());
    EXPECT_EQ(nuvreduc_decompress(packed.data(), packed.size(), nullptr, 0, &written, &error),
              NUVREDUC_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(written, content.size());
}

// End records are the input's word.  One that declares less than the
// content that passed the capacity makes the container damaged, not a
// smaller room to ask for again; one that declares more is the room asked
// for, and the retry then finds the mismatch.
TEST(WholeBuffer, EndRecordsThatLieAreDamage) {
    const std::vector<uint8_t> content(10000, 'x');
    auto packed = Pack(Params(1), content);
    const size_t lengthField = packed.size() - 16;  // the end record: 0, length (8), checksum (8)
    const auto declare = [&](uint64_t length) {
        for (int i = 0; i < 8; ++i) packed[lengthField + i] = static_cast<uint8_t>(length >> (8 * i));
    };
    std::vector<uint8_t> out(20000);
    size_t written = 0;
    nuvreduc_error error;
    declare(100);
    EXPECT_EQ(nuvreduc_decompress(packed.data(), packed.size(), out.data(), 500, &written, &error),
              NUVREDUC_ERROR_LENGTH_MISMATCH);
    EXPECT_NE(std::string(error.message).find("length mismatch"), std::string::npos) << error.message;
    declare(15000);
    ASSERT_EQ(nuvreduc_decompress(packed.data(), packed.size(), out.data(), 500, &written, &error),
              NUVREDUC_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(written, 15000u);
    EXPECT_EQ(nuvreduc_decompress(packed.data(), packed.size(), out.data(), written, &written, &error),
              NUVREDUC_ERROR_LENGTH_MISMATCH);
    declare(UINT64_MAX);
    ASSERT_EQ(nuvreduc_decompress(packed.data(), packed.size(), out.data(), 500, &written, &error),
              NUVREDUC_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(written, SIZE_MAX);
    // Cut framing: no length can be known, and the damage is what is said.
    declare(content.size());
    EXPECT_EQ(nuvreduc_decompress(packed.data(), packed.size() - 3, out.data(), 500, &written, &error),
              NUVREDUC_ERROR_TRUNCATED);
}

// The bound grows with the length for every length whose bound fits a
// size_t, and is 0 beyond (where no buffer could hold it anyway).
TEST(WholeBuffer, CompressBoundCoversEveryLengthThatFits) {
    for (int32_t version : {1, 2}) {
        const auto params = Params(version);
        size_t previous = nuvreduc_compress_bound(&params, 0);
        EXPECT_GT(previous, 0u);
        size_t lastFit = 0;
        for (int shift = 1; shift < static_cast<int>(8 * sizeof(size_t)); ++shift) {
            for (size_t length : {(size_t{1} << shift) - 1, size_t{1} << shift, (size_t{1} << shift) + 1}) {
                const size_t bound = nuvreduc_compress_bound(&params, length);
                if (bound == 0) continue;
                EXPECT_GE(bound, length) << "v" << version << " length " << length;
                EXPECT_GE(bound, previous) << "v" << version << " length " << length;
                previous = bound;
                lastFit = length;
            }
        }
        if (sizeof(size_t) == 8) {
            EXPECT_GT(uint64_t{lastFit}, uint64_t{1} << 62) << "v" << version;
        }
        EXPECT_EQ(nuvreduc_compress_bound(&params, SIZE_MAX), 0u);
    }
}

}  // namespace
