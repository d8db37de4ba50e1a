// "logo.gif": the group's name, "Zephrane", in big bevelled gold letters
// with a violet glow on black, under a small eight-pointed star, the emblem
// of the opening scene. The show decodes it under a black palette and fades
// the palette in, so the picture has its own palette.
#include "content/pictures/logo.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"

namespace {

constexpr int width = 320;
constexpr int height = 200;
constexpr float pi = std::numbers::pi_v<float>;

// Letter cells: w x h pixels, strokes s wide, corners chamfered by c.
constexpr float w = 31;
constexpr float h = 54;
constexpr float s = 8.5f;
constexpr float c = 6;
constexpr float gap = 6.5f;
constexpr float text_top = 102;

const Colour white{1, 1, 1};
const Colour black{0, 0, 0};

using Shape = std::vector<Point>;

Shape rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A rectangle with its right-hand corners chamfered (the bowls of P and R).
Shape bowl(float x0, float y0, float x1, float y1, float chamfer) {
  return {{x0, y0}, {x1 - chamfer, y0}, {x1, y0 + chamfer}, {x1, y1 - chamfer}, {x1 - chamfer, y1}, {x0, y1}};
}

struct Letter {
  std::vector<Shape> solid;  // painted in
  std::vector<Shape> holes;  // then cut out
  std::vector<Shape> over;   // then painted over the holes
};

// The letters of the name, in a cell from (0, 0) to (w, h), y down.
Letter letter(char ch) {
  const float b = h * 0.56f;  // the foot of the bowls of P and R
  const float m = h / 2;      // the middle bars
  switch (ch) {
    case 'Z':
      return {{rect(0, 0, w, s),
               rect(0, h - s, w, h),
               {{w - 1.45f * s, s - 0.5f}, {w, s - 0.5f}, {1.45f * s, h - s + 0.5f}, {0, h - s + 0.5f}}},
              {},
              {}};
    case 'E':
      return {{rect(0, 0, s, h), rect(0, 0, w, s), rect(0, m - s / 2, w * 0.82f, m + s / 2),
               rect(0, h - s, w, h)},
              {},
              {}};
    case 'P':
      return {{bowl(0, 0, w, b, c + 2)}, {bowl(s, s, w - s, b - s, c - 2)}, {rect(0, 0, s, h)}};
    case 'H':
      return {{rect(0, 0, s, h), rect(w - s, 0, w, h), rect(0, m - s / 2, w, m + s / 2)}, {}, {}};
    case 'R':
      return {{bowl(0, 0, w, b, c + 2),
               {{w * 0.38f, b - s}, {w * 0.38f + 1.35f * s, b - s}, {w, h}, {w - 1.35f * s, h}}},
              {bowl(s, s, w - s, b - s, c - 2)},
              {rect(0, 0, s, h)}};
    case 'A':
      return {{{{w / 2 - 0.7f * s, 0}, {w / 2 + 0.7f * s, 0}, {1.4f * s, h}, {0, h}},
               {{w / 2 - 0.7f * s, 0}, {w / 2 + 0.7f * s, 0}, {w, h}, {w - 1.4f * s, h}},
               rect(w * 0.22f, h * 0.62f, w * 0.78f, h * 0.62f + s * 0.85f)},
              {},
              {}};
    case 'N':
      return {{rect(0, 0, s, h), rect(w - s, 0, w, h), {{0, 0}, {1.45f * s, 0}, {w, h}, {w - 1.45f * s, h}}},
              {},
              {}};
    default:
      return {};
  }
}

void paint_letter(Image& mask, char ch, float x0, float y0) {
  auto at = [&](const Shape& shape) {
    Shape moved;
    for (const Point& p : shape) moved.push_back({p.x + x0, p.y + y0});
    return moved;
  };
  const Letter l = letter(ch);
  for (const Shape& p : l.solid) fill_polygon(mask, at(p), white);
  for (const Shape& p : l.holes) fill_polygon(mask, at(p), black);
  for (const Shape& p : l.over) fill_polygon(mask, at(p), white);
}

// The emblem above the name: eight points, long ones up, down and to the
// sides, each point in two facets (the left one lit, the right one in shade).
constexpr float star_x = 160;
constexpr float star_y = 50;
constexpr float star_size = 40;

void paint_star(Image& picture, Image& mask, float scale) {
  for (int point = 0; point < 8; ++point) {
    const float a = -pi / 2 + float(point) * pi / 4;
    const float r = (point % 2 ? 0.62f : 1.0f) * scale;
    const Point tip{star_x + r * std::cos(a), star_y + r * std::sin(a)};
    for (int side : {-1, 1}) {
      const float va = a + float(side) * pi / 8;
      const Point dip{star_x + 0.3f * scale * std::cos(va), star_y + 0.3f * scale * std::sin(va)};
      const Shape facet{tip, dip, {star_x, star_y}};
      // Facets facing the upper left catch the light.
      const float facing = std::cos(va - (-3 * pi / 4) + float(side) * 0.5f);
      const Colour gold =
          gradient({{0, {0.35f, 0.18f, 0.04f}}, {0.6f, {0.85f, 0.62f, 0.2f}}, {1, {1, 0.95f, 0.75f}}},
                   0.5f + 0.45f * facing);
      fill_polygon(picture, facet, gold);
      fill_polygon(mask, facet, white);
    }
  }
}

// A box blur of the given radius, run twice (close to a Gaussian).
std::vector<float> blurred(const std::vector<float>& in, int radius) {
  std::vector<float> a = in, b(in.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) sum += a[size_t(y * width + std::clamp(x + k, 0, width - 1))];
        b[size_t(y * width + x)] = sum / float(2 * radius + 1);
      }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k)
          sum += b[size_t(std::clamp(y + k, 0, height - 1) * width + x)];
        a[size_t(y * width + x)] = sum / float(2 * radius + 1);
      }
  }
  return a;
}

std::vector<Rgb> logo_palette() {
  return build_palette({{38, 0.85f, 110},   // gold
                        {265, 0.7f, 80},    // violet glow
                        {220, 0.15f, 60}},  // blue-greys for the stars and the highlights
                       {});
}

}  // namespace

IndexedPicture build_logo_picture() {
  const char name[] = "ZEPHRANE";
  const int letters = 8;
  const float text_width = letters * w + (letters - 1) * gap;
  const float left = (width - text_width) / 2;

  Image mask(width, height);
  for (int i = 0; i < letters; ++i) paint_letter(mask, name[i], left + float(i) * (w + gap), text_top);
  std::vector<float> cover(width * height);
  for (size_t i = 0; i < cover.size(); ++i) cover[i] = mask.pixels[i].r;

  // The bevel: the blurred outline as a height, lit from the upper left.
  const std::vector<float> bevel = blurred(cover, 2);
  Image picture(width, height);
  Random random(11);
  for (int k = 0; k < 90; ++k) {
    const float x = random.range(0, width), y = random.range(0, height);
    fill_disc(picture, x, y, random.range(0.4f, 0.8f), Colour{0.5f, 0.55f, 0.8f}, random.range(0.3f, 0.8f));
  }
  Image star_mask(width, height);
  paint_star(picture, star_mask, star_size);

  // The glow, behind everything: violet, wide, brighter close to the shapes.
  std::vector<float> all(cover);
  for (size_t i = 0; i < all.size(); ++i) all[i] = std::max(all[i], star_mask.pixels[i].r);
  const std::vector<float> wide = blurred(all, 9), close = blurred(all, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y * width + x);
      const float g = 0.9f * wide[i] + 0.6f * close[i];
      Colour& p = picture.at(x, y);
      const float under = 1 - all[i];
      p = p + Colour{0.45f, 0.2f, 0.85f} * (g * under) +
          Colour{0.6f, 0.5f, 1} * (close[i] * close[i] * 0.4f * under);
    }
  }

  // The letters: polished gold, a dark horizon across the middle as on
  // chrome, lit facets along the bevel.
  for (int y = 1; y < height - 1; ++y) {
    for (int x = 1; x < width - 1; ++x) {
      const size_t i = size_t(y * width + x);
      if (cover[i] <= 0) continue;
      const float dx = bevel[i + 1] - bevel[i - 1], dy = bevel[i + width] - bevel[i - width];
      const float light = std::clamp(1 + 2.2f * (dx + dy), 0.2f, 2.0f);
      const float t = (y - text_top) / h;
      Colour metal = gradient({{0, {1, 0.95f, 0.75f}},
                               {0.3f, {0.95f, 0.72f, 0.28f}},
                               {0.52f, {0.45f, 0.22f, 0.05f}},
                               {0.56f, {0.75f, 0.45f, 0.12f}},
                               {0.8f, {1, 0.82f, 0.4f}},
                               {1, {0.8f, 0.45f, 0.12f}}},
                              std::clamp(t, 0.0f, 1.0f));
      metal = metal * light;
      if (light > 1.5f) metal = mix(metal, Colour{1, 1, 1}, (light - 1.5f) * 1.4f);
      Colour& p = picture.at(x, y);
      p = mix(p, metal, cover[i]);
    }
  }
  // A line of light under the name, and glints on the star's tips.
  for (int x = 30; x < 290; ++x) {
    const float f = 1 - std::abs(x - 160.0f) / 130;
    for (int y = 168; y <= 170; ++y)
      picture.at(x, y) = picture.at(x, y) + Colour{0.9f, 0.7f, 0.35f} * (f * f * (y == 169 ? 1.0f : 0.35f));
  }
  add_glow(picture, 160, 169, 24, Colour{1, 0.9f, 0.7f}, 0.8f);
  add_glow(picture, star_x, star_y - star_size, 6, white, 0.9f);
  // The violet jewel in its gold bezel at the star's heart, as on the emblem.
  fill_disc(picture, star_x, star_y, 8.5f, Colour{0.95f, 0.75f, 0.3f});
  fill_disc(picture, star_x, star_y, 6.5f, Colour{0.25f, 0.08f, 0.4f});
  fill_disc(picture, star_x - 0.8f, star_y - 0.8f, 5, Colour{0.45f, 0.2f, 0.75f});
  fill_disc(picture, star_x - 1.6f, star_y - 1.6f, 3, Colour{0.7f, 0.5f, 1});
  add_glow(picture, star_x - 2.2f, star_y - 2.2f, 4, white, 0.9f);

  IndexedPicture logo = quantise(picture, logo_palette(), false);
  return logo;
}
