// params.cpp - stream parameters: defaults, ranges, and the decoder's ring
//
// Both sides of a stream must agree on the algorithm and on enough of its
// parameters for the decoder to size its ring:
//
// - Version 1 sends distances of up to 2^tableLog - 11 bytes, so the
//   decoder's ring holds at least 2^tableLog bytes.  It must also hold all
//   the bytes of one packet, since they are taken out only after the packet
//   is expanded.  The encoder lets at most limitPos = min(3 * maxPacket,
//   2^windowLog) bytes be pending, and a packet never covers more than is
//   pending.  The decoder's ring is at most 2^15 bytes.
// - Version 2 keeps identical models on both sides: one windowLog for both.
//   Its range stops at 24 so that a decoder, which takes the windowLog from
//   its peer, never allocates more than 24 MiB + 528 bytes (a ring of
//   2^windowLog bytes, a prediction table of half that, the header and the
//   rank tables).
//
// The defaults are for a server that keeps many streams: version 2 takes
// a 64 KiB ring when the stream's length is not known.  Given the length
// of the whole input, it takes the smallest ring that serves that input as
// well as the largest one does, so that a small file or buffer never costs
// 24 MiB per side.
#include <algorithm>

#include "nuvreduc/core.h"
#include "nuvreduc/stream.hpp"
#include "levels/levels.h"
#include "reducer1/packet_limits.h"
#include "reducer2/packet_limits.h"

namespace nuvreduc {

namespace {

// The module's own ranges where it has them; the encoder's ring and version
// 2's largest window are this layer's choices.
constexpr uint32_t kV1MinTableLog = NUVREDUC_V1_MIN_LOG, kV1MaxTableLog = NUVREDUC_V1_MAX_LOG;
constexpr uint32_t kV1MinWindowLog = 10, kV1MaxWindowLog = 20;
constexpr uint32_t kV1MinDecoderWindowLog = NUVREDUC_V1_MIN_LOG, kV1MaxDecoderWindowLog = NUVREDUC_V1_MAX_LOG;
constexpr uint32_t kV1MinPacket = 3;  // with 2 bytes Compress writes an empty packet and consumes nothing
constexpr uint32_t kV1MaxPacket = NUVREDUC_V1_MAX_CAPACITY;  // keeps token and stored counts within 15 bits

constexpr uint32_t kV2MinWindowLog = NUVREDUC_V2_MIN_WINDOW_LOG, kV2MaxWindowLog = 24;
constexpr uint32_t kV2MinPacket = NUVREDUC_V2_MIN_FIRST_CAPACITY;  // the first packet carries a 4-byte prefix
constexpr uint32_t kV2MaxPacket = NUVREDUC_V2_MAX_PACKET_INPUT;    // what the packet's length and counts carry

// Level 1 is the module's own encoder; the library's level encoders serve
// the levels above it.
constexpr uint32_t kMinLevel = 1;
constexpr uint32_t kV1MaxLevel = levels::kMaxLevel;
constexpr uint32_t kV2MaxLevel = levels::kV2MaxLevel;
// Level 5: the best ratio that still compresses whole files at least as fast as deflate level 6 (Silesia, defaults).
constexpr uint32_t kV1DefaultLevel = 5;
constexpr uint32_t kV2DefaultLevel = 1;

constexpr uint32_t kV1DefaultTableLog = 15;
constexpr uint32_t kV1DefaultWindowLog = 15;
constexpr uint32_t kV1DefaultMaxPacket = 16384;
// A stream of unknown length: 2^16 + 2^15 + 528 bytes of state per side.
constexpr uint32_t kV2StreamWindowLog = 16;
// The best ratio on the Silesia corpus, the ring that a whole input of
// known length may grow to: it improves up to the top of the range (w 16:
// 34.36 MB, 20: 31.93 MB, 22: 31.32 MB, 24: 31.18 MB for 90.4 MB), at
// 2^24 + 2^23 + 528 bytes of state on each side.
constexpr uint32_t kV2LargestDefaultWindowLog = 24;
constexpr uint32_t kV2DefaultMaxPacket = 16384;
// Of the ring, the pending input that initialisation allows
// (reducer2/packet_limits.h) and 6 bytes more stay out of the predictions'
// reach.
constexpr uint64_t kV2PendingReserve = 6;

// The smallest version 2 ring that serves an input of `size` bytes as well
// as the largest default one does: its prediction table (2^(windowLog - 3)
// slots) has a slot for every input byte, which keeps the ratio within
// about 1 % of the largest's on the corpus, and its predictions reach back
// over the whole input (the ring less the pending input that
// initialisation allows).
uint32_t SmallestV2WindowLog(uint64_t size, uint32_t maxPacket) {
    for (uint32_t log = kV2MinWindowLog; log < kV2LargestDefaultWindowLog; ++log) {
        const uint64_t ring = uint64_t{1} << log;
        const uint64_t pending = v2::PendingLimit(log, maxPacket);
        if ((ring >> 3) >= size && ring - pending - kV2PendingReserve >= size) return log;
    }
    return kV2LargestDefaultWindowLog;
}

uint32_t CeilLog2(uint32_t value) {
    uint32_t log = 0;
    while ((uint64_t{1} << log) < value) ++log;
    return log;
}

std::string Range(const char* name, uint32_t value, uint32_t low, uint32_t high, const char* what) {
    return std::string(what) + " " + name + " " + std::to_string(value) + " is out of range " +
           std::to_string(low) + ".." + std::to_string(high);
}

Status Bad(std::string message) { return Status::Error(ErrorCode::kBadParameters, std::move(message)); }

Status ResolveV1(StreamParams* p) {
    if (p->tableLog == 0) p->tableLog = kV1DefaultTableLog;
    if (p->windowLog == 0) p->windowLog = kV1DefaultWindowLog;
    if (p->maxPacket == 0) p->maxPacket = kV1DefaultMaxPacket;
    if (p->level == 0) p->level = kV1DefaultLevel;
    if (p->level < kMinLevel || p->level > kV1MaxLevel)
        return Bad(Range("level", p->level, kMinLevel, kV1MaxLevel, "version 1"));
    if (p->tableLog < kV1MinTableLog || p->tableLog > kV1MaxTableLog)
        return Bad(Range("tableLog", p->tableLog, kV1MinTableLog, kV1MaxTableLog, "version 1"));
    if (p->windowLog < kV1MinWindowLog || p->windowLog > kV1MaxWindowLog)
        return Bad(Range("windowLog", p->windowLog, kV1MinWindowLog, kV1MaxWindowLog, "version 1"));
    if (p->maxPacket < kV1MinPacket || p->maxPacket > kV1MaxPacket)
        return Bad(Range("maxPacket", p->maxPacket, kV1MinPacket, kV1MaxPacket, "version 1"));

    const uint32_t packetBytes = v1::PendingLimit(p->maxPacket, uint32_t{1} << p->windowLog);
    const uint32_t needed = std::max({p->tableLog, CeilLog2(packetBytes), kV1MinDecoderWindowLog});
    if (p->decoderWindowLog == 0) {
        if (needed > kV1MaxDecoderWindowLog)
            return Bad("version 1: one packet may carry " + std::to_string(packetBytes) +
                       " bytes, more than the largest decoder ring (32768 bytes); lower windowLog or maxPacket");
        p->decoderWindowLog = needed;
    }
    if (p->decoderWindowLog < kV1MinDecoderWindowLog || p->decoderWindowLog > kV1MaxDecoderWindowLog)
        return Bad(Range("decoder windowLog", p->decoderWindowLog, kV1MinDecoderWindowLog,
                         kV1MaxDecoderWindowLog, "version 1"));
    if (p->decoderWindowLog < p->tableLog)
        return Bad("version 1: decoder windowLog " + std::to_string(p->decoderWindowLog) +
                   " is below tableLog " + std::to_string(p->tableLog) +
                   ": matches reach further back than its ring holds");
    if ((uint32_t{1} << p->decoderWindowLog) < packetBytes)
        return Bad("version 1: a decoder ring of " + std::to_string(uint32_t{1} << p->decoderWindowLog) +
                   " bytes cannot hold one packet, which may carry " + std::to_string(packetBytes) + " bytes");
    return Status();
}

Status ResolveV2(StreamParams* p, std::optional<uint64_t> inputSize) {
    if (p->tableLog != 0) return Bad("version 2 has no tableLog (got " + std::to_string(p->tableLog) + ")");
    if (p->maxPacket == 0) p->maxPacket = kV2DefaultMaxPacket;
    if (p->windowLog == 0)
        p->windowLog = inputSize ? SmallestV2WindowLog(*inputSize, p->maxPacket) : kV2StreamWindowLog;
    if (p->level == 0) p->level = kV2DefaultLevel;
    if (p->level < kMinLevel || p->level > kV2MaxLevel)
        return Bad(Range("level", p->level, kMinLevel, kV2MaxLevel, "version 2"));
    if (p->windowLog < kV2MinWindowLog || p->windowLog > kV2MaxWindowLog)
        return Bad(Range("windowLog", p->windowLog, kV2MinWindowLog, kV2MaxWindowLog, "version 2"));
    if (p->maxPacket < kV2MinPacket || p->maxPacket > kV2MaxPacket)
        return Bad(Range("maxPacket", p->maxPacket, kV2MinPacket, kV2MaxPacket, "version 2"));
    if (p->decoderWindowLog == 0) p->decoderWindowLog = p->windowLog;
    if (p->decoderWindowLog != p->windowLog)
        return Bad("version 2: decoder windowLog " + std::to_string(p->decoderWindowLog) +
                   " differs from the encoder's " + std::to_string(p->windowLog) +
                   "; both sides must use the same");
    return Status();
}

}  // namespace

StreamParams DefaultParams(int32_t version) {
    StreamParams params;
    params.version = version;
    StreamParams resolved;
    if (ResolveParams(params, &resolved)) return resolved;
    return params;
}

Status ResolveParams(const StreamParams& params, StreamParams* resolved, std::optional<uint64_t> inputSize) {
    StreamParams p = params;
    if (p.version == 0) p.version = kDefaultVersion;
    Status status;
    switch (p.version) {
        case REDUCER_V1: status = ResolveV1(&p); break;
        case REDUCER_V2: status = ResolveV2(&p, inputSize); break;
        default: return Bad("unsupported algorithm version " + std::to_string(p.version) + " (1 or 2, or 0 for 1)");
    }
    if (status) *resolved = p;
    return status;
}

const ReducerProcs& CoreProcs() { return *nuvreduc_core_procs(); }

}  // namespace nuvreduc
