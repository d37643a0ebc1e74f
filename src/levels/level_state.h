// level_state.h - the state block of a level encoder: header, layout and the
// settings of each level
#pragma once

#include <stdint.h>

#include "common/byte_access.h"
#include "nuvreduc.h"

namespace nuvreduc::levels {

enum class Parse : uint32_t { kFast, kGreedy, kOptimal };

// Where the candidates come from: hash chains of four-byte keys beside the
// nearest three-byte repeat, a match tree per three-byte hash, or chains of
// three-byte keys walked to their ends (the format's limit: every repeat).
enum class Finder : uint32_t { kChains, kTree, kChains3 };

struct LevelSettings {
    Parse parse;
    uint32_t chainDepth;   // four-byte candidates examined per position
    uint32_t shortDepth;   // two-byte candidates examined for a short match
    uint32_t niceLength;   // a match this long is taken without looking further
    uint32_t hashLog;      // heads of the chains (the fast level: slots of its two-way buckets)
    Finder finder;
    // Steps of the two-byte chain that look for the nearest three-byte
    // repeat where the probe of its heads meets other bytes of the same hash.
    uint32_t threeDepth = 0;
    // Candidates a chain walk examines once one repeats kLongFound bytes.
    uint32_t extendDepth = 0;
    // A position whose next one is already reached for no more bits is not
    // searched (see ParseOptimal).
    bool skipReached = false;
    // Candidates examined on a chain of longer keys (kLongKey bytes) beside
    // the four-byte one (0: no such chain).
    uint32_t longDepth = 0;
};

const LevelSettings& SettingsOf(uint32_t level);

inline constexpr uint32_t kHeaderBytes = 64;
inline constexpr uint32_t kPacketScratchBytes = 32784;  // 32769 and the 8-byte stores of the bit writer
inline constexpr uint32_t kShortHeads = 65536;
inline constexpr uint32_t kHash3Log = 14;  // heads of the nearest three-byte repeat

// The first 64 bytes of the block, little-endian words like those of every
// other state block.  Offsets count from the block's start.
struct LevelHeader {
    LE32 level;
    LE32 distanceLog;   // a: distances up to 2^a
    LE32 started;       // 0 until the first Compress: positions are taken from the window then
    LE32 history;       // bytes of the stream before readPos, at most 2^a
    LE32 insertedTo;    // the next position to enter the chains
    LE32 ringOffset;
    LE32 tokensOffset;
    LE32 packetOffset;
    LE32 headOffset;
    LE32 linkOffset;
    LE32 shortHeadOffset;
    LE32 shortLinkOffset;
    LE32 parseOffset;   // 0 for the levels without a parse
    LE32 head3Offset;
    LE32 treeTo;        // the next position to enter the match tree
    LE32 longOffset;    // heads and links of the chain of long keys, or 0
};
static_assert(sizeof(LevelHeader) == kHeaderBytes);

struct Layout {
    uint32_t ring, tokens, packet, head, head3, link, shortHead, shortLink, parse, longChain, total;
};

// Offsets of every part for `level` and decoder windowLog a (valid ranges).
constexpr Layout LayoutOf(const LevelSettings& s, uint32_t a) {
    const uint32_t ringBytes = uint32_t{2} << a;
    Layout l{};
    l.ring = kHeaderBytes;
    l.tokens = l.ring + ringBytes;
    l.packet = l.tokens + (uint32_t{1} << a) * 4;
    l.head = l.packet + kPacketScratchBytes;
    l.head3 = l.head + (uint32_t{1} << s.hashLog) * 2;
    l.link = l.head3 + (uint32_t{1} << kHash3Log) * 2;
    const bool withShort = s.shortDepth != 0;
    // A chain's link per ring slot, or a tree's two children.
    const uint32_t linkBytes = s.finder == Finder::kTree ? ringBytes * 4 : ringBytes * 2;
    l.shortHead = l.link + (s.parse == Parse::kFast ? 0 : linkBytes);
    l.shortLink = l.shortHead + (withShort ? kShortHeads * 2 : 0);
    // The fast level keeps the nearest repeat of each pair, without links.
    l.parse = l.shortLink + (withShort && s.parse != Parse::kFast ? ringBytes * 2 : 0);
    l.longChain = l.parse + (s.parse == Parse::kOptimal ? ((uint32_t{1} << a) + 1) * 8 : 0);
    l.total = l.longChain + (s.longDepth != 0 ? (uint32_t{1} << s.hashLog) * 2 + ringBytes * 4 : 0);
    return l;
}

}  // namespace nuvreduc::levels
