// The pictures of "hitcar.3ds", the tunnel chase, all on one palette: greys
// for concrete and asphalt, a warm cream for the tiles and the lamplight, an
// amber, a night blue and the villain's red, every ramp running up to near
// white so that the lights' additive glow saturates cleanly; the caption
// colour kept out of every picture.
#pragma once

#include <vector>

#include "content/kit/gif_writer.h"

namespace chase {

constexpr int caption_colour = 74;

// Bands of the atlases, in mapping v (0 at the picture's bottom).
// hctun.gif, the tunnel ("Tun,prs") and the lamps' fittings: each band runs
// the whole width and repeats along u.
constexpr float wall_v0 = 0, wall_v1 = 0.5f;        // tiled wall, road to the vault's spring
constexpr float vault_v0 = 0.5f, vault_v1 = 0.75f;  // the vault's concrete, spring to crown
constexpr float rock_v0 = 0.75f, rock_v1 = 0.97f;   // the hill's face, out in the night
constexpr float lamp_v0 = 0.97f, lamp_v1 = 1.0f;    // u < 0.5 a fitting's housing, u > 0.5 its lit glass
// hcroad.gif, the road, the ground and the sky ("Floor,prs"): the road
// across in u 0..0.5 (wall to wall), v along; the ground in u 0.5..1,
// v 0.5..1; the sky in u 0.5..1 from the horizon (v 0) to overhead (v 0.5).
constexpr float road_u1 = 0.5f;

// The scene's palette, 8-bit components, index 0 black.
std::vector<Rgb> palette();

// Each 256 x 256 on palette().
IndexedPicture tunnel_picture();  // hctun.gif
IndexedPicture road_picture();    // hcroad.gif
IndexedPicture car_picture();     // hccar.gif: the villain's car in u 0..0.5, the hero's in u 0.5..1
// flare.gif: a light's glow, drawn additively: black at its edges, a white
// core with a soft round falloff and a faint level streak.
IndexedPicture flare_picture();

}  // namespace chase
