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

const Colour stone_dark{0.06f, 0.055f, 0.05f};
const Colour stone_light{0.38f, 0.34f, 0.29f};
const Colour gold_dark{0.35f, 0.18f, 0.0f};
const Colour gold_light{0.95f, 0.64f, 0.06f};
const Colour teal_dark{0.0f, 0.22f, 0.3f};
const Colour teal_light{0.1f, 0.75f, 0.9f};

}  // namespace

std::vector<Rgb> palette() {
  // The light pass brightens every colour towards white and looks for
  // the nearest: pale gold and pale teal for the lit ring and cube.
  return build_palette(
      {{35, 0.2f, 64},    // the plate's stone
       {0, 0, 32},        // greys, for the light on everything
       {42, 0.8f, 56},    // the ring's gold
       {188, 0.65f, 56},  // the cube's teal
       {42, 0.45f, 20},   // the gold in the light
       {188, 0.4f, 20}},  // the teal in the light
      {{1, {64, 64, 64}}, {2, {128, 128, 128}}, {3, {192, 192, 192}}, {caption_colour, {250, 248, 236}}});
}

// Four by four flagstones of 64 texels, each cut in two across from its
// lower left corner to its upper right: the plate's two faces meet along
// its diagonal, where the light pass draws a pale line, and the cuts of the
// stones along it hide that line in a joint. Each half a little lighter or
// darker than its neighbours, grained, bevelled towards its joints (lit
// from the top left), the joints dark between them.
IndexedPicture plate_picture() {
  constexpr int stone = 64;
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int sx = x / stone, sy = y / stone;
      const float fx = (x % stone + 0.5f) / stone, fy = (y % stone + 0.5f) / stone;
      const bool upper = fx + fy < 1;  // the half above the cut
      const float own = (hash_point(2 * sx + upper, sy, 71) % 1000) / 1000.0f;
      const float grain = tiled_fbm(x / float(size), y / float(size), 8, 5, 0.55f, 5);
      const float speckle = tiled_fbm(x / float(size), y / float(size), 64, 2, 0.5f, 9);
      // Distance to the nearest joint, in texels, and which side it is on.
      const float to_left = fx * stone, to_right = (1 - fx) * stone;
      const float to_top = fy * stone, to_bottom = (1 - fy) * stone;
      const float to_cut = std::abs(fx + fy - 1) * stone / std::sqrt(2.0f);
      const float edge = std::min({to_left, to_right, to_top, to_bottom, to_cut});
      float light = 0.55f + 0.18f * (own - 0.5f) + 0.22f * grain + 0.08f * speckle;
      if (edge < 6) {
        // The bevel: brighter on the top and left, darker on the bottom and right.
        const float bevel = 1 - edge / 6;
        const bool lit = edge == to_left || edge == to_top || (edge == to_cut && !upper);
        light += (lit ? 0.18f : -0.22f) * bevel;
      }
      const float joint = 1 - smoothstep(1.0f, 2.5f, edge);
      light = light * (1 - joint) + 0.06f * joint;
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

// The light from above: a soft pool over the middle of the plate, dimming
// to the rim. Its edge wanders a little and is a narrow band where texels
// of both levels are mixed in an ordered pattern, the dimmer more often
// further out, so that it shows soft rather than as a ring.
IndexedPicture light_picture() {
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  constexpr float edge = 76, band = 12, wander = 6;
  IndexedPicture p;
  p.width = p.height = light_size;
  p.palette = palette();
  p.pixels.resize(size_t(light_size) * light_size);
  for (int y = 0; y < light_size; ++y) {
    for (int x = 0; x < light_size; ++x) {
      const float u = (x + 0.5f) / light_size, v = (y + 0.5f) / light_size;
      const float r = std::hypot(x + 0.5f - light_centre, y + 0.5f - light_centre) +
                      wander * tiled_fbm(u, v, 6, 3, 0.5f, 97);
      const float threshold = (bayer[y % 4][x % 4] + 0.5f) / 16;
      const int level = saturate((r - edge) / band + 0.5f) > threshold ? dimmest_level : brightest_level;
      p.pixels[size_t(y) * light_size + size_t(x)] = uint8_t(level);
    }
  }
  return p;
}

}  // namespace shadows
