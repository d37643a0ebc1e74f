// v2_level.cpp - version 2 levels 2 and 3: the exact encoder's loop with a
// choice of length at every predicted match
//
// A version 2 decoder follows whatever the encoder sends at a predicted
// match: matchFlag 0 and a literal, even where the bytes agree, or a match
// shorter than the bytes agree, after which the follow-up literal codes the
// next byte.  Both sides rewrite the prediction slot at every coding step
// and move the rank list at every literal, so any choice keeps them in step.
// The full-length match is not always the cheapest: it decides which offset
// the next coding step starts at, and so which contexts, predictions and
// ranks the following bytes meet.
//
// At every predicted match level 2 tries full length, declining, lengths 1 to
// 3, full length - 1 and 10 (where shorter than the full length); level 3
// tries every length up to 40 and the eight below the full length, and ends
// the coded part where the packet comes out shortest (v2_packet_end.h).  A
// trial codes the choice and then the following bytes as the exact encoder
// would, up to 8 bytes past the full match and its follow-up literal, on the
// real models, and counts the bits exactly; the slot and rank writes of the
// trial are undone before the next one (v2_trial.h).  The cheapest choice
// wins, the full length on a tie.  Level 3 then judges the two cheapest
// again, when they lie within 3 bits of each other, by a rollout: the same
// coding on for 256 bytes, which sees how a choice moves the steps, slots and
// ranks well behind it; it writes each packet with two such searches and
// keeps the denser (v2_packet_undo.h).  Trials never pass the segment's end
// and read only what the real step would read, so the packet framing, the
// capacity rules, the gain test and the raw tail are the exact encoder's own
// (encoder_core.h), but for level 3's end, as are the state block, its sizing
// and initialisation.
#include "level_table.h"
#include "levels.h"
#include "reducer2/encoder_core.h"
#include "v2_packet_end.h"
#include "v2_packet_undo.h"
#include "v2_trial.h"

namespace nuvreduc::levels {

namespace {

using v2::encoder_core::EncoderModel;
using v2_search::Trial;

constexpr uint32_t kMidLength = 10;  // the longest length of the 6-bit code

// What a level searches at every predicted match: how far behind the full
// match and its follow-up literal a trial codes on (horizon), every length
// from 1 to shortLengths, and the tailLengths lengths just short of the full
// one.  Then, if rolloutBytes is not 0, the up to rolloutCandidates cheapest
// of them whose trial costs lie within rolloutMargin eighths of a bit of the
// cheapest are judged again by a rollout: the next rolloutBytes bytes coded
// exactly (at least the full match and 8 bytes behind it).  And whether the
// packet's coded part ends where the packet comes out shortest
// (v2_packet_end.h) rather than where the input does; and another search
// whose whole packet is tried first, the denser of the two kept
// (v2_packet_undo.h).
struct Search {
    uint32_t horizon;
    uint32_t shortLengths;
    uint32_t tailLengths;
    uint32_t rolloutBytes;
    uint32_t rolloutCandidates;
    int32_t rolloutMargin;
    bool bestEnd;
    const Search* alternative;
};
// Level 2: a few candidates over a short horizon.
constexpr Search kLevel2Search{8, 3, 1, 0, 0, 0, false, nullptr};
// Level 3: every length up to 40 and the eight below the full one, judged
// over the same horizon, the two closest then over 256 bytes (the trial's
// horizon alone sees too little of how a choice moves the later steps: 32
// bytes measured about half the gain, 512 and the packet's end no more;
// three candidates within 6 bits no more at half the speed), and the best
// end.  The packet is first written with the three closest judged over
// 128 bytes, and the denser of the two kept: the two searches lose to each
// other on different packets (a second search without rollouts gained about
// half as much).
constexpr Search kLevel3Quick{8, 40, 8, 128, 3, 48, true, nullptr};
constexpr Search kLevel3Search{8, 40, 8, 256, 2, 24, true, &kLevel3Quick};
constexpr uint32_t kMaxCandidates = 1 + 1 + kLevel3Search.shortLengths + kLevel3Search.tailLengths + 1;

// The choice of levels 2 and 3: the cheapest candidate of `kSearch` by
// trial, the full length on a tie, then, with a rollout, the cheapest of
// the closest by rollout.
template <const Search& kSearch>
struct SearchChoice {
    static constexpr bool kAlwaysMatch = false;

    static uint32_t Length(const EncoderModel& model, uint32_t o, uint32_t e, uint32_t distanceLimit,
                           uint32_t full) {
        const uint32_t target = o + full + 1 + kSearch.horizon < e ? o + full + 1 + kSearch.horizon : e;
        Trial trial(model);
        Candidates candidates;
        const auto consider = [&](uint32_t length) {
            candidates.Add(length, trial.Cost(o, e, distanceLimit, length, target));
        };
        consider(full);
        consider(0);
        const uint32_t shortest = full <= kSearch.shortLengths ? full - 1 : kSearch.shortLengths;
        for (uint32_t length = 1; length <= shortest; ++length) consider(length);
        // The lengths just short of the full one that the loop above left.
        for (uint32_t back = 1; back <= kSearch.tailLengths && full > shortest + back; ++back)
            consider(full - back);
        if (full > kMidLength + 1 && kMidLength > shortest && kMidLength + kSearch.tailLengths < full)
            consider(kMidLength);
        if constexpr (kSearch.rolloutBytes == 0) {
            return candidates.best;
        } else {
            const uint32_t reach = full + 1 + kSearch.horizon > kSearch.rolloutBytes ? full + 1 + kSearch.horizon
                                                                                      : kSearch.rolloutBytes;
            const uint32_t end = e - o > reach ? o + reach : e;
            return candidates.ByRollout([&](uint32_t length) {
                return trial.Rollout(o, e, distanceLimit, length, end);
            });
        }
    }

private:
    // The candidates in the order tried, the first being the full length,
    // with the cheapest so far.  Level 2 keeps only the cheapest.
    struct Candidates {
        static constexpr uint32_t kKept = kSearch.rolloutBytes == 0 ? 1 : kMaxCandidates;
        // Full length, declining, the short and tail lengths and kMidLength.
        static_assert(kKept == 1 || 3 + kSearch.shortLengths + kSearch.tailLengths <= kKept);
        uint32_t best = 0;
        int32_t fewest = 0;
        uint32_t count = 0;
        uint32_t length[kKept];
        int32_t cost[kKept];

        void Add(uint32_t candidate, int32_t bits) {
            if (count == 0 || bits < fewest) {
                fewest = bits;
                best = candidate;
            }
            if constexpr (kKept > 1) {
                length[count] = candidate;
                cost[count] = bits;
            }
            ++count;
        }

        // Among the up to rolloutCandidates cheapest within rolloutMargin of
        // the cheapest (earlier ones first on a tie) the cheapest by
        // `rollout`, the full length on a tie; the cheapest alone when no
        // other is that close.
        template <typename Rollout>
        uint32_t ByRollout(const Rollout& rollout) {
            uint32_t close[kSearch.rolloutCandidates];
            uint32_t closeCount = 0;
            bool taken[kKept] = {};
            while (closeCount < kSearch.rolloutCandidates) {
                uint32_t next = count;
                for (uint32_t i = 0; i < count; ++i) {
                    if (!taken[i] && cost[i] <= fewest + kSearch.rolloutMargin &&
                        (next == count || cost[i] < cost[next]))
                        next = i;
                }
                if (next == count) break;
                taken[next] = true;
                close[closeCount++] = next;
            }
            if (closeCount < 2) return best;
            uint32_t chosen = best;
            int32_t cheapest = 0;
            for (uint32_t k = 0; k < closeCount; ++k) {
                const uint32_t i = close[k];
                const int32_t bits = rollout(length[i]);
                if (k == 0 || bits < cheapest || (bits == cheapest && i == 0)) {
                    cheapest = bits;
                    chosen = length[i];
                }
            }
            return chosen;
        }
    };
};

// Version 2's encoder entries of a level's table (level_table.h): the
// sizing and initialisation are the core's, since the levels use the exact
// encoder's state block as it is.
template <const Search& kSearch>
struct V2Level : CoreStateBlock<REDUCER_V2> {
    static uint32_t Compress(RingWindow* window, PacketBuffer* packet) {
        SearchChoice<kSearch> choice;
        if constexpr (kSearch.alternative != nullptr) {
            SearchChoice<*kSearch.alternative> quick;
            return v2_end::CompressDenserOf(window, packet, quick, choice);
        } else if constexpr (kSearch.bestEnd) {
            return v2_end::Compress(window, packet, choice);
        } else {
            return v2::encoder_core::CompressWith(window, packet, choice);
        }
    }
};

}  // namespace

const ReducerProcs* LevelProcs(int32_t version, uint32_t level) {
    const uint32_t algorithm = module::AlgorithmOf(version);
    if (algorithm == REDUCER_V1) return LevelProcs(level);
    if (algorithm != REDUCER_V2) return nullptr;
    if (level == 2) return &LevelTable<V2Level<kLevel2Search>>::kProcs;
    if (level == 3) return &LevelTable<V2Level<kLevel3Search>>::kProcs;
    return nullptr;
}

}  // namespace nuvreduc::levels
