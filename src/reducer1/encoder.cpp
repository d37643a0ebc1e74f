// encoder.cpp - the version 1 encoder: pending ring bytes into one packet
//
// Each call codes tokens while room is left, then sends the coded packet if
// it covers at least the bytes a stored packet could carry (J, the smaller of
// the pending count and capacity - 2) in no more bytes than they hold, and
// those J bytes stored otherwise.  Either way every consumed position is in
// the match table, so the next call finds matches in stored bytes too.
//
// A token starts only while fewer than capacity - 8 bytes are written.  A
// token takes at most 50 bits here (a 32-bit length part, an 18-bit distance
// part), so a coded packet never passes capacity - 1 bytes, and when room ran
// out with J or more bytes consumed it is shorter than J: a stored packet
// therefore always covers exactly the positions inserted.
//
// Limits of the caller's arguments, and what happens outside them:
// - capacity below 2 leaves no room for a header: length 0, nothing consumed,
//   nothing else touched (the clock is not rebased either);
// - capacity above kMaxCapacity (32769) is used as kMaxCapacity, since a
//   stored packet of more than 32767 bytes would have a header with bit 15
//   clear and read as coded;
// - more than `size` bytes pending (an overrun ring) are treated as `size`
//   pending: the first `size` bytes from readPos, the rest left pending.

#include "bit_writer.h"
#include "common/byte_access.h"
#include "format.h"
#include "match_finder.h"
#include "reducer1.h"
#include "ring/ring_range.h"

namespace nuvreduc::v1 {

namespace {

// A token starts only while more than this many bytes of room are left.
constexpr uint32_t kTokenRoom = 8;
// Every token the encoder writes takes at least 8 bits (a literal 9, a match
// of distance 3 or more at least 8), so a call codes at most capacity - 10
// tokens, which the header's tokenCount holds.
static_assert(kMaxCapacity - kPacketHeaderBytes - kTokenRoom <= kMaxTokenCount);
// The longest token the encoder writes: a 32-bit length part and an 18-bit
// distance part, since its distances stay below 2^15 - 10 (distClass 14 at
// most).  With the 7 bits that may wait before it, it fits in the 8 bytes
// that FlushBytes stores at a token's start.
constexpr uint32_t kMaxEncoderDistClass = NUVREDUC_V1_MAX_LOG - 1;
constexpr uint32_t kMaxEncoderTokenBits = kMaxLengthPartBits + kDistClassBits + kMaxEncoderDistClass;
static_assert(kMaxEncoderTokenBits == 50 && 7 + kMaxEncoderTokenBits <= 8 * kTokenRoom);

struct LengthPartTable {
    FieldBits part[kLengthRawFirst];
    constexpr LengthPartTable() : part{} {
        for (uint32_t length = kLengthCodeBias + 1; length < kLengthRawFirst; ++length)
            part[length] = LengthPartOf(length);
    }
};
constexpr LengthPartTable kLengthParts;

inline FieldBits MatchLengthPart(uint32_t length) {
    return length < kLengthRawFirst ? kLengthParts.part[length] : LengthPartOf(length);
}

inline void PutLiteral(BitWriter& out, uint32_t byte) { out.Put(byte << kIsMatchBits, kLiteralTokenBits); }

inline void PutMatch(BitWriter& out, uint32_t length, uint32_t distance) {
    const FieldBits lengthPart = MatchLengthPart(length);
    const FieldBits distancePart = DistancePartOf(distance);
    out.Put(lengthPart.bits, lengthPart.width);
    out.Put(distancePart.bits, distancePart.width);
}

// The pending input as the encoder walks it, with the two bytes before the
// next position to be inserted.
struct InputRing {
    const uint8_t* base;
    uint32_t mask;
    uint32_t prev1;  // byte of the position just before
    uint32_t prev2;  // byte two before

    uint32_t At(uint32_t position) const { return base[position & mask]; }
};

// InsertPosition for position p whose byte is `byte`, moving the two bytes
// before the next position along.
template <uint32_t kTableLog>
inline void InsertNext(MatchFinder<kTableLog>& finder, InputRing& in, uint32_t byte) {
    finder.InsertPosition(KeyOf(in.prev2, in.prev1, byte), BankOf(in.prev2, in.prev1, byte));
    in.prev2 = in.prev1;
    in.prev1 = byte;
}

struct TokenRun {
    uint32_t next;    // position after the last one coded
    uint32_t tokens;  // tokens written
};

// The key of the three bytes in bits 0..23 of a byte window, and their bank.
inline uint32_t KeyOfWindow(uint32_t w) { return w & 0xFFFFF; }
inline uint32_t BankOfWindow(uint32_t w) { return BankOfXor((w ^ w >> 8 ^ w >> 16) & 0xFF); }

// Codes tokens from u on until the pending input ends or room runs out.
//
// While three or more positions are pending, `w` holds the bytes of j - 2,
// j - 1, j and j + 1, lowest first: the key and bank of j, which go into the
// table, and of j + 1 come straight from it, and the probe's three bytes
// from its top half and one more load.  The window moves on by one byte per
// literal.  The last one or two positions can only be literals and run in a
// loop of their own.
//
// A function of its own, with the finder a local of it: the token loop then
// has every register to itself.
template <uint32_t kTableLog>
__attribute__((noinline)) TokenRun CodeTokens(V1TableHeader* header, InputRing& input, BitWriter& output,
                                              uint32_t u, uint32_t end, const uint8_t* tokenLimit) {
    MatchFinder<kTableLog> finder(header);
    BitWriter out = output;
    const uint8_t* const ring = input.base;
    const uint32_t mask = input.mask;
    uint32_t pair = input.prev2 | input.prev1 << 8;  // the bytes of j - 2 and j - 1
    uint32_t j = u;
    uint32_t tokens = 0;
    // The low half of w is always the bytes of j - 2 and j - 1.
    uint32_t w = pair;
    if (end - j >= 3) w |= uint32_t{ring[j & mask]} << 16 | uint32_t{ring[(j + 1) & mask]} << 24;
    while (end - j >= 3 && out.Position() < tokenLimit) {
        ++tokens;
        const uint32_t c2 = ring[(j + 2) & mask];
        const uint32_t probe = w >> 16 | c2 << 16;  // the bytes of j, j + 1, j + 2
        const uint32_t key = KeyOfWindow(probe);
        const uint32_t bank = BankOfWindow(probe);
        Candidate match;
        const bool found = finder.FindCandidate(key, bank, &match);
        // Literal or match, position j goes in first, after the probe.
        finder.InsertPosition(KeyOfWindow(w), BankOfWindow(w));
        if (!found) {
            PutLiteral(out, w >> 16 & 0xFF);
            out.FlushBytes();
            w = w >> 8 | c2 << 24;
            ++j;
            continue;
        }
        finder.InsertPosition(KeyOfWindow(w >> 8), BankOfWindow(w >> 8));
        finder.InsertPosition(key, bank);
        const uint32_t stop = end - j > kMaxMatchLength ? j + kMaxMatchLength : end;
        pair = probe >> 8;
        const uint32_t k = finder.ExtendMatch(ring, mask, j, stop, match, &pair);
        PutMatch(out, k - j, match.distance);
        out.FlushBytes();
        j = k;
        w = pair;
        if (end - j >= 3) w |= uint32_t{ring[j & mask]} << 16 | uint32_t{ring[(j + 1) & mask]} << 24;
    }
    pair = w & 0xFFFF;
    while (j != end && out.Position() < tokenLimit) {
        ++tokens;
        const uint32_t c = ring[j & mask];
        finder.InsertPosition(pair | (c & 15) << 16, BankOf(pair & 0xFF, pair >> 8, c));
        PutLiteral(out, c);
        out.FlushBytes();
        pair = pair >> 8 | c << 8;
        ++j;
    }
    input.prev2 = pair & 0xFF;
    input.prev1 = pair >> 8;
    output = out;
    finder.Store();
    return {j, tokens};
}

inline void PutHeader(uint8_t* data, uint32_t header) { StoreLE16(data, header); }

inline uint32_t WithLowByte(uint32_t word, uint32_t byte) { return (word & ~0xFFu) | byte; }


// One Compress call on a table of 2^kTableLog entries (0: of the size its
// header gives), after the arguments are checked and the clock rebased.
template <uint32_t kTableLog>
uint32_t CompressWithTable(RingWindow* window, PacketBuffer* packet, uint32_t capacity, V1TableHeader* header) {
    const uint32_t u = window->readPos;
    uint32_t pending = window->writePos - u;
    if (pending > window->size) pending = window->size;
    const uint32_t end = u + pending;
    const uint32_t storedCount = pending < capacity - kPacketHeaderBytes ? pending : capacity - kPacketHeaderBytes;

    InputRing in{window->base, window->size - 1, header->prevByte1.get() & 0xFF,
                 header->prevByte2.get() & 0xFF};

    uint8_t* const data = packet->data;
    BitWriter out(data + kPacketHeaderBytes);
    TokenRun run{u, 0};
    if (capacity > kPacketHeaderBytes + kTokenRoom)
        run = CodeTokens<kTableLog>(header, in, out, u, end, data + capacity - kTokenRoom);
    out.FlushFinal();

    const uint32_t consumed = run.next - u;
    const uint32_t coded = static_cast<uint32_t>(out.Position() - data) - kPacketHeaderBytes;
    uint32_t j = run.next;
    bool stored = coded > storedCount;
    if (consumed < storedCount) {
        // Room ran out first: the stored packet covers more than the tokens.
        MatchFinder<kTableLog> finder(header);
        for (; j != u + storedCount; ++j) InsertNext(finder, in, in.At(j));
        finder.Store();
        stored = true;
    }
    if (stored) {
        PutHeader(data, kStoredHeaderBase - storedCount);
        ring::CopyOutOfRing(data + kPacketHeaderBytes, window->base, window->size, u, storedCount);
        packet->length = static_cast<uint16_t>(kPacketHeaderBytes + storedCount);
        j = u + storedCount;
    } else {
        PutHeader(data, run.tokens);
        packet->length = static_cast<uint16_t>(kPacketHeaderBytes + coded);
    }

    header->prevByte1.set(WithLowByte(header->prevByte1.get(), in.prev1));
    header->prevByte2.set(WithLowByte(header->prevByte2.get(), in.prev2));
    window->readPos += j - u;
    window->limitPos += j - u;
    return j - u;
}

}  // namespace

uint32_t Compress(RingWindow* window, PacketBuffer* packet) {
    if (packet->capacity < kMinCapacity) {
        packet->length = 0;
        return 0;
    }
    const uint32_t capacity = packet->capacity < kMaxCapacity ? packet->capacity : kMaxCapacity;
    auto* const header = reinterpret_cast<V1TableHeader*>(window->base + window->size);
    RebaseClock(header);
    // Each table size gets its own coder, with its shifts and masks constant.
    switch (header->tableLog.get() & 31) {
        case 10: return CompressWithTable<10>(window, packet, capacity, header);
        case 11: return CompressWithTable<11>(window, packet, capacity, header);
        case 12: return CompressWithTable<12>(window, packet, capacity, header);
        case 13: return CompressWithTable<13>(window, packet, capacity, header);
        case 14: return CompressWithTable<14>(window, packet, capacity, header);
        case 15: return CompressWithTable<15>(window, packet, capacity, header);
        default: return CompressWithTable<0>(window, packet, capacity, header);
    }
}

}  // namespace nuvreduc::v1
