// Version 1 round trips over the parameter space: every packet the encoder
// writes expands to the input, matches reach across packets, the clock is
// rebased in long streams, rings and positions wrap.
#include <gtest/gtest.h>

#include <random>

#include "v1_harness.h"

namespace nuvreduc::test::v1 {
namespace {

// Feeds generated data through RoundTrip for a table of parameter sets, then for each capacity
// from 3 to 40 on a small ring. RoundTrip checks the packets and the output; the parameterised
// test adds a bound on the total packet size. Each case seeds its own generator with a fixed
// value, so a failing case can be run again on the same data.
enum class Data { kText, kRuns, kRandom, kMixed };

Bytes Generate(Data kind, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(n);
    static const char* words[] = {"the ", "ring ", "window ", "packet ", "match ", "stored ", "coded ", "of ",
                                  "a ", "bits ", "table ", "key "};
    while (out.size() < n) {
        // The modulus picks among the first three enumerators, so kMixed has to stay last, and a
        // kind added before it needs a larger modulus.
        Data k = kind == Data::kMixed ? static_cast<Data>(rng() % 3) : kind;
        switch (k) {
            case Data::kText: {
                for (int i = 0; i < 20; ++i) {
                    const char* w = words[rng() % 12];
                    out.insert(out.end(), w, w + std::strlen(w));
                }
                break;
            }
            case Data::kRuns: {
                const size_t len = 1 + rng() % (rng() % 4 == 0 ? 12000 : 40);
                const uint8_t a = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng());
                const uint32_t period = 1 + rng() % 3;
                // Period 1 repeats a alone, 2 gives abab and 3 gives abbabb. RoundTrip rejects
                // distances below 3, so the first two must be matched at a multiple of their
                // period, such as 3 or 4.
                for (size_t i = 0; i < len; ++i) out.push_back(i % period ? b : a);
                break;
            }
            default:
                for (int i = 0; i < 300; ++i) out.push_back(static_cast<uint8_t>(rng()));
        }
    }
    out.resize(n);
    return out;
}

struct RoundTripCase {
    StreamParams params;
    Data data;
    size_t bytes;
};

class V1RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(V1RoundTrip, RestoresTheInput) {
    const RoundTripCase& c = GetParam();
    const Bytes input = Generate(c.data, c.bytes, c.params.tableLog * 131 + c.params.capacity);
    const std::vector<Bytes> packets = RoundTrip(input, c.params);
    // Random bytes offer next to nothing to match, and in small packets the 2-byte header weighs
    // too much: at capacity 3 it leaves one byte for tokens. Both are exempt from the size bound.
    if (c.data != Data::kRandom && c.params.capacity >= 64) {
        size_t total = 0;
        for (const Bytes& p : packets) total += p.size();
        EXPECT_LT(total, input.size()) << "compressible data did not shrink";
    }
}

// Position 0 comes 30001 bytes after this start, and the shortest stream using it has 80000 bytes.
constexpr uint32_t kHigh = 0xFFFFFFFFu - 30000;  // positions pass 2^32 within the stream

// {tableLog, encoder windowLog, maxPacket, decoder windowLog, capacity, start}
INSTANTIATE_TEST_SUITE_P(
    Parameters, V1RoundTrip,
    ::testing::Values(
        RoundTripCase{{10, 10, 300, 10, 3}, Data::kText, 300},
        RoundTripCase{{10, 10, 300, 10, 3}, Data::kMixed, 3000},
        RoundTripCase{{10, 10, 300, 10, 11}, Data::kMixed, 5000},
        RoundTripCase{{10, 12, 1000, 12, 64}, Data::kText, 100000},  // rebases many times
        RoundTripCase{{10, 11, 500, 11, 1000}, Data::kRuns, 60000},
        RoundTripCase{{11, 12, 1200, 12, 1200, kHigh}, Data::kMixed, 80000},
        RoundTripCase{{12, 13, 3000, 13, 257}, Data::kMixed, 120000},
        RoundTripCase{{12, 14, 2000, 13, 2000, kHigh}, Data::kRuns, 200000},
        RoundTripCase{{13, 13, 2000, 13, 4096}, Data::kText, 150000},
        RoundTripCase{{13, 15, 20000, 15, 9000}, Data::kRandom, 100000},
        RoundTripCase{{14, 16, 10000, 15, NUVREDUC_V1_MAX_CAPACITY, kHigh}, Data::kMixed, 300000},
        RoundTripCase{{15, 15, 20000, 15, NUVREDUC_V1_MAX_CAPACITY}, Data::kText, 400000},
        RoundTripCase{{15, 16, 10000, 15, 65535}, Data::kRuns, 300000},
        RoundTripCase{{15, 10, 300, 15, 100}, Data::kMixed, 100000},
        RoundTripCase{{10, 16, 30000, 15, 30000, kHigh}, Data::kRandom, 200000}));

TEST(V1RoundTrip, CapacitiesFrom3To40) {
    for (uint32_t capacity = 3; capacity <= 40; ++capacity) {
        const Bytes input = Generate(Data::kMixed, 2000, capacity);
        RoundTrip(input, {10, 10, 400, 10, capacity});
        // RoundTrip records a failure and returns, so the loop has to stop itself at the first
        // capacity that fails.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace nuvreduc::test::v1
