// match_finder.h - hash chains over the ring of a level encoder
//
// Three tables run side by side.  The four-byte chain (heads by a hash of
// the bytes at p .. p + 3; one link per ring slot) finds matches of 4 bytes
// and more; a table of heads alone, by a hash of three bytes, gives the
// nearest repeat of three, the cheapest match of length 3; the two-byte
// chain (heads indexed by the two bytes themselves) finds the nearest repeat
// of two bytes, which the short match of length 2 sends when it lies within
// 511 bytes.  Level 9 keeps a fourth, a chain of longer keys, which
// reaches the longer repeats past the many candidates of four bytes.
//
// The tables hold the low 16 bits of positions, which halves the memory the
// walks touch.  A stored value stands for the nearest position at or before
// the one it is read for (the searched position for a head, the entry's own
// position for a link) with the same low bits; the ring holds at most 2^16
// positions, so within reach this is the position stored.
//
// Positions are 32-bit running values, like the window's.  A candidate is
// used only when its distance lies within what the decoder holds: at most
// 2^a and no further back than the stream's first byte.  Chains are walked
// from the newest entry to older ones; an entry that is not older than the
// one before it belongs to a slot that a newer position took, and ends the
// walk.  Ring bytes are always compared, so a stale or colliding entry can
// cost time but never give a wrong match.
//
// The fast level (level 2) uses the heads alone, without links, in
// fast_parse.cpp.
//
// A position enters the tables once its four bytes are pending.  The parse
// of a call enters every pending position; when the packet then runs out of
// room, Forget takes the positions it does not cover out of the chains
// again, newest first, which restores each chain's head, so the next call
// finds the chains as if they had never been entered.  (The nearest
// three-byte table keeps them: such an entry reads as more than 2^15
// positions back, beyond reach, and gives no candidate.)
#pragma once

#include <stdint.h>

#include <algorithm>

#include "common/byte_access.h"
#include "level_state.h"
#include "reducer1/format.h"

namespace nuvreduc::levels {

// Bytes that follow a position before it enters the match tree.
inline constexpr uint32_t kTreeLookahead = 128;
// The bytes of a key of the chain of long keys (level 9).
inline constexpr uint32_t kLongKey = 6;
// A chain walk that has found this long a repeat goes on to extendDepth
// candidates (the chain of long keys, where there is one: it holds fewer
// candidates that repeat no further).
inline constexpr uint32_t kLongFound = 16;
// Nodes a walk that enters a position goes on splitting after its search
// has found enough.
inline constexpr uint32_t kSplitAfterFound = 32;
// Nodes a walk can split and still take its entry back.
inline constexpr uint32_t kUndoSteps = 64;
// A position whose order the pending input does not tell waits for more
// input when it lies at most this far from the end; further back it enters
// all the same (see TreeWalk), which keeps the positions that wait, all
// searched on the two-byte chain, to about this many.
inline constexpr uint32_t kMostWaiting = 1024;

class MatchFinder {
public:
    uint8_t* ring;
    uint32_t ringSize;
    uint32_t mask;
    uint16_t* head;
    uint32_t hashShift;  // 32 - hashLog
    uint16_t* tree;      // the levels with a match tree: two children per ring slot
    uint32_t keyShift;   // 0: chains keyed by four bytes; 8: by three, without the nearest-three probe
    uint16_t* head3;
    uint16_t* link;
    uint16_t* shortHead;
    uint16_t* shortLink;
    uint16_t* longHead;    // the chain of kLongKey-byte keys beside the four-byte one, or nullptr
    uint32_t* longLinks;   // its links per ring slot: the next entry (low half) and the one after it
    uint32_t longDepth;
    uint32_t insertedTo;
    uint32_t treeTo;       // the next position to enter the match tree
    uint32_t enterEnd;     // positions before it may enter the tree (set by the parse; see TreeWalk)
    uint32_t treeDepth;    // nodes a walk that only enters a position looks at
    uint32_t threeDepth;   // two-byte chain steps for the nearest three-byte repeat (LevelSettings)
    uint32_t extendDepth;  // chain steps once a candidate repeats kLongFound bytes
    uint32_t end;          // the end of the pending input
    uint32_t start;        // readPos of this call
    uint32_t history;      // stream bytes before `start`, at most maxDistance
    uint32_t maxDistance;  // 2^a
    bool withShort;        // the two-byte chain is kept (levels that send short matches)

    uint32_t Byte(uint32_t p) const { return ring[p & mask]; }

    // Distances that a match at j may use: 2^a, or the bytes of the stream
    // so far when fewer.
    uint32_t Reach(uint32_t j) const { return std::min(history + (j - start), maxDistance); }

    void InsertUpTo(uint32_t j) {
        while (static_cast<int32_t>(j - insertedTo) > 0 && end - insertedTo > 3) Insert(insertedTo++);
        if (tree != nullptr)
            while (static_cast<int32_t>(j - treeTo) > 0 && MayEnter(treeTo)) TreeInsert(treeTo);
    }

    // Takes the positions from `e` on out of the chains, newest first.
    void Forget(uint32_t e) {
        while (static_cast<int32_t>(insertedTo - e) > 0) {
            const uint32_t p = --insertedTo;
            if (tree == nullptr) head[HashOf(p)] = link[p & mask];
            if (longHead != nullptr && end - p >= kLongKey)
                longHead[LongHashOf(p)] = static_cast<uint16_t>(longLinks[p & mask]);
            if (withShort) shortHead[Byte(p) | Byte(p + 1) << 8] = shortLink[p & mask];
        }
    }

    // Length of the repeat of the bytes at `older` at `j`, at most `limit`.
    uint32_t MatchLength(uint32_t older, uint32_t j, uint32_t limit) const {
        const uint32_t a = older & mask;
        const uint32_t b = j & mask;
        // Mostly neither run wraps: one loop over eight bytes at a time.
        if (std::max(a, b) + limit + 8 <= ringSize) {
            uint32_t k = 0;
            for (; k < limit; k += 8) {
                const uint64_t x = LoadLE64(ring + a + k) ^ LoadLE64(ring + b + k);
                if (x != 0) return std::min(limit, k + FirstDifferingByte(x));
            }
            return limit;
        }
        return MatchLengthAcrossTheEnd(older, j, limit);
    }

    uint32_t MatchLengthAcrossTheEnd(uint32_t older, uint32_t j, uint32_t limit) const {
        uint32_t n = 0;
        while (n < limit) {
            const uint32_t a = (older + n) & mask;
            const uint32_t b = (j + n) & mask;
            const uint32_t run = std::min(limit - n, ringSize - std::max(a, b));
            uint32_t k = 0;
            for (; k + 8 <= run; k += 8) {
                const uint64_t x = LoadLE64(ring + a + k) ^ LoadLE64(ring + b + k);
                if (x != 0) return n + k + FirstDifferingByte(x);
            }
            for (; k < run; ++k)
                if (ring[a + k] != ring[b + k]) return n + k;
            n += run;
        }
        return limit;
    }

    // Calls visit(length, distance) for the nearest three-byte repeat at j
    // and then each candidate of the four-byte chain, nearest first, that
    // repeats more than `floor` bytes (and at least 3); visit returns the
    // new floor, or `limit` to stop.  With a match tree, the candidates are
    // the tree's (TreeWalk), and j enters the tree when it is next.
    template <typename Visit>
    void Candidates(uint32_t j, uint32_t depth, uint32_t limit, uint32_t floor, Visit visit) {
        if (tree != nullptr) {
            const bool enter = j == treeTo && MayEnter(j);
            // Positions that wait to enter the tree are the nearest ones:
            // those that repeat j's two bytes are met first, on the two-byte
            // chain (which holds every position before j).
            const uint32_t waiting = static_cast<int32_t>(j - treeTo) > 0 ? j - treeTo : 0;
            const uint32_t reach = std::min(Reach(j), waiting);
            uint32_t last = 0;
            for (uint32_t d = Back(j, shortHead[Byte(j) | Byte(j + 1) << 8]); floor < limit;) {
                if (d > reach || d <= last) break;
                last = d;
                const uint32_t p = j - d;
                if (d >= 2) {
                    const uint32_t length = MatchLength(p, j, limit);
                    if (length > floor) floor = visit(length, d);
                }
                d += Back(p, shortLink[p & mask]);
            }
            if (floor >= limit && !enter) return;
            if (TreeWalk(j, depth, limit, floor, enter, visit))
                ++treeTo;
            else if (enter)
                enterEnd = j;
            return;
        }
        const uint32_t reach = Reach(j);
        floor = std::max<uint32_t>(floor, 2);
        if (keyShift == 0) {
            uint32_t d = Back(j, head3[Hash3Of(j)]);
            uint32_t length = d >= 2 && d <= reach ? MatchLength(j - d, j, limit) : 0;
            // The newest position of the hash holds other bytes: the
            // nearest repeat of j's three, older, may lie on the two-byte
            // chain.
            if (length < 3 && threeDepth != 0) d = NearestThree(j, reach, limit, &length);
            if (length > floor) floor = visit(length, d);
            if (limit < 4) return;
            floor = std::max<uint32_t>(floor, 3);
        }
        bool cut = false;
        floor = WalkChain(j, Back(j, head[HashOf(j)]), link, depth, longHead != nullptr ? 0 : extendDepth, limit,
                          floor, reach, visit, &cut);
        // The chain of long keys offers what repeats further, past the many
        // candidates of four bytes that repeat no more than those; where
        // the four-byte chain ended before its depth, it has offered them all.
        if (longHead != nullptr && cut && limit >= kLongKey && floor < limit)
            WalkLongChain(j, Back(j, longHead[LongHashOf(j)]), limit, std::max(floor, kLongKey - 1), reach, visit);
    }

    // Visits the candidates of a chain from the one `d` back of j on, nearest
    // first (see Candidates); returns the floor, with *cut set when the
    // walk stopped at its depth.
    template <typename Visit>
    uint32_t WalkChain(uint32_t j, uint32_t d, const uint16_t* links, uint32_t depth, uint32_t extend, uint32_t limit,
                       uint32_t floor, uint32_t reach, Visit& visit, bool* cut) {
        uint32_t last = 0;
        *cut = false;
        for (uint32_t steps = 0; floor < limit; ++steps) {
            if (steps == depth) {
                *cut = true;
                break;
            }
            if (d > reach || d <= last) break;
            last = d;
            const uint32_t p = j - d;
            // The next link is read before the bytes are compared: a compare
            // that goes the unexpected way then does not delay the walk.
            const uint32_t next = d + Back(p, links[p & mask]);
            if (d >= 2 && Byte(p + floor) == Byte(j + floor)) {
                const uint32_t length = MatchLength(p, j, limit);
                if (length > floor) {
                    floor = visit(length, d);
                    // A long repeat is where older candidates pay most:
                    // one that repeats further saves a token.
                    if (floor >= kLongFound) depth = std::max(depth, extend);
                }
            }
            d = next;
        }
        return floor;
    }

    // WalkChain over the chain of long keys, two entries per link read: the
    // walk's time goes to the reads of links, each waiting for the one
    // before, and an entry's slot holds the entry after the next as well.
    template <typename Visit>
    void WalkLongChain(uint32_t j, uint32_t d, uint32_t limit, uint32_t floor, uint32_t reach, Visit& visit) {
        uint32_t last = 0;
        uint32_t depth = longDepth;
        auto offer = [&](uint32_t at) {
            const uint32_t p = j - at;
            if (at >= 2 && Byte(p + floor) == Byte(j + floor)) {
                const uint32_t length = MatchLength(p, j, limit);
                if (length > floor) {
                    floor = visit(length, at);
                    if (floor >= kLongFound) depth = std::max(depth, extendDepth);
                }
            }
        };
        for (uint32_t steps = 0; floor < limit && steps < depth; steps += 2) {
            if (d > reach || d <= last) return;
            last = d;
            const uint32_t p = j - d;
            const uint32_t links = longLinks[p & mask];
            const uint32_t next = d + Back(p, static_cast<uint16_t>(links));
            const uint32_t after = d + Back(p, static_cast<uint16_t>(links >> 16));
            offer(d);
            if (floor >= limit || steps + 1 == depth) return;
            if (next > reach || next <= last) return;
            last = next;
            offer(next);
            d = after;
        }
    }

    // The distance of the nearest repeat of j's three bytes among the first
    // threeDepth entries of the two-byte chain (its length in *length), or
    // 0 with *length 0.
    uint32_t NearestThree(uint32_t j, uint32_t reach, uint32_t limit, uint32_t* length) const {
        const uint32_t here = Bytes4(j) & 0xFFFFFF;
        uint32_t d = Back(j, shortHead[Byte(j) | Byte(j + 1) << 8]);
        uint32_t last = 0;
        for (uint32_t steps = 0; steps < threeDepth; ++steps) {
            if (d > reach || d <= last) break;
            last = d;
            const uint32_t p = j - d;
            if (d >= 2 && (Bytes4(p) & 0xFFFFFF) == here) {
                *length = MatchLength(p, j, limit);
                return d;
            }
            d += Back(p, shortLink[p & mask]);
        }
        *length = 0;
        return 0;
    }

    // The match tree of the levels that search furthest: per hash of the
    // three bytes at a position, a binary tree of the positions before it,
    // ordered by the bytes that follow them, newest at the root.  A walk
    // from the root towards j's place meets, for every length, the nearest
    // position that repeats that many bytes before any other that does, so
    // each candidate it visits (length over `floor`, nearest first for its
    // length) is every edge an exact parse needs; `depth` bounds the nodes
    // it looks at.  (The nearest of all, j - 1, is no distance the format
    // sends; where it meets the walk, in a run of one byte, j - 2 is
    // offered in its place.)  Entering j is the same walk: the nodes it
    // passes are split into j's two subtrees.  A child equal to its own
    // node's low bits is none; a child that is not older than its parent,
    // or beyond reach, ends the walk as a stale entry of a chain does.
    //
    // The tree holds only positions whose order the bytes so far decide.
    // A walk that meets a node repeating j up to where the pending input
    // ends cannot tell which of the two is the smaller: it takes back what
    // it split (the tree is as before) and goes on as a search, and j and
    // the positions after it wait for the next call's input, searched
    // meanwhile on the two-byte chain (Candidates).  A position enters once
    // kTreeLookahead bytes follow it, and not within the last bits of a
    // packet's room: the parse stops positions there from entering, since
    // the packet may not cover them.  Positions searched again all the same
    // (those a cut packet did not cover) are walked without entering: the
    // tree then holds positions after them too, which the walk passes
    // through but never offers, and which can hide a nearer candidate.
    // Returns whether j entered.
    template <typename Visit>
    bool TreeWalk(uint32_t j, uint32_t depth, uint32_t limit, uint32_t floor, bool enter, Visit visit) {
        const uint32_t reach = Reach(j);
        const uint32_t ahead = static_cast<int32_t>(treeTo - j) > 0 ? treeTo - j : 0;
        uint16_t* const root = &head[TreeHashOf(j)];
        const uint16_t oldRoot = *root;
        uint32_t s = oldRoot;
        uint16_t* smaller = &tree[2 * (j & mask)];
        uint16_t* larger = smaller + 1;
        uint32_t smallerOwner = j, largerOwner = j;
        if (enter) *root = static_cast<uint16_t>(j);
        // The slots the walk has split and what they held, so that j's
        // entry can be taken back.
        Change changes[kUndoSteps];
        uint32_t changed = 0;
        auto split = [&](uint16_t* slot, uint32_t q) {
            if (changed < kUndoSteps) changes[changed] = {slot, *slot};
            ++changed;
            *slot = static_cast<uint16_t>(q);
        };
        uint32_t commonSmaller = 0, commonLarger = 0;
        int32_t parent = INT32_MAX;  // offset of the last node from j
        floor = std::max<uint32_t>(floor, 2);
        for (uint32_t steps = 0; steps < depth; ++steps) {
            const uint32_t forward = (s - j) & 0xFFFF;
            const uint32_t back = (j - s) & 0xFFFF;
            int32_t offset;
            if (forward < ahead) {
                offset = static_cast<int32_t>(forward);
            } else {
                if (back > reach) break;
                offset = -static_cast<int32_t>(back);
            }
            if (offset >= parent) break;
            if (offset == -1 && reach >= 2) {
                // j - 1, the root of a run of one byte, hides from the walk
                // the nodes on its other side; the nearest of them that
                // repeats as far as j - 1 does, nearest of all, is j - 2.
                const uint32_t length = MatchLength(j - 2, j, limit);
                if (length > floor) floor = visit(length, 2);
            }
            parent = offset;
            const uint32_t q = j + static_cast<uint32_t>(offset);
            uint16_t* const children = &tree[2 * (q & mask)];
            // A node after j may repeat no further than the pending input.
            const uint32_t room = offset > 0 ? std::min(limit, end - q) : limit;
            uint32_t length = std::min(commonSmaller, commonLarger);
            length += MatchLength(q + length, j + length, room - length);
            // What the walk skips rests on the tree's order, which a stale
            // entry may have broken: an offered candidate is compared again
            // from its first byte.
            if (offset <= -2 && length > floor) {
                if (const uint32_t real = MatchLength(q, j, length); real > floor) floor = visit(real, back);
                // Enough found; a walk that enters j goes on to split for a
                // few nodes more (in a long run every node repeats as far).
                if (floor >= limit) {
                    if (!enter) break;
                    depth = std::min(depth, steps + kSplitAfterFound);
                }
            }
            if (length >= room) {
                if (enter && room == v1::kMaxMatchLength) {
                    // At the longest length q leaves the tree and j takes
                    // its subtrees.
                    *smaller = children[0];
                    *larger = children[1];
                    return true;
                }
                if (enter && changed <= kUndoSteps && room <= kMostWaiting) {
                    // The bytes agree up to where the pending input ends:
                    // which of j and q is the smaller, the bytes to come
                    // decide.  j does not enter, the tree is left as it
                    // was, and the walk goes on as a search.  (Further
                    // from the end, or after a walk too long to take back,
                    // j enters with q taken as the smaller, the order of a
                    // run that ends in a larger byte; a wrong guess costs
                    // a later walk a candidate, nothing more.)
                    for (uint32_t k = changed; k-- > 0;) *changes[k].slot = changes[k].was;
                    *root = oldRoot;
                    enter = false;
                }
                // A candidate that reaches the limit leaves nothing longer
                // to find; past any other node (at distance 1, or after j)
                // the search goes on as if q were the smaller.
                if (!enter && offset <= -2) break;
            }
            const bool qSmaller = length >= room || Byte(q + length) < Byte(j + length);
            if (enter && steps + 1 == depth) {
                // The walk's last node goes to its side whole, with both its
                // subtrees: the nodes below it stay in the tree, some on the
                // wrong side of j, rather than drop out.
                *(qSmaller ? smaller : larger) = static_cast<uint16_t>(q);
                *(qSmaller ? larger : smaller) = static_cast<uint16_t>(qSmaller ? largerOwner : smallerOwner);
                return true;
            }
            if (qSmaller) {
                if (enter) split(smaller, q);
                smaller = children + 1;
                smallerOwner = q;
                commonSmaller = length;
                s = children[1];
            } else {
                if (enter) split(larger, q);
                larger = children;
                largerOwner = q;
                commonLarger = length;
                s = children[0];
            }
            if (s == static_cast<uint16_t>(q)) break;
        }
        if (enter) {
            *smaller = static_cast<uint16_t>(smallerOwner);
            *larger = static_cast<uint16_t>(largerOwner);
        }
        return enter;
    }

    // The bytes after p are known far enough to order it (kTreeLookahead),
    // and the parse has not stopped p from entering.
    bool MayEnter(uint32_t p) const { return end - p >= kTreeLookahead && static_cast<int32_t>(enterEnd - p) > 0; }

    // Enters p, the next position; a p whose order the pending input does
    // not tell stops the entries of this call.
    void TreeInsert(uint32_t p) {
        if (TreeWalk(p, treeDepth, std::min(end - p, v1::kMaxMatchLength), v1::kMaxMatchLength, true,
                     [](uint32_t, uint32_t) { return v1::kMaxMatchLength; }))
            ++treeTo;
        else
            enterEnd = p;
    }

    // The four bytes at p, in the order of a little-endian load.
    uint32_t Bytes4(uint32_t p) const {
        const uint32_t offset = p & mask;
        if (offset + 4 <= ringSize) return LoadLE32(ring + offset);
        return Byte(p) | Byte(p + 1) << 8 | Byte(p + 2) << 16 | Byte(p + 3) << 24;
    }

    // The distance of the nearest repeat of the two bytes at j within 511
    // bytes, or 0.
    uint32_t ShortDistance(uint32_t j, uint32_t depth) const {
        const uint32_t reach = std::min(Reach(j), v1::kShortMatchMaxDistance);
        const uint32_t b0 = Byte(j), b1 = Byte(j + 1);
        uint32_t d = Back(j, shortHead[b0 | b1 << 8]);
        uint32_t last = 0;
        for (uint32_t steps = 0; steps < depth; ++steps) {
            if (d > reach || d <= last) return 0;
            last = d;
            const uint32_t p = j - d;
            if (d >= 2 && Byte(p) == b0 && Byte(p + 1) == b1) return d;
            d += Back(p, shortLink[p & mask]);
        }
        return 0;
    }

private:
    struct Change {
        uint16_t* slot;
        uint16_t was;
    };
    // How far back of `from` the position with the stored low bits lies.
    static uint32_t Back(uint32_t from, uint16_t stored) { return (from - stored) & 0xFFFF; }

    // Loads are little-endian, so the lowest set bit is the first byte.
    static uint32_t FirstDifferingByte(uint64_t x) { return static_cast<uint32_t>(__builtin_ctzll(x)) / 8; }

    uint32_t HashOf(uint32_t p) const { return HashOfBytes(Bytes4(p)); }
    uint32_t HashOfBytes(uint32_t four) const { return ((four << keyShift) * 2654435761u) >> hashShift; }
    uint32_t TreeHashOf(uint32_t p) const { return ((Bytes4(p) << 8) * 2654435761u) >> hashShift; }
    // A hash of the kLongKey bytes at p, held in the top of a 64-bit word.
    uint32_t LongHashOf(uint32_t p) const {
        const uint32_t offset = p & mask;
        uint64_t key = 0;
        if (offset + 8 <= ringSize) {
            key = LoadLE64(ring + offset);
        } else {
            for (uint32_t k = 0; k < kLongKey; ++k) key |= uint64_t{Byte(p + k)} << (8 * k);
        }
        return LongHashOfBytes(key);
    }
    // The same of the eight bytes at p, loaded little-endian.
    uint32_t LongHashOfBytes(uint64_t key) const {
        return static_cast<uint32_t>(((key << (64 - 8 * kLongKey)) * 0x9E3779B97F4A7C15u) >> (32 + hashShift));
    }
    uint32_t Hash3Of(uint32_t p) const { return Hash3OfBytes(Bytes4(p)); }
    uint32_t Hash3OfBytes(uint32_t four) const { return ((four << 8) * 2654435761u) >> (32 - kHash3Log); }

    void Insert(uint32_t p) {
        const auto low = static_cast<uint16_t>(p);
        const uint32_t slot = p & mask;
        // Every key of p comes from one load where the ring does not wrap.
        const bool whole = slot + 8 <= ringSize;
        const uint64_t bytes = whole ? LoadLE64(ring + slot) : 0;
        const uint32_t four = whole ? static_cast<uint32_t>(bytes) : Bytes4(p);
        if (tree == nullptr) {
            const uint32_t h = HashOfBytes(four);
            link[slot] = head[h];
            head[h] = low;
            head3[Hash3OfBytes(four)] = low;
        }
        if (longHead != nullptr && end - p >= kLongKey) {
            const uint32_t h = whole ? LongHashOfBytes(bytes) : LongHashOf(p);
            const uint16_t next = longHead[h];
            longLinks[slot] = next | (longLinks[next & mask] & 0xFFFF) << 16;
            longHead[h] = low;
        }
        if (!withShort) return;
        const uint32_t k = four & 0xFFFF;
        shortLink[slot] = shortHead[k];
        shortHead[k] = low;
    }
};

}  // namespace nuvreduc::levels
