#include "content/story/chase/chase_pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"

namespace chase {

namespace {

constexpr int size = 256;

const Colour cream{0.86f, 0.8f, 0.66f};
const Colour grout{0.2f, 0.18f, 0.15f};
const Colour amber{0.85f, 0.5f, 0.12f};
const Colour concrete{0.3f, 0.29f, 0.28f};
const Colour asphalt{0.2f, 0.2f, 0.21f};
const Colour paint_white{0.85f, 0.84f, 0.78f};
const Colour night_blue{0.1f, 0.13f, 0.26f};
const Colour lamp_light{1.0f, 0.94f, 0.8f};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float smooth(float e0, float e1, float x) {
  const float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Paints the part of the picture from column x0 to x1 (excluded) and from
// mapping v0 to v1: f gets (across, up), each 0..1 over the part (up from
// the part's bottom), and the pixel.
void paint(Image& im, int x0, int x1, float v0, float v1,
           const std::function<Colour(float across, float up, int x, int y)>& f) {
  const int y0 = int(std::lround((1 - v1) * size)), y1 = int(std::lround((1 - v0) * size));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      im.at(x, y) = f((x - x0 + 0.5f) / float(x1 - x0), (y1 - y - 0.5f) / float(y1 - y0), x, y);
}

IndexedPicture on_palette(const Image& im, bool dither) {
  return quantise(im, palette(), dither, {caption_colour});
}

}  // namespace

std::vector<Rgb> palette() {
  return build_palette({{0, 0, 52},       // greys: asphalt, concrete, tyres
                        {40, 0.35f, 56},  // cream: the tiles and the lamplight
                        {30, 0.85f, 36},  // amber: the tiles' band, the lamps' glass
                        {220, 0.5f, 64},  // night blue: the sky, the rock, the hero's car
                        {2, 0.85f, 36}},  // red: the villain's trim and the tail lights
                       {{caption_colour, {255, 226, 130}}});
}

IndexedPicture tunnel_picture() {
  Image im(size, size);
  // The wall: a dark kerb, then cream tiles 32 texels wide (eight along a
  // picture) in six rows, one of them an amber band, under a dark trim.
  paint(im, 0, size, wall_v0, wall_v1, [](float, float up, int x, int y) {
    const float grime = 0.12f * tiled_fbm(x / 256.0f, y / 256.0f, 4, 4, 0.5f, 31);
    if (up < 0.125f) return concrete * (0.55f + 0.6f * up + grime);  // the kerb
    if (up < 0.14f) return concrete * 0.3f;
    if (up > 0.97f) return concrete * (0.45f + grime);
    const float t = (up - 0.14f) / 0.83f * 6;  // tile rows
    const int tile_row = int(t);
    const int tile_col = ((x + (tile_row % 2) * 16) % size) / 32;
    const float fx = std::fmod((x + (tile_row % 2) * 16) + 0.5f, 32.0f), fy = (t - tile_row) * 18;
    if (fx < 2 || fy < 1.5f) return grout;
    const float jitter = (hash_point(tile_col, tile_row, 7) % 1000) / 1000.0f;
    Colour c = tile_row == 2 ? amber : cream;
    // Glazed: a bright upper edge, shading to the lower, and soot lower down.
    const float glaze = 0.9f + 0.18f * (fy / 18) + 0.08f * (jitter - 0.5f);
    const float soot = 0.55f + 0.45f * smooth(0.1f, 0.6f, up);
    return c * (glaze * soot * (1 + grime));
  });
  // The vault: dark concrete in cast panels, sootier towards the crown.
  paint(im, 0, size, vault_v0, vault_v1, [](float, float up, int x, int y) {
    const float n = tiled_fbm(x / 256.0f, y / 64.0f, 4, 5, 0.55f, 41);
    const bool joint = x % 64 < 2;
    const float k = (0.75f - 0.35f * up) * (1 + 0.25f * n) * (joint ? 0.5f : 1);
    return concrete * k;
  });
  // The hill's rock at night: blue-grey strata broken by joints, darker
  // towards the hill's top.
  paint(im, 0, size, rock_v0, rock_v1, [](float, float up, int x, int y) {
    const float n = tiled_fbm(x / 256.0f, y / 256.0f, 4, 5, 0.6f, 51);
    const float layer = tiled_value_noise(x / 64.0f, y / 6.0f, 4, 48, 52);
    // Blocks 64 texels long (four to a picture, so the face repeats
    // seamlessly), each course shifted by 24.
    const int course = y / 14, along = (x + course * 24) % size;
    const int block = course * 4 + along / 64;
    const bool joint = along % 64 < 2 || y % 14 < 1;
    Colour c = mix(night_blue, concrete, 0.35f) * (0.5f + 0.25f * n + 0.15f * layer);
    c = c * (0.9f + 0.2f * ((hash_point(block, 0, 53) % 100) / 100.0f)) * (1.1f - 0.4f * up);
    return joint ? c * 0.5f : c;
  });
  // The lamps: a grey housing, then the lit glass.
  paint(im, 0, size / 2, lamp_v0, lamp_v1, [](float, float, int, int) { return concrete * 0.8f; });
  paint(im, size / 2, size, lamp_v0, lamp_v1, [](float, float, int, int) { return lamp_light; });
  return on_palette(im, true);
}

IndexedPicture road_picture() {
  Image im(size, size);
  // The road across from wall to wall (180 units in 128 texels): gutters,
  // the edge lines, the dashed middle line; asphalt grain that repeats along.
  paint(im, 0, size / 2, 0, 1, [](float across, float up, int x, int y) {
    const float lateral = (across - 0.5f) * 180;
    const float grain = 0.2f * tiled_fbm(x / 128.0f, y / 256.0f, 8, 4, 0.6f, 61) +
                        0.08f * tiled_noise(x / 2.0f, y / 2.0f, 64, 128, 62);
    Colour c = asphalt * (1 + grain);
    const float side = std::abs(lateral);
    if (side > 80) return concrete * (0.5f + grain);                            // the gutter
    if (side > 68 && side < 72) c = paint_white * (0.85f + grain);              // edge lines
    if (side < 2 && up > 0.1f && up < 0.6f) c = paint_white * (0.85f + grain);  // a dash
    // Worn where the wheels run.
    const float lane = std::min(std::abs(side - 22), std::abs(side - 52));
    return c * (1 - 0.1f * (1 - smooth(0, 8, lane)));
  });
  // The ground at night: dark grass over earth.
  paint(im, size / 2, size, 0.5f, 1, [](float across, float up, int, int) {
    const float n = tiled_fbm(across, up, 4, 5, 0.6f, 71);
    const float blades = tiled_noise(across * 64, up * 64, 64, 64, 72);
    return mix(Colour{0.05f, 0.08f, 0.09f}, Colour{0.1f, 0.14f, 0.2f}, clamp01(0.5f + n)) *
           (1 + 0.3f * blades);
  });
  // The sky: a faint glow along the horizon, stars higher up.
  paint(im, size / 2, size, 0, 0.5f, [](float, float up, int, int) {
    return gradient({{0, Colour{0.12f, 0.15f, 0.3f}},
                     {0.15f, Colour{0.05f, 0.07f, 0.16f}},
                     {0.5f, Colour{0.015f, 0.02f, 0.05f}},
                     {1, Colour{0.005f, 0.005f, 0.02f}}},
                    up);
  });
  // Stars, wrapped across the part so the sky repeats round the dome.
  Random random(73);
  for (int i = 0; i < 160; ++i) {
    const float cx = random.range(0, 128), cy = random.range(130, 246), radius = random.range(0.9f, 1.8f);
    const float brightness = random.range(0.4f, 1);
    for (int y = int(cy - radius); y <= int(cy + radius) + 1; ++y) {
      for (int x = int(cx - radius); x <= int(cx + radius) + 1; ++x) {
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
        if (d >= 1 || y < 128 || y >= size) continue;
        Colour& c = im.at(128 + (x % 128 + 128) % 128, y);
        c = c + Colour{0.8f, 0.85f, 1} * (brightness * (1 - d) * (1 - d) * (1 - d));
      }
    }
  }
  return on_palette(im, true);
}

IndexedPicture car_picture() {
  Image im(size, size);
  struct Paint {
    Colour body, trim, glass, hub;
    bool villain;
    float height;  // the car's, the flanks' v scale (as the vehicle kit's looks have it)
  };
  const Paint paints[2] = {
      {Colour{0.09f, 0.09f, 0.11f}, Colour{0.75f, 0.08f, 0.06f}, Colour{0.04f, 0.03f, 0.05f},
       Colour{0.25f, 0.25f, 0.27f}, true, 21},
      {Colour{0.7f, 0.75f, 0.86f}, Colour{0.2f, 0.3f, 0.6f}, Colour{0.08f, 0.1f, 0.2f},
       Colour{0.8f, 0.8f, 0.82f}, false, 24},
  };
  for (int half = 0; half < 2; ++half) {
    const Paint& p = paints[half];
    const int x0 = half * 128, x1 = x0 + 128;
    // The flanks: paint, a stripe, door seams, the wheel arches.
    paint(im, x0, x1, 0, 0.25f, [&](float along, float up, int, int) {
      // The arches, with the wheels standing in them painted in too: where
      // the depth order puts a flank over its wheel, a wheel still shows.
      for (float arch : {0.22f, 0.78f}) {
        const float dx = (along - arch) * 80, dz = up * p.height - 7;  // from the hub, in scene units
        const float r = std::sqrt(dx * dx + dz * dz);
        if (r >= 8.5f) continue;
        if (r >= 7 || r < 4.8f * 0.3f) return Colour{0.02f, 0.02f, 0.02f};
        if (r >= 4.8f) return Colour{0.05f, 0.05f, 0.05f};
        const float a = std::atan2(dz, dx) * 5 / 6.2831853f;
        return std::abs(a - std::round(a)) < 0.13f ? p.hub : Colour{0.03f, 0.03f, 0.03f};
      }
      if (up < 0.18f) return p.body * 0.4f;  // the sill, in shadow
      Colour c = p.body * (0.7f + 0.5f * up);
      if (up > 0.42f && up < 0.48f) c = p.trim;
      if (std::abs(along - 0.42f) < 0.006f || std::abs(along - 0.62f) < 0.006f) c = c * 0.5f;
      if (up > 0.62f) c = c * 1.25f;  // the shoulder catches the light
      return c;
    });
    // Upper surfaces: a sheen down the middle.
    paint(im, x0, x1, 0.25f, 0.375f, [&](float across, float, int, int) {
      const float sheen = 1 - std::abs(across - 0.5f) * 1.2f;
      Colour c = p.body * (0.9f + 0.6f * sheen);
      if (p.villain && std::abs(across - 0.5f) < 0.04f) c = p.trim * 0.8f;  // a red centre stripe
      return c;
    });
    // The nose: grille between two lamps.
    paint(im, x0, x1, 0.375f, 0.5f, [&](float across, float up, int, int) {
      const float side = std::abs(across - 0.5f);
      if (side > 0.24f && side < 0.44f && up > 0.35f && up < 0.7f) return lamp_light;
      if (side < 0.2f && up > 0.3f && up < 0.6f) return Colour{0.04f, 0.04f, 0.04f};
      return p.body * (up < 0.3f ? 0.5f : 0.9f);
    });
    // The tail: the tail lights, a plate between.
    paint(im, x0, x1, 0.5f, 0.625f, [&](float across, float up, int, int) {
      const float side = std::abs(across - 0.5f);
      if (side > 0.22f && side < 0.46f && up > 0.5f && up < 0.78f) return Colour{0.95f, 0.12f, 0.08f};
      if (side < 0.1f && up > 0.25f && up < 0.45f) return paint_white * 0.9f;
      return p.body * (up < 0.25f ? 0.45f : 0.85f);
    });
    // Side windows between pillars.
    paint(im, x0, x1, 0.625f, 0.75f, [&](float along, float up, int, int) {
      if (up < 0.12f || up > 0.86f) return p.body;
      if (std::abs(along - 0.5f) < 0.02f) return p.body;
      const float streak = std::exp(-std::pow((along - up * 0.3f - 0.2f) * 8, 2.0f));
      return p.glass + Colour{0.25f, 0.27f, 0.3f} * streak;
    });
    // Windscreen and rear window.
    paint(im, x0, x1, 0.75f, 0.8125f, [&](float across, float up, int, int) {
      if (across < 0.06f || across > 0.94f || up > 0.9f) return p.body;
      const float streak = std::exp(-std::pow((across - up * 0.5f - 0.25f) * 6, 2.0f));
      return p.glass + Colour{0.3f, 0.32f, 0.36f} * streak;
    });
    // Tyre tread.
    paint(im, x0, x1, 0.8125f, 0.875f, [&](float along, float up, int, int) {
      const bool block = std::fmod(along * 24, 1.0f) < 0.6f && up > 0.1f && up < 0.9f;
      return Colour{0.06f, 0.06f, 0.06f} * (block ? 1.6f : 1);
    });
    // The hub: a tyre ring round a five-spoked wheel.
    paint(im, x0, x0 + 32, 0.875f, 1, [&](float across, float up, int, int) {
      const float dx = across - 0.5f, dy = up - 0.5f, r = std::sqrt(dx * dx + dy * dy) * 2;
      if (r > 0.72f) return Colour{0.05f, 0.05f, 0.05f};
      if (r > 0.62f) return p.hub * 0.8f;
      if (r < 0.16f) return p.villain ? p.trim : p.hub * 1.2f;
      const float a = std::atan2(dy, dx) * 5 / 6.2831853f;
      const bool spoke = std::abs(a - std::round(a)) < 0.13f;
      return spoke ? p.hub : Colour{0.03f, 0.03f, 0.03f};
    });
    paint(im, x0 + 32, x1, 0.875f, 1, [&](float, float, int, int) { return p.body; });
  }
  return on_palette(im, true);
}

IndexedPicture flare_picture() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = (x + 0.5f - 128) / 128, dy = (y + 0.5f - 128) / 128;
      const float r = std::sqrt(dx * dx + dy * dy);
      // A hot core, a wide soft halo, a thin level streak; all gone before
      // the edge (r = 1 at the middle of each side).
      float light = 1.4f * std::exp(-(r / 0.1f) * (r / 0.1f)) + 0.55f * std::exp(-(r / 0.32f) * (r / 0.32f)) +
                    0.35f * std::exp(-(dy / 0.025f) * (dy / 0.025f)) * std::exp(-(dx / 0.55f) * (dx / 0.55f));
      light *= 1 - smooth(0.6f, 0.97f, r);
      im.at(x, y) = lamp_light * light;
    }
  }
  return on_palette(im, false);
}

}  // namespace chase
