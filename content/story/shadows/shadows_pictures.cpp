// The closing shadows' plate, ring, cube and light, painted for one palette.
#include "content/story/shadows/shadows_pictures.h"

#include <algorithm>
#include <cmath>

#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"

namespace shadows {

namespace {

constexpr int size = 256;
constexpr float pi = 3.14159265f;

// The light's greys and the caption's near-white: slots no texture takes.
const std::vector<int> light_slots{1, 2, 3, caption_colour};

IndexedPicture finish(const Image& image) { return quantise(image, palette(), true, light_slots); }

float saturate(float t) { return std::clamp(t, 0.0f, 1.0f); }
float smoothstep(float e0, float e1, float x) {
  const float t = saturate((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// The light moves a colour a quarter of the way to white (the show's level
// 1, the pool's), and the pool is all the light there is.
Colour lit(Colour c) { return mix(c, Colour{1, 1, 1}, 0.25f); }

// Each material runs along one line of colours, its texture's shades, and
// the palette holds that line and the same line in the light, hardly
// anything brighter. A pixel the light pass brightens twice (along an edge
// between two faces) finds no paler colour than the brightest lit shade,
// so the faces' seams show only where the texture is darker than its
// brightest.
const Colour stone_dark{0.145f, 0.13f, 0.11f};  // the joints
const Colour stone_light{0.27f, 0.25f, 0.215f};
const Colour gold_dark{0.3f, 0.15f, 0.0f};
const Colour gold_light{0.9f, 0.6f, 0.08f};
const Colour teal_dark{0.0f, 0.16f, 0.21f};
const Colour teal_light{0.08f, 0.62f, 0.8f};

// `count` shades from `from` to `to`, both included.
void add_shades(std::vector<Rgb>& p, size_t& slot, Colour from, Colour to, int count) {
  for (int i = 0; i < count; ++i) p[slot++] = to_rgb(mix(from, to, float(i) / float(count - 1)));
}

}  // namespace

std::vector<Rgb> palette() {
  std::vector<Rgb> p(256);
  // The light map's levels as dark greys, kept clear of the lit stone so a
  // twice-lit seam never finds one; and the closing lines' near-white.
  p[1] = {24, 24, 24};
  p[2] = {48, 48, 48};
  p[3] = {72, 72, 72};
  p[caption_colour] = {250, 248, 236};
  size_t slot = 5;
  // A little past each line's ends, for the textures' dither.
  const Colour step{0.02f, 0.02f, 0.02f};
  add_shades(p, slot, stone_dark + step * -1, stone_light + step, 24);
  // The lit stone reaches a shade past the brightest it is lit to, so that
  // the twice-lit seams find a stone colour before the lit teal's.
  add_shades(p, slot, lit(stone_dark), lit(stone_light) + step * 0.5f, 16);
  add_shades(p, slot, gold_dark, gold_light, 48);
  add_shades(p, slot, lit(gold_dark), lit(gold_light), 40);
  add_shades(p, slot, teal_dark, teal_light, 48);
  add_shades(p, slot, lit(teal_dark), lit(teal_light), 40);
  return p;
}

// Four by four flagstones of 64 texels, each a little lighter or darker
// than its neighbours, finely grained, with a narrow bevel (lit from the
// top left) and a shallow joint. The faces stay near the brightest shade
// of the stone, where the seams of the light pass cannot show.
IndexedPicture plate_picture() {
  constexpr int stone = 64;
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int sx = x / stone, sy = y / stone;
      const float fx = (x % stone + 0.5f) / stone, fy = (y % stone + 0.5f) / stone;
      const float own = (hash_point(sx, sy, 71) % 1000) / 1000.0f;
      const float grain = tiled_fbm(x / float(size), y / float(size), 8, 5, 0.55f, 5);
      const float speckle = tiled_fbm(x / float(size), y / float(size), 64, 2, 0.5f, 9);
      // Distance to the nearest joint, in texels.
      const float to_left = fx * stone, to_right = (1 - fx) * stone;
      const float to_top = fy * stone, to_bottom = (1 - fy) * stone;
      const float edge = std::min({to_left, to_right, to_top, to_bottom});
      float light = 0.9f + 0.08f * (own - 0.5f) + 0.06f * grain + 0.03f * speckle;
      if (edge < 4) {
        const float bevel = 1 - edge / 4;
        const bool lit_side = edge == to_left || edge == to_top;
        light += (lit_side ? 0.1f : -0.25f) * bevel;
      }
      const float joint = 1 - smoothstep(0.8f, 2.0f, edge);
      light = light * (1 - joint) + 0.05f * joint;
      im.at(x, y) = mix(stone_dark, stone_light, saturate(light));
    }
  }
  return finish(im);
}

// Gold, u once round the ring (across), v once round its tube (down):
// bright along the tube's top, grooves round the tube, a notch every
// twenty-fourth of the way round.
IndexedPicture ring_picture() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
      const float tube = 0.5f + 0.5f * std::cos(2 * pi * (v - 0.25f));  // 1 at the top of the tube
      const float groove = 0.5f + 0.5f * std::cos(2 * pi * 6 * v);
      const float cell = std::fmod(u * 24, 1.0f);
      const float notch = 1 - smoothstep(0.02f, 0.06f, std::min(cell, 1 - cell));
      const float grain = tiled_fbm(u, v, 16, 3, 0.5f, 31);
      float light = 0.3f + 0.45f * tube + 0.12f * groove + 0.08f * grain;
      light *= 1 - 0.6f * notch;
      im.at(x, y) = mix(gold_dark, gold_light, saturate(light));
    }
  }
  return finish(im);
}

// One side of the cube (each side takes the whole picture): a lighter
// frame round a darker panel, and a diamond, the Gem's outline, in the
// middle of it.
IndexedPicture cube_picture() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size - 0.5f, v = (y + 0.5f) / size - 0.5f;
      const float box = std::max(std::abs(u), std::abs(v));  // 0.5 at the edges
      const float diamond = std::abs(u) + std::abs(v);       // 0.5 at the edge midpoints
      const float grain = tiled_fbm(u + 0.5f, v + 0.5f, 16, 3, 0.5f, 47);
      float light = 0.28f + 0.06f * grain;
      light += 0.35f * smoothstep(0.40f, 0.42f, box);                                   // the frame
      light -= 0.2f * smoothstep(0.47f, 0.5f, box);                                     // its outer edge
      light += 0.4f * smoothstep(0.3f, 0.28f, diamond) * (0.8f + 0.4f * (v + u) * -1);  // the Gem
      light += 0.25f * (1 - smoothstep(0.0f, 0.015f, std::abs(diamond - 0.3f)));        // its rim
      im.at(x, y) = mix(teal_dark, teal_light, saturate(light));
    }
  }
  return finish(im);
}

// The light from above: a round pool over the middle of the plate, dark
// beyond it. Its edge is a band of rings round the pool, each thinner than
// the one inside it, so that the light thins out towards the dark in
// steps the eye follows round the pool.
IndexedPicture light_picture() {
  constexpr float band = 6;  // texels from one ring to the next: four across the edge
  IndexedPicture p;
  p.width = p.height = light_size;
  p.palette = palette();
  p.pixels.resize(size_t(light_size) * light_size);
  for (int y = 0; y < light_size; ++y) {
    for (int x = 0; x < light_size; ++x) {
      const float r = std::hypot(x + 0.5f - light_centre, y + 0.5f - light_centre);
      const float out = (r - pool_radius) / (edge_radius - pool_radius);  // 0..1 across the edge
      const float across = std::fmod(std::max(r - pool_radius, 0.0f) / band, 1.0f);
      // The outermost ring keeps two texels, not to break up into dashes far off.
      const bool in_light = out < 0 || (out < 1 && across >= 0.7f * out);
      p.pixels[size_t(y) * light_size + size_t(x)] = uint8_t(in_light ? pool_level : 0);
    }
  }
  return p;
}

}  // namespace shadows
