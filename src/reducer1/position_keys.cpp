// position_keys.cpp - working out the table fields of a run of pending
// positions
#include "position_keys.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/byte_access.h"
#include "ring/ring_range.h"

namespace nuvreduc::v1 {

namespace {

#if defined(__SSE2__)
// Sixteen positions from the i-th at a time, in the lanes of SSE2 registers
// (part of every x86-64 processor): the three bytes of each position are the
// byte lanes of three loads one byte apart.  Their XOR gives the bank in
// each byte lane (the XOR of its two nibbles); the key and everything
// derived from it are worked out in 32-bit lanes, four positions a register.
// Writes up to 15 positions past n, for which the arrays have room.
void PrepareSse2(const uint8_t* bytes, uint32_t n, uint32_t shift, uint32_t* keyField, uint32_t* headIndex) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i nibble = _mm_set1_epi8(15);
    const __m128i slotMask = _mm_set1_epi32(static_cast<int>((1u << shift) - 1));
    const __m128i bankShift = _mm_cvtsi32_si128(static_cast<int>(shift));
    for (uint32_t i = 0; i < n; i += 16) {
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 2));
        const __m128i x = _mm_xor_si128(_mm_xor_si128(b0, b1), b2);
        // A 16-bit shift moves the low nibble of the lane above into each
        // byte's high nibble, which the mask drops.
        const __m128i bank = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi16(x, 4)), nibble);
        const __m128i low2 = _mm_and_si128(b2, nibble);
        const __m128i pair[2] = {_mm_unpacklo_epi8(b0, b1), _mm_unpackhi_epi8(b0, b1)};
        const __m128i high[2] = {_mm_unpacklo_epi8(low2, zero), _mm_unpackhi_epi8(low2, zero)};
        const __m128i bank16[2] = {_mm_unpacklo_epi8(bank, zero), _mm_unpackhi_epi8(bank, zero)};
        for (uint32_t half = 0; half < 2; ++half) {
            for (uint32_t quarter = 0; quarter < 2; ++quarter) {
                const __m128i key = quarter == 0 ? _mm_unpacklo_epi16(pair[half], high[half])
                                                 : _mm_unpackhi_epi16(pair[half], high[half]);
                const __m128i bank32 = quarter == 0 ? _mm_unpacklo_epi16(bank16[half], zero)
                                                    : _mm_unpackhi_epi16(bank16[half], zero);
                const __m128i bucket = _mm_and_si128(_mm_xor_si128(key, _mm_srli_epi32(key, kSlotBits)), slotMask);
                const uint32_t at = i + 8 * half + 4 * quarter;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(keyField + at), _mm_slli_epi32(key, kSlotBits));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(headIndex + at),
                                 _mm_or_si128(_mm_sll_epi32(bank32, bankShift), bucket));
            }
        }
    }
}
#else
// Four positions from the i-th at a time, in the byte lanes of one 32-bit
// word, on every target without SSE2 (i386 and the 80486 among them): the
// XOR of three little-endian loads one byte apart holds b0 ^ b1 ^ b2 of four
// positions, which gives their four banks at once, and each key is the low
// bytes of the load at its own position.  Writes up to 3 positions past n,
// for which the arrays have room.
void PrepareByLanes(const uint8_t* bytes, uint32_t n, uint32_t shift, uint32_t* keyField, uint32_t* headIndex) {
    const uint32_t slotMask = (1u << shift) - 1;
    for (uint32_t i = 0; i < n; i += 4) {
        const uint32_t words[4] = {LoadLE32(bytes + i), LoadLE32(bytes + i + 1), LoadLE32(bytes + i + 2),
                                   LoadLE32(bytes + i + 3)};
        const uint32_t banks = BanksOfLanes(words[0] ^ words[1] ^ words[2]);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t key = KeyOfWord(words[k]);
            keyField[i + k] = key << kSlotBits;
            headIndex[i + k] = (banks >> 8 * k & 15) << shift | BucketOf(key, slotMask);
        }
    }
}
#endif

}  // namespace

// One loop over the run without branches or table accesses; one copy for
// every table size (the bank shift is an argument, not a constant of the
// token loop's instantiation).
uint32_t PositionKeys::Prepare(const uint8_t* ring, uint32_t ringSize, uint32_t first, uint32_t count,
                               uint32_t before) {
    const uint32_t n = count < kPositions ? count : kPositions;
    bytes_[0] = static_cast<uint8_t>(before);
    bytes_[1] = static_cast<uint8_t>(before >> 8);
    ring::CopyOutOfRing(bytes_ + 2, ring, ringSize, first, n);
    const uint32_t shift = bankShift_;
    // Both loops read past the run (the vector one up to 16 bytes, the word
    // one up to 4): those bytes are set, so that nothing is worked out from
    // bytes never written.
    memset(bytes_ + 2 + n, 0, kVectorSlack);
#if defined(__SSE2__)
    PrepareSse2(bytes_, n, shift, keyField_, headIndex_);
#else
    PrepareByLanes(bytes_, n, shift, keyField_, headIndex_);
#endif
    for (uint32_t i = n; i < n + kLookahead; ++i) headIndex_[i] = 0;
    return n;
}

}  // namespace nuvreduc::v1
