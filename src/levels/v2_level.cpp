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
// At every predicted match level 2 tries full length, declining, lengths
// 1 to 3, full length - 1 and 10 (where shorter than the full length); level
// 3 tries every length up to 40 and the eight below the full length, and
// ends the coded part where the packet comes out shortest (v2_packet_end.h).  A
// trial codes the choice and then the following bytes as the exact encoder
// would, up to 8 bytes past the full match and its follow-up literal, on the
// real models, and counts the bits exactly; the slot and rank writes of the
// trial are undone before the next one.  The cheapest choice wins, the full
// length on a tie.  Trials never pass the segment's end and read only what
// the real step would read, so the packet framing, the capacity rules, the
// gain test and the raw tail are the exact encoder's own (encoder_core.h),
// but for level 3's end, as are the state block, its sizing and
// initialisation.
#include "level_table.h"
#include "levels.h"
#include "reducer2/encoder_core.h"
#include "v2_packet_end.h"

namespace nuvreduc::levels {

namespace {

using v2::encoder_core::EncoderModel;

constexpr uint32_t kMaxTrialSteps = 48;    // coding steps of one trial behind the choice
// The price of a byte, in eighths of a bit, that a trial codes past its
// target (credited back) or stops short of at kMaxTrialSteps (charged).
constexpr int32_t kOvershootEighths = 24;
constexpr uint32_t kMidLength = 10;        // the longest length of the 6-bit code

// What a level searches at every predicted match: how far behind the full
// match and its follow-up literal a trial codes on (horizon), every length
// from 1 to shortLengths, and the tailLengths lengths just short of the full
// one; and whether the packet's coded part ends where the packet comes out
// shortest (v2_packet_end.h) rather than where the input does.
struct Search {
    uint32_t horizon;
    uint32_t shortLengths;
    uint32_t tailLengths;
    bool bestEnd;
};
// Level 2: a few candidates over a short horizon.
constexpr Search kLevel2Search{8, 3, 1, false};
// Level 3: every length up to 40 and the eight below the full one, judged
// over the same horizon (a longer one measured no better), and the best end.
constexpr Search kLevel3Search{8, 40, 8, true};

// Runs trials on the real models and puts them back as they were.
class Trial {
public:
    explicit Trial(const EncoderModel& model) : m_(model) {}

    // The cost in eighths of a bit of sending `length` (0: declining) at o
    // and then coding on at full length up to `target`.
    int32_t Cost(uint32_t o, uint32_t e, uint32_t distanceLimit, uint32_t length, uint32_t target) {
        uint32_t bits = 0;
        // The choice itself; the real step has already rewritten its slot.
        if (length == 0) {
            bits += v2::kMatchFlagBits + Literal(m_.base[o]);
            ++o;
            ++distanceLimit;
        } else {
            bits += v2::MatchCodeOf(length).bits;
            o += length;
            distanceLimit += length;
            if (o != e) {
                bits += Literal(m_.base[o]);
                ++o;
                ++distanceLimit;
            }
        }
        for (uint32_t steps = 0; o < target && steps < kMaxTrialSteps; ++steps) {
            const uint32_t coded = Step(o, e, distanceLimit, bits);
            o += coded;
            distanceLimit += coded;
        }
        Undo();
        return static_cast<int32_t>(8 * bits) - (static_cast<int32_t>(o) - static_cast<int32_t>(target)) *
                                                     kOvershootEighths;
    }

private:
    struct SlotWrite {
        uint8_t* slot;
        uint32_t old;
    };
    struct LiteralSent {
        uint8_t symbol;
        uint8_t rank;
    };

    uint32_t Literal(uint8_t symbol) {
        const uint32_t rank = m_.tables[symbol];
        literals_[literalCount_++] = LiteralSent{symbol, static_cast<uint8_t>(rank)};
        v2::UpdateRank(m_.tables, m_.tables + v2::kSymbolAtOffset, symbol, rank);
        return v2::RankCodeTable.entry[rank] & 15;
    }

    // One coding step of the exact encoder at o; returns the bytes it codes
    // and adds its bits.
    uint32_t Step(uint32_t o, uint32_t e, uint32_t distanceLimit, uint32_t& bits) {
        const uint32_t context = v2::ContextAt(m_.base, o);
        uint8_t* const slot = v2::SlotAt(m_.tables, v2::HashIndex(context, m_.hashShift, m_.hashMask));
        slots_[slotCount_++] = SlotWrite{slot, LoadLE32(slot)};
        const uint32_t pred = v2::PredictionStep(m_.tables, m_.hashShift, m_.hashMask, o, context);
        const uint8_t symbol = m_.base[o];
        if (v2::HasPrediction(pred, o, m_.mask, distanceLimit)) {
            if (m_.base[pred] == symbol) {
                const uint32_t length = v2::MatchLength(m_.base + o, m_.base + pred, e - o);
                bits += v2::MatchCodeOf(length).bits;
                if (o + length == e) return length;
                bits += Literal(m_.base[o + length]);
                return length + 1;
            }
            bits += v2::kMatchFlagBits;
        }
        bits += Literal(symbol);
        return 1;
    }

    // In reverse order: a slot may be written twice, and a rank update is
    // undone from the list as that update left it.
    void Undo() {
        while (literalCount_ > 0) {
            const LiteralSent sent = literals_[--literalCount_];
            v2_end::UndoRankUpdate(m_.tables, sent.symbol, sent.rank);
        }
        while (slotCount_ > 0) {
            const SlotWrite write = slots_[--slotCount_];
            StoreLE32(write.slot, write.old);
        }
    }

    const EncoderModel& m_;
    uint32_t slotCount_ = 0;
    uint32_t literalCount_ = 0;
    SlotWrite slots_[kMaxTrialSteps];
    LiteralSent literals_[2 * kMaxTrialSteps + 1];  // the choice's follow-up, two a step
};

// The choice of levels 2 and 3: the cheapest candidate of `kSearch` by
// trial, the full length on a tie.
template <const Search& kSearch>
struct SearchChoice {
    static constexpr bool kAlwaysMatch = false;

    static uint32_t Length(const EncoderModel& model, uint32_t o, uint32_t e, uint32_t distanceLimit,
                           uint32_t full) {
        const uint32_t target = o + full + 1 + kSearch.horizon < e ? o + full + 1 + kSearch.horizon : e;
        Trial trial(model);
        const auto cost = [&](uint32_t length) {
            return trial.Cost(o, e, distanceLimit, length, target);
        };
        uint32_t best = full;
        int32_t fewest = cost(full);
        const auto consider = [&](uint32_t length) {
            const int32_t bits = cost(length);
            if (bits < fewest) {
                fewest = bits;
                best = length;
            }
        };
        consider(0);
        const uint32_t shortest = full <= kSearch.shortLengths ? full - 1 : kSearch.shortLengths;
        for (uint32_t length = 1; length <= shortest; ++length) consider(length);
        // The lengths just short of the full one that the loop above left.
        for (uint32_t back = 1; back <= kSearch.tailLengths && full > shortest + back; ++back)
            consider(full - back);
        if (full > kMidLength + 1 && kMidLength > shortest && kMidLength + kSearch.tailLengths < full)
            consider(kMidLength);
        return best;
    }
};

// Version 2's encoder entries of a level's table (level_table.h): the
// sizing and initialisation are the core's, since the levels use the exact
// encoder's state block as it is.
template <const Search& kSearch>
struct V2Level {
    static constexpr int32_t kVersion = REDUCER_V2;
    static const ReducerProcs& Core() { return module::TheReducerProcs(); }
    static uint32_t QueryEncoderSize(uint32_t a, uint32_t b) { return Core().QueryEncoderSize(kVersion, a, b); }
    static uint32_t InitEncoder(RingWindow* window, uint32_t a, uint32_t b, void* memory, uint32_t maxPacket) {
        return Core().InitEncoder(kVersion, window, a, b, memory, maxPacket);
    }
    static uint32_t Compress(RingWindow* window, PacketBuffer* packet) {
        SearchChoice<kSearch> choice;
        if constexpr (kSearch.bestEnd) {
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
