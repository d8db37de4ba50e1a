// The pictures of "cred.3ds", the closing shadows, all on one palette: the
// stone plate's flagstones, the gold ring and the teal cube that hang over
// it, and the light from above that the show lays over the plate.
//
// The palette keeps its first slots for the light: 1, 2 and 3 are dark
// greys and 4 is the near-white the closing lines are written in, so the
// light map reads as a grey picture on the scene's own palette. The
// textures keep clear of all four.
#pragma once

#include <vector>

#include "content/kit/gif_writer.h"

namespace shadows {

constexpr int caption_colour = 4;

// The light map is 256 x 256 over the world's horizontal plane (a column
// per unit of x, a row per unit of the file's y), repeating every 256.
constexpr int light_size = 256;
// The pool's centre, in map texels, its radius and the outer radius of its
// edge, and its one level: a quarter of the way to white, so the ring and
// the cube keep their colours and the closing lines stand clear of the lit
// stone. Beyond the pool the plate is dark (0, as under a shadow); the
// casters and their shadows keep well inside it.
constexpr float light_centre = 128;
constexpr float pool_radius = 58;
constexpr float edge_radius = 82;
constexpr int pool_level = 1;

// The palette, 8-bit components, index 0 black.
std::vector<Rgb> palette();

// Each 256 x 256 on palette().
IndexedPicture plate_picture();  // shplate.gif: flagstones, four by four, each cut in two
IndexedPicture ring_picture();   // shring.gif: gold, u round the ring, v round its tube
IndexedPicture cube_picture();   // shcube.gif: a framed teal panel for each side
// shad.gif: light levels, not colours (1 in the pool, 0 beyond it).
IndexedPicture light_picture();

}  // namespace shadows
