// The colour-mixing tables: the nearest-colour rule (sum of absolute
// differences, lowest index on ties), the three mixes and blend_frame.

#include "video/colour_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "assets/picture.h"
#include "tests/lcg.h"
#include "video/video.h"

namespace {

using PaletteBytes = std::array<uint8_t, 768>;

// Smooth ramps of a few hues from black to near white, as the scenes use.
PaletteBytes ramp_palette() {
  PaletteBytes p{};
  const int hues[4][3] = {{63, 20, 10}, {10, 40, 63}, {50, 63, 20}, {63, 63, 63}};
  for (int k = 0; k < 256; ++k) {
    // The high two bits of k pick the hue and the low six the brightness: entry 100 is hue 1 at
    // level 36, giving {5, 22, 36}. Level 0 makes entries 0, 64, 128 and 192 all black.
    const int* h = hues[k / 64];
    const int level = k % 64;
    for (int c = 0; c < 3; ++c) p[size_t(3 * k + c)] = uint8_t(h[c] * level / 63);
  }
  return p;
}

PaletteBytes random_palette(uint32_t seed) {
  PaletteBytes p{};
  // The mask keeps each component within 0..63, the range the searches below run over.
  for (uint8_t& c : p) c = uint8_t(lcg(seed) & 63);
  return p;
}

// Only 16 distinct colours, each appearing 16 times, spread through the table.
PaletteBytes duplicate_palette() {
  PaletteBytes base = random_palette(7), p{};
  // 7 shares no factor with 16, so each run of 16 entries meets all 16 colours (k = 1, 2, 3 take
  // 7, 14, 5) and entry k + 16 repeats entry k.
  for (int k = 0; k < 256; ++k) std::memcpy(&p[size_t(3 * k)], &base[size_t(3 * ((k * 7) % 16))], 3);
  return p;
}

PaletteBytes black_palette() { return PaletteBytes{}; }

struct NamedPalette {
  const char* name;
  PaletteBytes (*make)();
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const NamedPalette& p, std::ostream* os) { *os << p.name; }

const NamedPalette palettes[] = {
    {"ramps", ramp_palette},
    {"random", [] { return random_palette(1997); }},
    {"duplicates", duplicate_palette},
    {"all black", black_palette},
};

uint8_t red(int k) { return loaded_palette[3 * k]; }
uint8_t green(int k) { return loaded_palette[3 * k + 1]; }
uint8_t blue(int k) { return loaded_palette[3 * k + 2]; }

// The lowest index holding entry k's colour.
int first_with_colour_of(int k) {
  // No upper bound is needed for k in 0..255: entry k matches itself, so the search stops at k at
  // the latest.
  for (int j = 0;; ++j)
    if (!std::memcmp(loaded_palette + 3 * j, loaded_palette + 3 * k, 3)) return j;
}

class ColourTables : public testing::TestWithParam<NamedPalette> {
 protected:
  // The palette is a global shared by all tests, so it is loaded afresh before each one; the
  // builders and red(), green() and blue() then read the same colours.
  void SetUp() override {
    PaletteBytes p = GetParam().make();
    std::memcpy(loaded_palette, p.data(), 768);
    table.assign(65536, 0);
  }
  // The first colour selects the row and the second the column, which matters for the weighted
  // mix, where the two are not interchangeable.
  uint8_t entry(int s, int d) const { return table[size_t(s * 256 + d)]; }
  uint8_t nearest(int r, int g, int b) const { return nearest_colour_exhaustive(loaded_palette, r, g, b); }

  std::vector<uint8_t> table;
};

TEST_P(ColourTables, FastSearchGivesTheExhaustiveAnswerForEveryColour) {
  auto fast = std::make_unique<NearestColour>(loaded_palette);
  for (int r = 0; r < 64; ++r)
    for (int g = 0; g < 64; ++g)
      for (int b = 0; b < 64; ++b) ASSERT_EQ((*fast)(r, g, b), nearest(r, g, b)) << r << "," << g << "," << b;
  // Twice: the second answer comes from what was remembered.
  for (int r = 0; r < 64; r += 5) ASSERT_EQ((*fast)(r, 63 - r, r / 2), nearest(r, 63 - r, r / 2));
  // Off the cube (weights summing above 1 or below 0).
  EXPECT_EQ((*fast)(70, -3, 64), nearest(70, -3, 64));
}

TEST_P(ColourTables, AdditiveIsSymmetricAndSaturates) {
  build_additive_table(table.data());
  for (int s = 0; s < 256; s += 3) {
    for (int d = 0; d < 256; d += 5) {
      ASSERT_EQ(entry(s, d), entry(d, s));
      // Components add as ints, so 40 + 30 reaches 70 and is clamped to 63 before the search, not
      // after it.
      ASSERT_EQ(entry(s, d), nearest(std::min(red(s) + red(d), 63), std::min(green(s) + green(d), 63),
                                     std::min(blue(s) + blue(d), 63)));
    }
  }
}

TEST_P(ColourTables, AverageRoundsDown) {
  build_average_table(table.data());
  for (int s = 0; s < 256; s += 3)
    for (int d = 0; d < 256; d += 5)
      ASSERT_EQ(entry(s, d),
                nearest((red(s) + red(d)) / 2, (green(s) + green(d)) / 2, (blue(s) + blue(d)) / 2));
}

TEST_P(ColourTables, WeightedFifteenEightyFiveKeepsAColourOverItself) {
  build_weighted_table(0.15f, 0.85f, table.data());
  // With repeated colours the answer is the lowest twin, not s itself: in the duplicates palette
  // entry (16, 16) is 0.
  for (int s = 0; s < 256; ++s) ASSERT_EQ(entry(s, s), first_with_colour_of(s)) << s;
  for (int s = 0; s < 256; s += 7) {
    for (int d = 0; d < 256; d += 11) {
      // Truncates like an integer cast: 63 over 0 gives 9 (from 9.45), 0 over 63 gives 53 (from
      // 53.55).
      auto mix = [](int x, int y) { return int(0.15f * (long double)x + 0.85f * (long double)y); };
      ASSERT_EQ(entry(s, d), nearest(mix(red(s), red(d)), mix(green(s), green(d)), mix(blue(s), blue(d))));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, ColourTables, testing::ValuesIn(palettes),
                         [](const testing::TestParamInfo<NamedPalette>& info) {
                           std::string name = info.param.name;
                           // GoogleTest allows only letters, digits and underscores in parameter
                           // names, so "all black" becomes "all_black".
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(NearestColour, TiesGoToTheLowestIndex) {
  PaletteBytes p{};
  // Entries 3 and 9 are the same colour; 5 is as far from the target as 3.
  const uint8_t three[3] = {10, 20, 30}, five[3] = {12, 20, 30};
  // Offsets are three bytes an entry: 9 is entry 3, 27 is entry 9 and 15 is entry 5. The entries
  // left black lie 60 or more from both targets.
  std::memcpy(&p[9], three, 3);
  std::memcpy(&p[27], three, 3);
  std::memcpy(&p[15], five, 3);
  for (int k = 10; k < 256; ++k) p[size_t(3 * k)] = 63;  // far away
  EXPECT_EQ(nearest_colour_exhaustive(p.data(), 10, 20, 30), 3);
  EXPECT_EQ(nearest_colour_exhaustive(p.data(), 11, 20, 30), 3) << "3 and 5 both at distance 1";
  NearestColour fast(p.data());
  EXPECT_EQ(fast(10, 20, 30), 3);
  EXPECT_EQ(fast(11, 20, 30), 3);
}

TEST(ColourTableEdges, AdditiveOverBlackAndWhitePlusAnything) {
  PaletteBytes p = ramp_palette();  // entry 0 black, 255 white, no duplicate but the blacks
  std::memcpy(loaded_palette, p.data(), 768);
  std::vector<uint8_t> table(65536);
  build_additive_table(table.data());
  for (int i = 0; i < 256; ++i) {
    // Adding black leaves colour i unchanged, so the answer is its first holder; for i = 64, 128
    // and 192 that is entry 0.
    EXPECT_EQ(table[size_t(i * 256)], first_with_colour_of(i)) << i;
    EXPECT_EQ(table[size_t(255 * 256 + i)], 255) << "white saturates";
  }
}

TEST(ColourTableEdges, WeightsFifteenAndEightyFiveSumJustAboveOne) {
  // The sum has to be taken wider than float, where it would round to exactly 1. The small excess
  // keeps 63 mixed with 63 from truncating to 62.
  const long double sum = (long double)0.15f + (long double)0.85f;
  EXPECT_GT(sum, 1.0L);
  EXPECT_EQ(int(0.15f * 63.0L + 0.85f * 63.0L), 63);
}

TEST(BlendFrame, TablesThatPickTheSourceOrTheDestination) {
  video_init();
  set_video_mode(320, 200, 8);
  std::vector<uint8_t> pick_source(65536), pick_destination(65536);
  for (int s = 0; s < 256; ++s)
    for (int d = 0; d < 256; ++d) {
      pick_source[size_t(s * 256 + d)] = uint8_t(s);
      pick_destination[size_t(s * 256 + d)] = uint8_t(d);
    }
  std::vector<uint8_t> source(64000), destination(64000);
  uint32_t seed = 5;
  for (uint8_t& v : source) v = uint8_t(lcg(seed));
  for (uint8_t& v : destination) v = uint8_t(lcg(seed));
  const std::vector<uint8_t> before = destination;

  // The destination-picking table goes first: once the source has been copied over, the two
  // buffers are equal and this check could no longer tell them apart.
  blend_frame(destination.data(), source.data(), pick_destination.data());
  EXPECT_EQ(destination, before);
  blend_frame(destination.data(), source.data(), pick_source.data());
  EXPECT_EQ(destination, source);
}

}  // namespace
