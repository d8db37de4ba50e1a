// The pictures of "bridge.3ds", the chasm at dusk, all on one palette:
// blue-grey rock, weathered timber and rope, a cold sky with a warm glow
// low along the horizon, and Orsk's tunic and skin as the meeting painted
// them. The caption colour is kept out of every texture.
#pragma once

#include <vector>

#include "content/kit/gif_writer.h"
#include "content/story/bridge_kit.h"

namespace bridge {

constexpr int caption_colour = 108;

// Parts are inset by a texel and a half, so no neighbour's texels bleed in.
constexpr float inset = 1.5f / 256;
// brrock.gif: the cliff face in two parts that meet without a step, each
// repeating along u: its upper part from the lip (v 1) down to upper_face_depth
// (v 0.5), the lower part on down to the foot (v 0.5 to 0.31), darkening into
// the mist, with rows of bare mist under the foot (the view down the chasm
// meets the foot edge-on, where the spans' steps overrun the part); the
// plateau's ground below them, repeating both ways.
constexpr float chasm_depth = 1400;      // from the plateaus' level to the chasm's floor
constexpr float upper_face_depth = 450;  // where the upper part of the face meets the lower
constexpr float face_tile = 600;         // one picture of cliff along the face
constexpr float ground_tile = 300;       // one picture of plateau or floor along x
constexpr UvPart upper_face_part{0, 0.5f, 1, 1 - inset};
constexpr UvPart lower_face_part{0, 0.25f + 16.0f / 256, 1, 0.5f};
constexpr UvPart plateau_part{0, inset, 1, 0.25f - inset};
// brland.gif: the sky dome (v 0.25..1), repeating along u, v rising with
// the elevation as sky_rings lays it out; the chasm's floor below it,
// repeating along u, one stream down its middle.
constexpr UvPart sky_part{0, 0.25f + inset, 1, 1 - inset};
constexpr UvPart floor_part{0, inset, 1, 0.25f - inset};
// The dome's rings, from the bottom up: the picture gives most of its rows
// to the glow low down, where the colour changes fastest.
constexpr DomeRing sky_rings[] = {{-90, 0},    {-30, 0.04f}, {-10, 0.08f}, {-3, 0.11f}, {0, 0.16f},
                                  {3, 0.24f},  {8, 0.36f},   {15, 0.5f},   {25, 0.64f}, {38, 0.77f},
                                  {52, 0.87f}, {68, 0.94f},  {90, 1}};
// brwood.gif: a plank (grain along u), the tower's wall once around with
// its windows, rope, the pale split wood of the plank that breaks, the staff
// and the tower's roof.
constexpr UvPart plank_part{inset, 0.5f + inset, 0.5f - inset, 1 - inset};
constexpr UvPart tower_part{0.5f + inset, 0.5f + inset, 1 - inset, 1 - inset};
constexpr UvPart rope_part{inset, 0.375f + inset, 0.5f - inset, 0.5f - inset};
constexpr UvPart split_plank_part{inset, 0.25f + inset, 0.5f - inset, 0.375f - inset};
constexpr UvPart staff_part{inset, inset, 0.5f - inset, 0.25f - inset};
constexpr UvPart roof_part{0.5f + inset, inset, 1 - inset, 0.5f - inset};
// brorsk.gif: Orsk's clothes (u 0..0.5) and his head and hands (u 0.5..1),
// each laid out as the figure kit maps a whole picture.
constexpr UvPart orsk_cloth_part{inset, 0, 0.5f - inset, 1};
constexpr UvPart orsk_skin_part{0.5f + inset, 0, 1 - inset, 1};

// The scene's palette, 8-bit components, index 0 black.
std::vector<Rgb> palette();

// Each 256 x 256 on palette(), the caption colour left out.
IndexedPicture rock_picture();  // brrock.gif
IndexedPicture land_picture();  // brland.gif
IndexedPicture wood_picture();  // brwood.gif
IndexedPicture orsk_picture();  // brorsk.gif

}  // namespace bridge
