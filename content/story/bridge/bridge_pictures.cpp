// The chasm at dusk, painted for one palette.
#include "content/story/bridge/bridge_pictures.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"
#include "content/story/meeting/meeting_pictures.h"

namespace bridge {

namespace {

constexpr int size = 256;
// The palette's first ramps, from index 1: greys, then the rock's shades.
constexpr int greys = 16, rock_shades = 40;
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

const Colour mist{0.1f, 0.1f, 0.15f};  // the bluish dark the chasm fades into

// The sky at an elevation (degrees): haze below the horizon, the glow on
// it, deepening to night blue overhead.
Colour sky_colour(float degrees) {
  if (degrees < 0)  // down the chasm's far ends it is the mist of its depth
    return gradient({{0, mist}, {0.85f, mist}, {0.95f, {0.24f, 0.2f, 0.27f}}, {1, {0.42f, 0.3f, 0.32f}}},
                    saturate(1 + degrees / 30));
  return gradient({{0, {0.96f, 0.56f, 0.3f}},
                   {3, {0.86f, 0.47f, 0.34f}},
                   {8, {0.62f, 0.36f, 0.4f}},
                   {15, {0.36f, 0.26f, 0.42f}},
                   {25, {0.18f, 0.16f, 0.35f}},
                   {40, {0.08f, 0.09f, 0.23f}},
                   {90, {0.02f, 0.03f, 0.1f}}},
                  degrees);
}

// How much light reaches `depth` units down the chasm: full at the lip, a
// fifth by a quarter of the way down, next to none at the floor.
float daylight(float depth) { return std::exp(-depth / 230.0f); }

// The cliff face at `depth` units below the lip, x across the picture:
// broad strata with soft vertical cracks, lit at the lip and fading into the
// mist towards the foot. Both parts paint from it, so they meet without a
// step. Its finest noise is eight texels across and every edge soft: the
// faces fill the screen while the views drift slowly, and detail at the
// texel's scale would crawl over the pixels.
Colour face_at(int x, float depth) {
  const float yv = depth / 3.5f;  // in the upper part's rows
  const float n = band_noise(x, yv, size, 400, 32, 3, 11);
  const float band = depth / 44.0f + 0.7f * n;
  // Each layer's edges a little crisper than a sine's, its middle flatter.
  const float wave = std::sin(band * 2 * pi), layer = std::copysign(std::pow(std::abs(wave), 0.6f), wave);
  const float strata = 0.5f + 0.5f * layer * (0.6f + 0.4f * std::sin(band * 0.7f + 1));
  const float crack =
      0.45f + 0.55f * std::sqrt(saturate(3 * std::abs(band_noise(x, yv * 0.16f, size, 64, 32, 2, 23))));
  const float ledge = std::pow(0.5f + 0.5f * std::sin(depth / 95.0f * 2 * pi + 2 * n), 6.0f);
  float light = (0.4f + 0.5f * strata + 0.1f * n + 0.25f * ledge) * crack;
  if (depth < 10) light = 0.85f - 0.03f * depth + 0.1f * n;  // the worn lip, catching the sky
  const float lit = daylight(depth);
  const Colour rock = mix(rock_dark, rock_light, saturate(light)) * (0.35f + 0.65f * saturate(light + 0.25f));
  return mix(mist, rock * (0.25f + 0.75f * lit) + Colour{0.02f, 0.02f, 0.05f}, saturate(0.15f + 1.2f * lit));
}

// Rows first..last-1 of the picture softened by a small blur, `across`
// times along u (wrapping: every part repeats along it) and `down` times
// along v (held at the rows' ends, so no other part bleeds in).
void soften(Image& im, int first, int last, int across, int down) {
  for (int p = 0; p < across; ++p) {
    const Image was = im;
    for (int y = first; y < last; ++y)
      for (int x = 0; x < size; ++x)
        im.at(x, y) =
            (was.at((x + size - 1) % size, y) + was.at(x, y) * 2 + was.at((x + 1) % size, y)) * 0.25f;
  }
  for (int p = 0; p < down; ++p) {
    const Image was = im;
    for (int y = first; y < last; ++y)
      for (int x = 0; x < size; ++x)
        im.at(x, y) =
            (was.at(x, std::max(first, y - 1)) + was.at(x, y) * 2 + was.at(x, std::min(last - 1, y + 1))) *
            0.25f;
  }
}

// The cliff face: rows 0..127 from the lip to upper_face_depth, rows
// 128..175 from there to the foot, then mist.
void paint_face(Image& im) {
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < size; ++x) im.at(x, y) = face_at(x, (y + 0.5f) / 128 * upper_face_depth);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < size; ++x)
      im.at(x, 128 + y) =
          y < 48 ? face_at(x, upper_face_depth + (y + 0.5f) / 48 * (chasm_depth - upper_face_depth)) : mist;
  soften(im, 0, 192, 1, 1);
}

// The plateau, rows 192..255: dry grass and earth, with stones where the
// noise runs high; nothing finer than a couple of texels, as the views
// sweep low over it.
void paint_plateau(Image& im) {
  const Colour grass{0.34f, 0.33f, 0.17f};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < size; ++x) {
      const float n = band_noise(x, y, size, 64, 32, 3, 31);
      const float grit = band_noise(x, y, size, 64, 8, 1, 37);
      const float stones = band_noise(x, y, size, 64, 8, 2, 43);
      Colour c = mix(earth, grass, saturate(0.5f + 0.8f * n)) * (0.85f + 0.2f * grit);
      if (stones > 0.3f) c = mix(c, rock_light * 0.8f, saturate((stones - 0.3f) * 5));
      im.at(x, 192 + y) = c;
    }
}

// The chasm floor, rows 192..255: dark scree under the mist, a faint stream
// winding along u down its middle.
void paint_floor(Image& im) {
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < size; ++x) {
      const float n = band_noise(x, y, size, 64, 16, 3, 41);
      const float stream_y = 32 + 7 * std::sin(2 * pi * x / size) + 3 * std::sin(6 * pi * x / size);
      const float water = saturate(1 - std::abs(y + 0.5f - stream_y) / 2.5f);
      const Colour scree = mix(rock_dark, earth, saturate(0.3f + 0.5f * n)) * 0.5f;
      im.at(x, 192 + y) = mix(mix(scree, mist, 0.55f), Colour{0.3f, 0.36f, 0.46f}, water * 0.6f);
    }
}

// The fraction of the way up sky_part at an elevation (degrees), and back.
float sky_up(float degrees) {
  const auto& r = sky_rings;
  const int n = static_cast<int>(std::size(r));
  if (degrees <= r[0].degrees) return 0;
  for (int i = 1; i < n; ++i)
    if (degrees <= r[i].degrees)
      return r[i - 1].up +
             (r[i].up - r[i - 1].up) * (degrees - r[i - 1].degrees) / (r[i].degrees - r[i - 1].degrees);
  return 1;
}

float sky_degrees(float up) {
  const auto& r = sky_rings;
  const int n = static_cast<int>(std::size(r));
  for (int i = 1; i < n; ++i)
    if (up <= r[i].up)
      return r[i - 1].degrees +
             (r[i].degrees - r[i - 1].degrees) * (up - r[i - 1].up) / (r[i].up - r[i - 1].up);
  return r[n - 1].degrees;
}

// The sky, rows 0..191: three jagged mountain ridges along the horizon
// against the evening glow, stars higher up, haze below the horizon down
// the chasm's far ends.
void paint_sky(Image& im) {
  constexpr int rows = 192;
  auto row_of = [](float degrees) { return (1 - sky_up(degrees)) * rows; };
  for (int y = 0; y < rows; ++y) {
    const float degrees = sky_degrees(1 - (y + 0.5f) / rows);
    for (int x = 0; x < size; ++x) im.at(x, y) = sky_colour(degrees);
  }
  Random r(5);
  const float star_low = row_of(20);
  for (int i = 0; i < 110; ++i) {
    const float x = r.range(0, size), y = r.range(row_of(70), star_low), b = r.range(0.2f, 0.8f);
    // fewer and fainter towards the glow
    const float fade = saturate((star_low - y) / (star_low * 0.5f));
    // two texels wide: the dome's columns narrow as they rise
    for (int dx = 0; dx < 2; ++dx) {
      const int sx = (static_cast<int>(x) + dx) % size, sy = static_cast<int>(y);
      im.at(sx, sy) = mix(im.at(sx, sy), Colour{1, 1, 0.95f}, b * fade * 0.8f);
    }
  }
  const Colour ridges[] = {{0.36f, 0.24f, 0.3f}, {0.22f, 0.15f, 0.22f}, {0.11f, 0.08f, 0.13f}};
  const float base = row_of(-1.5f);
  for (int k = 0; k < 3; ++k)
    for (int x = 0; x < size; ++x) {
      const float peak = (4.6f - 1.3f * k) * (0.4f + 0.6f * band_noise(x, 0, size, 1, 32 >> k, 3, 51 + k));
      const float top = row_of(peak);
      for (int y = static_cast<int>(top); y <= static_cast<int>(base); ++y)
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
      im.at(x, y) = timber * ((0.68f + 0.32f * grain) * (0.6f + 0.4f * saturate(end)));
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

// Rope, cols 0..127 rows 128..159: pale twisted fibre; below it the pale
// split wood of the plank that breaks, bright against the dark of the
// chasm as it falls; the staff below that, dark polished wood.
void paint_rope_and_staff(Image& im) {
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 128; ++x) {
      const float twist = 0.5f + 0.5f * std::sin((x + 2 * y) * 2 * pi / 8);
      im.at(x, 128 + y) = Colour{0.62f, 0.52f, 0.36f} * (0.55f + 0.45f * twist);
      const float n = band_noise(x * 0.25f, y * 4, 32, 128, 8, 3, 67);
      const float grain = 0.5f + 0.5f * std::sin(y * 2.4f + 5 * n);
      const float end = saturate(std::min(x, 127 - x) / 6.0f);
      im.at(x, 160 + y) = Colour{0.86f, 0.7f, 0.46f} * ((0.78f + 0.22f * grain) * (0.75f + 0.25f * end));
    }
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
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
  std::vector<Rgb> p = build_palette({{0, 0, greys},              // greys
                                      {238, 0.26f, rock_shades},  // rock and the mist
                                      {30, 0.5f, 36},             // timber, rope and earth
                                      {22, 0.8f, 16},             // the windows' glow
                                      {235, 0.55f, 20},           // night blue
                                      {100, 0.35f, 24},           // Orsk's tunic
                                      {20, 0.5f, 22},             // skin
                                      {45, 0.9f, 12},             // gold
                                      {350, 0.6f, 12}},           // the roof
                                     {{caption_colour, {255, 240, 200}}});
  // The slots the ramps leave (all above the caption colour) go to the sky's
  // own colours, evenly along its gradient from the haze to the zenith, so
  // the glow fades without steps.
  int first = 255;
  while (first > 1 && p[static_cast<size_t>(first - 1)].r == 0 && p[static_cast<size_t>(first - 1)].g == 0 &&
         p[static_cast<size_t>(first - 1)].b == 0)
    --first;
  std::vector<Colour> path;
  std::vector<float> along{0};
  for (int i = 0; i <= 1300; ++i) {
    path.push_back(sky_colour(-40 + 0.1f * i));
    if (i > 0) {
      const Colour a = path[path.size() - 2], b = path.back();
      along.push_back(along.back() + std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b));
    }
  }
  const int slots = 256 - first;
  for (int k = 0, i = 0; k < slots; ++k) {
    const float at = along.back() * (k + 0.5f) / slots;
    while (along[static_cast<size_t>(i)] < at) ++i;
    p[static_cast<size_t>(first + k)] = to_rgb(path[static_cast<size_t>(i)]);
  }
  return p;
}

// Undithered: a dither's pattern is the finest detail there is, and it
// would shimmer over the faces. The face takes only the greys and the
// rock's shades, so its darks step down one ramp instead of straying into
// the sky's purples.
IndexedPicture rock_picture() {
  Image im(size, size);
  paint_face(im);
  paint_plateau(im);
  IndexedPicture picture = finish(im, false);
  std::vector<int> not_rock;
  for (int i = greys + rock_shades + 1; i < 256; ++i) not_rock.push_back(i);
  const IndexedPicture face = quantise(im, palette(), false, not_rock);
  std::copy_n(face.pixels.begin(), 192 * size, picture.pixels.begin());
  return picture;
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
