// The affine fillers and the sprite blit: which pixels a triangle covers,
// which texels land there, clipping at rows 0 and 199, the shade filler's
// shorter spans, and the sprite's steps, lookup order and clipping.

#include "raster/fillers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/lcg.h"
#include "tests/plain_fillers.h"
#include "video/colour_table.h"
#include "video/video.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr uint8_t kBackground = 0;

// A frame of exactly 64,000 bytes (so the sanitizers see any stray write)
// set as the draw target, and textures of 256 x 256.
class Fillers : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.assign(kWidth * kHeight, kBackground);
    set_draw_target(kWidth, kHeight, frame.data(), nullptr);
    // Texel (u, v) = u: a pixel tells which texture column it came from.
    columns.resize(65536);
    for (int i = 0; i < 65536; ++i) columns[size_t(i)] = uint8_t(i & 0xFF);
    // Texel (u, v) = v.
    rows.resize(65536);
    for (int i = 0; i < 65536; ++i) rows[size_t(i)] = uint8_t(i >> 8);
    // Every texel 1: coverage only.
    ones.assign(65536, 1);
  }

  uint8_t at(int x, int y) const { return frame[size_t(y * kWidth + x)]; }

  // First and last column that differs from the background on row y, or
  // (-1, -1) for an untouched row.
  std::pair<int, int> span(int y) const {
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x)
      if (at(x, y) != kBackground) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }

  // Also checks that the covered pixels of each row are one run.
  std::vector<std::pair<int, int>> spans() const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < kHeight; ++y) {
      auto s = span(y);
      if (s.first >= 0) {
        for (int x = s.first; x <= s.second; ++x)
          EXPECT_NE(at(x, y), kBackground) << "gap at " << x << "," << y;
      }
      out.push_back(s);
    }
    return out;
  }

  std::vector<uint8_t> frame, columns, rows, ones;
};

ScreenTriangle triangle(const uint8_t* texture, std::array<int, 4> a, std::array<int, 4> b,
                        std::array<int, 4> c) {
  ScreenTriangle t{};
  t.texture = texture;
  const std::array<int, 4>* corners[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    const auto& p = *corners[k];
    t.vertex[k] = {int16_t(p[0]), int16_t(p[1]), int16_t(p[2]), int16_t(p[3])};
  }
  return t;
}

// ------------------------------------------------------------- set-up arithmetic

TEST(FillerSetUp, EdgeSlopeIsTheTruncatingDivisionForEveryRowCountAndEveryDividend) {
  // Every row count the reciprocal table serves, every dividend that can
  // occur (d x 65536 for each 16-bit d, so the rounding toward zero of
  // negative quotients is checked too), and row counts past the table.
  std::vector<int32_t> rows;
  for (int32_t r = 1; r <= row_reciprocal_limit + 1; ++r) rows.push_back(r);
  for (int32_t r : {row_reciprocal_limit + 2, 300, 1000, 4097, 32768, 65535}) rows.push_back(r);
  for (int32_t r : rows)
    for (int32_t d = -32768; d <= 32767; ++d) {
      const int32_t want = int32_t(uint32_t(d) << 16) / r;
      const int32_t got = filler_edge_slope(d, r);
      if (got != want) FAIL() << "d " << d << " rows " << r << ": " << got << " instead of " << want;
    }
  // Columns far outside the contract: only d's low 16 bits count.
  for (int32_t r : {1, 7, 199, row_reciprocal_limit, row_reciprocal_limit + 1})
    for (int32_t d = -200000; d <= 200000; d += 7)
      ASSERT_EQ(int32_t(uint32_t(d) << 16) / r, filler_edge_slope(d, r)) << "d " << d << " rows " << r;
}

TEST(FillerSetUp, PixelStepsAreTheRoundedDivisions) {
  // The packed division against the plain one: exact halves, values near the
  // clamps, the collinear case and random plane sums of the show's sizes.
  auto check = [](int64_t n, int64_t d) {
    uint16_t du = 0, dv = 0;
    filler_pixel_steps(n, -n + 3, d, du, dv);
    ASSERT_EQ(plain_fillers::pixel_step(n, d), du) << n << " / " << d;
    ASSERT_EQ(plain_fillers::pixel_step(-n + 3, d), dv) << -n + 3 << " / " << d;
  };
  const int64_t cases[][2] = {{0, 0},       {5, 0},         {1, 512},           {3, 512},     {-1, 512},
                              {-3, 512},    {127, 1},       {128, 1},           {-128, 1},    {-129, 1},
                              {32767, 256}, {32769, 512},   {-65537, 512},      {1, 3},       {-2, 3},
                              {8589934591, 65535}, {-8589934591, 7}, {8589934591, -8589934591}};
  for (const auto& c : cases) check(c[0], c[1]);
  uint32_t seed = 31;
  for (int k = 0; k < 200000; ++k) {
    const int64_t a = int64_t(lcg(seed) % 131071) - 65535, b = int64_t(lcg(seed) % 641) - 320;
    const int64_t e = int64_t(lcg(seed) % 131071) - 65535, f = int64_t(lcg(seed) % 401) - 200;
    check(a * f - e * b, b * f - (b + 3) * (f - 5));
  }
}

// ------------------------------------------------------------- coverage

TEST_F(Fillers, CellPairCoversItsEightByEightBlock) {
  // The wobbler's two triangles per cell, corners 7 pixels apart.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{312, 192}, std::pair{160, 96}}) {
    std::fill(frame.begin(), frame.end(), kBackground);
    fill_triangle_textured(triangle(ones.data(), {x, y, 0, 0}, {x + 7, y, 0, 0}, {x + 7, y + 7, 0, 0}));
    fill_triangle_textured(triangle(ones.data(), {x, y, 0, 0}, {x, y + 7, 0, 0}, {x + 7, y + 7, 0, 0}));
    int covered = 0;
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < kWidth; ++px) {
        const bool inside = px >= x && px < x + 8 && py >= y && py < y + 8;
        EXPECT_EQ(at(px, py) != kBackground, inside) << px << "," << py;
        covered += at(px, py) != kBackground;
      }
    EXPECT_EQ(covered, 64);
  }
}

TEST_F(Fillers, FlatTopTriangleRowsAndSpans) {
  // (10,10), (20,10), (15,20): the left edge moves half a pixel a row from
  // 10.5, the right one from 20.5; both ends are drawn.
  const std::pair<int, int> expected[11] = {{10, 20}, {11, 20}, {11, 19}, {12, 19}, {12, 18}, {13, 18},
                                            {13, 17}, {14, 17}, {14, 16}, {15, 16}, {15, 15}};
  fill_triangle_textured(triangle(ones.data(), {10, 10, 0, 0}, {20, 10, 0, 0}, {15, 20, 0, 0}));
  auto got = spans();
  for (int y = 0; y < kHeight; ++y) {
    const std::pair<int, int> want = (y >= 10 && y <= 20) ? expected[y - 10] : std::pair{-1, -1};
    EXPECT_EQ(got[size_t(y)], want) << "row " << y;
  }
}

TEST_F(Fillers, ShadeSpansAreOnePixelShorterAndFlatBottomLosesItsLastRow) {
  // Shade table: entry (pixel, shade) = shade + 1, so a drawn pixel is never 0.
  std::vector<uint8_t> shade(65536);
  for (int i = 0; i < 65536; ++i) shade[size_t(i)] = uint8_t((i & 0xFF) + 1);

  struct Case {
    std::array<int, 4> a, b, c;
  };
  const Case cases[] = {
      {{10, 10, 5, 0}, {20, 10, 5, 0}, {15, 20, 5, 0}},       // flat top
      {{50, 30, 9, 0}, {40, 60, 9, 0}, {90, 60, 9, 0}},       // flat bottom
      {{100, 5, 0, 0}, {60, 80, 40, 0}, {130, 150, 63, 0}},   // M left of the long edge
      {{200, 5, 0, 0}, {300, 70, 40, 0}, {220, 190, 63, 0}},  // M right of it
  };
  for (const Case& c : cases) {
    std::fill(frame.begin(), frame.end(), kBackground);
    fill_triangle_textured(triangle(ones.data(), c.a, c.b, c.c));
    auto full = spans();
    std::fill(frame.begin(), frame.end(), kBackground);
    fill_triangle_shade(triangle(shade.data(), c.a, c.b, c.c));
    auto shaded = spans();
    const int bottom = std::max({c.a[1], c.b[1], c.c[1]});
    const bool flat_bottom = (c.a[1] == bottom) + (c.b[1] == bottom) + (c.c[1] == bottom) == 2;
    for (int y = 0; y < kHeight; ++y) {
      SCOPED_TRACE(::testing::Message() << "triangle at " << c.a[0] << "," << c.a[1] << " row " << y);
      auto [first, last] = full[size_t(y)];
      auto [s_first, s_last] = shaded[size_t(y)];
      if (first < 0 || (flat_bottom && y == bottom) || first == last) {
        EXPECT_EQ(s_first, -1);
        continue;
      }
      EXPECT_EQ(s_first, first);
      EXPECT_EQ(s_last, last - 1);
    }
  }
  // The flat top of the first case: 10 pixels, columns 10..19.
  std::fill(frame.begin(), frame.end(), kBackground);
  fill_triangle_shade(triangle(shade.data(), {10, 10, 5, 0}, {20, 10, 5, 0}, {15, 20, 5, 0}));
  EXPECT_EQ(span(10), std::pair(10, 19));
  EXPECT_EQ(at(10, 10), 6);
}

TEST_F(Fillers, ShadeReadsThePixelUnderIt) {
  // Entry (pixel, shade) = pixel + shade: drawing twice adds twice.
  std::vector<uint8_t> shade(65536);
  for (int i = 0; i < 65536; ++i) shade[size_t(i)] = uint8_t((i >> 8) + (i & 0xFF));
  const ScreenTriangle t = triangle(shade.data(), {10, 10, 3, 0}, {60, 10, 3, 0}, {30, 50, 3, 0});
  fill_triangle_shade(t);
  EXPECT_EQ(at(20, 20), 3);
  fill_triangle_shade(t);
  EXPECT_EQ(at(20, 20), 6);
}

TEST_F(Fillers, VertexOrderDoesNotMatter) {
  uint32_t seed = 7;
  std::vector<uint8_t> first(frame.size());
  for (int n = 0; n < 200; ++n) {
    std::array<std::array<int, 4>, 3> c;
    for (auto& p : c)
      p = {int(lcg(seed) % 320), int(lcg(seed) % 260) - 30, int(lcg(seed) % 600) - 300,
           int(lcg(seed) % 600) - 300};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int o = 0; o < 6; ++o) {
      std::fill(frame.begin(), frame.end(), kBackground);
      fill_triangle_textured(triangle(columns.data(), c[size_t(orders[o][0])], c[size_t(orders[o][1])],
                                      c[size_t(orders[o][2])]));
      if (o == 0)
        first = frame;
      else
        ASSERT_EQ(frame, first) << "triangle " << n << " order " << o;
    }
  }
}

TEST_F(Fillers, DegenerateTrianglesDrawNothingOrOnePixelARow) {
  struct Case {
    std::array<int, 4> a, b, c;
    int pixels;
  };
  const Case cases[] = {
      {{10, 10, 0, 0}, {10, 10, 0, 0}, {40, 60, 0, 0}, 0},     // two corners on one pixel
      {{10, 10, 0, 0}, {50, 10, 0, 0}, {90, 10, 0, 0}, 0},     // all on one row
      {{10, -50, 0, 0}, {50, -20, 0, 0}, {90, -1, 0, 0}, 0},   // above the screen
      {{10, 200, 0, 0}, {50, 220, 0, 0}, {90, 300, 0, 0}, 0},  // below it
      {{10, 10, 0, 0}, {20, 20, 0, 0}, {30, 30, 0, 0}, 21},    // one slanted line
      {{5, 0, 0, 0}, {5, 5, 0, 0}, {5, 9, 0, 0}, 10},          // one upright line
  };
  for (const Case& c : cases) {
    std::fill(frame.begin(), frame.end(), kBackground);
    fill_triangle_textured(triangle(ones.data(), c.a, c.b, c.c));
    const auto drawn = std::count(frame.begin(), frame.end(), 1);
    EXPECT_EQ(drawn, c.pixels) << c.a[0] << "," << c.a[1];
    if (c.pixels) {
      for (auto [first, last] : spans()) EXPECT_EQ(first, last);
    }
  }
}

// ------------------------------------------------------------- texels

TEST_F(Fillers, TextureCoordinatesWrapAt256) {
  // u from 250 at column 0 to 266 at column 16: one texel a pixel, so row 0
  // reads columns 250..255 and then 0..10. Coordinates around 8192, as the
  // scene engine makes them, behave like their low byte.
  for (int base : {0, 8192, -4096}) {
    std::fill(frame.begin(), frame.end(), kBackground);
    fill_triangle_textured(triangle(columns.data(), {0, 0, base + 250, base}, {16, 0, base + 266, base},
                                    {0, 16, base + 250, base + 16}));
    for (int x = 0; x <= 16; ++x) EXPECT_EQ(at(x, 0), uint8_t(250 + x)) << "base " << base << " x " << x;
  }
  // v wraps the same way: rows of the texture 254, 255, 0, 1, ...
  fill_triangle_textured(triangle(rows.data(), {100, 100, 0, 254}, {140, 100, 0, 254}, {100, 140, 0, 294}));
  for (int y = 0; y < 6; ++y) EXPECT_EQ(at(100, 100 + y), uint8_t(254 + y)) << y;
}

TEST_F(Fillers, FirstTexelIsTheTopCornersAndStepsComeFromThePlane) {
  // u doubles across the span (2 texels a pixel), v grows 3 a row.
  fill_triangle_textured(triangle(columns.data(), {40, 20, 7, 0}, {80, 20, 87, 0}, {40, 60, 7, 120}));
  for (int x = 40; x <= 80; ++x) EXPECT_EQ(at(x, 20), uint8_t(7 + 2 * (x - 40))) << x;
  std::fill(frame.begin(), frame.end(), kBackground);
  fill_triangle_textured(triangle(rows.data(), {40, 20, 7, 0}, {80, 20, 87, 0}, {40, 60, 7, 120}));
  for (int y = 20; y <= 60; ++y) EXPECT_EQ(at(40, y), uint8_t(3 * (y - 20))) << y;
}

// ------------------------------------------------------------- clipping

TEST_F(Fillers, TopClipCoversWhatTheUnclippedTriangleWould) {
  // The same triangle 40 rows lower is drawn whole; the clipped one's rows
  // 0..159 must cover the same columns as its rows 40..199 (the left edge may
  // move by one pixel when the skip passes the middle corner, and the right
  // end with it).
  struct Case {
    std::array<int, 4> a, b, c;
    bool exact;
  };
  const Case cases[] = {
      {{100, -30, 0, 0}, {20, 60, 0, 0}, {140, 150, 0, 0}, true},    // turn below row 0
      {{100, -30, 0, 0}, {20, -10, 0, 0}, {141, 150, 0, 0}, false},  // turn above row 0
      {{100, -33, 0, 0}, {250, 10, 0, 0}, {140, 150, 0, 0}, true},   // right of the long edge
      {{100, -33, 0, 0}, {250, -5, 0, 0}, {143, 150, 0, 0}, true},
      {{10, -40, 0, 0}, {300, -40, 0, 0}, {157, 151, 0, 0}, true},  // flat top
      {{150, -37, 0, 0}, {3, 151, 0, 0}, {310, 151, 0, 0}, true},   // flat bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "triangle " << c.a[0] << "," << c.a[1] << " " << c.b[0] << "," << c.b[1]);
    auto lower = [](std::array<int, 4> p) { return std::array<int, 4>{p[0], p[1] + 40, p[2], p[3]}; };
    std::fill(frame.begin(), frame.end(), kBackground);
    fill_triangle_textured(triangle(ones.data(), lower(c.a), lower(c.b), lower(c.c)));
    auto whole = spans();
    std::fill(frame.begin(), frame.end(), kBackground);
    fill_triangle_textured(triangle(ones.data(), c.a, c.b, c.c));
    auto clipped = spans();
    for (int y = 0; y < 160; ++y) {
      auto [first, last] = clipped[size_t(y)];
      auto [w_first, w_last] = whole[size_t(y + 40)];
      if (w_first < 0) {
        EXPECT_EQ(first, -1) << "row " << y;
      } else if (c.exact) {
        EXPECT_EQ(first, w_first) << "row " << y;
        EXPECT_EQ(last, w_last) << "row " << y;
      } else {
        EXPECT_LE(std::abs(first - w_first), 1) << "row " << y;
        EXPECT_LE(std::abs(last - w_last), 1) << "row " << y;
      }
    }
    for (int y = 160; y < kHeight; ++y) EXPECT_EQ(clipped[size_t(y)].first, -1) << "row " << y;
  }
}

TEST_F(Fillers, TopClipKeepsWholeTexelsUnderTheLeftEdge) {
  // v grows one texel a row along the long left edge: row 0 of a triangle
  // starting at row -30 shows texture row 30.
  fill_triangle_textured(triangle(rows.data(), {50, -30, 0, 0}, {150, 20, 0, 50}, {50, 120, 0, 150}));
  EXPECT_EQ(at(50, 0), 30);
  EXPECT_EQ(at(50, 100), 130);
  // At 0.75 texels a row, 30 skipped rows reach 23.0, which restarts as
  // 23.5: rows 0..3 then show 23, 24 (24.25), 25 (25.0), 25 (25.75).
  std::fill(frame.begin(), frame.end(), kBackground);
  fill_triangle_textured(triangle(rows.data(), {50, -30, 0, 0}, {150, 20, 0, 50}, {50, 130, 0, 120}));
  const uint8_t want[4] = {23, 24, 25, 25};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(at(50, y), want[y]) << "row " << y;
}

TEST_F(Fillers, BottomClipEndsAtRow199) {
  // Rows 100..199 of a triangle reaching row 250 are exactly rows 40..139 of
  // the same triangle 60 rows higher, texels included; nothing is written
  // past the frame (which is exactly 64,000 bytes).
  const std::array<int, 4> a{30, 100, 3, 9}, b{300, 170, 200, 60}, c{120, 250, 90, 250};
  auto higher = [](std::array<int, 4> p) { return std::array<int, 4>{p[0], p[1] - 60, p[2], p[3]}; };
  fill_triangle_textured(triangle(columns.data(), higher(a), higher(b), higher(c)));
  std::vector<uint8_t> whole = frame;
  std::fill(frame.begin(), frame.end(), kBackground);
  fill_triangle_textured(triangle(columns.data(), a, b, c));
  for (int y = 100; y < kHeight; ++y)
    ASSERT_EQ(0, std::memcmp(&frame[size_t(y * kWidth)], &whole[size_t((y - 60) * kWidth)], kWidth))
        << "row " << y;
  EXPECT_NE(span(199).first, -1);
}

// ------------------------------------------------------------- any triangle

TEST_F(Fillers, RandomTrianglesStayInsideTheirBoundsAndRows0To199) {
  // Large and small triangles, many reaching past row 0 or row 199, on a
  // frame of exactly 64,000 bytes: every drawn pixel lies within the
  // triangle's rows and columns, and the shade filler's within the textured
  // one's. (The sanitizer build sees any write outside the frame.)
  uint32_t seed = 12345;
  struct Size {
    int extent, y_low, y_high;
  };
  for (Size size : {Size{320, -150, 350}, Size{12, -8, 208}}) {
    for (int n = 0; n < 3000; ++n) {
      std::array<std::array<int, 4>, 3> c;
      const int x0 = int(lcg(seed) % 320);
      const int y0 = size.y_low + int(lcg(seed) % uint32_t(size.y_high - size.y_low));
      for (auto& p : c)
        p = {std::clamp(x0 + int(lcg(seed) % uint32_t(size.extent)) - size.extent / 2, 0, 319),
             y0 + int(lcg(seed) % uint32_t(size.extent)) - size.extent / 2, int(lcg(seed) % 4000) - 2000,
             int(lcg(seed) % 4000) - 2000};
      std::fill(frame.begin(), frame.end(), kBackground);
      fill_triangle_textured(triangle(ones.data(), c[0], c[1], c[2]));
      std::vector<uint8_t> textured = frame;
      std::fill(frame.begin(), frame.end(), kBackground);
      fill_triangle_shade(triangle(ones.data(), c[0], c[1], c[2]));
      const int left = std::min({c[0][0], c[1][0], c[2][0]}), right = std::max({c[0][0], c[1][0], c[2][0]});
      const int top = std::min({c[0][1], c[1][1], c[2][1]}), bottom = std::max({c[0][1], c[1][1], c[2][1]});
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const size_t at = size_t(y * kWidth + x);
          if (textured[at] != kBackground) {
            ASSERT_TRUE(x >= left && x <= right && y >= top && y <= bottom)
                << "triangle " << n << " pixel " << x << "," << y;
          }
          if (frame[at] != kBackground) {
            ASSERT_NE(textured[at], kBackground) << "triangle " << n;
          }
        }
    }
  }
}

TEST_F(Fillers, SameFramesAsThePlainFillers) {
  // Random triangles drawn by the show's fillers and by the plain ones onto
  // the same noisy frame (the shade filler reads it) with a noisy texture:
  // the frames must agree byte for byte. Sizes from single cells to whole
  // screens, rows from inside the frame to far past row 0 and row 199,
  // texture coordinates from a few texels to the full 16-bit range.
  std::vector<uint8_t> noise(65536), start(size_t(kWidth * kHeight));
  uint32_t seed = 777;
  for (auto& t : noise) t = uint8_t(lcg(seed));
  for (auto& p : start) p = uint8_t(lcg(seed));
  struct Size {
    int extent, y_low, y_high, texels;
  };
  const Size sizes[] = {
      {9, 0, 192, 40},         // cells inside the frame
      {9, 0, 192, 65536},      // cells with any coordinates
      {12, -8, 208, 4000},     // small, across row 0 and row 199
      {64, -40, 240, 4000},    // medium
      {320, -150, 350, 4000},  // large, mostly clipped
      {320, 0, 200, 65536},    // large, coordinates of any size
      {2000, -600, 800, 600},  // tall, corners far above and below the frame
  };
  // Both frames stay equal from one triangle to the next, so only the rows a
  // triangle may touch are compared after it, and the whole frame now and then.
  std::vector<uint8_t> want = start;
  frame = start;
  auto draw_both = [&](const ScreenTriangle& tri, bool shade) {
    shade ? fill_triangle_shade(tri) : fill_triangle_textured(tri);
    set_draw_target(kWidth, kHeight, want.data(), nullptr);
    shade ? plain_fillers::fill_shade(tri) : plain_fillers::fill_textured(tri);
    set_draw_target(kWidth, kHeight, frame.data(), nullptr);
  };
  for (const Size& size : sizes) {
    for (int n = 0; n < 2000; ++n) {
      std::array<std::array<int, 4>, 3> c;
      const int x0 = int(lcg(seed) % 320);
      const int y0 = size.y_low + int(lcg(seed) % uint32_t(size.y_high - size.y_low));
      auto texel = [&] { return int(lcg(seed) * 3u % uint32_t(size.texels)) - size.texels / 2; };
      for (auto& p : c)
        p = {std::clamp(x0 + int(lcg(seed) % uint32_t(size.extent)) - size.extent / 2, 0, 319),
             y0 + int(lcg(seed) % uint32_t(size.extent)) - size.extent / 2, texel(), texel()};
      if (n % 7 == 0) c[1][1] = c[n % 2 ? 0 : 2][1];  // flat tops and bottoms
      if (n % 11 == 0)                                // three corners on one line
        c[2] = {std::clamp(2 * c[1][0] - c[0][0], 0, 319), 2 * c[1][1] - c[0][1], c[2][2], c[2][3]};
      const ScreenTriangle tri = triangle(noise.data(), c[0], c[1], c[2]);
      const int top = std::clamp(std::min({c[0][1], c[1][1], c[2][1]}), 0, kHeight - 1);
      const int bottom = std::clamp(std::max({c[0][1], c[1][1], c[2][1]}), 0, kHeight - 1);
      for (bool shade : {false, true}) {
        draw_both(tri, shade);
        const size_t first = size_t(top * kWidth), bytes = size_t((bottom - top + 1) * kWidth);
        const bool whole = n % 100 == 99;
        ASSERT_EQ(0, whole ? std::memcmp(frame.data(), want.data(), want.size())
                           : std::memcmp(&frame[first], &want[first], bytes))
            << (shade ? "shade" : "textured") << " extent " << size.extent << " triangle " << n << ": ("
            << c[0][0] << "," << c[0][1] << "," << c[0][2] << "," << c[0][3] << ") (" << c[1][0] << ","
            << c[1][1] << "," << c[1][2] << "," << c[1][3] << ") (" << c[2][0] << "," << c[2][1] << ","
            << c[2][2] << "," << c[2][3] << ")";
      }
    }
  }
  EXPECT_EQ(0, std::memcmp(frame.data(), want.data(), want.size()));
}

TEST_F(Fillers, SameFramesAsThePlainFillersAtTheSetUpsLimits) {
  // Chosen triangles against the plain fillers: edges of 255, 256 and 257
  // rows (the reciprocal table's last entries and the division beyond it),
  // triangles one row tall, rows of no width, corners on the last row and
  // the last column, and steep and shallow texture steps.
  std::vector<uint8_t> noise(65536), start(size_t(kWidth * kHeight));
  uint32_t seed = 2468;
  for (auto& t : noise) t = uint8_t(lcg(seed));
  for (auto& p : start) p = uint8_t(lcg(seed));
  const std::array<std::array<int, 4>, 3> cases[] = {
      {{{10, -56, 0, 0}, {300, 199, 4000, -300}, {40, 100, 70, 9000}}},      // long edge of 255 rows
      {{{10, -57, 0, 0}, {300, 199, 4000, -300}, {40, 100, 70, 9000}}},      // 256 rows
      {{{10, -58, 0, 0}, {300, 199, 4000, -300}, {40, 100, 70, 9000}}},      // 257 rows
      {{{319, -57, 5, 5}, {0, 199, -32768, 32767}, {160, -56, 300, -70}}},   // 256 rows, short edge 1
      {{{0, -100, 0, 0}, {319, 156, 255, 255}, {319, 157, -255, 9}}},        // 256 and 257 rows
      {{{100, 50, 0, 0}, {110, 51, 30, 30}, {90, 51, 60, 0}}},               // one row tall (two rows drawn)
      {{{100, 50, 0, 0}, {130, 50, 30, 30}, {90, 51, 60, 0}}},               // flat top, one row
      {{{5, 10, 0, 0}, {5, 40, 100, 0}, {6, 25, 0, 100}}},                   // one column wide
      {{{7, 10, 0, 0}, {7, 40, 100, 0}, {7, 25, 0, 100}}},                   // three corners on one column
      {{{300, 190, 0, 0}, {319, 199, 500, 500}, {310, 199, -500, 20}}},      // last row and column
      {{{319, 0, 0, 0}, {319, 199, 1000, 1000}, {318, 100, 3, 3}}},          // down the last column
      {{{0, 199, 0, 0}, {319, 199, 32767, 0}, {160, 150, 0, 32767}}},        // flat bottom on row 199
      {{{0, 199, 0, 0}, {319, 199, 255, 0}, {319, 198, 0, 255}}},            // rows 198 and 199
      {{{1, 1, 0, 0}, {318, 2, -32768, -32768}, {2, 198, 32767, 32767}}},    // steps clamped
      // Slivers down the first and last columns, nearly the 16-bit range
      // tall: drawn without a clamp to the last column (32,766 rows) and by
      // the row loop that clamps (32,767).
      {{{319, -32567, 0, 0}, {319, 199, 1000, 1000}, {318, 0, 3, 3}}},
      {{{319, -32568, 0, 0}, {319, 199, 1000, 1000}, {318, 0, 3, 3}}},
      {{{0, -32567, 0, 0}, {0, 199, 1000, 1000}, {1, 0, 3, 3}}},
      {{{0, -32568, 0, 0}, {1, 199, 1000, 1000}, {0, 0, 3, 3}}},
  };
  std::vector<uint8_t> want = start;
  frame = start;
  for (const auto& c : cases)
    for (bool shade : {false, true})
      for (int turn = 0; turn < 3; ++turn) {
        const ScreenTriangle tri = triangle(noise.data(), c[size_t(turn)], c[size_t((turn + 1) % 3)],
                                            c[size_t((turn + 2) % 3)]);
        shade ? fill_triangle_shade(tri) : fill_triangle_textured(tri);
        set_draw_target(kWidth, kHeight, want.data(), nullptr);
        shade ? plain_fillers::fill_shade(tri) : plain_fillers::fill_textured(tri);
        set_draw_target(kWidth, kHeight, frame.data(), nullptr);
        ASSERT_EQ(0, std::memcmp(frame.data(), want.data(), want.size()))
            << (shade ? "shade" : "textured") << " case " << (&c - cases) << " turn " << turn;
      }
  EXPECT_NE(0, std::memcmp(frame.data(), start.data(), start.size()));
}

TEST_F(Fillers, CellDrawsWhatItsTwoTrianglesDraw) {
  // fill_cell_textured against the cell's two triangles drawn by the plain
  // filler: corner texels from a texel apart to the whole 16-bit range (with
  // steps past the 8.8 range), cells anywhere inside the frame and cells the
  // frame cuts (which take the triangle filler's way).
  std::vector<uint8_t> noise(65536), want(frame.size());
  uint32_t seed = 4242;
  for (auto& t : noise) t = uint8_t(lcg(seed));
  for (auto& p : frame) p = uint8_t(lcg(seed));
  want = frame;
  struct Place {
    int x, y;
  };
  const Place places[] = {{0, 0}, {312, 192}, {8, 96}, {163, 57}, {313, 10}, {40, 193}, {-3, 20}, {100, -4}};
  for (int spread : {2, 40, 600, 65536}) {
    for (int n = 0; n < 3000; ++n) {
      const Place at = n < 3000 - int(std::size(places)) ? Place{int(lcg(seed) % 313), int(lcg(seed) % 193)}
                                                         : places[3000 - n - 1];
      TexelCorner c[4];
      const int u0 = int(lcg(seed) * 5u % 65536) - 32768, v0 = int(lcg(seed) * 5u % 65536) - 32768;
      for (auto& k : c)
        k = {int16_t(u0 + int(lcg(seed) * 3u % uint32_t(spread)) - spread / 2),
             int16_t(v0 + int(lcg(seed) * 3u % uint32_t(spread)) - spread / 2)};
      fill_cell_textured(at.x, at.y, c[0], c[1], c[2], c[3], noise.data());
      set_draw_target(kWidth, kHeight, want.data(), nullptr);
      auto corner = [](int x, int y, TexelCorner t) {
        return ScreenVertex{int16_t(x), int16_t(y), t.u, t.v};
      };
      ScreenTriangle tri{
          noise.data(),
          {corner(at.x, at.y, c[0]), corner(at.x + 7, at.y, c[1]), corner(at.x + 7, at.y + 7, c[2])}};
      plain_fillers::fill_textured(tri);
      tri.vertex[1] = corner(at.x, at.y + 7, c[3]);
      plain_fillers::fill_textured(tri);
      set_draw_target(kWidth, kHeight, frame.data(), nullptr);
      ASSERT_EQ(0, std::memcmp(frame.data(), want.data(), want.size()))
          << "cell at " << at.x << "," << at.y << " spread " << spread << " corners (" << c[0].u << ","
          << c[0].v << ") (" << c[1].u << "," << c[1].v << ") (" << c[2].u << "," << c[2].v << ") (" << c[3].u
          << "," << c[3].v << ")";
    }
  }
}

TEST_F(Fillers, CornersOutsideTheColumnsStayInsideTheFrame) {
  // Corners left and right of the columns, some (outside the callers'
  // contract) so far apart that the 16.16 sums wrap: either way no pixel
  // outside the frame (guard rows above and below it stay untouched), none
  // outside the triangle's own rows, and each row one run, so no span runs
  // on into the next row. Where the sums do not wrap, the triangle is cut at
  // the frame's edges: pixels well inside it are drawn, those well outside
  // it are not.
  struct Case {
    std::array<std::array<int, 2>, 3> corners;
    bool wraps;
  };
  const Case cases[] = {
      {{{{-5000, 10}, {300, 50}, {30000, 199}}}, true},
      {{{{-32768, -32768}, {32767, 32767}, {0, 100}}}, true},
      {{{{319, 0}, {32767, 5}, {-32768, 199}}}, true},
      {{{{400, 190}, {600, 199}, {500, 250}}}, false},
      {{{{-300, 20}, {620, 60}, {150, 190}}}, false},
      {{{{-900, -50}, {1200, 100}, {160, 260}}}, false},
      {{{{-2000, 199}, {2500, 0}, {319, 150}}}, false},
      {{{{-400, 10}, {-10, 50}, {-200, 150}}}, false},
  };
  // No span counts more than 32,769 pixels (its 16.16 width is below 2^31),
  // so even one whose clip is broken ends inside the guard rows.
  constexpr int guard_rows = 128;
  std::vector<uint8_t> guarded(size_t(kWidth * (kHeight + 2 * guard_rows)));
  auto pixel = [&](int x, int y) { return guarded[size_t((y + guard_rows) * kWidth + x)]; };
  for (const Case& c : cases) {
    const auto& [a, b, d] = c.corners;
    // Signed distance of (x, y) from the edge p-q, positive inside.
    const double area = double(b[0] - a[0]) * (d[1] - a[1]) - double(b[1] - a[1]) * (d[0] - a[0]);
    auto inside_by = [&](const std::array<int, 2>& p, const std::array<int, 2>& q, int x, int y) {
      const double cross = double(q[0] - p[0]) * (y - p[1]) - double(q[1] - p[1]) * (x - p[0]);
      return (area > 0 ? cross : -cross) / std::hypot(q[0] - p[0], q[1] - p[1]);
    };
    const int top = std::max(0, std::min({a[1], b[1], d[1]}));
    const int bottom = std::min(kHeight - 1, std::max({a[1], b[1], d[1]}));
    for (bool shade : {false, true}) {
      const std::string what = "case " + std::to_string(&c - cases) + (shade ? " shade" : " textured");
      std::fill(guarded.begin(), guarded.end(), kBackground);
      set_draw_target(kWidth, kHeight, guarded.data() + guard_rows * kWidth, nullptr);
      const ScreenTriangle t =
          triangle(ones.data(), {a[0], a[1], 0, 0}, {b[0], b[1], 0, 0}, {d[0], d[1], 0, 0});
      shade ? fill_triangle_shade(t) : fill_triangle_textured(t);
      for (int y = -guard_rows; y < kHeight + guard_rows; ++y) {
        int first = -1, last = -1, drawn = 0;
        for (int x = 0; x < kWidth; ++x) {
          if (pixel(x, y) == kBackground) continue;
          if (first < 0) first = x;
          last = x;
          ++drawn;
        }
        ASSERT_TRUE(drawn == 0 || (y >= top && y <= bottom)) << what << ": row " << y << " drawn";
        ASSERT_EQ(drawn, first < 0 ? 0 : last - first + 1) << what << ": row " << y << " not one run";
        if (c.wraps || y < 0 || y >= kHeight) continue;
        for (int x = 0; x < kWidth; ++x) {
          const double margin =
              std::min({inside_by(a, b, x, y), inside_by(b, d, x, y), inside_by(d, a, x, y)});
          if (std::abs(margin) > 2) {
            ASSERT_EQ(pixel(x, y) != kBackground, margin > 0)
                << what << ": " << x << "," << y << (margin > 0 ? " inside" : " outside");
          }
        }
      }
    }
  }
  set_draw_target(kWidth, kHeight, frame.data(), nullptr);
}

// ------------------------------------------------------------- frame mix

TEST(BlendFrame, MixesEveryPixelAsTheBytewiseLoopDoes) {
  // A random table over random frames, whole frames and frames of sizes that
  // leave a tail after the sixteen-pixel steps; nothing past frame_size moves.
  std::vector<uint8_t> table(65536), source(64000), start(64000);
  uint32_t seed = 8080;
  for (auto& t : table) t = uint8_t(lcg(seed));
  for (auto& b : source) b = uint8_t(lcg(seed));
  for (auto& b : start) b = uint8_t(lcg(seed));
  const int32_t saved = frame_size;
  for (int32_t size : {64000, 63999, 63985, 16, 17, 15, 1, 0}) {
    std::vector<uint8_t> got = start, want = start;
    for (int32_t p = 0; p < size; ++p)
      want[size_t(p)] = table[size_t(source[size_t(p)] << 8 | want[size_t(p)])];
    frame_size = size;
    blend_frame(got.data(), source.data(), table.data());
    EXPECT_EQ(got, want) << "frame of " << size << " bytes";
  }
  frame_size = saved;
}

// ------------------------------------------------------------- sprite

class Sprite : public Fillers {
 protected:
  void SetUp() override {
    Fillers::SetUp();
    // Entry (a, b) = a: even pixels show the texel, odd ones keep the pixel,
    // which tells the two lookup orders apart.
    first_of_pair.resize(65536);
    for (int i = 0; i < 65536; ++i) first_of_pair[size_t(i)] = uint8_t(i >> 8);
    set_draw_target(kWidth, kHeight, frame.data(), first_of_pair.data());
    std::fill(frame.begin(), frame.end(), 200);
  }
  std::vector<uint8_t> first_of_pair;
};

TEST_F(Sprite, ScalesTheTextureOntoTheRectangle) {
  // 64 x 64 pixels: every fourth texel (du = dv = 1024 = 4.0).
  blit_sprite_blend(100, 50, 164, 114, columns.data(), frame.data());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= 100 && x < 164 && y >= 50 && y < 114;
      const bool even = (x - 100) % 2 == 0;
      const uint8_t want = inside && even ? uint8_t(4 * (x - 100)) : 200;
      ASSERT_EQ(at(x, y), want) << x << "," << y;
    }
  std::fill(frame.begin(), frame.end(), 200);
  blit_sprite_blend(100, 50, 164, 114, rows.data(), frame.data());
  for (int y = 50; y < 114; ++y) EXPECT_EQ(at(100, y), uint8_t(4 * (y - 50))) << y;
}

TEST_F(Sprite, ClipsOnAllFourSides) {
  struct Case {
    int x0, y0, x1, y1;
    int first_x, last_x, first_y, last_y;
    int v0;  // texel row of the first drawn row
  };
  const Case cases[] = {
      {-32, 10, 32, 74, 0, 31, 10, 73, 0},          // left: u starts at 32 x 1024 = 128.0
      {300, 190, 340, 230, 300, 319, 190, 199, 0},  // right and bottom
      {20, -16, 52, 16, 20, 51, 0, 15, 128},        // top: v starts at 16 x 2048 = 128.0
      {-10, -10, 330, 210, 0, 319, 0, 199, 11},     // all four: dv = 65536 / 220 = 297, 10 x 297 = 11.6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "sprite " << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
    std::fill(frame.begin(), frame.end(), 200);
    blit_sprite_blend(int16_t(c.x0), int16_t(c.y0), int16_t(c.x1), int16_t(c.y1), columns.data(),
                      frame.data());
    const int du = 65536 / (c.x1 - c.x0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x >= c.first_x && x <= c.last_x && y >= c.first_y && y <= c.last_y;
        const bool even = (x - c.first_x) % 2 == 0;
        const int u_start = c.x0 < 0 ? -c.x0 * du : 0;
        const int u = ((u_start + (x - c.first_x) * du) & 0xFFFF) >> 8;
        const uint8_t want = inside && even ? uint8_t(u) : 200;
        ASSERT_EQ(at(x, y), want) << x << "," << y;
      }
    std::fill(frame.begin(), frame.end(), 200);
    blit_sprite_blend(int16_t(c.x0), int16_t(c.y0), int16_t(c.x1), int16_t(c.y1), rows.data(), frame.data());
    EXPECT_EQ(at(c.first_x, c.first_y), c.v0);
  }
}

TEST_F(Sprite, DrawsNothingWhenTooSmallOrOffScreen) {
  const std::array<int, 4> cases[] = {
      {100, 50, 101, 90},    // width 1
      {100, 50, 140, 51},    // height 1
      {100, 50, 100, 90},    // width 0
      {140, 50, 100, 90},    // negative width
      {320, 50, 400, 90},    // right of the screen
      {-80, 50, -1, 90},     // left of it
      {100, 200, 140, 260},  // below
      {100, -90, 140, -1},   // above
  };
  for (auto c : cases) {
    blit_sprite_blend(int16_t(c[0]), int16_t(c[1]), int16_t(c[2]), int16_t(c[3]), columns.data(),
                      frame.data());
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 200), kWidth * kHeight) << c[0] << "," << c[1];
  }
}

TEST_F(Sprite, OddPixelsLookUpThePixelFirst) {
  // Entry (a, b) = b: now odd pixels show the texel and even ones keep the pixel.
  std::vector<uint8_t> second(65536);
  for (int i = 0; i < 65536; ++i) second[size_t(i)] = uint8_t(i & 0xFF);
  set_draw_target(kWidth, kHeight, frame.data(), second.data());
  blit_sprite_blend(10, 10, 74, 20, columns.data(), frame.data());
  EXPECT_EQ(at(10, 10), 200);
  EXPECT_EQ(at(11, 10), 4);
  EXPECT_EQ(at(12, 10), 200);
  EXPECT_EQ(at(13, 10), 12);
}

}  // namespace
