// encoder_core.h - the version 2 encoder's packet framing and step loop,
// over a choice of match lengths
//
// One pass: every coding step hashes the three bytes in front of its
// offset, reads and rewrites one prediction slot, and, whenever the
// predicted byte agrees, sends the match at the length the choice picks
// (the exact encoder: the full length, with no search); otherwise it sends
// the byte by its rank.  A match is followed by one
// literal without a step of its own unless it ends its segment.
//
// Output is bounded twice.  Coding stops at a chunk end once out reaches
// capacity - 12; the longest step (a 35-bit length and a 10-bit literal)
// completes at most three words, which leaves room for the final word, the
// rawCount field and two bytes.  And a gain test at every chunk end (about
// every 100 output bytes) stops coding once a segment's output has outgrown
// its input by more than 10 bytes.  What is not coded goes raw, as far as it
// fits; the rest stays pending.
//
// The bit writer (bit_writer.h) writes every completed word at the end of a
// step, before the next chunk test: out counts the same whole words as a
// writer that flushes after every field, and the words are the same.
//
// The module's Compress (encoder.cpp) takes every predicted match at its full
// length and is the only instantiation in the module file; the library's
// version 2 levels instantiate the same loop with a choice that searches.
#pragma once

#include <bit>

#include "bit_writer.h"
#include "common/byte_access.h"
#include "format.h"
#include "length_code.h"
#include "packet_limits.h"
#include "prediction.h"
#include "rank_code.h"
#include "rank_list.h"
#include "reducer2.h"
#include "ring/ring_range.h"
#include "state_block.h"

namespace nuvreduc::v2 {

namespace encoder_core {

// What a packet needs behind the coding limit: the words of one more step,
// the final word, rawCount and the two bytes reported beyond a short raw
// tail.  The flush's 8-byte store at a step's start stays inside it too.
static_assert(kMaxWordsPerStep * kWordBytes + kWordBytes + kCountBytes + kMinTailBytes <= kPacketReserve);
static_assert(sizeof(uint64_t) <= kPacketReserve);

// The models as the encoder reaches them (state_block.h).
using EncoderModel = ModelView;

// The ring's size and mask and the hash's parameters as the step loop uses
// them.  For windowLog 15 and 16 they are constants: the hash becomes shifts
// and a mask by immediates, and the tables lie a constant distance behind
// base, which leaves registers free in the loop.  RuntimeGeometry carries
// them as the block gives them, for every other window.
struct RuntimeGeometry {
    uint32_t size;
    uint32_t mask;
    uint32_t hashShift;
    uint32_t hashMask;
};
template <uint32_t kWindowLog>
struct FixedGeometry {
    static constexpr uint32_t size = uint32_t{1} << kWindowLog;
    static constexpr uint32_t mask = size - 1;
    static constexpr uint32_t hashShift = HashShiftFor(kWindowLog);
    static constexpr uint32_t hashMask = HashMaskFor(kWindowLog);
};

// A literal: behind matchFlag 0 when a coding step has a prediction
// (flagBits 1), alone after a match or when the step has none (flagBits 0).
// The flag is a zero bit below the rank code, so both are one field.
inline void SendLiteral(BitWriter& bits, uint8_t* tables, uint8_t symbol, uint32_t flagBits) {
    const uint32_t rank = tables[symbol];
    bits.PutBehindZeros(RankCodeParts.value[rank], RankCodeParts.length[rank], flagBits);
    UpdateRank(tables, tables + kSymbolAtOffset, symbol, rank);
}

// The packet being written and the coding state that runs through it.
struct PacketState {
    uint8_t* data;
    int32_t out;
    int32_t codingLimit;  // capacity - 12
    BitWriter bits;
    uint32_t distanceLimit;
};

// Codes ring offsets f to e - 1 in chunks.  Returns the bytes coded, and
// sets `stop` when the gain test fired.  The working values are locals:
// the ring and table stores are byte stores, which may alias anything
// reached through a pointer.
template <typename Choice, typename Geometry>
__attribute__((noinline)) uint32_t CodeSegment(const EncoderModel& model, const Geometry geometry,
                                               PacketState& packet, uint32_t f, uint32_t e, bool& stop,
                                               Choice& choice) {
    uint8_t* const base = model.base;
    uint8_t* const tables = base + geometry.size;
    const uint32_t mask = geometry.mask;
    const uint32_t hashShift = geometry.hashShift;
    const uint32_t hashMask = geometry.hashMask;
    uint8_t* const data = packet.data;
    const int32_t codingLimit = packet.codingLimit;
    int32_t out = packet.out;
    BitWriter bits = packet.bits;
    // distanceLimit grows by exactly the bytes each step codes, as o does,
    // so within a segment it stays o + limitFromO.
    const uint32_t limitFromO = packet.distanceLimit - f;
    const int32_t outSeg = out;
    uint32_t o = f;

    for (;;) {
        const int32_t chunkLimit = out + kChunkBytes < codingLimit ? out + kChunkBytes : codingLimit;
        for (;;) {
            if (o == e) break;
            if (out >= chunkLimit) break;
            const uint32_t context = ContextAt(base, o);
            const uint32_t pred = PredictionStep(tables, hashShift, hashMask, o, context);
            const uint8_t symbol = base[o];
            // Whether a step has a prediction is close to random on most
            // input, so it is taken as a value, not branched on: the one
            // branch is on a match.  With no prediction pred may lie outside
            // the ring, so the comparison reads the masked offset.
            const uint32_t predicted = PredictionFlag(pred, o, mask, o + limitFromO);
            if ((predicted & static_cast<uint32_t>(base[pred & mask] == symbol)) != 0) {
                const uint32_t length =
                    choice.Length(model, o, e, o + limitFromO, MatchLength(base + o, base + pred, e - o));
                if (Choice::kAlwaysMatch || length != 0) {
                    const CodeWord code = MatchCodeOf(length);
                    bits.PutWide(code.value, code.bits, data, out);
                    o += length;
                    if (o != e) {
                        SendLiteral(bits, tables, base[o], 0);
                        ++o;
                    }
                    bits.Flush(data, out);
                    continue;
                }
            }
            SendLiteral(bits, tables, symbol, predicted);
            ++o;
            bits.Flush(data, out);
        }
        const int32_t coded = static_cast<int32_t>(o - f);
        if ((out - outSeg) - kGainAllowance > coded) {
            stop = true;
            break;
        }
        if (o == e || chunkLimit >= codingLimit) break;
    }
    packet.out = out;
    packet.bits = bits;
    packet.distanceLimit = o + limitFromO;
    return o - f;
}

inline uint32_t Smallest(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The pending input's segments, coded in turn until the gain test fires.
template <typename Choice, typename Geometry>
uint32_t CodeSegmentsIn(const EncoderModel& model, const Geometry geometry, PacketState& state,
                        const ring::RingPieces& segments, Choice& choice) {
    bool gainStop = false;
    uint32_t coded =
        CodeSegment(model, geometry, state, segments.offset, segments.offset + segments.first, gainStop, choice);
    if (segments.second != 0 && !gainStop) {
        coded += CodeSegment(model, geometry, state, 0, segments.second, gainStop, choice);
    }
    return coded;
}

// CodeSegmentsIn with the geometry as constants where the header holds what
// initialisation stores for the ring's size.
template <typename Choice>
uint32_t CodeSegments(const EncoderModel& model, const V2Header& header, PacketState& state,
                      const ring::RingPieces& segments, Choice& choice) {
    const uint32_t windowLog = static_cast<uint32_t>(std::countr_zero(model.mask + 1));
    if (header.hashShift == HashShiftFor(windowLog) && header.hashMask == HashMaskFor(windowLog)) {
        switch (windowLog) {
            case 15: return CodeSegmentsIn(model, FixedGeometry<15>{}, state, segments, choice);
            case 16: return CodeSegmentsIn(model, FixedGeometry<16>{}, state, segments, choice);
            default: break;
        }
    }
    const RuntimeGeometry geometry{model.mask + 1, model.mask, model.hashShift, model.hashMask};
    return CodeSegmentsIn(model, geometry, state, segments, choice);
}

// The raw tail from the masked positions pos, pos + 1, ...  Only a caller
// that breaks the limits leaves more than a ring's worth pending; the tail
// then repeats the ring lap by lap, as masked positions do, and never reads
// past it.
inline void CopyRawFromRing(uint8_t* to, const uint8_t* base, uint32_t size, uint32_t pos, uint32_t count) {
    for (uint32_t done = 0; done < count;) {
        const uint32_t lap = Smallest(count - done, size);
        ring::CopyOutOfRing(to + done, base, size, pos + done, lap);
        done += lap;
    }
}

// Compress with the match lengths that `choice` picks: at a predicted match
// of `length` agreeing bytes at ring offset o (segment end e, the current
// distanceLimit), choice.Length(model, o, e, distanceLimit, length) returns
// the length to send, 1 to length, or 0 to decline it (matchFlag 0 and a
// literal).  Choice::kAlwaysMatch promises that it never declines.
// Any answer keeps the decoder in step, which replays the same slots and
// ranks whatever the encoder sends.
template <typename Choice>
uint32_t CompressWith(RingWindow* window, PacketBuffer* packet, Choice& choice) {
    uint8_t* const base = window->base;
    const uint32_t size = window->size;
    const uint32_t mask = size - 1;
    const uint32_t readPos0 = window->readPos;
    const uint32_t capacity = packet->capacity;
    uint8_t* const data = packet->data;
    const bool first = !IsStarted(base);

    if (capacity < (first ? kMinFirstCapacity : kMinCapacity)) {
        packet->length = 0;
        return 0;
    }

    // Input beyond the pending limit or beyond what one packet can count
    // stays pending.
    const uint32_t available = Smallest(Smallest(window->writePos - readPos0, window->limitPos - readPos0),
                                        kMaxPacketInput);
    const uint32_t endPos = readPos0 + available;

    const V2Header header = ReadHeader(base);
    PacketState state{data, 0, static_cast<int32_t>(capacity) - kPacketReserve, BitWriter{}, header.historyLimit};
    if (first) {
        StoreLE32(data, header.historyLimit);
        state.out = kHistoryLimitBytes;
        MarkStarted(base);
    }
    const int32_t codedCountAt = state.out;
    state.out += kCountBytes;

    const EncoderModel model = ModelOf(base, size, header);
    // The pending input as one segment, or two when it wraps.  It is at most
    // half the ring while the caller keeps the limits; a count beyond the
    // ring is taken modulo its size, so that no segment leaves the ring.
    const ring::RingPieces segments = ring::PiecesOf(readPos0, available & mask, size);
    const uint32_t coded = CodeSegments(model, header, state, segments, choice);
    state.bits.FlushFinal(data, state.out);
    StoreLE16(data + codedCountAt, coded);

    // The raw tail: as much of the rest as fits, wrapping with the ring.
    const uint32_t out = static_cast<uint32_t>(state.out);
    const uint32_t pos = readPos0 + coded;
    const uint32_t rawCount = Smallest(capacity - (out + kCountBytes), endPos - pos);
    StoreLE16(data + out, rawCount);
    CopyRawFromRing(data + out + kCountBytes, base, size, pos, rawCount);
    // A packet is never shorter than its rawCount field plus kMinTailBytes.
    // The format lets the bytes that no field covers stay unwritten; they are
    // written as zeros here, so that they never carry whatever the buffer
    // held.
    for (uint32_t i = rawCount; i < kMinTailBytes; ++i) data[out + kCountBytes + i] = 0;
    packet->length = static_cast<uint16_t>(out + kCountBytes + (rawCount > kMinTailBytes ? rawCount : kMinTailBytes));

    const uint32_t consumed = coded + rawCount;
    window->readPos = readPos0 + consumed;
    window->limitPos += consumed;
    return consumed;
}

}  // namespace encoder_core

}  // namespace nuvreduc::v2
