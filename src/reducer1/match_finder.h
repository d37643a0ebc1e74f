// match_finder.h - the version 1 encoder's table of three-byte keys
//
// The encoder's state block is its input ring followed by this table:
//
//   ring            2^windowLog bytes
//   V1TableHeader   8 words
//   MatchEntry      2^tableLog entries of 2 words, 16 banks of bankSlots
//   bankFill        16 16-bit counters
//
// Every consumed position p is entered with the three bytes b0 b1 b2 that end
// at it (p - 2, p - 1, p).  The bank, (x >> 4) ^ (x & 15) with x = b0^b1^b2,
// and the 20-bit key, b0 | b1 << 8 | (b2 & 15) << 16, together determine the
// three bytes: the bank supplies the high nibble of b2 that the key drops.
// Each entry holds its position's stamp (the clock value it was entered with)
// and key, and links to the slot of the following position's entry; each
// slot also carries one bucket head of its bank, the slot of the latest entry
// whose key falls into the bucket of that slot's number.
//
// A match is found with one probe (the bucket head for the three bytes about
// to be coded) and extended by following the links, comparing only stored
// keys and stamps: the encoder never looks at input behind readPos, so its
// ring holds pending input only, while distances reach back almost 2^tableLog
// positions.
//
// `lastEntry` is a word index counted from the start of the header: 5 names
// `nextScratch`, 8 + 2 * e the first word of entry e.  An index rather than an
// address keeps the header independent of where the block lives.
//
// Every word and counter of the block is little-endian on any host (LE32 and
// LE16 of byte_access.h).  They are accessed in place: the ring in front of
// the header is a power of two of at least 4 bytes, so in an aligned block
// they all lie at their natural alignment.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/byte_access.h"

namespace nuvreduc::v1 {

struct V1TableHeader {
    LE32 tableLog;     // as given to InitEncoder (10 to 15 in the low bits)
    LE32 clock;        // stamp of the next inserted position
    LE32 prevByte1;    // byte before readPos (low 8 bits)
    LE32 prevByte2;    // byte two before readPos (low 8 bits)
    LE32 lastEntry;    // word index of the latest entry's first word
    LE32 nextScratch;  // stands in for the entry before the first position
    LE32 reserved[2];
};

struct MatchEntry {
    LE32 stampNext;  // stamp << 11 | next
    LE32 keyHead;    // key << 11 | bucketHead
};

static_assert(sizeof(V1TableHeader) == 32 && sizeof(MatchEntry) == 8);

inline constexpr uint32_t kBankCount = 16;
inline constexpr uint32_t kBankLog = 4;
inline constexpr uint32_t kSlotBits = 11;
inline constexpr uint32_t kSlotField = (1u << kSlotBits) - 1;
inline constexpr uint32_t kNextScratchWord = 5;
inline constexpr uint32_t kHeaderWords = sizeof(V1TableHeader) / sizeof(uint32_t);
// Distances from 3 up to 2^tableLog - 11 are accepted.
inline constexpr uint32_t kDistanceMargin = 10;
// The clock is lowered by 14 * 2^tableLog once it passes 15 * 2^tableLog.
inline constexpr uint32_t kRebaseThreshold = 15;
inline constexpr uint32_t kRebaseStep = 14;

inline constexpr uint32_t KeyOf(uint32_t b0, uint32_t b1, uint32_t b2) { return b0 | b1 << 8 | (b2 & 15) << 16; }
// The bank of three bytes from their XOR x (0 to 255): the XOR of its two
// nibbles, looked up.
struct BankTable {
    uint8_t bank[256];
    constexpr BankTable() : bank{} {
        for (uint32_t x = 0; x < 256; ++x) bank[x] = static_cast<uint8_t>((x >> 4 ^ x) & 15);
    }
};
inline constexpr BankTable kBanks;
inline constexpr uint32_t BankOfXor(uint32_t x) { return kBanks.bank[x]; }
inline constexpr uint32_t BankOf(uint32_t b0, uint32_t b1, uint32_t b2) { return BankOfXor(b0 ^ b1 ^ b2); }

// A found match: its distance, and the slot of the entry that the
// candidate's `next` names, where ExtendMatch continues from.  The stamp that
// ExtendMatch expects of each entry it follows needs no field of its own:
// stamps run with the clock, so the entry of a position repeating the one
// `distance` back has the stamp clock - distance at the time that position
// is about to go in.
struct Candidate {
    uint32_t distance;
    uint32_t followSlot;
};

// Lowers the clock by 14 * 2^t once it passes 15 * 2^t, clearing the
// entries too old to be found and keeping the age of the others.
void RebaseClock(V1TableHeader* header);

// Works on the table of one block for the length of a Compress call; the
// clock and lastEntry live in registers and go back with Store().  Every
// member is inline, so a local MatchFinder stays in registers even though the
// table and packet stores could otherwise alias its fields.
//
// kTableLog is the table's log size when it is known at compile time (the
// encoder instantiates one finder for each of 10 to 15), which turns every
// bank shift and slot mask into a constant; 0 takes it from the header.
template <uint32_t kTableLog>
class MatchFinder {
public:
    explicit MatchFinder(V1TableHeader* header)
        : table_(reinterpret_cast<MatchEntry*>(header + 1)),
          tableLog_(kTableLog != 0 ? kTableLog : header->tableLog.get() & 31),
          clock_(header->clock.get()),
          last_(reinterpret_cast<LE32*>(header) + header->lastEntry.get()) {}

    // Enters the next position, whose three bytes give `key` and `bank`.
    void InsertPosition(uint32_t key, uint32_t bank) {
        const uint32_t bankBase = bank << BankShift();
        const uint32_t s = Fill()[bank].get() & SlotMask();
        Fill()[bank].set(static_cast<uint16_t>((s + 1) & SlotMask()));
        MatchEntry& entry = table_[bankBase | s];
        entry.stampNext.set(clock_ << kSlotBits);
        entry.keyHead.set(key << kSlotBits | (entry.keyHead.get() & kSlotField));
        last_->set(last_->get() | s);
        last_ = &entry.stampNext;
        MatchEntry& head = table_[bankBase | BucketOf(key)];
        head.keyHead.set((head.keyHead.get() & ~kSlotField) | s);
        ++clock_;
    }

    // The single probe for the three bytes of `key` and `bank`, which start
    // at the position about to be coded.
    bool FindCandidate(uint32_t key, uint32_t bank, Candidate* found) const {
        const uint32_t bankBase = bank << BankShift();
        const uint32_t slot = table_[bankBase | BucketOf(key)].keyHead.get() & SlotMask();
        const MatchEntry& candidate = table_[bankBase | slot];
        if (candidate.keyHead.get() >> kSlotBits != key) return false;
        const uint32_t stampNext = candidate.stampNext.get();
        const uint32_t stamp = stampNext >> kSlotBits;
        const uint32_t distance = clock_ - stamp + 2;
        if (distance >= (1u << TableLog()) - kDistanceMargin) return false;
        *found = Candidate{distance, stampNext & SlotMask()};
        return true;
    }

    // Grows a match found at position j, whose positions j, j + 1 and j + 2
    // are entered, from j + 3 on while the links of the table say the next
    // position repeats too, up to `stop`; inserts every position it adds.
    // `before` holds the bytes of j + 1 and j + 2 (in bits 0..7 and 8..15)
    // and comes back with the two bytes before the returned position, the
    // one after the match.  It reads only ring bytes from j + 3 on.
    uint32_t ExtendMatch(const uint8_t* ring, uint32_t mask, uint32_t j, uint32_t stop, Candidate match,
                         uint32_t* before) {
        uint32_t pair = *before;
        uint32_t k = j + 3;
        uint32_t follow = match.followSlot;
        for (; k != stop; ++k) {
            const uint32_t b2 = ring[k & mask];
            const uint32_t key = pair | (b2 & 15) << 16;
            const uint32_t bank = BankOfXor((pair ^ pair >> 8 ^ b2) & 0xFF);
            // The entry of position k must be the one the previous entry
            // links to, entered right after it, with the same key.
            const MatchEntry& entry = table_[bank << BankShift() | follow];
            const uint32_t stampNext = entry.stampNext.get();
            if (stampNext >> kSlotBits != clock_ - match.distance) break;
            if (entry.keyHead.get() >> kSlotBits != key) break;
            follow = stampNext & SlotMask();
            InsertPosition(key, bank);
            pair = pair >> 8 | b2 << 8;
        }
        *before = pair;
        return k;
    }

    void Store() const {
        V1TableHeader* const header = reinterpret_cast<V1TableHeader*>(table_) - 1;
        header->clock.set(clock_);
        header->lastEntry.set(static_cast<uint32_t>(last_ - reinterpret_cast<LE32*>(header)));
    }

private:
    uint32_t TableLog() const { return kTableLog != 0 ? kTableLog : tableLog_; }
    uint32_t BankShift() const { return TableLog() - kBankLog; }
    uint32_t SlotMask() const { return (1u << BankShift()) - 1; }
    // bankFill follows the table: a constant offset from it.
    LE16* Fill() const { return reinterpret_cast<LE16*>(table_ + (size_t{1} << TableLog())); }
    uint32_t BucketOf(uint32_t key) const { return (key ^ (key >> kSlotBits)) & SlotMask(); }

    MatchEntry* table_;  // the header lies just before it
    uint32_t tableLog_;
    uint32_t clock_;
    LE32* last_;
};

}  // namespace nuvreduc::v1
