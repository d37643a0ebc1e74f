// token_cost.h - the exact price in bits of every version 1 token
//
// The fields have fixed widths, so a token's bits follow from its length and
// distance alone: a literal 9; a short match (length 2, distance 2..511)
// 7 + k with k + 1 the distance's highest bit; any other match its length
// part (3, 6, 11, 19 or 32 bits by length class) and 4 + h distance bits,
// h the highest bit of distance - 1.  The widths are the token writer's own
// (reducer1/token_writer.h), so a price is always what the packet holds.
#pragma once

#include <stdint.h>

#include "reducer1/format.h"
#include "reducer1/token_writer.h"

namespace nuvreduc::levels {

// A token of a parse: length << 16 | distance; length 1 is a literal
// (distance 0), length 2 the short match.
inline constexpr uint32_t kLiteralToken = 1u << 16;
inline uint32_t TokenOf(uint32_t length, uint32_t distance) { return length << 16 | distance; }
inline uint32_t TokenLength(uint32_t token) { return token >> 16; }
inline uint32_t TokenDistance(uint32_t token) { return token & 0xFFFF; }

inline constexpr uint32_t kLiteralBits = v1::kLiteralTokenBits;

inline uint32_t LengthBits(uint32_t length) { return v1::MatchLengthPart(length).width; }

inline uint32_t DistanceBits(uint32_t distance) { return v1::DistancePartOf(distance).width; }

constexpr uint32_t ShortMatchBits(uint32_t distance) { return v1::ShortMatchPartOf(distance).width; }

inline uint32_t MatchBits(uint32_t length, uint32_t distance) { return LengthBits(length) + DistanceBits(distance); }

inline uint32_t TokenBits(uint32_t token) {
    const uint32_t length = TokenLength(token);
    if (length == 1) return kLiteralBits;
    if (length == v1::kShortMatchLength) return ShortMatchBits(TokenDistance(token));
    return MatchBits(length, TokenDistance(token));
}

}  // namespace nuvreduc::levels
