// container_bound.cpp - the most bytes a container of n input bytes takes
//
// The writer flushes once, at the end, so every packet is made either with
// the encoder's full pending limit in the ring or, while flushing, with
// what is left.  Each reducer exports its pending limit and the most a
// packet may exceed what it consumes (reducer1/packet_limits.h: 2,
// reducer2/packet_limits.h: 138, with their reasoning).  Per packet:
//
// - Version 1: a packet consumes min(pending, capacity - 2) or more.
// - Version 2: input that is left after coding is sent raw as far as the
//   packet has room, so a packet either consumes everything pending or is
//   exactly capacity long; it never takes more than one packet can count.
//
// With e the excess and m the least that a packet which leaves input
// pending consumes, n bytes need at most P = ceil(n / m) packets and
// n + P * e packet bytes, none longer than maxPacket; each packet adds its
// 2-byte record length.
#include <algorithm>

#include "nuvreduc/one_shot.hpp"
#include "reducer1/packet_limits.h"
#include "reducer2/packet_limits.h"

namespace nuvreduc::container {

namespace {

// Sums and products stop at kOverflow rather than wrap; a bound that
// reaches it does not fit 64 bits.
constexpr uint64_t kOverflow = UINT64_MAX;
uint64_t Add(uint64_t a, uint64_t b) { return a > kOverflow - b ? kOverflow : a + b; }
uint64_t Mul(uint64_t a, uint64_t b) { return b != 0 && a > kOverflow / b ? kOverflow : a * b; }

// Resolved parameters keep both products and rings within 32 bits.
uint64_t PendingLimit(const StreamParams& p) {
    if (p.version == REDUCER_V1) return v1::PendingLimit(p.maxPacket, uint32_t{1} << p.windowLog);
    return std::min(v2::PendingLimit(p.windowLog, p.maxPacket), v2::kMaxPacketInput);
}

}  // namespace

uint64_t CompressBound(const StreamParams& params, uint64_t length) {
    StreamParams p;
    if (!ResolveParams(params, &p)) return 0;
    const uint64_t excess = p.version == REDUCER_V1 ? v1::kMaxPacketGrowth : v2::kMaxPacketGrowth;
    const uint64_t full = p.maxPacket > excess ? p.maxPacket - excess : 1;
    const uint64_t least = std::max<uint64_t>(1, std::min(PendingLimit(p), full));
    const uint64_t packets = length / least + (length % least != 0);
    const uint64_t packetBytes = std::min(Mul(packets, p.maxPacket), Add(length, Mul(packets, excess)));
    const uint64_t bound = Add(Add(kHeaderBytes + kEndRecordBytes, Mul(packets, kRecordLengthBytes)), packetBytes);
    return bound == kOverflow ? 0 : bound;
}

}  // namespace nuvreduc::container
