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
// width (it repeats along a wall), a ceiling coffer, and the night outside
// (seen through the door, and all round once the view has left), one above
// the other: a tile of starry sky, the path (across u, repeating along v),
// the dark ground and the far hills (their crest near the top of the part).
// The faces far out are big and seen edge on, and their mapping strays past
// their corners, most of all across u, where the coffer lies beyond: so
// each night part is the middle of a band painted alike out to the edges.
constexpr float band_margin = 12 / 256.0f;
constexpr float band_inset = 3 / 256.0f;
constexpr UvRect wall_part{0.0f, 0.5f + inset, 1.0f, 1.0f - inset};
constexpr UvRect coffer_part{inset, inset, 0.5f - inset, 0.5f - inset};
// A point in the near-black shadow along the wall's top, for faces of one
// dark colour.
constexpr float shadow_u = 0.5f, shadow_v = 1 - 1.5f / 256;
constexpr UvRect sky_part{0.5f + band_margin, 80 / 256.0f + band_inset, 1.0f - band_margin,
                          128 / 256.0f - band_inset};
constexpr UvRect path_part{0.5f + band_margin, 48 / 256.0f + band_inset, 1.0f - band_margin,
                           80 / 256.0f - band_inset};
constexpr UvRect ground_part{0.5f + band_margin, 16 / 256.0f + band_inset, 1.0f - band_margin,
                             48 / 256.0f - band_inset};
// A patch of the ground's own colour, flat, in the ground band's margin:
// the far ground is mapped to this one point, with nothing to stray across.
constexpr float far_ground_u = (128 + 122.5f) / 256, far_ground_v = 1 - (128 + 96.5f) / 256;
constexpr UvRect hills_part{0.5f + band_margin, band_inset, 1.0f - band_margin, 16 / 256.0f - band_inset};
// mtnight.gif: rough stone and roof slates for the hall's outside, and the
// empty pedestal: its sides as one front view (u across the widest part,
// v from the floor to its top) and its top seen from above.
constexpr UvRect stone_part{inset, 0.5f + inset, 0.5f - inset, 1.0f - inset};
constexpr UvRect slate_part{0.5f + inset, 0.5f + inset, 1.0f - inset, 1.0f - inset};
constexpr int pedestal_lip = 8;  // rows of dark between them and the stone above
constexpr UvRect pedestal_side_part{inset, inset, 0.5f - inset, (128 - pedestal_lip) / 256.0f - inset};
constexpr UvRect pedestal_top_part{0.5f + inset, inset, 1.0f - inset, (128 - pedestal_lip) / 256.0f - inset};

// The pedestal's shape, which its picture follows: half its breadth at each
// height from the floor up, square in plan. The plinth to 5, a chamfer in
// to the shaft at 8, the shaft to 27, a chamfer out to the cap at 31.
struct PedestalStep {
  float z, half;
};
constexpr PedestalStep pedestal_profile[] = {{0, 13}, {5, 13},  {5, 11.5f}, {8, 8},
                                             {27, 8}, {31, 12}, {34, 12}};
constexpr float pedestal_height = 34;
constexpr float pedestal_half = 13;  // the widest, across the picture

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
