// The chasm's parts: sheets, the rope bridge, the tower.
#include "content/story/bridge_kit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "content/kit/modelling_kit.h"

namespace {

// Appends vertices, texture coordinates and triangles to meshes for the flat sheets and the dome
// of a background, a sagging rope bridge and a round tower. The bridge's parts all take their
// places from one sag curve, so planks, ropes and hangers keep together when its sizes change. The
// planks left in the deck and the single loose one come from the same frame, so the loose one fits
// the hole it leaves. Closed shapes give each triangle a point to face away from and need no care
// with corner order; flat sheets depend on theirs.
constexpr float pi = 3.14159265f;
constexpr float plank_thickness = 2;
constexpr float rope_radius = 0.8f;  // thick enough to stay a line of pixels across the chasm

float lerp(float a, float b, float t) { return a + (b - a) * t; }

MapUv in_part(const UvPart& p, float fu, float fv) { return {lerp(p.u0, p.u1, fu), lerp(p.v0, p.v1, fv)}; }

// A zero vector comes back unchanged instead of dividing by zero; add_rope relies on this to
// notice a vertical rope.
Xyz normalised(Xyz a) {
  const float l = std::sqrt(dot(a, a));
  return l > 0 ? scaled(a, 1 / l) : a;
}

// The unit direction of the deck at fraction t, along +y and down the sag.
Xyz deck_tangent(const RopeBridge& b, float t) { return normalised({0, b.length, -b.sag * 4 * (1 - 2 * t)}); }

// A closed box on a centre: half sizes along three unit axes; each side
// mapped once over `part` (the sides but the top, along +az, over `under`
// where given), u along the first of its two edges.
void add_oriented_box(MeshDescription& m, Xyz centre, Xyz ax, Xyz ay, Xyz az, Xyz half, const UvPart& part,
                      const UvPart* under = nullptr) {
  // The two edge axes follow the face's own axis cyclically: u runs along ay on the ax sides,
  // along az on the ay sides, and along ax on the top and bottom. Each side has its own four
  // corners, 24 a box, because a shared corner could hold only one texture position.
  const Xyz axes[3] = {ax, ay, az};
  const float h[3] = {half.x, half.y, half.z};
  for (int axis = 0; axis < 3; ++axis) {
    const Xyz n = axes[axis], s = axes[(axis + 1) % 3], t = axes[(axis + 2) % 3];
    const float hs = h[(axis + 1) % 3], ht = h[(axis + 2) % 3];
    for (float sign : {1.0f, -1.0f}) {
      const Xyz mid = add(centre, scaled(n, sign * h[axis]));
      const UvPart& side = under && !(axis == 2 && sign > 0) ? *under : part;
      uint16_t v[4];
      const float cs[4] = {-1, 1, 1, -1}, ct[4] = {-1, -1, 1, 1};
      for (int k = 0; k < 4; ++k)
        v[k] = add_vertex(m, add(mid, add(scaled(s, cs[k] * hs), scaled(t, ct[k] * ht))),
                          in_part(side, (cs[k] + 1) / 2, (ct[k] + 1) / 2));
      add_outward(m, v[0], v[1], v[2], centre);
      add_outward(m, v[0], v[2], v[3], centre);
    }
  }
}

// A three-sided rope through `points`, mapped along `part`.
void add_rope(MeshDescription& m, const std::vector<Xyz>& points, const UvPart& part) {
  // Needs at least two points, since u divides by n - 1. The ends of the tube stay open.
  const size_t n = points.size();
  std::vector<std::array<uint16_t, 4>> rings;
  for (size_t i = 0; i < n; ++i) {
    // The direction at a point runs from its predecessor to its successor, so a ring at a bend
    // leans halfway; at either end the missing neighbour is replaced by the point itself.
    const Xyz along = normalised(sub(points[std::min(i + 1, n - 1)], points[i > 0 ? i - 1 : 0]));
    Xyz side = normalised(cross(along, {0, 0, 1}));
    // Along a vertical rope the cross product is zero and stays zero; otherwise its squared length
    // is 1, so 0.5 tells the two apart.
    if (dot(side, side) < 0.5f) side = {1, 0, 0};  // a hanger: straight up
    const Xyz lift = cross(side, along);
    std::array<uint16_t, 4> ring{};
    // Four points for three sides: the last repeats the first at 360 degrees but with the far edge
    // of the part, or the third side would run the picture backwards.
    for (int k = 0; k <= 3; ++k) {
      const float a = 2 * pi * k / 3;
      const Xyz p = add(
          points[i], add(scaled(side, rope_radius * std::cos(a)), scaled(lift, rope_radius * std::sin(a))));
      ring[k] = add_vertex(m, p, in_part(part, static_cast<float>(i) / float(n - 1), k / 3.0f));
    }
    rings.push_back(ring);
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const Xyz mid = scaled(add(points[i], points[i + 1]), 0.5f);
    for (int k = 0; k < 3; ++k) {
      add_outward(m, rings[i][k], rings[i][k + 1], rings[i + 1][k + 1], mid);
      add_outward(m, rings[i][k], rings[i + 1][k + 1], rings[i + 1][k], mid);
    }
  }
}

MeshDescription empty_mesh(const std::string& name, const std::string& material) {
  MeshDescription m;
  m.name = name;
  m.material = material;
  return m;
}

// Plank `i`'s centre and axes (across, along, up).
struct PlankFrame {
  Xyz centre, across, along, up;
  Xyz half;
};

PlankFrame plank_frame(const RopeBridge& b, int i) {
  // Planks are centred in equal slots: of 10, number 0 sits at 0.05 and number 9 at 0.95.
  const float t = (i + 0.5f) / b.planks;
  const Xyz along = deck_tangent(b, t);
  const Xyz across{1, 0, 0};
  // The order matters: across x along points up, and swapping them would hang the plank above the
  // deck line with its top side down.
  const Xyz up = cross(across, along);
  const float pitch = b.length / b.planks;
  // The centre lies half a thickness below the curve, so the top face touches deck_point, where
  // walkers are placed. A length of 0.8 of the pitch leaves gaps: a pitch of 10 gives planks of 8
  // and gaps of 2.
  return {add(deck_point(b, t), scaled(up, -plank_thickness / 2)),
          across,
          along,
          up,
          {b.width / 2, pitch * 0.4f, plank_thickness / 2}};
}

}  // namespace

void add_tiled_sheet(MeshDescription& m, Xyz corner, Xyz along, Xyz up, float length, float height,
                     float tile_s, float tile_t, const UvPart& part, int tiles_per_cell) {
  // A cell of several tiles repeats the picture by letting u run past 1, which wraps over the
  // whole width; a narrower part would show its neighbours. Rows are one tile each, so v may stay
  // within a band.
  if (tiles_per_cell < 1 || (tiles_per_cell > 1 && (part.u0 != 0 || part.u1 != 1)))
    throw std::invalid_argument("a sheet's cells span several tiles only of a part as wide as the picture");
  const float cell_s = tile_s * tiles_per_cell;
  // The slack of 0.01 stops rounding in the running sum from adding a sliver at the end. Both tile
  // sizes must be above zero for the loops to finish. A last row is cut, not squeezed: height 5000
  // in tiles of 150 gives 33 full rows and one of 50, showing a third of the part.
  for (float t0 = 0; t0 < height - 0.01f; t0 += tile_t) {
    const float t1 = std::min(height, t0 + tile_t);
    for (float s0 = 0; s0 < length - 0.01f; s0 += cell_s) {
      const float s1 = std::min(length, s0 + cell_s);
      auto at = [&](float s, float t) {
        return add_vertex(m, add(corner, add(scaled(along, s), scaled(up, t))),
                          in_part(part, (s - s0) / tile_s, (t - t0) / tile_t));
      };
      // The corners go round from along towards up, so the sheet faces along x up: west and up
      // face +y, as on the near cliff. Swapping the two directions turns it over.
      const uint16_t a = at(s0, t0), b = at(s1, t0), c = at(s1, t1), d = at(s0, t1);
      add_quad(m, a, b, c, d);
    }
  }
}

void add_dome(MeshDescription& m, Xyz centre, float radius, const DomeRing* rings, int ring_count,
              int segments, int u_repeats, const UvPart& part) {
  if (ring_count < 2 || segments < 3 || u_repeats < 1 || part.u0 != 0 || part.u1 != 1)
    throw std::invalid_argument("a dome needs two rings, three segments and a part as wide as the picture");
  // Poles get a radius of exactly zero, as the rounded cosine of 90 degrees would leave their
  // points slightly apart.
  auto is_pole = [&](int r) { return std::abs(rings[r].degrees) >= 90; };
  std::vector<std::vector<uint16_t>> ring_vertices;
  for (int r = 0; r < ring_count; ++r) {
    const float e = rings[r].degrees * pi / 180;
    const float across = is_pole(r) ? 0 : radius * std::cos(e);
    std::vector<uint16_t> ring;
    // A ring's seam column twice, at u 0 and u_repeats; a pole's point once
    // for each column.
    const int columns = is_pole(r) ? segments - 1 : segments;
    for (int k = 0; k <= columns; ++k) {
      // The modulo puts the seam's second column exactly on the first, leaving no crack. With 32
      // segments and 4 repeats, u there is 4 against 0, and each picture spans 8 columns.
      const float a = 2 * pi * static_cast<float>(k % segments) / segments;
      const Xyz p = add(centre, {across * std::cos(a), across * std::sin(a), radius * std::sin(e)});
      // A pole's point takes the middle of each column's u.
      const float u = (static_cast<float>(k) + (is_pole(r) ? 0.5f : 0)) * u_repeats / segments;
      ring.push_back(add_vertex(m, p, {u, lerp(part.v0, part.v1, rings[r].up)}));
    }
    ring_vertices.push_back(ring);
  }
  // Each face turned towards the centre: away from a point beyond it.
  auto inward = [&](uint16_t a, uint16_t b, uint16_t c) {
    // The reference point is the face's middle pushed to twice its distance from the centre, so
    // facing away from it means facing inwards.
    const Xyz mid = scaled(add(add(m.vertices[a], m.vertices[b]), m.vertices[c]), 1.0f / 3);
    add_outward(m, a, b, c, add(centre, scaled(sub(mid, centre), 2)));
  };
  for (int r = 0; r + 1 < ring_count; ++r) {
    const std::vector<uint16_t>&low = ring_vertices[r], &high = ring_vertices[r + 1];
    for (int k = 0; k < segments; ++k) {
      // Next to a pole one triangle of each cell would have no area and is skipped. A pole ring
      // has no entry at index segments, so the other must use k, which also carries the column's
      // middle u.
      if (!is_pole(r)) inward(low[k], low[k + 1], high[is_pole(r + 1) ? k : k + 1]);
      if (!is_pole(r + 1)) inward(low[k], high[k + 1], high[k]);
    }
  }
}

// A parabola: level with the ends at t 0 and 1, the full sag below at 0.5, three quarters of it at
// 0.25. deck_tangent is its derivative, so the two must change together.
Xyz deck_point(const RopeBridge& b, float t) {
  return add(b.near_end, {0, b.length * t, -b.sag * 4 * t * (1 - t)});
}

MeshDescription make_planks(const std::string& name, const RopeBridge& b, const std::string& material,
                            const UvPart& wood, int left_out) {
  MeshDescription m = empty_mesh(name, material);
  for (int i = 0; i < b.planks; ++i) {
    // A number outside the planks' range leaves the deck whole.
    if (i == left_out) continue;
    const PlankFrame f = plank_frame(b, i);
    add_oriented_box(m, f.centre, f.across, f.along, f.up, f.half, wood);
  }
  return m;
}

MeshDescription make_plank(const std::string& name, const RopeBridge& b, int number,
                           const std::string& material, const UvPart& wood, Xyz& centre,
                           const UvPart* split) {
  MeshDescription m = empty_mesh(name, material);
  const PlankFrame f = plank_frame(b, number);
  add_oriented_box(m, f.centre, f.across, f.along, f.up, f.half, wood, split);
  centre = f.centre;
  // The vertices stay in the bridge's coordinates and only the mesh's origin moves to the plank's
  // middle. The caller gets the same point for its node's position, and the two must agree for the
  // plank to lie in its slot.
  m.axes.origin = f.centre;
  return m;
}

MeshDescription make_bridge_ropes(const std::string& name, const RopeBridge& b, const std::string& material,
                                  const UvPart& rope, const UvPart& wood) {
  MeshDescription m = empty_mesh(name, material);
  constexpr int segments = 40;       // short pieces, each sorted near the planks beside it
  constexpr float post_setback = 6;  // the posts stand on the cliffs, clear of the edge
  // One unit beyond the planks' ends, which keeps a rope of radius 0.8 from cutting into them.
  const float edge = b.width / 2 + 1;
  for (float side : {-1.0f, 1.0f}) {
    std::vector<Xyz> hand, foot;
    hand.push_back(add(b.near_end, {side * edge, -post_setback, b.rail_height}));
    foot.push_back(add(b.near_end, {side * edge, -post_setback, 2}));
    for (int i = 0; i <= segments; ++i) {
      const Xyz d = deck_point(b, static_cast<float>(i) / segments);
      // The hand rope's height over the deck shrinks by a fifth at the middle: a rail of 30 comes
      // down to 24.
      hand.push_back(add(d, {side * edge, 0, b.rail_height * (1 - 0.2f * std::sin(pi * i / segments))}));
      foot.push_back(add(d, {side * edge, 0, -plank_thickness}));
    }
    hand.push_back(add(b.near_end, {side * edge, b.length + post_setback, b.rail_height}));
    foot.push_back(add(b.near_end, {side * edge, b.length + post_setback, 2}));
    add_rope(m, hand, rope);
    add_rope(m, foot, rope);
    // Hangers at every third plank, from the foot rope up to the hand rope.
    for (int i = 1; i < b.planks; i += 3) {
      // This is the border between planks i - 1 and i, so the hanger stands beside a gap. The rail
      // formula below must match the hand rope's, or the hangers end off it.
      const float t = static_cast<float>(i) / b.planks;
      const Xyz d = deck_point(b, t);
      const float rail = b.rail_height * (1 - 0.2f * std::sin(pi * t));
      add_rope(m, {add(d, {side * edge, 0, -plank_thickness}), add(d, {side * edge, 0, rail})}, rope);
    }
    // The posts at both ends.
    for (float y : {-post_setback, b.length + post_setback}) {
      const Xyz foot_at = add(b.near_end, {side * edge, y, 0});
      // With a rail of 30, h is 36 and the box runs from -1 to 36, 6 above the rope's end.
      const float h = b.rail_height + 6;
      // Sunk a unit into the ground: no deeper, or from below the far lip
      // the rock in front of its foot would be painted over.
      add_oriented_box(m, add(foot_at, {0, 0, (h - 1) / 2}), {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                       {2, 2, (h + 1) / 2}, wood);
    }
  }
  return m;
}

MeshDescription make_tower(const std::string& name, Xyz base, float radius, float height, float roof_height,
                           const std::string& material, const UvPart& wall, const UvPart& roof) {
  MeshDescription m = empty_mesh(name, material);
  constexpr int segments = 10;
  const float eave = radius * 1.2f;
  const Xyz inside = add(base, {0, 0, height / 2});
  std::vector<uint16_t> low, high, rim, point;
  for (int k = 0; k <= segments; ++k) {
    const float a = 2 * pi * k / segments, u = static_cast<float>(k) / segments;
    const Xyz dir{std::cos(a), std::sin(a), 0};
    low.push_back(add_vertex(m, add(base, scaled(dir, radius)), in_part(wall, u, 0)));
    high.push_back(add_vertex(m, add(base, add(scaled(dir, radius), {0, 0, height})), in_part(wall, u, 1)));
    // The rim hangs 4 below the wall's top and a fifth further out, so the wall ends inside the
    // roof and no gap shows between them.
    rim.push_back(add_vertex(m, add(base, add(scaled(dir, eave), {0, 0, height - 4})), in_part(roof, u, 0)));
    // The tip is repeated for each side, with u halfway between that side's rim corners, so the
    // picture narrows evenly.
    point.push_back(
        add_vertex(m, add(base, {0, 0, height + roof_height}), in_part(roof, u + 0.5f / segments, 1)));
  }
  const Xyz roof_inside = add(base, {0, 0, height});
  for (int k = 0; k < segments; ++k) {
    add_outward(m, rim[k], rim[k + 1], point[k], roof_inside);
    add_outward(m, low[k], low[k + 1], high[k + 1], inside);
    add_outward(m, low[k], high[k + 1], high[k], inside);
  }
  // The roof's underside, seen from below the eaves.
  const uint16_t centre = add_vertex(m, add(base, {0, 0, height - 4}), in_part(roof, 0.5f, 0.02f));
  for (int k = 0; k < segments; ++k)
    add_outward(m, centre, rim[k], rim[k + 1], add(base, {0, 0, height + 10}));
  return m;
}
