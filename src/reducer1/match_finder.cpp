// match_finder.cpp - the clock rebase that keeps the version 1 match
// table's stamps within their 21 bits
#include "common/log_argument.h"
#include "match_finder.h"

namespace nuvreduc::v1 {

// Entries older than 2^t are cleared (one exactly 2^t old survives only when
// its next is set, as the comparison includes the next field); the others keep
// their age.  FindCandidate accepts only entries younger than 2^t - 12 and
// ExtendMatch follows only entries younger than the candidate, so a rebase
// never changes which matches are found.
void RebaseClock(V1TableHeader* header) {
    const uint32_t span = PowerOfTwo(header->tableLog.get());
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
