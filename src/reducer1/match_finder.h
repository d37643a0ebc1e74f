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
#include "format.h"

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
// The bank of three bytes: the XOR of the two nibbles of their XOR.
inline constexpr uint32_t BankOf(uint32_t b0, uint32_t b1, uint32_t b2) {
    const uint32_t x = b0 ^ b1 ^ b2;
    return (x >> 4 ^ x) & 15;
}
// KeyOf from a little-endian word whose low three bytes are b0, b1 and b2
// (the fourth does not enter).
inline constexpr uint32_t KeyOfWord(uint32_t word) { return word & 0xFFFFF; }
// The banks of four positions at once: each byte lane of x holds the
// b0 ^ b1 ^ b2 of one, and the same lane of the result its bank.
inline constexpr uint32_t BanksOfLanes(uint32_t x) { return (x >> 4 ^ x) & 0x0F0F0F0F; }
static_assert(KeyOfWord(0xA9876543u) == KeyOf(0x43, 0x65, 0x87) && KeyOfWord(0x00FFFFFFu) == KeyOf(0xFF, 0xFF, 0xFF));
static_assert(BanksOfLanes(0x2D1E0FA9u ^ 0x00FF5A3Cu ^ 0x8877C3E1u) ==
              (BankOf(0xA9, 0x3C, 0xE1) | BankOf(0x0F, 0x5A, 0xC3) << 8 | BankOf(0x1E, 0xFF, 0x77) << 16 |
               BankOf(0x2D, 0x00, 0x88) << 24));

// The bucket of a key among a bank's slots.
inline constexpr uint32_t BucketOf(uint32_t key, uint32_t slotMask) { return (key ^ (key >> kSlotBits)) & slotMask; }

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
// The clock is kept shifted into the stamp field (clock << 11; the clock
// stays below 2^21, so nothing is lost), which is the first word a new entry
// receives and what stamps are compared against.  Linking a new entry to the
// latest one is one store of a known value rather than a read and an OR: the
// latest entry's first word is always the stamp it was given, which is the
// clock less one, with next 0, since nothing but the following insertion
// writes it.  The one word that lastEntry can name without holding that
// value is nextScratch, before the first insertion into a fresh block: the
// finder then puts back its value with the slot ORed in when it stores.
//
// kTableLog is the table's log size, known at compile time (the encoder
// instantiates one finder for each of 10 to 15), which turns every bank
// shift and slot mask into a constant.  The finder still holds it as a
// field: the token loop's copies of the finder were measured with that
// layout, and one without the field takes 0.3 % more instructions.
template <uint32_t kTableLog>
class MatchFinder {
    static_assert(kTableLog >= kMinLog && kTableLog <= kMaxLog);

public:
    explicit MatchFinder(V1TableHeader* header)
        : table_(reinterpret_cast<MatchEntry*>(header + 1)),
          tableLog_(kTableLog),
          stamp_(header->clock.get() << kSlotBits),
          last_(reinterpret_cast<LE32*>(header) + header->lastEntry.get()),
          firstLink_(last_->get() == stamp_ - kStampStep ? nullptr : last_),
          firstLinkWord_(last_->get()) {}

    // Enters the next position, given by its key field (key << 11) and the
    // table index of its bucket's head (bank << bank shift | bucket).
    void InsertPosition(uint32_t keyField, uint32_t headIndex) {
        const uint32_t bank = headIndex >> BankShift();
        const uint32_t s = Fill()[bank].get() & SlotMask();
        Fill()[bank].set(static_cast<uint16_t>((s + 1) & SlotMask()));
        last_->set((stamp_ - kStampStep) | s);
        MatchEntry& entry = table_[(headIndex & ~SlotMask()) | s];
        StoreEntry(entry, stamp_, keyField | (entry.keyHead.get() & kSlotField));
        last_ = &entry.stampNext;
        MatchEntry& head = table_[headIndex];
        head.keyHead.set((head.keyHead.get() & ~kSlotField) | s);
        stamp_ += kStampStep;
    }

    // The single probe for the three bytes that start at the position about
    // to be coded: the fields of the position two further on.
    bool FindCandidate(uint32_t keyField, uint32_t headIndex, Candidate* found) const {
        const uint32_t slot = table_[headIndex].keyHead.get() & SlotMask();
        const uint64_t candidate = LoadEntry(table_[(headIndex & ~SlotMask()) | slot]);
        if (!SameField(static_cast<uint32_t>(candidate >> 32), keyField)) return false;
        const uint32_t stampNext = static_cast<uint32_t>(candidate);
        // The age in positions is clock - stamp; the distance adds 2.
        const uint32_t distance = ((stamp_ - (stampNext & ~kSlotField)) >> kSlotBits) + 2;
        if (distance >= (1u << TableLog()) - kDistanceMargin) return false;
        *found = Candidate{distance, stampNext & SlotMask()};
        return true;
    }

    // Grows a match over the positions of `keys` from the i-th on, while the
    // links of the table say each repeats the position `distance` back, up to
    // the stop-th; inserts every position it adds and returns the index of the
    // first it did not.  The entry of each position must be the one the
    // previous entry links to, entered right after it (so its stamp is that of
    // the position `distance` back), with the same key.  `match` comes back
    // with the slot to continue from, for a match that goes on past `stop`.
    template <typename Keys>
    uint32_t ExtendMatch(const Keys& keys, uint32_t i, uint32_t stop, Candidate* match) {
        const uint32_t back = match->distance << kSlotBits;
        uint32_t follow = match->followSlot;
        for (; i != stop; ++i) {
            const uint32_t keyField = keys.KeyField(i);
            const uint32_t headIndex = keys.HeadIndex(i);
            const uint64_t entry = LoadEntry(table_[(headIndex & ~SlotMask()) | follow]);
            // Key and stamp in one test: both words of the entry against
            // what they must hold, their slot fields left out.
            const uint64_t expected = uint64_t{keyField} << 32 | (stamp_ - back);
            if (((entry ^ expected) & kKeyAndStamp) != 0) break;
            follow = static_cast<uint32_t>(entry) & SlotMask();
            // No bucket head is asked for ahead here, unlike at the other
            // insertions: within a match only one position in many is
            // probed afterwards, and the step is shorter without it.
            InsertPosition(keyField, headIndex);
        }
        match->followSlot = follow;
        return i;
    }

    // Asks for the cache line of a bucket head that a coming insertion and
    // probe will read.
    void Prefetch(uint32_t headIndex) const { __builtin_prefetch(&table_[headIndex]); }

    void Store() const {
        V1TableHeader* const header = reinterpret_cast<V1TableHeader*>(table_) - 1;
        header->clock.set(stamp_ >> kSlotBits);
        header->lastEntry.set(static_cast<uint32_t>(last_ - reinterpret_cast<LE32*>(header)));
        if (firstLink_ != nullptr) firstLink_->set(firstLinkWord_ | (firstLink_->get() & kSlotField));
    }

private:
    static constexpr uint32_t kStampStep = 1u << kSlotBits;
    // The key and stamp fields of an entry read as one 64-bit word.
    static constexpr uint64_t kKeyAndStamp = ~(uint64_t{kSlotField} << 32 | kSlotField);

    // Whether two words agree above their 11-bit slot fields.
    static bool SameField(uint32_t word, uint32_t field) { return (word ^ field) <= kSlotField; }

    static constexpr uint32_t TableLog() { return kTableLog; }
    uint32_t BankShift() const { return TableLog() - kBankLog; }
    uint32_t SlotMask() const { return (1u << BankShift()) - 1; }
    // bankFill follows the table: a constant offset from it.
    LE16* Fill() const { return reinterpret_cast<LE16*>(table_ + (size_t{1} << TableLog())); }

    // Both words of an entry in one access: stampNext in the low half.
    static uint64_t LoadEntry(const MatchEntry& entry) {
        return LoadLE64(reinterpret_cast<const uint8_t*>(&entry));
    }
    static void StoreEntry(MatchEntry& entry, uint32_t stampNext, uint32_t keyHead) {
        StoreLE64(reinterpret_cast<uint8_t*>(&entry), uint64_t{keyHead} << 32 | stampNext);
    }

    MatchEntry* table_;  // the header lies just before it
    uint32_t tableLog_;
    uint32_t stamp_;     // clock << 11
    LE32* last_;
    LE32* firstLink_;         // a word last_ named at the start that the links may not overwrite
    uint32_t firstLinkWord_;  // its value then
};

}  // namespace nuvreduc::v1
