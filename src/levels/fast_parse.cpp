// fast_parse.cpp - the fast level's probes and parse
//
// The parse probes one two-way bucket of four-byte hashes, the nearest
// three-byte repeat and the nearest repeat of the two bytes per position,
// compares the candidates' bytes and takes the longest repeat at once (a
// short match only where nothing longer repeats: on binary input they are
// much of what a deeper search finds); every position it passes, inside
// matches too, enters the tables (fewer entries cost more in ratio than
// they save in time).
#include "fast_parse.h"

#include <algorithm>

#include "level_state.h"
#include "token_cost.h"

namespace nuvreduc::levels {

namespace {

struct FastChoice {
    uint32_t length;  // 1: a literal
    uint32_t distance;
};

// How far back of `from` the position with the stored low bits lies.
uint32_t Back(uint32_t from, uint16_t stored) { return (from - stored) & 0xFFFF; }

uint32_t BucketHashOf(const MatchFinder& f, uint32_t p) { return (f.Bytes4(p) * 2654435761u) >> f.hashShift; }
uint32_t Hash3Of(const MatchFinder& f, uint32_t p) { return ((f.Bytes4(p) << 8) * 2654435761u) >> (32 - kHash3Log); }

// The two-way buckets: the distances back to the last two positions whose
// four bytes hashed as j's do, j taking the first place.
uint32_t SwapBucket(MatchFinder& f, uint32_t j, uint32_t* older) {
    uint16_t* bucket = f.head + (BucketHashOf(f, j) & ~1u);
    const uint32_t d = Back(j, bucket[0]);
    *older = Back(j, bucket[1]);
    bucket[1] = bucket[0];
    bucket[0] = static_cast<uint16_t>(j);
    return d;
}

// The two-byte heads, without links: the distance back to the last
// position with j's two bytes, j taking its place.
uint32_t SwapShort(MatchFinder& f, uint32_t j) {
    uint16_t* const slot = &f.shortHead[f.Byte(j) | f.Byte(j + 1) << 8];
    const uint32_t d = Back(j, *slot);
    *slot = static_cast<uint16_t>(j);
    return d;
}

// The nearest-three table: the distance back to the last position whose
// three bytes hashed as j's do, j taking its place.
uint32_t SwapHead3(MatchFinder& f, uint32_t j) {
    const uint32_t h = Hash3Of(f, j);
    const uint32_t d = Back(j, f.head3[h]);
    f.head3[h] = static_cast<uint16_t>(j);
    return d;
}

// The choice at j from the two four-byte candidates of its bucket (the
// longer repeat; the nearer on a tie) and, when neither repeats four bytes,
// the nearest three-byte repeat if it is cheaper than literals, and else
// the nearest repeat of the two bytes within a short match's reach.
FastChoice FastChoiceAt(const MatchFinder& f, uint32_t j, uint32_t d, uint32_t older, uint32_t d3, uint32_t d2) {
    const uint32_t reach = f.Reach(j);
    const uint32_t here = f.Bytes4(j);
    const uint32_t limit = std::min(f.end - j, v1::kMaxMatchLength);
    FastChoice best{1, 0};
    if (d >= 2 && d <= reach && f.Bytes4(j - d) == here)
        best = {4 + f.MatchLength(j - d + 4, j + 4, limit - 4), d};
    if (older >= 2 && older <= reach && older != d && f.Bytes4(j - older) == here &&
        (best.length == 1 || f.Byte(j - older + best.length) == f.Byte(j + best.length))) {
        const uint32_t length = 4 + f.MatchLength(j - older + 4, j + 4, limit - 4);
        if (length > best.length) best = {length, older};
    }
    if (best.length == 1 && d3 >= 2 && d3 <= reach && ((f.Bytes4(j - d3) ^ here) & 0xFFFFFF) == 0 &&
        MatchBits(3, d3) < 3 * kLiteralBits)
        best = {3, d3};
    if (best.length == 1 && d2 >= 2 && d2 <= std::min(reach, v1::kShortMatchMaxDistance) &&
        f.Byte(j - d2) == f.Byte(j) && f.Byte(j - d2 + 1) == f.Byte(j + 1))
        best = {2, d2};
    return best;
}

}  // namespace

uint32_t ParseFast(MatchFinder& f, uint32_t budget, uint32_t* tokens) {
    uint32_t count = 0;
    uint32_t bits = 0;
    uint32_t j = f.start;
    while (f.end - j >= 4 && bits <= budget) {
        uint32_t older = 0;
        const uint32_t d = SwapBucket(f, j, &older);
        const uint32_t d3 = SwapHead3(f, j);
        const uint32_t d2 = SwapShort(f, j);
        const FastChoice c = FastChoiceAt(f, j, d, older, d3, d2);
        if (c.length == 1) {
            tokens[count++] = kLiteralToken;
            bits += kLiteralBits;
            ++j;
            continue;
        }
        const uint32_t token = TokenOf(c.length, c.distance);
        tokens[count++] = token;
        bits += TokenBits(token);
        const uint32_t next = j + c.length;
        for (++j; j != next && f.end - j >= 4; ++j) {
            SwapBucket(f, j, &older);
            SwapHead3(f, j);
            SwapShort(f, j);
        }
        j = next;
    }
    for (; j != f.end && bits <= budget; ++j) {
        tokens[count++] = kLiteralToken;
        bits += kLiteralBits;
    }
    return count;
}

}  // namespace nuvreduc::levels
