// fast_parse.cpp - the fast level's probes and parse
//
// Each position the parse chooses a token at is entered into three tables
// of heads alone (no links): a two-way bucket by a hash of its four bytes,
// a head by a hash of its three, and a head by its two bytes themselves.
// What they held are the position's candidates: the last two positions in
// the bucket, the nearest three-byte repeat and the nearest repeat of the
// two bytes.  Their first eight bytes are compared at once and the longest
// repeat taken (four bytes or more, else three, else a short match within
// its reach, else a literal); one that repeats all eight is grown on.  On
// binary input the short and three-byte matches are much of what a deeper
// search finds, and the bucket's second place most of the rest.
//
// A position repeating the one just before it (a run of one byte) does not
// take its entry's place: the entry then stays at the run's start, which
// is a candidate at distance 2 and more, where the position before is at
// distance 1, which no match may use.
//
// The positions a token covers enter too, as their own candidates are not
// needed: the first kEnteredHead and the last kEnteredTail of each token
// (entering every position of long repeats costs more time than the
// repeats that start inside them give back).  The two after a token's
// first enter whether the token covers them or not, an uncovered one
// into spare slots that nothing reads, and the choice of the shorter tokens
// is made with selects: how long the next token is, and which of them it
// is, is hard to predict, and a branch on it would often go the wrong way.
// Each token goes into the packet as it is chosen.
#include "fast_parse.h"

#include <string.h>

#include <algorithm>
#include <bit>

#include "level_state.h"
#include "token_cost.h"

namespace nuvreduc::levels {

namespace {

// A three-byte match always costs fewer bits than its literals, so the
// nearest three-byte repeat is taken whenever nothing longer repeats.
static_assert(v1::LengthPartOf(3).width + v1::DistancePartOf(1u << 15).width < 3 * kLiteralBits);

// Bytes of each candidate compared at once; one that repeats them all is
// grown on.
constexpr uint32_t kCompared = 8;

// The positions of a token that enter the tables: its first kEnteredHead
// and its last kEnteredTail.
constexpr uint32_t kEnteredHead = 16;
constexpr uint32_t kEnteredTail = 8;

// How far back of `from` the position with the stored low bits lies.
uint32_t Back(uint32_t from, uint16_t stored) { return (from - stored) & 0xFFFF; }

// Of two values, `a` where `which` is set, `b` elsewhere (a mask of all or
// no bits).
uint16_t Pick(uint16_t which, uint16_t a, uint16_t b) { return static_cast<uint16_t>((a & which) | (b & ~which)); }

// The candidates of a position: distances back, unchecked.
struct Candidates {
    uint32_t d4;
    uint32_t d4b;
    uint32_t d3;
    uint32_t d2;
};

// The three tables and the ring, copied out of the finder: the packet's
// stores cannot reach a local, so its fields stay in registers.
class FastTables {
public:
    explicit FastTables(const MatchFinder& f)
        : f_(f), head_(f.head), head3_(f.head3), short_(f.shortHead), hashShift_(f.hashShift) {}

    const MatchFinder& Finder() const { return f_; }

    // The eight (four) bytes at p, in the order of a little-endian load:
    // the ring's first eight bytes are copied behind its end (see
    // ParseAndWriteFast), so no load wraps.
    uint64_t Bytes8(uint32_t p) const { return LoadLE64(f_.ring + (p & f_.mask)); }
    uint32_t Bytes4(uint32_t p) const { return LoadLE32(f_.ring + (p & f_.mask)); }

    // Enters j (whose four bytes are `here`) and returns what its slots held.
    Candidates Swap(uint32_t j, uint32_t here) {
        const Slots s = SlotsOf(here);
        const uint16_t e4 = s.bucket[0], e4b = s.bucket[1], e3 = *s.head3, e2 = *s.pair;
        const Candidates c{Back(j, e4), Back(j, e4b), Back(j, e3), Back(j, e2)};
        const auto low = static_cast<uint16_t>(j);
        const auto run4 = static_cast<uint16_t>(0u - static_cast<uint32_t>(c.d4 == 1));
        s.bucket[0] = Pick(run4, e4, low);
        s.bucket[1] = Pick(run4, e4b, e4);
        *s.head3 = c.d3 == 1 ? e3 : low;
        *s.pair = c.d2 == 1 ? e2 : low;
        return c;
    }

    // Enters p if `covered`, and else into `spare`, four slots that stand
    // in for its own.
    void EnterIf(uint32_t p, bool covered, uint16_t* spare) {
        const Slots real = SlotsOf(Bytes4(p));
        Put({covered ? real.bucket : spare, covered ? real.head3 : spare + 2, covered ? real.pair : spare + 3}, p);
    }

    void Enter(uint32_t p) { Put(SlotsOf(Bytes4(p)), p); }

    // Enters the positions of the token of `length` at j that follow j, by
    // their offsets in the token (positions are running values that wrap,
    // offsets do not): the two after j in any case, into `spare` where the
    // token does not cover them, then the rest of its first kEnteredHead
    // and its last kEnteredTail.
    void EnterCovered(uint32_t j, uint32_t length, uint16_t* spare) {
        EnterIf(j + 1, length > 1, spare);
        EnterIf(j + 2, length > 2, spare);
        if (length <= 3) return;
        const uint32_t headEnd = std::min(length, kEnteredHead);
        const uint32_t tailStart = std::max(headEnd, length - std::min(length, kEnteredTail));
        for (uint32_t k = 3; k < headEnd; ++k) Enter(j + k);
        for (uint32_t k = tailStart; k < length; ++k) Enter(j + k);
    }

private:
    static constexpr uint32_t kMultiplier = 2654435761u;

    struct Slots {
        uint16_t* bucket;  // two places, the newer first
        uint16_t* head3;
        uint16_t* pair;
    };

    static void Put(const Slots& s, uint32_t p) {
        const auto low = static_cast<uint16_t>(p);
        s.bucket[1] = s.bucket[0];
        s.bucket[0] = low;
        *s.head3 = low;
        *s.pair = low;
    }

    Slots SlotsOf(uint32_t here) const {
        return {&head_[((here * kMultiplier) >> hashShift_) & ~1u],
                &head3_[((here << 8) * kMultiplier) >> (32 - kHash3Log)], &short_[here & 0xFFFF]};
    }

    MatchFinder f_;
    uint16_t* head_;
    uint16_t* head3_;
    uint16_t* short_;
    uint32_t hashShift_;
};

// A match of kCompared bytes or more.
struct LongMatch {
    uint32_t length;
    uint32_t distance;
};

// Of the candidates at j that repeat all kCompared bytes (`first`, the
// bucket's second place where l4b says so, the nearest three-byte repeat
// where l3 does), the one that grows longest up to the pending input's end,
// the first on a tie.  A candidate is grown only if it repeats the byte just
// past the longest so far, as it must to be longer.
LongMatch LongestGrown(const MatchFinder& f, uint32_t j, uint32_t first, const Candidates& c, uint32_t l4b,
                       uint32_t l3) {
    const uint32_t limit = std::min(f.end - j, v1::kMaxMatchLength);
    auto grown = [&](uint32_t d) {
        return kCompared + f.MatchLength(j - d + kCompared, j + kCompared, limit - kCompared);
    };
    LongMatch best{grown(first), first};
    auto tryLonger = [&](uint32_t repeats, uint32_t d) {
        if (repeats != kCompared || d == best.distance || f.Byte(j - d + best.length) != f.Byte(j + best.length))
            return;
        if (const uint32_t other = grown(d); other > best.length) best = {other, d};
    };
    tryLonger(l4b, c.d4b);
    tryLonger(l3, c.d3);
    return best;
}

// One token's bits, width and length, for the one Put of the shorter tokens.
struct SmallToken {
    uint32_t bits;
    uint32_t width;
    uint32_t length;
};

// The token at a position whose candidates repeat fewer than kCompared
// bytes: a match of the `length` (3 to 7) bytes at `distance`, else a short
// match at d2 where its two bytes repeat (l2), else the literal `byte`.
SmallToken SmallTokenOf(uint32_t length, uint32_t distance, uint32_t l2, uint32_t d2, uint8_t byte) {
    const bool match = length >= 3;
    const bool shortMatch = !match && l2 >= 2;
    const v1::FieldBits lengthPart = v1::MatchLengthPart(std::max(length, 3u));
    const v1::FieldBits distancePart = v1::DistancePartOf(std::max(distance, 2u));
    const v1::FieldBits shortPart = v1::ShortMatchPartOf(std::max(d2, 2u));
    SmallToken s{uint32_t{byte} << v1::kIsMatchBits, kLiteralBits, 1};
    s = shortMatch ? SmallToken{shortPart.bits, shortPart.width, 2} : s;
    return match ? SmallToken{lengthPart.bits | distancePart.bits << lengthPart.width,
                              lengthPart.width + distancePart.width, length}
                 : s;
}

}  // namespace

v1::CodedBody ParseAndWriteFast(MatchFinder& finder, uint32_t roomBits, uint8_t* body) {
    memcpy(finder.ring + finder.ringSize, finder.ring, kCompared);
    FastTables t(finder);
    const MatchFinder& f = t.Finder();
    uint16_t spare[4] = {};
    v1::BitWriter out(body);
    uint32_t bits = 0;
    uint32_t count = 0;
    uint32_t j = f.start;
    uint32_t next = j;  // where the last token ends
    bool full = false;
    // Reach(j) = min(history + j - start, 2^a), with the sum kept as one
    // offset from j.
    const uint32_t historyFrom = f.history - f.start;
    while (f.end - j >= 4) {
        const uint64_t here = t.Bytes8(j);
        const Candidates c = t.Swap(j, static_cast<uint32_t>(here));
        if (count == v1::kMaxTokenCount) {
            full = true;
            break;
        }
        // d - 2 < within for the distances of 2 to reach (none while reach
        // is below 2), and the bytes each candidate repeats, up to 8 and
        // the pending input, or 0 where it lies out of reach: selects, not
        // branches.
        const uint32_t within = std::max(std::min(historyFrom + j, f.maxDistance), 1u) - 1;
        const uint32_t cap = std::min(f.end - j, kCompared);
        auto repeated = [&](uint32_t d, uint32_t below) {
            const uint32_t length = std::min<uint32_t>(std::countr_zero(t.Bytes8(j - d) ^ here) / 8, cap);
            return length & (0u - static_cast<uint32_t>(d - 2 < below));
        };
        const uint32_t l4 = repeated(c.d4, within);
        const uint32_t l4b = repeated(c.d4b, within);
        const uint32_t l3 = repeated(c.d3, within);
        const uint32_t l2 = repeated(c.d2, std::min(within, v1::kShortMatchMaxDistance - 1));
        // The longest, the first on a tie (the bucket's newer entry first).
        uint32_t length = l4;
        uint32_t distance = c.d4;
        distance = l4b > length ? c.d4b : distance;
        length = std::max(length, l4b);
        distance = l3 > length ? c.d3 : distance;
        length = std::max(length, l3);
        if (length == kCompared) {
            const LongMatch m = LongestGrown(f, j, distance, c, l4b, l3);
            length = m.length;
            distance = m.distance;
            const uint32_t width = MatchBits(length, distance);
            if (bits + width > roomBits) {
                full = true;
                break;
            }
            v1::PutMatch(out, length, distance);
            bits += width;
        } else {
            const SmallToken s = SmallTokenOf(length, distance, l2, c.d2, static_cast<uint8_t>(here));
            if (bits + s.width > roomBits) {
                full = true;
                break;
            }
            out.Put(s.bits, s.width);
            bits += s.width;
            length = s.length;
        }
        out.FlushBytes();
        ++count;
        next = j + length;
        t.EnterCovered(j, length, spare);
        j = next;
    }
    // The last positions, and any the last token covers, are not searched.
    if (!full) {
        for (j = next; j != f.end && count != v1::kMaxTokenCount && bits + kLiteralBits <= roomBits; ++j) {
            v1::PutLiteral(out, f.Byte(j));
            out.FlushBytes();
            bits += kLiteralBits;
            ++count;
        }
    }
    out.FlushFinal();
    return {body, (bits + 7) / 8, count, j - f.start};
}

}  // namespace nuvreduc::levels
