// The pictures of "seconds.3ds", the elders' hall and the night outside it,
// all on one palette: warm candle ramps for the hall, cold blues for the
// night, and the two caption colours kept out of every texture.
#pragma once

#include <vector>

#include "content/kit/gif_writer.h"
#include "content/kit/texture_kit.h"

namespace meeting {

constexpr int caption_white = 107;  // the elders' lines
constexpr int caption_gold = 41;    // Orsk's oath

// Where the atlases keep their parts, as mapping rectangles (u0, v0 at the
// lower left of the part, u1, v1 at its upper right; v is 0 at the bottom of
// the picture).
// Parts are inset by a texel and a half, so no neighbour's texels bleed in.
constexpr float inset = 1.5f / 256;
struct UvRect {
  float u0, v0, u1, v1;
};
// mtwall.gif: the wall from the floor to the ceiling across the whole
// width (it repeats along a wall), a ceiling coffer, and the starry sky
// seen through the door over a strip of black for the land.
constexpr UvRect wall_part{0.0f, 0.5f + inset, 1.0f, 1.0f - inset};
constexpr UvRect coffer_part{inset, inset, 0.5f - inset, 0.5f - inset};
constexpr UvRect door_sky_part{0.5f + inset, 8 / 256.0f + inset, 1.0f - inset, 0.5f - inset};
constexpr UvRect door_land_part{0.5f + inset, inset, 1.0f - inset, 8 / 256.0f - inset};
// mtnight.gif: rough stone, roof slates, the path and the starry sky.
constexpr UvRect stone_part{inset, 0.5f + inset, 0.5f - inset, 1.0f - inset};
constexpr UvRect slate_part{0.5f + inset, 0.5f + inset, 1.0f - inset, 1.0f - inset};
constexpr UvRect path_part{inset, inset, 0.5f - inset, 0.5f - inset};
constexpr UvRect sky_part{0.5f + inset, inset, 1.0f - inset, 0.5f - inset};

// The scene's palette, 8-bit components, index 0 black.
std::vector<Rgb> palette();

// Each 256 x 256 on palette(), the caption colours left out.
IndexedPicture wall_picture();   // mtwall.gif
IndexedPicture floor_picture();  // mtfloor.gif
IndexedPicture robe_picture();   // mtrobe.gif
IndexedPicture skin_picture();   // mtskin.gif
IndexedPicture light_picture();  // mtlight.gif
IndexedPicture night_picture();  // mtnight.gif

// Pictures in true colour, before they are put on palette(), for scenes that
// dress Orsk (the right halves) on a palette of their own.
Image robe_image();   // mtrobe.gif's
Image skin_image();   // mtskin.gif's
Image light_image();  // mtlight.gif's: the staff's bronze at v 0.08..0.28, u 0..0.25

}  // namespace meeting
