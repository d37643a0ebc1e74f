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

#include "common/log_argument.h"
#include "format.h"
#include "match_finder.h"
#include "position_keys.h"
#include "reducer1.h"
#include "token_writer.h"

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

// gcc's code hoisting moves the work that both paths of the token loop share
// (the insertion of the position being coded, which the probe's branch
// decides nothing about) in front of that branch.  On 32-bit x86, with seven
// registers, the values it works out there wait on the stack across the
// branch: without the hoisting the loop takes an eighth fewer instructions.
// The attribute adds the option to the build's own for this function alone
// (its code is that of the file built with -fno-code-hoisting, under mingw
// too); the option on the whole file changes the encoder's other functions.
#if defined(__i386__) && defined(__GNUC__) && !defined(__clang__)
#define NUVREDUC_TOKEN_LOOP_OPTIONS __attribute__((optimize("no-code-hoisting")))
#else
#define NUVREDUC_TOKEN_LOOP_OPTIONS
#endif

// What a call's coding loop leaves behind.
struct TokenRun {
    uint32_t coded;     // position after the last one coded
    uint32_t inserted;  // position after the last one inserted: `coded`, or u + J for a stored packet
    uint32_t tokens;    // tokens written
    uint32_t before;    // the bytes of inserted - 2 and inserted - 1 (bits 0..7, 8..15)
};

// The pending positions from u to end as runs of PositionKeys: the run
// holds `count` positions from `first` on.
struct RunOfKeys {
    // The first run, from u on, whose two bytes before are `before`.  The
    // arrays of the keys are left as they are until Prepare fills them.
    RunOfKeys(uint32_t tableLog, const RingWindow* window, uint32_t end, uint32_t before)
        : keys(tableLog), ring(window->base), ringSize(window->size), end(end), first(window->readPos) {
        count = keys.Prepare(ring, ringSize, first, end - first, before);
    }

    PositionKeys keys;
    const uint8_t* ring;
    uint32_t ringSize;
    uint32_t end;
    uint32_t first;
    uint32_t count;

    // The next run starts at position first + i (i up to count).
    void MoveTo(uint32_t i) {
        const uint32_t from = first + i;
        count = keys.Prepare(ring, ringSize, from, end - from, keys.Before(i));
        first = from;
    }
};

// A match that reached the end of its run, grown on through the runs that
// follow, up to `stop`.  Returns the index after it in the run it ends in.
template <uint32_t kTableLog>
__attribute__((noinline)) uint32_t ExtendAcrossRuns(MatchFinder<kTableLog>& finder, RunOfKeys& run, uint32_t stop,
                                                    Candidate* match) {
    uint32_t i = run.count;
    while (i == run.count && run.first + run.count != stop) {
        run.MoveTo(i);
        const uint32_t runStop = stop - run.first < run.count ? stop - run.first : run.count;
        i = finder.ExtendMatch(run.keys, 0, runStop, match);
    }
    return i;
}

// Codes tokens from u on until the pending input ends or out reaches
// tokenLimit; then, if fewer than storedCount positions were coded, inserts
// the rest of the first storedCount, for the stored packet that the call
// then sends.
//
// The fields of the positions come in runs from PositionKeys.  A probe at j
// needs the fields of j + 2: the token loop runs while they are in the
// current run, and a new run starts at j when they are not.  A match that
// reaches the end of a run goes on into the next.  The last one or two
// pending positions can only be literals.
//
// A function of its own, with the finder a local of it: the token loop then
// has every register to itself.
template <uint32_t kTableLog>
__attribute__((noinline)) NUVREDUC_TOKEN_LOOP_OPTIONS TokenRun
CodeTokens(V1TableHeader* header, const RingWindow* window, uint32_t before, BitWriter& output, uint32_t end,
           uint32_t storedCount, const uint8_t* tokenLimit) {
    MatchFinder<kTableLog> finder(header);
    const uint32_t u = window->readPos;
    RunOfKeys run(ShiftOf(header->tableLog.get()), window, end, before);
    const PositionKeys& keys = run.keys;
    BitWriter out = output;
    uint32_t i = 0;  // index of the next position to code in the run
    uint32_t tokens = 0;
    for (;;) {
        while (i + 2 < run.count && out.Position() < tokenLimit) {
            ++tokens;
            Candidate match;
            if (!finder.FindCandidate(keys.KeyField(i + 2), keys.HeadIndex(i + 2), &match)) {
                finder.InsertPosition(keys.KeyField(i), keys.HeadIndex(i));
                finder.Prefetch(keys.HeadIndexAhead(i));
                PutLiteral(out, keys.Byte(i));
                out.FlushBytes();
                ++i;
                continue;
            }
            // Positions j, j + 1 and j + 2 go in after the probe.
            const uint32_t j = run.first + i;
            for (uint32_t n = 0; n < 3; ++n, ++i) {
                finder.InsertPosition(keys.KeyField(i), keys.HeadIndex(i));
                finder.Prefetch(keys.HeadIndexAhead(i));
            }
            const uint32_t stop = end - j > kMaxMatchLength ? j + kMaxMatchLength : end;
            const uint32_t runStop = stop - run.first < run.count ? stop - run.first : run.count;
            i = finder.ExtendMatch(keys, i, runStop, &match);
            if (i == run.count) {
                // Through copies: the finder and the match never have their
                // addresses taken, so they stay in registers in this loop.
                MatchFinder<kTableLog> across = finder;
                Candidate grown = match;
                i = ExtendAcrossRuns(across, run, stop, &grown);
                finder = across;
                match = grown;
            }
            PutMatch(out, run.first + i - j, match.distance);
            out.FlushBytes();
        }
        if (run.first + i == end || out.Position() >= tokenLimit) break;
        if (run.first + run.count != end) {
            run.MoveTo(i);
            i = 0;
            continue;
        }
        // One or two positions are left: too few for a match.
        ++tokens;
        finder.InsertPosition(keys.KeyField(i), keys.HeadIndex(i));
        PutLiteral(out, keys.Byte(i));
        out.FlushBytes();
        ++i;
    }
    output = out;
    const uint32_t coded = run.first + i;
    while (run.first + i - u < storedCount) {
        if (i == run.count) {
            run.MoveTo(i);
            i = 0;
        }
        finder.InsertPosition(keys.KeyField(i), keys.HeadIndex(i));
        ++i;
    }
    finder.Store();
    return {coded, run.first + i, tokens, keys.Before(i)};
}

inline uint32_t WithLowByte(uint32_t word, uint32_t byte) { return (word & ~0xFFu) | byte; }

// A tableLog outside 10..15 has no block size (the sizing answers 0 for it)
// and, above 15, no slot numbers that the table's 11-bit fields can hold:
// the format defines no search for it, and no table may be assumed behind
// the ring.  The encoder then stores every packet, which reads no table
// entry and which any decoder expands; a coder for tableLogs known only at
// run time would be a whole second token loop for parameters no host can
// size a block for.
inline constexpr uint32_t kNoTable = 0;

// One Compress call on a table of 2^kTableLog entries (kNoTable: stored
// packets only), after the arguments are checked and the clock rebased.
template <uint32_t kTableLog>
uint32_t CompressWithTable(RingWindow* window, PacketBuffer* packet, uint32_t capacity, V1TableHeader* header) {
    const uint32_t u = window->readPos;
    uint32_t pending = window->writePos - u;
    if (pending > window->size) pending = window->size;
    const uint32_t end = u + pending;
    const uint32_t storedCount = pending < capacity - kPacketHeaderBytes ? pending : capacity - kPacketHeaderBytes;
    const uint32_t before = (header->prevByte2.get() & 0xFF) | (header->prevByte1.get() & 0xFF) << 8;

    uint8_t* const data = packet->data;
    BitWriter out(data + kPacketHeaderBytes);
    // With capacity kPacketHeaderBytes + kTokenRoom or less no token starts.
    const uint8_t* const tokenLimit =
        capacity > kPacketHeaderBytes + kTokenRoom ? data + capacity - kTokenRoom : out.Position();
    TokenRun run{u, u, 0, before};
    if constexpr (kTableLog != kNoTable) {
        if (pending != 0) run = CodeTokens<kTableLog>(header, window, before, out, end, storedCount, tokenLimit);
    }
    out.FlushFinal();

    // Positions were inserted beyond the coded ones only if room ran out
    // before storedCount were coded, and the packet then goes stored.
    const uint32_t coded = static_cast<uint32_t>(out.Position() - data) - kPacketHeaderBytes;
    const FinishedPacket finished =
        FinishPacket(data, *window, storedCount, {data + kPacketHeaderBytes, coded, run.tokens, run.coded - u});
    packet->length = static_cast<uint16_t>(finished.length);
    const uint32_t consumed = finished.consumed;

    header->prevByte1.set(WithLowByte(header->prevByte1.get(), run.before >> 8));
    header->prevByte2.set(WithLowByte(header->prevByte2.get(), run.before & 0xFF));
    window->readPos += consumed;
    window->limitPos += consumed;
    return consumed;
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
    switch (ShiftOf(header->tableLog.get())) {
        case 10: return CompressWithTable<10>(window, packet, capacity, header);
        case 11: return CompressWithTable<11>(window, packet, capacity, header);
        case 12: return CompressWithTable<12>(window, packet, capacity, header);
        case 13: return CompressWithTable<13>(window, packet, capacity, header);
        case 14: return CompressWithTable<14>(window, packet, capacity, header);
        case 15: return CompressWithTable<15>(window, packet, capacity, header);
        default: return CompressWithTable<kNoTable>(window, packet, capacity, header);
    }
}

}  // namespace nuvreduc::v1
