// Texel addresses of a run of pixels worked out together in SSE2 lanes (the
// grid cell filler's eight a row).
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
