// The chasm at dusk, painted for one palette.
#include "content/story/bridge/bridge_pictures.h"

#include <algorithm>
#include <cmath>

#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"
#include "content/story/meeting/meeting_pictures.h"

namespace bridge {

namespace {

constexpr int size = 256;
constexpr float pi = 3.14159265f;

IndexedPicture finish(const Image& image, bool dither = true) {
  return quantise(image, palette(), dither, {caption_colour});
}

float saturate(float t) { return std::clamp(t, 0.0f, 1.0f); }

// Noise over a w x h band of pixels that tiles across it: lattice cells of
// `cell` pixels (w and h whole numbers of cells, or one cell where the band
// is narrower), `octaves` of them.
float band_noise(float x, float y, int w, int h, int cell, int octaves, uint32_t seed) {
  float sum = 0, amplitude = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    const int px = std::max(1, w / cell) << o, py = std::max(1, h / cell) << o;
    sum += amplitude * tiled_noise(x * px / w, y * py / h, px, py, seed + 17u * o);
    norm += amplitude;
    amplitude *= 0.5f;
  }
  return sum / norm;
}

const Colour rock_light{0.56f, 0.55f, 0.58f};
const Colour rock_dark{0.12f, 0.13f, 0.17f};
const Colour earth{0.33f, 0.28f, 0.22f};
const Colour timber{0.46f, 0.33f, 0.2f};
const Colour glow{1.0f, 0.6f, 0.28f};

// The cliff face, rows 0..127: strata in bands, lit at the lip and darker
// towards the foot, split by vertical cracks.
void paint_face(Image& im) {
  for (int y = 0; y < 128; ++y) {
    const float depth = y / 127.0f;  // 0 at the lip, 1 at the foot
    for (int x = 0; x < size; ++x) {
      const float n = band_noise(x, y, size, 128, 32, 4, 11);
      const float strata = 0.5f + 0.5f * std::sin((y + 6 * n) * 0.45f) * std::sin(y * 0.13f + 1);
      const float crack = 0.6f + 0.4f * std::pow(std::abs(band_noise(x, y, size, 128, 32, 3, 23)), 0.35f);
      float light = (0.55f + 0.35f * strata + 0.25f * n) * crack;
      light *= 1 - 0.75f * depth;                      // the chasm swallows the light
      if (y < 5) light = 0.9f - 0.08f * y + 0.1f * n;  // the worn lip, catching the sky
      im.at(x, y) = mix(rock_dark, rock_light, saturate(light)) * (0.4f + 0.6f * saturate(light + 0.3f));
    }
  }
}

// The plateau, rows 128..255: dry grass and earth, with stones where the
// fine noise runs high.
void paint_plateau(Image& im) {
  const Colour grass{0.34f, 0.33f, 0.17f};
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < size; ++x) {
      const float n = band_noise(x, y, size, 128, 32, 4, 31);
      const float grit = band_noise(x, y, size, 128, 4, 1, 37);
      const float stones = band_noise(x, y, size, 128, 8, 2, 43);
      Colour c = mix(earth, grass, saturate(0.5f + 0.8f * n)) * (0.8f + 0.25f * grit);
      if (stones > 0.3f) c = mix(c, rock_light * 0.8f, saturate((stones - 0.3f) * 6));
      im.at(x, 128 + y) = c;
    }
}

// The chasm floor, rows 192..255: dark scree with a pale stream winding
// along u.
void paint_floor(Image& im) {
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < size; ++x) {
      const float n = band_noise(x, y, size, 64, 16, 3, 41);
      const float stream_y = 32 + 10 * std::sin(2 * pi * x / size) + 4 * std::sin(6 * pi * x / size);
      const float water = saturate(1 - std::abs(y - stream_y) / 3.0f);
      const Colour scree = mix(rock_dark, earth, saturate(0.3f + 0.5f * n)) * 0.6f;
      im.at(x, 192 + y) = mix(scree, Colour{0.45f, 0.55f, 0.7f}, water * 0.8f);
    }
}

// The sky, rows 0..191: three jagged mountain ridges against the glow;
// stars higher up.
void paint_sky(Image& im) {
  constexpr int rows = 192;
  const float sky_horizon_v = sky_horizon;
  for (int y = 0; y < rows; ++y) {
    const float v = 1 - (y + 0.5f) / rows;
    const Colour high = gradient({{0, {0.95f, 0.55f, 0.3f}},
                                  {0.06f, {0.75f, 0.42f, 0.4f}},
                                  {0.22f, {0.25f, 0.22f, 0.42f}},
                                  {0.5f, {0.08f, 0.1f, 0.26f}},
                                  {1, {0.02f, 0.03f, 0.1f}}},
                                 saturate((v - sky_horizon_v) / (1 - sky_horizon_v)));
    for (int x = 0; x < size; ++x)
      im.at(x, y) = v < sky_horizon_v ? Colour{0.3f, 0.28f, 0.36f} : high;  // haze down the chasm
  }
  Random r(5);
  for (int i = 0; i < 140; ++i) {
    const float x = r.range(0, size), y = r.range(0, rows * 0.55f), b = r.range(0.3f, 1);
    im.at(static_cast<int>(x), static_cast<int>(y)) = mix(im.at(int(x), int(y)), Colour{1, 1, 0.95f}, b);
  }
  const float horizon_row = (1 - sky_horizon_v) * rows;
  const Colour ridges[] = {{0.3f, 0.22f, 0.32f}, {0.18f, 0.14f, 0.24f}, {0.08f, 0.07f, 0.13f}};
  for (int k = 0; k < 3; ++k)
    for (int x = 0; x < size; ++x) {
      const float h = (12 - 4 * k) * (0.55f + 0.45f * band_noise(x, 0, size, 1, 32 >> k, 3, 51 + k));
      for (int y = static_cast<int>(horizon_row - h); y < static_cast<int>(horizon_row) + 2; ++y)
        if (y >= 0 && y < rows) im.at(x, y) = ridges[k];
    }
}

// A plank, cols 0..127 rows 0..127: grain along u, darker at the ends
// (u 0 and 1), nail heads near them.
void paint_plank(Image& im) {
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float n = band_noise(x * 0.25f, y, 32, 128, 8, 3, 61);
      const float grain = 0.5f + 0.5f * std::sin(y * 0.6f + 5 * n);
      const float end = std::min(x, 127 - x) / 12.0f;
      im.at(x, y) = timber * ((0.55f + 0.35f * grain) * (0.6f + 0.4f * saturate(end)));
    }
  for (float x : {8.0f, 120.0f})
    for (float y : {40.0f, 88.0f}) fill_disc(im, x, y, 2.5f, {0.12f, 0.1f, 0.1f});
}

// The tower's wall, cols 128..255 rows 0..127: dark courses of stone, two
// tall windows lit from inside.
void paint_tower(Image& im) {
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const int course = y / 8, block = (x + (course % 2) * 8) / 16;
      const float joint = (y % 8 == 0 || (x + (course % 2) * 8) % 16 == 0) ? 0.5f : 1;
      const float tint = 0.8f + 0.2f * (hash_point(block, course, 71) % 100) / 100.0f;
      im.at(128 + x, y) = Colour{0.2f, 0.18f, 0.24f} * (tint * joint);
    }
  for (float cx : {160.0f, 224.0f}) {
    fill_rect(im, cx - 5, 30, cx + 5, 62, glow, 1, 4);
    add_glow(im, cx, 46, 18, glow, 0.4f);
  }
}

// Rope, cols 0..127 rows 128..191: pale twisted fibre; the staff below it,
// dark polished wood.
void paint_rope_and_staff(Image& im) {
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const float twist = 0.5f + 0.5f * std::sin((x + y) * 2 * pi / 8);
      im.at(x, 128 + y) = Colour{0.62f, 0.52f, 0.36f} * (0.55f + 0.45f * twist);
      const float n = band_noise(x, y, 128, 64, 16, 2, 81);
      im.at(x, 192 + y) = Colour{0.3f, 0.17f, 0.08f} * (0.8f + 0.3f * n);
    }
}

// The roof, cols 128..255 rows 128..255: rows of dark red slates.
void paint_roof(Image& im) {
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const int row = y / 10;
      const float edge = (y % 10) / 10.0f, seam = ((x + row * 5) % 16 == 0) ? 0.5f : 1;
      im.at(128 + x, 128 + y) = Colour{0.36f, 0.1f, 0.12f} * ((0.5f + 0.5f * edge) * seam);
    }
}

// The picture's colours back from its palette.
Image unpacked(const IndexedPicture& p) {
  Image im(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      im.at(x, y) = to_colour(p.palette[p.pixels[static_cast<size_t>(y) * p.width + x]]);
  return im;
}

}  // namespace

std::vector<Rgb> palette() {
  return build_palette({{0, 0, 20},        // greys
                        {225, 0.18f, 40},  // rock
                        {30, 0.5f, 40},    // timber, rope and earth
                        {22, 0.8f, 24},    // the evening glow and the windows
                        {235, 0.55f, 36},  // the sky
                        {100, 0.35f, 24},  // Orsk's tunic
                        {20, 0.5f, 24},    // skin
                        {45, 0.9f, 12},    // gold
                        {350, 0.6f, 16}},  // the roof
                       {{caption_colour, {255, 240, 200}}});
}

IndexedPicture rock_picture() {
  Image im(size, size);
  paint_face(im);
  paint_plateau(im);
  return finish(im);
}

IndexedPicture land_picture() {
  Image im(size, size);
  paint_sky(im);
  paint_floor(im);
  return finish(im);
}

IndexedPicture wood_picture() {
  Image im(size, size);
  paint_plank(im);
  paint_tower(im);
  paint_rope_and_staff(im);
  paint_roof(im);
  return finish(im);
}

// Orsk's halves of the meeting's robe and skin pictures, side by side.
IndexedPicture orsk_picture() {
  const Image robe = unpacked(meeting::robe_picture()), skin = unpacked(meeting::skin_picture());
  Image im(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size / 2; ++x) {
      im.at(x, y) = robe.at(size / 2 + x, y);
      im.at(size / 2 + x, y) = skin.at(size / 2 + x, y);
    }
  return finish(im, false);
}

}  // namespace bridge
