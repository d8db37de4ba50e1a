// Where the 320 x 200 picture goes in the window: at 4:3 (pixels 5:6, as on
// a CRT), centred, black bars around it. The picture is first enlarged with
// nearest-neighbour to the largest whole multiple that fits, then smoothed
// only across the last, fractional step, so every source row and column gets
// the same width on screen.
#pragma once

namespace display_layout {

constexpr int picture_width = 320;
constexpr int picture_height = 200;

struct Rect {
  int x, y, w, h;
  bool operator==(const Rect&) const = default;
};

struct Layout {
  Rect destination;  // the 4:3 rectangle inside the output, in real pixels
  int scale;         // k >= 1: the sharp picture is 320k x 200k
  bool operator==(const Layout&) const = default;
};

// The layout for a renderer output of `width` x `height` real pixels.
// A side of zero or less gives an empty destination (and scale 1).
Layout fit(int width, int height);

}  // namespace display_layout
