// container_bound.cpp - the most bytes a container of n input bytes takes
//
// The writer flushes once, at the end, so every packet is made either with
// the encoder's full pending limit in the ring or, while flushing, with
// what is left.  Per packet the formats guarantee:
//
// - Version 1: a stored packet carries J = min(pending, capacity - 2)
//   bytes in J + 2, and a coded packet is sent only when it covers at
//   least J bytes in no more than J + 2.  So a packet is at most 2 bytes
//   longer than what it consumes, and consumes min(pending, capacity - 2)
//   or more.
// - Version 2: input that is left after coding is sent raw as far as the
//   packet has room, so a packet either consumes everything pending or is
//   exactly capacity long.  Its excess over what it consumes is bounded by
//   its fields (a 4-byte prefix on the first packet, the codedCount and
//   rawCount fields, up to 2 unwritten bytes, a last partial word: 12) and
//   by the gain test on its coded part, which runs at every chunk end: a
//   segment that runs to its end has grown by at most 10 bytes, and one
//   that the test stops had grown by at most 10 at the chunk end before,
//   plus at most 100 bytes of output and the 3 words of one coding step in
//   the chunk that stops it, 116.  Two segments: 12 + 10 + 116 = 138.
//
// With e the excess and m the least that a packet which leaves input
// pending consumes, n bytes need at most P = ceil(n / m) packets and
// n + P * e packet bytes, none longer than maxPacket; each packet adds its
// 2-byte record length.
#include <algorithm>

#include "nuvreduc/one_shot.hpp"

namespace nuvreduc::container {

namespace {

constexpr uint64_t kV1Excess = 2;
constexpr uint64_t kV2Excess = 138;
constexpr uint32_t kV1PendingFactor = 3;
// The version 2 encoder lets 3 (windowLog below 16) or 5 times maxPacket
// be pending, at most half the ring and 65535 bytes.
constexpr uint32_t kV2SmallPendingFactor = 3, kV2LargePendingFactor = 5, kV2LargeFromLog = 16;
constexpr uint64_t kV2MaxPending = 65535;
// Sums and products stop at kOverflow rather than wrap; a bound that
// reaches it does not fit 64 bits.
constexpr uint64_t kOverflow = UINT64_MAX;
uint64_t Add(uint64_t a, uint64_t b) { return a > kOverflow - b ? kOverflow : a + b; }
uint64_t Mul(uint64_t a, uint64_t b) { return b != 0 && a > kOverflow / b ? kOverflow : a * b; }

uint64_t PendingLimit(const StreamParams& p) {
    const uint64_t ring = uint64_t{1} << p.windowLog;
    if (p.version == REDUCER_V1) return std::min<uint64_t>(uint64_t{kV1PendingFactor} * p.maxPacket, ring);
    const uint64_t factor = p.windowLog < kV2LargeFromLog ? kV2SmallPendingFactor : kV2LargePendingFactor;
    return std::min({factor * p.maxPacket, ring / 2, kV2MaxPending});
}

}  // namespace

uint64_t CompressBound(const StreamParams& params, uint64_t length) {
    StreamParams p;
    if (!ResolveParams(params, &p)) return 0;
    const uint64_t excess = p.version == REDUCER_V1 ? kV1Excess : kV2Excess;
    const uint64_t full = p.maxPacket > excess ? p.maxPacket - excess : 1;
    const uint64_t least = std::max<uint64_t>(1, std::min(PendingLimit(p), full));
    const uint64_t packets = length / least + (length % least != 0);
    const uint64_t packetBytes = std::min(Mul(packets, p.maxPacket), Add(length, Mul(packets, excess)));
    const uint64_t bound = Add(Add(kHeaderBytes + kEndRecordBytes, Mul(packets, kRecordLengthBytes)), packetBytes);
    return bound == kOverflow ? 0 : bound;
}

}  // namespace nuvreduc::container
