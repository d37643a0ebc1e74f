// prediction.h - the prediction table: context, hash index, prediction step
// and the match copy from the predicted offset
//
// A slot holds context XOR ring offset.  The context of offset o is the
// little-endian word of the four bytes in front of o with its lowest byte
// cleared, so the offset lives in the low bits and the context in bits 8 to
// 31 of the same word; XORing the current context back out leaves the stored
// offset when the contexts agree.  The only check is that the result is a
// ring offset at all (pred <= mask).  Contexts that differ only in bits 8 to
// w-1 pass it and name a different offset; both sides compute the same
// value, and the stream depends on it, so the two parts are never stored
// apart or compared in full.
#pragma once

#include <stdint.h>

#include "common/byte_access.h"
#include "state_block.h"

namespace nuvreduc::v2 {

// Context of ring offset o.  Offsets 0 to 2 take their missing bytes from
// ringLeadIn, which lies directly in front of the ring, so one unaligned
// load serves every offset, also after the ring has wrapped.
inline uint32_t RecentBytes(const uint8_t* base, uint32_t o) { return LoadLE32(base + o - 4); }
inline uint32_t ContextOf(uint32_t recent) { return recent & 0xFFFFFF00u; }
inline uint32_t ContextAt(const uint8_t* base, uint32_t o) { return ContextOf(RecentBytes(base, o)); }
// The four bytes in front of o + 1, from those in front of o and byte o.
inline uint32_t ShiftIn(uint32_t recent, uint8_t byte) { return (recent >> 8) | (uint32_t{byte} << 24); }

// The hash's parameters for a ring of 2^w bytes, as initialisation stores
// them in the header: one slot per 8 ring bytes.
constexpr uint32_t HashShiftFor(uint32_t windowLog) { return (35 - windowLog) | 1; }
constexpr uint32_t HashMaskFor(uint32_t windowLog) { return (uint32_t{1} << (windowLog - 3)) - 1; }

inline uint32_t HashIndex(uint32_t context, uint32_t hashShift, uint32_t hashMask) {
    return ((context >> 8) ^ (context >> hashShift)) & hashMask;
}

// The slot of a hash index, from the end of the ring (`tables`).
inline uint8_t* SlotAt(uint8_t* tables, uint32_t index) { return tables + kSlotsOffset + kSlotBytes * size_t{index}; }

// The prediction step at ring offset o: reads the slot's old value and
// rewrites the slot with this step's context and offset, prediction or not.
// `context` is that of o, which a caller that has just written the bytes in
// front of o keeps in a register: a word load right behind byte stores would
// wait for them.  Returns the candidate offset; HasPrediction says whether
// it counts.
inline uint32_t PredictionStep(uint8_t* tables, uint32_t hashShift, uint32_t hashMask, uint32_t o,
                               uint32_t context) {
    uint8_t* const slot = SlotAt(tables, HashIndex(context, hashShift, hashMask));
    const uint32_t pred = context ^ LoadLE32(slot);
    StoreLE32(slot, context ^ o);
    return pred;
}

// A prediction stands when pred is a ring offset and lies 1 to
// distanceLimit bytes back.  Distance 0 wraps to mask, which no consistent
// distanceLimit reaches.
inline bool HasPrediction(uint32_t pred, uint32_t o, uint32_t mask, uint32_t distanceLimit) {
    return pred <= mask && ((o - pred - 1) & mask) < distanceLimit;
}
// HasPrediction as 0 or 1, both tests evaluated, for a caller that uses it
// as a value (a bit count) rather than branching on it.
inline uint32_t PredictionFlag(uint32_t pred, uint32_t o, uint32_t mask, uint32_t distanceLimit) {
    return static_cast<uint32_t>(pred <= mask) & static_cast<uint32_t>(((o - pred - 1) & mask) < distanceLimit);
}

// Copies a match of `length` bytes to dst from src, with the result of a
// copy one byte at a time in increasing order: where dst runs less than 8
// bytes ahead of src the bytes repeat with that period, and once a whole
// number of periods of at least 8 bytes is written the rest is copied from
// that far back, 8 bytes at a time.  Nothing past dst + length is written:
// the ring bytes behind a match are history, and behind the ring's last
// byte lie the tables.
//
// `recent` holds the four bytes in front of dst; the result holds those in
// front of dst + length, taken from the copied values rather than loaded
// back from the bytes just stored.
inline uint32_t CopyMatch(uint8_t* dst, const uint8_t* src, uint32_t length, uint32_t recent) {
    uint32_t i = 0;
    if (dst >= src && dst - src < 8) {
        // A source equal to dst (only in a malformed stream) copies nothing
        // new; the bytes are walked for `recent` alone.
        const uint32_t period = static_cast<uint32_t>(dst - src);
        const uint32_t lead = period == 0 ? length : period * ((8 + period - 1) / period);
        for (; i < length && i < lead; ++i) {
            const uint8_t byte = src[i];
            dst[i] = byte;
            recent = ShiftIn(recent, byte);
        }
        src = dst - lead;
    }
    if (i + 8 <= length) {
        uint64_t chunk = 0;
        for (; i + 8 <= length; i += 8) {
            chunk = LoadLE64(src + i);
            StoreLE64(dst + i, chunk);
        }
        recent = static_cast<uint32_t>(chunk >> 32);
    }
    for (; i < length; ++i) {
        const uint8_t byte = src[i];
        dst[i] = byte;
        recent = ShiftIn(recent, byte);
    }
    return recent;
}

// CopyMatch for 1 to 7 bytes whose source does not lie 1 to 7 bytes in
// front of dst, where copying in order gives the source's old bytes: one
// 8-byte load of the source and one 8-byte store that puts back the bytes
// of dst behind the match as they were.  Both 8-byte spans must lie inside
// the state block.
inline uint32_t CopyShortMatch(uint8_t* dst, const uint8_t* src, uint32_t length, uint32_t recent) {
    const uint64_t bytes = LoadLE64(src);
    const uint64_t kept = ~uint64_t{0} << (8 * length);
    StoreLE64(dst, (bytes & ~kept) | (LoadLE64(dst) & kept));
    const uint64_t withRecent = (bytes << 32) | recent;
    return length <= 4 ? static_cast<uint32_t>(withRecent >> (8 * length))
                       : static_cast<uint32_t>(bytes >> (8 * (length - 4)));
}

// Number of leading bytes, at most `limit`, in which a and b agree.  Both
// are read in place: where they overlap the input is compared with itself,
// which is what the byte-by-byte copy above reproduces.  One machine word
// at a time.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    constexpr uint32_t kStep = sizeof(MachineWord);
    uint32_t n = 0;
    // Most matches end within their first word.
    if (limit >= kStep) {
        const MachineWord diff = LoadLEMachineWord(a) ^ LoadLEMachineWord(b);
        if (diff != 0) return static_cast<uint32_t>(std::countr_zero(diff)) / 8;
        n = kStep;
    }
    for (; n + kStep <= limit; n += kStep) {
        const MachineWord diff = LoadLEMachineWord(a + n) ^ LoadLEMachineWord(b + n);
        if (diff != 0) return n + static_cast<uint32_t>(std::countr_zero(diff)) / 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace nuvreduc::v2
