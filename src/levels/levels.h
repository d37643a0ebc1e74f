// levels.h - encoders that search: version 1 levels 2 to 12, version 2
// levels 2 and 3
//
// Every version 1 decoder expands any token stream that keeps the format's
// rules, and the module's own encoder (level 1) uses little of the format:
// one probe, no byte compared, no choice between matches, no short match.
// These encoders write the same format with a real search:
//
//   level 2      fast: one two-way bucket of four-byte hashes, the
//                nearest three-byte repeat and the nearest repeat of the
//                two bytes (a short match) per position
//   levels 3-5   greedy, chains of depth 3, 6 and 12, short matches
//   levels 6-9   a parse for the fewest bits over each call's pending input:
//                every token's price is exact, since the fields have fixed
//                widths; chains of depth 3, 4 and 6; level 9: four-byte
//                chains of depth 2, a chain of six-byte keys of depth 16
//                (64 once 16 bytes repeat) where the four-byte one runs
//                deeper, the nearest three-byte repeat looked for on
//                the two-byte chain where its hash misses, and no search at
//                a position whose next one is reached as cheaply
//   levels 10-12 the same parse over a match tree (match_finder.h), which
//                offers the nearest repeat of every length: walks of 64 and
//                256 nodes, and at level 12 whole walks and every position
//                searched, the exact shortest path of a packet or
//                within a few bytes of it
//
// They are served through a ReducerProcs table per level, so a host drives
// them exactly as it drives the module: QueryEncoderSize, InitEncoder and
// Compress for REDUCER_V1 run the level; every other entry (the decoder,
// TakePending, version 2) is the core's own.  The arguments differ in one
// place: `a` is the decoder's windowLog (10..15), not a tableLog.  Every
// distance is at most 2^a and never reaches before the stream's first byte,
// and InitEncoder's limitPos keeps at most min(3 * maxPacket, 2^b, 2^a)
// bytes pending, so no packet expands to more than the decoder's ring.
//
// State block, zero-filled by the host and sized by QueryEncoderSize(1, a, b)
// (the sizes do not depend on b), with R = 2^(a+1), the ring of the history
// (2^a bytes) and of the pending input (at most 2^a):
//
//   64            header
//   R             ring
//   2^a * 4       tokens of one parse
//   32784         the packet being built
//   2^h * 2       heads of the four-byte chains (h = 15); level 2: its
//                 buckets (h = 16); levels 10-12: roots of the trees (h = 16)
//   32768         heads of the nearest three-byte repeat
//   R * 2         levels 3-9: links of the four-byte chains; levels 10-12:
//                 R * 4, the two children of every node
//   131072        heads of the two-byte chains (short matches; level 2:
//                 the nearest repeat of each pair)
//   R * 2         levels 3-12: their links
//   (2^a+1) * 8   levels 6-12: price and step of every position of the parse
//   2^h * 2 + R * 4  level 9: heads (h = 15) and links of the six-byte chains
//                 (two per ring slot: the next entry and the one after it)
//
// In bytes:        a = 10     a = 12     a = 15
//   level 2       333,904    352,336    524,368
//   levels 3-5    276,560    319,568    720,976
//   levels 6-8    284,760    352,344    983,128
//   level 9       358,488    450,648  1,310,808
//   levels 10-12  354,392    434,264  1,179,736
#pragma once

#include <stdint.h>

#include "nuvreduc.h"

namespace nuvreduc::levels {

inline constexpr uint32_t kMinLevel = 2;
inline constexpr uint32_t kMaxLevel = 12;

// The table of operations whose version 1 encoder is `level` (2..9), or
// nullptr for any other level.
const ReducerProcs* LevelProcs(uint32_t level);

// References for benchmarks, served as tables like a level's.  The format's
// limit: the exact shortest path over every repeat the format can send
// (chains of three-byte keys walked to their ends, every length of every
// candidate, short matches at any depth), far too slow for a level.  A
// greedy parse on chains of depth 4: what the fast level is measured by on
// binary input.
enum class Reference { kFormatLimit, kGreedyDepth4 };
const ReducerProcs& ReferenceProcs(Reference reference);

// Version 2: level 1 is the module's exact encoder; level 2 (v2_level.cpp)
// chooses, at every predicted match, between the full length, declining it
// and a few shorter lengths by the exact bits they and the next bytes cost;
// level 3 weighs every length up to 40 and the eight below the full one,
// and sends a packet's last two bytes raw.
// Their state block, sizing and initialisation are the exact encoder's
// (2^w + 2^(w-1) + 528 bytes for windowLog w), so the decoder and its block
// are unchanged.
inline constexpr uint32_t kV2MaxLevel = 3;

// The operations table of version `version`'s encoder at `level`: the one
// above for version 1, version 2's level 2 or 3 table for version 2, nullptr for
// any other level (level 1 is the module's own table).
const ReducerProcs* LevelProcs(int32_t version, uint32_t level);

// QueryEncoderSize of a level's table without the table: 0 when the level or
// the decoder windowLog `a` is out of range.
uint32_t LevelEncoderSize(uint32_t level, uint32_t a);

}  // namespace nuvreduc::levels
