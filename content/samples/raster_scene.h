// "rastest": the scene the polygon routines are checked against. A tiled hall
// seen from inside (so every frame is filled), with one mesh for every way the
// show draws a face: plain affine walls and pillar, a perspective floor and
// crate, an environment-mapped orb, a double-sided banner, a shaded light
// beam ("spc", u kept within 0..63 texels so the shade runs across each face),
// a translucent glass pane ("sp2") and an omni light with its flare. The
// camera sweeps round the hall, grazes the crate, flies through the pane and
// the orb, stops face to face with a wall and ends inside the beam, so faces
// cross the near plane and every screen edge. Textures are contrasty tiles, checkers and stripes on one
// shared palette, so a wrong mapping or a seam shows at a glance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/kit/gif_writer.h"
#include "content/samples/scene_samples.h"

// What a chosen frame shows, for a named mesh (empty for the light).
enum class FrameClaim : uint8_t {
  near_plane_cut,  // a listed face has vertices at z <= 1 and z > 1, and its part in front reaches the screen
  spans_left_right,  // a listed face wholly in front projects past both x < 0 and x >= 320
  crosses_left,      // a listed face wholly in front has a vertex at x < 0 and one on screen
  crosses_right,     // ... x >= 320 and one on screen
  crosses_top,       // ... y < 0 and one on screen
  crosses_bottom,    // ... y >= 200 and one on screen
  back_face_listed,  // a listed face of the mesh turns its back to the camera
  light_on_screen,   // the light's sprite is listed, its centre on screen, no nearer face over it
};

struct FrameFact {
  FrameClaim claim;
  std::string mesh;
};

struct CheckFrame {
  uint16_t frame = 0;
  std::string note;
  std::vector<FrameFact> facts;
};

struct RasterCheckScene {
  SceneSample scene;                   // "rastest": description and .3ds bytes
  std::vector<NamedPicture> textures;  // every map file the scene names, then "flare.gif"; 256 x 256
  std::vector<uint8_t> palette;        // 768 bytes, 6-bit components, shared by all the textures
  std::vector<CheckFrame> frames;      // in frame order
};
// The track cursors move on one key per evaluation, so a frame is reached by
// playing every frame before it (from the first), as the show does.

constexpr int raster_texture_size = 256;
// Half the edge of the light's sprite square, in scene units.
constexpr uint16_t raster_sprite_half_size = 20;

RasterCheckScene raster_check_scene();
