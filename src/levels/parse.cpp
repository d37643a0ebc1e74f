// parse.cpp - greedy and optimal parses of a level encoder (the fast
// level's is fast_parse.cpp)
//
// The greedy parse weighs a candidate by the bits it saves against
// literals (9 per byte less the match token's price).  The optimal parse is
// a shortest path over the positions of the pending input: a literal edge to
// the next position, a short-match edge two positions on, and, for each
// candidate of the three-byte chain, an edge for every length up to the
// candidate's, with the nearest candidate that reaches that length (chains
// run nearest first, so the first candidate to reach a length is the
// cheapest for it).  Prices are exact, so within the candidates found the
// path is the fewest bits for the whole input of the call.  A candidate of
// `niceLength` or more is taken as it is: the positions it covers are not
// searched, which bounds the time spent in long repeats.
#include "parse.h"

#include <string.h>

#include <algorithm>

#include "token_cost.h"

namespace nuvreduc::levels {

namespace {

struct Choice {
    uint32_t length;  // 1: a literal
    uint32_t distance;
    int32_t gain;     // bits saved against literals
};

// LengthBits without a branch: one loop over a candidate's lengths then
// ends once, where a loop per length class ends at each class, hard to
// predict.
constexpr uint32_t LengthBitsOfClass(uint32_t length) {
    constexpr uint32_t k3 = v1::LengthPartOf(3).width;
    constexpr uint32_t kExt3 = v1::LengthPartOf(v1::kLengthExt3Base).width;
    constexpr uint32_t kExt5 = v1::LengthPartOf(v1::kLengthExt5Base).width;
    constexpr uint32_t kExt8 = v1::LengthPartOf(v1::kLengthExt8Base).width;
    constexpr uint32_t kRaw = v1::LengthPartOf(v1::kLengthRawFirst).width;
    return k3 + (length >= v1::kLengthExt3Base) * (kExt3 - k3) + (length >= v1::kLengthExt5Base) * (kExt5 - kExt3) +
           (length >= v1::kLengthExt8Base) * (kExt8 - kExt5) + (length >= v1::kLengthRawFirst) * (kRaw - kExt8);
}
static_assert(LengthBitsOfClass(4) == v1::LengthPartOf(4).width &&
              LengthBitsOfClass(v1::kLengthExt5Base - 1) == v1::LengthPartOf(v1::kLengthExt5Base - 1).width &&
              LengthBitsOfClass(v1::kLengthRawFirst - 1) == v1::LengthPartOf(v1::kLengthRawFirst - 1).width &&
              LengthBitsOfClass(v1::kMaxMatchLength) == v1::LengthPartOf(v1::kMaxMatchLength).width);

Choice BestAt(MatchFinder& f, const LevelSettings& s, uint32_t j) {
    Choice best{1, 0, 0};
    const uint32_t limit = std::min(f.end - j, v1::kMaxMatchLength);
    if (limit >= 2 && s.shortDepth != 0) {
        if (const uint32_t d = f.ShortDistance(j, s.shortDepth))
            best = {2, d, static_cast<int32_t>(2 * kLiteralBits - ShortMatchBits(d))};
    }
    if (limit >= 3) {
        f.Candidates(j, s.chainDepth, limit, 2, [&](uint32_t length, uint32_t d) {
            const int32_t gain = static_cast<int32_t>(length * kLiteralBits - MatchBits(length, d));
            if (gain > best.gain) best = {length, d, gain};
            return length >= s.niceLength ? limit : length;
        });
    }
    return best;
}

}  // namespace

uint32_t ParseGreedy(MatchFinder& f, const LevelSettings& s, uint32_t budget, uint32_t* tokens) {
    uint32_t count = 0;
    uint32_t bits = 0;
    uint32_t j = f.start;
    while (j != f.end && bits <= budget) {
        f.InsertUpTo(j);
        const Choice c = BestAt(f, s, j);
        const uint32_t token = c.length == 1 ? kLiteralToken : TokenOf(c.length, c.distance);
        tokens[count++] = token;
        bits += TokenBits(token);
        j += c.length;
    }
    return count;
}

uint32_t ParseOptimal(MatchFinder& finder, const LevelSettings& s, uint32_t budget, uint32_t* parse,
                      uint32_t* tokens) {
    // A copy of the finder that no store can reach, so that its fields stay
    // in registers across the stores into the parse; of its fields only
    // insertedTo changes, and it goes back at the end.
    MatchFinder f = finder;
    const uint32_t n = f.end - f.start;
    // Price and step of a position in one word (price in the low half): an
    // edge's test and its update are one load and one store, and the choice
    // between old and new is a select, not a branch, since whether an edge
    // improves on what a position has is hard to predict.
    // (The words are copied in and out with memcpy: the block promises no
    // alignment of eight.)
    auto load = [parse](uint32_t at) {
        uint64_t v;
        memcpy(&v, parse + 2 * at, sizeof v);
        return v;
    };
    auto store = [parse](uint32_t at, uint64_t v) { memcpy(parse + 2 * at, &v, sizeof v); };
    store(0, 0);
    for (uint32_t at = 1; at <= n; ++at) store(at, UINT32_MAX);
    auto relax = [&](uint32_t to, uint32_t cost, uint32_t token) {
        const uint64_t old = load(to);
        // A mask, not a conditional: the compiler keeps it free of branches.
        const uint64_t take = 0 - uint64_t{cost < static_cast<uint32_t>(old)};
        store(to, ((uint64_t{token} << 32 | cost) & take) | (old & ~take));
    };
    auto priceOf = [&](uint32_t at) { return static_cast<uint32_t>(load(at)); };
    auto stepOf = [&](uint32_t at) { return static_cast<uint32_t>(load(at) >> 32); };
    constexpr uint32_t kCheapestShortMatch = ShortMatchBits(2);
    // The path ends at the first position whose price passes the budget:
    // the packet's cut then lies on it, with the path up to there the
    // fewest bits to reach it, and few positions beyond the cut are entered.
    uint32_t i = 0;
    uint32_t last = n;
    while (i < n) {
        const uint32_t base = priceOf(i);
        if (base > budget) {
            last = i;
            break;
        }
        const uint32_t j = f.start + i;
        // Positions priced within two tokens of the room may fall beyond
        // the packet's cut: from the first of them on, none enters the tree.
        if (base + 2 * v1::kMaxTokenBits > budget && static_cast<int32_t>(f.enterEnd - j) > 0) f.enterEnd = j;
        f.InsertUpTo(j);
        relax(i + 1, base + kLiteralBits, kLiteralToken);
        const uint32_t limit = std::min(n - i, v1::kMaxMatchLength);
        // No short match can improve on a position two on that is already
        // reached as cheaply as the cheapest one would: its search is skipped.
        if (limit >= 2 && s.shortDepth != 0 && base + kCheapestShortMatch < priceOf(i + 2)) {
            if (const uint32_t d = f.ShortDistance(j, s.shortDepth))
                relax(i + 2, base + ShortMatchBits(d), TokenOf(2, d));
        }
        uint32_t taken = 0;
        uint32_t covered = 2;  // lengths with an edge from a nearer candidate
        // A position whose next one is already reached for no more bits is
        // not searched (level 9): a match of 4 bytes or more from here is
        // matched, for no more bits, by the same repeat one byte on, since
        // the length fields are flat across each class.
        const bool reached = s.skipReached && priceOf(i + 1) <= base;
        if (limit >= 3 && !reached) {
            f.Candidates(j, s.chainDepth, limit, 2, [&](uint32_t length, uint32_t d) {
                if (length >= s.niceLength) {
                    taken = length;
                    relax(i + length, base + MatchBits(length, d), TokenOf(length, d));
                    return limit;
                }
                const uint32_t cost = base + DistanceBits(d);
                for (uint32_t L = covered + 1; L <= length; ++L)
                    relax(i + L, cost + LengthBitsOfClass(L), TokenOf(L, d));
                covered = length;
                return length;
            });
        }
        i += taken != 0 ? taken : 1;
    }
    finder.insertedTo = f.insertedTo;
    finder.treeTo = f.treeTo;
    // Walk the steps back from the end, then turn them round.
    uint32_t count = 0;
    for (uint32_t at = last; at != 0;) {
        const uint32_t token = stepOf(at);
        tokens[count++] = token;
        at -= TokenLength(token);
    }
    std::reverse(tokens, tokens + count);
    return count;
}

}  // namespace nuvreduc::levels
