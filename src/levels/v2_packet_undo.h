// v2_packet_undo.h - one packet written two ways, the better one kept
//
// Which choices pay depends on the models, and the models on every choice
// before: two searches that differ a little send packets that differ by a
// percent either way, packet by packet.  So a level may write the packet
// with one search, take it back, write it with the other, and keep the one
// that sends its input in fewer bytes, writing it again if it was the
// first.  A packet changes the prediction slots it writes (noted in a
// SlotJournal), the rank list (256 + 256 bytes, copied), the header's
// `started` byte and the window's positions; nothing else.  Packets whose
// slot writes outgrow the journal keep the first search's packet.
#pragma once

#include <string.h>

#include "v2_packet_end.h"

namespace nuvreduc::levels::v2_end {

// What a packet changes besides the slots, as it was before it.
class PacketStart {
public:
    explicit PacketStart(const RingWindow& window) : window_(window), started_(v2::IsStarted(window.base)) {
        memcpy(ranks_, v2::RankOf(window.base, window.size), sizeof ranks_);
    }
    // The state as before the packet whose slot writes `journal` holds.
    void Restore(RingWindow* window, SlotJournal& journal) const {
        journal.Undo();
        memcpy(v2::RankOf(window->base, window->size), ranks_, sizeof ranks_);
        if (!started_) v2::HeaderBytes(window->base)[offsetof(v2::V2Header, started)] = 0;
        *window = window_;
    }

private:
    RingWindow window_;
    bool started_;
    uint8_t ranks_[2 * v2::kRankTableBytes];
};

// Whether a packet of `length` bytes for `consumed` input bytes sends them
// in fewer bytes a byte than one of `otherLength` for `otherConsumed`.
inline bool Denser(uint32_t length, uint32_t consumed, uint32_t otherLength, uint32_t otherConsumed) {
    return uint64_t{length} * otherConsumed < uint64_t{otherLength} * consumed;
}

// The packet of `first` or of `second`, whichever is denser; `second` on a
// tie.
template <typename First, typename Second>
uint32_t CompressDenserOf(RingWindow* window, PacketBuffer* packet, First& first, Second& second) {
    const PacketStart start(*window);
    SlotJournal journal;
    const uint32_t firstConsumed = Compress(window, packet, first, &journal);
    if (journal.full || firstConsumed == 0) return firstConsumed;
    const uint32_t firstLength = packet->length;
    start.Restore(window, journal);
    const uint32_t secondConsumed = Compress(window, packet, second, &journal);
    if (journal.full || !Denser(firstLength, firstConsumed, packet->length, secondConsumed)) return secondConsumed;
    start.Restore(window, journal);
    return Compress(window, packet, first);
}

}  // namespace nuvreduc::levels::v2_end
