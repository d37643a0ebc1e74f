// v2_trial.h - the price of a version 2 choice, found by coding it on the
// real models
//
// Every coding step's bits follow from the slots and ranks it meets, and
// those from every step before, so a choice at a predicted match is priced
// by coding it and the bytes behind it exactly as the encoder would, then
// putting back every slot and rank it wrote.  A trial reads only what the
// real steps would read and never passes the segment's end.
#pragma once

#include <stdint.h>

#include "reducer2/encoder_core.h"
#include "v2_model_undo.h"

namespace nuvreduc::levels::v2_search {

using v2::encoder_core::EncoderModel;

constexpr uint32_t kMaxTrialSteps = 48;     // coding steps of one trial behind the choice
constexpr uint32_t kMaxRolloutSteps = 256;  // coding steps of one rollout behind the choice
// The price of a byte, in eighths of a bit, that a trial codes past its
// target (credited back) or stops short of at kMaxTrialSteps (charged).
constexpr int32_t kOvershootEighths = 24;

// Runs trials on the real models and puts them back as they were.
class Trial {
public:
    explicit Trial(const EncoderModel& model) : m_(model) {}

    // The cost in eighths of a bit of sending `length` (0: declining) at o
    // and then coding on at full length up to `target`.
    int32_t Cost(uint32_t o, uint32_t e, uint32_t distanceLimit, uint32_t length, uint32_t target) {
        return CodeOn(o, e, e, distanceLimit, length, target, kMaxTrialSteps);
    }

    // The same up to exactly `target`, inside the segment: the coded bytes
    // end there as if the segment did, so that every choice is priced for
    // the same bytes.
    int32_t Rollout(uint32_t o, uint32_t e, uint32_t distanceLimit, uint32_t length, uint32_t target) {
        return CodeOn(o, e, target, distanceLimit, length, target, kMaxRolloutSteps);
    }

private:
    // The choice at o (the real step has already rewritten its slot), then
    // at most maxSteps coding steps until `target`, whose matches end by
    // `end`; a byte past the target or short of it at maxSteps is priced at
    // kOvershootEighths.
    int32_t CodeOn(uint32_t o, uint32_t e, uint32_t end, uint32_t distanceLimit, uint32_t length, uint32_t target,
                   uint32_t maxSteps) {
        uint32_t bits = 0;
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
        for (uint32_t steps = 0; o < target && steps < maxSteps; ++steps) {
            const uint32_t coded = Step(o, end, distanceLimit, bits);
            o += coded;
            distanceLimit += coded;
        }
        Undo();
        return static_cast<int32_t>(8 * bits) - (static_cast<int32_t>(o) - static_cast<int32_t>(target)) *
                                                     kOvershootEighths;
    }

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
    SlotWrite slots_[kMaxRolloutSteps];
    LiteralSent literals_[kMaxRolloutSteps + 1];  // the choice's follow-up, one a step
};

}  // namespace nuvreduc::levels::v2_search
