// The colour-mixing tables and the nearest-colour search behind them.

#include "video/colour_table.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "video/video.h"

uint8_t nearest_colour_exhaustive(const uint8_t* palette, int red, int green, int blue) {
  int best = 1000;  // above any distance (at most 189)
  int choice = 0;
  for (int k = 0; k < 256; ++k) {
    const uint8_t* entry = palette + 3 * k;
    int distance = std::abs(entry[0] - red) + std::abs(entry[1] - green) + std::abs(entry[2] - blue);
    if (distance < best) {
      best = distance;
      choice = k;
    }
  }
  return uint8_t(choice);
}

NearestColour::NearestColour(const uint8_t* palette) {
  std::memcpy(palette_, palette, sizeof palette_);
  for (int k = 0; k < 256; ++k) {
    red_[k / 16][k % 16] = palette[3 * k] & 63;
    green_[k / 16][k % 16] = palette[3 * k + 1] & 63;
    blue_[k / 16][k % 16] = palette[3 * k + 2] & 63;
  }
  has_high_bits_ = false;
  for (int i = 0; i < 768; ++i) has_high_bits_ |= (palette[i] & ~63) != 0;
  std::memset(known_, 0, sizeof known_);
}

uint8_t NearestColour::operator()(int red, int green, int blue) {
  // A target off the 6-bit cube (weights that do not sum to 1), or a
  // palette with bits above the sixth, is rare and not worth remembering.
  if ((red | green | blue) & ~63 || has_high_bits_)
    return nearest_colour_exhaustive(palette_, red, green, blue);
  uint16_t& known = known_[red << 12 | green << 6 | blue];
  if (known) return uint8_t(known);

  // All 256 distances, sixteen at a time: each fits a byte (at most 189).
  auto distance_of = [](Lanes a, Lanes b) {
    Lanes above = Lanes(a > b);
    return Lanes(((a - b) & above) | ((b - a) & ~above));
  };
  const Lanes r = Lanes{} + uint8_t(red), g = Lanes{} + uint8_t(green), b = Lanes{} + uint8_t(blue);
  Lanes distance[16];
  Lanes best = Lanes{} + uint8_t(255);
  for (int v = 0; v < 16; ++v) {
    distance[v] = distance_of(red_[v], r) + distance_of(green_[v], g) + distance_of(blue_[v], b);
    Lanes lower = Lanes(distance[v] < best);
    best = (distance[v] & lower) | (best & ~lower);
  }
  uint8_t smallest = best[0];
  for (int lane = 1; lane < 16; ++lane) smallest = best[lane] < smallest ? best[lane] : smallest;
  // The first entry at that distance: the lowest index wins.
  const auto* all = reinterpret_cast<const uint8_t*>(distance);
  const int choice = int(static_cast<const uint8_t*>(std::memchr(all, smallest, 256)) - all);

  known = uint16_t(0x100 | choice);
  return uint8_t(choice);
}

namespace {

const uint8_t* entry(int k) { return loaded_palette + 3 * k; }

template <typename Mix>
void build_symmetric_table(ColourTable table, Mix mix) {
  auto search = std::make_unique<NearestColour>(loaded_palette);
  for (int i = 0; i < 256; ++i) {
    for (int j = i; j < 256; ++j) {
      const uint8_t* p = entry(i);
      const uint8_t* q = entry(j);
      uint8_t choice = (*search)(mix(p[0], q[0]), mix(p[1], q[1]), mix(p[2], q[2]));
      table[i * 256 + j] = choice;
      table[j * 256 + i] = choice;
    }
  }
}

}  // namespace

void build_additive_table(ColourTable table) {
  build_symmetric_table(table, [](int x, int y) { return x + y < 63 ? x + y : 63; });
}

void build_average_table(ColourTable table) {
  build_symmetric_table(table, [](int x, int y) { return (x + y) / 2; });
}

void build_weighted_table(float a, float b, ColourTable table) {
  auto search = std::make_unique<NearestColour>(loaded_palette);
  // The weights are 32-bit floats; the sums are formed in extended precision
  // and truncated toward zero, with no clamping. Components take 64 values,
  // so each sum is worked out once.
  const long double wa = a, wb = b;
  auto mix = [&](int s, int d) { return int(wa * s + wb * d); };
  std::vector<int> sums(64 * 64);
  for (int s = 0; s < 64; ++s)
    for (int d = 0; d < 64; ++d) sums[size_t(s * 64 + d)] = mix(s, d);
  auto weigh = [&](int s, int d) { return (s | d) & ~63 ? mix(s, d) : sums[size_t(s * 64 + d)]; };

  for (int s = 0; s < 256; ++s) {
    for (int d = 0; d < 256; ++d) {
      const uint8_t* p = entry(s);
      const uint8_t* q = entry(d);
      *table++ = (*search)(weigh(p[0], q[0]), weigh(p[1], q[1]), weigh(p[2], q[2]));
    }
  }
}

// Sixteen pixels a step: one 16-byte load of each frame, whose bytes
// interleaved (pixel low, source high) are the sixteen table indices, so
// nothing is loaded again after a byte is stored (bytes may alias anything).
// Byte stores measured faster than gathering the sixteen into one store.
void blend_frame(uint8_t* destination, const uint8_t* source, const uint8_t* table) {
  int32_t p = 0;
  for (; p + 16 <= frame_size; p += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + p));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + p));
    const __m128i low = _mm_unpacklo_epi8(d, s), high = _mm_unpackhi_epi8(d, s);
    uint8_t* out = destination + p;
    out[0] = table[_mm_extract_epi16(low, 0)];
    out[1] = table[_mm_extract_epi16(low, 1)];
    out[2] = table[_mm_extract_epi16(low, 2)];
    out[3] = table[_mm_extract_epi16(low, 3)];
    out[4] = table[_mm_extract_epi16(low, 4)];
    out[5] = table[_mm_extract_epi16(low, 5)];
    out[6] = table[_mm_extract_epi16(low, 6)];
    out[7] = table[_mm_extract_epi16(low, 7)];
    out[8] = table[_mm_extract_epi16(high, 0)];
    out[9] = table[_mm_extract_epi16(high, 1)];
    out[10] = table[_mm_extract_epi16(high, 2)];
    out[11] = table[_mm_extract_epi16(high, 3)];
    out[12] = table[_mm_extract_epi16(high, 4)];
    out[13] = table[_mm_extract_epi16(high, 5)];
    out[14] = table[_mm_extract_epi16(high, 6)];
    out[15] = table[_mm_extract_epi16(high, 7)];
  }
  for (; p < frame_size; ++p) destination[p] = table[source[p] << 8 | destination[p]];
}
