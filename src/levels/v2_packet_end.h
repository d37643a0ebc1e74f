// v2_packet_end.h - a version 2 packet whose coded part ends where the
// packet comes out shortest
//
// The packet is the exact encoder's (encoder_core.h) in its framing, its
// chunks and gain test, with the match lengths of a choice; what differs is
// the end.  Every coded byte costs bits and the bitstream is whole 16-bit
// words, so dropping the last coding step or two can save a word for fewer
// raw bytes than it frees: a step of 5 bits that opens a word costs 2
// bytes, sent raw it costs 1.  The writer keeps the last kEndSteps steps
// undoable (their slot writes and rank moves) and, once the whole input is
// coded, ends the coded part at the step start that gives the shortest
// packet; the steps behind it are undone, as if never coded, and their bytes
// go raw.  The models then stand as the decoder leaves them: raw bytes only
// enter the ring.
//
// A short raw tail is not padded: a reader takes the packet's end from
// rawCount and reads no byte behind the raw bytes, so the two bytes that
// the exact encoder reports behind rawCount 0 or 1 are not needed.
#pragma once

#include "reducer2/encoder_core.h"
#include "v2_model_undo.h"

namespace nuvreduc::levels::v2_end {

using v2::encoder_core::EncoderModel;
using v2::encoder_core::Smallest;

// How many of the last coding steps can be taken back.
constexpr uint32_t kEndSteps = 8;

// One coding step as it can be undone, and where the packet stood before it.
struct StepRecord {
    uint32_t o;           // ring offset of the step
    int32_t out;          // packet offset before it
    v2::BitWriter bits;   // the bits waiting before it
    uint8_t* slot;        // the slot it rewrote, and the old value
    uint32_t oldSlot;
    uint8_t symbol;       // its literal, if any, and that literal's old rank
    uint8_t rank;
    bool literal;
};

// The last kEndSteps steps of the segment being coded, and every slot
// write into `journal` when there is one.
class StepLog {
public:
    explicit StepLog(SlotJournal* journal) : journal_(journal) {}

    void Begin(uint32_t o, int32_t out, const v2::BitWriter& bits, uint8_t* slot) {
        if (journal_ != nullptr) journal_->Note(slot);
        StepRecord& r = records_[count_ % kEndSteps];
        r = StepRecord{o, out, bits, slot, LoadLE32(slot), 0, 0, false};
        ++count_;
    }
    void Literal(uint8_t symbol, uint8_t rank) {
        StepRecord& r = records_[(count_ - 1) % kEndSteps];
        r.symbol = symbol;
        r.rank = rank;
        r.literal = true;
    }
    uint32_t Kept() const { return count_ < kEndSteps ? count_ : kEndSteps; }
    // The back-th last step, 1 being the last one.
    const StepRecord& Back(uint32_t back) const { return records_[(count_ - back) % kEndSteps]; }
    // Undoes the last `back` steps, the last one first.
    void Undo(uint8_t* tables, uint32_t back) {
        for (uint32_t i = 1; i <= back; ++i) {
            const StepRecord& r = Back(i);
            if (r.literal) UndoRankUpdate(tables, r.symbol, r.rank);
            StoreLE32(r.slot, r.oldSlot);
        }
        count_ -= back;
    }

    void Clear() { count_ = 0; }

private:
    SlotJournal* journal_;
    StepRecord records_[kEndSteps];
    uint32_t count_ = 0;
};

// The packet being written and the coding state that runs through it.
struct Packet {
    uint8_t* data;
    int32_t out;
    int32_t codingLimit;
    v2::BitWriter bits;
    uint32_t distanceLimit;
};

inline void SendLiteral(v2::BitWriter& bits, uint8_t* tables, uint8_t symbol, uint32_t flagBits, StepLog& log) {
    const uint32_t rank = tables[symbol];
    log.Literal(symbol, static_cast<uint8_t>(rank));
    v2::encoder_core::SendLiteral(bits, tables, symbol, flagBits);
}

// Codes ring offsets f to e - 1 in the exact encoder's chunks, with its
// gain test; returns the bytes coded and sets `stop` when coding must end.
template <typename Choice>
uint32_t CodeSegment(const EncoderModel& m, Packet& p, uint32_t f, uint32_t e, bool& stop, Choice& choice,
                     StepLog& log) {
    uint8_t* const base = m.base;
    uint8_t* const tables = m.tables;
    const int32_t outSeg = p.out;
    const uint32_t limitFromO = p.distanceLimit - f;
    uint32_t o = f;
    log.Clear();
    for (;;) {
        const int32_t chunkLimit = p.out + v2::kChunkBytes < p.codingLimit ? p.out + v2::kChunkBytes : p.codingLimit;
        while (o != e && p.out < chunkLimit) {
            const uint32_t context = v2::ContextAt(base, o);
            log.Begin(o, p.out, p.bits, v2::SlotAt(tables, v2::HashIndex(context, m.hashShift, m.hashMask)));
            const uint32_t pred = v2::PredictionStep(tables, m.hashShift, m.hashMask, o, context);
            const uint8_t symbol = base[o];
            const uint32_t predicted = v2::PredictionFlag(pred, o, m.mask, o + limitFromO);
            if (predicted != 0 && base[pred] == symbol) {
                const uint32_t length =
                    choice.Length(m, o, e, o + limitFromO, v2::MatchLength(base + o, base + pred, e - o));
                if (length != 0) {
                    const v2::CodeWord code = v2::MatchCodeOf(length);
                    p.bits.PutWide(code.value, code.bits, p.data, p.out);
                    o += length;
                    if (o != e) {
                        SendLiteral(p.bits, tables, base[o], 0, log);
                        ++o;
                    }
                    p.bits.Flush(p.data, p.out);
                    continue;
                }
            }
            SendLiteral(p.bits, tables, symbol, predicted, log);
            ++o;
            p.bits.Flush(p.data, p.out);
        }
        if ((p.out - outSeg) - v2::kGainAllowance > static_cast<int32_t>(o - f)) {
            stop = true;
            break;
        }
        if (o == e || chunkLimit >= p.codingLimit) break;
    }
    if (o != e) stop = true;
    p.distanceLimit = o + limitFromO;
    return o - f;
}

// The packet's length when coding ends with `bits` waiting at `out` and
// `raw` bytes follow.
inline uint32_t LengthWith(int32_t out, const v2::BitWriter& bits, uint32_t raw) {
    return static_cast<uint32_t>(out) + (bits.pending != 0 ? v2::kWordBytes : 0) + v2::kCountBytes + raw;
}

// Where the coded part of a fully coded segment ending at `end` ends: at
// the start of one of the last steps, or after the last.  Takes the steps
// behind it back and returns the bytes that now go raw.  A shorter packet
// than the fully coded one always fits where that one does.
inline uint32_t ChooseEnd(const EncoderModel& m, Packet& p, StepLog& log, uint32_t end) {
    uint32_t shortest = LengthWith(p.out, p.bits, 0);
    uint32_t bestBack = 0;
    for (uint32_t back = 1; back <= log.Kept(); ++back) {
        const StepRecord& r = log.Back(back);
        const uint32_t bytes = LengthWith(r.out, r.bits, end - r.o);
        if (bytes < shortest) {
            shortest = bytes;
            bestBack = back;
        }
    }
    if (bestBack == 0) return 0;
    const StepRecord r = log.Back(bestBack);
    log.Undo(m.tables, bestBack);
    p.out = r.out;
    p.bits = r.bits;
    return end - r.o;
}

// The packet, its slot writes noted in `journal` if not null.
template <typename Choice>
uint32_t Compress(RingWindow* window, PacketBuffer* packet, Choice& choice, SlotJournal* journal = nullptr) {
    uint8_t* const base = window->base;
    const uint32_t size = window->size;
    const uint32_t mask = size - 1;
    const uint32_t readPos0 = window->readPos;
    const uint32_t capacity = packet->capacity;
    uint8_t* const data = packet->data;
    const bool first = !v2::IsStarted(base);

    if (capacity < (first ? v2::kMinFirstCapacity : v2::kMinCapacity)) {
        packet->length = 0;
        return 0;
    }
    const uint32_t available = Smallest(Smallest(window->writePos - readPos0, window->limitPos - readPos0),
                                        v2::kMaxPacketInput);
    const v2::V2Header header = v2::ReadHeader(base);
    Packet p{data, 0, static_cast<int32_t>(capacity) - v2::kPacketReserve, v2::BitWriter{}, header.historyLimit};
    if (first) {
        StoreLE32(data, header.historyLimit);
        p.out = v2::kHistoryLimitBytes;
        v2::MarkStarted(base);
    }
    const int32_t codedCountAt = p.out;
    p.out += v2::kCountBytes;

    const EncoderModel model = v2::ModelOf(base, size, header);
    const ring::RingPieces segments = ring::PiecesOf(readPos0, available & mask, size);
    StepLog log(journal);
    bool stop = false;
    uint32_t coded = CodeSegment(model, p, segments.offset, segments.offset + segments.first, stop, choice, log);
    if (segments.second != 0 && !stop) coded += CodeSegment(model, p, 0, segments.second, stop, choice, log);

    if (!stop) {
        const uint32_t end = segments.second != 0 ? segments.second : segments.offset + segments.first;
        coded -= ChooseEnd(model, p, log, end);
    }
    p.bits.FlushFinal(data, p.out);
    StoreLE16(data + codedCountAt, coded);

    const uint32_t out = static_cast<uint32_t>(p.out);
    const uint32_t rawCount = Smallest(capacity - (out + v2::kCountBytes), available - coded);
    StoreLE16(data + out, rawCount);
    v2::encoder_core::CopyRawFromRing(data + out + v2::kCountBytes, base, size, readPos0 + coded, rawCount);
    packet->length = static_cast<uint16_t>(out + v2::kCountBytes + rawCount);

    const uint32_t consumed = coded + rawCount;
    window->readPos = readPos0 + consumed;
    window->limitPos += consumed;
    return consumed;
}

}  // namespace nuvreduc::levels::v2_end
