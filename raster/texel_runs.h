// The fillers' shared pixel work: texel addresses of a run of pixels worked
// out in SSE2 lanes, and a run of up to 16 such pixels drawn with no loop.
// A texel address is v's integer byte beside u's, (v & 0xFF00) | u >> 8, for
// 8.8 coordinates that wrap at 2^16.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

// A pair's two bytes, packed side by side, read back as one 16-bit address.
static_assert(std::endian::native == std::endian::little);

// Eight (u, v) pairs, four a vector, each pair one 32-bit lane with u in the
// low half, into their eight texel addresses: each 16-bit lane shifted down
// to its integer byte, and the bytes packed so that each pair's v byte lands
// above its u byte.
[[gnu::always_inline]] inline __m128i texel_addresses(__m128i pairs_low, __m128i pairs_high) {
  return _mm_packus_epi16(_mm_srli_epi16(pairs_low, 8), _mm_srli_epi16(pairs_high, 8));
}

// (u, v) in every pair of a vector.
[[gnu::always_inline]] inline __m128i spread_pair(uint16_t u, uint16_t v) {
  return _mm_set1_epi32(int32_t(uint32_t(v) << 16 | u));
}

// The pairs of pixels 0..3 of a run: start + k step, from one pair `start`
// and one pair `step` spread over the vector.
[[gnu::always_inline]] inline __m128i first_pairs(__m128i start, __m128i step) {
  return _mm_add_epi16(start, _mm_mullo_epi16(step, _mm_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3)));
}

// Pixels end - count .. end - 1 from the addresses at[0 .. count - 1],
// count <= 16 (none for less than 1): pixel = put(pixel, texel). One jump
// into straight code.
template <typename Put>
[[gnu::always_inline]] inline void draw_run(uint8_t* end, const uint16_t* at, int32_t count,
                                            const uint8_t* texture, Put put) {
  at += count;
  // One pixel a line reads as the straight code it is.
  // clang-format off
  switch (count) {
    case 16: end[-16] = put(end[-16], texture[at[-16]]); [[fallthrough]];
    case 15: end[-15] = put(end[-15], texture[at[-15]]); [[fallthrough]];
    case 14: end[-14] = put(end[-14], texture[at[-14]]); [[fallthrough]];
    case 13: end[-13] = put(end[-13], texture[at[-13]]); [[fallthrough]];
    case 12: end[-12] = put(end[-12], texture[at[-12]]); [[fallthrough]];
    case 11: end[-11] = put(end[-11], texture[at[-11]]); [[fallthrough]];
    case 10: end[-10] = put(end[-10], texture[at[-10]]); [[fallthrough]];
    case 9: end[-9] = put(end[-9], texture[at[-9]]); [[fallthrough]];
    case 8: end[-8] = put(end[-8], texture[at[-8]]); [[fallthrough]];
    case 7: end[-7] = put(end[-7], texture[at[-7]]); [[fallthrough]];
    case 6: end[-6] = put(end[-6], texture[at[-6]]); [[fallthrough]];
    case 5: end[-5] = put(end[-5], texture[at[-5]]); [[fallthrough]];
    case 4: end[-4] = put(end[-4], texture[at[-4]]); [[fallthrough]];
    case 3: end[-3] = put(end[-3], texture[at[-3]]); [[fallthrough]];
    case 2: end[-2] = put(end[-2], texture[at[-2]]); [[fallthrough]];
    case 1: end[-1] = put(end[-1], texture[at[-1]]); [[fallthrough]];
    default: break;
  }
  // clang-format on
}
