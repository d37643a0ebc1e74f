// match_finder.cpp - setting up the version 1 encoder block, and the clock
// rebase that keeps stamps within their 21 bits
//
// InitEncoder writes the window and three header words and nothing else: the
// rest of the table relies on the block's zero fill.  A zero entry has stamp
// 0, at least 2^t + 2 positions behind the first clock value, so a fresh
// table offers no candidate; every bank starts at slot 0; and the first
// position's key has two zero bytes before it.
#include "match_finder.h"
#include "reducer1.h"

namespace nuvreduc::v1 {

uint32_t InitEncoder(RingWindow* window, uint32_t tableLog, uint32_t windowLog, void* memory,
                     uint32_t maxPacket) {
    const uint32_t ring = uint32_t{1} << (windowLog & 31);
    const uint32_t pendingLimit = 3 * maxPacket;
    auto* const base = static_cast<uint8_t*>(memory);
    *window = RingWindow{base, ring, ring - 1, 0, 0, pendingLimit < ring ? pendingLimit : ring};

    auto* const header = reinterpret_cast<V1TableHeader*>(base + ring);
    header->tableLog.set(tableLog);
    header->clock.set(uint32_t{1} << (tableLog & 31));
    header->lastEntry.set(kNextScratchWord);
    return 0;
}

// Entries older than 2^t are cleared (one exactly 2^t old survives only when
// its next is set, as the comparison includes the next field); the others keep
// their age.  FindCandidate accepts only entries younger than 2^t - 12 and
// ExtendMatch follows only entries younger than the candidate, so a rebase
// never changes which matches are found.
void RebaseClock(V1TableHeader* header) {
    const uint32_t span = uint32_t{1} << (header->tableLog.get() & 31);
    const uint32_t clock = header->clock.get();
    if (clock <= kRebaseThreshold * span) return;
    const uint32_t limit = (clock - span) << kSlotBits;
    const uint32_t step = (kRebaseStep * span) << kSlotBits;
    MatchEntry* const table = reinterpret_cast<MatchEntry*>(header + 1);
    for (uint32_t e = 0; e < span; ++e) {
        const uint32_t word = table[e].stampNext.get();
        table[e].stampNext.set(word > limit ? word - step : 0);
    }
    header->clock.set(clock - kRebaseStep * span);
}

}  // namespace nuvreduc::v1
