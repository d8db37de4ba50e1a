// "creat.3ds": the opening. In a dome of nebula and stars, sixteen shards
// come tumbling out of the dark, spiral in and lock together into Zephra's
// emblem, an eight-pointed star; a wave of gold runs round the star as the
// crystal shards melt off it, a chrome ring closes in around it and the
// camera swings about it.
//
// The emblem lies in the file's xz plane and faces +y. The show puts
// "zephr2.gif" on every face of "Zephra" but those it finds turned towards
// -y (the normals it computes point into the object, in its own axes), so
// the front and the sides get the picture and only the back keeps the gold
// material. The camera stays on the +y side, looking along -y.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "content/kit/modelling_kit.h"
#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"
#include "content/story/story_scenes.h"

namespace {

constexpr int size = 256;
constexpr float pi = std::numbers::pi_v<float>;

// ---------------------------------------------------------------------------
// The palette: deep blues and violets for space, a rose and a teal for the
// nebula's gas, a long gold ramp for the emblem and greys up to near white
// for the stars. No captions in this scene, so no reserved slots.

std::vector<Rgb> create_palette() {
  return build_palette({{228, 0.8f, 52},    // space blue
                        {268, 0.65f, 46},   // violet
                        {318, 0.55f, 28},   // rose
                        {188, 0.6f, 32},    // teal
                        {40, 0.85f, 62},    // gold
                        {220, 0.08f, 34}},  // cool greys to white
                       {});
}

float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

float fract(float x) { return x - std::floor(x); }

// Distance of x to the nearest multiple of period.
float to_line(float x, float period) {
  const float f = fract(x / period);
  return std::min(f, 1 - f) * period;
}

// Paints something at its place and at its eight neighbours one tile away,
// so that shapes crossing an edge carry on at the opposite edge.
template <typename Paint>
void wrapped(Paint paint) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) paint(dx * float(size), dy * float(size));
}

// A height field lit from the upper left: returns the light factor at each
// texel from the field's slope (wrapping at the edges, so it tiles).
std::vector<float> relief_light(const std::vector<float>& height, float strength) {
  std::vector<float> light(height.size());
  auto h = [&](int x, int y) { return height[size_t(((y + size) % size) * size + (x + size) % size)]; };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = h(x + 1, y) - h(x - 1, y), dy = h(x, y + 1) - h(x, y - 1);
      // Light from the upper left: slopes rising to the right and downwards are lit.
      light[size_t(y * size + x)] = std::clamp(1 - strength * (dx + dy), 0.25f, 1.9f);
    }
  }
  return light;
}

// Where a texel of the front's mapping lies on the star (defined with the
// emblem's shape below): which blade's facet (-1 outside the star), its
// distance to the star's outline and to the point's ridge (texels), and
// how bright the facet is as it faces the light.
struct StarTexel {
  int blade = -1;
  float edge = 0;
  float ridge = 0;
  float facing = 1;
};
StarTexel star_texel(float px, float py);

// The emblem's face pattern as heights 0..1, drawn to the star's shape: a
// violet jewel in a beaded bezel at the centre, each point with a raised
// ridge and an enamelled groove along its edges; around it an engraved
// diamond lattice that tiles, and across the top and bottom edges a plain
// band for the sides. Shared by the emblem's
// picture and the shards'.
struct Engraving {
  std::vector<float> height;
  std::vector<float> enamel;  // 1 in the recesses, where the enamel lies
  std::vector<float> jewel;   // 1 on the central jewel
  std::vector<float> facing;  // the facet's light, 1 off the star
};

Engraving engraving() {
  Engraving e;
  e.height.resize(size * size);
  e.enamel.resize(size * size);
  e.jewel.resize(size * size);
  e.facing.resize(size * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const size_t i = size_t(y * size + x);
      const float grain = 0.04f * tiled_fbm(px / size, py / size, 8, 4, 0.5f, 71);
      const StarTexel star = star_texel(px, py);
      e.facing[i] = star.facing;
      float height = 0, enamel = 0;
      const float band = std::min(py, size - py);  // the sides' band, across the top and bottom edges
      if (star.blade < 0 && band < 12) {
        // Polished, with a fine enamelled line each side of the middle.
        const float line = 1 - smoothstep(0.6f, 1.4f, std::abs(band - 7));
        height = 0.8f + 0.15f * std::cos(band / 12 * pi / 2) - 0.4f * line;
        enamel = line;
      } else if (star.blade < 0) {
        // The lattice: grooves along both diagonals every 32 texels, a stud in each diamond.
        const float g1 = to_line(px + py, 45.254834f), g2 = to_line(px - py + size, 45.254834f);
        const float groove = std::min(g1, g2);
        const float cx = fract((px + 16) / 32) - 0.5f, cy = fract(py / 32) - 0.5f;
        height = 0.75f * smoothstep(1.5f, 5.0f, groove) +
                 0.25f * smoothstep(0.3f, 0.15f, std::hypot(cx, cy) * 1.2f);
        enamel = 1 - smoothstep(1.0f, 3.5f, groove);
      } else {
        // A point: rim, groove, then the field with the ridge down its middle.
        const float groove = smoothstep(2.5f, 3.5f, star.edge) * (1 - smoothstep(5.5f, 6.5f, star.edge));
        height = 0.8f - 0.5f * groove;
        enamel = groove;
        height = std::max(height, 1 - smoothstep(0.8f, 2.2f, star.ridge) * 0.3f);
        if (star.ridge < 2.2f) enamel *= smoothstep(0.8f, 2.2f, star.ridge);
      }
      // The centre, over the inner ends of the points.
      const float r = std::hypot(px - 128, py - 128);
      if (r < 36) {
        const float angle = std::atan2(py - 128, px - 128);
        const float bead = to_line(angle, 2 * pi / 18) * 29;  // beads round r = 29
        const float bezel = 1 - smoothstep(1.5f, 2.5f, std::abs(r - 22.5f));
        const float band = smoothstep(24.5f, 25.5f, r) * (1 - smoothstep(32.5f, 33.5f, r));
        const float beads = 1 - smoothstep(1.5f, 2.5f, std::hypot(bead, r - 29));
        const float rim = smoothstep(32.5f, 33.5f, r);
        height = std::max({0.35f + 0.6f * beads, bezel, 0.85f * rim});
        enamel = band * (1 - beads);
      }
      const float jewel = 1 - smoothstep(19.0f, 21.0f, r);
      if (jewel > 0) height = 0.6f + 0.4f * std::sqrt(std::max(0.0f, 1 - (r / 20) * (r / 20)));
      e.height[i] = height + grain;
      e.enamel[i] = enamel * (1 - jewel);
      e.jewel[i] = jewel;
    }
  }
  return e;
}

// The emblem's relief painted pixel by pixel: `paint` gets the relief, the
// pixel, its index into the relief's maps and the relief's light there.
template <class Paint>
Image paint_relief(Paint paint) {
  const Engraving e = engraving();
  const std::vector<float> light = relief_light(e.height, 8.0f);
  Image im(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const size_t i = size_t(y * size + x);
      im.at(x, y) = paint(e, x, y, i, light[i]);
    }
  return im;
}

// "zephr2.gif", the emblem's front and sides: gold relief on blue enamel,
// a violet jewel at the centre, polished highlights, each facet of the
// star's front lit as it faces the light.
Image emblem_face() {
  Image im = paint_relief([](const Engraving& e, int x, int y, size_t i, float light) {
    const float facet = e.facing[i];
    const float sheen = 0.5f + 0.5f * tiled_fbm((x + 0.5f) / size, (y + 0.5f) / size, 2, 3, 0.5f, 5);
    const float lit = 0.35f * light + 0.25f * sheen + 0.15f * e.height[i];
    const Colour gold = gradient({{0, {0.25f, 0.13f, 0.03f}},
                                  {0.45f, {0.72f, 0.5f, 0.16f}},
                                  {0.8f, {0.98f, 0.82f, 0.4f}},
                                  {1, {1, 0.97f, 0.82f}}},
                                 std::clamp(lit * facet, 0.0f, 1.0f));
    const Colour enamel =
        mix(Colour{0.03f, 0.05f, 0.25f}, Colour{0.15f, 0.3f, 0.7f}, 0.3f * light * sheen * facet);
    const Colour jewel =
        gradient({{0, {0.2f, 0.05f, 0.35f}}, {0.6f, {0.6f, 0.35f, 0.9f}}, {1, {1, 0.95f, 1}}},
                 std::clamp(0.55f * light * e.height[i], 0.0f, 1.0f));
    return mix(mix(gold, enamel, e.enamel[i]), jewel, e.jewel[i]);
  });
  add_glow(im, 118, 118, 9, Colour{1, 1, 1}, 0.8f);  // the jewel's sparkle
  return im;
}

// "crshard.gif": the same relief in cold crystal, so the pieces read as
// parts of the emblem before it lights up.
Image shard_face() {
  return paint_relief([](const Engraving& e, int x, int y, size_t i, float light) {
    const float glint = 0.5f + 0.5f * tiled_fbm((x + 0.5f) / size, (y + 0.5f) / size, 4, 3, 0.5f, 17);
    const Colour crystal = gradient({{0, {0.05f, 0.08f, 0.2f}},
                                     {0.5f, {0.25f, 0.45f, 0.75f}},
                                     {0.85f, {0.6f, 0.85f, 0.95f}},
                                     {1, {0.95f, 1, 1}}},
                                    std::clamp((0.4f * light + 0.3f * glint) * e.facing[i], 0.0f, 1.0f));
    const Colour deep = mix(Colour{0.08f, 0.02f, 0.18f}, Colour{0.35f, 0.15f, 0.55f}, 0.35f * light * glint);
    return mix(crystal, deep, e.enamel[i]);
  });
}

// "crgold.gif", the emblem's back: hammered gold crossed by fine wavy
// engine-turned lines (whole periods across the tile, so it repeats).
Image gold_back() {
  std::vector<float> height(size * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
      const float wave = std::sin(2 * pi * (12 * v + 0.35f * std::sin(2 * pi * 3 * u)));
      const float hammer = tiled_fbm(u, v, 16, 2, 0.5f, 23);
      height[size_t(y * size + x)] = 0.12f * wave + 0.08f * hammer;
    }
  }
  const std::vector<float> light = relief_light(height, 8.0f);
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float sheen = 0.5f + 0.5f * tiled_fbm((x + 0.5f) / size, (y + 0.5f) / size, 2, 3, 0.5f, 29);
      im.at(x, y) = gradient({{0, {0.22f, 0.11f, 0.02f}},
                              {0.5f, {0.7f, 0.47f, 0.14f}},
                              {0.85f, {0.97f, 0.8f, 0.38f}},
                              {1, {1, 0.96f, 0.8f}}},
                             std::clamp(0.3f * light[size_t(y * size + x)] + 0.35f * sheen, 0.0f, 1.0f));
    }
  }
  return im;
}

// "crnebula.gif", the dome: dark space with violet and rose clouds, teal
// wisps and stars of every size.
Image nebula() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
      const float cloud = tiled_fbm(u, v, 3, 6, 0.55f, 101);
      const float wisp = tiled_fbm(u + 0.3f * cloud, v, 4, 5, 0.6f, 202);
      const float dust = tiled_fbm(u, v, 6, 4, 0.5f, 303);
      const float c = smoothstep(-0.15f, 0.8f, cloud);
      Colour col{0.015f, 0.02f, 0.07f};
      col = mix(col, Colour{0.24f, 0.1f, 0.45f}, c * 0.95f);
      col = mix(col, Colour{0.62f, 0.22f, 0.52f}, smoothstep(0.3f, 0.85f, cloud) * 0.75f);
      col = col + Colour{0.03f, 0.22f, 0.3f} * smoothstep(0.2f, 0.7f, wisp) * 0.9f;
      col = col * (0.75f + 0.35f * smoothstep(-0.6f, 0.6f, dust));
      im.at(x, y) = col;
    }
  }
  Random random(7);
  for (int s = 0; s < 420; ++s) {
    const float x = random.range(0, size), y = random.range(0, size);
    const float k = random.uniform();
    const float radius = 0.45f + 0.5f * k * k;
    const Colour tint = mix(Colour{0.75f, 0.82f, 1}, Colour{1, 0.93f, 0.8f}, random.uniform());
    wrapped([&](float ox, float oy) { fill_disc(im, x + ox, y + oy, radius, tint, 0.5f + 0.5f * k); });
  }
  for (int s = 0; s < 9; ++s) {
    const float x = random.range(0, size), y = random.range(0, size);
    const float reach = random.range(6, 12);
    wrapped([&](float ox, float oy) {
      add_glow(im, x + ox, y + oy, reach * 1.6f, Colour{0.4f, 0.5f, 0.9f}, 0.5f);
      add_glow(im, x + ox, y + oy, reach * 0.5f, Colour{1, 1, 1}, 1.2f);
      draw_line(im, x + ox - reach, y + oy, x + ox + reach, y + oy, 1, Colour{0.85f, 0.9f, 1}, 0.6f);
      draw_line(im, x + ox, y + oy - reach, x + ox, y + oy + reach, 1, Colour{0.85f, 0.9f, 1}, 0.6f);
    });
  }
  return im;
}

// "crring.gif", the ring's reflection (the centre is the normal facing the
// camera): a pale sky over a gold horizon and a violet ground, a bright
// window at the upper left; flat dark violet outside the disc, so the edges
// meet.
Image ring_reflection() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = (x + 0.5f - 128) / 128, dy = (y + 0.5f - 128) / 128;
      const float r = std::hypot(dx, dy);
      Colour c;
      if (dy < 0.1f) {
        c = gradient({{0, {0.75f, 0.85f, 1}}, {0.6f, {0.25f, 0.4f, 0.8f}}, {1, {0.1f, 0.1f, 0.35f}}},
                     std::clamp((0.1f - dy) / 1.1f, 0.0f, 1.0f));
      } else {
        c = gradient({{0, {1, 0.8f, 0.35f}}, {0.25f, {0.55f, 0.3f, 0.12f}}, {1, {0.12f, 0.04f, 0.2f}}},
                     std::clamp((dy - 0.1f) / 0.9f, 0.0f, 1.0f));
      }
      c = mix(c, Colour{0.1f, 0.04f, 0.2f}, smoothstep(0.85f, 1.0f, r));
      im.at(x, y) = c;
    }
  }
  add_glow(im, 88, 80, 46, Colour{1, 0.95f, 0.85f}, 1.0f);
  fill_rect(im, 74, 64, 100, 92, Colour{1, 1, 1}, 0.9f, 5);
  add_glow(im, 170, 176, 30, Colour{1, 0.7f, 0.3f}, 0.5f);
  return im;
}

struct TextureRecipe {
  const char* file;
  Image (*paint)();
};

const TextureRecipe recipes[] = {
    {"crnebula.gif", nebula},        {"crgold.gif", gold_back},   {"crshard.gif", shard_face},
    {"crring.gif", ring_reflection}, {"zephr2.gif", emblem_face},  // not a material: the show loads it for
                                                                   // the emblem itself
};

// ---------------------------------------------------------------------------
// Geometry.

Xyz operator+(Xyz a, Xyz b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Xyz operator-(Xyz a, Xyz b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Xyz operator*(Xyz a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Xyz lerp(Xyz a, Xyz b, float t) { return a + (b - a) * t; }
MapUv lerp(MapUv a, MapUv b, float t) { return {a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t}; }

// The emblem: an eight-pointed star in the xz plane, long points up, down
// and to the sides, short ones on the diagonals; flat back at y = -thick/2,
// the front rising in facets from the tips to a boss at the centre.
constexpr float long_point = 230;
constexpr float short_point = 150;
constexpr float valley = 70;
constexpr float thick = 44;
constexpr float boss = 38;
constexpr float map_half = 250;  // the front and back mapped over a 500-unit square

constexpr float front_y = thick / 2;
constexpr float back_y = -thick / 2;

Xyz in_plane(float radius, float angle, float y) {
  return {radius * std::cos(angle), y, radius * std::sin(angle)};
}
// Seen from the front (+y) the picture reads the right way round, and so
// it does from behind on the back.
MapUv planar(Xyz p, bool front) {
  return {0.5f + (front ? -p.x : p.x) / (2 * map_half), 0.5f + p.z / (2 * map_half)};
}

// A triangle cut into n x n smaller ones (the affine mapping bends less
// on small faces), turned to face `outward`.
void add_triangle(MeshDescription& m, Xyz a, Xyz b, Xyz c, MapUv ta, MapUv tb, MapUv tc, int n, Xyz outward) {
  if (dot(cross(b - a, c - a), outward) < 0) {
    std::swap(b, c);
    std::swap(tb, tc);
  }
  const auto first = static_cast<uint16_t>(m.vertices.size());
  // Row i runs from lerp(a, b, i / n) to lerp(a, c, i / n) in i + 1 points.
  auto index = [&](int i, int j) { return static_cast<uint16_t>(first + i * (i + 1) / 2 + j); };
  for (int i = 0; i <= n; ++i) {
    const float s = float(i) / float(n);
    for (int j = 0; j <= i; ++j) {
      const float t = i ? float(j) / float(i) : 0;
      m.vertices.push_back(lerp(lerp(a, b, s), lerp(a, c, s), t));
      m.mapping.push_back(lerp(lerp(ta, tb, s), lerp(ta, tc, s), t));
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      m.faces.push_back({index(i, j), index(i + 1, j), index(i + 1, j + 1), 7, 1});
      if (j < i) m.faces.push_back({index(i, j), index(i + 1, j + 1), index(i, j + 1), 7, 1});
    }
  }
}

// A quad a b c d (in order round its edge) cut into `strips` pieces from
// edge ab to edge dc.
void add_quad(MeshDescription& m, Xyz a, Xyz b, Xyz c, Xyz d, MapUv ta, MapUv tb, MapUv tc, MapUv td,
              int strips, Xyz outward) {
  for (int k = 0; k < strips; ++k) {
    const float s0 = float(k) / float(strips), s1 = float(k + 1) / float(strips);
    const Xyz p0 = lerp(a, d, s0), p1 = lerp(b, c, s0), p2 = lerp(b, c, s1), p3 = lerp(a, d, s1);
    const MapUv q0 = lerp(ta, td, s0), q1 = lerp(tb, tc, s0), q2 = lerp(tb, tc, s1), q3 = lerp(ta, td, s1);
    add_triangle(m, p0, p1, p2, q0, q1, q2, 1, outward);
    add_triangle(m, p0, p2, p3, q0, q2, q3, 1, outward);
  }
}

// One blade of the star: the half of a point between its ridge (centre to
// tip) and a valley. With `cuts`, also the two inner faces a loose shard
// shows and the whole emblem hides.
struct Blade {
  Xyz tip_front, tip_back, valley_front, valley_back, centre_front, centre_back;
};

Blade blade(int point, int side) {
  const float tip_angle = pi / 2 + float(point) * pi / 4;
  const float valley_angle = tip_angle + float(side) * pi / 8;
  const float tip_radius = point % 2 ? short_point : long_point;
  return {in_plane(tip_radius, tip_angle, front_y),
          in_plane(tip_radius, tip_angle, back_y),
          in_plane(valley, valley_angle, front_y),
          in_plane(valley, valley_angle, back_y),
          {0, front_y + boss, 0},
          {0, back_y, 0}};
}

Xyz blade_centre(const Blade& b) {
  return (b.tip_front + b.tip_back + b.valley_front + b.valley_back + b.centre_front + b.centre_back) *
         (1.0f / 6);
}

void add_blade(MeshDescription& m, const Blade& b, bool cuts) {
  const Xyz front{0, 1, 0}, back{0, -1, 0};
  add_triangle(m, b.tip_front, b.valley_front, b.centre_front, planar(b.tip_front, true),
               planar(b.valley_front, true), planar(b.centre_front, true), 3, front);
  add_triangle(m, b.tip_back, b.valley_back, b.centre_back, planar(b.tip_back, false),
               planar(b.valley_back, false), planar(b.centre_back, false), 2, back);
  // The outer side, tip to valley: u along it, v across the thickness, on
  // the plain band across the picture's top and bottom edges (it wraps).
  const Xyz mid = lerp(b.tip_front, b.valley_front, 0.5f);
  const Xyz side_out{mid.x, 0, mid.z};
  const float half = std::hypot(b.tip_front.x - b.valley_front.x, b.tip_front.z - b.valley_front.z) / 800;
  add_quad(m, b.tip_front, b.tip_back, b.valley_back, b.valley_front, {-half, 1.045f}, {-half, 0.955f},
           {half, 0.955f}, {half, 1.045f}, 3, side_out);
  if (!cuts) return;
  // The ridge and the valley cuts: their outward sides turned away from the blade's middle.
  const Xyz inside = blade_centre(b);
  const Xyz ridge_normal = cross(b.tip_front - b.centre_back, Xyz{0, 1, 0});
  const Xyz valley_normal = cross(b.valley_front - b.centre_back, Xyz{0, 1, 0});
  auto away = [&](Xyz n, Xyz on) { return dot(n, inside - on) > 0 ? n * -1 : n; };
  const float ridge = long_point / 200, dip = valley / 200;
  add_quad(m, b.centre_front, b.centre_back, b.tip_back, b.tip_front, {0, 0.2f}, {0, 0.5f}, {ridge, 0.5f},
           {ridge, 0.2f}, 2, away(ridge_normal, b.centre_back));
  add_quad(m, b.centre_front, b.centre_back, b.valley_back, b.valley_front, {0, 0.2f}, {0, 0.5f}, {dip, 0.5f},
           {dip, 0.2f}, 1, away(valley_normal, b.centre_back));
}

constexpr int blade_count = 16;

Blade blade_of(int i) { return blade(i / 2, i % 2 ? 1 : -1); }

StarTexel star_texel(float px, float py) {
  // Light from the camera's upper left (the camera looks along -y, so its
  // left is +x), a little from the front.
  static const std::array<float, blade_count> facing = [] {
    const Xyz light = Xyz{0.55f, 0.7f, 0.6f} * (1 / std::sqrt(0.55f * 0.55f + 0.7f * 0.7f + 0.6f * 0.6f));
    std::array<float, blade_count> f{};
    for (int k = 0; k < blade_count; ++k) {
      const Blade b = blade_of(k);
      Xyz n = cross(b.valley_front - b.tip_front, b.centre_front - b.tip_front);
      if (n.y < 0) n = n * -1;
      f[size_t(k)] = dot(n, light) / std::sqrt(dot(n, n));
    }
    const auto [low, high] = std::minmax_element(f.begin(), f.end());
    const float lo = *low, hi = *high;
    for (float& v : f) v = 0.45f + 1.1f * (v - lo) / (hi - lo);
    return f;
  }();
  auto side = [](float ax, float az, float bx, float bz, float x, float z) {
    return (bx - ax) * (z - az) - (bz - az) * (x - ax);
  };
  auto to_segment = [](float ax, float az, float bx, float bz, float x, float z) {
    const float ex = bx - ax, ez = bz - az;
    const float t = std::clamp(((x - ax) * ex + (z - az) * ez) / (ex * ex + ez * ez), 0.0f, 1.0f);
    return std::hypot(x - ax - ex * t, z - az - ez * t);
  };
  // The texel's place on the front (the inverse of planar(p, true)).
  constexpr float units = 2 * map_half / size;
  const float x = (0.5f - px / size) * 2 * map_half, z = (0.5f - py / size) * 2 * map_half;
  StarTexel t;
  for (int k = 0; k < blade_count; ++k) {
    const Blade b = blade_of(k);
    const float s0 = side(b.tip_front.x, b.tip_front.z, b.valley_front.x, b.valley_front.z, x, z);
    const float s1 = side(b.valley_front.x, b.valley_front.z, 0, 0, x, z);
    const float s2 = side(0, 0, b.tip_front.x, b.tip_front.z, x, z);
    if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) {
      t.blade = k;
      t.edge = to_segment(b.tip_front.x, b.tip_front.z, b.valley_front.x, b.valley_front.z, x, z) / units;
      t.ridge = to_segment(0, 0, b.tip_front.x, b.tip_front.z, x, z) / units;
      t.facing = facing[size_t(k)];
      break;
    }
  }
  return t;
}

MeshDescription emblem() {
  MeshDescription m;
  m.name = "Zephra";
  m.material = "Gold";
  for (int i = 0; i < blade_count; ++i) add_blade(m, blade_of(i), false);
  return m;
}

std::string shard_name(int i) {
  std::string n = "Shard00";
  n[5] = char('0' + (i + 1) / 10);
  n[6] = char('0' + (i + 1) % 10);
  return n;
}

MeshDescription shard(int i) {
  MeshDescription m;
  m.name = shard_name(i);
  m.material = "Shard";
  add_blade(m, blade_of(i), true);
  m.axes.origin = blade_centre(blade_of(i));
  return m;
}

// The dome: a sphere turned inside out (faces reversed), the nebula repeated
// six times around and three times from pole to pole.
constexpr float dome_radius = 5000;

MeshDescription dome() {
  MeshDescription m = make_sphere("objct-prs", dome_radius, 24, 14, "Nebula");
  for (MeshFace& f : m.faces) std::swap(f.b, f.c);
  for (MapUv& t : m.mapping) t = {t.u * 6, t.v * 3};
  return m;
}

// The ring: a torus about the y axis, standing in the emblem's plane at rest;
// vertices shared so the normals are smooth for the environment mapping.
constexpr float ring_radius = 330;
constexpr float tube_radius = 13;

MeshDescription ring() {
  MeshDescription m;
  m.name = "Halo-env";
  m.material = "Chrome";
  constexpr int around = 40, tube = 8;
  std::vector<Xyz> spine;
  for (int i = 0; i < around; ++i) {
    const float a = 2 * pi * float(i) / around;
    spine.push_back({ring_radius * std::cos(a), 0, ring_radius * std::sin(a)});
    for (int j = 0; j < tube; ++j) {
      const float b = 2 * pi * float(j) / tube;
      const float r = ring_radius + tube_radius * std::cos(b);
      m.vertices.push_back({r * std::cos(a), tube_radius * std::sin(b), r * std::sin(a)});
      m.mapping.push_back({float(i) / around, float(j) / tube});
    }
  }
  auto at = [&](int i, int j) { return static_cast<uint16_t>((i % around) * tube + j % tube); };
  auto face = [&](uint16_t a, uint16_t b, uint16_t c, int i) {
    // Counter-clockwise seen from outside the tube.
    const Xyz n = cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
    if (dot(n, m.vertices[a] - spine[size_t(i)]) < 0) std::swap(b, c);
    m.faces.push_back({a, b, c, 7, 1});
  };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < tube; ++j) {
      face(at(i, j), at(i + 1, j), at(i + 1, j + 1), i);
      face(at(i, j), at(i + 1, j + 1), at(i, j + 1), i);
    }
  }
  return m;
}

// ---------------------------------------------------------------------------
// Motion.

float ease_out(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return 1 - (1 - t) * (1 - t);
}

Xyz turn_about_y(Xyz p, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}

constexpr uint32_t lock_frame = 300;
constexpr uint32_t last_frame = 600;

// After the lock the crystal turns to gold in a wave round the star, from
// the top point clockwise as the camera sees it: shard i lifts off its
// place and shrinks away over melt_frames from lock_frame + i x melt_step,
// uncovering the gold blade under it, and hides once it is a speck.
constexpr uint32_t melt_step = 2;
constexpr uint32_t melt_frames = 12;
constexpr uint32_t melt_end = lock_frame + 15 * melt_step + melt_frames;
// Until the wave is over the emblem sits a little inside the shards (a
// shade smaller and thinner), so the crystal always lies in front of it.
constexpr float tucked = 0.985f, tucked_thick = 0.8f;
constexpr uint32_t settled = melt_end + 12;
// A key that eases in and out, with no overshoot from the splines.
constexpr KeySpline held{1, 0, 0, 0, 0};

// Each shard starts far out round the view, most of them in the dark behind
// the emblem, a few between it and the camera, and spirals in about the view
// axis, tumbling, slowing as it settles; they arrive one after another round
// the star, the last just before the lock.
void animate_shard(SceneDescription& d, int i, Random& random) {
  const Blade b = blade_of(i);
  const Xyz home = blade_centre(b);
  const float bearing = std::atan2(home.z, home.x) + random.range(-0.5f, 0.5f);
  const bool near = i % 4 == 1;
  const float out = near ? random.range(450, 650) : random.range(700, 1300);
  const float depth = near ? random.range(600, 950) : -random.range(300, 1600);
  const Xyz start{out * std::cos(bearing), depth, out * std::sin(bearing)};
  const Xyz offset = start - home;
  const float swirl = random.range(1.0f, 1.8f);
  const uint32_t arrival = 220 + uint32_t(((i * 5) % blade_count) * 5);  // round the star, not in order
  Xyz axis{random.range(-1, 1), random.range(-1, 1), random.range(-1, 1)};
  axis = axis * (1 / std::sqrt(dot(axis, axis) + 1e-6f));
  const float turns = 2 * pi * random.range(1.5f, 2.5f);

  TrackDescription<Xyz> position;
  TrackDescription<AxisAngle> rotation;
  for (uint32_t f = 0;; f += 5) {
    f = std::min(f, arrival);
    const float e = ease_out(float(f) / float(arrival));
    position.keys.push_back({f, {}, home + turn_about_y(offset * (1 - e), swirl * (1 - e))});
    rotation.keys.push_back({f, {}, {turns * (1 - e), axis}});
    if (f == arrival) break;
  }
  // Settled exactly in place until its turn in the wave, then up off the
  // gold towards the view, shrinking to a speck.
  position.keys.back().spline = held;
  const uint32_t melt = lock_frame + uint32_t(i) * melt_step, speck = melt + melt_frames;
  position.keys.push_back({melt, held, home});
  position.keys.push_back({speck, held, home + Xyz{0, 14, 0}});
  const uint16_t n = add_node(d, NodeKind::object, shard_name(i));
  node(d, n).position = position;
  node(d, n).rotation = rotation;
  node(d, n).scale = TrackDescription<Xyz>{
      false, {{0, held, {1, 1, 1}}, {melt, held, {1, 1, 1}}, {speck, held, {0.05f, 0.05f, 0.05f}}}};
  node(d, n).hide = HideTrack{false, {speck}};
}

// The camera: a slow drift in from far out while the shards gather, then a
// swing round the finished emblem, first to its left side, back across the
// front and out to its right, and in to a close view of the front.
struct CameraStop {
  float frame;
  float azimuth;   // degrees from the +y axis, towards -x
  float distance;  // from the emblem's centre
  float height;    // above it
  float target_z;  // where it looks, on the emblem's axis
};

const CameraStop camera_stops[] = {
    {0, -24, 1700, 380, 60}, {150, -12, 1200, 190, 30}, {300, 0, 780, 40, 0},   {390, 58, 640, 140, 0},
    {470, 12, 580, -80, 0},  {540, -50, 560, 100, 0},   {600, -10, 500, 25, 0},
};

// Catmull-Rom through the stops' values (frames spaced unevenly: the
// tangents are scaled to each span).
float through_stops(float frame, float CameraStop::*value) {
  const int n = int(std::size(camera_stops));
  int k = 0;
  while (k < n - 2 && frame > camera_stops[k + 1].frame) ++k;
  const CameraStop &p1 = camera_stops[k], &p2 = camera_stops[k + 1];
  const CameraStop& p0 = camera_stops[std::max(0, k - 1)];
  const CameraStop& p3 = camera_stops[std::min(n - 1, k + 2)];
  const float span = p2.frame - p1.frame;
  const float t = std::clamp((frame - p1.frame) / span, 0.0f, 1.0f);
  auto slope = [](const CameraStop& a, const CameraStop& b, float CameraStop::*v) {
    return b.frame > a.frame ? (b.*v - a.*v) / (b.frame - a.frame) : 0.0f;
  };
  const float m1 = (k == 0 ? slope(p1, p2, value) : slope(p0, p2, value)) * span;
  const float m2 = (k + 2 >= n ? slope(p1, p2, value) : slope(p1, p3, value)) * span;
  const float t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * (p1.*value) + (t3 - 2 * t2 + t) * m1 + (-2 * t3 + 3 * t2) * (p2.*value) +
         (t3 - t2) * m2;
}

void animate_camera(SceneDescription& d) {
  TrackDescription<Xyz> eye, look;
  for (uint32_t f = 0; f <= last_frame; f += 10) {
    const float a = through_stops(float(f), &CameraStop::azimuth) * pi / 180;
    const float r = through_stops(float(f), &CameraStop::distance);
    const float h = through_stops(float(f), &CameraStop::height);
    eye.keys.push_back({f, {}, {-r * std::sin(a), r * std::cos(a), h}});
    look.keys.push_back({f, {}, {0, 0, through_stops(float(f), &CameraStop::target_z)}});
  }
  d.cameras.push_back({"Camera01", eye.keys.front().value, look.keys.front().value, 0, 40});
  const uint16_t camera = add_node(d, NodeKind::camera, "Camera01");
  const uint16_t target = add_node(d, NodeKind::camera_target, "Camera01");
  node(d, camera).position = eye;
  node(d, target).position = look;
  // A slow lean while drifting in, level at the lock, a slight bank in the swing.
  node(d, camera).roll = TrackDescription<float>{
      false, {{0, {}, -9}, {lock_frame, {}, 0}, {420, {}, 6}, {540, {}, -5}, {last_frame, {}, 0}}};
}

SceneDescription describe() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = last_frame;
  d.materials = {{"Nebula", "crnebula.gif", ""},
                 {"Gold", "crgold.gif", ""},
                 {"Shard", "crshard.gif", ""},
                 {"Chrome", "crring.gif", ""}};
  d.meshes.push_back(dome());
  d.meshes.push_back(emblem());
  for (int i = 0; i < blade_count; ++i) d.meshes.push_back(shard(i));
  d.meshes.push_back(ring());

  animate_camera(d);
  place_mesh(d, "objct-prs");
  // The emblem shows from the lock on, under the shards as they melt away,
  // and once the gold is whole turns slowly in its own plane, gathering
  // speed, an eighth of a turn by the end.
  const uint16_t zephra = place_mesh(d, "Zephra");
  node(d, zephra).hide = HideTrack{false, {0, lock_frame}};
  node(d, zephra).scale = TrackDescription<Xyz>{false,
                                                {{0, held, {tucked, tucked_thick, tucked}},
                                                 {melt_end, held, {tucked, tucked_thick, tucked}},
                                                 {settled, held, {1, 1, 1}}}};
  TrackDescription<AxisAngle> turn{false, {{0, {}, {0, {0, 1, 0}}}}};
  for (uint32_t f = settled;; f = std::min(f + 20, last_frame)) {
    const float t = float(f - settled) / float(last_frame - settled);
    turn.keys.push_back({f, {}, {pi / 4 * t * t, {0, 1, 0}}});
    if (f == last_frame) break;
  }
  node(d, zephra).rotation = turn;
  Random random(2026);
  for (int i = 0; i < blade_count; ++i) animate_shard(d, i, random);

  // The ring comes in from far around the view as the last shards settle,
  // shrinking onto the emblem and turning over about a leaning axis.
  const uint16_t halo = add_node(d, NodeKind::object, "Halo-env");
  node(d, halo).position = still_position({});
  TrackDescription<AxisAngle> roll_over;
  const Xyz lean{0.287348f, 0, 0.957826f};  // (0.3, 0, 1), unit length
  for (uint32_t f = 0; f <= last_frame; f += 15) {
    // Upright (its plane through the lean axis) and turning about that axis.
    const float angle = 2 * pi * float(f) / 400;
    roll_over.keys.push_back({f, {}, {angle, lean}});
  }
  node(d, halo).rotation = roll_over;
  node(d, halo).scale = TrackDescription<Xyz>{false,
                                              {{0, {}, {5, 5, 5}},
                                               {220, {}, {5, 5, 5}},
                                               {310, {0, 0, 0, 1, 0}, {1, 1, 1}},
                                               {last_frame, {}, {1, 1, 1}}}};
  node(d, halo).hide = HideTrack{false, {0, 220}};
  return d;
}

}  // namespace

StoryScene create_scene() {
  StoryScene s;
  s.file = "creat.3ds";
  s.description = describe();
  s.bytes = write_3ds(s.description);
  const std::vector<Rgb> palette = create_palette();
  for (const TextureRecipe& t : recipes)
    s.textures.push_back({t.file, write_gif(quantise(t.paint(), palette, true))});
  s.palette = six_bit_palette(palette);
  return s;
}
