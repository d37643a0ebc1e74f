// v2_model_undo.h - taking back what version 2 coding wrote into the
// models
//
// A coding step rewrites one prediction slot and, with a literal, moves
// the rank list; the decoder replays both for exactly what a packet sends.
// A writer that codes a step it may not send (a trial of a choice, a last
// step dropped for the raw tail, a whole packet written again) takes these
// writes back in reverse order: a slot may be written twice, and a rank
// update is undone from the list as that update left it.
#pragma once

#include <stdint.h>

#include "common/byte_access.h"
#include "reducer2/state_block.h"

namespace nuvreduc::levels::v2_end {

// Takes back the rank list's update for a literal `symbol` that had `rank`,
// from the list as that update left it.
inline void UndoRankUpdate(uint8_t* tables, uint8_t symbol, uint8_t rank) {
    uint8_t* const rankOf = tables;
    uint8_t* const symbolAt = tables + v2::kSymbolAtOffset;
    const uint32_t half = rank >> 1;
    const uint8_t displaced = symbolAt[rank];
    symbolAt[half] = displaced;
    symbolAt[rank] = symbol;
    rankOf[displaced] = static_cast<uint8_t>(half);
    rankOf[symbol] = rank;
}

// Every slot write of one packet, for as many steps as kJournalSteps, so
// that the whole packet can be taken back (v2_packet_undo.h).
constexpr uint32_t kJournalSteps = 2048;
struct SlotJournal {
    uint32_t count = 0;
    bool full = false;  // a write was not kept: the packet cannot be taken back
    uint8_t* slot[kJournalSteps];
    uint32_t old[kJournalSteps];

    void Note(uint8_t* at) {
        if (count == kJournalSteps) {
            full = true;
            return;
        }
        slot[count] = at;
        old[count++] = LoadLE32(at);
    }
    // Every slot as before the first write, the last write first.
    void Undo() {
        while (count > 0) {
            --count;
            StoreLE32(slot[count], old[count]);
        }
    }
};

}  // namespace nuvreduc::levels::v2_end
