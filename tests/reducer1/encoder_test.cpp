// Version 1 encoder: worked packets, the coded or stored choice, the room
// rule, the capacity and pending limits, and a step-by-step reference
// encoder that the module must match packet for packet and word for word.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "v1_harness.h"

namespace nuvreduc::test::v1 {
namespace {

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// The encoder exactly as the format describes it, one step at a time: one
// insertion per position with its five writes, one probe per token, the
// extension following the links, a bit writer that appends one bit at a
// time, and the stored fallback.  It keeps its own table and reads the
// input by stream offset (the two bytes before the stream count as 0), so
// that the module's packets and its whole block can be compared with it
// after every call.
class ReferenceEncoder {
public:
    explicit ReferenceEncoder(uint32_t tableLog)
        : t_(tableLog), slots_(1u << (tableLog - 4)), words_(2u << tableLog), clock_(1u << tableLog) {}

    // One call on `pending` stream bytes from offset u on.
    Bytes Compress(const Bytes& stream, uint32_t u, uint32_t pending, uint32_t capacity, uint32_t* consumed) {
        stream_ = &stream;
        Rebase();
        const uint32_t end = u + pending, stored = std::min(pending, capacity - 2);
        bits_.clear();
        uint32_t j = u, tokens = 0;
        while (j != end && static_cast<int>(2 + bits_.size() / 8) < static_cast<int>(capacity) - 8) {
            ++tokens;
            uint32_t distance = 0, follow = 0, expect = 0;
            if (end - j < 3 || !Find(j, &distance, &follow, &expect)) {
                Insert(j);
                Put(0, 1);
                Put(At(j, 0), 8);
                ++j;
                continue;
            }
            Insert(j), Insert(j + 1), Insert(j + 2);
            uint32_t k = j + 3;
            while (k != end && k - j < 8191) {
                const uint32_t e = BankOf(k) * slots_ + follow;
                if (words_[2 * e] >> 11 != expect || words_[2 * e + 1] >> 11 != KeyOf(k)) break;
                follow = words_[2 * e] & 0x7FF;
                ++expect;
                Insert(k++);
            }
            PutMatch(k - j, distance);
            j = k;
        }
        const uint32_t bytes = static_cast<uint32_t>((bits_.size() + 7) / 8);
        Bytes packet;
        if (j - u < stored || bytes > stored) {
            for (; j != u + stored; ++j) Insert(j);
            packet = {static_cast<uint8_t>(0xFFFF - stored), static_cast<uint8_t>((0xFFFF - stored) >> 8)};
            for (uint32_t p = u; p != u + stored; ++p) packet.push_back(static_cast<uint8_t>(At(p, 0)));
        } else {
            packet = {static_cast<uint8_t>(tokens), static_cast<uint8_t>(tokens >> 8)};
            for (uint32_t b = 0; b < bytes; ++b) {
                uint32_t byte = 0;
                for (uint32_t i = 0; i < 8 && 8 * b + i < bits_.size(); ++i) byte |= uint32_t{bits_[8 * b + i]} << i;
                packet.push_back(static_cast<uint8_t>(byte));
            }
        }
        *consumed = j - u;
        prev1_ = At(j, 1);
        prev2_ = At(j, 2);
        return packet;
    }

    uint32_t HeaderWord(uint32_t index) const {
        const uint32_t header[8] = {t_, clock_, prev1_, prev2_, last_, nextScratch_, 0, 0};
        return header[index];
    }
    uint32_t EntryWord(uint32_t entry, uint32_t word) const { return words_[2 * entry + word]; }
    uint32_t BankFill(uint32_t bank) const { return fill_[bank]; }

private:
    // The byte `back` positions before stream offset p.
    uint32_t At(uint32_t p, uint32_t back) const { return p < back ? 0 : (*stream_)[p - back]; }
    uint32_t KeyOf(uint32_t p) const { return At(p, 2) | At(p, 1) << 8 | (At(p, 0) & 15) << 16; }
    uint32_t BankOf(uint32_t p) const {
        const uint32_t x = At(p, 2) ^ At(p, 1) ^ At(p, 0);
        return ((x >> 4) ^ x) & 15;
    }
    uint32_t BucketOf(uint32_t y) const { return (y ^ (y >> 11)) & (slots_ - 1); }

    void Insert(uint32_t p) {
        const uint32_t y = KeyOf(p), b = BankOf(p), s = fill_[b];
        fill_[b] = (s + 1) & (slots_ - 1);
        const uint32_t e = b * slots_ + s;
        words_[2 * e] = clock_ << 11;
        words_[2 * e + 1] = y << 11 | (words_[2 * e + 1] & 0x7FF);
        (last_ == 5 ? nextScratch_ : words_[last_ - 8]) |= s;
        last_ = 8 + 2 * e;
        const uint32_t h = b * slots_ + BucketOf(y);
        words_[2 * h + 1] = (words_[2 * h + 1] & ~0x7FFu) | s;
        ++clock_;
    }

    bool Find(uint32_t j, uint32_t* distance, uint32_t* follow, uint32_t* expect) const {
        const uint32_t q = KeyOf(j + 2), b = BankOf(j + 2);
        const uint32_t e = b * slots_ + (words_[2 * (b * slots_ + BucketOf(q)) + 1] & 0x7FF);
        if (words_[2 * e + 1] >> 11 != q) return false;
        const uint32_t stamp = words_[2 * e] >> 11;
        *distance = clock_ - stamp + 2;
        if (*distance >= (1u << t_) - 10) return false;
        *follow = words_[2 * e] & 0x7FF;
        *expect = stamp + 1;
        return true;
    }

    void Rebase() {
        if (clock_ <= 15u << t_) return;
        const uint32_t limit = (clock_ - (1u << t_)) << 11;
        for (uint32_t e = 0; e < (1u << t_); ++e)
            words_[2 * e] = words_[2 * e] > limit ? words_[2 * e] - ((14u << t_) << 11) : 0;
        clock_ -= 14u << t_;
    }

    void Put(uint32_t value, uint32_t width) {
        for (uint32_t i = 0; i < width; ++i) bits_.push_back((value >> i) & 1);
    }
    void PutMatch(uint32_t length, uint32_t distance) {
        Put(1, 1);
        if (length <= 4) {
            Put(length - 2, 2);
        } else {
            Put(3, 2);
            if (length <= 11) {
                Put(length - 5, 3);
            } else if (Put(7, 3), length <= 42) {
                Put(length - 12, 5);
            } else if (Put(31, 5), length <= 297) {
                Put(length - 43, 8);
            } else {
                Put(255, 8);
                Put(length, 13);
            }
        }
        const uint32_t v = distance - 1;
        uint32_t h = 31;
        while (!(v >> h)) --h;
        Put(h, 4);
        Put(v - (1u << h), h);
    }

    uint32_t t_, slots_;
    std::vector<uint32_t> words_;
    uint32_t fill_[16] = {};
    uint32_t clock_, prev1_ = 0, prev2_ = 0, last_ = 5, nextScratch_ = 0;
    const Bytes* stream_ = nullptr;
    std::vector<uint8_t> bits_;
};

// A stream of pieces that exercise the match finder: words of a small
// vocabulary, runs of one byte (some longer than a match may be), copies of
// earlier stretches from near and far with a byte changed here and there,
// and random bytes.
Bytes MixedStream(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    const char* const words[] = {"the ", "of ", "and ", "<tag>", "</tag>", "attribute=\"", "\n", "000", "ab"};
    Bytes out;
    while (out.size() < n) {
        switch (rng() % 8) {
            case 0: out.insert(out.end(), rng() % 3 ? rng() % 40 + 1 : rng() % 20000 + 1, static_cast<uint8_t>(rng()));
                    break;
            case 1: for (uint32_t i = rng() % 300; i != 0; --i) out.push_back(static_cast<uint8_t>(rng())); break;
            case 2: case 3: if (!out.empty()) {
                const size_t from = out.size() - 1 - rng() % std::min<size_t>(out.size(), rng() % 2 ? 300 : 40000);
                const size_t length = rng() % 4 ? rng() % 64 + 1 : rng() % 10000 + 1;
                for (size_t i = 0; i < length; ++i) out.push_back(rng() % 500 ? out[from + i] : static_cast<uint8_t>(rng()));
                break;
            }
            [[fallthrough]];
            default: for (uint32_t i = rng() % 60; i != 0; --i) {
                const std::string w = words[rng() % std::size(words)];
                out.insert(out.end(), w.begin(), w.end());
            }
        }
    }
    out.resize(n);
    return out;
}

// Fresh block, tableLog 12, windowLog 14, maxPacket 2000 (limitPos 6000).
struct WorkedCase {
    const char* what;
    Bytes input;
    uint32_t capacity;
    std::vector<std::string> packets;  // hex, in order
    uint32_t readPosAfter;
};

class V1WorkedEncoding : public ::testing::TestWithParam<WorkedCase> {};

TEST_P(V1WorkedEncoding, WritesExactPackets) {
    const WorkedCase& c = GetParam();
    V1Encoder encoder(12, 14, 2000);
    EXPECT_EQ(encoder.window().limitPos, 6000u);
    encoder.WriteAll(c.input);
    for (const std::string& hex : c.packets) EXPECT_EQ(ToHex(encoder.Compress(c.capacity).bytes), ToHex(FromHex(hex)));
    EXPECT_EQ(encoder.window().readPos, c.readPosAfter);
    EXPECT_EQ(encoder.window().limitPos, 6000 + c.readPosAfter);
    EXPECT_EQ(encoder.window().writePos, c.input.size());
}

const std::string kHello = "hello world, hello world";

INSTANTIATE_TEST_SUITE_P(
    Table, V1WorkedEncoding,
    ::testing::Values(
        WorkedCase{"nothing pending", {}, 100, {"00 00"}, 0},
        WorkedCase{"one byte is stored", FromText("a"), 100, {"FE FF 61"}, 1},
        WorkedCase{"abc four times", FromText("abcabcabcabc"), 100, {"06 00 C2 88 19 5B 58 58 00"}, 12},
        WorkedCase{"capacity 2: the empty coded packet", FromText("abc"), 2, {"00 00", "00 00"}, 0},
        WorkedCase{"capacity 10: no token starts", FromText(kHello), 10,
                   {"F7 FF 68 65 6C 6C 6F 20 77 6F", "F7 FF 72 6C 64 2C 20 68 65 6C", "F7 FF 6C 6F 20 77 6F 72 6C 64",
                    "00 00"},
                   24},
        WorkedCase{"capacity 11: one literal, still stored", FromText(kHello), 11,
                   {"F6 FF 68 65 6C 6C 6F 20 77 6F 72"}, 9},
        WorkedCase{"ten zeros", Bytes(10, 0), 100, {"04 00 00 16 16 16 00"}, 10}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(V1Encoder, ARunOf5000WithCapacity100) {
    V1Encoder encoder(12, 13, 2000);
    encoder.WriteAll(Bytes(5000, 0x61));
    const V1Encoder::Packet first = encoder.Compress(100);
    EXPECT_EQ(first.bytes.size(), 93u);
    EXPECT_EQ(first.consumed, 264u);
    EXPECT_FALSE(first.bytes[1] & 0x80);
    const V1Encoder::Packet second = encoder.Compress(100);
    EXPECT_EQ(second.bytes.size(), 90u);
    EXPECT_EQ(second.consumed, 4736u);
    std::vector<Token> expected(83, MatchOf(3, 3));
    expected.push_back(MatchOf(4487, 3));
    std::vector<Token> tokens = ListTokens(second.bytes);
    for (Token& t : tokens) t.bits = t.lengthBits = 0;
    EXPECT_EQ(Describe(tokens), Describe(expected));
    EXPECT_EQ(ListTokens(second.bytes).back().lengthBits, 32u);  // lengthRaw13

    V1Decoder decoder(13);
    ASSERT_NE(decoder.Expand(first.bytes), nullptr);
    ASSERT_NE(decoder.Expand(second.bytes), nullptr);
    EXPECT_EQ(decoder.Take(), Bytes(5000, 0x61));
}

TEST(V1Encoder, RandomBytesAreStoredAndStillFoundLater) {
    V1Encoder encoder(12, 14, 2000);
    const Bytes random = RandomBytes(500, 3);
    encoder.WriteAll(random);
    for (uint32_t capacity : {202u, 202u, 202u}) {
        const uint32_t pending = encoder.window().writePos - encoder.window().readPos;
        const V1Encoder::Packet p = encoder.Compress(capacity);
        const uint32_t J = std::min(pending, capacity - 2);
        EXPECT_EQ(p.consumed, J);
        EXPECT_EQ(p.bytes.size(), J + 2);
        EXPECT_EQ(p.bytes[0] | p.bytes[1] << 8, 0xFFFF - J);
    }
    // The same 500 bytes again: one match from the first token on, at distance 500.
    encoder.WriteAll(random);
    const V1Encoder::Packet again = encoder.Compress(100);
    const std::vector<Token> tokens = ListTokens(again.bytes);
    ASSERT_FALSE(tokens.empty());
    EXPECT_TRUE(tokens[0].isMatch);
    EXPECT_EQ(tokens[0].distance, 500u);
    EXPECT_EQ(again.consumed, 500u);
}

TEST(V1Encoder, StoredPacketAcrossTheRingEndKeepsTheOrder) {
    V1Encoder encoder(10, 10, 400);  // ring of 1024, 1024 pending at most
    const Bytes random = RandomBytes(1900, 9);
    size_t from = encoder.Write(random);
    uint32_t at = 0;
    while (at < random.size()) {
        const V1Encoder::Packet p = encoder.Compress(302);
        ASSERT_TRUE(p.bytes[1] & 0x80);
        EXPECT_EQ(Bytes(p.bytes.begin() + 2, p.bytes.end()), Bytes(random.begin() + at, random.begin() + at + p.consumed));
        at += p.consumed;
        from = encoder.Write(random, from);
    }
}

TEST(V1Encoder, ALongRunIsCappedAt8191PerMatch) {
    V1Encoder encoder(10, 15, 8000);
    encoder.WriteAll(Bytes(20000, 0x5A));
    V1Decoder decoder(15);
    Bytes out;
    uint32_t longest = 0;
    while (encoder.window().readPos != 20000) {
        const V1Encoder::Packet p = encoder.Compress(8000);
        for (const Token& t : ListTokens(p.bytes)) longest = std::max(longest, t.length);
        ASSERT_NE(decoder.Expand(p.bytes), nullptr);
        const Bytes taken = decoder.Take();
        out.insert(out.end(), taken.begin(), taken.end());
    }
    EXPECT_EQ(longest, 8191u);
    EXPECT_EQ(out, Bytes(20000, 0x5A));
}

TEST(V1Encoder, CapacityBelow2WritesAndConsumesNothing) {
    for (uint32_t capacity : {0u, 1u}) {
        V1Encoder encoder(10, 12, 1000);
        encoder.WriteAll(FromText("abcabcabc"));
        const RingWindow before = encoder.window();
        const uint32_t clock = encoder.HeaderWord(1);
        const V1Encoder::Packet p = encoder.Compress(capacity);
        EXPECT_EQ(p.consumed, 0u);
        EXPECT_TRUE(p.bytes.empty());
        EXPECT_EQ(std::memcmp(&before, &encoder.window(), sizeof before), 0);
        EXPECT_EQ(encoder.HeaderWord(1), clock);
    }
}

TEST(V1Encoder, TableLogTheSizingRefusesStoresEveryPacket) {
    // No block size exists for these (QueryEncoderSize answers 0), so the
    // host sized the block itself (here 2^tableLog entries for 9, the
    // header and a few for the others).  Repeats that a table would find
    // still go stored, no entry is touched and the peer expands the input.
    constexpr uint32_t kWindowLog = 12;
    for (uint32_t tableLog : {9u, 16u, 31u}) {
        ASSERT_EQ(Procs().QueryEncoderSize(REDUCER_V1, tableLog, kWindowLog), 0u);
        const uint32_t tableBytes = 8u << (tableLog < 16 ? tableLog : 4);
        ZeroedBlock block((1u << kWindowLog) + tableBytes + 64);
        RingWindow window{};
        Procs().InitEncoder(REDUCER_V1, &window, tableLog, kWindowLog, block.data(), 1000);
        const Bytes input = FromText("abcabcabcabcabcabcabcabcabcabc");
        for (uint8_t byte : input) window.base[window.writePos++ & window.mask] = byte;
        Bytes packet(1000);
        PacketBuffer pb{};
        pb.data = packet.data();
        pb.capacity = 1000;
        ASSERT_EQ(Procs().Compress(REDUCER_V1, &window, &pb), input.size()) << tableLog;
        packet.resize(pb.length);
        EXPECT_EQ(packet.size(), 2 + input.size()) << tableLog;
        EXPECT_EQ(packet[0] | packet[1] << 8, 0xFFFF - input.size()) << tableLog;  // stored
        const uint8_t* table = block.data() + (1u << kWindowLog) + 32;
        EXPECT_TRUE(std::all_of(table, table + tableBytes, [](uint8_t b) { return b == 0; })) << tableLog;
        V1Decoder decoder(kWindowLog);
        ASSERT_NE(decoder.Expand(packet), nullptr);
        EXPECT_EQ(decoder.Take(), input) << tableLog;
    }
}

TEST(V1Encoder, CapacityAbove32769IsUsedAs32769) {
    // Without the cap a stored packet could carry more than 32767 bytes and
    // its header would lose bit 15: the peer would read it as coded.  The
    // interface names the cap.
    static_assert(NUVREDUC_V1_MAX_CAPACITY == 32769);
    for (uint32_t capacity : {32769u, 32770u, 40000u, 65535u}) {
        V1Encoder encoder(15, 16, 30000);
        const Bytes random = RandomBytes(65536, capacity);
        encoder.WriteAll(random);
        const V1Encoder::Packet p = encoder.Compress(capacity);
        EXPECT_EQ(p.bytes.size(), 32769u) << capacity;
        EXPECT_EQ(p.bytes[0] | p.bytes[1] << 8, 0x8000) << capacity;  // stored, 32767 bytes
        EXPECT_EQ(p.consumed, 32767u);
        V1Decoder decoder(15);
        ASSERT_NE(decoder.Expand(p.bytes), nullptr);
        EXPECT_EQ(decoder.Take(), Bytes(random.begin(), random.begin() + 32767));
    }
}

TEST(V1Encoder, MoreThanSizePendingCodesSizeBytesAndLeavesTheRest) {
    // An overrun ring: writePos is 300 past readPos + size.  The call codes
    // the first `size` positions only and leaves the rest pending.
    V1Encoder encoder(10, 10, 1000);
    const Bytes random = RandomBytes(1024, 5);
    encoder.WriteAll(random);
    encoder.window().writePos += 300;
    const V1Encoder::Packet p = encoder.Compress(2000);
    EXPECT_EQ(p.consumed, 1024u);
    EXPECT_EQ(encoder.window().writePos - encoder.window().readPos, 300u);
    V1Decoder decoder(10);
    ASSERT_NE(decoder.Expand(p.bytes), nullptr);
    EXPECT_EQ(decoder.Take(), random);
}

TEST(V1Encoder, PrevBytesCarryAcrossCalls) {
    // "ab" then "cabcab...": the key of the first position of the second call
    // is formed from the two bytes the first call consumed.
    V1Encoder encoder(12, 14, 2000);
    encoder.WriteAll(FromText("ab"));
    EXPECT_EQ(ToHex(encoder.Compress(100).bytes), "FD FF 61 62");
    EXPECT_EQ(encoder.HeaderWord(2), uint32_t{'b'});
    EXPECT_EQ(encoder.HeaderWord(3), uint32_t{'a'});
    encoder.WriteAll(FromText("cabcabcabc"));
    const std::vector<Token> tokens = ListTokens(encoder.Compress(100).bytes);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(Describe(tokens), Describe({Literal('c'), MatchOf(3, 3), MatchOf(3, 3), MatchOf(3, 3)}));
}

// Packet for packet and word for word against the reference: table sizes,
// rings smaller and larger than the runs of positions the encoder works
// out at a time, capacities from a single token's room to the largest,
// positions that wrap past 2^32, and streams long enough to rebase the clock.
TEST(V1Encoder, MatchesTheStepByStepReference) {
    const struct {
        uint32_t tableLog, windowLog, maxPacket, start;
        std::vector<uint32_t> capacities;
        size_t length;
    } cases[] = {
        {15, 10, 1000, 0, {1002}, 200000},
        {15, 12, 4000, 0xFFFFF000u, {4002}, 200000},
        {10, 10, 400, 0, {3, 11, 12, 40, 302, 1026}, 60000},
        {12, 14, 2000, 0x7FFFFFF0u, {100, 2000, 2002}, 100000},
        {10, 15, 10000, 0, {32769, 5000, 513}, 300000},
        {13, 16, 30000, 0xFFFFFFFFu, {32769, 20000}, 300000},
        {15, 15, 20000, 0, {32769, 1030}, 600000},
    };
    uint32_t seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tableLog " << c.tableLog << " windowLog " << c.windowLog);
        const Bytes stream = MixedStream(c.length, seed++);
        V1Encoder encoder(c.tableLog, c.windowLog, c.maxPacket, c.start);
        ReferenceEncoder reference(c.tableLog);
        size_t from = 0;
        for (uint32_t call = 0; encoder.window().readPos - c.start != stream.size(); ++call) {
            from = encoder.Write(stream, from);
            const uint32_t u = encoder.window().readPos - c.start;
            const uint32_t pending = encoder.window().writePos - encoder.window().readPos;
            const uint32_t capacity = c.capacities[call % c.capacities.size()];
            uint32_t consumed = 0;
            const Bytes expected = reference.Compress(stream, u, pending, capacity, &consumed);
            const V1Encoder::Packet p = encoder.Compress(capacity);
            ASSERT_EQ(ToHex(p.bytes), ToHex(expected)) << "call " << call << " at " << u;
            ASSERT_EQ(p.consumed, consumed);
            const bool whole = call % 64 == 0 || encoder.window().readPos - c.start == stream.size();
            for (uint32_t w = 0; w < 8; ++w) ASSERT_EQ(encoder.HeaderWord(w), reference.HeaderWord(w)) << w;
            for (uint32_t b = 0; b < 16; ++b) ASSERT_EQ(encoder.BankFill(b), reference.BankFill(b)) << b;
            for (uint32_t e = 0; whole && e < (1u << c.tableLog); ++e) {
                ASSERT_EQ(encoder.EntryWord(e, 0), reference.EntryWord(e, 0)) << "entry " << e;
                ASSERT_EQ(encoder.EntryWord(e, 1), reference.EntryWord(e, 1)) << "entry " << e;
            }
        }
    }
}

}  // namespace
}  // namespace nuvreduc::test::v1
