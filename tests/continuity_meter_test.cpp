// The capture's change meter: what a viewer would see change between two
// refreshes, through the palette.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/capture_output.h"

namespace {

constexpr int width = 4, height = 2, pixels = width * height;

struct Screen {
  std::vector<uint8_t> index = std::vector<uint8_t>(pixels, 0);
  uint8_t palette[768] = {};
};

// Index 0 black, 1 mid grey, 2 a grey one DAC step lighter, 3 white.
Screen greys() {
  Screen s;
  for (int k = 0; k < 3; ++k) {
    s.palette[3 + k] = 32;
    s.palette[6 + k] = 33;
    s.palette[9 + k] = 63;
  }
  return s;
}

TEST(ChangeMeter, MeasuresWhatTheViewerSeesChange) {
  struct Case {
    const char* what;
    void (*change)(Screen&);
    double changed, far;
  };
  const Case cases[] = {
      {"nothing", [](Screen&) {}, 0, 0},
      {"two grey pixels a step lighter", [](Screen& s) { s.index[0] = s.index[2] = 2; }, 0.25, 0},
      {"a pixel to white", [](Screen& s) { s.index[5] = 3; }, 0.125, 0.125},
      {"another index of the same colour",
       [](Screen& s) {
         std::memcpy(s.palette + 12, s.palette + 3, 3);
         s.index[2] = 4;
       },
       0, 0},
      {"the palette faded, the indices kept",
       [](Screen& s) {
         for (int k = 3; k < 6; ++k) s.palette[k] = 63;
       },
       0.5, 0.5},
      {"a palette entry no pixel shows", [](Screen& s) { s.palette[30] = 63; }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s = greys();
    for (int i = 0; i < pixels; i += 2) s.index[i] = 1;  // half grey, half black
    ChangeMeter meter;
    const RefreshChange first = meter.measure(s.index.data(), s.palette, width, height);
    EXPECT_EQ(first.changed, 1.0);  // nothing before it
    c.change(s);
    const RefreshChange next = meter.measure(s.index.data(), s.palette, width, height);
    EXPECT_DOUBLE_EQ(next.changed, c.changed);
    EXPECT_DOUBLE_EQ(next.far, c.far);
  }
}

// Palettes that come and go over several refreshes: each refresh is
// measured through its own palette and the one before it.
TEST(ChangeMeter, FollowsThePaletteFromRefreshToRefresh) {
  Screen grey = greys(), light = greys();
  for (int k = 3; k < 6; ++k) light.palette[k] = 33;  // in light, index 1 looks as index 2
  struct Step {
    const Screen* screen;
    uint8_t pixel0;
    double changed;
  };
  const Step steps[] = {
      {&light, 1, 1.0},   {&light, 2, 0.0}, {&grey, 2, 0.0},  {&grey, 1, 0.125},
      {&light, 1, 0.125}, {&light, 2, 0.0}, {&light, 1, 0.0}, {&grey, 2, 0.0},
  };
  ChangeMeter meter;
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(n++);
    Screen s = *step.screen;
    s.index[0] = step.pixel0;
    EXPECT_DOUBLE_EQ(meter.measure(s.index.data(), s.palette, width, height).changed, step.changed);
  }
}

TEST(ChangeMeter, BlackShareAndBrightness) {
  Screen s = greys();
  s.index = {0, 0, 0, 0, 3, 3, 1, 1};
  const RefreshChange r = ChangeMeter().measure(s.index.data(), s.palette, width, height);
  EXPECT_DOUBLE_EQ(r.black, 0.5);
  EXPECT_DOUBLE_EQ(r.brightness, (2 * 255.0 + 2 * 130.0) / 8);  // DAC level 32 is 130 of 255
  EXPECT_EQ(change_line(7, 12, r), "7 12 1.0000 1.0000 0.5000 96.25\n");
}

}  // namespace
