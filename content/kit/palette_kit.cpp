// Ramp palettes with fixed text colours, and nearest-colour quantisation.
#include "content/kit/palette_kit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Fully saturated colour of a hue (degrees), at full value.
Colour hue_colour(float hue) {
  // fmod keeps the sign of its argument, so 360 is added and the remainder taken again: -30
  // becomes 330. Divided by 60 that is 5.5, and the whole part picks the sixth of the colour
  // circle.
  const float h = std::fmod(std::fmod(hue, 360.0f) + 360.0f, 360.0f) / 60.0f;
  // The component that rises or falls within a sixth: 0 at even h, 1 at odd h. At 30 degrees h is
  // 0.5 and x is 0.5, giving {1, 0.5, 0}.
  const float x = 1 - std::fabs(std::fmod(h, 2.0f) - 1);
  switch (static_cast<int>(h)) {
    case 0:
      return {1, x, 0};
    case 1:
      return {x, 1, 0};
    case 2:
      return {0, 1, x};
    case 3:
      return {0, x, 1};
    case 4:
      return {x, 0, 1};
    default:
      return {1, 0, x};
  }
}

}  // namespace

Colour ramp_colour(const Ramp& ramp, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const Colour pure = mix(Colour{1, 1, 1}, hue_colour(ramp.hue), std::clamp(ramp.saturation, 0.0f, 1.0f));
  // The lower three quarters darken the hue towards black; over the top part
  // it bleaches towards white, so the brightest shade is a tinted near-white.
  const Colour shade = pure * std::min(1.0f, t / 0.75f);
  // Bleaching starts at t = 0.6, before the darkening ends at 0.75, so the two overlap. Squaring
  // lets it set in gently: at t = 0.8 the shade moves 0.2125 of the way to white, at t = 1 it
  // moves 0.85.
  const float bleach = std::max(0.0f, (t - 0.6f) / 0.4f);
  return mix(shade, Colour{1, 1, 1}, bleach * bleach * 0.85f);
}

std::vector<Rgb> build_palette(const std::vector<Ramp>& ramps, const std::vector<ReservedColour>& reserved) {
  std::vector<Rgb> palette(256);
  std::vector<bool> taken(256, false);
  taken[0] = true;
  for (const ReservedColour& r : reserved) {
    if (r.index < 1 || r.index > 255) throw std::invalid_argument("reserved palette index outside 1..255");
    if (taken[static_cast<size_t>(r.index)]) throw std::invalid_argument("palette index reserved twice");
    taken[static_cast<size_t>(r.index)] = true;
    palette[static_cast<size_t>(r.index)] = r.colour;
  }
  // slot runs on from ramp to ramp. With index 3 reserved, a first ramp of 4 shades takes 1, 2, 4
  // and 5, and the next ramp starts at 6.
  size_t slot = 1;
  for (const Ramp& ramp : ramps) {
    for (int i = 0; i < ramp.count; ++i) {
      while (slot < 256 && taken[slot]) ++slot;
      if (slot == 256) throw std::invalid_argument("palette ramps need more slots than are free");
      // Using i + 1 leaves out t = 0, which is black, and lets the last shade reach t = 1.
      palette[slot++] = to_rgb(ramp_colour(ramp, static_cast<float>(i + 1) / static_cast<float>(ramp.count)));
    }
  }
  return palette;
}

namespace {

// allowed needs one flag per palette entry. The result is -1 when no flag is set.
int nearest_in(const std::vector<Rgb>& palette, Rgb colour, const std::vector<bool>& allowed) {
  int best = -1;
  int best_distance = 1 << 30;
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    if (!allowed[static_cast<size_t>(i)]) continue;
    const Rgb& p = palette[static_cast<size_t>(i)];
    const int dr = p.r - colour.r, dg = p.g - colour.g, db = p.b - colour.b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

// 4 x 4 Bayer matrix: thresholds 0..15 spread evenly over every 2 x 2 and 4 x 4 block.
constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// About one step of a 32-shade ramp, in 0..1 units.
constexpr float dither_amplitude = 10.0f / 255.0f;

}  // namespace

int nearest_colour(const std::vector<Rgb>& palette, Rgb colour) {
  if (palette.empty()) throw std::invalid_argument("empty palette");
  return nearest_in(palette, colour, std::vector<bool>(palette.size(), true));
}

IndexedPicture quantise(const Image& image, const std::vector<Rgb>& palette, bool dither,
                        const std::vector<int>& excluded) {
  std::vector<bool> allowed(palette.size(), true);
  for (int i : excluded) {
    if (i < 0 || i >= static_cast<int>(palette.size()))
      throw std::invalid_argument("quantise: excluded index outside the palette");
    allowed[static_cast<size_t>(i)] = false;
  }
  // nearest_in would return -1 here, and the cast to a byte below would turn that into index 255.
  if (std::find(allowed.begin(), allowed.end(), true) == allowed.end())
    throw std::invalid_argument("quantise: no palette entry left to choose");
  IndexedPicture out;
  out.width = image.width;
  out.height = image.height;
  out.palette = palette;
  out.pixels.resize(image.pixels.size());
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      Colour c = image.at(x, y);
      if (dither) {
        // Thresholds 0 and 15 give -0.46875 and +0.46875, and the sixteen offsets add up to zero,
        // so the dither leaves the average brightness alone.
        const float offset = (static_cast<float>(bayer[y & 3][x & 3]) + 0.5f) / 16.0f - 0.5f;
        c = c + Colour{1, 1, 1} * (offset * dither_amplitude);
      }
      out.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(nearest_in(palette, to_rgb(c), allowed));
    }
  }
  return out;
}

std::vector<uint8_t> six_bit_palette(const std::vector<Rgb>& palette) {
  std::vector<uint8_t> out;
  out.reserve(768);
  for (const Rgb& c : palette) {
    // Dropping the low two bits maps 0..255 onto 0..63.
    out.push_back(static_cast<uint8_t>(c.r >> 2));
    out.push_back(static_cast<uint8_t>(c.g >> 2));
    out.push_back(static_cast<uint8_t>(c.b >> 2));
  }
  return out;
}
