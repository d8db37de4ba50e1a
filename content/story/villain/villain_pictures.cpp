// The villain's control room, his instruments, the Gem's light, his coat and
// his face, painted for one palette.
#include "content/story/villain/villain_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"

namespace villain {

namespace {

constexpr int size = 256;
constexpr float two_pi = 6.2831853f;

IndexedPicture finish(const Image& image) { return quantise(image, palette(), true, {caption_colour}); }

float saturate(float t) { return std::clamp(t, 0.0f, 1.0f); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }
float smooth(float t) {
  t = saturate(t);
  return t * t * (3 - 2 * t);
}

// Copies `part` into `atlas` with its upper left corner at (x, y).
void blit(Image& atlas, const Image& part, int x, int y) {
  for (int j = 0; j < part.height; ++j)
    for (int i = 0; i < part.width; ++i) atlas.at(x + i, y + j) = part.at(i, j);
}

// Runs paint(dx, dy) for the copies of a shape round a w x h tile (a size of
// 0 leaves that direction alone), so what crosses an edge comes back in.
template <typename Paint>
void wrapped(int w, int h, Paint paint) {
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      if ((w == 0 && i != 0) || (h == 0 && j != 0)) continue;
      paint(float(i * w), float(j * h));
    }
}

template <typename Factor>
void shade(Image& image, Factor factor) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.at(x, y) = image.at(x, y) * factor(x, y);
}

// Scan lines: every other row a little darker.
void scan_lines(Image& im, int x0, int y0, int x1, int y1, float dark) {
  for (int y = y0; y < y1; ++y)
    if (y % 2)
      for (int x = x0; x < x1; ++x) im.at(x, y) = im.at(x, y) * dark;
}

const Colour steel{0.15f, 0.17f, 0.22f};
const Colour steel_light{0.36f, 0.4f, 0.5f};
const Colour steel_dark{0.06f, 0.065f, 0.085f};
const Colour crimson{0.62f, 0.06f, 0.1f};
const Colour teal{0.2f, 0.85f, 0.85f};
const Colour green{0.25f, 0.85f, 0.3f};
const Colour amber{1.0f, 0.62f, 0.15f};
const Colour gold{0.85f, 0.62f, 0.22f};
const Colour cold_light{0.75f, 0.88f, 1.0f};

// A raised steel panel: lit along its top and left edges, shadowed along its
// bottom and right, with a little grain.
void plate(Image& im, int x0, int y0, int x1, int y1, Colour c, uint32_t seed) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const float grain = tiled_fbm(float(x) / im.width, float(y) / im.height, 16, 3, 0.5f, seed);
      Colour k = c * (0.92f + 0.16f * grain);
      if (y == y0 || x == x0) k = k * 1.6f;
      if (y == y1 - 1 || x == x1 - 1) k = k * 0.45f;
      im.at(x, y) = k;
    }
}

// A lamp: a coloured disc with a bright middle and a soft halo.
void lamp(Image& im, float cx, float cy, float r, Colour c, float bright = 1) {
  add_glow(im, cx, cy, r * 2.6f, c, 0.35f * bright);
  fill_disc(im, cx, cy, r, c * (0.75f * bright));
  fill_disc(im, cx - 0.25f * r, cy - 0.25f * r, r * 0.45f, mix(c, Colour{1, 1, 1}, 0.6f) * bright);
}

// ---------------------------------------------------------------------------
// vlroom.gif

// The wall's bay, 128 x 128, ceiling at the top: a cornice with a cold cove
// light, a header of amber lamps, two cabinets (dials and meters on the
// left, a grille round a glowing tube on the right) over plain lower doors
// with a crimson warning stripe, and a skirting with a dim red floor light.
// Pilasters stand at the picture's edges and its middle, so it repeats.
Image wall_bay() {
  const int n = 128;
  Image im(n, n, steel_dark);
  // Cornice and header.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < n; ++x) im.at(x, y) = steel_dark * (0.8f + 0.1f * y);
  for (int x = 0; x < n; ++x) {
    im.at(x, 5) = cold_light * 0.55f;
    im.at(x, 6) = cold_light * 0.25f;
  }
  plate(im, 0, 7, n, 19, steel * 0.8f, 201);
  for (int i = 0; i < 16; ++i) {
    const bool lit = (i * 7) % 5 != 0;
    lamp(im, 4 + 8.0f * i, 13, 1.5f, i % 4 == 3 ? crimson * 1.5f : amber, lit ? 0.9f : 0.25f);
  }
  // The left cabinet: three dials, a bank of level meters, rows of buttons.
  plate(im, 5, 21, 59, 83, steel, 202);
  for (int i = 0; i < 3; ++i) {
    const float cx = 16 + 16.0f * i, cy = 31;
    fill_disc(im, cx, cy, 6.5f, steel_dark);
    fill_disc(im, cx, cy, 5.2f, Colour{0.32f, 0.42f, 0.42f});
    fill_ring(im, cx, cy, 4.2f, 0.6f, steel_dark * 2, 0.8f);
    const float a = 0.8f + 1.1f * i;
    draw_line(im, cx, cy, cx + 4.2f * std::cos(a + 2.4f), cy - 4.2f * std::sin(a + 2.4f), 0.9f,
              crimson * 1.4f);
    fill_disc(im, cx, cy, 0.9f, steel_dark);
  }
  fill_rect(im, 9, 41, 55, 59, steel_dark * 0.8f);
  for (int i = 0; i < 7; ++i) {
    const float h = 4 + float((i * 11 + 5) % 13);
    const float x = 11 + 6.3f * i;
    for (int y = 0; y < int(h); ++y) {
      const Colour c = y > 13 ? crimson * 1.5f : (y > 9 ? amber : green);
      fill_rect(im, x, 57.5f - y, x + 4, 58.3f - y, c * 0.8f);
    }
  }
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 6; ++i) {
      const Colour c = (row + i) % 3 == 0 ? crimson * 1.3f : ((row * 2 + i) % 4 == 1 ? green : steel_light);
      fill_rect(im, 11 + 7.5f * i, 63 + 6.5f * row, 16 + 7.5f * i, 67 + 6.5f * row, c * 0.7f, 1, 1);
    }
  // The right cabinet: slats of a grille round a glowing tube.
  plate(im, 69, 21, 123, 83, steel * 0.85f, 203);
  for (int y = 25; y < 80; y += 4) fill_rect(im, 73, float(y), 119, float(y) + 2, steel_dark * 0.7f);
  fill_rect(im, 94, 23, 98, 81, steel_dark * 0.5f, 1, 2);
  for (int y = 25; y < 79; ++y)
    for (int x = 92; x < 100; ++x) {
      const float d = std::fabs(x + 0.5f - 96) / 1.4f;
      im.at(x, y) = im.at(x, y) + teal * (0.22f * std::exp(-d * d));
    }
  // Lower doors with handles and a warning stripe.
  for (int y = 84; y < 88; ++y)
    for (int x = 0; x < n; ++x) im.at(x, y) = ((x + y) / 4) % 2 ? crimson * 0.7f : steel_dark * 0.8f;
  for (int d = 0; d < 4; ++d) {
    const int x0 = d < 2 ? 6 + 27 * d : 70 + 27 * (d - 2);
    plate(im, x0, 90, x0 + 25, 112, steel * 0.75f, 204 + uint32_t(d));
    fill_rect(im, x0 + 20.0f, 98, x0 + 22.0f, 105, steel_light * 0.8f, 1, 1);
  }
  // Skirting and the floor light.
  for (int y = 113; y < n; ++y)
    for (int x = 0; x < n; ++x) im.at(x, y) = steel_dark * (y < 115 ? 1.4f : 0.7f);
  for (int x = 0; x < n; ++x) im.at(x, 121) = crimson * 0.8f;
  // Pilasters: at the edges (wrapping) and in the middle.
  for (int centre : {0, 64}) {
    for (int dx = -5; dx < 5; ++dx) {
      const int x = (centre + dx + n) % n;
      for (int y = 7; y < 113; ++y) {
        const float across = (dx + 0.5f) / 5;
        Colour c = steel * (0.5f + 0.5f * std::sqrt(std::max(0.0f, 1 - across * across)));
        if (dx == -5 || dx == 4) c = steel_dark * 0.5f;
        im.at(x, y) = c;
      }
    }
    // Rivets down the pilaster.
    for (int y = 12; y < 112; y += 10)
      wrapped(n, 0, [&](float ox, float) { fill_disc(im, centre + ox, float(y), 0.9f, steel_light * 0.9f); });
  }
  // Darker towards the floor and the ceiling: the room's light is at the
  // instruments' height.
  shade(im, [&](int, int y) { return 0.7f + 0.4f * std::sin(3.14159f * saturate((y - 4) / 120.0f)); });
  return im;
}

// The desk's parts, 128 x 128 in all (see villain_pictures.h).
Image desk_parts() {
  const int n = 128;
  Image im(n, n, steel_dark);
  // The apron (rows 0..39): dark ribbed panelling.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < n; ++x) {
      const float rib = 0.85f + 0.15f * std::sin(two_pi * x / 8);
      im.at(x, y) = steel_dark * (1.1f * rib * (1 - 0.012f * y));
    }
  // A lit top edge, a row of glowing readouts, a thin crimson light under
  // them; the rest is left plain, for the captions run over it.
  for (int x = 0; x < n; ++x) {
    im.at(x, 0) = steel_light;
    im.at(x, 1) = steel * 1.2f;
    im.at(x, 2) = steel_dark * 0.4f;
    im.at(x, 4) = crimson * 1.1f;
    im.at(x, 5) = crimson * 0.4f;
  }
  for (int i = 0; i < 21; ++i) {
    const Colour c = i % 5 == 2 ? amber : (i % 3 == 0 ? green : teal);
    const float x0 = 1 + 6.0f * i, length = 2 + float((i * 7) % 3);
    fill_rect(im, x0, 2, x0 + length, 3, c * 0.6f);
  }
  // The deck (rows 40..87, his edge at the bottom): two screens of traces,
  // a Gem readout, rows of buttons, a padded rest.
  plate(im, 0, 40, n, 88, steel * 0.8f, 211);
  for (int s = 0; s < 2; ++s) {
    const float x0 = s == 0 ? 6.0f : 86.0f;
    fill_rect(im, x0, 44, x0 + 36, 60, steel_dark * 0.5f, 1, 1);
    fill_rect(im, x0 + 1.5f, 45.5f, x0 + 34.5f, 58.5f, Colour{0.02f, 0.1f, 0.05f});
    for (int x = 0; x < 32; ++x) {
      const float t = float(x) / 32;
      const float y = 52 + 4 * std::sin(two_pi * (2 * t + 0.3f * s)) * (s ? 0.7f : 1);
      fill_disc(im, x0 + 2 + x, y, 0.7f, green * 0.9f);
    }
  }
  fill_rect(im, 48, 43, 80, 61, steel_dark * 0.6f, 1, 2);
  fill_polygon(im, {{64, 45}, {74, 52}, {64, 59}, {54, 52}}, teal * 0.85f);
  fill_polygon(im, {{64, 48}, {69, 52}, {64, 56}, {59, 52}}, teal * 0.4f);
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 14; ++i) {
      const int k = (i * 5 + row * 3) % 7;
      const Colour c = k == 0   ? crimson * 1.5f
                       : k == 1 ? amber
                       : k == 2 ? green
                       : k == 3 ? teal * 0.7f
                                : steel_light * 0.6f;
      fill_rect(im, 4 + 8.7f * i, 65 + 5.5f * row, 9.5f + 8.7f * i, 68.5f + 5.5f * row, c * 0.8f, 1, 1);
    }
  for (int y = 82; y < 88; ++y)
    for (int x = 0; x < n; ++x) im.at(x, y) = steel_dark * (y == 82 ? 2.5f : 1.1f);
  // The kick panel (rows 88..111): dark, a thin crimson line at the top.
  plate(im, 0, 88, n, 112, steel_dark * 1.2f, 212);
  for (int x = 0; x < n; ++x) im.at(x, 90) = crimson * 0.6f;
  // An end (64 x 16) and the lip (64 x 16).
  plate(im, 0, 112, 64, 128, steel * 0.7f, 213);
  for (int y = 112; y < 128; ++y)
    for (int x = 64; x < n; ++x) im.at(x, y) = mix(steel_light * 1.2f, steel, (y - 112) / 16.0f);
  return im;
}

// The floor's deck plates, 128 x 128, four to the picture: dark, with
// diamond treads and bolted seams.
Image deck_plates() {
  const int n = 128;
  Image im(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int ex = std::min(x % 64, 63 - x % 64), ey = std::min(y % 64, 63 - y % 64);
      const float grain = tiled_fbm(float(x) / n, float(y) / n, 8, 3, 0.5f, 221);
      Colour c = steel * (0.55f + 0.1f * grain);
      // Treads: short diagonal bars in a staggered grid.
      const int tx = (x + 2 * (y / 6 % 2) * 3) % 6, ty = y % 6;
      if ((tx == ty || tx == ty + 1) && ty < 4) c = c * 1.35f;
      if (std::min(ex, ey) < 1)
        c = steel_dark * 0.4f;
      else if (std::min(ex, ey) < 2)
        c = c * 1.3f;
      im.at(x, y) = c;
    }
  for (int cx : {4, 60, 68, 124})
    for (int cy : {4, 60, 68, 124}) fill_disc(im, float(cx), float(cy), 1.1f, steel_light * 0.6f);
  return im;
}

// The ceiling, 128 x 64: dark coffers with a cold light strip along the middle.
Image ceiling_coffer() {
  Image im(128, 64);
  plate(im, 0, 0, 128, 64, steel_dark * 1.3f, 231);
  plate(im, 6, 6, 122, 58, steel_dark * 0.9f, 232);
  for (int y = 26; y < 38; ++y)
    for (int x = 0; x < 128; ++x) {
      const float d = std::fabs(y + 0.5f - 32) / 4;
      im.at(x, y) = im.at(x, y) + cold_light * (0.75f * std::exp(-d * d));
    }
  return im;
}

// The cradle's gunmetal (64 x 64, v up: the foot at the bottom, the cup at
// the top) and its claws (64 x 64, dark bronze to teal-lit tips at the top).
Image cradle_metal() {
  Image im(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float v = 1 - (y + 0.5f) / 64;
      const float facet = 0.75f + 0.3f * std::fabs(std::sin(3.14159f * 8 * x / 64.0f));
      Colour c = steel * (facet * (0.7f + 0.5f * v));
      if (v > 0.18f && v < 0.22f) c = crimson * 1.2f;
      if (v > 0.78f && v < 0.82f) c = gold;
      if (v > 0.9f) c = mix(steel_light, teal, (v - 0.9f) * 6);
      im.at(x, y) = c;
    }
  return im;
}

Image claws() {
  Image im(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float v = 1 - (y + 0.5f) / 64;
      const float ridge = 0.6f + 0.5f * std::sin(3.14159f * x / 64);
      im.at(x, y) =
          mix(gold * (0.95f * ridge), mix(gold, teal, 0.6f) * (1.1f * ridge), smooth((v - 0.5f) / 0.45f));
    }
  return im;
}

// ---------------------------------------------------------------------------
// vlglow.gif

// The Gem's facets, 128 x 128: cells round jittered points, each its own
// shade of teal, bright glints where facets meet (as in the temple).
Image gem_facets() {
  constexpr int n = 128, cells = 5;
  Point centres[cells][cells];
  float shade_of[cells][cells];
  Random chance(241);
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      centres[j][i] = {(i + chance.range(0.15f, 0.85f)) * n / cells,
                       (j + chance.range(0.15f, 0.85f)) * n / cells};
      shade_of[j][i] = chance.range(0.35f, 1.0f);
    }
  Image im(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      float d1 = 1e9f, d2 = 1e9f, s = 0;
      for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
          for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
              const float d = std::hypot(px - centres[j][i].x - ox * n, py - centres[j][i].y - oy * n);
              if (d < d1) {
                d2 = d1;
                d1 = d;
                s = shade_of[j][i];
              } else if (d < d2) {
                d2 = d;
              }
            }
      const float edge = saturate(1 - (d2 - d1) / 3);
      Colour c =
          Colour{0.12f, 0.62f, 0.66f} * (0.45f + 0.8f * s) + Colour{0.05f, 0.12f, 0.12f} * (1 - d1 / 16);
      im.at(x, y) = mix(c, Colour{0.85f, 1, 1}, edge * 0.8f);
    }
  for (int s = 0; s < 5; ++s)
    add_glow(im, chance.range(12, 116), chance.range(12, 116), 8, Colour{0.8f, 1, 1}, 0.8f);
  return im;
}

// A monitor's frame round a w x h picture: dark steel, a lit inner edge.
void bezel(Image& im, int w, int h, int border) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int e = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
      if (e >= border) continue;
      Colour c = steel * 0.8f;
      if (e == 0) c = steel_dark * 0.6f;
      if (e == border - 1) c = steel_dark * 0.3f;
      if (e == 1 && (y < h / 2)) c = steel_light * 0.8f;
      im.at(x, y) = c;
    }
}

// The big screen, 128 x 96: Zephra's emblem (the eight-pointed star) on a
// grid, his cross-hairs on it, and bars of its power draining into the red.
Image plot_screen() {
  const int w = 128, h = 96;
  Image im(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Colour c = Colour{0.02f, 0.07f, 0.08f} * (1 + 0.4f * (1 - std::fabs(y - 48.0f) / 48));
      if (x % 12 == 0 || y % 12 == 0) c = c + teal * 0.12f;
      im.at(x, y) = c;
    }
  // The emblem: two squares, one turned by 45 degrees, drawn as outlines.
  const float cx = 46, cy = 48, r = 25;
  for (int k = 0; k < 8; ++k) {
    const float a0 = two_pi * k / 8, a1 = two_pi * (k + 2) / 8;
    draw_line(im, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1),
              1.4f, teal * 0.9f);
  }
  fill_disc(im, cx, cy, 6, teal * 0.5f);
  add_glow(im, cx, cy, 20, teal, 0.35f);
  // The cross-hairs.
  fill_ring(im, cx, cy, 16, 1.3f, crimson * 1.6f);
  for (int k = 0; k < 4; ++k) {
    const float a = two_pi * k / 4;
    draw_line(im, cx + 10 * std::cos(a), cy + 10 * std::sin(a), cx + 31 * std::cos(a), cy + 31 * std::sin(a),
              1.3f, crimson * 1.6f);
  }
  // Power bars, shorter and redder down the screen.
  for (int i = 0; i < 6; ++i) {
    const float y = 18 + 11.0f * i, length = 30 - 4.5f * i;
    const Colour c = i < 2 ? teal : (i < 4 ? amber : crimson * 1.6f);
    fill_rect(im, 84, y, 84 + length, y + 6, c * 0.85f);
    fill_rect(im, 84 + length, y, 116, y + 6, c * 0.15f);
  }
  scan_lines(im, 0, 0, w, h, 0.8f);
  bezel(im, w, h, 5);
  return im;
}

// The light round the Gem, 32 x 32: white-teal in the middle fading to dark.
Image burst() {
  Image im(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const float d = std::hypot(x + 0.5f - 16, y + 0.5f - 16) / 16;
      im.at(x, y) = mix(Colour{0.9f, 1, 1}, teal, smooth(d * 1.6f)) * (1 - smooth((d - 0.5f) * 2) * 0.85f);
    }
  return im;
}

Image lamp_tile(Colour c) {
  Image im(16, 16, steel_dark);
  fill_disc(im, 8, 8, 7, steel * 0.6f);
  lamp(im, 8, 8, 4.5f, c, 1.1f);
  return im;
}

// A small screen of traces, 64 x 32.
Image trace_screen() {
  Image im(64, 32, Colour{0.02f, 0.08f, 0.04f});
  for (int x = 3; x < 61; ++x) {
    const float t = x / 64.0f;
    fill_disc(im, float(x), 12 + 5 * std::sin(two_pi * 3 * t) * std::sin(two_pi * t), 0.8f, green);
    fill_disc(im, float(x), 22 + 3 * std::sin(two_pi * 5 * t + 1), 0.7f, amber * 0.9f);
  }
  scan_lines(im, 0, 0, 64, 32, 0.75f);
  bezel(im, 64, 32, 3);
  return im;
}

// The screen that watches the bridge, 256 x 128, seen close: dusk over a
// chasm between two cliffs, the rope bridge sagging across it, and half way
// over a figure with a staff, dark against the bright sky low down, in the
// red brackets of a target; a recording lamp and readings at the top.
Image bridge_screen() {
  const int w = 256, h = 128;
  Image im(w, h);
  // Sky: deep at the top, pale towards the horizon; below the far hills,
  // the chasm's depth going to black.
  const float horizon = 86;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Colour c = mix(Colour{0.1f, 0.16f, 0.3f}, Colour{0.68f, 0.76f, 0.8f}, smooth(y / horizon));
      if (y > horizon)
        c = mix(Colour{0.2f, 0.24f, 0.3f}, Colour{0.01f, 0.01f, 0.02f}, smooth((y - horizon) / 26));
      im.at(x, y) = c;
    }
  // The chasm's far side: a dark ridge just under the bridge, falling away
  // into the depth.
  for (int x = 0; x < w; ++x) {
    const float top = horizon - 2 - 3 * (0.5f + 0.5f * std::sin(x * 0.05f + 1)) - 1.5f * std::sin(x * 0.17f);
    for (int y = int(top); y < h; ++y) {
      const float down = saturate((y - top) / 30);
      im.at(x, y) = mix(steel * 1.2f, Colour{0.01f, 0.01f, 0.02f}, smooth(down));
    }
  }
  // The cliffs: rock in strata, their tops where the bridge is tied.
  auto cliff = [&](float edge_top, float lip_x, bool left) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float fy = y - edge_top;
        if (fy < 0) continue;
        // The face leans out a little below the top, then falls away.
        const float face = lip_x + (left ? -1 : 1) * (fy * 0.3f - 3 * std::sin(fy * 0.2f));
        if (left ? x > face : x < face) continue;
        const float strata = 0.8f + 0.2f * std::sin(y * 0.9f + 0.3f * std::sin(x * 0.2f));
        const float depth = 1 - 0.6f * saturate(fy / 50);
        im.at(x, y) = Colour{0.36f, 0.24f, 0.14f} * (strata * depth);
      }
    // Grass along the top.
    for (int x = 0; x < w; ++x)
      if (left ? x <= lip_x : x >= lip_x)
        fill_rect(im, float(x), edge_top - 1.5f, x + 1.0f, edge_top + 1, green * 0.35f);
  };
  const float left_lip = 44, right_lip = 212, left_top = 70, right_top = 66;
  cliff(left_top, left_lip, true);
  cliff(right_top, right_lip, false);
  // The bridge: the deck sagging between the lips, planks across it, hand
  // ropes above with their hangers, a post at each end.
  const float sag = 12, rope = 11;
  auto deck_y = [&](float x) {
    const float t = (x - left_lip) / (right_lip - left_lip);
    return lerp(left_top, right_top, t) + sag * 4 * t * (1 - t);
  };
  const Colour wood{0.22f, 0.14f, 0.08f}, rope_colour{0.3f, 0.22f, 0.14f};
  for (float x = left_lip; x < right_lip; x += 0.5f) {
    fill_disc(im, x, deck_y(x), 1.1f, wood);
    fill_disc(im, x, deck_y(x) - rope, 0.6f, rope_colour);
  }
  for (float x = left_lip + 2; x < right_lip - 1; x += 4) {
    const float y = deck_y(x);
    draw_line(im, x, y - 1.8f, x, y + 1.8f, 1.3f, Colour{0.4f, 0.27f, 0.15f});
  }
  for (float x = left_lip + 5; x < right_lip; x += 9)
    draw_line(im, x, deck_y(x) - rope, x, deck_y(x), 0.5f, rope_colour, 0.8f);
  for (float x : {left_lip - 1, right_lip + 1}) {
    const float y = x < 128 ? left_top : right_top;
    fill_rect(im, x - 1.5f, y - rope - 3, x + 1.5f, y + 1, Colour{0.25f, 0.16f, 0.09f});
  }
  // Orsk, half way across, striding: dark against the pale sky, his tunic
  // green, his staff upright in his right hand, his head over the rope.
  const float fx = 118, fy = deck_y(fx) - 1;
  const Colour body{0.05f, 0.06f, 0.05f};
  draw_line(im, fx - 0.5f, fy - 9, fx - 4, fy, 2.2f, body);  // legs, a stride
  draw_line(im, fx + 0.5f, fy - 9, fx + 3.5f, fy, 2.2f, body);
  fill_polygon(im, {{fx - 3.6f, fy - 8}, {fx + 3.6f, fy - 8}, {fx + 3.2f, fy - 19}, {fx - 3.2f, fy - 19}},
               green * 0.5f);
  fill_rect(im, fx - 3.6f, fy - 12, fx + 3.6f, fy - 11, amber * 0.5f);               // the belt
  fill_disc(im, fx, fy - 22.5f, 3, Colour{0.32f, 0.2f, 0.13f});                      // the head
  fill_disc(im, fx - 0.6f, fy - 24, 2.2f, Colour{0.14f, 0.08f, 0.05f});              // hair
  draw_line(im, fx - 3, fy - 18, fx - 6, fy - 10, 1.8f, body);                       // an arm swinging
  draw_line(im, fx + 3, fy - 18, fx + 6.5f, fy - 13, 1.8f, body);                    // the other to the staff
  draw_line(im, fx + 7, fy + 1, fx + 7, fy - 30, 1.5f, Colour{0.38f, 0.24f, 0.1f});  // the staff
  // The target's brackets round him.
  const float bx0 = fx - 14, bx1 = fx + 16, by0 = fy - 35, by1 = fy + 5, leg = 7;
  const Colour red = crimson * 1.7f;
  for (const auto& [x, y, sx, sy] :
       {std::array<float, 4>{bx0, by0, 1, 1}, {bx1, by0, -1, 1}, {bx0, by1, 1, -1}, {bx1, by1, -1, -1}}) {
    draw_line(im, x, y, x + sx * leg, y, 1.5f, red);
    draw_line(im, x, y, x, y + sy * leg, 1.5f, red);
  }
  draw_line(im, fx + 1, by0 - 6, fx + 1, by0 - 1, 1.3f, red);
  draw_line(im, fx + 1, by1 + 1, fx + 1, by1 + 6, 1.3f, red);
  // A recording lamp and a line of readings at the top.
  lamp(im, 16, 14, 2.6f, crimson * 1.6f);
  for (int i = 0; i < 7; ++i) fill_rect(im, 24 + 5.0f * i, 12.5f, 27.5f + 5.0f * i, 15.5f, teal * 0.6f);
  fill_rect(im, 200, 12.5f, 240, 15.5f, teal * 0.4f);
  scan_lines(im, 0, 0, w, h, 0.85f);
  // Darker towards the corners, as on a curved tube.
  shade(im, [&](int x, int y) {
    const float dx = (x + 0.5f - w / 2.0f) / (w / 2.0f), dy = (y + 0.5f - h / 2.0f) / (h / 2.0f);
    return 1 - 0.35f * (dx * dx * dx * dx + dy * dy * dy * dy);
  });
  bezel(im, w, h, 6);
  return im;
}

// ---------------------------------------------------------------------------
// vlcoat.gif: u once round each part (the front at u 0.5, x 128), v up the
// figure from the soles (the bottom row) to the collar (the top rows).

Image coat_cloth() {
  Image im(size, size);
  const Colour black{0.11f, 0.1f, 0.125f};
  const Colour charcoal{0.2f, 0.19f, 0.22f};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size, v = 1 - (y + 0.5f) / size;
      const float grain = tiled_fbm(u, v, 8, 3, 0.5f, 251);
      const float front = std::fabs(u - 0.5f) * size;  // texels from the front's middle
      // Folds, their ridges catching a sheen as black leather does.
      const float wave = std::sin(two_pi * (5 * u + 0.1f * tiled_noise(u * 4, v * 4, 4, 4, 252)));
      const float fold = 0.75f + 0.25f * wave + 0.6f * std::pow(std::max(0.0f, wave), 8.0f);
      Colour c = black * (fold * (0.9f + 0.2f * grain));
      if (v < 0.05f) {
        // Boots: black, polished along the toe.
        c = black * 0.8f +
            steel_light * (0.35f * std::pow(std::max(0.0f, std::cos(two_pi * (u - 0.5f))), 6.0f));
      } else if (v < 0.14f) {
        c = charcoal * (0.9f + 0.15f * grain);  // trousers under the hem
      } else if (v < 0.55f) {
        // The skirts: a crimson hem and the crimson edges of the opening.
        if (v < 0.16f) c = crimson * (0.75f + 0.2f * fold);
        if (front < 2)
          c = black * 0.4f;
        else if (front < 5)
          c = crimson * 0.85f;
      } else if (v < 0.59f) {
        // The belt, a gold buckle at the front.
        c = charcoal * 0.7f;
        if (v > 0.565f && v < 0.575f) c = crimson * 0.6f;
        if (front < 5) c = gold * (0.8f + 0.3f * (v - 0.55f) / 0.04f);
      } else if (v < 0.845f) {
        // The chest: lapels in crimson closing down to the belt in a V over
        // a dark waistcoat, gold clasps, and gold-edged shoulders.
        const float lapel = lerp(3, 26, saturate((v - 0.59f) / 0.2f));
        if (front < lapel - 5) {
          c = charcoal * (0.75f + 0.2f * grain);
          if (std::fmod(v * 100, 4.0f) < 1.4f && front < 2) c = gold;
        } else if (front < lapel) {
          c = crimson * (0.7f + 0.4f * (front - lapel + 5) / 5);
        }
        // The shoulders' gold edge, on the shoulders only (round the sides).
        if (v > 0.755f && v < 0.775f && front > 34 && front < 94) c = gold * 0.8f;
        if (v > 0.775f && v < 0.8f) c = black * 1.4f;
        if (v > 0.69f && v < 0.725f && std::fabs(x + 0.5f - 140) < 2.5f)
          c = teal * 0.8f;  // the Gem's sign he wears
      } else if (v < 0.862f) {
        c = black * 0.7f;
      } else {
        // The collar: its outside ribbed black (u 0..0.5), its lining crimson
        // and brightest at the rim (u 0.5..1), both rimmed in gold.
        const float up = saturate((v - 0.865f) / 0.12f);
        const float rib = 0.75f + 0.25f * std::sin(two_pi * 12 * u);
        c = u < 0.5f ? black * (rib * (0.9f + 0.4f * up)) : crimson * (rib * (0.55f + 0.75f * up));
        if (up > 0.9f) c = gold * 1.1f;
      }
      im.at(x, y) = c;
    }
  return im;
}

// ---------------------------------------------------------------------------
// vlskin.gif: the gaunt head, u once round (the face in the middle), v from
// the neck's foot (row 192) to the crown (row 0); the hands below.

Image gaunt_skin() {
  Image im(size, size);
  const Colour skin{0.74f, 0.71f, 0.6f};
  const Colour hair{0.05f, 0.045f, 0.05f};
  auto row = [](float v) { return (1 - v) * size; };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size, v = 1 - (y + 0.5f) / size;
      const float round = 0.72f + 0.28f * std::cos(two_pi * (u - 0.5f));  // lit from the front
      const float grain = tiled_fbm(u, v, 8, 3, 0.5f, 261);
      Colour c = skin * (round * (0.93f + 0.1f * grain));
      // Hollow cheeks under the cheekbones, beside the mouth.
      const float side = std::fabs(u - 0.5f) * size;
      const float hollow =
          std::exp(-std::pow((side - 21) / 9, 2.0f)) * std::exp(-std::pow((v - 0.59f) / 0.06f, 2.0f));
      c = c * (1 - 0.3f * hollow);
      // Shadow under the jaw, on the neck.
      if (v < 0.47f && v > 0.25f) c = c * (0.62f + 0.3f * saturate((0.47f - v) / 0.2f));
      // A sheen on the bald crown.
      if (v > 0.9f)
        c = c + Colour{0.12f, 0.12f, 0.1f} * (std::max(0.0f, std::cos(two_pi * (u - 0.5f))) * (v - 0.9f) * 8);
      im.at(x, y) = c;
    }
  const float cx = 128;
  // Dark hair cropped close round the back of the head, below the crown.
  for (int y = int(row(0.8f)); y < int(row(0.56f)); ++y)
    for (int x = 0; x < size; ++x) {
      const float side = std::fabs(x + 0.5f - cx);
      const float v = 1 - (y + 0.5f) / size;
      const float reach = 80 - 10 * saturate((0.8f - v) / 0.2f);  // behind the ears
      if (side > reach) im.at(x, y) = mix(im.at(x, y), hair, 0.85f);
    }
  // Ears at the sides.
  for (float ex : {cx - 64, cx + 64}) {
    fill_rect(im, ex - 5, row(0.8f), ex + 5, row(0.64f), skin * 0.7f, 1, 4);
    fill_rect(im, ex - 2.5f, row(0.77f), ex + 2.5f, row(0.67f), skin * 0.45f, 1, 2);
  }
  // Heavy brows slanting down to the nose, deep sockets, narrow red eyes.
  for (int s = -1; s <= 1; s += 2) {
    const float ex = cx + s * 11.0f, ey = row(0.755f);
    fill_polygon(im,
                 {{cx + s * 3.0f, row(0.775f)},
                  {cx + s * 22.0f, row(0.835f)},
                  {cx + s * 22.0f, row(0.81f)},
                  {cx + s * 3.0f, row(0.755f)}},
                 hair);
    fill_rect(im, ex - 8, ey - 4, ex + 8, ey + 6, skin * 0.32f, 1, 3);
    fill_polygon(im, {{ex - 6.5f, ey + 1}, {ex, ey - 2.2f}, {ex + 6.5f, ey + 0.5f}, {ex, ey + 3}},
                 Colour{0.85f, 0.8f, 0.7f});
    fill_disc(im, ex + s * 0.5f, ey + 0.4f, 2.4f, Colour{1.0f, 0.12f, 0.08f});
    fill_disc(im, ex + s * 0.5f, ey + 0.4f, 0.8f, Colour{0.1f, 0.0f, 0.0f});
  }
  // A long, thin nose.
  fill_rect(im, cx - 2.5f, row(0.75f), cx + 2.5f, row(0.6f), skin * 1.12f, 1, 1);
  fill_rect(im, cx - 6, row(0.6f), cx + 6, row(0.585f), skin * 0.5f, 1, 2);
  // A thin mouth in a sneer (one corner up), a moustache drooping past its
  // corners, and a pointed black beard from under the lip to the chin's tip.
  const Colour lips{0.3f, 0.07f, 0.08f};
  draw_line(im, cx - 9, row(0.546f), cx + 3, row(0.542f), 1.5f, lips);
  draw_line(im, cx + 3, row(0.542f), cx + 10, row(0.558f), 1.5f, lips);
  for (int s = -1; s <= 1; s += 2) {
    draw_line(im, cx + s * 1.0f, row(0.575f), cx + s * 9.0f, row(0.562f), 1.6f, hair);
    draw_line(im, cx + s * 9.0f, row(0.562f), cx + s * 12.0f, row(0.5f), 1.5f, hair);
  }
  fill_polygon(
      im,
      {{cx - 5.5f, row(0.528f)}, {cx + 5.5f, row(0.528f)}, {cx + 1.2f, row(0.42f)}, {cx - 1.2f, row(0.42f)}},
      hair);
  // His mark on the brow: a small crimson triangle pointing down.
  fill_polygon(im, {{cx - 4, row(0.875f)}, {cx + 4, row(0.875f)}, {cx, row(0.85f)}}, crimson * 1.3f);
  // The hands: long pale fingers' lines on the skin.
  for (int y = 200; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float grain = tiled_fbm(x / 256.0f, y / 256.0f, 8, 3, 0.5f, 262);
      Colour c = skin * (0.85f + 0.1f * grain);
      if (y > 236 && x % 16 < 2) c = c * 0.7f;  // between the fingers
      im.at(x, y) = c;
    }
  return im;
}

}  // namespace

std::vector<Rgb> palette() {
  return build_palette({{215, 0.32f, 48},  // steel: the room
                        {350, 0.85f, 32},  // crimson: his colours, warnings
                        {180, 0.85f, 34},  // teal: the Gem and its light
                        {125, 0.7f, 24},   // green: instruments
                        {35, 0.85f, 28},   // amber: lamps, gold, rock
                        {45, 0.2f, 28},    // pale skin
                        {0, 0, 30},        // greys: his coat
                        {265, 0.4f, 24}},  // violet shadows
                       {{caption_colour, {255, 232, 180}}});
}

Image room_atlas() {
  Image atlas(size, size);
  blit(atlas, wall_bay(), 0, 0);
  blit(atlas, desk_parts(), 128, 0);
  blit(atlas, deck_plates(), 0, 128);
  blit(atlas, ceiling_coffer(), 128, 128);
  blit(atlas, cradle_metal(), 128, 192);
  blit(atlas, claws(), 192, 192);
  return atlas;
}

Image glow_atlas() {
  Image atlas(size, size);
  blit(atlas, gem_facets(), 0, 0);
  blit(atlas, plot_screen(), 128, 0);
  blit(atlas, burst(), 128, 96);
  blit(atlas, lamp_tile(crimson * 1.6f), 160, 96);
  blit(atlas, lamp_tile(amber), 176, 96);
  blit(atlas, lamp_tile(green), 160, 112);
  blit(atlas, lamp_tile(teal), 176, 112);
  blit(atlas, trace_screen(), 192, 96);
  blit(atlas, bridge_screen(), 0, 128);
  return atlas;
}

IndexedPicture room_picture() { return finish(room_atlas()); }
IndexedPicture glow_picture() { return finish(glow_atlas()); }

Image coat_image() { return coat_cloth(); }
Image face_image() { return gaunt_skin(); }
IndexedPicture coat_picture() { return finish(coat_image()); }
IndexedPicture skin_picture() { return finish(face_image()); }

ControlRoomStyle room_style() {
  ControlRoomStyle s;
  s.wall = wall_part;
  s.floor = floor_part;
  s.ceiling = ceiling_part;
  s.bay = 120;
  s.floor_tile = 50;
  s.ceiling_tile = 60;
  s.cell = 40;
  return s;
}

}  // namespace villain
