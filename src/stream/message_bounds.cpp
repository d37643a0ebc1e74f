// message_bounds.cpp - the most that one message's packets take, and the
// most that one packet expands to
//
// An encode() call, like the container writer, flushes once, at the end,
// so every packet is made either with the encoder's full pending limit in
// the ring or, while flushing, with what is left.  Each reducer exports its
// pending limit and the most a packet may exceed what it consumes
// (reducer1/packet_limits.h: 2, reducer2/packet_limits.h: 138, with their
// reasoning).  Per packet:
//
// - Version 1: a packet consumes min(pending, capacity - 2) or more.
// - Version 2: input that is left after coding is sent raw as far as the
//   packet has room, so a packet either consumes everything pending or is
//   exactly capacity long; it never takes more than one packet can count.
//
// With e the excess and m the least that a packet which leaves input
// pending consumes, n bytes need at most P = ceil(n / m) packets and
// n + P * e packet bytes, none longer than maxPacket.
#include <algorithm>

#include "nuvreduc/stream.hpp"
#include "reducer1/packet_limits.h"
#include "reducer2/packet_limits.h"
#include "saturating.hpp"

namespace nuvreduc {

namespace {

// Resolved parameters keep both products and rings within 32 bits.
uint64_t PendingLimit(const StreamParams& p) {
    if (p.version == REDUCER_V1) return v1::PendingLimit(p.maxPacket, uint32_t{1} << p.windowLog);
    return std::min(v2::PendingLimit(p.windowLog, p.maxPacket), v2::kMaxPacketInput);
}

}  // namespace

PacketsBound MessagePacketsBound(const StreamParams& params, uint64_t length) {
    StreamParams p;
    if (!ResolveParams(params, &p)) return {};
    const uint64_t excess = p.version == REDUCER_V1 ? v1::kMaxPacketGrowth : v2::kMaxPacketGrowth;
    const uint64_t full = p.maxPacket > excess ? p.maxPacket - excess : 1;
    const uint64_t least = std::max<uint64_t>(1, std::min(PendingLimit(p), full));
    const uint64_t packets = length / least + (length % least != 0);
    return {std::min(SaturatingMul(packets, p.maxPacket), SaturatingAdd(length, SaturatingMul(packets, excess))),
            packets};
}

uint32_t PacketExpansionBound(const StreamParams& params) {
    StreamParams p;
    if (!ResolveParams(params, &p)) return 0;
    // TakePending drops anything beyond one ring, which the decoder refuses.
    return uint32_t{1} << p.decoderWindowLog;
}

}  // namespace nuvreduc
