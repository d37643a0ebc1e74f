// Version 1 match finder, seen through Compress and the state block: the
// encoder block layout, single-probe candidates, link-following extension,
// the distance limit and the clock rebase.
#include <gtest/gtest.h>

#include <random>

#include "v1_harness.h"

namespace nuvreduc::test::v1 {
namespace {

std::vector<Token> Plain(std::vector<Token> tokens) {
    for (Token& t : tokens) t.bits = t.lengthBits = 0;
    return tokens;
}

TEST(V1MatchFinder, InitEncoderWritesTheWindowAndHeader) {
    const struct {
        uint32_t windowLog, maxPacket, limitPos;
    } cases[] = {{12, 1000, 3000}, {12, 2000, 4096}, {12, 0x60000000, 4096}};  // 3 * maxPacket wraps to 0x20000000
    for (const auto& c : cases) {
        V1Encoder encoder(10, c.windowLog, c.maxPacket);
        const RingWindow& w = encoder.window();
        EXPECT_EQ(w.size, 1u << c.windowLog);
        EXPECT_EQ(w.mask, (1u << c.windowLog) - 1);
        EXPECT_EQ(w.readPos, 0u);
        EXPECT_EQ(w.writePos, 0u);
        EXPECT_EQ(w.limitPos, c.limitPos);
        EXPECT_EQ(encoder.HeaderWord(0), 10u);    // tableLog
        EXPECT_EQ(encoder.HeaderWord(1), 1024u);  // clock
        EXPECT_EQ(encoder.HeaderWord(4), 5u);     // lastEntry: word index of nextScratch
        for (uint32_t i : {2u, 3u, 5u, 6u, 7u}) EXPECT_EQ(encoder.HeaderWord(i), 0u);
    }
    EXPECT_EQ(Procs().QueryEncoderSize(REDUCER_V1, 10, 12), 12352u);
    EXPECT_EQ(Procs().QueryEncoderSize(REDUCER_V1, 16, 12), 0u);
    EXPECT_EQ(Procs().QueryEncoderSize(REDUCER_V1, 15, 20), (1u << 20) + (1u << 18) + 64);
}

TEST(V1MatchFinder, TokenStructureOfWorkedInputs) {
    auto run = [](uint32_t tableLog, const Bytes& input) {
        V1Encoder encoder(tableLog, 14, 4000);
        encoder.WriteAll(input);
        const V1Encoder::Packet p = encoder.Compress(4000);
        EXPECT_EQ(p.consumed, input.size());
        return Plain(ListTokens(p.bytes));
    };
    Bytes abab;
    for (int i = 0; i < 20; ++i) abab.insert(abab.end(), {'a', 'b'});
    EXPECT_EQ(Describe(run(12, abab)),
              Describe({Literal('a'), Literal('b'), Literal('a'), Literal('b'), MatchOf(36, 4)}));
    EXPECT_EQ(Describe(run(12, Bytes(10, 0))), Describe({Literal(0), MatchOf(3, 3), MatchOf(3, 3), MatchOf(3, 3)}));

    std::vector<Token> run600{Literal('a'), Literal('a'), Literal('a')};
    run600.insert(run600.end(), 170, MatchOf(3, 3));
    run600.push_back(MatchOf(87, 3));
    EXPECT_EQ(Describe(run(12, Bytes(600, 'a'))), Describe(run600));
}

TEST(V1MatchFinder, StateBlockAfterA600ByteRun) {
    // Positions 0 and 2..599 fall into bank 7 (256 slots at t = 12), position
    // 1 (bytes 0, a, a) into bank 0.
    V1Encoder encoder(12, 14, 4000);
    encoder.WriteAll(Bytes(600, 'a'));
    encoder.Compress(4000);
    EXPECT_EQ(encoder.HeaderWord(1), 4096u + 600);       // clock
    EXPECT_EQ(encoder.HeaderWord(2), uint32_t{'a'});     // prevByte1
    EXPECT_EQ(encoder.HeaderWord(3), uint32_t{'a'});     // prevByte2
    EXPECT_EQ(encoder.BankFill(7), 599u % 256);
    EXPECT_EQ(encoder.BankFill(0), 1u);
    for (uint32_t b = 1; b < 16; ++b) {
        if (b != 7) {
            EXPECT_EQ(encoder.BankFill(b), 0u) << b;
        }
    }
    // Position 599 took slot (599 - 1) % 256 of bank 7; lastEntry names its first word.
    const uint32_t entry = 7 * 256 + 598 % 256;
    EXPECT_EQ(encoder.HeaderWord(4), 8 + 2 * entry);
    EXPECT_EQ(encoder.EntryWord(entry, 0), (4096u + 599) << 11);  // stamp, next 0
    EXPECT_EQ(encoder.EntryWord(entry, 1) >> 11, 0x16161u);        // key a, a, low nibble of a
}

// Three bytes XYZ at 0, a run of zeros, and XYZ again at `distance`.
std::vector<Token> RepeatAt(uint32_t distance) {
    Bytes input(distance + 3, 0);
    for (uint32_t at : {0u, distance}) {
        input[at] = 0x91;
        input[at + 1] = 0x37;
        input[at + 2] = 0xC4;
    }
    V1Encoder encoder(10, 12, 2000);
    encoder.WriteAll(input);
    const V1Encoder::Packet p = encoder.Compress(4000);
    EXPECT_FALSE(p.bytes[1] & 0x80);
    EXPECT_EQ(p.consumed, input.size());
    return Plain(ListTokens(p.bytes));
}

TEST(V1MatchFinder, DistanceLimitIs2PowTableLogMinus11) {
    const std::vector<Token> found = RepeatAt(1013);
    EXPECT_EQ(Describe({found.back()}), Describe({MatchOf(3, 1013)}));
    const std::vector<Token> notFound = RepeatAt(1014);
    ASSERT_GE(notFound.size(), 3u);
    EXPECT_EQ(Describe({notFound.end() - 3, notFound.end()}), Describe({Literal(0x91), Literal(0x37), Literal(0xC4)}));
    for (const Token& t : notFound) EXPECT_LT(t.distance, 1014u);
}

// A stream of text-like data with repeats at many distances.
Bytes MixedStream(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    static const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta ", "eta ", "theta "};
    Bytes out;
    while (out.size() < n) {
        const uint32_t kind = rng() % 10;
        if (kind < 6) {
            const char* w = words[rng() % 8];
            out.insert(out.end(), w, w + std::strlen(w));
        } else if (kind < 8) {
            out.push_back(static_cast<uint8_t>(rng()));
        } else if (out.size() > 100) {
            const size_t from = out.size() - 1 - rng() % std::min<size_t>(out.size() - 1, 2000);
            const size_t len = 3 + rng() % 60;
            for (size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
        }
    }
    out.resize(n);
    return out;
}

TEST(V1MatchFinder, RebasingTheClockChangesNoPacket) {
    // Two encoders of the same stream, one started with its clock 5000
    // further on: they rebase at different calls but write the same packets.
    const Bytes input = MixedStream(60000, 21);
    V1Encoder a(10, 12, 1000);
    V1Encoder b(10, 12, 1000);
    PutLe32(b.window().base + b.window().size + 4, 1024 + 5000);  // clock word of the header
    size_t fromA = 0, fromB = 0;
    int rebasesA = 0;
    V1Decoder decoder(12);
    Bytes out;
    while (a.window().readPos != input.size()) {
        fromA = a.Write(input, fromA);
        fromB = b.Write(input, fromB);
        const uint32_t clockBefore = a.HeaderWord(1);
        const V1Encoder::Packet pa = a.Compress(500);
        const V1Encoder::Packet pb = b.Compress(500);
        ASSERT_EQ(ToHex(pa.bytes), ToHex(pb.bytes)) << "at " << a.window().readPos;
        if (a.HeaderWord(1) < clockBefore) {
            ++rebasesA;
            EXPECT_EQ(clockBefore - 14336 + pa.consumed, a.HeaderWord(1));
            // Every surviving entry is younger than 2^t; the others are cleared.
            for (uint32_t e = 0; e < 1024; ++e) {
                const uint32_t word = a.EntryWord(e, 0);
                if (word != 0) {
                    EXPECT_GE((word >> 11) + 1024, clockBefore - 14336) << e;
                }
            }
        }
        ASSERT_NE(decoder.Expand(pa.bytes), nullptr);
        const Bytes taken = decoder.Take();
        out.insert(out.end(), taken.begin(), taken.end());
    }
    EXPECT_GE(rebasesA, 3);
    EXPECT_EQ(out, input);
}

}  // namespace
}  // namespace nuvreduc::test::v1
