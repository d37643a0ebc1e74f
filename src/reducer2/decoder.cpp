// decoder.cpp - Expand for version 2: one packet into the decoder's ring
//
// Packet: [historyLimit, first packet only] codedCount, bitstream of 16-bit
// words, rawCount, raw bytes.  The decoder replays the encoder's models step
// by step (prediction.h, rank_list.h): a coding step predicts an earlier ring
// offset; with a prediction one flag bit says match or literal; a match is
// followed by a literal unless it ends its segment.
//
// The bit buffer is 32 bits wide and is refilled one word at a time at the
// fixed points only: at the start of every coding step and around the long
// length fields (length_code.h).  A literal therefore never refills and
// resolves with one lookup of the next 10 bits.  At most one word is read
// ahead; it is given back at the end so that rawCount is read from just
// behind the bitstream.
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
#include "byte_access.h"
#include "length_code.h"
#include "prediction.h"
#include "rank_code.h"
#include "rank_list.h"
#include "reducer2.h"
#include "state_block.h"

namespace nuvreduc::v2 {

namespace {

constexpr uint32_t kHistoryLimitBytes = 4;
constexpr uint32_t kCountBytes = 2;
constexpr uint32_t kWordBits = 16;

// The bitstream of one packet, bounded by the end of the given data.
struct BitReader {
    uint32_t buffer = 0;
    uint32_t count = 0;
    const uint8_t* in;
    const uint8_t* end;

    // Makes at least 16 bits available, unless that needs a word beyond the
    // data: then the packet is malformed.
    bool Refill() {
        if (count >= kWordBits) return true;
        if (end - in < 2) return false;
        buffer |= uint32_t{LoadLE16(in)} << count;
        in += 2;
        count += kWordBits;
        return true;
    }
    uint32_t Take(uint32_t bits) {
        const uint32_t v = buffer & ((1u << bits) - 1);
        Drop(bits);
        return v;
    }
    void Drop(uint32_t bits) {
        buffer >>= bits;
        count -= bits;
    }
    // Gives back the word read ahead, if it is still whole.
    const uint8_t* ReadPosition() const { return count >= kWordBits ? in - 2 : in; }
};

struct Segment {
    uint32_t first;
    uint32_t end;  // one past the last offset
};

// The models as one packet's decoding reaches them.
struct DecoderModel {
    Predictor predictor;
    uint8_t* base;
    uint8_t* rankOf;
    uint8_t* symbolAt;
    uint32_t sourceEnd;  // no match source may run past base + sourceEnd
};

inline uint8_t DecodeLiteral(BitReader& r, const DecoderModel& m, uint32_t o) {
    const RankDecodeEntry code = RankDecodeTable.entry[r.buffer & (kRankDecodeEntries - 1)];
    r.Drop(code.length);
    const uint8_t symbol = m.symbolAt[code.rank];
    m.base[o] = symbol;
    UpdateRank(m.rankOf, m.symbolAt, symbol, code.rank);
    return symbol;
}

// Decodes the coding steps of one segment.  Returns false for a malformed
// stream.  The reader and the limit are worked on as locals: the ring stores
// are byte stores, which may alias anything reached through a pointer.
bool DecodeSegment(const DecoderModel& model, Segment segment, BitReader& bits, uint32_t& limit) {
    const DecoderModel m = model;
    BitReader r = bits;
    uint32_t distanceLimit = limit;
    uint32_t o = segment.first;
    const uint32_t e = segment.end;
    bool ok = true;
    uint32_t recent = RecentBytes(m.base, o);

    while (o < e) {
        if (!r.Refill()) {
            ok = false;
            break;
        }
        const uint32_t pred = PredictionStep(m.predictor, o, ContextOf(recent));
        if (HasPrediction(pred, o, m.predictor.mask, distanceLimit) && r.Take(1) != 0) {
            const uint32_t length = ReadMatchLength(r);
            if (length > e - o || length > m.sourceEnd - pred) {
                ok = false;
                break;
            }
            distanceLimit += length;
            recent = CopyMatch(m.base + o, m.base + pred, length, recent);
            o += length;
            if (o == e) break;
        }
        recent = ShiftIn(recent, DecodeLiteral(r, m, o));
        ++distanceLimit;
        ++o;
    }
    bits = r;
    limit = distanceLimit;
    return ok;
}

// The ring offsets that codedCount bytes fill from `start`: one segment, or
// two when they wrap (the second is empty when they end at the ring's end).
int SegmentsOf(uint32_t start, uint32_t codedCount, uint32_t size, Segment out[2]) {
    if (start + codedCount <= size) {
        out[0] = Segment{start, start + codedCount};
        return 1;
    }
    out[0] = Segment{start, size};
    out[1] = Segment{0, start + codedCount - size};
    return 2;
}

// Raw bytes go to their masked positions in order.  More bytes than the
// ring holds leave only the last lap of them behind, so only that is copied.
void CopyIntoRing(uint8_t* base, uint32_t mask, uint32_t position, const uint8_t* from, uint32_t count) {
    if (count > mask + 1) {
        position += count - (mask + 1);
        from += count - (mask + 1);
        count = mask + 1;
    }
    const uint32_t offset = position & mask;
    const uint32_t first = count < mask + 1 - offset ? count : mask + 1 - offset;
    memcpy(base + offset, from, first);
    memcpy(base, from + first, count - first);
}

}  // namespace

const uint8_t* Expand(const uint8_t* data, uint32_t dataLength, RingWindow* window) {
    uint8_t* const base = window->base;
    const uint32_t size = window->size;
    const uint32_t mask = size - 1;
    const uint32_t writePos = window->writePos;
    const uint8_t* in = data;
    const uint8_t* const end = data + dataLength;

    const bool first = !IsStarted(base);
    const uint32_t prefixBytes = (first ? kHistoryLimitBytes : 0) + kCountBytes;
    if (dataLength < prefixBytes) return nullptr;
    const uint32_t codedCount = LoadLE16(in + prefixBytes - kCountBytes);
    if (codedCount >= size) return nullptr;
    if (first) {
        SetHistoryLimit(base, LoadLE32(in));
        MarkStarted(base);
    }
    in += prefixBytes;

    Segment segments[2];
    const int segmentCount = SegmentsOf(writePos & mask, codedCount, size, segments);
    const V2Header header = ReadHeader(base);
    const DecoderModel model{Predictor{base, PredictionSlots(base, size), mask, header.hashShift, header.hashMask},
                             base, RankOf(base, size), SymbolAt(base, size), BytesBehindHeader(size)};
    uint32_t distanceLimit = header.historyLimit;
    BitReader bits{0, 0, in, end};
    for (int i = 0; i < segmentCount; ++i)
        if (!DecodeSegment(model, segments[i], bits, distanceLimit)) return nullptr;
    in = bits.ReadPosition();

    if (end - in < static_cast<ptrdiff_t>(kCountBytes)) return nullptr;
    const uint32_t rawCount = LoadLE16(in);
    in += kCountBytes;
    uint32_t appended = codedCount;
    if (rawCount <= static_cast<size_t>(end - in)) {
        CopyIntoRing(base, mask, writePos + codedCount, in, rawCount);
        in += rawCount;
        appended += rawCount;
    }
    window->writePos = writePos + appended;
    return in;
}

}  // namespace nuvreduc::v2
