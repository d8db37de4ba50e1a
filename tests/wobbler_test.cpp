// The wobbler: its tables with the show's own pi, the mappings' float and
// double rules, the grid covering the screen, the fade from white and the
// phase timing on the tick clock.

#include "scenes/wobbler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "raster/fillers.h"
#include "tests/plain_fillers.h"
#include "video/video.h"

namespace {

constexpr double show_pi = 3.141592687;

class Wobbler : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set_video_mode(320, 200, 8);
    set_draw_target(screen_width, screen_height, frame_buffer, nullptr);
    ticks_per_second = 100;  // as music_start_up sets it
    wobbler_init();
  }
};

// ------------------------------------------------------------- tables

TEST_F(Wobbler, PolarAngleQuadrantsAndFixedValues) {
  struct Case {
    float x, y, want;
  };
  const Case cases[] = {
      {0, 0, 1.5707964f},  // (0, 0) counts as straight up
      {0, 5, 1.5707964f},
      {0, -5, 4.712389f},
      {2, 1, float(std::atan(0.5))},
      {-2, 1, float(std::atan(-0.5) + show_pi)},
      {-2, 0, float(show_pi)},
      {-2, -1, float(std::atan(0.5) + show_pi)},
      {2, -1, float(std::atan(-0.5) + 6.283185374)},
      {3, 0, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(polar_angle(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(Wobbler, TablesUseTheShowsPiAndDistanceScale) {
  // The angles differ from ones made with the exact pi at many grid points
  // once rounded to floats, so the constant is pinned down here.
  int differs_with_exact_pi = 0;
  for (int i = 0; i < wobble_columns; ++i)
    for (int j = 0; j < wobble_rows; ++j) {
      const int dx = 20 - i;
      const double dy = 12.5 - j;
      EXPECT_EQ(wobble_distance[i][j], float(std::sqrt(dy * dy + dx * dx + 1) * 8.17)) << i << "," << j;
      if (dx == 0) {
        // The centre column: straight up above the centre row, straight
        // down below it; dy is never 0.
        EXPECT_EQ(wobble_angle[i][j], j <= 12 ? 1.5707964f : 4.712389f) << j;
        continue;
      }
      const double turn = dy >= 0 ? (dx > 0 ? 0 : 1) : (dx < 0 ? 1 : 2);
      const double a = std::atan(dy / dx);
      EXPECT_EQ(wobble_angle[i][j], float(a + turn * show_pi)) << i << "," << j;
      differs_with_exact_pi += float(a + turn * show_pi) != float(a + turn * M_PI);
    }
  EXPECT_GT(differs_with_exact_pi, 10);
  EXPECT_FLOAT_EQ(wobble_distance[20][12], float(std::sqrt(1.25) * 8.17));
}

// ------------------------------------------------------------- mappings

// Each mapping worked out here from its formula, with the show's rounding of
// sin(t), X, Y, R, P, r and B to floats (`rounded`) or with everything in
// double. The show's coordinates must be the first, and the second must
// differ somewhere, or the rule would not have been tested.
std::pair<double, double> swirl(int i, int j, double t, double, bool rounded) {
  auto r32 = [rounded](double x) { return rounded ? double(float(x)) : x; };
  const double s = r32(std::sin(t));
  const double a = 3.5 * t;
  const double x = r32(42 * std::cos(a) + 128 - 6.4 * i);
  const double y = r32(42 * std::sin(a) + 128 - 10.24 * j);
  const double r = r32(std::sqrt(x * x + y * y + 1));
  const double p = r32(s - wobble_angle[i][j]);
  return {640 * std::sin(t / 2.0) + r * std::cos(p), 640 * std::cos(t / 2.0) + r * std::sin(p)};
}

std::pair<double, double> wave(int i, int j, double t, double t2, bool rounded) {
  auto r32 = [rounded](double x) { return rounded ? double(float(x)) : x; };
  const double s = r32(std::sin(t));
  const double b = r32(80 * std::sin(t2));
  const double e = b * std::sin(1.5 * t);
  const double x = 8 * i, y = 8 * j;
  return {
      8 * i + 2.34 * e * std::cos(2.5 * t) + 65 * std::cos(1.5 * t) * (std::sin(x / 50) + std::sin(y / 50)),
      8 * j + 2.34 * e * std::sin(2.5 * t) + 35 * s * (std::cos(x / 50) + std::cos(y / 50))};
}

std::pair<double, double> pulse(int i, int j, double t, double t2, bool rounded) {
  auto r32 = [rounded](double x) { return rounded ? double(float(x)) : x; };
  const double s = r32(std::sin(t));
  const double d = wobble_distance[i][j];
  const double r =
      r32(3 * d * (std::cos(t + 0.01 * d) + 1.3) + 82 * std::cos(t + 0.07 * d) * std::sin(t2 + show_pi));
  const double p = r32(s - wobble_angle[i][j]);
  return {640 * std::sin(0.6 * t) + r * std::cos(p), 640 * std::cos(0.6 * t) + r * std::sin(p)};
}

TEST_F(Wobbler, MappingsFollowTheFloatAndDoubleRules) {
  struct Case {
    const char* name;
    void (*map)();
    std::pair<double, double> (*oracle)(int, int, double, double, bool);
    bool rounding_shows;
  };
  // The wave's two roundings (sin t and B) are too small to move a truncated
  // coordinate at any tick of its run; there only the agreement is checked.
  const Case cases[] = {{"swirl", wobble_map_swirl, swirl, true},
                        {"wave", wobble_map_wave, wave, false},
                        {"pulse", wobble_map_pulse, pulse, true}};
  for (const Case& c : cases) {
    int rounding_matters = 0;
    double largest = 0;
    // Ticks as the runs turn them into t and t2.
    for (uint32_t ticks = 0; ticks < 1500; ticks += 7) {
      wobble_time = float(ticks * 0.01);
      wobble_time2 = float(ticks * 0.003);
      c.map();
      for (int i = 0; i < wobble_columns; ++i)
        for (int j = 0; j < wobble_rows; ++j) {
          auto [u, v] = c.oracle(i, j, wobble_time, wobble_time2, true);
          ASSERT_EQ(wobble_map[i][j].u, int16_t(int32_t(u)))
              << c.name << " tick " << ticks << " " << i << "," << j;
          ASSERT_EQ(wobble_map[i][j].v, int16_t(int32_t(v)))
              << c.name << " tick " << ticks << " " << i << "," << j;
          auto [du, dv] = c.oracle(i, j, wobble_time, wobble_time2, false);
          rounding_matters += int32_t(du) != int32_t(u) || int32_t(dv) != int32_t(v);
          largest = std::max({largest, std::abs(u), std::abs(v)});
        }
    }
    // Truncation toward zero, and coordinates that fit 16 bits.
    if (c.rounding_shows) {
      EXPECT_GT(rounding_matters, 0) << c.name;
    }
    EXPECT_LT(largest, 32767) << c.name;
  }
  wobble_time = wobble_time2 = 0;
}

// ------------------------------------------------------------- drawing

TEST_F(Wobbler, GridCoversTheWholeScreen) {
  // Texels 1..255 only; the frame starts at 0, so a gap shows as 0.
  std::vector<uint8_t> picture(65536);
  for (int k = 0; k < 65536; ++k) picture[size_t(k)] = uint8_t(1 + k % 255);
  for (void (*map)() : {wobble_map_swirl, wobble_map_wave, wobble_map_pulse}) {
    for (uint32_t ticks : {0u, 333u, 1049u}) {
      wobble_time = float(ticks * 0.01);
      wobble_time2 = float(ticks * 0.003);
      map();
      std::memset(frame_buffer, 0, size_t(frame_size));
      wobbler_draw_grid(picture.data());
      EXPECT_EQ(std::count(frame_buffer, frame_buffer + frame_size, 0), 0) << "tick " << ticks;
    }
  }
}

TEST_F(Wobbler, GridDrawsWhatThePlainFillerDraws) {
  // The real mappings of every run at several times: the frame of the grid
  // equals the same 2,000 cell triangles drawn by the plain filler.
  std::vector<uint8_t> picture(65536), want(static_cast<size_t>(frame_size));
  uint32_t seed = 5;
  for (auto& t : picture) t = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  for (void (*map)() : {wobble_map_swirl, wobble_map_wave, wobble_map_pulse}) {
    for (uint32_t ticks : {0u, 1u, 333u, 600u, 1049u}) {
      wobble_time = float(ticks * 0.01);
      wobble_time2 = float(ticks * 0.003);
      map();
      std::memset(frame_buffer, 0, size_t(frame_size));
      wobbler_draw_grid(picture.data());
      std::memset(want.data(), 0, want.size());
      set_draw_target(screen_width, screen_height, want.data(), nullptr);
      for (int i = 0; i < wobble_columns - 1; ++i)
        for (int j = 0; j < wobble_rows - 1; ++j) {
          auto corner = [](int x, int y, WobbleCoordinate c) {
            return ScreenVertex{int16_t(x), int16_t(y), c.u, c.v};
          };
          const int x = 8 * i, y = 8 * j;
          ScreenTriangle tri{picture.data(),
                             {corner(x, y, wobble_map[i][j]), corner(x + 7, y, wobble_map[i + 1][j]),
                              corner(x + 7, y + 7, wobble_map[i + 1][j + 1])}};
          plain_fillers::fill_textured(tri);
          tri.vertex[1] = corner(x, y + 7, wobble_map[i][j + 1]);
          plain_fillers::fill_textured(tri);
        }
      set_draw_target(screen_width, screen_height, frame_buffer, nullptr);
      EXPECT_EQ(0, std::memcmp(frame_buffer, want.data(), want.size())) << "tick " << ticks;
    }
  }
  wobble_time = wobble_time2 = 0;
}

// ------------------------------------------------------------- fades and phases

TEST_F(Wobbler, FadeGoesFromWhiteToThePictureInOneSecond) {
  uint8_t palette[768];
  for (int k = 0; k < 768; ++k) palette[k] = uint8_t(k % 64);
  struct Case {
    uint32_t ticks;
    int entry;
    uint8_t want;
  };
  // 63 - ((63 - p) x T) / 100, the quotient truncated.
  const Case cases[] = {{0, 5, 63}, {0, 63, 63},      {50, 5, 63 - 29},
                        {1, 0, 63}, {99, 0, 63 - 62}, {99, 63, 63}};
  for (const Case& c : cases) {
    wobble_fade_pending = 1;
    scene_ticks = c.ticks;
    wobbler_fade_step(palette);
    EXPECT_EQ(wobble_fade_palette[c.entry], c.want) << "tick " << c.ticks << " entry " << c.entry;
    EXPECT_EQ(wobble_fade_pending, 1);
  }
  // From tick 100 on (also straight away, after a long overshoot) the
  // picture's own palette goes up and the fade is over.
  for (uint32_t ticks : {100u, 150u}) {
    wobble_fade_pending = 1;
    std::memset(wobble_fade_palette, 7, 768);
    scene_ticks = ticks;
    wobbler_fade_step(palette);
    EXPECT_EQ(wobble_fade_pending, 0);
    EXPECT_EQ(wobble_fade_palette[0], 7);
  }
  scene_ticks = 0;
}

TEST_F(Wobbler, LatePhasesDrawNothingButStillTakeTheirTime) {
  // Past every phase's end (as after Esc), no frame is drawn, each phase's
  // duration is still subtracted, and every run ends white.
  std::vector<uint8_t> picture(65536, 9);
  for (auto& p : wobble_pictures) p = picture.data();
  struct Case {
    void (*run)();
    uint32_t duration;
  };
  for (const Case& c : {Case{wobbler_run1, 570}, Case{wobbler_run2, 1500}, Case{wobbler_run3, 1050}}) {
    std::memset(frame_buffer, 0, size_t(frame_size));
    std::memset(wobble_fade_palette, 0, 768);
    scene_ticks = 1u << 24;
    c.run();
    EXPECT_EQ(scene_ticks.load(), (1u << 24) - c.duration);
    EXPECT_EQ(std::count(frame_buffer, frame_buffer + frame_size, 0), frame_size);
    EXPECT_EQ(std::count(wobble_fade_palette, wobble_fade_palette + 768, 63), 768);
  }
  scene_ticks = 0;
}

}  // namespace
