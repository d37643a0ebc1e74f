// sizing.cpp - state block sizes of version 1
//
// The decoder's block is its ring alone (1 KiB to 32 KiB).  The encoder's is
// its input ring, a 32-byte table header, 2^tableLog entries of 8 bytes and
// 32 bytes of bank counters.  Only the low 8 bits of each argument count.
#include "common/log_argument.h"
#include "format.h"
#include "match_finder.h"
#include "reducer1.h"

namespace nuvreduc::v1 {

namespace {
constexpr uint32_t kEntryBytes = sizeof(MatchEntry);
constexpr uint32_t kHeaderAndCounterBytes = sizeof(V1TableHeader) + kBankCount * sizeof(LE16);
static_assert(kHeaderAndCounterBytes == 64);
}  // namespace

uint32_t QueryEncoderSize(uint32_t tableLog, uint32_t windowLog) {
    const uint32_t t = LogArgument(tableLog);
    const uint32_t w = LogArgument(windowLog);
    if (t < kMinLog || t > kMaxLog) return 0;
    if (w >= 32) return 0;  // a 32-bit ring size cannot be formed
    return (uint32_t{1} << w) + kEntryBytes * (uint32_t{1} << t) + kHeaderAndCounterBytes;
}

uint32_t QueryDecoderSize(uint32_t windowLog) {
    const uint32_t w = LogArgument(windowLog);
    if (w < kMinLog || w > kMaxLog) return 0;
    return uint32_t{1} << w;
}

}  // namespace nuvreduc::v1
