// "firsts.3ds": the temple of the Gem and its theft.
//
// A long vaulted hall (x across, y along, z up) with an opening in the crown
// of the vault right above a stepped altar in the middle; the Gem floats on
// the altar in the shafts of light that fall through the opening. A hooded
// thief slips in by the far door, climbs the altar, takes the Gem and runs
// back out; then the columns crack and lean.
//
// The show draws "Room", "WallsX", "Ceilig,Prs" and "Floor" first, in that
// order and without clearing the frame, each from its last face to its
// first; after frame 170 also "pyr-cul". Within "Room" the end walls come
// first in the face list, so they are drawn over what lies behind their
// holes: the far door's dark corridor and the light well above the vault.
#include <algorithm>
#include <cmath>

#include "content/kit/modelling_kit.h"
#include "content/kit/palette_kit.h"
#include "content/story/figure_kit.h"
#include "content/story/steal/steal_textures.h"
#include "content/story/story_scenes.h"

namespace {

constexpr float pi = 3.14159265f;

// The hall: x from -half_width to half_width, y from -half_length to
// half_length; the side walls are wall_height high and the vault springs
// from their tops, rising half_width to its crown.
constexpr float half_width = 110;
constexpr float half_length = 300;
constexpr float wall_height = 160;
constexpr float crown = wall_height + half_width;
// The opening in the crown: a square of side 2 x oculus_half over the altar.
constexpr float oculus_half = 30;
constexpr float well_top = crown + 70;
// The far door (in the end wall at y = half_length) and its corridor.
constexpr float door_half = 25;
constexpr float door_height = 90;
constexpr float corridor_end = half_length + 130;
constexpr float reveal = 12;  // the lit depth of the doorway before the dark
// How far a background surface reaches behind the ones drawn after it.
constexpr float overlap = 6;

// Texture repeats, scene units per picture.
constexpr float wall_tile = 160;
constexpr float floor_tile = 100;
constexpr float vault_tile = 100;

// The altar: a stepped pyramid on the floor at the hall's centre, the Gem
// floating above its top.
constexpr float altar_base = 86;
constexpr float altar_top = 28;
constexpr int altar_steps = 4;
constexpr float step_height = 12;
constexpr float altar_height = altar_steps * step_height;
const Xyz gem_at{0, 0, altar_height + 13};
constexpr float gem_radius = 9;

// The story's moments, in keyframer frames.
constexpr uint32_t last_frame = 510;
constexpr uint32_t theft = 170;
constexpr uint32_t change = 340;

uint16_t vertex(MeshDescription& m, Xyz p, MapUv uv) {
  m.vertices.push_back(p);
  m.mapping.push_back(uv);
  return static_cast<uint16_t>(m.vertices.size() - 1);
}

// A quadrilateral p0 p1 p2 p3 turned to face `facing` (its winding flipped
// if need be), as two faces.
void quad(MeshDescription& m, const Xyz (&p)[4], const MapUv (&uv)[4], Xyz facing) {
  uint16_t i[4];
  for (int k = 0; k < 4; ++k) i[k] = vertex(m, p[k], uv[k]);
  if (dot(cross(sub(p[1], p[0]), sub(p[2], p[0])), facing) < 0) {
    std::swap(i[1], i[3]);
  }
  m.faces.push_back({i[0], i[1], i[2], 3, 1});
  m.faces.push_back({i[0], i[2], i[3], 6, 1});
}

// The temple is built from flat panels of its own rather than the building
// kit's walls: the show draws a background mesh from its last face to its
// first, so the order of the parts inside "Room" matters, and the corridor
// and the light well are mapped into chosen bands of the wall picture.
//
// A flat panel from `corner`, `width` along `across` and `height` along
// `up`, facing across x up, in cells_x x cells_y cells. Mapped u along
// across, v along up (so pictures stand upright and read the right way
// round from the front), at `uv0` + distance / tile; with a `v_band` the
// whole panel's v is squeezed into that band of the picture instead.
struct VBand {
  float v0 = 0, v1 = 0;
};
void panel(MeshDescription& m, Xyz corner, Xyz across, Xyz up, float width, float height, int cells_x,
           int cells_y, float tile, MapUv uv0, VBand v_band = {}) {
  const Xyz facing = cross(across, up);
  for (int j = 0; j < cells_y; ++j) {
    for (int i = 0; i < cells_x; ++i) {
      const float s0 = width * i / cells_x, s1 = width * (i + 1) / cells_x;
      const float t0 = height * j / cells_y, t1 = height * (j + 1) / cells_y;
      auto at = [&](float s, float t) { return add(corner, add(scaled(across, s), scaled(up, t))); };
      auto map = [&](float s, float t) {
        const float v =
            v_band.v1 > v_band.v0 ? v_band.v0 + (v_band.v1 - v_band.v0) * t / height : uv0.v + t / tile;
        return MapUv{uv0.u + s / tile, v};
      };
      quad(m, {at(s0, t0), at(s1, t0), at(s1, t1), at(s0, t1)},
           {map(s0, t0), map(s1, t0), map(s1, t1), map(s0, t1)}, facing);
    }
  }
}

int cells(float length, float tile) {
  return std::max(1, static_cast<int>(std::ceil(length / tile - 0.01f)));
}

const VBand dark{steal_wall_dark_v0, steal_wall_dark_v1};
const VBand daylight{0.99f, 0.998f};  // the picture's lit cornice edge

// ---------------------------------------------------------------------------
// The background meshes.

MeshDescription room() {
  MeshDescription m;
  m.name = "Room";
  m.material = "Stone";
  const float w = half_width, l = half_length, h = crown;
  // The far end wall, facing down the hall, round its door; the near one
  // behind the camera's start. Both reach past the side walls and under the
  // floor, which are drawn over them, so no crack along a corner lets old
  // pictures through. Over the door the wall overlaps its neighbours (the
  // same picture in the same place), hiding the joints beside the door.
  const float e = overlap, we = w + e;
  panel(m, {-we, l, -e}, {1, 0, 0}, {0, 0, 1}, we - door_half, h + e, 2, 4, wall_tile,
        {-e / wall_tile, -e / wall_tile});
  panel(m, {door_half, l, -e}, {1, 0, 0}, {0, 0, 1}, we - door_half, h + e, 2, 4, wall_tile,
        {(w + door_half) / wall_tile, -e / wall_tile});
  panel(m, {-door_half - e, l, door_height}, {1, 0, 0}, {0, 0, 1}, 2 * (door_half + e), h - door_height, 1, 3,
        wall_tile, {(w - door_half - e) / wall_tile, door_height / wall_tile});
  panel(m, {we, -l, -e}, {-1, 0, 0}, {0, 0, 1}, 2 * we, h + e, 3, 4, wall_tile,
        {-e / wall_tile, -e / wall_tile});
  // The doorway's lit reveal (jambs and soffit), then the dark corridor
  // beyond it: later in the list, so drawn before the wall round them.
  const float d = door_half;
  panel(m, {-d, l, 0}, {0, 1, 0}, {0, 0, 1}, reveal, door_height, 1, 1, wall_tile, {0, 0});
  panel(m, {d, l + reveal, 0}, {0, -1, 0}, {0, 0, 1}, reveal, door_height, 1, 1, wall_tile, {0, 0});
  panel(m, {-d, l + reveal, door_height}, {1, 0, 0}, {0, -1, 0}, 2 * d, reveal, 1, 1, wall_tile, {0, 0});
  const float depth = corridor_end - l - reveal;
  panel(m, {-d, l + reveal, 0}, {0, 1, 0}, {0, 0, 1}, depth, door_height, 2, 1, wall_tile, {0, 0}, dark);
  panel(m, {d, corridor_end, 0}, {0, -1, 0}, {0, 0, 1}, depth, door_height, 2, 1, wall_tile, {0, 0}, dark);
  panel(m, {-d, l - overlap, 0}, {1, 0, 0}, {0, 1, 0}, 2 * d, corridor_end - l + overlap, 1, 2, wall_tile,
        {0, 0}, dark);
  panel(m, {-d, corridor_end, door_height}, {1, 0, 0}, {0, -1, 0}, 2 * d, depth, 1, 2, wall_tile, {0, 0},
        dark);
  panel(m, {-d, corridor_end, 0}, {1, 0, 0}, {0, 0, 1}, 2 * d, door_height, 1, 1, wall_tile, {0, 0}, dark);
  // The light well above the opening in the vault: stone sides, a bright top.
  const float o = oculus_half, low = crown - 8, rise = well_top - low;
  panel(m, {-o, -o, low}, {0, 1, 0}, {0, 0, 1}, 2 * o, rise, 1, 1, wall_tile, {0, 0.1f});
  panel(m, {o, o, low}, {0, -1, 0}, {0, 0, 1}, 2 * o, rise, 1, 1, wall_tile, {0, 0.1f});
  panel(m, {o, -o, low}, {-1, 0, 0}, {0, 0, 1}, 2 * o, rise, 1, 1, wall_tile, {0, 0.1f});
  panel(m, {-o, o, low}, {1, 0, 0}, {0, 0, 1}, 2 * o, rise, 1, 1, wall_tile, {0, 0.1f});
  panel(m, {-o, o, well_top}, {1, 0, 0}, {0, -1, 0}, 2 * o, 2 * o, 1, 1, wall_tile, {0, 0}, daylight);
  return m;
}

MeshDescription side_walls() {
  MeshDescription m;
  m.name = "WallsX";
  m.material = "Stone";
  // From under the floor to behind the vault's springing (both drawn later).
  const float w = half_width, l = half_length, e = overlap, h = wall_height + 2 * e;
  const MapUv start{0, -e / wall_tile};
  panel(m, {w, l, -e}, {0, -1, 0}, {0, 0, 1}, 2 * l, h, cells(2 * l, wall_tile / 2), 2, wall_tile, start);
  panel(m, {-w, -l, -e}, {0, 1, 0}, {0, 0, 1}, 2 * l, h, cells(2 * l, wall_tile / 2), 2, wall_tile, start);
  return m;
}

// The barrel vault, faces turned down and in, with the square opening in
// its crown over the altar: the arch is divided so that two of its lines
// run along the opening's sides, and the lengthwise cells so that two meet
// its ends.
MeshDescription vault() {
  MeshDescription m;
  m.name = "Ceilig,Prs";
  m.material = "Vault";
  const float edge = std::acos(oculus_half / half_width);  // the opening's side, from the springing
  std::vector<float> angles;
  for (int i = 0; i <= 4; ++i) angles.push_back(edge * i / 4);
  for (int i = 4; i >= 0; --i) angles.push_back(pi - edge * i / 4);
  const float ys[] = {-300, -225, -150, -90, -30, 30, 90, 150, 225, 300};
  auto point = [&](float a, float y) {
    return Xyz{half_width * std::cos(a), y, wall_height + half_width * std::sin(a)};
  };
  for (size_t j = 0; j + 1 < std::size(ys); ++j) {
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
      const bool opening = i == 4 && ys[j] == -oculus_half;
      if (opening) continue;
      const float a0 = angles[i], a1 = angles[i + 1];
      const Xyz p[4] = {point(a0, ys[j]), point(a1, ys[j]), point(a1, ys[j + 1]), point(a0, ys[j + 1])};
      const float u0 = a0 * half_width / vault_tile, u1 = a1 * half_width / vault_tile;
      const float v0 = ys[j] / vault_tile, v1 = ys[j + 1] / vault_tile;
      const Xyz inward = scaled(sub(point((a0 + a1) / 2, 0), Xyz{0, 0, wall_height}), -1);
      quad(m, p, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}, inward);
    }
  }
  return m;
}

MeshDescription floor_mesh() {
  MeshDescription m;
  m.name = "Floor";
  m.material = "Tiles";
  panel(m, {-half_width, -half_length, 0}, {1, 0, 0}, {0, 1, 0}, 2 * half_width, 2 * half_length, 4, 10,
        floor_tile, {0, 0});
  return m;
}

// ---------------------------------------------------------------------------
// The altar and the columns.

// A flat ring at height z between a square of half side `outer` round the
// z axis and the polygon `inner` (counter-clockwise from above, inside the
// square), facing `facing`, mapped as the blocks' tops and bottoms. Where a
// solid stands on a wider one (or hangs under it) this is all of the wider
// one's face that shows: none of it lies hidden under the narrower one.
void square_ring(MeshDescription& m, float z, float outer, const std::vector<Xyz>& inner, float facing,
                 float tile) {
  auto map = [&](Xyz p) { return MapUv{p.x / tile, (facing > 0 ? p.y : -p.y) / tile}; };
  auto on_square = [&](Xyz p) {
    const float k = outer / std::max(std::fabs(p.x), std::fabs(p.y));
    return Xyz{p.x * k, p.y * k, z};
  };
  auto tri = [&](Xyz a, Xyz b, Xyz c) {
    uint16_t i[3] = {vertex(m, a, map(a)), vertex(m, b, map(b)), vertex(m, c, map(c))};
    if (cross(sub(b, a), sub(c, a)).z * facing < 0) std::swap(i[1], i[2]);
    m.faces.push_back({i[0], i[1], i[2], 7, 1});
  };
  for (size_t k = 0; k < inner.size(); ++k) {
    const Xyz a = inner[k], b = inner[(k + 1) % inner.size()];
    const Xyz oa = on_square(a), ob = on_square(b);
    // A corner of the square between the two directions.
    const float ta = std::atan2(a.y, a.x), tb = std::atan2(b.y, b.x);
    float turn = tb - ta;
    if (turn < 0) turn += 2 * pi;
    bool cornered = false;
    Xyz corner{};
    for (int c = 0; c < 4; ++c) {
      const float tc = pi / 4 + c * pi / 2;
      float from_a = tc - ta;
      while (from_a < 0) from_a += 2 * pi;
      while (from_a >= 2 * pi) from_a -= 2 * pi;
      if (from_a > 1e-4f && from_a < turn - 1e-4f) {
        cornered = true;
        corner = {outer * std::cos(tc) * std::sqrt(2.0f), outer * std::sin(tc) * std::sqrt(2.0f), z};
      }
    }
    if (cornered) {
      tri(a, oa, corner);
      tri(a, corner, b);
      tri(b, corner, ob);
    } else {
      tri(a, oa, ob);
      tri(a, ob, b);
    }
  }
}

// The corners of a square of half side `half` at height z, and of the
// column's shaft there, counter-clockwise from above.
std::vector<Xyz> square_at(float half, float z) {
  return {{half, half, z}, {-half, half, z}, {-half, -half, z}, {half, -half, z}};
}
// A box from `low` to `high`, faces outwards, every side mapped at `tile`
// from the world position (so stacked blocks line up).
void block(MeshDescription& m, Xyz low, Xyz high, float tile, bool bottom = false, bool top = true) {
  const float x0 = low.x, y0 = low.y, z0 = low.z, x1 = high.x, y1 = high.y, z1 = high.z;
  const float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  auto n = [&](float length) { return cells(length, tile); };
  panel(m, {x0, y0, z0}, {1, 0, 0}, {0, 0, 1}, dx, dz, n(dx), 1, tile, {x0 / tile, z0 / tile});
  panel(m, {x1, y0, z0}, {0, 1, 0}, {0, 0, 1}, dy, dz, n(dy), 1, tile, {y0 / tile, z0 / tile});
  panel(m, {x1, y1, z0}, {-1, 0, 0}, {0, 0, 1}, dx, dz, n(dx), 1, tile, {-x1 / tile, z0 / tile});
  panel(m, {x0, y1, z0}, {0, -1, 0}, {0, 0, 1}, dy, dz, n(dy), 1, tile, {-y1 / tile, z0 / tile});
  if (top) panel(m, {x0, y0, z1}, {1, 0, 0}, {0, 1, 0}, dx, dy, n(dx), n(dy), tile, {x0 / tile, y0 / tile});
  if (bottom)
    panel(m, {x0, y1, z0}, {1, 0, 0}, {0, -1, 0}, dx, dy, n(dx), n(dy), tile, {x0 / tile, -y1 / tile});
}

MeshDescription altar() {
  MeshDescription m;
  m.name = "pyr-cul";
  m.material = "Vault";  // deep blue, gold stars in sandstone frames: apart from the floor
  // Risers show a sandstone rib of the picture, treads its starry coffers.
  // Tiers from the top down, each its tread and then its risers: drawn
  // directly after the theft (last face first, unsorted), a tier's risers
  // come before its tread and both before the tiers above, so the risers'
  // far sides, which show through (the altar keeps both sides of its
  // faces), are covered by the faces in front of them. A tread is only the
  // ring that the tier above leaves open, so that in the sorted list before
  // the theft no part of it lies hidden under the tier above.
  const VBand rib{0.94f, 0.995f};
  const float tread_tile = 2 * step_height;
  auto side_of = [](int s) { return altar_base + (altar_top - altar_base) * s / (altar_steps - 1); };
  for (int s = altar_steps - 1; s >= 0; --s) {
    const float side = side_of(s);
    const float h = side / 2, z0 = s * step_height, z1 = z0 + step_height;
    // Risers in short cells, so that before the theft a far riser's cells
    // (seen from behind) sort behind the tread next to them.
    const int n = cells(side, 1.5f * step_height);
    auto tread = [&](float x0, float y0, float dx, float dy) {
      panel(m, {x0, y0, z1}, {1, 0, 0}, {0, 1, 0}, dx, dy, cells(dx, tread_tile), cells(dy, tread_tile),
            tread_tile, {x0 / tread_tile, y0 / tread_tile});
    };
    if (s == altar_steps - 1) {
      tread(-h, -h, side, side);
    } else {
      const float in = side_of(s + 1) / 2, ring = h - in;
      tread(-h, -h, side, ring);
      tread(-h, in, side, ring);
      tread(-h, -in, ring, 2 * in);
      tread(in, -in, ring, 2 * in);
    }
    panel(m, {-h, -h, z0}, {1, 0, 0}, {0, 0, 1}, side, step_height, n, 1, tread_tile, {0, 0}, rib);
    panel(m, {h, -h, z0}, {0, 1, 0}, {0, 0, 1}, side, step_height, n, 1, tread_tile, {0, 0}, rib);
    panel(m, {h, h, z0}, {-1, 0, 0}, {0, 0, 1}, side, step_height, n, 1, tread_tile, {0, 0}, rib);
    panel(m, {-h, h, z0}, {0, -1, 0}, {0, 0, 1}, side, step_height, n, 1, tread_tile, {0, 0}, rib);
  }
  return m;
}

// Columns stand free of the side walls in two rows. Each is two meshes: the
// base with the lower drum, and the upper drum with the capital; from the
// change on they lean inwards and the upper part breaks away at the joint.
constexpr float column_x = 66;
constexpr float column_ys[] = {-200, -100, 100, 200};
constexpr float column_radius = 10;
constexpr float plinth = 8;
constexpr float joint_z = 72;
constexpr float capital_z = 140;

constexpr int shaft_segments = 12;
std::vector<Xyz> shaft_at(float z) {
  std::vector<Xyz> p;
  for (int i = 0; i < shaft_segments; ++i) {
    const float a = 2 * pi * static_cast<float>(i) / shaft_segments;
    p.push_back({column_radius * std::cos(a), column_radius * std::sin(a), z});
  }
  return p;
}

// A column drum from z0 to z1 about the z axis, capped at the joint: plain
// stone above and below (the picture's vertical joints run up it like flutes) and the
// painted frieze round it from band0 to band1, once round the shaft.
MeshDescription drum(const std::string& name, float z0, float z1, float band0, float band1) {
  MeshDescription m;
  m.name = name;
  constexpr int segments = shaft_segments;
  constexpr float plain_v0 = 0.23f, plain_v1 = 0.37f;  // inside one course of ashlar
  constexpr float frieze_v0 = 0.62f, frieze_v1 = 0.93f;
  const float zs[] = {z0, band0, band1, z1};
  const float vs[] = {plain_v0, plain_v1, frieze_v0, frieze_v1, plain_v0, plain_v1};
  auto ring = [&](int r, int i) { return shaft_at(zs[r])[i % segments]; };
  for (int band = 0; band < 3; ++band) {
    for (int i = 0; i < segments; ++i) {
      const float u0 = static_cast<float>(i) / segments, u1 = static_cast<float>(i + 1) / segments;
      const float v0 = vs[2 * band], v1 = vs[2 * band + 1];
      const Xyz p[4] = {ring(band, i), ring(band, i + 1), ring(band + 1, i + 1), ring(band + 1, i)};
      const Xyz out{(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2, 0};
      quad(m, p, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}, out);
    }
  }
  // A flat cap in plain stone at the joint, seen where the column breaks
  // (the other end is inside the plinth or the capital).
  for (const float z : {z0, z1}) {
    if (z != joint_z) continue;
    const uint16_t centre = vertex(m, {0, 0, z}, {0.4f, 0.3f});
    for (int i = 0; i < segments; ++i) {
      const float a0 = 2 * pi * i / segments, a1 = 2 * pi * (i + 1) / segments;
      const uint16_t p = vertex(m, {column_radius * std::cos(a0), column_radius * std::sin(a0), z},
                                {0.4f + 0.08f * std::cos(a0), 0.3f + 0.06f * std::sin(a0)});
      const uint16_t q = vertex(m, {column_radius * std::cos(a1), column_radius * std::sin(a1), z},
                                {0.4f + 0.08f * std::cos(a1), 0.3f + 0.06f * std::sin(a1)});
      if (z == z1)
        m.faces.push_back({centre, p, q, 7, 2});
      else
        m.faces.push_back({centre, q, p, 7, 2});
    }
  }
  return m;
}

void append(MeshDescription& m, const MeshDescription& part) {
  const auto first = static_cast<uint16_t>(m.vertices.size());
  m.vertices.insert(m.vertices.end(), part.vertices.begin(), part.vertices.end());
  m.mapping.insert(m.mapping.end(), part.mapping.begin(), part.mapping.end());
  for (MeshFace f : part.faces) {
    f.a = static_cast<uint16_t>(f.a + first);
    f.b = static_cast<uint16_t>(f.b + first);
    f.c = static_cast<uint16_t>(f.c + first);
    m.faces.push_back(f);
  }
}

// Built round the column's axis at x = y = 0; `lower` from the floor to the
// joint, else from the joint to the top.
MeshDescription column_part(const std::string& name, bool lower) {
  MeshDescription m;
  m.name = name;
  m.material = "Stone";
  const float p = column_radius + 4;
  // Where the shaft meets the plinth and the capital's two slabs meet each
  // other, the wider one's face is only the ring round the narrower.
  if (lower) {
    block(m, {-p, -p, 0}, {p, p, plinth}, wall_tile, false, false);
    square_ring(m, plinth, p, shaft_at(plinth), 1, wall_tile);
    append(m, drum("d", plinth, joint_z, plinth + 26, joint_z - 8));
  } else {
    append(m, drum("d", joint_z, capital_z, joint_z + 30, capital_z - 8));
    block(m, {-p + 1, -p + 1, capital_z}, {p - 1, p - 1, capital_z + 6}, wall_tile, false, false);
    square_ring(m, capital_z, p - 1, shaft_at(capital_z), -1, wall_tile);
    block(m, {-p - 2, -p - 2, capital_z + 6}, {p + 2, p + 2, capital_z + 13}, wall_tile);
    square_ring(m, capital_z + 6, p + 2, square_at(p - 1, capital_z + 6), -1, wall_tile);
  }
  return m;
}

// ---------------------------------------------------------------------------
// The shafts of light: open four-sided tubes from squares in the opening of
// the vault down to the Gem, u once round, v 1 at the top. Drawn
// see-through ("spc") and from both sides ("cul"), so each shaft is two
// veils of light.
struct Shaft {
  const char* name;
  float top_x, top_y, top_half;
  float foot_x, foot_y, foot_half;
};
const Shaft shafts[] = {
    {"Ray1-cul-spc", -13, -11, 9, -7, -6, 14},
    {"Ray2-cul-spc", 13, -6, 8, 7, -2, 13},
    {"Ray3-cul-spc", 1, 14, 10, -2, 2, 12},
};
constexpr float shaft_top = crown - 5;
constexpr float shaft_foot = altar_height;

MeshDescription shaft_mesh(const Shaft& s) {
  MeshDescription m;
  m.name = s.name;
  m.material = "Light";
  const float cx[4] = {-1, 1, 1, -1}, cy[4] = {-1, -1, 1, 1};
  const Xyz mid{(s.top_x + s.foot_x) / 2, (s.top_y + s.foot_y) / 2, (shaft_top + shaft_foot) / 2};
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    const Xyz p[4] = {{s.foot_x + cx[k] * s.foot_half, s.foot_y + cy[k] * s.foot_half, shaft_foot},
                      {s.foot_x + cx[n] * s.foot_half, s.foot_y + cy[n] * s.foot_half, shaft_foot},
                      {s.top_x + cx[n] * s.top_half, s.top_y + cy[n] * s.top_half, shaft_top},
                      {s.top_x + cx[k] * s.top_half, s.top_y + cy[k] * s.top_half, shaft_top}};
    const float u0 = k / 4.0f, u1 = (k + 1) / 4.0f;
    const Xyz side_mid = scaled(add(add(p[0], p[1]), add(p[2], p[3])), 0.25f);
    quad(m, p, {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}}, sub(side_mid, mid));
  }
  return m;
}

// ---------------------------------------------------------------------------
// The keyframer.

// A key that eases in and out (no overshoot from the splines).
constexpr KeySpline held{1, 0, 0, 0, 0};

struct CameraKey {
  uint32_t frame;
  Xyz eye, target;
  float roll = 0;
};

void add_camera(SceneDescription& d, const std::string& name, float lens,
                const std::vector<CameraKey>& keys) {
  d.cameras.push_back({name, keys.front().eye, keys.front().target, keys.front().roll, lens});
  const uint16_t camera = add_node(d, NodeKind::camera, name);
  const uint16_t target = add_node(d, NodeKind::camera_target, name);
  TrackDescription<Xyz> eye, look;
  TrackDescription<float> roll;
  for (const CameraKey& k : keys) {
    eye.keys.push_back({k.frame, {}, k.eye});
    look.keys.push_back({k.frame, {}, k.target});
    roll.keys.push_back({k.frame, {}, k.roll});
  }
  node(d, camera).position = eye;
  node(d, camera).roll = roll;
  node(d, target).position = look;
}

// The columns' fall: the lean of the whole column and the extra tilt of its
// upper part about the crack's inner edge, in degrees, in jolts from the
// change to the end.
struct Slump {
  uint32_t frame;
  float lean, tilt;
};
const Slump slumps[] = {{0, 0, 0},
                        {change, 0, 0},
                        {change + 18, 0.6f, 2.5f},
                        {change + 40, 0.9f, 3.2f},
                        {change + 62, 1.8f, 5.5f},
                        {change + 95, 2.4f, 6.5f},
                        {change + 125, 4, 12},
                        {last_frame, 4.5f, 13}};

// Two columns half way down the hall break right through and their upper
// parts fall across the floor (after the thief has run past them).
constexpr uint32_t topple_left = change + 88, topple_right = change + 118;
constexpr uint32_t topple_frames = 18;

void add_column(SceneDescription& d, int index, Xyz base) {
  const std::string number = std::to_string(index + 1);
  const std::string lower_name = "ColumnA" + number, upper_name = "ColumnB" + number;
  MeshDescription lower = column_part(lower_name, true), upper = column_part(upper_name, false);
  move_mesh(lower, base);
  move_mesh(upper, base);
  // The upper part breaks at the joint's inner edge (towards the hall's middle).
  const float inwards = base.x > 0 ? -1.0f : 1.0f;
  const Xyz crack{base.x + inwards * column_radius, base.y, joint_z};
  upper.axes.origin = crack;
  d.meshes.push_back(lower);
  d.meshes.push_back(upper);

  // The show turns a node by the inverse of its key's orientation, so a key
  // of -inwards x angle about +y leans the column's top inwards by that
  // angle. Stagger the columns a little so they do not move as one.
  const float stagger = 0.8f + 0.1f * static_cast<float>((index * 5) % 4);
  const uint32_t delay = static_cast<uint32_t>((index * 7) % 5) * 3;
  const uint32_t topple = base.y == 100 ? (base.x < 0 ? topple_left : topple_right) : 0;
  const Xyz y_axis{0, 1, 0};
  TrackDescription<AxisAngle> lean, tilt;
  TrackDescription<Xyz> carried;
  float last_lean = 0;
  for (const Slump& s : slumps) {
    const uint32_t f = s.frame > change && s.frame < last_frame ? s.frame + delay : s.frame;
    const float a = s.lean * stagger * pi / 180, b = s.tilt * stagger * pi / 180;
    lean.keys.push_back({f, held, {-inwards * a, y_axis}});
    if (topple && f >= topple) continue;
    last_lean = a;
    tilt.keys.push_back({f, held, {-inwards * (a + b), y_axis}});
    // The crack's edge carried round the base by the lean.
    const float rx = crack.x - base.x, rz = crack.z - base.z;
    carried.keys.push_back({f,
                            held,
                            {base.x + rx * std::cos(a) + inwards * rz * std::sin(a), crack.y,
                             base.z - inwards * rx * std::sin(a) + rz * std::cos(a)}});
  }
  if (topple) {
    // Over about the crack's edge, which slides in and drops to the floor.
    // The two fall a little aside, each its own way, so that they come to
    // lie past each other instead of through each other; the drum lands
    // with a small bounce and lies on the rim of its broken end and the
    // nearest corner of the capital's wide slab.
    const float aside = (base.x < 0 ? 1.0f : -1.0f) * 20 * pi / 180;
    const Xyz way{inwards * std::cos(aside), std::sin(aside), 0};  // where the top goes
    const Xyz axis{-way.y, way.x, 0};                              // up x way
    const float slab = column_radius + 6, edge = column_radius * std::cos(aside);
    const float corner = slab * (std::fabs(way.x) + std::fabs(way.y)) - edge;
    const float rest = std::atan2(capital_z + 6 - joint_z, corner);
    const float rim = (column_radius - edge) * std::sin(rest) + 0.3f;  // the crack's edge above the floor
    const Xyz from = carried.keys.back().value;
    const float turned = tilt.keys.back().value.angle * -inwards;
    struct Step {
      float t, angle, in, down;
    };
    const float bounce = 6 * pi / 180, landed = from.z - rim;
    const Step steps[] = {{0.5f, std::max(turned, 22 * pi / 180 + last_lean), 1, 10},
                          {0.8f, std::max(turned, 55 * pi / 180 + last_lean), 3, 34},
                          {1, rest, 6, landed},
                          {1.15f, rest - bounce, 6, landed - 3},
                          {1.35f, rest, 6, landed}};
    for (const Step& st : steps) {
      const uint32_t f = topple + static_cast<uint32_t>(std::lround(st.t * topple_frames));
      const KeySpline spline = st.t >= 1 ? held : KeySpline{};
      tilt.keys.push_back({f, spline, {-st.angle, axis}});
      carried.keys.push_back({f, spline, add(from, Xyz{way.x * st.in, way.y * st.in, -st.down})});
    }
  }
  node(d, place_mesh(d, lower_name, base)).rotation = lean;
  const uint16_t n = place_mesh(d, upper_name, crack);
  node(d, n).rotation = tilt;
  node(d, n).position = carried;
}

// ---------------------------------------------------------------------------
// The thief: in by the far door, up the altar's back, the Gem in his right
// hand, back down and out.

// Where he stands to reach the Gem: on the third tread, behind the top,
// his toes clear of the top tier (which is drawn before him).
constexpr float reach_x = 10;
constexpr float reach_y = 21;
constexpr uint32_t enter = 5;
constexpr uint32_t gone = 440;

FigureKey stand(uint32_t frame, Xyz at, float facing, const Pose& pose, float rise = 0) {
  return {frame, at, facing, pose, rise};
}

// A step up or down: the leading leg lifted, the body pushed on.
Pose stepping(int lead, const Pose& base) {
  Pose p = base;
  p.hip[lead] += 40;
  p.knee[lead] += 50;
  p.hip[1 - lead] -= 5;
  p.arm_forward[1 - lead] += 20;
  return p;
}

void add_thief(SceneDescription& d) {
  FigureLook look;
  look.skin = "Cloak";
  look.cloth = "Cloak";
  look.hood = true;
  look.height = 60;
  look.cloak_from_hips = true;  // he bends over the altar
  look.slim_hips = true;        // and is seen close as he does
  const Figure thief = add_figure(d, "Thief", look);

  Pose sneak;
  sneak.lean = 12;
  sneak.head_nod = 8;
  sneak.knee = {10, 10};
  sneak.hip = {6, 6};
  // In at the door and along the right of the hall (seen from the first
  // view), clear of the altar and the Gem, then round behind the altar.
  const Xyz door{0, half_length + 30, 0}, aside{40, 120, 0}, foot{reach_x, 52, 0};
  std::vector<FigureKey> keys = walk_keys(enter, 95, door, aside, 22, sneak);
  const std::vector<FigureKey> round = walk_keys(95, 120, aside, foot, 22, sneak);
  keys.insert(keys.end(), round.begin() + 1, round.end());
  // Up the back of the altar, one tread at a time.
  const float tread_y[] = {52, 38, 29, reach_y};
  for (int s = 1; s <= 3; ++s) {
    const uint32_t f = 120 + 10 * static_cast<uint32_t>(s);
    keys.push_back(stand(f - 5, {reach_x, (tread_y[s - 1] + tread_y[s]) / 2, s * step_height - 6}, 0,
                         stepping(s % 2, sneak), 3));
    keys.push_back(stand(f, {reach_x, tread_y[s], s * step_height}, 0, sneak));
  }
  const Xyz top{reach_x, reach_y, 3 * step_height};
  // Bent from the hips over the top, the knees giving, the right hand
  // reaching down to the Gem and the left out for balance.
  Pose reach = sneak;
  reach.lean = 38;
  reach.head_nod = 25;
  reach.hip = {18, 18};
  reach.knee = {30, 30};
  // (The arms swing from the chest: bent over 38 degrees, an arm swung 38
  // forward hangs straight down.)
  reach.arm_forward[side_right] = 64;
  reach.elbow[side_right] = 30;
  reach.arm_forward[side_left] = 50;
  reach.arm_out[side_left] = 25;
  reach.elbow[side_left] = 45;
  // His soles stay on the tread, which is drawn before him: any of a foot
  // below it would show through.
  const float crouch = grounded_rise(reach);
  keys.push_back(stand(158, top, 0, reach, crouch));
  keys.push_back(stand(theft + 2, top, 0, reach, crouch));
  keys.push_back(stand(theft + 16, top, 0, reach, crouch));
  // His hand closes on it and draws it slowly up and in, his head bowed
  // over it, the body coming up.
  Pose draw = sneak;
  draw.lean = 16;
  draw.head_nod = 30;
  draw.arm_forward[side_right] = 50;
  draw.elbow[side_right] = 80;
  draw.arm_forward[side_left] = 20;
  draw.arm_out[side_left] = 15;
  draw.elbow[side_left] = 30;
  keys.push_back(stand(208, top, 0, draw, grounded_rise(draw)));
  // Up with it, high over his head, looking at it.
  Pose aloft;
  aloft.arm_forward[side_right] = 160;
  aloft.elbow[side_right] = 10;
  aloft.head_nod = -30;
  aloft.arm_out[side_left] = 15;
  keys.push_back(stand(240, top, 0, aloft));
  Pose gaze = aloft;
  gaze.twist = 15;
  gaze.head_turn = 10;
  keys.push_back(stand(276, top, 0, gaze));
  // Clutched to his chest, he turns for the door.
  Pose clutch;
  clutch.arm_forward[side_right] = 55;
  clutch.elbow[side_right] = 85;
  clutch.arm_forward[side_left] = 40;
  clutch.elbow[side_left] = 70;
  clutch.head_turn = 30;
  keys.push_back(stand(300, top, 0, clutch));
  clutch.head_turn = 0;
  keys.push_back(stand(320, top, 90, clutch));
  keys.push_back(stand(change - 2, top, 180, clutch));
  // Down the back of the altar and out at a run.
  Pose flee = clutch;
  flee.lean = 18;
  for (int s = 2; s >= 0; --s) {
    const uint32_t f = change + 2 + 6 * static_cast<uint32_t>(3 - s);
    keys.push_back(stand(f - 3, {reach_x, (tread_y[s] + tread_y[s + 1]) / 2, s * step_height + 6}, 180,
                         stepping(s % 2, flee), 2));
    keys.push_back(stand(f, {reach_x, tread_y[s], s * step_height}, 180, flee));
  }
  const std::vector<FigureKey> run = walk_keys(change + 22, gone, foot, {0, corridor_end - 10, 0}, 36, flee);
  keys.insert(keys.end(), run.begin() + 1, run.end());
  animate_figure(d, thief, keys);
  hide_figure(d, thief, HideTrack{false, {0, enter, gone}});

  // The Gem in his hand from the moment he takes it.
  MeshDescription held = make_gem("HandGem", gem_radius * 0.8f, 8, "Gem");
  const Xyz hand = figure_hand(look, side_right);
  move_mesh(held, {hand.x, hand.y - 3, hand.z - 5});
  d.meshes.push_back(held);
  node(d, attach_to_figure(d, thief, Joint::lower_arm_right, "HandGem")).hide =
      HideTrack{false, {0, theft, gone}};
}

// Stones shaken loose from the vault after the change: each shows where it
// breaks away, falls (keys along a parabola) tumbling, and lies where it
// lands, on the near side of the altar or clear of it as the last view
// sees them (the altar is drawn before the list then).
struct Fall {
  uint32_t frame;
  float x, y;
  Xyz size;
};
const Fall falls[] = {
    {change + 22, -35, 170, {12, 9, 8}}, {change + 45, 40, 120, {9, 8, 7}},
    {change + 70, -15, 85, {14, 10, 8}}, {change + 92, 25, 215, {10, 10, 7}},
    {change + 118, 52, 62, {8, 7, 6}},   {change + 140, -50, 45, {11, 8, 7}},
};

void add_falls(SceneDescription& d) {
  int index = 0;
  for (const Fall& f : falls) {
    const std::string name = "Rubble" + std::to_string(++index);
    MeshDescription m;
    m.name = name;
    m.material = "Stone";
    const Xyz h = scaled(f.size, 0.5f);
    block(m, scaled(h, -1), h, wall_tile / 4, true);  // broken masonry: joints and carving across it
    // From just under the vault's surface above the landing place.
    const float top = wall_height + std::sqrt(half_width * half_width - f.x * f.x) - h.z - 2;
    const Xyz start{f.x, f.y, top};
    move_mesh(m, start);
    d.meshes.push_back(m);
    const uint16_t n = place_mesh(d, name, start);
    TrackDescription<Xyz> drop;
    TrackDescription<AxisAngle> tumble;
    constexpr uint32_t fall_frames = 16;
    const float floor_z = h.z, turn = 1.5f + 0.4f * static_cast<float>(index % 3);
    const Xyz axis{static_cast<float>(index % 2) ? 1.0f : 0.3f, 0.6f, 0.2f};
    for (uint32_t t : {0u, fall_frames / 2, 3 * fall_frames / 4, fall_frames}) {
      const float k = static_cast<float>(t) / fall_frames;
      drop.keys.push_back({f.frame + t, {}, {f.x, f.y, top + (floor_z - top) * k * k}});
      tumble.keys.push_back({f.frame + t, {}, {turn * k, axis}});
    }
    drop.keys.front().spline = held;
    drop.keys.insert(drop.keys.begin(), {0, held, start});
    tumble.keys.insert(tumble.keys.begin(), {0, held, {0, axis}});
    node(d, n).position = drop;
    node(d, n).rotation = tumble;
    node(d, n).hide = HideTrack{false, {0, f.frame}};
  }
}

// The last view: from the far end, looking back past the altar, drawing
// slowly back; the temple shakes it, harder as it goes on (a jolt every few
// frames, its roll and height off by a little that grows).
std::vector<CameraKey> shaking_view() {
  const Xyz eye0{0, 286, 132}, eye1{-4, 268, 127}, look0{0, -40, 46}, look1{0, -40, 43};
  std::vector<CameraKey> keys;
  Random jolt(340);
  for (uint32_t f = change; f <= last_frame; f += 5) {
    const float t = static_cast<float>(f - change) / (last_frame - change);
    const float strength = f == change ? 0 : 0.4f + 0.6f * t;
    const float side = (f / 5) % 2 ? 1.0f : -1.0f;
    Xyz eye = add(eye0, scaled(sub(eye1, eye0), t));
    eye.z += strength * jolt.range(-1.5f, 1.5f);
    keys.push_back({f, eye, add(look0, scaled(sub(look1, look0), t)), side * strength * jolt.range(1, 3)});
  }
  return keys;
}

SceneDescription describe() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = last_frame;
  d.materials = {{"Stone", "stwall.gif", ""}, {"Tiles", "stfloor.gif", ""}, {"Vault", "stceil.gif", ""},
                 {"Gem", "stgem.gif", ""},    {"Light", "stlight.gif", ""}, {"Cloak", "stcloak.gif", ""}};

  d.meshes.push_back(room());
  d.meshes.push_back(side_walls());
  d.meshes.push_back(vault());
  d.meshes.push_back(floor_mesh());
  d.meshes.push_back(altar());
  for (const char* name : {"Room", "WallsX", "Ceilig,Prs", "Floor", "pyr-cul"})
    place_mesh(d, name, {0, 0, 0});

  MeshDescription gem = make_gem("Gem", gem_radius, 8, "Gem");
  move_mesh(gem, gem_at);
  d.meshes.push_back(gem);
  const uint16_t gem_node = place_mesh(d, "Gem", gem_at);
  node(d, gem_node).rotation = spin({0, 0, 1}, 150, 6);
  node(d, gem_node).hide = HideTrack{false, {theft}};  // taken

  for (const Shaft& s : shafts) {
    d.meshes.push_back(shaft_mesh(s));
    // They die at the change, flickering.
    node(d, place_mesh(d, s.name, {0, 0, 0})).hide =
        HideTrack{false, {change + 6, change + 9, change + 13, change + 20, change + 24}};
  }

  add_thief(d);
  add_falls(d);

  int index = 0;
  for (float side : {-1.0f, 1.0f})
    for (float y : column_ys) add_column(d, index++, {side * column_x, y, 0});

  // Camera01: down the hall towards the altar while the thief comes in at
  // the far door. Camera02: close on his hand as it takes the Gem.
  // Camera03: high behind the altar as he runs out and the temple shakes.
  add_camera(d, "Camera01", 30,
             {{0, {-6, -290, 96}, {0, 0, 56}},
              {90, {8, -215, 88}, {0, 10, 56}},
              {theft, {25, -125, 80}, {2, 14, 60}}});
  // Close on his hand as it closes on the Gem, from his right and never in
  // front of him (so nothing of his lies behind the altar's top, which is
  // drawn first), rising with it as he draws it up, then back as he lifts
  // it high and turns.
  add_camera(d, "Camera02", 35,
             {{theft, {-29, 14, 72}, {0, 2, 62}},
              {theft + 16, {-27, 14, 72}, {0, 2, 63}},
              {208, {-40, 15, 80}, {-1, 9, 74}},
              {248, {-92, 12, 88}, {2, 14, 82}},
              {change, {-84, 16, 82}, {6, 12, 76}}});
  // From the far end, looking back past the altar: he runs towards the
  // view and out past it while the temple shakes.
  add_camera(d, "Camera03", 30, shaking_view());
  return d;
}

struct Picture {
  const char* file;
  Image (*paint)();
};
const Picture pictures[] = {
    {"stwall.gif", steal_wall_picture},    {"stfloor.gif", steal_floor_picture},
    {"stceil.gif", steal_ceiling_picture}, {"stgem.gif", steal_gem_picture},
    {"stlight.gif", steal_light_picture},  {"stcloak.gif", steal_cloak_picture},
};

}  // namespace

StoryScene steal_scene() {
  StoryScene s;
  s.file = "firsts.3ds";
  s.description = describe();
  s.bytes = write_3ds(s.description);
  const std::vector<Rgb> palette = steal_palette();
  for (const Picture& p : pictures)
    s.textures.push_back({p.file, write_gif(quantise(p.paint(), palette, true, {steal_caption_index}))});
  s.palette = six_bit_palette(palette);
  return s;
}
