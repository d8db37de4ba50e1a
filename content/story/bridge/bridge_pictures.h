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
// brrock.gif: the cliff face from its foot (v 0.5) to its lip (v 1), which
// repeats along u; the plateau's ground below it, repeating both ways.
constexpr UvPart cliff_face_part{0, 0.5f + inset, 1, 1 - inset};
constexpr UvPart plateau_part{0, inset, 1, 0.5f - inset};
// brland.gif: the sky (v 0.25..1), repeating along u, with mountains and
// the evening glow a tenth of the way up it, where the horizon falls, stars
// above; the chasm's floor below it, repeating both ways.
constexpr UvPart sky_part{0, 0.25f + inset, 1, 1 - inset};
constexpr float sky_horizon = 0.1f;  // of the way up sky_part
constexpr UvPart floor_part{0, inset, 1, 0.25f - inset};
// brwood.gif: a plank (grain along u), the tower's wall once around with
// its windows, rope, the staff and the tower's roof.
constexpr UvPart plank_part{inset, 0.5f + inset, 0.5f - inset, 1 - inset};
constexpr UvPart tower_part{0.5f + inset, 0.5f + inset, 1 - inset, 1 - inset};
constexpr UvPart rope_part{inset, 0.25f + inset, 0.5f - inset, 0.5f - inset};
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
