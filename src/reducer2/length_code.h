// length_code.h - the match length chain
//
// After matchFlag 1 the length is a chain of fields read until one is not
// all ones; the fifth ends the chain in any case and holds the length
// itself:
//
//   field  width  values         length
//   1      2      0-2, 3 = on    value + 1   (1-3)
//   2      3      0-6, 7 = on    value + 4   (4-10)
//   3      5      0-30, 31 = on  value + 11  (11-41)
//   4      8      0-254, 255=on  value + 42  (42-296)
//   5      16     0-65535        value
//
// The encoder always sends the shortest chain that holds L.  The decoder
// refills its bit buffer before fields 4 and 5 and after a length that ends
// in field 3, 4 or 5; together with the refill at the start of every coding
// step this guarantees the bits of a consistent stream.
#pragma once

#include <stdint.h>

namespace nuvreduc::v2 {

struct LengthField {
    uint32_t bits;
    uint32_t base;  // length for field value 0
};
inline constexpr LengthField kLengthFields[5] = {{2, 1}, {3, 4}, {5, 11}, {8, 42}, {16, 0}};
// A field's all-ones value, which goes on to the next field.
constexpr uint32_t EscapeOf(const LengthField& field) { return (1u << field.bits) - 1; }
// The longest chain: every field, 34 bits.
constexpr uint32_t LongestLengthCodeBits() {
    uint32_t bits = 0;
    for (const LengthField& field : kLengthFields) bits += field.bits;
    return bits;
}
inline constexpr uint32_t kLongestLengthCodeBits = LongestLengthCodeBits();

// Beyond it the 16-bit field holds L itself.
inline constexpr uint32_t kLongestChainedLength = kLengthFields[3].base + EscapeOf(kLengthFields[3]) - 1;
static_assert(kLongestChainedLength == 296);

// A code word of at most 64 bits, lowest bit first in the stream.
struct CodeWord {
    uint64_t value;
    uint32_t bits;
};

// matchFlag 1 and the length chain for L >= 1, as one code word of 3 to 35
// bits.  Every full field before the last one is all ones, so the flag and
// the full fields form the all-ones prefix.
constexpr CodeWord MatchCode(uint32_t length) {
    uint32_t prefixBits = 1;  // the flag
    for (uint32_t f = 0; f < 4; ++f) {
        const LengthField field = kLengthFields[f];
        if (length - field.base < EscapeOf(field)) {
            const uint64_t prefix = (uint64_t{1} << prefixBits) - 1;
            return {prefix | (uint64_t{length - field.base} << prefixBits), prefixBits + field.bits};
        }
        prefixBits += field.bits;
    }
    const uint64_t prefix = (uint64_t{1} << prefixBits) - 1;
    return {prefix | (uint64_t{length} << prefixBits), prefixBits + kLengthFields[4].bits};
}

// MatchCode for every chained length, 1 to 296, as one table: the flag and
// the chain fit in 19 bits, the width in the low 5 bits of the entry.
struct MatchCodeTableData {
    uint32_t entry[kLongestChainedLength + 1];
};
constexpr uint32_t kMatchCodeWidthBits = 5;

constexpr MatchCodeTableData BuildMatchCodeTable() {
    MatchCodeTableData table{};
    for (uint32_t length = 1; length <= kLongestChainedLength; ++length) {
        const CodeWord code = MatchCode(length);
        table.entry[length] = static_cast<uint32_t>(code.value << kMatchCodeWidthBits) | code.bits;
    }
    return table;
}
inline constexpr MatchCodeTableData MatchCodeTable = BuildMatchCodeTable();

// MatchCode(length), through the table where it holds the length.
inline CodeWord MatchCodeOf(uint32_t length) {
    if (length > kLongestChainedLength) return MatchCode(length);
    const uint32_t entry = MatchCodeTable.entry[length];
    return {entry >> kMatchCodeWidthBits, entry & ((1u << kMatchCodeWidthBits) - 1)};
}

// Reads the length chain after matchFlag 1 with the refills named above.
// Reader needs Take(bits) and Refill(); a Refill that fails yields
// kBadLength, which is longer than any segment.
constexpr uint32_t kBadLength = 0xFFFFFFFFu;

template <typename Reader>
inline uint32_t ReadMatchLength(Reader& in) {
    uint32_t v = in.Take(kLengthFields[0].bits);
    if (v < EscapeOf(kLengthFields[0])) return v + kLengthFields[0].base;
    v = in.Take(kLengthFields[1].bits);
    if (v < EscapeOf(kLengthFields[1])) return v + kLengthFields[1].base;
    v = in.Take(kLengthFields[2].bits);
    if (v < EscapeOf(kLengthFields[2])) return in.Refill() ? v + kLengthFields[2].base : kBadLength;
    if (!in.Refill()) return kBadLength;
    v = in.Take(kLengthFields[3].bits);
    if (v < EscapeOf(kLengthFields[3])) return in.Refill() ? v + kLengthFields[3].base : kBadLength;
    if (!in.Refill()) return kBadLength;
    v = in.Take(kLengthFields[4].bits);
    return in.Refill() ? v : kBadLength;
}

}  // namespace nuvreduc::v2
