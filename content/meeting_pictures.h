// The pictures of "seconds.3ds", the elders' hall and the night outside it,
// all on one palette: warm candle ramps for the hall, cold blues for the
// night, and the two caption colours kept out of every texture.
#pragma once

#include <vector>

#include "content/gif_writer.h"

namespace meeting {

constexpr int caption_white = 107;  // the elders' lines
constexpr int caption_gold = 41;    // Orsk's oath

// Where the atlases keep their parts, as mapping rectangles (u0, v0 at the
// lower left of the part, u1, v1 at its upper right; v is 0 at the bottom of
// the picture).
struct UvRect {
  float u0, v0, u1, v1;
};
// mtwall.gif: the wall from the floor to the ceiling across the whole
// width (it repeats along a wall), a ceiling coffer, and the night sky and
// horizon seen through the door.
constexpr UvRect wall_part{0.0f, 0.5f + 1 / 512.0f, 1.0f, 1.0f - 1 / 512.0f};
constexpr UvRect coffer_part{1 / 512.0f, 1 / 512.0f, 0.5f - 1 / 512.0f, 0.5f - 1 / 512.0f};
constexpr UvRect door_sky_part{0.5f + 1 / 512.0f, 0.125f + 1 / 512.0f, 1.0f - 1 / 512.0f, 0.5f - 1 / 512.0f};
constexpr UvRect door_horizon_part{0.5f + 1 / 512.0f, 1 / 512.0f, 1.0f - 1 / 512.0f, 0.125f - 1 / 512.0f};
// mtnight.gif: rough stone, roof slates, the path and the starry sky.
constexpr UvRect stone_part{1 / 512.0f, 0.5f + 1 / 512.0f, 0.5f - 1 / 512.0f, 1.0f - 1 / 512.0f};
constexpr UvRect slate_part{0.5f + 1 / 512.0f, 0.5f + 1 / 512.0f, 1.0f - 1 / 512.0f, 1.0f - 1 / 512.0f};
constexpr UvRect path_part{1 / 512.0f, 1 / 512.0f, 0.5f - 1 / 512.0f, 0.5f - 1 / 512.0f};
constexpr UvRect sky_part{0.5f + 1 / 512.0f, 1 / 512.0f, 1.0f - 1 / 512.0f, 0.5f - 1 / 512.0f};

// The scene's palette, 8-bit components, index 0 black.
std::vector<Rgb> palette();

// Each 256 x 256 on palette(), the caption colours left out.
IndexedPicture wall_picture();   // mtwall.gif
IndexedPicture floor_picture();  // mtfloor.gif
IndexedPicture robe_picture();   // mtrobe.gif
IndexedPicture skin_picture();   // mtskin.gif
IndexedPicture light_picture();  // mtlight.gif
IndexedPicture night_picture();  // mtnight.gif

}  // namespace meeting
