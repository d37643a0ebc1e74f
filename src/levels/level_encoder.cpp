// level_encoder.cpp - sizing, initialisation and Compress of the level
// encoders, and their operations tables
//
// Compress parses the pending input as far as the packet has room for (a
// file's packets are cut by their capacity, with three packets' worth
// pending), then writes tokens into the packet for as long as they fit (and
// the header's 15 bits count them).  The parse stops there, since positions
// it entered beyond the packet would take the places of older ones in the
// tables that keep no links: the next call's search would find them
// instead of the repeats they displaced.  The packet is
// coded when it covers at least the bytes a stored packet could carry (J,
// the smaller of pending and capacity - 2) in no more bytes than they hold;
// otherwise those J bytes go stored, as the module's encoder does.  Input
// that the packet does not cover stays pending for the next call, whose
// parse starts there again: the packets depend on the bytes and on when
// Compress is called, nothing else.
//
// Arguments outside the contract: capacity below 2 writes nothing and
// consumes nothing; capacity above 32769 is used as 32769; more than 2^a
// bytes pending are taken as 2^a.
#include <algorithm>

#include "common/log_argument.h"
#include "fast_parse.h"
#include "levels.h"
#include "level_state.h"
#include "level_table.h"
#include "match_finder.h"
#include "parse.h"
#include "reducer1/format.h"
#include "reducer1/packet_limits.h"
#include "reducer1/token_writer.h"
#include "token_cost.h"

namespace nuvreduc::levels {

namespace {

constexpr uint32_t kMinDistanceLog = 10;
constexpr uint32_t kMaxDistanceLog = 15;
constexpr uint32_t kMaxCapacity = v1::kPacketHeaderBytes + v1::kMaxStoredLength;
constexpr uint32_t kPendingFactor = v1::kPendingPackets;

// The settings of each level, and last the two references of the
// benchmark: the search of the format's limit and a greedy parse on chains
// of depth 4.
constexpr uint32_t kLimitLevel = kMaxLevel + 1;
constexpr uint32_t kGreedy4Level = kMaxLevel + 2;
constexpr LevelSettings kSettings[kGreedy4Level + 1] = {
    {},
    {},
    {Parse::kFast, 1, 1, 0, 16, Finder::kChains},
    {Parse::kGreedy, 3, 1, 32, 15, Finder::kChains},
    {Parse::kGreedy, 6, 2, 32, 15, Finder::kChains},
    {Parse::kGreedy, 12, 2, 64, 15, Finder::kChains},
    {Parse::kOptimal, 3, 2, 32, 15, Finder::kChains},
    {Parse::kOptimal, 4, 4, 48, 15, Finder::kChains},
    {Parse::kOptimal, 6, 4, 64, 15, Finder::kChains},
    {Parse::kOptimal, 2, 1, 128, 15, Finder::kChains, 2, 64, true, 16},
    {Parse::kOptimal, 64, 4, 128, 16, Finder::kTree},
    {Parse::kOptimal, 256, 8, 512, 16, Finder::kTree},
    {Parse::kOptimal, 1u << 16, 16, v1::kMaxMatchLength + 1, 16, Finder::kTree},
    {Parse::kOptimal, 1u << 16, 1u << 16, v1::kMaxMatchLength + 1, 16, Finder::kChains3},
    {Parse::kGreedy, 4, 1, 32, 15, Finder::kChains},
};

bool Served(uint32_t level, uint32_t a) {
    const uint32_t log = LogArgument(a);
    return level >= kMinLevel && level <= kGreedy4Level && log >= kMinDistanceLog && log <= kMaxDistanceLog;
}

LevelHeader* HeaderOf(const RingWindow* window) {
    return reinterpret_cast<LevelHeader*>(window->base - kHeaderBytes);
}

template <typename T>
T* At(LevelHeader* header, uint32_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(header) + offset);
}

uint32_t InitLevel(uint32_t level, RingWindow* window, uint32_t a, uint32_t b, void* memory, uint32_t maxPacket) {
    a &= 0xFF;
    const LevelSettings& s = SettingsOf(level);
    const Layout l = LayoutOf(s, a);
    auto* header = static_cast<LevelHeader*>(memory);
    header->level.set(level);
    header->distanceLog.set(a);
    header->ringOffset.set(l.ring);
    header->tokensOffset.set(l.tokens);
    header->packetOffset.set(l.packet);
    header->headOffset.set(l.head);
    header->head3Offset.set(l.head3);
    header->linkOffset.set(l.link);
    header->shortHeadOffset.set(l.shortHead);
    header->shortLinkOffset.set(l.shortLink);
    header->parseOffset.set(s.parse == Parse::kOptimal ? l.parse : 0);
    header->longOffset.set(s.longDepth != 0 ? l.longChain : 0);
    const uint32_t ring = uint32_t{2} << a;
    window->base = static_cast<uint8_t*>(memory) + l.ring;
    window->size = ring;
    window->mask = ring - 1;
    window->readPos = window->writePos = 0;
    // One packet carries at most what is pending, and the decoder takes its
    // bytes out only after the packet: at most 2^a.
    const uint64_t pending = std::min<uint64_t>({uint64_t{kPendingFactor} * maxPacket,
                                                 uint64_t{PowerOfTwo(b)}, uint64_t{1} << a});
    window->limitPos = static_cast<uint32_t>(pending);
    return 0;
}

void PutToken(v1::BitWriter& out, uint32_t token, uint32_t literal) {
    const uint32_t length = TokenLength(token);
    if (length == 1)
        v1::PutLiteral(out, literal);
    else if (length == v1::kShortMatchLength)
        v1::PutShortMatch(out, TokenDistance(token));
    else
        v1::PutMatch(out, length, TokenDistance(token));
    out.FlushBytes();
}

// Writes the tokens that fit into the block's packet scratch (the bit
// writer's stores may pass the packet's capacity there), then finishes the
// coded or the stored packet in `data`.
v1::FinishedPacket WritePacket(const RingWindow& window, LevelHeader* header, const uint32_t* tokens,
                               uint32_t count, uint32_t pending, uint8_t* data, uint32_t capacity) {
    uint8_t* const body = At<uint8_t>(header, header->packetOffset.get()) + v1::kPacketHeaderBytes;
    v1::BitWriter out(body);
    const uint32_t roomBits = (capacity - v1::kPacketHeaderBytes) * 8;
    uint32_t bits = 0;
    uint32_t written = 0;
    uint32_t j = window.readPos;
    while (written < count && written < v1::kMaxTokenCount) {
        const uint32_t token = tokens[written];
        const uint32_t tokenBits = TokenBits(token);
        if (bits + tokenBits > roomBits) break;
        PutToken(out, token, window.base[j & window.mask]);
        bits += tokenBits;
        j += TokenLength(token);
        ++written;
    }
    out.FlushFinal();
    const uint32_t storedCount = std::min(pending, capacity - v1::kPacketHeaderBytes);
    return v1::FinishPacket(data, window, storedCount, {body, (bits + 7) / 8, written, j - window.readPos});
}

uint32_t CompressLevel(RingWindow* window, PacketBuffer* packet) {
    LevelHeader* header = HeaderOf(window);
    const LevelSettings& s = SettingsOf(header->level.get());
    const uint32_t u = window->readPos;
    const uint32_t maxDistance = uint32_t{1} << header->distanceLog.get();
    const uint32_t pending = std::min(window->writePos - u, maxDistance);
    if (header->started.get() == 0) {
        header->started.set(1);
        header->insertedTo.set(u);
        header->treeTo.set(u);
        header->history.set(0);
    }
    if (packet->capacity < v1::kPacketHeaderBytes) {
        packet->length = 0;
        return 0;
    }
    const uint32_t capacity = std::min<uint32_t>(packet->capacity, kMaxCapacity);

    MatchFinder f{};
    f.ring = window->base;
    f.ringSize = window->size;
    f.mask = window->mask;
    f.head = At<uint16_t>(header, header->headOffset.get());
    f.hashShift = 32 - s.hashLog;
    f.tree = s.finder == Finder::kTree ? At<uint16_t>(header, header->linkOffset.get()) : nullptr;
    f.treeTo = header->treeTo.get();
    f.enterEnd = u + pending;
    f.treeDepth = s.chainDepth;
    f.threeDepth = s.threeDepth;
    if (s.longDepth != 0) {
        f.longHead = At<uint16_t>(header, header->longOffset.get());
        f.longLinks = At<uint32_t>(header, header->longOffset.get() + (uint32_t{2} << s.hashLog));
        f.longDepth = s.longDepth;
    }
    f.extendDepth = s.extendDepth;
    f.keyShift = s.finder == Finder::kChains3 ? 8 : 0;
    f.head3 = At<uint16_t>(header, header->head3Offset.get());
    f.link = At<uint16_t>(header, header->linkOffset.get());
    f.shortHead = At<uint16_t>(header, header->shortHeadOffset.get());
    f.shortLink = At<uint16_t>(header, header->shortLinkOffset.get());
    f.insertedTo = header->insertedTo.get();
    f.end = u + pending;
    f.start = u;
    f.history = header->history.get();
    f.maxDistance = maxDistance;
    f.withShort = s.shortDepth != 0;

    uint32_t* tokens = At<uint32_t>(header, header->tokensOffset.get());
    uint32_t count = 0;
    const uint32_t budget = (capacity - v1::kPacketHeaderBytes) * 8;
    v1::FinishedPacket w;
    if (s.parse == Parse::kFast) {
        // The fast level writes its tokens as it parses.
        uint8_t* const body = At<uint8_t>(header, header->packetOffset.get()) + v1::kPacketHeaderBytes;
        const uint32_t storedCount = std::min(pending, capacity - v1::kPacketHeaderBytes);
        w = v1::FinishPacket(packet->data, *window, storedCount, ParseAndWriteFast(f, budget, body));
    } else {
        if (s.parse == Parse::kOptimal)
            count = ParseOptimal(f, s, budget, At<uint32_t>(header, header->parseOffset.get()), tokens);
        else
            count = ParseGreedy(f, s, budget, tokens);
        w = WritePacket(*window, header, tokens, count, pending, packet->data, capacity);
    }
    // The fast level's tables keep no links to undo: entries of positions
    // the packet did not cover read as beyond reach (they lie ahead of every
    // position that probes them) until the next call enters them again.
    if (s.parse == Parse::kFast)
        f.insertedTo = u + w.consumed;
    else
        f.Forget(u + w.consumed);
    header->insertedTo.set(f.insertedTo);
    header->treeTo.set(f.treeTo);
    packet->length = static_cast<uint16_t>(w.length);
    header->history.set(std::min(header->history.get() + w.consumed, maxDistance));
    window->readPos += w.consumed;
    window->limitPos += w.consumed;
    return w.consumed;
}

// Version 1's encoder entries of a level's table (level_table.h).
template <uint32_t kLevel>
struct V1Level {
    static constexpr int32_t kVersion = REDUCER_V1;
    static uint32_t QueryEncoderSize(uint32_t a, uint32_t) { return LevelEncoderSize(kLevel, a); }
    static uint32_t InitEncoder(RingWindow* window, uint32_t a, uint32_t b, void* memory, uint32_t maxPacket) {
        return InitLevel(kLevel, window, a, b, memory, maxPacket);
    }
    static uint32_t Compress(RingWindow* window, PacketBuffer* packet) { return CompressLevel(window, packet); }
};

}  // namespace

const LevelSettings& SettingsOf(uint32_t level) { return kSettings[level]; }

uint32_t LevelEncoderSize(uint32_t level, uint32_t a) {
    if (!Served(level, a)) return 0;
    return LayoutOf(SettingsOf(level), LogArgument(a)).total;
}

const ReducerProcs* LevelProcs(uint32_t level) {
    switch (level) {
        case 2: return &LevelTable<V1Level<2>>::kProcs;
        case 3: return &LevelTable<V1Level<3>>::kProcs;
        case 4: return &LevelTable<V1Level<4>>::kProcs;
        case 5: return &LevelTable<V1Level<5>>::kProcs;
        case 6: return &LevelTable<V1Level<6>>::kProcs;
        case 7: return &LevelTable<V1Level<7>>::kProcs;
        case 8: return &LevelTable<V1Level<8>>::kProcs;
        case 9: return &LevelTable<V1Level<9>>::kProcs;
        case 10: return &LevelTable<V1Level<10>>::kProcs;
        case 11: return &LevelTable<V1Level<11>>::kProcs;
        case 12: return &LevelTable<V1Level<12>>::kProcs;
        default: return nullptr;
    }
}

const ReducerProcs& ReferenceProcs(Reference reference) {
    if (reference == Reference::kGreedyDepth4) return LevelTable<V1Level<kGreedy4Level>>::kProcs;
    return LevelTable<V1Level<kLimitLevel>>::kProcs;
}

}  // namespace nuvreduc::levels
