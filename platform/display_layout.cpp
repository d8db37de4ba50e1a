#include "platform/display_layout.h"

#include <algorithm>
#include <cstdint>

namespace display_layout {

Layout fit(int width, int height) {
  if (width <= 0 || height <= 0) return {{0, 0, 0, 0}, 1};

  // The largest 4:3 rectangle, rounded to the nearest pixel. The rounded
  // side never exceeds the output: when 3w >= 4h, w >= ceil(4h / 3).
  int w, h;
  if (int64_t(width) * 3 >= int64_t(height) * 4) {
    h = height;
    w = int((int64_t(height) * 4 + 1) / 3);
  } else {
    w = width;
    h = int((int64_t(width) * 3 + 2) / 4);
  }
  int scale = std::max(1, std::min(w / picture_width, h / picture_height));
  return {{(width - w) / 2, (height - h) / 2, w, h}, scale};
}

}  // namespace display_layout
