#include "content/story/console_kit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "content/kit/modelling_kit.h"

namespace {

constexpr double pi = 3.14159265358979323846;

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument("console kit: " + what);
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

MapUv in_part(const AtlasPart& part, float fu, float fv) {
  return {lerp(part.u0, part.u1, fu), lerp(part.v0, part.v1, fv)};
}

Xyz normalised(Xyz a) {
  const float l = std::sqrt(dot(a, a));
  return l > 0 ? scaled(a, 1 / l) : a;
}

const Xyz up{0, 0, 1};

}  // namespace

AtlasPart atlas_pixels(int x0, int y0, int x1, int y1) {
  constexpr float n = 256, inset = 1.5f;
  return {(x0 + inset) / n, 1 - (y1 - inset) / n, (x1 - inset) / n, 1 - (y0 + inset) / n};
}

SheetMapping tiled_part(const AtlasPart& part, float tile_s, float tile_t) {
  return [=](float s, float t, float cs, float ct) {
    const float s0 = std::floor(cs / tile_s) * tile_s, t0 = std::floor(ct / tile_t) * tile_t;
    return in_part(part, (s - s0) / tile_s, (t - t0) / tile_t);
  };
}

SheetMapping bay_part(const AtlasPart& part, float bay, float height) {
  return [=](float s, float t, float cs, float) {
    const float s0 = std::floor(cs / bay) * bay;
    return in_part(part, (s - s0) / bay, t / height);
  };
}

SheetMapping stretched_part(const AtlasPart& part, float width, float height) {
  return [=](float s, float t, float, float) { return in_part(part, s / width, t / height); };
}

void add_mapped_sheet(MeshDescription& m, Xyz corner, Xyz along, Xyz up_dir, const std::vector<float>& s_cuts,
                      const std::vector<float>& t_cuts, const SheetMapping& map,
                      const std::vector<SheetHalfPlane>& keep) {
  for (size_t j = 0; j + 1 < t_cuts.size(); ++j) {
    for (size_t i = 0; i + 1 < s_cuts.size(); ++i) {
      const float s0 = s_cuts[i], s1 = s_cuts[i + 1], t0 = t_cuts[j], t1 = t_cuts[j + 1];
      const float cs = (s0 + s1) / 2, ct = (t0 + t1) / 2;
      // The cell, counter-clockwise, cut down to the half-planes.
      std::vector<std::pair<float, float>> corners{{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
      for (const SheetHalfPlane& h : keep) {
        std::vector<std::pair<float, float>> cut;
        for (size_t k = 0; k < corners.size(); ++k) {
          const auto [ps, pt] = corners[k];
          const auto [qs, qt] = corners[(k + 1) % corners.size()];
          const float dp = h.a * ps + h.b * pt + h.c, dq = h.a * qs + h.b * qt + h.c;
          if (dp >= 0) cut.push_back({ps, pt});
          if ((dp >= 0) != (dq >= 0)) {
            const float f = dp / (dp - dq);
            cut.push_back({lerp(ps, qs, f), lerp(pt, qt, f)});
          }
        }
        corners = cut;
      }
      // Clipping can leave a corner twice, or one on the line between its
      // neighbours: drop those, so no face comes out without area.
      for (bool dropped = true; dropped && corners.size() >= 3;) {
        dropped = false;
        for (size_t k = 0; k < corners.size(); ++k) {
          const auto [ps, pt] = corners[(k + corners.size() - 1) % corners.size()];
          const auto [qs, qt] = corners[k];
          const auto [rs, rt] = corners[(k + 1) % corners.size()];
          if (std::fabs((qs - ps) * (rt - pt) - (qt - pt) * (rs - ps)) < 1e-4f) {
            corners.erase(corners.begin() + long(k));
            dropped = true;
            break;
          }
        }
      }
      if (corners.size() < 3) continue;
      // Slivers a clip leaves along an edge are not worth a face.
      float area = 0;
      for (size_t k = 0; k < corners.size(); ++k) {
        const auto [ps, pt] = corners[k];
        const auto [qs, qt] = corners[(k + 1) % corners.size()];
        area += ps * qt - qs * pt;
      }
      if (std::fabs(area) < 1e-3f) continue;
      const auto first = uint16_t(m.vertices.size());
      for (const auto& [s, t] : corners)
        add_vertex(m, add(corner, add(scaled(along, s), scaled(up_dir, t))), map(s, t, cs, ct));
      for (size_t k = 1; k + 1 < corners.size(); ++k)
        m.faces.push_back({first, uint16_t(first + k), uint16_t(first + k + 1), 7, 1});
    }
  }
}

std::vector<float> cuts_between(float from, float to, float step, const std::vector<float>& more) {
  require(to > from && step > 0, "cuts need a length and a step");
  const int n = std::max(1, int(std::ceil((to - from) / step - 1e-3f)));
  std::vector<float> c;
  for (int i = 0; i <= n; ++i) c.push_back(lerp(from, to, float(i) / n));
  for (float x : more)
    if (x > from + 1e-3f && x < to - 1e-3f) c.push_back(x);
  std::sort(c.begin(), c.end());
  c.erase(std::unique(c.begin(), c.end(), [](float a, float b) { return std::fabs(a - b) < 1e-3f; }),
          c.end());
  return c;
}

void add_control_room(MeshDescription& m, const std::vector<Xyz>& plan, float height,
                      const ControlRoomStyle& style, RoomParts parts) {
  require(plan.size() >= 3 && height > 0 && style.bay > 0 && style.cell > 0,
          m.name + ": a room needs a plan");
  const size_t n = plan.size();
  for (size_t i = 0; i < n; ++i) {
    const Xyz a = plan[i], b = plan[(i + 1) % n], c = plan[(i + 2) % n];
    const float turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    require(turn > 0, m.name + ": the room's plan is not convex and counter-clockwise");
  }
  const bool shell = parts != RoomParts::floor, floor = parts != RoomParts::shell;
  // The walls, their bays from the corner on the left as seen from inside.
  for (size_t i = 0; shell && i < n; ++i) {
    const Xyz a{plan[i].x, plan[i].y, 0}, b{plan[(i + 1) % n].x, plan[(i + 1) % n].y, 0};
    const Xyz way = sub(b, a);
    const float length = std::sqrt(dot(way, way));
    const Xyz along = scaled(way, 1 / length);
    // Counter-clockwise plans put the inside on the left of a -> b: seen
    // from there, b is on the left, so the sheet runs from a along a -> b
    // would face outwards; run it from b back to a instead.
    const Xyz back = scaled(along, -1);
    std::vector<float> s_cuts;
    for (float s = 0; s < length - 1e-3f; s += style.bay) s_cuts.push_back(s);
    s_cuts.push_back(length);
    std::vector<float> fine;
    for (size_t k = 0; k + 1 < s_cuts.size(); ++k) {
      const std::vector<float> part = cuts_between(s_cuts[k], s_cuts[k + 1], style.cell);
      fine.insert(fine.end(), part.begin(), part.end() - 1);
    }
    fine.push_back(length);
    add_mapped_sheet(m, b, back, up, fine, cuts_between(0, height, style.cell),
                     bay_part(style.wall, style.bay, height));
  }
  // Floor and ceiling over the plan's bounding box, cut to the plan.
  float x0 = plan[0].x, x1 = plan[0].x, y0 = plan[0].y, y1 = plan[0].y;
  for (const Xyz& p : plan) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  // The inside of each edge a -> b as a half-plane in the sheet's (s, t).
  auto inside_of = [&](bool ceiling) {
    std::vector<SheetHalfPlane> keep;
    for (size_t i = 0; i < n; ++i) {
      const Xyz a = plan[i], b = plan[(i + 1) % n];
      // Left of a -> b: (b - a) x (p - a) > 0, p = (x, y).
      const float ex = b.x - a.x, ey = b.y - a.y;
      // Floor: x = x0 + s, y = y0 + t. Ceiling: x = x0 + s, y = y1 - t.
      if (!ceiling)
        keep.push_back({-ey, ex, ex * (y0 - a.y) - ey * (x0 - a.x)});
      else
        keep.push_back({-ey, -ex, ex * (y1 - a.y) - ey * (x0 - a.x)});
    }
    return keep;
  };
  // Cut at every tile (and finer where a tile is larger than a cell), so
  // no cell straddles two tiles.
  auto tile_cuts = [&](float length, float tile) {
    std::vector<float> c;
    for (float from = 0; from < length - 1e-3f; from += tile) {
      const std::vector<float> part = cuts_between(from, std::min(length, from + tile), style.cell);
      c.insert(c.end(), part.begin(), part.end() - 1);
    }
    c.push_back(length);
    return c;
  };
  if (floor)
    add_mapped_sheet(m, {x0, y0, 0}, {1, 0, 0}, {0, 1, 0}, tile_cuts(x1 - x0, style.floor_tile),
                     tile_cuts(y1 - y0, style.floor_tile),
                     tiled_part(style.floor, style.floor_tile, style.floor_tile), inside_of(false));
  if (shell)
    add_mapped_sheet(m, {x0, y1, height}, {1, 0, 0}, {0, -1, 0}, tile_cuts(x1 - x0, style.ceiling_tile),
                     tile_cuts(y1 - y0, style.ceiling_tile),
                     tiled_part(style.ceiling, style.ceiling_tile, style.ceiling_tile), inside_of(true));
}

MeshDescription make_screen(const std::string& name, Xyz centre, Xyz facing, float width, float height,
                            const AtlasPart& picture, const std::string& material, int cells_x, int cells_y) {
  require(width > 0 && height > 0 && cells_x > 0 && cells_y > 0, name + ": a screen needs a size");
  MeshDescription m;
  m.name = name;
  m.material = material;
  const Xyz f = normalised(Xyz{facing.x, facing.y, 0});
  // Seen from the front, the right is up x facing.
  const Xyz right = cross(up, f);
  const Xyz corner = add(centre, add(scaled(right, -width / 2), scaled(up, -height / 2)));
  std::vector<float> s, t;
  for (int i = 0; i <= cells_x; ++i) s.push_back(width * i / cells_x);
  for (int j = 0; j <= cells_y; ++j) t.push_back(height * j / cells_y);
  add_mapped_sheet(m, corner, right, up, s, t, stretched_part(picture, width, height));
  return m;
}

MeshDescription make_console_desk(const std::string& name, const ConsoleDesk& d, const std::string& material,
                                  const ConsoleParts& parts) {
  require(d.width > 0 && d.depth > d.lip && d.lip >= 0 && d.front_height > 0 && d.back_height > 0,
          name + ": a desk needs a size");
  MeshDescription m;
  m.name = name;
  m.material = material;
  const float hw = d.width / 2, front = -d.depth / 2, back = d.depth / 2, deck_from = front + d.lip;
  const std::vector<float> across = cuts_between(0, d.width, 20);
  // The apron, facing -y: seen from the front, u runs from -x to +x.
  add_mapped_sheet(m, {-hw, front, 0}, {1, 0, 0}, up, across, cuts_between(0, d.front_height, 20),
                   stretched_part(parts.apron, d.width, d.front_height));
  // The lip, facing up.
  if (d.lip > 0)
    add_mapped_sheet(m, {-hw, front, d.front_height}, {1, 0, 0}, {0, 1, 0}, across, {0, d.lip},
                     stretched_part(parts.lip, d.width, d.lip));
  // The deck, from the operator's edge up to the lip: seen by the operator,
  // u runs from +x to -x.
  const Xyz slope = sub(Xyz{0, deck_from, d.front_height}, Xyz{0, back, d.back_height});
  const float deck_length = std::sqrt(dot(slope, slope));
  add_mapped_sheet(m, {hw, back, d.back_height}, {-1, 0, 0}, scaled(slope, 1 / deck_length), across,
                   cuts_between(0, deck_length, 20), stretched_part(parts.deck, d.width, deck_length));
  // The kick panel under the deck's near edge, facing +y.
  add_mapped_sheet(m, {hw, back, 0}, {-1, 0, 0}, up, across, cuts_between(0, d.back_height, 20),
                   stretched_part(parts.kick, d.width, d.back_height));
  // The ends: the desk's profile, as a fan, facing out along x.
  const float profile[5][2] = {
      {front, 0}, {back, 0}, {back, d.back_height}, {deck_from, d.front_height}, {front, d.front_height}};
  const float top = std::max(d.front_height, d.back_height);
  for (float side : {-1.0f, 1.0f}) {
    uint16_t id[5];
    for (int k = 0; k < 5; ++k) {
      const float y = profile[k][0], z = profile[k][1];
      // Seen from outside the +x end, the -y front is on the left.
      const float fu = side > 0 ? (y - front) / d.depth : (back - y) / d.depth;
      id[k] = add_vertex(m, {side * hw, y, z}, in_part(parts.end, fu, z / top));
    }
    const Xyz inside{0, 0, top / 2};
    for (int k = 1; k + 1 < 5; ++k) add_outward(m, id[0], id[k], id[k + 1], inside, 2);
  }
  return m;
}

MeshDescription make_monitor_housing(const std::string& name, Xyz centre, Xyz facing, float width,
                                     float height, float depth, float stand_z, const std::string& material,
                                     const AtlasPart& metal) {
  require(width > 0 && height > 0 && depth > 0 && stand_z < centre.z - height / 2,
          name + ": a monitor needs a size and a stand below it");
  MeshDescription m;
  m.name = name;
  m.material = material;
  const Xyz f = normalised(Xyz{facing.x, facing.y, 0});
  const Xyz right = cross(up, f);
  const Xyz back = scaled(f, -1);
  // The box: its corners from the screen's plane back.
  auto corner = [&](float s, float t, float d) {
    return add(centre, add(add(scaled(right, s * width / 2), scaled(up, t * height / 2)), scaled(back, d)));
  };
  auto side = [&](Xyz a, Xyz b, Xyz c, Xyz d, Xyz inside) {
    const uint16_t i0 = add_vertex(m, a, in_part(metal, 0, 0)), i1 = add_vertex(m, b, in_part(metal, 1, 0));
    const uint16_t i2 = add_vertex(m, c, in_part(metal, 1, 1)), i3 = add_vertex(m, d, in_part(metal, 0, 1));
    add_outward(m, i0, i1, i2, inside);
    add_outward(m, i0, i2, i3, inside);
  };
  const Xyz middle = add(centre, scaled(back, depth / 2));
  const float rim = 0.02f;  // the sides stand a little proud of the screen
  side(corner(-1, -1, depth), corner(1, -1, depth), corner(1, 1, depth), corner(-1, 1, depth), middle);
  side(corner(-1, 1, -rim), corner(1, 1, -rim), corner(1, 1, depth), corner(-1, 1, depth), middle);
  side(corner(-1, -1, -rim), corner(1, -1, -rim), corner(1, -1, depth), corner(-1, -1, depth), middle);
  side(corner(-1, -1, -rim), corner(-1, 1, -rim), corner(-1, 1, depth), corner(-1, -1, depth), middle);
  side(corner(1, -1, -rim), corner(1, 1, -rim), corner(1, 1, depth), corner(1, -1, depth), middle);
  // The post, square, from under the box down to the foot.
  const Xyz axis = add(centre, scaled(back, depth * 0.6f));
  const float post = std::min(width, height) * 0.08f;
  const Xyz dx = scaled(right, post), dy = scaled(f, post);
  const float top = centre.z - height / 2;
  for (int k = 0; k < 4; ++k) {
    const Xyz a = add(axis, k < 2 ? (k == 0 ? dx : dy) : (k == 2 ? scaled(dx, -1) : scaled(dy, -1)));
    const Xyz b = add(axis, k < 2 ? (k == 0 ? dy : scaled(dx, -1)) : (k == 2 ? scaled(dy, -1) : dx));
    side({a.x, a.y, stand_z}, {b.x, b.y, stand_z}, {b.x, b.y, top}, {a.x, a.y, top},
         {axis.x, axis.y, (stand_z + top) / 2});
  }
  return m;
}

void turn_mesh(MeshDescription& mesh, float degrees) {
  const float a = float(degrees * pi / 180), c = std::cos(a), s = std::sin(a);
  auto turn = [&](Xyz p) { return Xyz{c * p.x - s * p.y, s * p.x + c * p.y, p.z}; };
  for (Xyz& p : mesh.vertices) p = turn(p);
  mesh.axes.x_axis = turn(mesh.axes.x_axis);
  mesh.axes.y_axis = turn(mesh.axes.y_axis);
  mesh.axes.origin = turn(mesh.axes.origin);
}

Xyz gem_cradle_stone(float height, float cup_radius) { return {0, 0, height + 1.1f * cup_radius}; }

MeshDescription make_gem_cradle(const std::string& name, float height, float cup_radius, int claws,
                                const std::string& material, const AtlasPart& metal, const AtlasPart& claw) {
  require(height > 0 && cup_radius > 0 && claws >= 2, name + ": a cradle needs a height, a cup and claws");
  MeshDescription m;
  m.name = name;
  m.material = material;
  // The pedestal and the cup as rings from the floor up (radius, height),
  // eight sides round, mapped once round, v up over the whole.
  const float r = cup_radius;
  const float rings[][2] = {{0.75f * r, 0},
                            {0.75f * r, 0.06f * height},
                            {0.42f * r, 0.12f * height},
                            {0.3f * r, 0.85f * height},
                            {0.45f * r, 0.93f * height},
                            {0.7f * r, height},
                            {1.0f * r, height + 0.45f * r}};
  const int rows = int(std::size(rings)), sides = 8;
  const float top = rings[rows - 1][1];
  std::vector<std::vector<uint16_t>> id(static_cast<size_t>(rows));
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i <= sides; ++i) {
      const double a = 2 * pi * i / sides + pi / sides;
      id[size_t(j)].push_back(
          add_vertex(m, {rings[j][0] * float(std::cos(a)), rings[j][0] * float(std::sin(a)), rings[j][1]},
                     in_part(metal, float(i) / sides, rings[j][1] / top)));
    }
  for (int j = 0; j + 1 < rows; ++j) {
    const Xyz axis{0, 0, (rings[j][1] + rings[j + 1][1]) / 2};
    for (int i = 0; i < sides; ++i) {
      add_outward(m, id[size_t(j)][size_t(i)], id[size_t(j)][size_t(i + 1)], id[size_t(j + 1)][size_t(i + 1)],
                  axis);
      add_outward(m, id[size_t(j)][size_t(i)], id[size_t(j + 1)][size_t(i + 1)], id[size_t(j + 1)][size_t(i)],
                  axis);
    }
  }
  // The cup's floor, seen from above, a little below its rim.
  const uint16_t middle = add_vertex(m, {0, 0, height + 0.1f * r}, in_part(metal, 0.5f, 0.95f));
  for (int i = 0; i < sides; ++i) {
    const Xyz below{0, 0, height - r};
    add_outward(m, middle, id[size_t(rows - 1)][size_t(i)], id[size_t(rows - 1)][size_t(i + 1)], below, 2);
  }
  // The claws: three-sided prongs from the rim, out and up, then in over
  // the stone, in two lengths.
  const Xyz stone = gem_cradle_stone(height, cup_radius);
  for (int k = 0; k < claws; ++k) {
    const double a = 2 * pi * k / claws;
    const Xyz out{float(std::cos(a)), float(std::sin(a)), 0};
    const Xyz side_dir{-out.y, out.x, 0};
    const Xyz spine[3] = {add(scaled(out, 0.95f * r), Xyz{0, 0, height + 0.4f * r}),
                          add(scaled(out, 1.15f * r), Xyz{0, 0, stone.z}),
                          add(scaled(out, 0.55f * r), Xyz{0, 0, stone.z + 0.85f * r})};
    const float w[3] = {0.2f * r, 0.16f * r, 0.05f * r};
    std::vector<std::vector<uint16_t>> p(3);
    for (int j = 0; j < 3; ++j) {
      // A triangle across the prong: its outer edge and two inner corners.
      const Xyz c0 = add(spine[j], scaled(out, w[j]));
      const Xyz c1 = add(sub(spine[j], scaled(out, 0.5f * w[j])), scaled(side_dir, w[j]));
      const Xyz c2 = sub(sub(spine[j], scaled(out, 0.5f * w[j])), scaled(side_dir, w[j]));
      const float v = float(j) / 2;
      p[size_t(j)] = {add_vertex(m, c0, in_part(claw, 0, v)), add_vertex(m, c1, in_part(claw, 0.5f, v)),
                      add_vertex(m, c2, in_part(claw, 1, v)), add_vertex(m, c0, in_part(claw, 1, v))};
    }
    for (int j = 0; j < 2; ++j) {
      const Xyz mid = scaled(add(spine[j], spine[j + 1]), 0.5f);
      const auto& lo = p[size_t(j)];
      const auto& hi = p[size_t(j + 1)];
      const int order[4] = {0, 1, 2, 3};  // c0, c1, c2, then c0 again with u 1
      for (int e = 0; e < 3; ++e) {
        const int q0 = order[e], q1 = order[e + 1];
        add_outward(m, lo[size_t(q0)], lo[size_t(q1)], hi[size_t(q1)], mid, 4);
        add_outward(m, lo[size_t(q0)], hi[size_t(q1)], hi[size_t(q0)], mid, 4);
      }
    }
  }
  return m;
}

MeshDescription make_light_burst(const std::string& name, float inner, float outer, int spikes, float breadth,
                                 const std::string& material, const AtlasPart& part) {
  require(inner >= 0 && outer > inner && spikes > 0 && breadth > 0, name + ": a burst needs rays");
  MeshDescription m;
  m.name = name;
  m.material = material;
  const MapUv core = in_part(part, 0.5f, 0.5f);
  const double golden = pi * (3 - std::sqrt(5.0));
  for (int k = 0; k < spikes; ++k) {
    // Directions spread over the sphere (a golden-angle spiral).
    const float z = 1 - 2 * (k + 0.5f) / spikes, ring = std::sqrt(std::max(0.0f, 1 - z * z));
    const double a = golden * k;
    const Xyz dir{ring * float(std::cos(a)), ring * float(std::sin(a)), z};
    // Two directions across the ray.
    const Xyz any = std::fabs(dir.z) < 0.9f ? Xyz{0, 0, 1} : Xyz{1, 0, 0};
    const Xyz across1 = normalised(cross(dir, any)), across2 = cross(dir, across1);
    // Rays of a few lengths, so the burst is not a ball.
    const float length = outer * (k % 3 == 0 ? 1.0f : k % 3 == 1 ? 0.72f : 0.55f);
    const Xyz base = scaled(dir, inner), tip = scaled(dir, std::max(inner + 0.1f, length));
    const float edge_u = std::fabs(std::cos(a)) * 0.5f, edge_v = std::fabs(std::sin(a)) * 0.5f;
    const MapUv tip_uv =
        in_part(part, 0.5f + edge_u * (k % 2 ? 1 : -1), 0.5f + edge_v * (k % 4 < 2 ? 1 : -1));
    for (const Xyz& across : {across1, across2}) {
      const uint16_t b0 = add_vertex(m, add(base, scaled(across, breadth)), core);
      const uint16_t b1 = add_vertex(m, sub(base, scaled(across, breadth)), core);
      const uint16_t t = add_vertex(m, tip, tip_uv);
      m.faces.push_back({b0, b1, t, 7, 0});
    }
  }
  return m;
}

void add_lamps(MeshDescription& m, const std::vector<Xyz>& centres, Xyz facing, float size,
               const AtlasPart& part) {
  const Xyz f = normalised(Xyz{facing.x, facing.y, 0});
  const Xyz right = cross(up, f);
  for (const Xyz& c : centres) {
    const Xyz corner = add(c, add(scaled(right, -size / 2), scaled(up, -size / 2)));
    add_mapped_sheet(m, corner, right, up, {0, size}, {0, size}, stretched_part(part, size, size));
  }
}

void add_dais(MeshDescription& m, float x0, float x1, float y0, float y1, float height, float ramp_length,
              const AtlasPart& part, float tile, float cell) {
  require(x1 > x0 && y1 > y0 && height > 0 && ramp_length > 0 && tile > 0 && cell > 0,
          m.name + ": a dais needs a size");
  const float w = x1 - x0, d = y1 - y0, slope = std::sqrt(ramp_length * ramp_length + height * height);
  const SheetMapping map = tiled_part(part, tile, tile);
  // Cut at every tile, and finer where a tile is larger than a cell, so
  // that no cell straddles two tiles; and at each of `more`.
  auto cuts = [&](float length, const std::vector<float>& more = {}) {
    std::vector<float> c;
    for (float from = 0; from < length - 1e-3f; from += tile) {
      const std::vector<float> piece = cuts_between(from, std::min(length, from + tile), cell);
      c.insert(c.end(), piece.begin(), piece.end() - 1);
    }
    c.insert(c.end(), more.begin(), more.end());
    return cuts_between(0, length, length, c);
  };
  const Xyz x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  add_mapped_sheet(m, {x0, y0, height}, x, y, cuts(w), cuts(d), map);
  add_mapped_sheet(m, {x0, y0 - ramp_length, 0}, x, normalised({0, ramp_length, height}), cuts(w),
                   cuts(slope), map);
  add_mapped_sheet(m, {x1, y1, 0}, scaled(x, -1), z, cuts(w), cuts(height), map);
  // The sides, cut where the ramp meets the top (from either end): each
  // keeps what lies under the slope.
  const std::vector<float> along = cuts(d + ramp_length, {ramp_length, d});
  add_mapped_sheet(m, {x1, y0 - ramp_length, 0}, y, z, along, cuts(height), map, {{height, -ramp_length, 0}});
  add_mapped_sheet(m, {x0, y1, 0}, scaled(y, -1), z, along, cuts(height), map,
                   {{-height, -ramp_length, height * (d + ramp_length)}});
}

Xyz room_wall_inward(const std::vector<Xyz>& plan, size_t wall) {
  const Xyz a = plan[wall], b = plan[(wall + 1) % plan.size()];
  const Xyz d = sub(b, a);
  const float l = std::sqrt(dot(d, d));
  return {-d.y / l, d.x / l, 0};
}

Xyz room_wall_point(const std::vector<Xyz>& plan, size_t wall, float along, float z, float off_wall) {
  const Xyz a = plan[wall], b = plan[(wall + 1) % plan.size()];
  Xyz p = add(add(a, scaled(sub(b, a), along)), scaled(room_wall_inward(plan, wall), off_wall));
  p.z = z;
  return p;
}
