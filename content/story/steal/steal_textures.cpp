#include "content/story/steal/steal_textures.h"

#include <algorithm>
#include <cmath>

#include "content/kit/palette_kit.h"

namespace {

constexpr int size = 256;
constexpr float two_pi = 6.28318530718f;

const Colour sandstone{0.62f, 0.49f, 0.31f};
const Colour gold{0.93f, 0.72f, 0.24f};
const Colour teal{0.12f, 0.62f, 0.68f};
const Colour ochre{0.62f, 0.24f, 0.12f};
const Colour slate{0.17f, 0.19f, 0.26f};
const Colour deep_blue{0.07f, 0.1f, 0.27f};
const Colour grout{0.07f, 0.06f, 0.05f};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Stone grain that tiles: about 1 with slow blotches and a fine speckle.
float grain(int x, int y, uint32_t seed) {
  const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
  return 1 + 0.12f * tiled_fbm(u, v, 4, 5, 0.55f, seed) +
         0.05f * tiled_noise(u * 64, v * 64, 64, 64, seed + 7);
}

// The shading of a bevelled block x0..x1, y0..y1 (picture rows, light from
// the upper left): a bright rim at the top and left, a dark one at the
// bottom and right, `bevel` pixels wide.
float bevel_shade(float x, float y, float x0, float y0, float x1, float y1, float bevel) {
  const float left = x - x0, top = y - y0, right = x1 - x, bottom = y1 - y;
  float k = 1;
  if (top < bevel && top <= left && top <= right) k = 1.25f - 0.1f * top / bevel;
  if (left < bevel && left < top && left <= bottom) k = 1.15f - 0.05f * left / bevel;
  if (bottom < bevel && bottom < left && bottom < right) k = 0.6f + 0.2f * bottom / bevel;
  if (right < bevel && right < top && right < bottom) k = 0.7f + 0.15f * right / bevel;
  return k;
}

std::vector<Point> shifted(std::vector<Point> corners, float dx, float dy) {
  for (Point& p : corners) p = {p.x + dx, p.y + dy};
  return corners;
}

// A carved and painted shape: a shadow below and right, a lit edge above
// and left, then the paint.
void carve(Image& im, const std::vector<Point>& corners, Colour paint) {
  fill_polygon(im, shifted(corners, 2.5f, 2.5f), Colour{0.1f, 0.07f, 0.05f}, 0.8f);
  fill_polygon(im, shifted(corners, -1.2f, -1.2f), Colour{0.92f, 0.8f, 0.6f}, 0.6f);
  fill_polygon(im, corners, paint);
}

void carve_disc(Image& im, float cx, float cy, float r, Colour paint) {
  fill_disc(im, cx + 2.5f, cy + 2.5f, r, Colour{0.1f, 0.07f, 0.05f}, 0.8f);
  fill_disc(im, cx - 1.2f, cy - 1.2f, r, Colour{0.92f, 0.8f, 0.6f}, 0.6f);
  fill_disc(im, cx, cy, r, paint);
}

void carve_line(Image& im, float x0, float y0, float x1, float y1, float w, Colour paint) {
  draw_line(im, x0 + 2, y0 + 2, x1 + 2, y1 + 2, w, Colour{0.1f, 0.07f, 0.05f}, 0.7f);
  draw_line(im, x0 - 1, y0 - 1, x1 - 1, y1 - 1, w, Colour{0.92f, 0.8f, 0.6f}, 0.5f);
  draw_line(im, x0, y0, x1, y1, w, paint);
}

// Multiplies every pixel by a factor.
template <typename Factor>
void shade(Image& im, Factor factor) {
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) im.at(x, y) = im.at(x, y) * factor(x, y);
}

// Wall rows: the shadowed groove under a cornice, the frieze course with
// its relief panels, the plain lower course.
constexpr int groove_end = 16;
constexpr int frieze_end = 100;
constexpr int course_height = 52;

}  // namespace

std::vector<Rgb> steal_palette() {
  return build_palette({{0, 0, 40},        // greys
                        {34, 0.55f, 64},   // sandstone
                        {44, 0.85f, 36},   // gold
                        {186, 0.85f, 48},  // teal, the Gem
                        {225, 0.75f, 36},  // deep blue, the vault
                        {12, 0.72f, 30}},  // ochre paint
                       {{steal_caption_index, {184, 244, 255}}});
}

Image steal_wall_picture() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Colour c;
      if (y < 3) {
        c = sandstone * (1.2f - 0.1f * y);  // the cornice's lit edge
      } else if (y < groove_end) {
        c = mix(Colour{0.05f, 0.045f, 0.04f}, Colour{0.1f, 0.08f, 0.06f}, (y - 3) / 13.0f);
      } else {
        // The frieze course, then three courses of ashlar; the frieze's
        // blocks meet at 0 and 128, the courses' in turn at 64 and 192.
        const int course = y < frieze_end ? 0 : 1 + (y - frieze_end) / course_height;
        const float y0 =
            course == 0 ? groove_end : static_cast<float>(frieze_end + (course - 1) * course_height);
        const float y1 = course == 0 ? frieze_end : y0 + course_height;
        const int offset = course % 2 ? 64 : 0;
        const int bx = ((x - offset) % 128 + 128) % 128;
        const float x0 = static_cast<float>(x - bx), x1 = x0 + 128;
        const float px = x + 0.5f, py = y + 0.5f;
        const bool joint = bx < 2 || py - y0 < 2;
        c = joint ? grout : sandstone * bevel_shade(px, py, x0 + 2, y0 + 2, x1, y1, 5);
        c = c * (1 - 0.3f * clamp01((py - 190) / 66.0f));  // grime towards the floor
      }
      im.at(x, y) = c;
    }
  }

  // Frieze panels: recessed, each with a carved and painted relief.
  for (int b = 0; b < 2; ++b) {
    const float x0 = b * 128.0f + 10, x1 = b * 128.0f + 120, y0 = groove_end + 7, y1 = frieze_end - 6;
    frame_rect(im, x0, y0, x1, y1, 3, 3, Colour{0.12f, 0.09f, 0.06f}, 0.8f);
    fill_rect(im, x0 + 2, y0 + 2, x1 - 2, y1 - 2, sandstone * 0.82f, 1, 2);
    fill_rect(im, x0 + 2, y1 - 5, x1 - 2, y1 - 2, sandstone * 1.1f, 0.8f);
  }
  // The Gem emblem with its rays.
  const float gx = 64, gy = (groove_end + frieze_end) / 2.0f;
  for (int r = 0; r < 8; ++r) {
    const float a = two_pi * (r + 0.5f) / 8;
    carve_line(im, gx + 18 * std::cos(a), gy + 18 * std::sin(a), gx + 40 * std::cos(a), gy + 26 * std::sin(a),
               3, gold);
  }
  carve(im, {{gx, gy - 27}, {gx + 17, gy}, {gx, gy + 27}, {gx - 17, gy}}, teal);
  fill_polygon(im, {{gx, gy - 20}, {gx + 6, gy - 2}, {gx, gy}, {gx - 7, gy - 3}}, Colour{0.55f, 0.9f, 0.9f});
  fill_polygon(im, {{gx, gy}, {gx + 11, gy}, {gx, gy + 18}}, teal * 0.6f);
  // Two bearers raising their hands to a Gem, painted in ochre.
  const float base = frieze_end - 10.0f;
  for (float fx : {172.0f, 212.0f}) {
    const float toward = fx < 192 ? 1.0f : -1.0f;
    carve_disc(im, fx, base - 52, 6, ochre);
    carve(im, {{fx - 9, base}, {fx + 9, base}, {fx + 5, base - 44}, {fx - 5, base - 44}}, ochre);
    carve_line(im, fx, base - 40, fx + toward * 13, base - 62, 4, ochre);
  }
  carve(im, {{192, base - 78}, {199, base - 70}, {192, base - 62}, {185, base - 70}}, teal);
  carve_line(im, 150, base, 150, base - 76, 3, gold);
  carve_line(im, 234, base, 234, base - 76, 3, gold);

  shade(im, [](int x, int y) { return grain(x, y, 11); });
  return im;
}

Image steal_floor_picture() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int tx = x / 128, ty = y / 128;
      const float x0 = tx * 128.0f, y0 = ty * 128.0f;
      const float px = x + 0.5f, py = y + 0.5f;
      const bool dark_tile = (tx + ty) % 2 == 0;
      const bool joint = px - x0 < 3 || py - y0 < 3;
      const Colour base = dark_tile ? slate : sandstone * 0.56f;
      im.at(x, y) = joint ? grout : base * bevel_shade(px, py, x0 + 3, y0 + 3, x0 + 128, y0 + 128, 6);
    }
  }
  for (int ty = 0; ty < 2; ++ty) {
    for (int tx = 0; tx < 2; ++tx) {
      const float cx = tx * 128.0f + 65.5f, cy = ty * 128.0f + 65.5f;
      if ((tx + ty) % 2 == 0) {
        // Slate: a gold fillet round a teal lozenge.
        frame_rect(im, cx - 46, cy - 46, cx + 46, cy + 46, 2, 2.5f, gold * 0.8f);
        fill_polygon(im, {{cx, cy - 34}, {cx + 34, cy}, {cx, cy + 34}, {cx - 34, cy}}, gold * 0.75f);
        fill_polygon(im, {{cx, cy - 29}, {cx + 29, cy}, {cx, cy + 29}, {cx - 29, cy}}, teal * 0.7f);
        fill_polygon(im, {{cx, cy - 29}, {cx + 29, cy}, {cx, cy}}, teal * 0.85f);
        fill_disc(im, cx, cy, 5, gold * 0.85f);
      } else {
        // Sandstone: a slate ring with a gold eight-pointed star.
        fill_ring(im, cx, cy, 38, 5, slate * 0.8f);
        for (int p = 0; p < 2; ++p) {
          const float a = p * two_pi / 8;
          std::vector<Point> square;
          for (int k = 0; k < 4; ++k)
            square.push_back(
                {cx + 24 * std::cos(a + k * two_pi / 4), cy + 24 * std::sin(a + k * two_pi / 4)});
          fill_polygon(im, square, gold * 0.7f);
        }
        fill_disc(im, cx, cy, 9, ochre * 0.8f);
        for (int k = 0; k < 4; ++k)
          fill_disc(im, tx * 128.0f + 14 + (k % 2) * 103, ty * 128.0f + 14 + (k / 2) * 103, 4, slate * 0.8f);
      }
    }
  }
  // Wear: the polish dulled in patches, a few scratches.
  Random chance(23);
  for (int s = 0; s < 14; ++s) {
    const float x = chance.range(8, 248), y = chance.range(8, 248), a = chance.range(0, two_pi);
    const float l = chance.range(6, 22);
    draw_line(im, x, y, x + l * std::cos(a), y + l * std::sin(a), 1, Colour{0.05f, 0.05f, 0.06f}, 0.35f);
  }
  shade(im, [](int x, int y) { return grain(x, y, 31) * 0.95f; });
  return im;
}

Image steal_ceiling_picture() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int cx = x % 128, cy = y % 128;
      const float px = cx + 0.5f, py = cy + 0.5f;
      Colour c;
      if (px < 16 || py < 16) {
        // The ribs between coffers: sandstone, rounded by their shading.
        const float across = std::min(px < 16 ? px : 99.0f, py < 16 ? py : 99.0f);
        c = sandstone * (0.7f + 0.45f * std::sin(3.14159f * across / 16));
      } else {
        // The coffer: deep blue, shadowed under its upper and left rims.
        const float in_x = px - 16, in_y = py - 16;
        const float rim = std::min(in_x, in_y);
        c = deep_blue * (rim < 10 ? 0.55f + 0.045f * rim : 1.0f);
        if (112 - in_x < 4 || 112 - in_y < 4) c = deep_blue * 1.3f;
      }
      im.at(x, y) = c;
    }
  }
  Random chance(5);
  for (int cyi = 0; cyi < 2; ++cyi) {
    for (int cxi = 0; cxi < 2; ++cxi) {
      const float cx = cxi * 128.0f + 72, cy = cyi * 128.0f + 72;
      // An eight-pointed gold star in the middle of each coffer.
      for (int p = 0; p < 8; ++p) {
        const float a = p * two_pi / 8;
        fill_polygon(im,
                     {{cx + 22 * std::cos(a), cy + 22 * std::sin(a)},
                      {cx + 6 * std::cos(a + 0.4f), cy + 6 * std::sin(a + 0.4f)},
                      {cx, cy},
                      {cx + 6 * std::cos(a - 0.4f), cy + 6 * std::sin(a - 0.4f)}},
                     (p % 2 ? gold * 0.75f : gold));
      }
      fill_disc(im, cx, cy, 4, Colour{1, 0.95f, 0.75f});
      for (int s = 0; s < 7; ++s) {
        const float sx = cxi * 128.0f + chance.range(26, 118), sy = cyi * 128.0f + chance.range(26, 118);
        if (std::hypot(sx - cx, sy - cy) < 30) continue;
        fill_disc(im, sx, sy, chance.range(1.2f, 2.2f), gold * 0.9f);
      }
    }
  }
  shade(im, [](int x, int y) { return grain(x, y, 41); });
  return im;
}

Image steal_gem_picture() {
  // Facets: cells round jittered points (6 x 6, wrapping), each its own shade
  // of teal, with bright glints along the edges where facets meet.
  constexpr int cells = 6;
  Point centres[cells][cells];
  float shade_of[cells][cells];
  Random chance(77);
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      centres[j][i] = {(i + chance.range(0.15f, 0.85f)) * size / cells,
                       (j + chance.range(0.15f, 0.85f)) * size / cells};
      shade_of[j][i] = chance.range(0.35f, 1.0f);
    }
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      float d1 = 1e9f, d2 = 1e9f, s = 0;
      for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
          for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
              const float d = std::hypot(px - centres[j][i].x - ox * size, py - centres[j][i].y - oy * size);
              if (d < d1) {
                d2 = d1;
                d1 = d;
                s = shade_of[j][i];
              } else if (d < d2) {
                d2 = d;
              }
            }
      const float edge = clamp01(1 - (d2 - d1) / 5);
      Colour c = teal * (0.45f + 0.8f * s) + Colour{0.05f, 0.1f, 0.12f} * (1 - d1 / 30);
      c = mix(c, Colour{0.85f, 1, 1}, edge * 0.8f);
      im.at(x, y) = c;
    }
  }
  for (int s = 0; s < 6; ++s) {
    const float x = chance.range(20, 236), y = chance.range(20, 236);
    add_glow(im, x, y, 14, Colour{0.8f, 1, 1}, 0.8f);
  }
  return im;
}

Image steal_light_picture() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
      // Soft streaks running down the shaft, with motes drifting in it.
      const float streak =
          tiled_noise(u * 8, v * 2, 8, 2, 3) * 0.6f + tiled_noise(u * 16, v * 4, 16, 4, 4) * 0.3f;
      const float k = 0.86f + 0.14f * streak;
      im.at(x, y) = Colour{1, 0.9f, 0.66f} * k;
    }
  }
  return im;
}

Image steal_cloak_picture() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
      // Folds falling from the shoulders: a few waves across, bent by noise.
      const float bend = 0.5f * tiled_fbm(u, v, 3, 3, 0.5f, 61);
      const float fold = std::sin(two_pi * (6 * u + bend));
      const float ridge = std::pow(clamp01(fold), 6.0f);
      const float weave = 0.04f * tiled_noise(u * 128, v * 128, 128, 128, 62);
      const float k = 0.55f + 0.3f * fold + 0.55f * ridge + weave;
      im.at(x, y) = Colour{0.22f, 0.2f, 0.27f} * std::max(0.15f, k);
    }
  }
  // A dull gold belt where the figures wear theirs (v near 0.55).
  for (int y = 110; y < 117; ++y)
    for (int x = 0; x < size; ++x) im.at(x, y) = gold * (0.35f + 0.1f * std::sin(two_pi * x / 16));
  return im;
}
