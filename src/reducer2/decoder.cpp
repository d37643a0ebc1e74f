// decoder.cpp - Expand for version 2: one packet into the decoder's ring
//
// The packet and the order of its codes are laid out in format.h.  The
// decoder replays the encoder's models step by step (prediction.h,
// rank_list.h), a coding step at a time.
//
// The format defines its bit reader with a 32-bit buffer refilled one word at
// a time at fixed points: at the start of every coding step and around the
// long length fields (length_code.h).  Those points decide only where a
// packet is refused and where rawCount is read (bit_reader.h), so the
// decoder keeps a 64-bit buffer instead: far from the end of the data it
// tops it up once per step with one unaligned load and checks nothing;
// near the end it reads from a copy of the data's last bytes with zeros
// behind them, still one load per refill, and checks the word rule at every
// refill point.  A literal never refills and resolves with one lookup of the
// next 10 bits.
//
// Decoding a literal needs symbolAt alone.  A long packet therefore leaves
// rankOf behind and rebuilds it from symbolAt, its inverse, once at the end
// and before any match whose source runs into it; a short packet, for which
// the rebuild would cost more than it saves, updates both as it goes.
//
// Malformed packets are refused with nullptr before writePos moves: fields up
// to rawCount that run past dataLength (the first refill that would pass the
// end is such a case, since rawCount lies behind every word the stream
// needs), a codedCount of the ring size or more, a match that runs past its
// segment, and a match source that runs past the end of the state block.  A
// refused packet has already adopted started and historyLimit and may have
// changed ring bytes in [writePos, writePos + codedCount) and the models;
// the stream cannot go on and must be restarted on a zeroed block.  A packet
// too short for its prefix and codedCount, or with too large a codedCount,
// is refused before anything changes.
#include "bit_reader.h"
#include "common/byte_access.h"
#include "common/refusal.h"
#include "format.h"
#include "length_code.h"
#include "prediction.h"
#include "rank_code.h"
#include "rank_list.h"
#include "reducer2.h"
#include "ring/ring_range.h"
#include "state_block.h"

namespace nuvreduc::v2 {

namespace {

struct Segment {
    uint32_t first;
    uint32_t end;  // one past the last offset
};

// The models, and how far a match source may run.
struct DecoderModel : ModelView {
    uint32_t sourceEnd;  // no match source may run past base + sourceEnd
};

// The working values of one segment.
struct SegmentState {
    uint32_t o;
    uint32_t distanceLimit;
    uint32_t recent;  // the four bytes in front of o
};

// Decodes coding steps from state.o while o < e and, unless kChecked,
// while the reader is far from the end of the data.  Without kTrackRanks
// rankOf is left behind, and rebuilt only where a match source reads it;
// the caller rebuilds it at the end.  Returns false for a malformed stream.
//
// Everything the loop needs is copied into locals first: the ring stores
// are byte stores, which may alias anything reached through a pointer.
template <bool kChecked, bool kTrackRanks, typename Reader = BitReader>
inline bool DecodeSteps(const DecoderModel& model, uint32_t e, BitReader& reader, SegmentState& state) {
    uint8_t* const base = model.base;
    uint8_t* const tables = model.tables;
    const uint32_t mask = model.mask;
    const uint32_t hashShift = model.hashShift;
    const uint32_t hashMask = model.hashMask;
    Reader r(reader);
    uint32_t o = state.o;
    // distanceLimit grows by exactly the bytes each step codes, as o does,
    // so within a segment it stays o + limitFromO.
    const uint32_t limitFromO = state.distanceLimit - o;
    uint32_t recent = state.recent;
    bool ok = true;
    while (o < e) {
        if constexpr (kChecked) {
            if (!r.RefillChecked()) {
                ok = false;
                break;
            }
        } else {
            if (!r.FarFromEnd()) break;
            r.RefillFast();
        }
        const uint32_t context = ContextOf(recent);
        const uint32_t pred = PredictionStep(tables, hashShift, hashMask, o, context);
        // The flag is taken without a branch of its own: one bit when the
        // step has a prediction, none otherwise.
        const uint32_t predicted = HasPrediction(pred, o, mask, o + limitFromO) ? 1 : 0;
        const uint32_t isMatch = predicted & r.PeekWord();
        r.Skip(predicted);
        if (isMatch != 0) {
            StepReader<kChecked, Reader> lengthBits{r};
            const uint32_t length = ReadMatchLength(lengthBits);
            if (length > e - o) {
                ok = false;
                break;
            }
            if (pred + length > mask + 1) [[unlikely]] {
                // The source runs on into the tables behind the ring, and
                // reads rankOf as the encoder has it now.
                if (length > model.sourceEnd - pred) {
                    ok = false;
                    break;
                }
                if constexpr (!kTrackRanks) RebuildRankOf(tables, tables + kSymbolAtOffset);
            }
            // Short matches, the most frequent, copy in one masked 8-byte
            // move; the 8 bytes from o or pred reach at most 7 bytes into
            // rankOf when the match ends at the ring's end.
            if (length < 8 && o - pred >= 8) {
                recent = CopyShortMatch(base + o, base + pred, length, recent);
            } else {
                recent = CopyMatch(base + o, base + pred, length, recent);
            }
            o += length;
            if (o == e) break;
        }
        const RankDecodeEntry code = RankDecodeTable.entry[r.bits & (kRankDecodeEntries - 1)];
        r.Skip(code.length);
        const uint8_t symbol = tables[kSymbolAtOffset + code.rank];
        base[o] = symbol;
        if constexpr (kTrackRanks) {
            UpdateRank(tables, tables + kSymbolAtOffset, symbol, code.rank);
        } else {
            UpdateSymbolAt(tables + kSymbolAtOffset, symbol, code.rank);
        }
        recent = ShiftIn(recent, symbol);
        ++o;
    }
    StoreInto(reader, r);
    state = SegmentState{o, o + limitFromO, recent};
    return ok;
}

// On a 32-bit machine the unchecked steps first run on a 32-bit reservoir
// (NarrowBitReader) while 12 bytes lie ahead, the last few of them on the
// 64-bit one.  A reader already in the tail is never narrowed: the bytes that
// narrowing hands back may lie in front of the tail's copy.
constexpr bool kNarrowSteps = sizeof(MachineWord) == 4;

// Decodes the coding steps of one segment: unchecked while the data lasts,
// then checked to the end, from the copy of the data's last bytes in
// `tail`.  Returns false for a malformed stream.
template <bool kTrackRanks>
__attribute__((noinline)) bool DecodeSegment(const DecoderModel& model, Segment segment, BitReader& bits,
                                             uint8_t (&tail)[kTailBytes], uint32_t& limit) {
    SegmentState s{segment.first, limit, RecentBytes(model.base, segment.first)};
    bool ok = true;
    if constexpr (kNarrowSteps) {
        if (NarrowBitReader::FarFromEnd(bits.in, bits.end)) {
            ok = DecodeSteps<false, kTrackRanks, NarrowBitReader>(model, segment.end, bits, s);
        }
    }
    ok = ok && DecodeSteps<false, kTrackRanks>(model, segment.end, bits, s);
    if (ok && s.o != segment.end) {
        if (bits.origin != tail) bits.MoveToTail(tail);
        ok = DecodeSteps<true, kTrackRanks>(model, segment.end, bits, s);
    }
    limit = s.distanceLimit;
    return ok;
}

// Below this many coded bytes a packet keeps rankOf up to date literal by
// literal; from it on rankOf is rebuilt once at the end, which costs about
// as much as the stores of a few hundred literals.
constexpr uint32_t kRebuildRanksFrom = 512;

// The ring offsets that codedCount bytes fill from writePos: one segment,
// or two when they wrap.  Coded bytes that end at the ring's end form one
// segment; the format's empty second one codes nothing.
int SegmentsOf(uint32_t writePos, uint32_t codedCount, uint32_t size, Segment out[2]) {
    const ring::RingPieces pieces = ring::PiecesOf(writePos, codedCount, size);
    out[0] = Segment{pieces.offset, pieces.offset + pieces.first};
    out[1] = Segment{0, pieces.second};
    return pieces.second != 0 ? 2 : 1;
}

// Raw bytes go to their masked positions in order.  More bytes than the
// ring holds leave only the last lap of them behind, so only that is copied.
void CopyRawIntoRing(uint8_t* base, uint32_t size, uint32_t position, const uint8_t* from, uint32_t count) {
    if (count > size) {
        position += count - size;
        from += count - size;
        count = size;
    }
    ring::CopyIntoRing(base, size, position, from, count);
}

}  // namespace

const uint8_t* Expand(const uint8_t* data, uint32_t dataLength, RingWindow* window) {
    uint8_t* const base = window->base;
    const uint32_t size = window->size;
    const uint32_t writePos = window->writePos;
    const uint8_t* in = data;
    const uint8_t* const end = data + dataLength;

    const bool first = !IsStarted(base);
    const uint32_t prefixBytes = (first ? kHistoryLimitBytes : 0) + kCountBytes;
    REFUSE_PACKET_IF(dataLength < prefixBytes);
    const uint32_t codedCount = LoadLE16(in + prefixBytes - kCountBytes);
    REFUSE_PACKET_IF(codedCount >= size);
    if (first) {
        SetHistoryLimit(base, LoadLE32(in));
        MarkStarted(base);
    }
    in += prefixBytes;

    Segment segments[2];
    const int segmentCount = SegmentsOf(writePos, codedCount, size, segments);
    const V2Header header = ReadHeader(base);
    const DecoderModel model{ModelOf(base, size, header), BytesBehindHeader(size)};
    uint32_t distanceLimit = header.historyLimit;
    BitReader bits(in, end);
    uint8_t tail[kTailBytes];
    bool ok = true;
    if (codedCount < kRebuildRanksFrom) {
        for (int i = 0; ok && i < segmentCount; ++i) {
            ok = DecodeSegment<true>(model, segments[i], bits, tail, distanceLimit);
        }
    } else {
        for (int i = 0; ok && i < segmentCount; ++i) {
            ok = DecodeSegment<false>(model, segments[i], bits, tail, distanceLimit);
        }
        RebuildRankOf(model.tables, model.tables + kSymbolAtOffset);
    }
    REFUSE_PACKET_IF(!ok);
    in = bits.ReadPosition();

    REFUSE_PACKET_IF(end - in < static_cast<ptrdiff_t>(kCountBytes));
    const uint32_t rawCount = LoadLE16(in);
    in += kCountBytes;
    uint32_t appended = codedCount;
    if (rawCount <= static_cast<size_t>(end - in)) {
        CopyRawIntoRing(base, size, writePos + codedCount, in, rawCount);
        in += rawCount;
        appended += rawCount;
    }
    window->writePos = writePos + appended;
    return in;
}

}  // namespace nuvreduc::v2
