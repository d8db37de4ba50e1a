// The temple's pictures for "firsts.3ds": carved walls, inlaid floor, the
// starry vault, the Gem, the shafts of light and the thief's cloak, all on
// one palette with the caption colour kept out of them.
#pragma once

#include <vector>

#include "content/kit/gif_writer.h"
#include "content/kit/texture_kit.h"

// The caption colour's slot: a bright ice blue no texture uses, cold
// against the warm sandstone it is written over.
constexpr int steal_caption_index = 111;

// Where the wall picture's shadowed groove lies (mapping v, from the
// picture's bottom): faces that should read as darkness (the corridor
// behind the far door) are mapped inside it.
constexpr float steal_wall_dark_v0 = 0.948f;
constexpr float steal_wall_dark_v1 = 0.977f;

std::vector<Rgb> steal_palette();

Image steal_wall_picture();
Image steal_floor_picture();
Image steal_ceiling_picture();
Image steal_gem_picture();
Image steal_light_picture();
Image steal_cloak_picture();
