// The hall by candlelight and the night outside, painted for one palette.
#include "content/story/meeting/meeting_pictures.h"

#include <algorithm>
#include <cmath>

#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"

namespace meeting {

namespace {

constexpr int size = 256;

std::vector<int> captions() { return {caption_white, caption_gold}; }

IndexedPicture finish(const Image& image) { return quantise(image, palette(), true, captions()); }

// Copies `part` into `atlas` with its upper left corner at (x, y).
void blit(Image& atlas, const Image& part, int x, int y) {
  for (int j = 0; j < part.height; ++j)
    for (int i = 0; i < part.width; ++i) atlas.at(x + i, y + j) = part.at(i, j);
}

// Runs paint(dx, dy) for the nine copies of a shape around a w x h tile, so
// that whatever crosses an edge comes back in on the other side.
// A size of 0 leaves that direction alone.
template <typename Paint>
void wrapped(int w, int h, Paint paint) {
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      if ((w == 0 && i != 0) || (h == 0 && j != 0)) continue;
      paint(static_cast<float>(i * w), static_cast<float>(j * h));
    }
  }
}

// Multiplies every pixel by a factor.
template <typename Factor>
void shade(Image& image, Factor factor) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.at(x, y) = image.at(x, y) * factor(x, y);
}

float saturate(float t) { return std::clamp(t, 0.0f, 1.0f); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }

const Colour mortar{0.09f, 0.06f, 0.04f};
const Colour sandstone{0.62f, 0.47f, 0.32f};
const Colour dark_wood{0.2f, 0.11f, 0.06f};
const Colour gold{0.9f, 0.68f, 0.25f};
const Colour banner_red{0.55f, 0.08f, 0.07f};
const Colour flame{1.0f, 0.85f, 0.5f};
const Colour candle_glow{1.0f, 0.55f, 0.2f};

// Ashlar: courses `course` high, blocks about `block` long, each course
// shifted by half a block; each block gets its own tint and a bevel (lit
// along its top edge, shadowed along its bottom). The picture tiles when w
// is a whole number of blocks and h of courses.
void ashlar(Image& im, int x0, int y0, int w, int h, int course, int block, Colour stone, Colour joint,
            float roughness, uint32_t seed) {
  Random random(seed);
  const int rows = (h + course - 1) / course, blocks = w / block;
  std::vector<float> tint(static_cast<size_t>(rows * blocks));
  for (float& t : tint) t = random.range(0.82f, 1.12f);
  for (int y = 0; y < h; ++y) {
    const int row = y / course, in_y = y % course;
    const int shift = (row % 2) * block / 2;
    for (int x = 0; x < w; ++x) {
      const int sx = (x + shift) % w;
      const int col = sx / block, in_x = sx % block;
      const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
      const float grain = tiled_fbm(u, v, 8, 4, 0.55f, seed + 1);
      Colour c = stone * (tint[static_cast<size_t>(row * blocks + col)] * (1 + roughness * grain));
      if (in_y == 0 || in_x == 0) {
        c = joint;
      } else if (in_y == 1 || in_x == 1) {
        c = c * 1.22f;  // the lit upper and left edges
      } else if (in_y == course - 1 || in_x == block - 1) {
        c = c * 0.6f;  // the shadowed lower and right edges
      }
      im.at(x0 + x, y0 + y) = c;
    }
  }
}

// ---------------------------------------------------------------------------
// mtwall.gif

// The wall, 256 x 128, floor at the bottom: a dark plinth, ashlar with a
// pilaster and a candle sconce at the repeat's edge, a red banner with the
// Gem's sign in gold in its middle, and a timber cornice under the ceiling.
// The hall is lit from the candles: brightest at their height.
Image hall_wall() {
  const int w = size, h = 128;
  Image im(w, h);
  ashlar(im, 0, 0, w, h, 11, 32, sandstone, mortar, 0.25f, 11);
  // Plinth (the bottom 20 rows) and cornice (the top 16).
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float grain = tiled_fbm(static_cast<float>(x) / w, static_cast<float>(y) / h, 16, 3, 0.5f, 21);
      if (y >= 108) {
        const Colour plinth{0.32f, 0.22f, 0.15f};
        im.at(x, y) = plinth * (1 + 0.2f * grain) * (y < 111 ? 1.45f : (y > 124 ? 0.6f : 1.0f));
      } else if (y < 16) {
        Colour c = dark_wood * (1 + 0.3f * tiled_fbm(static_cast<float>(x) / w, 0, 32, 2, 0.5f, 23));
        if (y == 12 || y == 13) c = gold * 0.55f;
        // The shadow under the ceiling: darkest at the top, where the far
        // night's mapping, stray across the atlas's edge, can land.
        if (y < 3) c = dark_wood * 0.3f;
        if (y >= 4 && y <= 9 && (x % 16) < 8) c = dark_wood * 1.9f;  // dentils
        im.at(x, y) = c;
      }
    }
  }
  // The pilaster, centred on the repeat's edge: smooth stone, rounded by
  // its shading, with a sconce and its candle.
  for (int y = 16; y < 108; ++y) {
    for (int dx = -22; dx < 22; ++dx) {
      const int x = (dx + w) % w;
      const float across = (dx + 0.5f) / 22.0f;
      const float round = 0.55f + 0.6f * std::sqrt(std::max(0.0f, 1 - across * across));
      Colour c = mix(sandstone, Colour{0.75f, 0.6f, 0.42f}, 0.4f) * round;
      if (std::abs(dx) >= 20) c = mortar;
      c = c * (1 + 0.1f * tiled_fbm(static_cast<float>(x) / w, static_cast<float>(y) / h, 16, 3, 0.5f, 31));
      im.at(x, y) = c;
    }
  }
  wrapped(w, 0, [&](float dx, float) {
    fill_rect(im, dx - 9, 58, dx + 9, 63, dark_wood * 1.4f, 1, 2);  // the sconce's cup
    fill_polygon(im, {{dx - 5, 63}, {dx + 5, 63}, {dx + 1, 72}, {dx - 1, 72}}, dark_wood * 1.2f);
    fill_rect(im, dx - 2.5f, 48, dx + 2.5f, 58, Colour{0.95f, 0.9f, 0.78f});  // the candle
    fill_polygon(im, {{dx, 38}, {dx + 3, 44}, {dx, 48}, {dx - 3, 44}}, flame);
  });
  // Candlelight: a warm glow around each flame, falling off down the wall.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dx = static_cast<float>(std::min(x, w - x)), dy = static_cast<float>(y) - 44;
      const float d = std::sqrt(dx * dx + dy * dy * 1.6f);
      const float light = 0.55f + 0.75f * std::exp(-d / 38.0f);
      const float height =
          0.75f + 0.35f * std::sin(3.14159f * saturate((static_cast<float>(y) - 4) / 120.0f));
      Colour c = im.at(x, y) * (light * height);
      c = c + candle_glow * (0.35f * std::exp(-d / 10.0f));
      im.at(x, y) = c;
    }
  }
  // The banner: hung from a rod, falling in folds to a swallowtail.
  const float left = 84, right = 172, top = 22, bottom = 92, notch = 80;
  for (int y = static_cast<int>(top); y <= static_cast<int>(bottom); ++y) {
    for (int x = static_cast<int>(left); x < static_cast<int>(right); ++x) {
      const float fx = static_cast<float>(x) + 0.5f - left, width = right - left;
      const float t = fx / width;
      // The tails: the lower edge rises to the notch in the middle.
      const float edge = bottom - (bottom - notch) * (1 - std::fabs(2 * t - 1));
      if (static_cast<float>(y) > edge) continue;
      const float fold = 0.72f + 0.28f * std::sin(t * 3.14159f * 7) + 0.1f * std::sin(t * 3.14159f * 3 + 1);
      Colour c = banner_red * fold;
      const bool border = fx < 5 || fx > width - 5 || static_cast<float>(y) > edge - 5;
      if (border) c = gold * (0.6f + 0.4f * fold);
      im.at(x, y) = c;
    }
  }
  // The Gem's sign on the banner: a cut stone in gold outline, and the rod.
  const float cx = 128, cy = 50;
  fill_polygon(im, {{cx, cy - 17}, {cx + 14, cy - 6}, {cx, cy + 17}, {cx - 14, cy - 6}}, gold * 0.95f);
  fill_polygon(im, {{cx, cy - 12}, {cx + 9, cy - 5}, {cx, cy + 10}, {cx - 9, cy - 5}}, banner_red * 0.55f);
  draw_line(im, cx - 14, cy - 6, cx + 14, cy - 6, 1.5f, gold * 0.95f);
  draw_line(im, left - 6, top - 1, right + 6, top - 1, 3, dark_wood * 1.6f);
  fill_disc(im, left - 6, top - 1, 3, gold * 0.8f);
  fill_disc(im, right + 6, top - 1, 3, gold * 0.8f);
  draw_line(im, cx - 30, top - 2, cx, top - 18, 1, dark_wood);
  draw_line(im, cx + 30, top - 2, cx, top - 18, 1, dark_wood);
  return im;
}

// A ceiling coffer, 128 x 128: a timber frame around a sunken panel with a
// small gold boss, lit from below.
Image coffer() {
  const int n = 128;
  Image im(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
      const float grain = tiled_fbm(u * 0.25f, v * 4, 4, 3, 0.5f, 41);
      const int edge = std::min(std::min(x, n - 1 - x), std::min(y, n - 1 - y));
      Colour c = dark_wood * (1 + 0.35f * grain);
      if (edge < 16) {
        c = mix(dark_wood, Colour{0.36f, 0.22f, 0.12f}, 0.6f) * (1 + 0.3f * grain);
      } else if (edge < 26) {
        // The bevel down into the panel: the side facing the lamp is lit.
        const bool lit = y > n - 1 - y ? false : (y <= x && y <= n - 1 - x);
        c = c * (lit ? 1.5f : 0.7f);
      } else {
        c = c * 0.8f;
      }
      if (edge == 15) c = gold * 0.45f;
      im.at(x, y) = c;
    }
  }
  fill_disc(im, 64, 64, 9, gold * 0.7f);
  fill_disc(im, 62, 62, 4, gold * 1.05f);
  return im;
}

// A field of stars, w x h, tiling: mostly faint points, a few brighter
// ones with a short glint. The sky tile is seen stretched up to twice its
// size, so they are kept small.
void stars(Image& im, int w, int h, int count, uint32_t seed) {
  Random random(seed);
  for (int i = 0; i < count; ++i) {
    const float x = random.range(0, static_cast<float>(w)), y = random.range(0, static_cast<float>(h));
    const float bright = random.uniform();
    const Colour c = mix(Colour{0.55f, 0.65f, 0.95f}, Colour{1, 1, 1}, bright);
    wrapped(w, h, [&](float dx, float dy) {
      if (bright > 0.93f) {
        fill_disc(im, x + dx, y + dy, 0.9f, c);
        draw_line(im, x + dx - 2, y + dy, x + dx + 2, y + dy, 0.5f, c, 0.4f);
      } else {
        fill_disc(im, x + dx, y + dy, 0.35f + 0.35f * bright, c * (0.35f + 0.55f * bright));
      }
    });
  }
}

Colour night_sky(float haze) {
  return mix(Colour{0.01f, 0.02f, 0.06f}, Colour{0.1f, 0.14f, 0.3f}, saturate(haze));
}

// The night outside, 128 x 128, from the top: a tile of stars 48 rows
// high; the path, 32 rows along and 128 across, packed earth and pale
// stones worn brighter along its middle; the dark moonlit ground, 32 rows; the far
// hills, 16 rows, a black crest against the haze low in the sky. The scene
// mirrors every other tile of the sky, the ground and the hills, so they
// need not repeat across the band's middle.
Image outside_night() {
  const int n = 128;
  Image im(n, n);
  Image path(n, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < n; ++x) {
      // Across the band's middle, where the path is mapped.
      const float u = std::clamp((x - 12.0f) / 104, 0.0f, 1.0f), v = static_cast<float>(y) / 32;
      const float middle = 1 - std::pow(std::fabs(2 * u - 1), 3.0f);
      const float grain = tiled_fbm(x / 128.0f, v, 8, 4, 0.55f, 121);
      path.at(x, y) =
          mix(Colour{0.05f, 0.07f, 0.11f}, Colour{0.3f, 0.3f, 0.36f}, middle) * (0.85f + 0.35f * grain);
    }
  }
  Random random(122);
  for (int i = 0; i < 14; ++i) {
    const float x = random.range(26, 102), y = random.range(0, 32), r = random.range(2, 4);
    wrapped(0, 32, [&](float, float dy) {
      fill_disc(path, x, y + dy, r, Colour{0.38f, 0.4f, 0.48f});
      fill_disc(path, x - 0.8f, y + dy - 0.8f, r * 0.5f, Colour{0.5f, 0.52f, 0.6f}, 0.6f);
    });
  }
  blit(im, path, 0, 48);

  Image sky(n, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < n; ++x)
      sky.at(x, y) = night_sky(0.12f + 0.12f * tiled_fbm(x / 128.0f, y / 48.0f, 4, 2, 0.5f, 51));
  stars(sky, n, 48, 45, 52);
  blit(im, sky, 0, 0);

  // Grass under the moon: dark blue-green in tufts, never quite black.
  const Colour ground_colour{0.055f, 0.07f, 0.12f};
  Image ground(n, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < n; ++x) {
      const float tufts = tiled_fbm(x / 128.0f, y / 32.0f, 8, 4, 0.6f, 141);
      ground.at(x, y) = ground_colour * (1 + 0.3f * tufts);
    }
  }
  // The far ground's flat patch, as bright as the tufts look.
  fill_rect(ground, 118, 8, 128, 26, ground_colour * 1.2f);
  blit(im, ground, 0, 80);

  // The hills: the crest's line near the top, the haze above it brightest
  // just over the crest, the slopes below nearly black.
  Image hills(n, 16);
  for (int x = 0; x < n; ++x) {
    const float crest = 5 + 2.5f * tiled_fbm(x / 128.0f, 0.5f, 3, 3, 0.5f, 151);
    for (int y = 0; y < 16; ++y) {
      const float above = crest - static_cast<float>(y);
      hills.at(x, y) = above > 0 ? night_sky(0.75f - 0.1f * above)
                                 : Colour{0.02f, 0.025f, 0.05f} *
                                       (1 + 0.3f * tiled_fbm(x / 128.0f, y / 16.0f, 4, 2, 0.5f, 152));
    }
  }
  blit(im, hills, 0, 112);
  return im;
}

// ---------------------------------------------------------------------------
// mtfloor.gif: worn flagstones, two by two to the picture, dark at the
// joints, lighter where feet have polished them.
Image hall_floor() {
  Image im(size, size);
  Random random(61);
  float tint[4];
  for (float& t : tint) t = random.range(0.85f, 1.1f);
  const Colour slab{0.42f, 0.33f, 0.25f};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int cell = (x / 128) + 2 * (y / 128);
      const int ex = std::min(x % 128, 127 - x % 128), ey = std::min(y % 128, 127 - y % 128);
      const int edge = std::min(ex, ey);
      const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
      const float grain = tiled_fbm(u, v, 8, 5, 0.55f, 62);
      const float wear = tiled_fbm(u, v, 2, 2, 0.5f, 63);
      Colour c = slab * (tint[cell] * (0.95f + 0.25f * grain + 0.12f * wear));
      if (edge < 2) {
        c = mortar;
      } else if (edge < 5) {
        c = c * 0.72f;
      }
      // A crack or two.
      im.at(x, y) = c;
    }
  }
  draw_line(im, 30, 40, 62, 70, 1, mortar, 0.7f);
  draw_line(im, 62, 70, 70, 100, 1, mortar, 0.7f);
  draw_line(im, 160, 180, 210, 200, 1, mortar, 0.6f);
  return im;
}

// ---------------------------------------------------------------------------
// mtrobe.gif and mtskin.gif dress the figures: u runs once round a part
// (the back at 0, the front in the middle of each half), v up the figure
// from its soles (0) to its crown (1). The left half is the elders', the
// right half Orsk's.

constexpr int half = 128;

// The elders' robes: heavy plum cloth in folds, a gold hem and collar, a
// sash at the waist and an embroidered band down the front.
void paint_robe(Image& im) {
  const Colour plum{0.36f, 0.19f, 0.42f};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < half; ++x) {
      const float u = static_cast<float>(x) / half, v = 1 - (y + 0.5f) / size;
      const float warp = 0.05f * tiled_noise(u * 2, v * 4, 2, 4, 71);
      const float fold = 0.5f + 0.5f * std::sin((u + warp) * 6.2832f * 5);
      Colour c = plum * (0.45f + 0.75f * fold + 0.08f * tiled_fbm(u, v, 8, 2, 0.5f, 72));
      // The front band, a darker stole edged in gold.
      const float front = std::fabs(u - 0.5f) * half;
      if (front < 9 && v > 0.09f && v < 0.8f)
        c = front > 7 ? gold * 0.8f : Colour{0.22f, 0.1f, 0.26f} * (0.9f + 0.2f * fold);
      if (front < 5 && v > 0.1f && v < 0.78f && (y / 6) % 2 == 0) c = gold * 0.65f;  // embroidery
      if (v < 0.045f)
        c = dark_wood * 0.9f;  // shoes
      else if (v < 0.085f)
        c = gold * (0.55f + 0.25f * fold);                          // hem
      if (v > 0.54f && v < 0.58f) c = gold * (0.5f + 0.3f * fold);  // sash
      if (v > 0.785f) c = gold * (0.45f + 0.25f * fold);            // collar
      im.at(x, y) = c;
    }
  }
}

// Orsk: boots, dark breeches, a green tunic to the thighs with a belt and
// buckle, leather at the shoulders.
void paint_hero_clothes(Image& im) {
  const Colour green{0.2f, 0.34f, 0.14f};
  const Colour leather{0.32f, 0.18f, 0.08f};
  const Colour breeches{0.16f, 0.15f, 0.2f};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < half; ++x) {
      const float u = static_cast<float>(x) / half, v = 1 - (y + 0.5f) / size;
      const float grain = tiled_fbm(u, v, 8, 3, 0.5f, 75);
      const float crease = 0.85f + 0.15f * std::sin(u * 6.2832f * 4);
      Colour c;
      if (v < 0.17f) {
        c = leather * (0.75f + 0.2f * grain) * (v > 0.15f ? 1.5f : 1.0f);
      } else if (v < 0.42f) {
        c = breeches * (crease + 0.2f * grain);
      } else if (v < 0.52f || v > 0.565f) {
        c = green * (crease + 0.25f * grain);
        if (v > 0.42f && v < 0.44f) c = green * 0.6f;        // the tunic's hem
        if (v > 0.74f) c = leather * (1.1f + 0.2f * grain);  // the shoulders
      } else {
        c = leather * (0.9f + 0.15f * grain);  // the belt
        if (std::fabs(u - 0.5f) * half < 4) c = gold;
      }
      im.at(half + x, y) = c;
    }
  }
}

Image robe_cloth() {
  Image im(size, size);
  paint_robe(im);
  paint_hero_clothes(im);
  return im;
}

// A head in one half of mtskin.gif: the face in the middle (the head's
// front), the neck below, hair round the back. The jaw is at v 0.56, the
// cheeks at 0.81, the crown at 1. The band below v 0.25 is plain skin for
// the hands.
struct HeadLook {
  Colour skin, hair;
  bool beard;      // an elder's long white beard
  float hairline;  // row where the hair starts over the brow
};

void paint_head(Image& im, int x0, const HeadLook& look) {
  const float cx = x0 + half / 2.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = x0; x < x0 + half; ++x) {
      const float u = static_cast<float>(x - x0) / half, v = static_cast<float>(y) / size;
      im.at(x, y) = look.skin * (0.9f + 0.1f * tiled_fbm(u, v, 8, 3, 0.5f, 81));
    }
  }
  // Hair: over the crown and down the back (far from the middle of the half).
  for (int y = 0; y < 150; ++y) {
    for (int x = x0; x < x0 + half; ++x) {
      const float from_front = std::fabs(x + 0.5f - cx);
      // Over the brow, then curving down round the face to the back.
      const float round = std::clamp((from_front - 18) / 20, 0.0f, 1.0f);
      const float edge = lerp(look.hairline, 104 + from_front - 24, round * round * (3 - 2 * round));
      if (static_cast<float>(y) > edge) continue;
      const float strand = 0.8f + 0.2f * std::sin(x * 1.7f) * std::sin(y * 0.3f);
      im.at(x, y) = look.hair * strand;
    }
  }
  // Eyes under the brows (v 0.78), the nose, the mouth (v 0.69).
  for (int side = -1; side <= 1; side += 2) {
    const float ex = cx + side * 8.0f;
    fill_rect(im, ex - 5, 49, ex + 5, 52, look.hair * 0.9f, 1, 1);  // brow
    fill_rect(im, ex - 5, 53, ex + 5, 60, look.skin * 0.5f, 1, 2);  // socket
    fill_rect(im, ex - 3.5f, 55, ex + 3.5f, 58, Colour{0.9f, 0.88f, 0.82f}, 1, 1);
    fill_disc(im, ex, 56.5f, 1.6f, Colour{0.06f, 0.04f, 0.03f});  // eye
  }
  fill_rect(im, cx - 2, 55, cx + 2, 67, look.skin * 1.12f, 1, 1);            // the nose's ridge
  fill_rect(im, cx - 4, 67, cx + 4, 70, look.skin * 0.6f, 1, 1);             // under it
  fill_rect(im, cx - 7, 79, cx + 7, 81, Colour{0.35f, 0.15f, 0.12f}, 1, 1);  // mouth
  if (look.beard) {
    // A long white beard from the cheeks down over the neck, and a moustache.
    fill_polygon(im, {{cx - 15, 72}, {cx + 15, 72}, {cx + 10, 136}, {cx, 160}, {cx - 10, 136}}, look.hair);
    for (int i = -3; i <= 3; ++i)
      draw_line(im, cx + i * 3.5f, 78, cx + i * 2.0f, 146 - std::abs(i) * 6.0f, 1, look.hair * 0.75f);
    fill_polygon(im, {{cx - 12, 72}, {cx + 12, 72}, {cx + 9, 77}, {cx - 9, 77}}, look.hair * 0.9f);
    fill_rect(im, cx - 6, 78, cx + 6, 80, look.hair * 0.55f, 1, 1);
  } else {
    // A short beard along the jaw, under the mouth and up the cheeks.
    for (int y = 72; y < 118; ++y) {
      for (int x = static_cast<int>(cx) - 24; x < static_cast<int>(cx) + 24; ++x) {
        const float dx = std::fabs(x + 0.5f - cx);
        const bool cheek = dx > 14 && y > 72, chin = y > 84 && !(dx < 8 && y < 86);
        if (cheek || chin) im.at(x, y) = mix(im.at(x, y), look.hair, 0.45f);
      }
    }
  }
}

Image skin() {
  Image im(size, size);
  paint_head(im, 0, {{0.8f, 0.6f, 0.48f}, {0.88f, 0.86f, 0.82f}, true, 26});
  paint_head(im, half, {{0.72f, 0.5f, 0.36f}, {0.2f, 0.12f, 0.07f}, false, 22});
  // The hands' band.
  for (int y = 192; y < size; ++y)
    for (int x = 0; x < size; ++x)
      im.at(x, y) =
          Colour{0.76f, 0.55f, 0.42f} * (0.9f + 0.1f * tiled_fbm(x / 256.0f, y / 256.0f, 8, 3, 0.5f, 82));
  return im;
}

// ---------------------------------------------------------------------------
// mtlight.gif: dark bronze with bright rims, the bulb's glow at the top.
Image lamp_metal() {
  Image im(size, size);
  const Colour bronze{0.45f, 0.3f, 0.14f};
  const Colour iron{0.16f, 0.13f, 0.11f};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / size, v = 1 - (y + 0.5f) / size;
      const float grain = 0.85f + 0.2f * tiled_fbm(u, v, 8, 3, 0.5f, 91);
      const float ribs = 0.75f + 0.35f * std::pow(0.5f + 0.5f * std::sin(u * 6.2832f * 10), 4.0f);
      Colour c = bronze * (ribs * grain);  // the shade's outside, v 0.05..0.3
      if (v < 0.07f) c = gold * 1.05f;     // its rim
      if (v > 0.3f) c = iron * (grain * (1.2f + 0.6f * std::sin(v * 120)));  // the chain
      if (v > 0.52f) {
        // Inside the shade, lit by the bulb: brightest near it (v 0.55).
        const float t = saturate((v - 0.55f) / 0.3f);
        c = mix(Colour{1.0f, 0.86f, 0.5f}, Colour{0.75f, 0.42f, 0.14f}, t) * (0.95f + 0.05f * grain);
      }
      if (v > 0.88f)
        c = mix(Colour{1.0f, 0.9f, 0.6f}, Colour{1.0f, 0.98f, 0.9f}, saturate((v - 0.88f) / 0.1f));
      im.at(x, y) = c;
    }
  }
  return im;
}

// ---------------------------------------------------------------------------
// mtnight.gif: the outer stone and the slates, tiles of 128 x 128, over the
// pedestal's two pictures.

// Rough field stone under the moon: big irregular courses, blue-grey.
Image rough_stone() {
  const int n = 128;
  Image im(n, n);
  ashlar(im, 0, 0, n, n, 16, 32, Colour{0.17f, 0.18f, 0.22f}, Colour{0.02f, 0.025f, 0.04f}, 0.45f, 101);
  return im;
}

// Slates in overlapping rows, their lower edges rounded and shadowed.
Image slates() {
  const int n = 128;
  Image im(n, n);
  Random random(111);
  const int rows = 8, per_row = 8;
  const float sh = static_cast<float>(n) / rows, sw = static_cast<float>(n) / per_row;
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < per_row; ++i) {
      const float x0 = i * sw + (r % 2) * sw / 2, y0 = r * sh;
      const Colour c = Colour{0.17f, 0.19f, 0.27f} * random.range(0.8f, 1.2f);
      wrapped(n, n, [&](float dx, float dy) {
        fill_rect(im, x0 + dx + 0.5f, y0 + dy - sh * 0.5f, x0 + dx + sw - 0.5f, y0 + dy + sh, c, 1, 3);
        draw_line(im, x0 + dx + 2, y0 + dy + sh - 1.5f, x0 + dx + sw - 2, y0 + dy + sh - 1.5f, 1.5f,
                  c * 1.6f);
      });
    }
  }
  shade(im, [&](int x, int y) {
    return 0.9f + 0.2f * tiled_fbm(static_cast<float>(x) / n, static_cast<float>(y) / n, 8, 3, 0.5f, 112);
  });
  return im;
}

// The empty pedestal seen from the front, 128 x 120 over its widest
// breadth and its height: a dark plinth, a pale shaft with a sunken panel
// and the Gem's sign inlaid in gold, and a moulded cap, all lit from the
// lamp above (brighter towards the top).
Image pedestal_side() {
  const int n = 128, rows = 128 - pedestal_lip;
  Image im(n, rows);
  const Colour pale{0.7f, 0.62f, 0.5f};
  // Rows from the top of the picture (the pedestal's top) down.
  auto row_of = [](float z) { return rows * (1 - z / pedestal_height); };
  for (int y = 0; y < rows; ++y) {
    const float z = pedestal_height * (1 - (y + 0.5f) / rows);
    for (int x = 0; x < n; ++x) {
      const float u = static_cast<float>(x) / n;
      const float grain = tiled_fbm(u, static_cast<float>(y) / rows, 8, 4, 0.5f, 161);
      Colour c = pale * (0.92f + 0.18f * grain);
      if (z < 5) c = mix(sandstone, mortar, 0.35f) * (0.9f + 0.2f * grain);  // the plinth
      im.at(x, y) = c * (0.62f + 0.5f * z / pedestal_height);
    }
  }
  // Mouldings: a lit top edge and a shadowed bottom edge on every step.
  for (float z : {5.0f, 8.0f, 27.0f, 31.0f}) {
    fill_rect(im, 0, row_of(z) - 1.5f, n, row_of(z), Colour{0.95f, 0.86f, 0.7f}, 0.7f);
    fill_rect(im, 0, row_of(z), n, row_of(z) + 1.5f, mortar, 0.6f);
  }
  fill_rect(im, 0, row_of(pedestal_height), n, row_of(pedestal_height) + 2, Colour{1.0f, 0.92f, 0.75f}, 0.8f);
  fill_rect(im, 0, row_of(32.6f), n, row_of(32.2f), gold * 0.8f);
  // The sunken panel on the shaft, and the sign.
  const float cx = 64, top = row_of(25), bottom = row_of(10);
  frame_rect(im, cx - 20, top, cx + 20, bottom, 1, 2, mortar, 0.7f);
  fill_rect(im, cx - 19, top + 1, cx + 19, bottom - 1, pale * 0.68f);
  const float cy = (top + bottom) / 2;
  fill_polygon(im, {{cx, cy - 18}, {cx + 12, cy - 6}, {cx, cy + 18}, {cx - 12, cy - 6}}, gold * 0.9f);
  fill_polygon(im, {{cx, cy - 12}, {cx + 7, cy - 5}, {cx, cy + 11}, {cx - 7, cy - 5}}, pale * 0.5f);
  draw_line(im, cx - 12, cy - 6, cx + 12, cy - 6, 1.5f, gold * 0.9f);
  return im;
}

// Its top from above, 128 x 120 over the cap: a lit stone slab with a
// moulded rim.
Image pedestal_top() {
  const int n = 128, rows = 128 - pedestal_lip;
  Image im(n, rows);
  const Colour pale{0.78f, 0.7f, 0.56f};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < n; ++x) {
      const float u = static_cast<float>(x) / n, v = static_cast<float>(y) / rows;
      const float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
      Colour c = pale * (0.95f + 0.15f * tiled_fbm(u, v, 8, 4, 0.5f, 171));
      if (edge < 0.04f)
        c = c * 0.75f;
      else if (edge < 0.07f)
        c = c * 1.15f;
      im.at(x, y) = c;
    }
  }
  // In the middle, under the Gem's cradle, the cushion's red velvet.
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < n; ++x) {
      const float u = static_cast<float>(x) / n, v = static_cast<float>(y) / rows;
      const float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
      if (edge < 0.3f) continue;
      const float nap = 0.8f + 0.25f * tiled_fbm(u, v, 8, 3, 0.5f, 172);
      im.at(x, y) = edge < 0.34f ? gold * 0.8f : banner_red * (nap * (0.7f + 1.5f * (edge - 0.34f)));
    }
  }
  return im;
}

}  // namespace

std::vector<Rgb> palette() {
  return build_palette({{0, 0, 19},         // greys
                        {35, 0.35f, 40},    // sandstone and timber
                        {28, 0.85f, 36},    // candlelight
                        {45, 0.9f, 14},     // gold
                        {355, 0.8f, 26},    // banners
                        {285, 0.45f, 30},   // the elders' robes
                        {222, 0.6f, 40},    // the night
                        {20, 0.5f, 28},     // skin
                        {100, 0.35f, 20}},  // Orsk's tunic
                       {{caption_white, {255, 246, 228}}, {caption_gold, {255, 214, 64}}});
}

IndexedPicture wall_picture() {
  Image atlas(size, size);
  blit(atlas, hall_wall(), 0, 0);
  blit(atlas, coffer(), 0, 128);
  blit(atlas, outside_night(), 128, 128);
  return finish(atlas);
}

IndexedPicture floor_picture() { return finish(hall_floor()); }
Image robe_image() { return robe_cloth(); }
Image skin_image() { return skin(); }
Image light_image() { return lamp_metal(); }
IndexedPicture robe_picture() { return finish(robe_image()); }
IndexedPicture skin_picture() { return finish(skin_image()); }
IndexedPicture light_picture() { return finish(light_image()); }

IndexedPicture night_picture() {
  Image atlas(size, size);
  blit(atlas, rough_stone(), 0, 0);
  blit(atlas, slates(), 128, 0);
  // Below the stone and the slates, whose mapping strays a little past
  // their lower edge, a strip of the stone's dark joints before the
  // pedestal's pale pictures.
  for (int y = 128; y < 128 + pedestal_lip; ++y)
    for (int x = 0; x < size; ++x) atlas.at(x, y) = Colour{0.02f, 0.025f, 0.04f};
  blit(atlas, pedestal_side(), 0, 128 + pedestal_lip);
  blit(atlas, pedestal_top(), 128, 128 + pedestal_lip);
  return finish(atlas);
}

}  // namespace meeting
