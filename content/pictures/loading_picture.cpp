// The loader screen's picture, painted in true colour and mapped onto a
// palette of night blues, violets, golds and teals.
#include "content/pictures/loading_picture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"
#include "content/pictures/standard_font.h"

namespace {

constexpr int width = 320;
constexpr int height = 200;

// The log's panel: a margin around columns 30..300, rows 46..172.
constexpr float panel_x0 = 22, panel_y0 = 42, panel_x1 = 298 + 8, panel_y1 = 176;

// Pale gold: bright over the panel's deep blue, and apart from every ramp
// shade the panel is made of.
constexpr Rgb text_colour = {255, 236, 168};

std::vector<Rgb> loading_palette() {
  return build_palette(
      {
          {235, 0.75f, 48},  // night sky, panel
          {270, 0.60f, 40},  // nebula
          {320, 0.55f, 40},  // the horizon's glow, hills
          {38, 0.90f, 40},   // title, tale, stars
          {12, 0.80f, 28},   // the glow behind the title
          {185, 0.65f, 32},  // nebula wisps, the Gem, panel rim
          {215, 0.30f, 24},  // the Gem's light over the sky
      },
      {{loader_text_colour, text_colour}});
}

void paint_sky(Image& image) {
  const std::vector<GradientStop> sky = {
      {0.00f, {0.015f, 0.020f, 0.090f}},
      {0.50f, {0.080f, 0.050f, 0.200f}},
      {0.85f, {0.300f, 0.090f, 0.260f}},
      {1.00f, {0.450f, 0.150f, 0.250f}},
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float u = static_cast<float>(x) / 256.0f, v = static_cast<float>(y) / 256.0f;
      Colour c = gradient(sky, static_cast<float>(y) / static_cast<float>(height - 1));
      // Two veils of nebula: violet broad clouds, teal wisps inside them.
      const float cloud = std::max(0.0f, tiled_fbm(u, v, 3, 5, 0.55f, 11) + 0.15f);
      const float wisp = std::max(0.0f, tiled_fbm(u + 0.3f, v, 6, 4, 0.5f, 23) - 0.05f) * cloud;
      c = c + Colour{0.30f, 0.08f, 0.36f} * (cloud * cloud * 1.2f) +
          Colour{0.05f, 0.35f, 0.38f} * (wisp * 1.6f);
      image.at(x, y) = c;
    }
  }
}

void paint_stars(Image& image) {
  Random random(1997);
  for (int i = 0; i < 220; ++i) {
    const float x = random.range(0, width), y = random.range(0, 170);
    const float bright = random.uniform();
    const Colour tint = mix(Colour{0.75f, 0.8f, 1.0f}, Colour{1.0f, 0.9f, 0.75f}, random.uniform());
    if (bright > 0.93f) {
      add_glow(image, x, y, 5, tint, 0.45f);
      fill_disc(image, x, y, 0.8f, tint);
    } else {
      fill_disc(image, x, y, 0.55f, tint, 0.3f + 0.6f * bright);
    }
  }
}

// Rolling hills along the bottom, each range darker and nearer, the far
// one lit at its crest by the glow of the sky.
void paint_hills(Image& image) {
  struct Range {
    float base, height;
    uint32_t seed;
    Colour colour;
  };
  const Range ranges[] = {
      {168, 30, 5, {0.12f, 0.05f, 0.18f}},
      {186, 18, 7, {0.06f, 0.025f, 0.10f}},
      {198, 10, 9, {0.02f, 0.01f, 0.04f}},
  };
  for (const Range& r : ranges) {
    for (int x = 0; x < width; ++x) {
      const float ridge = r.base - r.height * (0.5f + 0.5f * tiled_fbm(static_cast<float>(x) / 320.0f, 0.5f,
                                                                       2, 4, 0.5f, r.seed));
      for (int y = 0; y < height; ++y) {
        const float coverage = std::clamp(static_cast<float>(y) + 0.5f - ridge, 0.0f, 1.0f);
        if (coverage <= 0) continue;
        const float rim = std::max(0.0f, 1.0f - (static_cast<float>(y) - ridge) / 3.0f) * 0.5f;
        const Colour c = mix(r.colour, Colour{0.35f, 0.20f, 0.40f}, rim * (r.seed == 5 ? 1.0f : 0.4f));
        image.at(x, y) = mix(image.at(x, y), c, coverage);
      }
    }
  }
}

// A text in the show's own face, blown up `scale` times with rounded strokes,
// into a coverage mask (the red channel of `mask`).
void stroke_text(Image& mask, const std::vector<uint8_t>& font, const std::string& text, float x, float y,
                 float scale) {
  const Colour ink{1, 1, 1};
  for (char ch : text) {
    const int code = static_cast<unsigned char>(ch);
    const int w = font_glyph_width(font, code);
    for (int row = 0; row < standard_font_cell_height; ++row) {
      for (int col = 0; col < w; ++col) {
        if (!font_glyph_ink(font, code, col, row)) continue;
        const float px = x + (static_cast<float>(col) + 0.5f) * scale;
        const float py = y + (static_cast<float>(row) + 0.5f) * scale;
        fill_rect(mask, px - scale * 0.55f, py - scale * 0.55f, px + scale * 0.55f, py + scale * 0.55f, ink,
                  1, scale * 0.3f);
        // Join to the right, below and diagonal neighbours so strokes run smooth.
        const int steps[][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
        for (const auto& s : steps) {
          const int nc = col + s[0], nr = row + s[1];
          if (nc < 0 || nc >= w || nr >= standard_font_cell_height || !font_glyph_ink(font, code, nc, nr))
            continue;
          if (s[0] != 0 && s[1] != 0 &&
              (font_glyph_ink(font, code, nc, row) || font_glyph_ink(font, code, col, nr)))
            continue;
          draw_line(mask, px, py, px + static_cast<float>(s[0]) * scale,
                    py + static_cast<float>(s[1]) * scale, scale * 1.1f, ink);
        }
      }
    }
    x += static_cast<float>(w + 2) * scale;
  }
}

float text_extent(const std::vector<uint8_t>& font, const std::string& text, float scale) {
  float extent = 0;
  for (char ch : text)
    extent += static_cast<float>(font_glyph_width(font, static_cast<unsigned char>(ch)) + 2);
  return (extent - 2) * scale;
}

// Composites a mask: a soft dark drop shadow, then the fill from `fill`
// (by row) where the mask covers.
void paint_masked(Image& image, const Image& mask, const std::vector<GradientStop>& fill, float top,
                  float bottom, float shadow) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (shadow > 0 && x >= 2 && y >= 2) {
        const float s = mask.at(x - 2, y - 2).r;
        if (s > 0) image.at(x, y) = mix(image.at(x, y), Colour{0.01f, 0.0f, 0.03f}, s * shadow);
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    const Colour c = gradient(fill, (static_cast<float>(y) + 0.5f - top) / (bottom - top));
    for (int x = 0; x < width; ++x) {
      const float m = mask.at(x, y).r;
      if (m > 0) image.at(x, y) = mix(image.at(x, y), c, m);
    }
  }
}

// The Gem: a cut stone of a crown and a pointed pavilion, its facets in
// shades of teal.
void paint_gem(Image& image, float cx, float cy, float size) {
  add_glow(image, cx, cy, size * 3.0f, Colour{0.25f, 0.50f, 0.60f}, 0.45f);
  const float s = size;
  const Point crown_l{cx - s, cy - s * 0.15f}, crown_r{cx + s, cy - s * 0.15f};
  const Point top_l{cx - s * 0.55f, cy - s * 0.6f}, top_r{cx + s * 0.55f, cy - s * 0.6f};
  const Point tip{cx, cy + s * 1.05f};
  const Point mid_top{cx, cy - s * 0.6f}, mid_girdle{cx, cy - s * 0.15f};
  fill_polygon(image, {top_l, mid_top, mid_girdle, crown_l}, Colour{0.55f, 0.95f, 0.95f});
  fill_polygon(image, {mid_top, top_r, crown_r, mid_girdle}, Colour{0.25f, 0.70f, 0.75f});
  fill_polygon(image, {crown_l, mid_girdle, tip}, Colour{0.20f, 0.60f, 0.65f});
  fill_polygon(image, {mid_girdle, crown_r, tip}, Colour{0.08f, 0.35f, 0.42f});
  draw_line(image, top_l.x + 1, top_l.y + 1, mid_top.x - 1, mid_top.y + 1, 1, Colour{0.9f, 1.0f, 1.0f}, 0.8f);
  add_glow(image, cx - s * 0.3f, cy - s * 0.35f, s * 0.7f, Colour{0.9f, 1.0f, 1.0f}, 0.6f);
}

void paint_panel(Image& image) {
  // A deep blue glass over the sky, a teal rim and a faint gold inner line.
  fill_rect(image, panel_x0 + 3, panel_y0 + 4, panel_x1 + 3, panel_y1 + 4, Colour{0, 0, 0}, 0.5f, 6);
  fill_rect(image, panel_x0, panel_y0, panel_x1, panel_y1, Colour{0.020f, 0.030f, 0.085f}, 0.88f, 6);
  for (int y = static_cast<int>(panel_y0); y < static_cast<int>(panel_y1); ++y) {
    // A slight sheen, lighter at the top of the glass.
    const float t = (static_cast<float>(y) - panel_y0) / (panel_y1 - panel_y0);
    for (int x = static_cast<int>(panel_x0) + 2; x < static_cast<int>(panel_x1) - 2; ++x)
      image.at(x, y) = image.at(x, y) + Colour{0.01f, 0.02f, 0.05f} * (1 - t) * 0.8f;
  }
  frame_rect(image, panel_x0, panel_y0, panel_x1, panel_y1, 6, 1.5f, Colour{0.25f, 0.70f, 0.75f}, 0.9f);
  frame_rect(image, panel_x0 + 3, panel_y0 + 3, panel_x1 - 3, panel_y1 - 3, 4, 0.8f,
             Colour{0.75f, 0.55f, 0.2f}, 0.45f);
}

}  // namespace

IndexedPicture build_loading_picture() {
  const std::vector<uint8_t> font = build_standard_font();
  Image image(width, height);
  paint_sky(image);
  paint_stars(image);
  paint_hills(image);

  // The title, "ZDS", in gold over a warm glow, a Gem at each side.
  const float title_scale = 4.5f;
  const float title_x = (width - text_extent(font, "ZDS", title_scale)) / 2, title_y = 4;
  add_glow(image, width / 2.0f, 22, 150, Colour{0.50f, 0.14f, 0.10f}, 0.55f);
  add_glow(image, width / 2.0f, 22, 70, Colour{0.60f, 0.30f, 0.12f}, 0.45f);
  Image mask(width, height);
  stroke_text(mask, font, "ZDS", title_x, title_y, title_scale);
  paint_masked(image, mask,
               {{0.00f, {1.00f, 0.97f, 0.80f}},
                {0.35f, {1.00f, 0.80f, 0.30f}},
                {0.70f, {0.85f, 0.45f, 0.08f}},
                {1.00f, {0.55f, 0.18f, 0.04f}}},
               title_y, title_y + 7 * title_scale, 0.85f);
  paint_gem(image, title_x - 34, 20, 10);
  paint_gem(image, width - title_x + 34, 20, 10);

  // Under the panel, the tale's name in small letters.
  const std::string tale = "THE GEM OF ZEPHRA";
  const float tale_scale = 1.5f;
  Image tale_mask(width, height);
  stroke_text(tale_mask, font, tale, (width - text_extent(font, tale, tale_scale)) / 2, 182, tale_scale);
  paint_masked(image, tale_mask, {{0, {0.95f, 0.85f, 0.55f}}, {1, {0.8f, 0.5f, 0.2f}}}, 182,
               182 + 7 * tale_scale, 0.8f);

  paint_panel(image);
  return quantise(image, loading_palette(), true, {loader_text_colour});
}
