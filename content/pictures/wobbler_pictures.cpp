// The wobbler's pictures. Each is a function of the position on a 256 x 256
// tile that repeats exactly: lattice shapes use coordinates taken modulo a
// cell size that divides 256, noise has integer periods over the tile, and
// cellular patterns hash their cells modulo the tile. The function gives a
// surface (colour, relief height, own light) at 3 x 3 points per pixel; the
// relief is lit from the upper left with wrapped neighbours, so the shading
// tiles too, then the points are averaged and the picture is mapped onto its
// palette with the 4 x 4 ordered dither (which 256 also repeats).
#include "content/pictures/wobbler_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "content/kit/palette_kit.h"
#include "content/kit/relief_kit.h"
#include "content/kit/texture_kit.h"

const WobblerPicture wobbler_pictures[3] = {
    {"2dtest.gif", build_wobbler_ornament},
    {"2dtest2.gif", build_wobbler_lagoon},
    {"2dtest3.gif", build_wobbler_tiles},
};

namespace {

constexpr int size = wobbler_picture_size;
constexpr float tile = static_cast<float>(size);
constexpr float pi = 3.14159265f;
constexpr int samples = 3;  // per pixel along each axis

int cell_index(float x, float cell) { return static_cast<int>(std::floor(x / cell)); }

// Cellular pattern over the tile: `cells` x `cells` jittered points, the
// distances (in pixels) to the nearest and the second nearest, and the
// nearest point's hash.
struct Cells {
  float f1, f2;
  uint32_t id;
};
Cells tiled_cells(float x, float y, int cells, uint32_t seed) {
  const float step = tile / static_cast<float>(cells);
  const int ix = static_cast<int>(std::floor(x / step)), iy = static_cast<int>(std::floor(y / step));
  Cells c{1e9f, 1e9f, 0};
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const int cx = ix + dx, cy = iy + dy;
      const uint32_t h = hash_point(wrap(cx, cells), wrap(cy, cells), seed);
      const float jx = 0.1f + 0.8f * static_cast<float>(h & 0xFFFF) / 65536.0f;
      const float jy = 0.1f + 0.8f * static_cast<float>(h >> 16) / 65536.0f;
      const float d =
          std::hypot(x - (static_cast<float>(cx) + jx) * step, y - (static_cast<float>(cy) + jy) * step);
      if (d < c.f1) {
        c.f2 = c.f1;
        c.f1 = d;
        c.id = h;
      } else if (d < c.f2) {
        c.f2 = d;
      }
    }
  }
  return c;
}

float fbm(float x, float y, int period, int octaves, float gain, uint32_t seed) {
  return tiled_fbm(x / tile, y / tile, period, octaves, gain, seed);
}

// ---- run 1: the ornament ----

Surface ornament(float x, float y) {
  constexpr float cell = 64;
  const float lx = local(x, cell), ly = local(y, cell);
  const int parity = (cell_index(x, cell) + cell_index(y, cell)) & 1;
  const float ax = std::fabs(lx), ay = std::fabs(ly);
  const float r = std::hypot(lx, ly), angle = std::atan2(ly, lx);
  // Large, slow wear over the enamel and the gold.
  const float wear = fbm(x, y, 2, 5, 0.55f, 101);
  const float grain = fbm(x, y, 16, 3, 0.5f, 102);

  // Ground: deep blue enamel with a raised diamond lattice, 16 pixels a mesh.
  Surface s;
  s.albedo = mix(Colour{0.02f, 0.04f, 0.16f}, Colour{0.06f, 0.10f, 0.32f}, 0.5f + 0.5f * wear);
  s.albedo = s.albedo * (0.9f + 0.15f * grain);
  {
    const float d1 = std::fabs(local(x + y, 16)) * 0.70710678f;
    const float d2 = std::fabs(local(x - y, 16)) * 0.70710678f;
    const float line = std::min(d1, d2) - 0.9f;
    Surface mesh{{0.12f, 0.20f, 0.52f}, 0.8f, {}, 0.2f};
    lay(s, mesh, cover(line));
  }

  // The gold: a warm metal with a bright highlight.
  auto gold = [&](float h) {
    const Colour c = mix(Colour{0.55f, 0.36f, 0.08f}, Colour{0.92f, 0.70f, 0.26f}, 0.6f + 0.4f * wear);
    return Surface{c * (0.9f + 0.1f * grain), h, {}, 0.9f};
  };

  // Diamonds at the cell corners, crimson in a gold rim.
  {
    const float d = ((cell / 2 - ax) + (cell / 2 - ay)) * 0.70710678f - 8.5f;
    lay(s, gold(1.2f + 1.3f * bevel(d, 2.0f)), cover(d));
    Surface gem{{0.50f, 0.05f, 0.10f}, 2.0f + 1.5f * bevel(d + 2.2f, 4.0f), {}, 0.6f};
    lay(s, gem, cover(d + 2.2f));
  }
  // Gold straps from star tip to star tip across the cell edges.
  {
    const float along = std::max(ax, ay), across = std::min(ax, ay);
    const float d = std::max(across - 2.0f, 20.0f - along);
    lay(s, gold(1.5f + 0.8f * bevel(d, 1.5f)), cover(d));
  }

  // The star: two squares, one turned by 45 degrees.
  const float square = std::max(ax, ay) - 19.5f;
  const float diamond = (ax + ay) * 0.70710678f - 19.5f;
  const float star = std::min(square, diamond);
  {
    const Colour deep = parity ? Colour{0.02f, 0.28f, 0.32f} : Colour{0.38f, 0.03f, 0.08f};
    const Colour light = parity ? Colour{0.20f, 0.72f, 0.70f} : Colour{0.85f, 0.22f, 0.20f};
    const float glow = smooth(26, 0, r);
    Surface enamel{mix(deep, light, glow * (0.85f + 0.15f * wear)), 1.2f + 0.8f * bevel(star, 6), {}, 0.5f};
    lay(s, enamel, cover(star));
    // Its points carry pearls.
    const float arm = std::round(angle / (pi / 4)) * (pi / 4);
    const float pearl = std::hypot(lx - 17.5f * std::cos(arm), ly - 17.5f * std::sin(arm)) - 2.3f;
    Surface bead{{0.85f, 0.86f, 0.80f}, 2.2f + 1.5f * bevel(pearl, 2.3f), {}, 1.0f};
    lay(s, bead, cover(pearl));
  }
  // A raised gold band round the star, a thin line inside it.
  lay(s, gold(2.8f + 1.2f * bevel(std::fabs(star) - 2.1f, 2.1f)), cover(std::fabs(star) - 2.1f));
  lay(s, gold(1.8f), cover(std::fabs(star + 7.5f) - 0.8f));

  // The rosette: eight gold petals round a pearl.
  {
    const float petals = r - (8.5f + 3.5f * std::cos(8 * angle));
    lay(s, gold(2.2f + 1.6f * bevel(petals, 4)), cover(petals));
    const float inner = r - (5.0f - 1.2f * std::cos(8 * angle + pi));
    Surface heart{parity ? Colour{0.70f, 0.12f, 0.14f} : Colour{0.10f, 0.55f, 0.58f}, 3.0f, {}, 0.6f};
    lay(s, heart, cover(inner));
    Surface pearl{{0.95f, 0.94f, 0.88f}, 3.5f + 1.2f * bevel(r - 2.4f, 2.4f), {}, 1.0f};
    lay(s, pearl, cover(r - 2.4f));
  }
  return s;
}

std::vector<Rgb> ornament_palette() {
  return build_palette({{228, 0.80f, 64}, {42, 0.85f, 73}, {178, 0.75f, 58}, {352, 0.80f, 60}}, {});
}

// ---- run 2: the lagoon ----

Surface lagoon(float x, float y) {
  const float depth = fbm(x, y, 2, 4, 0.5f, 201);
  // Pebbles, irregular from a slight warp of the cells.
  const float wx = x + 7 * fbm(x, y, 4, 3, 0.5f, 202), wy = y + 7 * fbm(x, y, 4, 3, 0.5f, 203);
  const Cells pebbles = tiled_cells(wx, wy, 11, 204);
  const float edge = pebbles.f2 - pebbles.f1;
  // The pebble's own dice, apart from the bits that placed its point.
  const uint32_t dice = hash_point(static_cast<int>(pebbles.id), 1, 208);
  const float kind = static_cast<float>(dice >> 24) / 255.0f;
  const float size_bias = static_cast<float>((dice >> 16) & 0xFF) / 255.0f;
  const float sand_grain = fbm(x, y, 32, 2, 0.5f, 205);

  Surface s;
  // Sand in the gaps, fine ripples in it.
  const float ripple = std::sin((x * 3 + y) * (2 * pi / tile) * 5 + 4 * fbm(x, y, 3, 3, 0.5f, 206));
  s.albedo = mix(Colour{0.45f, 0.36f, 0.20f}, Colour{0.75f, 0.62f, 0.38f}, 0.5f + 0.3f * sand_grain);
  s.height = 0.4f * ripple + 0.3f * sand_grain;
  s.shine = 0.1f;
  // The pebble itself: pale quartz, slate or sandstone.
  Colour stone = kind < 0.5f ? mix(Colour{0.62f, 0.68f, 0.64f}, Colour{0.85f, 0.88f, 0.80f}, kind / 0.5f)
                 : kind < 0.8f
                     ? mix(Colour{0.22f, 0.32f, 0.45f}, Colour{0.40f, 0.52f, 0.62f}, (kind - 0.5f) / 0.3f)
                     : mix(Colour{0.70f, 0.52f, 0.30f}, Colour{0.88f, 0.70f, 0.45f}, (kind - 0.8f) / 0.2f);
  stone = stone * (0.85f + 0.2f * fbm(x, y, 24, 2, 0.5f, 207));
  const float gap = 1.6f + 1.2f * size_bias;
  const Surface pebble{stone, 1.0f + 4.0f * bevel(gap - edge, 7.0f), {}, 0.5f};
  lay(s, pebble, cover((gap - edge) * 1.5f));
  // Shadowed crevices between the stones.
  s.albedo = s.albedo * (0.35f + 0.65f * smooth(0, gap + 5, edge));

  // The water over it all: deeper blue where the floor falls away.
  const float deep = smooth(-0.55f, 0.45f, depth);
  const Colour water = mix(Colour{0.08f, 0.58f, 0.66f}, Colour{0.01f, 0.06f, 0.24f}, deep);
  s.albedo = mix(s.albedo, water, 0.22f + 0.65f * deep);

  // Light focused by the waves: two drifting nets of bright lines.
  auto net = [&](int cells, float warp, uint32_t seed) {
    const float cx = x + warp * fbm(x, y, 3, 3, 0.5f, seed + 1);
    const float cy = y + warp * fbm(x, y, 3, 3, 0.5f, seed + 2);
    const Cells c = tiled_cells(cx, cy, cells, seed);
    const float line = (c.f2 - c.f1) / 1.8f;
    return 1.0f / (1.0f + line * line);
  };
  const float light = 0.55f * net(7, 16, 210) + 0.40f * net(12, 10, 220);
  const float shallow = 1 - 0.6f * deep;
  s.emission = Colour{0.25f, 0.70f, 0.75f} * (light * shallow * 0.9f) +
               Colour{0.7f, 0.95f, 0.95f} * (std::pow(light, 3.0f) * shallow * 1.0f);
  return s;
}

std::vector<Rgb> lagoon_palette() {
  return build_palette({{212, 0.85f, 62}, {184, 0.70f, 71}, {165, 0.40f, 58}, {40, 0.45f, 64}}, {});
}

// ---- run 3: the tiles ----

Surface tiles(float x, float y) {
  // Run 3 shrinks the picture several times over towards the screen's edge,
  // so the shapes are big: four tiles across, a star or a ring in each.
  constexpr float cell = 64;
  const float lx = local(x, cell), ly = local(y, cell);
  const int parity = (cell_index(x, cell) + cell_index(y, cell)) & 1;
  const float ax = std::fabs(lx), ay = std::fabs(ly);
  const float r = std::hypot(lx, ly);
  const float mottle = fbm(x, y, 4, 4, 0.5f, 301);
  const float border = cell / 2 - std::max(ax, ay);  // inside the tile, pixels

  // Raised glass tiles on a violet checker, lighter towards their middles,
  // with ripples in the glass round the middle.
  Surface s;
  const Colour dark = parity ? Colour{0.10f, 0.02f, 0.22f} : Colour{0.03f, 0.01f, 0.09f};
  const Colour lit = parity ? Colour{0.40f, 0.12f, 0.62f} : Colour{0.16f, 0.05f, 0.36f};
  s.albedo = mix(dark, lit, smooth(34, 0, r) * (0.8f + 0.25f * mottle));
  s.height = 4.0f * bevel(1.5f - border, 9.0f) + 0.6f * std::cos(r * (2 * pi / 7.0f)) * smooth(30, 18, r);
  s.shine = 0.7f;
  // Glowing seams between the tiles.
  s.emission = Colour{0.75f, 0.10f, 0.55f} * (0.65f * std::exp(-std::max(0.0f, border) / 2.2f));

  // Everything inside a tile fades out before its edge, where the next
  // tile holds the other figure.
  const float inside = smooth(0, 8, border);
  if (parity) {
    // A four-pointed star, a smaller one turned across it, hot at the heart.
    const float sx = std::sqrt(ax), sy = std::sqrt(ay);
    const float star = (sx + sy) * (sx + sy) - 27.0f;
    const float dx = std::sqrt(std::fabs(lx + ly) * 0.70710678f),
                dy = std::sqrt(std::fabs(lx - ly) * 0.70710678f);
    const float cross = (dx + dy) * (dx + dy) - 14.0f;
    s.emission = s.emission +
                 Colour{1.0f, 0.62f, 0.18f} * (0.9f * std::exp(-std::max(0.0f, star) / 3.5f) * inside) +
                 Colour{1.0f, 0.45f, 0.15f} * (0.5f * std::exp(-std::max(0.0f, cross) / 2.5f)) +
                 Colour{1.0f, 0.95f, 0.80f} * (1.0f * std::exp(-r / 4.0f));
  } else {
    // Two rings round a bead.
    const float outer = std::fabs(r - 20.0f) - 2.0f, inner = std::fabs(r - 11.0f) - 1.0f;
    s.emission = s.emission +
                 Colour{0.15f, 0.75f, 0.90f} * (0.95f * std::exp(-std::max(0.0f, outer) / 2.2f) * inside) +
                 Colour{0.80f, 0.20f, 0.70f} * (0.70f * std::exp(-std::max(0.0f, inner) / 1.6f)) +
                 Colour{0.75f, 0.95f, 1.0f} * (0.9f * std::exp(-r / 3.0f));
  }

  // A sun with eight rays at the middle of each 128-pixel block (a corner
  // where four tiles meet), a magenta haze at the blocks' corners.
  const float bx = local(x, 128), by = local(y, 128);
  const float big_r = std::hypot(bx, by), big_angle = std::atan2(by, bx);
  const float rays = std::pow(std::fabs(std::cos(4 * big_angle)), 30.0f);
  const float corner = std::hypot(64 - std::fabs(bx), 64 - std::fabs(by));
  s.emission = s.emission + Colour{1.0f, 0.55f, 0.20f} * (0.7f * std::exp(-big_r / 9.0f)) +
               Colour{1.0f, 0.75f, 0.35f} * (0.4f * rays * std::exp(-big_r / 36.0f)) +
               Colour{0.55f, 0.05f, 0.40f} * (0.5f * std::exp(-corner / 14.0f));

  // A dusting of small sparks over the glass.
  const Cells sparks = tiled_cells(x, y, 24, 302);
  if ((sparks.id & 7) == 0)
    s.emission = s.emission + Colour{0.9f, 0.85f, 1.0f} * (0.8f * std::exp(-sparks.f1 / 0.9f));
  return s;
}

std::vector<Rgb> tiles_palette() {
  return build_palette({{272, 0.75f, 70}, {318, 0.80f, 62}, {34, 0.90f, 73}, {188, 0.65f, 50}}, {});
}

}  // namespace

IndexedPicture build_wobbler_ornament() {
  return quantise(render_relief(size, samples, ornament, Lighting{0.40f, 1.0f, 28}), ornament_palette(),
                  true);
}

IndexedPicture build_wobbler_lagoon() {
  return quantise(render_relief(size, samples, lagoon, Lighting{0.50f, 0.8f, 20}), lagoon_palette(), true);
}

IndexedPicture build_wobbler_tiles() {
  return quantise(render_relief(size, samples, tiles, Lighting{0.50f, 0.8f, 30}), tiles_palette(), true);
}
