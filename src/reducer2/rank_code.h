// rank_code.h - the prefix code of literal ranks, 4 to 10 bits
//
// A rank is sent as a 3-bit group number g, then its offset in the group in
// max(g, 1) bits, lowest bits first.  Group 0 holds ranks 0-1, group g >= 1
// ranks 2^g to 2^(g+1) - 1.  The code is complete: every 10-bit pattern
// begins with exactly one code word, so the decoder resolves a literal with
// one lookup of the next 10 bits.  Both tables are built at compile time
// from this rule.
#pragma once

#include <stdint.h>

namespace nuvreduc::v2 {

constexpr uint32_t kRankGroupBits = 3;
constexpr uint32_t kRankCodeMaxBits = 10;
constexpr uint32_t kRankDecodeEntries = 1u << kRankCodeMaxBits;

constexpr uint32_t RankGroupBase(uint32_t group) { return group == 0 ? 0 : 1u << group; }
constexpr uint32_t RankOffsetBits(uint32_t group) { return group == 0 ? 1 : group; }

constexpr uint32_t RankGroupOf(uint32_t rank) {
    uint32_t group = 0;
    while (group < 7 && rank >= RankGroupBase(group + 1)) ++group;
    return group;
}

// Entry r: (code value << 4) | code length.
struct RankCodeTableData {
    uint16_t entry[256];
};

// Entry i, for the next 10 stream bits i (first bit in bit 0).
struct RankDecodeEntry {
    uint8_t rank;
    uint8_t length;
};
struct RankDecodeTableData {
    RankDecodeEntry entry[kRankDecodeEntries];
};

constexpr RankCodeTableData BuildRankCodeTable() {
    RankCodeTableData table{};
    for (uint32_t rank = 0; rank < 256; ++rank) {
        const uint32_t group = RankGroupOf(rank);
        const uint32_t value = group + ((rank - RankGroupBase(group)) << kRankGroupBits);
        const uint32_t length = kRankGroupBits + RankOffsetBits(group);
        table.entry[rank] = static_cast<uint16_t>((value << 4) | length);
    }
    return table;
}

constexpr RankDecodeTableData BuildRankDecodeTable() {
    RankDecodeTableData table{};
    for (uint32_t i = 0; i < kRankDecodeEntries; ++i) {
        const uint32_t group = i & 7;
        const uint32_t bits = RankOffsetBits(group);
        const uint32_t rank = RankGroupBase(group) + ((i >> kRankGroupBits) & ((1u << bits) - 1));
        table.entry[i] = RankDecodeEntry{static_cast<uint8_t>(rank), static_cast<uint8_t>(kRankGroupBits + bits)};
    }
    return table;
}

inline constexpr RankCodeTableData RankCodeTable = BuildRankCodeTable();

// RankCodeTable split into its two fields, for an encoder that would
// otherwise take every entry apart.
struct RankCodePartsData {
    uint16_t value[256];
    uint8_t length[256];
};
constexpr RankCodePartsData BuildRankCodeParts() {
    RankCodePartsData parts{};
    for (uint32_t rank = 0; rank < 256; ++rank) {
        parts.value[rank] = static_cast<uint16_t>(RankCodeTable.entry[rank] >> 4);
        parts.length[rank] = static_cast<uint8_t>(RankCodeTable.entry[rank] & 15);
    }
    return parts;
}
inline constexpr RankCodePartsData RankCodeParts = BuildRankCodeParts();

inline constexpr RankDecodeTableData RankDecodeTable = BuildRankDecodeTable();

}  // namespace nuvreduc::v2
