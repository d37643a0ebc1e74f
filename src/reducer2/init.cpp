// init.cpp - initialisation of a version 2 state block, both sides
//
// The caller hands the block over zero-filled and nothing here clears it:
// `started`, ringLeadIn, the ring and the prediction table keep those zeros,
// which both sides must agree on (an early prediction may copy ring bytes
// that the stream has not written yet).  A decoder is an encoder with
// maxPacket 0: its limitPos is 0 and its historyLimit size - 6 until the
// first packet brings the encoder's.
#include "common/log_argument.h"
#include "packet_limits.h"
#include "prediction.h"
#include "reducer2.h"
#include "state_block.h"

namespace nuvreduc::v2 {

namespace {

constexpr uint32_t kHistoryReserve = 6;

}  // namespace

uint32_t InitEncoder(RingWindow* window, uint32_t windowLog, void* memory, uint32_t maxPacket) {
    const uint32_t w = ShiftOf(windowLog);
    const uint32_t size = uint32_t{1} << w;
    const uint32_t limit = PendingLimit(w, maxPacket);
    uint8_t* base = static_cast<uint8_t*>(memory) + kHeaderBytes;

    uint8_t* header = HeaderBytes(base);
    header[offsetof(V2Header, hashShift)] = static_cast<uint8_t>(HashShiftFor(w));
    StoreLE32(header + offsetof(V2Header, hashMask), HashMaskFor(w));
    SetHistoryLimit(base, size - limit - kHistoryReserve);

    *window = RingWindow{base, size, size - 1, 0, 0, limit};

    uint8_t* rankOf = RankOf(base, size);
    uint8_t* symbolAt = SymbolAt(base, size);
    for (uint32_t i = 0; i < 256; ++i) {
        rankOf[i] = static_cast<uint8_t>(i);
        symbolAt[i] = static_cast<uint8_t>(i);
    }
    return 0;
}

uint32_t InitDecoder(RingWindow* window, uint32_t windowLog, void* memory) {
    return InitEncoder(window, windowLog, memory, 0);
}

}  // namespace nuvreduc::v2
