// decoder.cpp - the version 1 decoder: packets into the caller's ring
//
// The decoder's whole state is its ring and the RingWindow: every packet
// starts with an empty bit reservoir, and a match may copy from anything the
// ring still holds, including the zero bytes "before" the stream's first
// byte that a fresh zero-filled block provides.
//
// Matches are defined as a forward copy one byte at a time, so a distance
// below the length repeats the last `distance` bytes.  The copy below moves
// words of 2, 4 or 8 bytes where that gives the same bytes (a short match is
// two overlapping words), and masks every position only when the source or
// the destination crosses the ring's end.
// It never changes a ring byte that the packet does not produce: the bytes
// ahead of writePos are the oldest bytes of the ring, and a later match of
// distance up to `size` may still read them.  (The fast loop's short copies
// store a word that begins before the match; its first bytes rewrite bytes
// the packet has just produced with the values they hold.)
#include <stddef.h>
#include <string.h>

#include "bit_reader.h"
#include "common/byte_access.h"
#include "common/refusal.h"
#include "format.h"
#include "reducer1.h"
#include "ring/ring_range.h"

namespace nuvreduc::v1 {

namespace {

inline void Copy8(uint8_t* dst, const uint8_t* src) {
    uint64_t word;
    memcpy(&word, src, sizeof word);
    memcpy(dst, &word, sizeof word);
}

inline void Copy4(uint8_t* dst, const uint8_t* src) {
    uint32_t word;
    memcpy(&word, src, sizeof word);
    memcpy(dst, &word, sizeof word);
}

// Forward copy, eight bytes at a time, for a source that lies at least eight
// bytes before the destination or anywhere at or after it: in both cases each
// eight-byte load sees only bytes that the byte-at-a-time copy would see.
inline void CopyForwardWide(uint8_t* dst, const uint8_t* src, uint32_t length) {
    for (; length >= 8; length -= 8, dst += 8, src += 8) Copy8(dst, src);
    for (; length != 0; --length) *dst++ = *src++;
}

// Forward copy for a source at least eight bytes before the destination,
// writing exactly `length` bytes.  The last eight (or four) bytes are copied
// as one overlapping word: every source byte it loads lies before the
// destination or among the bytes already written, which hold their final
// values, so rewriting them changes nothing.
inline void CopyFromAtLeast8Back(uint8_t* dst, const uint8_t* src, uint32_t length) {
    if (length >= 8) {
        for (uint32_t done = 0; done + 8 < length; done += 8) Copy8(dst + done, src + done);
        Copy8(dst + length - 8, src + length - 8);
    } else if (length >= 4) {
        Copy4(dst, src);
        Copy4(dst + length - 4, src + length - 4);
    } else {
        for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
    }
}

inline void Copy2(uint8_t* dst, const uint8_t* src) {
    uint16_t word;
    memcpy(&word, src, sizeof word);
    memcpy(dst, &word, sizeof word);
}

// Copies up to 16 bytes as two overlapping words, both loaded before either
// is stored: right for a source that no store of the copy reaches first.
inline void CopyShortLoadingFirst(uint8_t* dst, const uint8_t* src, uint32_t length) {
    if (length >= 8) {
        uint64_t first, last;
        memcpy(&first, src, 8);
        memcpy(&last, src + length - 8, 8);
        memcpy(dst, &first, 8);
        memcpy(dst + length - 8, &last, 8);
    } else if (length >= 4) {
        uint32_t first, last;
        memcpy(&first, src, 4);
        memcpy(&last, src + length - 4, 4);
        memcpy(dst, &first, 4);
        memcpy(dst + length - 4, &last, 4);
    } else if (length >= 2) {
        uint16_t first, last;
        memcpy(&first, src, 2);
        memcpy(&last, src + length - 2, 2);
        memcpy(dst, &first, 2);
        memcpy(dst + length - 2, &last, 2);
    } else if (length == 1) {
        *dst = *src;
    }
}

// Copy within one piece of the ring, no position crossing its end.
//
// For a source below the destination by delta, two word copies of width W,
// the first over bytes [0, W) and then the second over [length - W, length),
// give the bytes of the byte-at-a-time copy whenever length <= 2W and
// delta >= W: the first loads no byte it stores, and every byte the second
// loads from the destination lies in [0, W), already written.  Most matches
// are 3 or 4 bytes long, so they take two 2-byte copies and no branch on
// their length.
inline void CopyWithinRing(uint8_t* dst, const uint8_t* src, uint32_t length) {
    if (src >= dst) {
        // The source lies at or after the destination (it is a ring lap
        // back): the byte-at-a-time copy reads every source byte before any
        // store reaches it, so a short match loads both of its words first
        // and then stores them.
        if (length <= 16) {
            CopyShortLoadingFirst(dst, src, length);
            return;
        }
        CopyForwardWide(dst, src, length);
        return;
    }
    const size_t delta = static_cast<size_t>(dst - src);
    if (length <= 4 && delta >= 2) {
        if (length >= 2) {
            Copy2(dst, src);
            Copy2(dst + length - 2, src + length - 2);
        } else if (length == 1) {
            *dst = *src;
        }
        return;
    }
    if (delta >= 8) {
        CopyFromAtLeast8Back(dst, src, length);
        return;
    }
    if (length <= 8 && delta >= 4) {
        Copy4(dst, src);
        Copy4(dst + length - 4, src + length - 4);
        return;
    }
    // The source overlaps the destination from below by less than eight
    // bytes: the output repeats with period `delta`.  Once the first
    // `period - delta` bytes are written, where `period` is the smallest
    // multiple of delta of at least 8, every further byte equals the one
    // `period` bytes back, so the wide copy takes over from there.
    uint32_t period = static_cast<uint32_t>(delta);
    while (period < 8) period += static_cast<uint32_t>(delta);
    uint32_t head = period - static_cast<uint32_t>(delta);
    if (head > length) head = length;
    for (uint32_t i = 0; i < head; ++i) dst[i] = src[i];
    CopyFromAtLeast8Back(dst + head, dst + head - period, length - head);
}

inline void CopyMatch(uint8_t* base, uint32_t mask, uint32_t position, uint32_t distance, uint32_t length) {
    const uint32_t dstOffset = position & mask;
    const uint32_t srcOffset = (position - distance) & mask;
    // Neither range reaches past the ring's end.  (The OR of the offsets,
    // which is at least either, would send every match whose offsets share
    // no high bit, such as 0x3FF0 and 0x4000, the masked way.)
    const uint32_t later = dstOffset > srcOffset ? dstOffset : srcOffset;
    if (later + length <= mask + 1) {
        CopyWithinRing(base + dstOffset, base + srcOffset, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) base[(position + i) & mask] = base[(position + i - distance) & mask];
}

// The first ten bits of a match token that is not a short match and whose
// length is below 12 hold isMatch, lengthCode, lengthExt3 if lengthCode is 3,
// and distClass.  One lookup gives the length, where distExtra starts, its
// width and the distance its zero value stands for.  Entries with length 0
// stand for the rest: a short match (lengthCode 0) or a length that goes on
// in lengthExt5 (lengthExt3 = 7).
struct MatchHead {
    uint16_t distanceBase;  // 2^distClass + 1
    uint16_t extraMask;     // 2^distClass - 1
    uint8_t length;
    uint8_t extraShift;     // bits before distExtra
    uint8_t bits;           // bits of the whole token
    uint8_t unused;
};
inline constexpr uint32_t kMatchHeadBits = 10;
// The longest token the table decodes: ten bits and the widest distExtra.
inline constexpr uint32_t kMatchHeadMaxTokenBits = kMatchHeadBits + kMaxDistClass;

struct MatchHeadTable {
    MatchHead entry[1u << kMatchHeadBits];
    constexpr MatchHeadTable() : entry{} {
        for (uint32_t v = 0; v < (1u << kMatchHeadBits); ++v) {
            if ((v & 1) == 0) continue;
            const uint32_t lengthCode = (v >> kIsMatchBits) & 3;
            uint32_t lengthBits = kIsMatchBits + kLengthCodeBits;
            uint32_t length = lengthCode + kLengthCodeBias;
            if (lengthCode == kLengthCodeShort) continue;
            if (lengthCode == kLengthCodeExtended) {
                const uint32_t ext3 = (v >> lengthBits) & kLengthExt3Escape;
                if (ext3 == kLengthExt3Escape) continue;
                length = kLengthExt3Base + ext3;
                lengthBits += kLengthExt3Bits;
            }
            const uint32_t h = (v >> lengthBits) & kMaxDistClass;
            const uint32_t extraShift = lengthBits + kDistClassBits;
            entry[v] = {static_cast<uint16_t>((1u << h) + 1), static_cast<uint16_t>((1u << h) - 1),
                        static_cast<uint8_t>(length), static_cast<uint8_t>(extraShift),
                        static_cast<uint8_t>(extraShift + h), 0};
        }
    }
};
constexpr MatchHeadTable kMatchHeads;

// Six literal tokens take 54 bits, which a refill always holds; their isMatch
// bits are these.
inline constexpr uint32_t kLiteralBurst = 6;
inline constexpr uint64_t kBurstFlags = 0x0000201008040201u;
static_assert(kLiteralBurst * kLiteralTokenBits <= BitReader::kGuaranteedBits);
static_assert(kMatchHeadMaxTokenBits <= BitReader::kGuaranteedBits);

struct Decoded {
    uint32_t position;       // after the last byte produced
    const uint8_t* inputEnd;  // past the last input byte used
    bool bitsMissing;         // the tokens took bits past the input end
};

struct FastRun {
    BitReservoir r;
    uint32_t tokens;
    uint32_t position;
};

// Input bytes the fast loop keeps ahead, so that its refill needs no test.
inline constexpr size_t kFastInputSlack = sizeof(uint64_t);
// The most tokens one step of the fast loop takes (two literals, a match and
// the token after it), so that it runs while that many are left and tests
// the count at no token of a step.
inline constexpr uint32_t kFastStepTokens = 4;
// Input bytes below which the careful loop takes the rest: the fast loop's
// entry and exit cost more than it saves on the few tokens of a short tail.
inline constexpr size_t kFastEntryBytes = 32;
// The longest token the fast loop takes: lengthExt5 and the largest distClass.
inline constexpr uint32_t kFastTokenBits =
    kIsMatchBits + kLengthCodeBits + kLengthExt3Bits + kLengthExt5Bits + kDistClassBits + kMaxDistClass;
static_assert(kFastTokenBits <= BitReservoir::kRefillBits);

// The last eight bytes before `position`, the oldest in the low byte.
inline uint64_t LastEightBytes(const uint8_t* base, uint32_t mask, uint32_t position) {
    const uint32_t offset = position & mask;
    if (offset >= 8) return LoadLE64(base + offset - 8);
    uint64_t last = 0;
    for (uint32_t i = 1; i <= 8; ++i) last = last << 8 | base[(position - i) & mask];
    return last;
}

// Any match the fast loop's own paths leave (short, long, overlapping, near
// the ring's end), read whole and copied the general way; false, with
// nothing taken, for one that crosses the ring's end or whose bits the
// input in reach may not hold.
__attribute__((always_inline)) inline bool TakeAnyMatch(BitReservoir& r, const uint8_t* end, uint8_t* base,
                                                        uint32_t mask, uint32_t& position, uint64_t& last) {
    if (r.count < kMaxTokenBits) {
        if (static_cast<size_t>(end - r.in) < kFastInputSlack) return false;
        r.RefillFast();
    }
    const MatchToken match = ParseMatch(r.bits);
    const uint32_t dstOffset = position & mask;
    const uint32_t srcOffset = (position - match.distance) & mask;
    if ((dstOffset > srcOffset ? dstOffset : srcOffset) + match.length > mask + 1) return false;
    r.Skip(match.bits);
    CopyWithinRing(base + dstOffset, base + srcOffset, match.length);
    position += match.length;
    last = LastEightBytes(base, mask, position);
    return true;
}

// A literal byte into the ring, and into the last eight bytes the fast loop
// keeps.
inline void PutLiteral(uint8_t literal, uint8_t* base, uint32_t mask, uint32_t& position, uint64_t& last) {
    base[position & mask] = literal;
    last = last >> 8 | uint64_t{literal} << 56;
    ++position;
}

// The bytes a match of the table may touch around its two ring offsets: the
// eight-byte store that ends a short match starts up to eight bytes before
// the destination, and no load or store reaches sixteen bytes past either
// offset (the table's lengths are below 12).
inline constexpr uint32_t kTableCopyBefore = 8;
inline constexpr uint32_t kTableCopyAfter = 16;

// A match of the table whose copy needs no care: no overlap, no ring end
// near; false, with nothing taken, for any other.
//
// A match of up to eight bytes is one eight-byte store that ends with the
// match: its first bytes rewrite the bytes just before the match with the
// values they hold, which the loop keeps in `last`, and the rest are the
// first bytes of one eight-byte load of the source.  So no byte changes but
// the match's own, and no branch depends on the length.  The source must not
// overlap the destination, since it is loaded before the store.
__attribute__((always_inline)) inline bool TakeTableMatch(const MatchHead& head, BitReservoir& r, uint8_t* base,
                                                          uint32_t mask, uint32_t& position, uint64_t& last) {
    const uint32_t word = static_cast<uint32_t>(r.bits);
    const uint32_t length = head.length;
    const uint32_t distance = head.distanceBase + ((word >> head.extraShift) & head.extraMask);
    const uint32_t dstOffset = position & mask;
    const uint32_t srcOffset = (position - distance) & mask;
    // Both offsets at least kTableCopyBefore from the ring's start and
    // kTableCopyAfter from its end: an offset below kTableCopyBefore wraps to
    // a large value here.
    const uint32_t dstFromStart = dstOffset - kTableCopyBefore, srcFromStart = srcOffset - kTableCopyBefore;
    const uint32_t fromStart = dstFromStart > srcFromStart ? dstFromStart : srcFromStart;
    constexpr uint32_t kMargins = kTableCopyBefore + kTableCopyAfter;
    // Every load comes before the stores, so a source at or after the
    // destination (a ring lap back) reads what the byte-at-a-time copy reads;
    // one before it must end where the destination begins.
    if (fromStart > mask + 1 - kMargins || dstOffset - srcOffset < length) return false;
    r.Skip(head.bits);
    uint8_t* const dst = base + dstOffset;
    const uint8_t* const src = base + srcOffset;
    if (length <= 8) {
        // The low 8 - length bytes from `last`, the rest the first bytes of
        // the source.
        last = (last >> 8 >> (8 * length - 8)) | (LoadLE64(src) << (64 - 8 * length));
        StoreLE64(dst + length - 8, last);
    } else {
        const uint64_t first = LoadLE64(src);
        last = LoadLE64(src + length - 8);
        StoreLE64(dst, first);
        StoreLE64(dst + length - 8, last);
    }
    position += length;
    return true;
}

// Tops the reservoir up when a step has left it fewer bits than the next
// step's first lookup reads; false when the input in reach may not allow it.
inline bool KeepHeadBits(BitReservoir& r, const uint8_t* end) {
    if (r.count >= kMatchHeadBits) return true;
    if (static_cast<size_t>(end - r.in) < kFastInputSlack) return false;
    r.RefillFast();
    return true;
}

// The fast loop, a function apart so that its state keeps registers of its
// own.  It runs while kFastInputSlack input bytes remain, so it refills at
// every step with no test at all (a test of the count, taken every second
// token or so in no fixed pattern, cost more).  Its own paths take literals,
// the matches of the table and those of lengthExt5 whose copies need no
// care: no overlap, no ring end near.  Every other match is read whole and
// copied the general way (TakeAnyMatch); only one that crosses the ring's
// end, or whose bits may lie past the input in reach, it leaves untouched
// for the careful loop, and returns.
// (Unused on a 32-bit machine, which takes DecodeTokensFast32.)
__attribute__((noinline, unused)) FastRun DecodeTokensFast(const BitReservoir& reservoir, const uint8_t* end,
                                                           uint32_t tokens, uint8_t* base, uint32_t mask,
                                                           uint32_t position) {
    const uint32_t size = mask + 1;
    BitReservoir r = reservoir;
    uint64_t last = LastEightBytes(base, mask, position);
    r.RefillFast();
    do {
        // The step's first token is looked up in the bits held before its
        // refill: every step leaves at least kMatchHeadBits of them, so the
        // lookup waits on the last token's width only, and the refill's load
        // and shift run beside it.
        const uint64_t held = r.bits;
        r.RefillFast();
        const MatchHead* head;
        if ((held & 1) != 0) {
            head = &kMatchHeads.entry[held & ((1u << kMatchHeadBits) - 1)];
        } else {
            const uint64_t bits = r.bits;
            PutLiteral(static_cast<uint8_t>(held >> kIsMatchBits), base, mask, position, last);
            // The refill holds a second literal too; its isMatch bit is the
            // tenth of the bits held.
            if (((held >> kLiteralTokenBits) & 1) == 0) {
                const uint8_t second = static_cast<uint8_t>(bits >> (kLiteralTokenBits + kIsMatchBits));
                PutLiteral(second, base, mask, position, last);
                --tokens;
                r.Skip(kLiteralTokenBits);
            }
            r.Skip(kLiteralTokenBits);
            --tokens;
            // A match after the literals still fits in what the refill left
            // (56 bits less 18), so it follows in the same step: literals
            // and matches that alternate then take one refill and one loop
            // test for the pair.
            if ((r.bits & 1) == 0) continue;
            head = &kMatchHeads.entry[r.bits & ((1u << kMatchHeadBits) - 1)];
        }
        const uint64_t bits = r.bits;
        const uint32_t dstOffset = position & mask;
        if (head->length != 0) {
            if (!TakeTableMatch(*head, r, base, mask, position, last)) {
                if (!TakeAnyMatch(r, end, base, mask, position, last)) break;
                --tokens;
                if (!KeepHeadBits(r, end)) break;
                continue;
            }
            --tokens;
            // The token after a match of the table follows in the same step
            // when it fits in what the refill left with the next step's
            // lookup bits to spare: a literal, or a second match of the
            // table.  Runs of matches then take one refill and one loop test
            // for each pair.
            if ((r.bits & 1) == 0) {
                if (r.count >= kLiteralTokenBits + kMatchHeadBits) {
                    PutLiteral(static_cast<uint8_t>(r.bits >> kIsMatchBits), base, mask, position, last);
                    r.Skip(kLiteralTokenBits);
                    --tokens;
                }
            } else if (r.count >= kMatchHeadMaxTokenBits + kMatchHeadBits) {
                const MatchHead& next = kMatchHeads.entry[r.bits & ((1u << kMatchHeadBits) - 1)];
                if (next.length != 0 && TakeTableMatch(next, r, base, mask, position, last)) --tokens;
            }
            continue;
        }
        // lengthExt5 below its escape: isMatch, lengthCode 3, lengthExt3 7,
        // then 5 bits of length, distClass and distExtra, 30 bits at most.
        constexpr uint32_t kExt5Shift = kIsMatchBits + kLengthCodeBits + kLengthExt3Bits;
        constexpr uint32_t kExt5Marker = (kLengthExt3Escape << (kIsMatchBits + kLengthCodeBits)) |
                                         (kLengthCodeExtended << kIsMatchBits) | 1;
        const uint32_t ext5 = static_cast<uint32_t>(bits >> kExt5Shift) & kLengthExt5Escape;
        if ((bits & ((1u << kExt5Shift) - 1)) != kExt5Marker || ext5 == kLengthExt5Escape) {
            if (!TakeAnyMatch(r, end, base, mask, position, last)) break;
            --tokens;
            if (!KeepHeadBits(r, end)) break;
            continue;
        }
        const uint32_t length = kLengthExt5Base + ext5;
        constexpr uint32_t kDistShift = kExt5Shift + kLengthExt5Bits;
        const uint32_t h = static_cast<uint32_t>(bits >> kDistShift) & kMaxDistClass;
        const uint32_t extra = static_cast<uint32_t>(bits >> (kDistShift + kDistClassBits)) & ((1u << h) - 1);
        const uint32_t distance = (1u << h) + extra + 1;
        const uint32_t srcOffset = (position - distance) & mask;
        const uint32_t later = dstOffset > srcOffset ? dstOffset : srcOffset;
        // The wide copy needs the source eight or more bytes back, or past
        // the destination's end.
        if (later + length > size || dstOffset - srcOffset + (length - 1) < length + 7) {
            if (!TakeAnyMatch(r, end, base, mask, position, last)) break;
            --tokens;
            if (!KeepHeadBits(r, end)) break;
            continue;
        }
        r.Skip(kDistShift + kDistClassBits + h);
        CopyFromAtLeast8Back(base + dstOffset, base + srcOffset, length);
        last = LoadLE64(base + dstOffset + length - 8);
        position += length;
        --tokens;
        if (!KeepHeadBits(r, end)) break;
    } while (tokens >= kFastStepTokens && static_cast<size_t>(end - r.in) >= kFastInputSlack);
    return {r, tokens, position};
}

// A match of 2 to kWordCopyBytes - 1 bytes that stores exactly its own
// bytes and loads nothing of the destination, with no branch on its
// length: two 2-byte words at its start and its end, and three 4-byte words
// at its start, its middle and its end; a match shorter than four bytes
// sends the 4-byte words to `sink` instead, a longer one the 2-byte words.
// So no store reaches past the match, and the next match's words never
// wait on a store that overlaps them only in part (the bytes after a match
// loaded and stored back as they were cost more than the extra stores).
// Each word is stored as soon as it is loaded, which keeps the three words
// out of the stack with seven registers; that is right for a source whose
// bytes no store of the copy reaches: one that ends where the destination
// begins, or lies kWordCopyBytes or more after it (a ring lap back).  The
// bytes a word loads beyond the source's own go only to `sink`.  The loads
// reach kExactCopyBefore bytes before the source and up to kWordCopyBytes
// bytes from it; the stores stay inside the match.
inline constexpr uint32_t kWordCopyBytes = 12;
inline constexpr uint32_t kExactCopyBefore = 2;

struct ExactWords {
    uint32_t narrow;  // all ones for a match shorter than four bytes
    uint32_t middle;  // where the second 4-byte word starts
};
struct ExactWordTable {
    ExactWords length[kWordCopyBytes];
    constexpr ExactWordTable() : length{} {
        for (uint32_t n = 0; n < kWordCopyBytes; ++n) length[n] = {n < 4 ? ~0u : 0u, n < 4 ? 0 : n < 8 ? n - 4 : 4};
    }
};
constexpr ExactWordTable kExactWords;

// `sink` has room for kWordCopyBytes bytes from kExactCopyBefore before it.
inline void CopyExactByWords(uint8_t* dst, const uint8_t* src, uint32_t length, uint8_t* sink) {
    const ExactWords& at = kExactWords.length[length];
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst), k = reinterpret_cast<uintptr_t>(sink);
    const uintptr_t swap = (d ^ k) & at.narrow;
    uint8_t* const wide = reinterpret_cast<uint8_t*>(d ^ swap);
    uint8_t* const narrow = reinterpret_cast<uint8_t*>(k ^ swap);
    const uint32_t first = LoadLE32(src);
    StoreLE16(narrow, first);
    StoreLE32(wide, first);
    const uint32_t middle = LoadLE32(src + at.middle);
    StoreLE32(wide + at.middle, middle);
    // Ends with the match; for a match of 2 or 3 bytes its last two bytes
    // are the 2-byte word at the end.
    const uint32_t final = LoadLE32(src + length - 4);
    StoreLE16(narrow + length - 2, final >> 16);
    StoreLE32(wide + length - 4, final);
}

// CopyMatch as a call of its own, for the 32-bit fast loop: inlined, its
// loops look hotter to the register allocator than the loop that holds
// them, which then keeps the ring's mask and base in registers and its own
// reservoir and position on the stack.
__attribute__((noinline, unused)) void CopyMatchApart(uint8_t* base, uint32_t mask, uint32_t position,
                                                      uint32_t distance, uint32_t length) {
    CopyMatch(base, mask, position, distance, length);
}

// 32-bit x86 under gcc takes the fast loop's common steps in asm
// (RunAsmSteps); every other compiler and target runs the C++ loop.
// The block calls CopyMatchApart with the stack as aligned as it finds it,
// 4 bytes, not the 16 that i386 Linux code may take for granted at a call:
// code of general registers only (the module's 32-bit x86 flags) never
// relies on more, and where SSE code may appear the C++ loop runs.
#if defined(__i386__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SSE__)
#define NUVREDUC_V1_ASM_STEPS 1

// The steps of DecodeTokensFast32 that run on nearly every token, written
// out for 32-bit x86 under gcc: there gcc keeps the reservoir's bits, the
// position and the token count on the stack, and every reshaping of the C++
// loop only moved its spills.  Here the reservoir's bits (eax), its count
// (ebp), its input pointer (esi) and the position (edi) stay in registers
// from token to token; the token count and the loop's constants live in a
// frame of the block's own, and the two values a word copy needs beyond its
// four registers (position, count) go there only across the copy.
//
// It is the C++ loop below, the same bits read and the same bytes written,
// and ends where that loop ends, with the same state: one refill per step,
// then two literals, or one literal, or a match of the head table or a
// short match copied by the exact words (CopyExactByWords, with the same
// tests), or a lengthExt5 match with its second refill; a match whose copy
// needs more care calls the general copy (the bits saved across the call).
// The tokens the C++ loop ends on (a longer length, a table match whose
// bits are not all held) end it here too, untaken behind their step's
// refill.  The loop test is made before each step: the caller's entry
// passes it.
//
// The refill's input step, (31 - count) / 8, is taken as 3 - count / 8: the
// count is known last, when a match's head entry arrives, and this way
// only a shift and a subtraction lie between it and the next refill's load.
struct AsmSteps {
    uint32_t bits;                    // 0
    uint32_t count;                   // 4
    const uint8_t* in;                // 8
    uint32_t position;                // 12
    uint32_t tokens;                  // 16
    uint8_t* base;                    // 20
    uint32_t mask;                    // 24
    const uint8_t* lastStepInput;     // 28
    const MatchHead* heads;           // 32
    const ExactWords* words;          // 36
    // 40: CopyMatchApart, called with the standard convention
    void (*copyMatch)(uint8_t* base, uint32_t mask, uint32_t position, uint32_t distance, uint32_t length);
};
static_assert(sizeof(MatchHead) == 8 && offsetof(MatchHead, extraMask) == 2 && offsetof(MatchHead, length) == 4 &&
              offsetof(MatchHead, extraShift) == 5 && offsetof(MatchHead, bits) == 6);
static_assert(sizeof(ExactWords) == 8 && offsetof(ExactWords, middle) == 4);
static_assert(offsetof(AsmSteps, copyMatch) == 40 && sizeof(void*) == 4);

// The head table's lengths all take the word copy, so the steps do not test
// the length.
constexpr bool HeadLengthsBelowWordCopy() {
    for (const MatchHead& head : kMatchHeads.entry)
        if (head.length >= kWordCopyBytes) return false;
    return true;
}
static_assert(HeadLengthsBelowWordCopy() && kShortMatchLength < kWordCopyBytes);

// The refill of RunAsmSteps: bits (eax) |= load << count (ebp), in (esi)
// += 3 - count / 8, count |= 24.
#define NUVREDUC_ASM_REFILL \
    "mov (%%esi), %%edx\n\t" \
    "mov %%ebp, %%ecx\n\t" \
    "shl %%cl, %%edx\n\t" \
    "or %%edx, %%eax\n\t" \
    "mov %%ebp, %%edx\n\t" \
    "shr $3, %%edx\n\t" \
    "add $3, %%esi\n\t" \
    "sub %%edx, %%esi\n\t" \
    "or $24, %%ebp\n\t"

// A literal of RunAsmSteps: its byte at base[position & mask], 9 bits skipped.
#define NUVREDUC_ASM_LITERAL \
    "mov %%edi, %%edx\n\t" \
    "and 8(%%esp), %%edx\n\t" \
    "add 4(%%esp), %%edx\n\t" \
    "mov %%eax, %%ecx\n\t" \
    "shr $1, %%ecx\n\t" \
    "mov %%cl, (%%edx)\n\t" \
    "inc %%edi\n\t" \
    "shr $9, %%eax\n\t" \
    "sub $9, %%ebp\n\t"

inline void RunAsmSteps(AsmSteps* s) {
    // The block's frame, from esp: 0 tokens, 4 base, 8 mask, 12 the last
    // place a step may start, 16 the head table, 20 the word table, 24 the
    // ring's size less kExactCopyBefore and kWordCopyBytes (the largest
    // offset a word copy may use, less kExactCopyBefore), 28 the address
    // of the sink, 32..47 the sink (kExactCopyBefore bytes before it
    // included), 48 position and 52 count across a word copy, 56 the bits
    // across a call, 60 the general copy, 64 `s`, 68 the caller's ebp.
    // The word copy keeps its pointers kExactCopyBefore below the words'
    // places, as the offset tests do.
    asm volatile(
        "push %%ebp\n\t"
        "push %%eax\n\t"
        "sub $64, %%esp\n\t"
        "mov 20(%%eax), %%edx\n\t mov %%edx, 4(%%esp)\n\t"
        "mov 24(%%eax), %%edx\n\t mov %%edx, 8(%%esp)\n\t"
        "sub $13, %%edx\n\t mov %%edx, 24(%%esp)\n\t"
        "mov 28(%%eax), %%edx\n\t mov %%edx, 12(%%esp)\n\t"
        "mov 32(%%eax), %%edx\n\t mov %%edx, 16(%%esp)\n\t"
        "mov 36(%%eax), %%edx\n\t mov %%edx, 20(%%esp)\n\t"
        "lea 32(%%esp), %%edx\n\t mov %%edx, 28(%%esp)\n\t"
        "mov 40(%%eax), %%edx\n\t mov %%edx, 60(%%esp)\n\t"
        "mov 16(%%eax), %%edx\n\t mov %%edx, 0(%%esp)\n\t"
        "mov 4(%%eax), %%ebp\n\t"
        "mov 8(%%eax), %%esi\n\t"
        "mov 12(%%eax), %%edi\n\t"
        "mov 0(%%eax), %%eax\n"
        // The loop test, then the refill.
        "1:\n\t"
        "cmpl $2, 0(%%esp)\n\t"
        "jb 9f\n\t"
        "cmp 12(%%esp), %%esi\n\t"
        "ja 9f\n\t"
        NUVREDUC_ASM_REFILL
        "test $1, %%al\n\t"
        "jnz 3f\n\t"
        // A literal, and a second one when it follows.
        NUVREDUC_ASM_LITERAL
        "test $1, %%al\n\t"
        "jnz 2f\n\t"
        NUVREDUC_ASM_LITERAL
        "subl $2, 0(%%esp)\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "decl 0(%%esp)\n\t"
        "jmp 1b\n"
        // A match: its head entry (ebx), taken when its length is not 0
        // and its bits are held; else a short or lengthExt5 match, or the end.
        "3:\n\t"
        "mov %%eax, %%edx\n\t"
        "and $1023, %%edx\n\t"
        "mov 16(%%esp), %%ebx\n\t"
        "lea (%%ebx,%%edx,8), %%ebx\n\t"
        "movzbl 6(%%ebx), %%ecx\n\t"
        "cmpb $0, 4(%%ebx)\n\t"
        "je 4f\n\t"
        "cmp %%ebp, %%ecx\n\t"
        "ja 9f\n\t"
        "mov %%eax, %%edx\n\t"
        "shr %%cl, %%eax\n\t"
        "sub %%ecx, %%ebp\n\t"
        "movzbl 5(%%ebx), %%ecx\n\t"
        "shr %%cl, %%edx\n\t"
        "movzwl 2(%%ebx), %%ecx\n\t"
        "and %%ecx, %%edx\n\t"
        "movzwl (%%ebx), %%ecx\n\t"
        "add %%ecx, %%edx\n\t"
        "movzbl 4(%%ebx), %%ebx\n\t"
        "jmp 5f\n"
        // lengthExt5 below its escape (the six bits before it all ones):
        // length 12 + 5 bits, then a refill for distClass h and h bits of
        // distExtra, distance 2^h + 1 + distExtra; the general copy's.
        "4:\n\t"
        "test $6, %%al\n\t"
        "jz 6f\n\t"
        "mov %%eax, %%edx\n\t"
        "not %%edx\n\t"
        "test $63, %%dl\n\t"
        "jnz 9f\n\t"
        "mov %%eax, %%ebx\n\t"
        "shr $6, %%ebx\n\t"
        "and $31, %%ebx\n\t"
        "cmp $31, %%ebx\n\t"
        "je 9f\n\t"
        "add $12, %%ebx\n\t"
        "shr $11, %%eax\n\t"
        "sub $11, %%ebp\n\t"
        NUVREDUC_ASM_REFILL
        "mov %%eax, %%ecx\n\t"
        "and $15, %%ecx\n\t"
        "shr $4, %%eax\n\t"
        "sub $4, %%ebp\n\t"
        "mov $1, %%edx\n\t"
        "shl %%cl, %%edx\n\t"
        "dec %%edx\n\t"
        "and %%eax, %%edx\n\t"
        "bts %%ecx, %%edx\n\t"
        "inc %%edx\n\t"
        "shr %%cl, %%eax\n\t"
        "sub %%ecx, %%ebp\n\t"
        "decl 0(%%esp)\n\t"
        "jmp 7f\n"
        // lengthCode 0: k = 3 bits, distance (2 << k) + (k + 1 bits).
        "6:\n\t"
        "mov %%eax, %%ecx\n\t"
        "shr $3, %%ecx\n\t"
        "and $7, %%ecx\n\t"
        "mov $2, %%edx\n\t"
        "shl %%cl, %%edx\n\t"
        "lea -1(%%edx), %%ebx\n\t"
        "shr $6, %%eax\n\t"
        "and %%eax, %%ebx\n\t"
        "add %%ebx, %%edx\n\t"
        "inc %%ecx\n\t"
        "shr %%cl, %%eax\n\t"
        "sub %%ecx, %%ebp\n\t"
        "sub $6, %%ebp\n\t"
        "mov $2, %%ebx\n"
        // The match is taken: ebx its length, edx its distance.  The word
        // copy's tests: distance >= length, distance - 2, dst - 2 and
        // src - 2 at most the largest offset (each wraps when below 2).
        "5:\n\t"
        "decl 0(%%esp)\n\t"
        "cmp %%ebx, %%edx\n\t"
        "jb 7f\n\t"
        "lea -2(%%edx), %%ecx\n\t"
        "cmp 24(%%esp), %%ecx\n\t"
        "ja 7f\n\t"
        "mov %%edi, %%ecx\n\t"
        "and 8(%%esp), %%ecx\n\t"
        "sub $2, %%ecx\n\t"
        "cmp 24(%%esp), %%ecx\n\t"
        "ja 7f\n\t"
        "mov %%edi, 48(%%esp)\n\t"
        "mov %%ebp, 52(%%esp)\n\t"
        "mov %%edi, %%ebp\n\t"
        "sub %%edx, %%ebp\n\t"
        "and 8(%%esp), %%ebp\n\t"
        "sub $2, %%ebp\n\t"
        "cmp 24(%%esp), %%ebp\n\t"
        "ja 8f\n\t"
        // CopyExactByWords with ecx = dst - 2, ebp = src - 2: the wide
        // and narrow places swapped with the sink's by the length's mask,
        // the first and the final words, then the middle one.
        "add %%ebx, %%edi\n\t"
        "mov %%edi, 48(%%esp)\n\t"
        "mov 4(%%esp), %%edx\n\t"
        "add %%edx, %%ecx\n\t"
        "add %%edx, %%ebp\n\t"
        "mov %%ecx, %%edx\n\t"
        "xor 28(%%esp), %%edx\n\t"
        "mov 20(%%esp), %%edi\n\t"
        "and (%%edi,%%ebx,8), %%edx\n\t"
        "xor %%edx, %%ecx\n\t"
        "xor 28(%%esp), %%edx\n\t"
        "mov 2(%%ebp), %%edi\n\t"
        "mov %%di, 2(%%edx)\n\t"
        "mov %%edi, 2(%%ecx)\n\t"
        "mov -2(%%ebp,%%ebx), %%edi\n\t"
        "mov %%edi, -2(%%ecx,%%ebx)\n\t"
        "shr $16, %%edi\n\t"
        "mov %%di, (%%edx,%%ebx)\n\t"
        "mov 20(%%esp), %%edx\n\t"
        "mov 4(%%edx,%%ebx,8), %%edx\n\t"
        "mov 2(%%ebp,%%edx), %%edi\n\t"
        "mov %%edi, 2(%%ecx,%%edx)\n\t"
        "mov 48(%%esp), %%edi\n\t"
        "mov 52(%%esp), %%ebp\n\t"
        "jmp 1b\n"
        // The general copy: (base, mask, position, distance, length) on
        // the stack; it keeps ebx, esi, edi and ebp.
        "8:\n\t"
        "mov 52(%%esp), %%ebp\n"
        "7:\n\t"
        "mov %%eax, 56(%%esp)\n\t"
        "push %%ebx\n\t"
        "push %%edx\n\t"
        "push %%edi\n\t"
        "pushl 20(%%esp)\n\t"
        "pushl 20(%%esp)\n\t"
        "call *80(%%esp)\n\t"
        "add $20, %%esp\n\t"
        "mov 56(%%esp), %%eax\n\t"
        "add %%ebx, %%edi\n\t"
        "jmp 1b\n"
        "9:\n\t"
        "mov 64(%%esp), %%ecx\n\t"
        "mov %%eax, 0(%%ecx)\n\t"
        "mov %%ebp, 4(%%ecx)\n\t"
        "mov %%esi, 8(%%ecx)\n\t"
        "mov %%edi, 12(%%ecx)\n\t"
        "mov 0(%%esp), %%edx\n\t"
        "mov %%edx, 16(%%ecx)\n\t"
        "add $68, %%esp\n\t"
        "pop %%ebp\n"
        : "+a"(s)
        :
        : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}
#undef NUVREDUC_ASM_LITERAL
#undef NUVREDUC_ASM_REFILL
#else
#define NUVREDUC_V1_ASM_STEPS 0
#endif

// The fast loop of a 32-bit machine, on the 32-bit reservoir: there the
// 64-bit loop above keeps its reservoir and `last` in register pairs and
// spills most of its state on every token.  This one holds the reservoir in
// one register, copies the matches of up to 11 bytes as words
// (CopyExactByWords) and every other the general way (CopyMatch), so it
// keeps nothing of the bytes behind the position.  A refill leaves at least
// 24 bits: two literals, or a table match whose distExtra is below 15 bits,
// or a short match; a lengthExt5 match takes a second refill for its
// distance part.  Tokens with longer lengths, and the rare table match of
// distClass 15, end the loop untaken for the careful loop.
__attribute__((noinline, unused)) FastRun DecodeTokensFast32(const BitReservoir& reservoir, const uint8_t* end,
                                                             uint32_t tokens, uint8_t* base, uint32_t mask,
                                                             uint32_t position) {
    // Two refills per step, each reading four bytes and advancing up to three.
    constexpr size_t kStepInputBytes = 8;
    constexpr uint32_t kShortShift = kIsMatchBits + kLengthCodeBits;
    static_assert(2 * kLiteralTokenBits <= BitReservoir32::kRefillBits);
    static_assert(kShortShift + kShortDistClassBits + 8 <= BitReservoir32::kRefillBits);
    static_assert(kDistClassBits + kMaxDistClass <= BitReservoir32::kRefillBits);
    BitReservoir32 r = BitReservoir32::Narrow(reservoir);
    // The caller enters with more input than one step reads, so this points
    // into the input; one compare with it is the loop's input test.
    const uint8_t* const lastStepInput = end - kStepInputBytes;
#if NUVREDUC_V1_ASM_STEPS
    AsmSteps steps{r.bits, r.count, r.in, position, tokens, base, mask, lastStepInput,
                   kMatchHeads.entry, kExactWords.length, &CopyMatchApart};
    RunAsmSteps(&steps);
    r = {steps.bits, steps.count, steps.in};
    return {r.Widen(), steps.tokens, steps.position};
#else
    constexpr uint32_t kExt5Shift = kIsMatchBits + kLengthCodeBits + kLengthExt3Bits;
    constexpr uint32_t kExt5Marker =
        (kLengthExt3Escape << (kIsMatchBits + kLengthCodeBits)) | (kLengthCodeExtended << kIsMatchBits) | 1;
    // Where a match's words that are not its own go.
    uint8_t sinkSpace[kExactCopyBefore + kWordCopyBytes];
    uint8_t* const sink = sinkSpace + kExactCopyBefore;
    do {
        r.RefillFast();
        const uint32_t bits = r.bits;
        if ((bits & 1) == 0) {
            base[position & mask] = static_cast<uint8_t>(bits >> kIsMatchBits);
            ++position;
            r.Skip(kLiteralTokenBits);
            --tokens;
            if ((r.bits & 1) == 0) {
                base[position & mask] = static_cast<uint8_t>(r.bits >> kIsMatchBits);
                ++position;
                r.Skip(kLiteralTokenBits);
                --tokens;
            }
            continue;
        }
        const MatchHead& head = kMatchHeads.entry[bits & ((1u << kMatchHeadBits) - 1)];
        uint32_t length = head.length;
        uint32_t distance;
        if (length != 0 && head.bits <= r.count) {
            distance = head.distanceBase + ((bits >> head.extraShift) & head.extraMask);
            r.Skip(head.bits);
        } else if (((bits >> kIsMatchBits) & 3) == kLengthCodeShort) {
            const uint32_t k = (bits >> kShortShift) & ((1u << kShortDistClassBits) - 1);
            const uint32_t extraShift = kShortShift + kShortDistClassBits;
            length = kShortMatchLength;
            distance = (2u << k) + ((bits >> extraShift) & ((2u << k) - 1));
            r.Skip(extraShift + k + 1);
        } else {
            const uint32_t ext5 = (bits >> kExt5Shift) & kLengthExt5Escape;
            if ((bits & ((1u << kExt5Shift) - 1)) != kExt5Marker || ext5 == kLengthExt5Escape) break;
            length = kLengthExt5Base + ext5;
            r.Skip(kExt5Shift + kLengthExt5Bits);
            r.RefillFast();
            const uint32_t h = r.bits & kMaxDistClass;
            distance = (1u << h) + ((r.bits >> kDistClassBits) & ((1u << h) - 1)) + 1;
            r.Skip(kDistClassBits + h);
        }
        const uint32_t dstOffset = position & mask;
        const uint32_t srcOffset = (position - distance) & mask;
        // Each offset tested on its own (an offset below kExactCopyBefore
        // wraps to a large value here): the larger of the two is a branch
        // without cmov, taken in no pattern, where these tests all but
        // never fail.  A distance of at least the length and at most the
        // ring's size less kWordCopyBytes puts the source before the
        // destination or far enough after it.
        const uint32_t lastFromStart = mask + 1 - kExactCopyBefore - kWordCopyBytes;
        if (length < kWordCopyBytes && dstOffset - kExactCopyBefore <= lastFromStart &&
            srcOffset - kExactCopyBefore <= lastFromStart && distance >= length &&
            distance - kExactCopyBefore <= lastFromStart) {
            CopyExactByWords(base + dstOffset, base + srcOffset, length, sink);
        } else {
            CopyMatchApart(base, mask, position, distance, length);
        }
        position += length;
        --tokens;
    } while (tokens >= 2 && r.in <= lastStepInput);
    return {r.Widen(), tokens, position};
#endif
}

// The fast loop for this machine's word size.
inline FastRun DecodeTokensFastest(const BitReservoir& reservoir, const uint8_t* end, uint32_t tokens,
                                   uint8_t* base, uint32_t mask, uint32_t position) {
    if constexpr (sizeof(MachineWord) == 4) {
        return DecodeTokensFast32(reservoir, end, tokens, base, mask, position);
    } else {
        return DecodeTokensFast(reservoir, end, tokens, base, mask, position);
    }
}

// Decodes `tokens` tokens of the bit stream [begin, end) into the ring from
// `position` on.  The reader is a local whose address never escapes, so the
// byte stores into the ring cannot force its fields out of registers.
//
// The fast loop takes what it can; the careful loop then takes one step (a
// token, or a run of literals) and hands back.  The careful loop refills
// only when the next token may not fit and feeds zero bits past the input
// end.  Both read the same bits, so where the one hands over to the other
// changes nothing.
//
// Literals are taken six at a time when the next six tokens are all literals
// and their bytes do not cross the ring's end.
Decoded DecodeTokens(const uint8_t* begin, const uint8_t* end, uint32_t tokens, const RingWindow& ring,
                     uint32_t position) {
    BitReader in(begin, end);
    uint8_t* const base = ring.base;
    const uint32_t mask = ring.mask;
    while (tokens != 0) {
        if (in.InputLeft() >= kFastEntryBytes && tokens >= kFastStepTokens) {
            const FastRun run = DecodeTokensFastest(in.Reservoir(), end, tokens, base, mask, position);
            in.Reservoir() = run.r;
            tokens = run.tokens;
            position = run.position;
            if (tokens == 0) break;
        }
        // The reservoir is refilled only when it may not hold the next token
        // in the table's reach: the next refill's load then stays off the
        // path from one token to the next.
        if (in.Count() < kMatchHeadMaxTokenBits) in.Refill();
        if ((in.PeekWord() & 1) == 0) {
            if (in.Count() < kLiteralBurst * kLiteralTokenBits) in.Refill();
            const uint64_t bits = in.Peek64();
            const uint32_t offset = position & mask;
            if (tokens >= kLiteralBurst && (bits & kBurstFlags) == 0 && offset + kLiteralBurst <= mask + 1) {
                uint8_t* out = base + offset;
                for (uint32_t i = 0; i < kLiteralBurst; ++i)
                    out[i] = static_cast<uint8_t>(bits >> (i * kLiteralTokenBits + kIsMatchBits));
                in.Skip(kLiteralBurst * kLiteralTokenBits);
                position += kLiteralBurst;
                tokens -= kLiteralBurst;
                continue;
            }
            // A refill holds six literals: take those that follow each other.
            do {
                base[position & mask] = static_cast<uint8_t>(in.PeekWord() >> kIsMatchBits);
                ++position;
                in.Skip(kLiteralTokenBits);
            } while (--tokens != 0 && in.Count() >= kLiteralTokenBits && (in.PeekWord() & 1) == 0);
            continue;
        }
        const uint32_t word = in.PeekWord();
        const MatchHead& head = kMatchHeads.entry[word & ((1u << kMatchHeadBits) - 1)];
        uint32_t length = head.length;
        uint32_t distance;
        if (length != 0) {
            distance = head.distanceBase + ((word >> head.extraShift) & head.extraMask);
            in.Skip(head.bits);
        } else {
            // The refill makes room for the longest token, read whole.
            in.Refill();
            const MatchToken match = ParseMatch(in.Peek64());
            in.Skip(match.bits);
            length = match.length;
            distance = match.distance;
        }
        CopyMatch(base, mask, position, distance, length);
        position += length;
        --tokens;
    }
    return {position, in.EndOfTakenBits(), in.TookBitsPastEnd()};
}

const uint8_t* ExpandStored(const uint8_t* data, uint32_t dataLength, RingWindow* window, uint32_t header) {
    const uint32_t n = kStoredHeaderBase - header;
    // Refused whole: longer than the ring, or shorter in fact than it says.
    REFUSE_PACKET_IF(n > window->size || n > dataLength - kPacketHeaderBytes);
    const uint8_t* body = data + kPacketHeaderBytes;
    ring::CopyIntoRing(window->base, window->size, window->writePos, body, n);
    window->writePos += n;
    return body + n;
}

}  // namespace

const uint8_t* ExpandTellingCut(const uint8_t* data, uint32_t dataLength, RingWindow* window, bool* bitsMissing) {
    *bitsMissing = false;
    REFUSE_PACKET_IF(dataLength < kPacketHeaderBytes);
    const uint32_t header = LoadLE16(data);
    if (header & kStoredFlag) return ExpandStored(data, dataLength, window, header);

    const Decoded decoded =
        DecodeTokens(data + kPacketHeaderBytes, data + dataLength, header, *window, window->writePos);
    window->writePos = decoded.position;
    *bitsMissing = decoded.bitsMissing;
    return decoded.inputEnd;
}

const uint8_t* Expand(const uint8_t* data, uint32_t dataLength, RingWindow* window) {
    bool bitsMissing;
    return ExpandTellingCut(data, dataLength, window, &bitsMissing);
}

}  // namespace nuvreduc::v1
