// parse.cpp - greedy, lazy and optimal parses of a level encoder
//
// Greedy and lazy parses weigh a candidate by the bits it saves against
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

#include <algorithm>

#include "token_cost.h"

namespace nuvreduc::levels {

namespace {

struct Choice {
    uint32_t length;  // 1: a literal
    uint32_t distance;
    int32_t gain;     // bits saved against literals
};

Choice BestAt(const MatchFinder& f, const LevelSettings& s, uint32_t j) {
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

uint32_t ParseGreedy(MatchFinder& f, const LevelSettings& s, bool lazy, uint32_t* tokens) {
    uint32_t count = 0;
    uint32_t j = f.start;
    while (j != f.end) {
        f.InsertUpTo(j);
        Choice c = BestAt(f, s, j);
        // Lazy: a literal here pays when the next position saves more.
        while (lazy && c.length > 1 && c.length < s.niceLength && f.end - j > 1) {
            f.InsertUpTo(j + 1);
            const Choice next = BestAt(f, s, j + 1);
            if (next.gain <= c.gain) break;
            tokens[count++] = kLiteralToken;
            ++j;
            c = next;
        }
        tokens[count++] = c.length == 1 ? kLiteralToken : TokenOf(c.length, c.distance);
        j += c.length;
    }
    return count;
}

uint32_t ParseOptimal(MatchFinder& f, const LevelSettings& s, uint32_t* parse, uint32_t* tokens) {
    const uint32_t n = f.end - f.start;
    uint32_t* price = parse;
    uint32_t* step = parse + n + 1;
    price[0] = 0;
    std::fill(price + 1, price + n + 1, UINT32_MAX);
    auto relax = [&](uint32_t to, uint32_t cost, uint32_t token) {
        if (cost < price[to]) {
            price[to] = cost;
            step[to] = token;
        }
    };
    uint32_t i = 0;
    while (i < n) {
        const uint32_t j = f.start + i;
        f.InsertUpTo(j);
        const uint32_t base = price[i];
        relax(i + 1, base + kLiteralBits, kLiteralToken);
        const uint32_t limit = std::min(n - i, v1::kMaxMatchLength);
        if (limit >= 2 && s.shortDepth != 0) {
            if (const uint32_t d = f.ShortDistance(j, s.shortDepth))
                relax(i + 2, base + ShortMatchBits(d), TokenOf(2, d));
        }
        uint32_t taken = 0;
        uint32_t covered = 2;  // lengths with an edge from a nearer candidate
        if (limit >= 3) {
            f.Candidates(j, s.chainDepth, limit, 2, [&](uint32_t length, uint32_t d) {
                if (length >= s.niceLength) {
                    taken = length;
                    relax(i + length, base + MatchBits(length, d), TokenOf(length, d));
                    return limit;
                }
                const uint32_t distanceBits = DistanceBits(d);
                for (uint32_t L = covered + 1; L <= length; ++L)
                    relax(i + L, base + LengthBits(L) + distanceBits, TokenOf(L, d));
                covered = length;
                return length;
            });
        }
        i += taken != 0 ? taken : 1;
    }
    // Walk the steps back from the end, then turn them round.
    uint32_t count = 0;
    for (uint32_t at = n; at != 0; at -= TokenLength(step[at])) tokens[count++] = step[at];
    std::reverse(tokens, tokens + count);
    return count;
}

}  // namespace nuvreduc::levels
