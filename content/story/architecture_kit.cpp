#include "content/story/architecture_kit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "content/kit/modelling_kit.h"

namespace {

constexpr double pi = 3.14159265358979323846;

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument("architecture kit: " + what);
}

// The places where a run of `length` is cut: its ends, the given cuts and
// enough more that no piece is longer than `cell`.
std::vector<float> cuts(float length, float cell, std::vector<float> extra = {}) {
  std::vector<float> marks{0, length};
  for (float e : extra)
    if (e > 0 && e < length) marks.push_back(e);
  std::sort(marks.begin(), marks.end());
  marks.erase(
      std::unique(marks.begin(), marks.end(), [](float a, float b) { return std::abs(a - b) < 1e-4f; }),
      marks.end());
  std::vector<float> out;
  for (size_t i = 0; i + 1 < marks.size(); ++i) {
    const int pieces = std::max(1, int(std::ceil((marks[i + 1] - marks[i]) / cell - 1e-4f)));
    for (int k = 0; k < pieces; ++k) out.push_back(marks[i] + (marks[i + 1] - marks[i]) * k / pieces);
  }
  out.push_back(length);
  return out;
}

// A flat rectangle origin + s eu + t ev (eu, ev unit, s in 0..len_u, t in
// 0..len_v) facing eu x ev, in cells of at most `cell`, mapped uv0 + (s, t)
// x scale. Neighbouring cells share their vertices; `skip` leaves out the
// cells whose centre it names (holes), and no vertex is made for them alone.
struct Panel {
  Xyz origin, eu;
  float len_u;
  Xyz ev;
  float len_v;
  float cell;
  MapUv uv0{};
  float u_scale = 1, v_scale = 1;
  std::vector<float> cuts_u{}, cuts_v{};
  std::function<bool(float s, float t)> skip{};
};

void add_panel(MeshDescription& m, const Panel& p) {
  if (!(p.len_u > 0 && p.len_v > 0)) return;
  const std::vector<float> su = cuts(p.len_u, p.cell, p.cuts_u), tv = cuts(p.len_v, p.cell, p.cuts_v);
  std::vector<int> id(su.size() * tv.size(), -1);
  auto vertex = [&](size_t i, size_t j) {
    int& v = id[j * su.size() + i];
    if (v < 0) {
      const Xyz at = add(p.origin, add(scaled(p.eu, su[i]), scaled(p.ev, tv[j])));
      v = add_vertex(m, at, {p.uv0.u + su[i] * p.u_scale, p.uv0.v + tv[j] * p.v_scale});
    }
    return uint16_t(v);
  };
  for (size_t j = 0; j + 1 < tv.size(); ++j) {
    for (size_t i = 0; i + 1 < su.size(); ++i) {
      if (p.skip && p.skip((su[i] + su[i + 1]) / 2, (tv[j] + tv[j + 1]) / 2)) continue;
      const uint16_t a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
      m.faces.push_back({a, b, c, 7, 1});
      m.faces.push_back({a, c, d, 7, 1});
    }
  }
}

Xyz unit(Xyz v) {
  const float len = std::sqrt(dot(v, v));
  return scaled(v, 1 / len);
}

const Xyz up{0, 0, 1};

}  // namespace

void add_wall(MeshDescription& mesh, Xyz from, Xyz to, float height, float tile,
              const std::vector<Doorway>& doorways, float thickness) {
  const Xyz run{to.x - from.x, to.y - from.y, 0};
  const float length = std::sqrt(dot(run, run));
  require(length > 0 && height > 0 && tile > 0, mesh.name + ": a wall needs a length, a height and a tile");
  const Xyz d = unit(run);
  const Xyz front{-d.y, d.x, 0};  // the left of from -> to
  // The face runs from `to` back to `from`, so seen from the front u grows
  // to the right and pictures read the right way round.
  Panel p{{to.x, to.y, from.z}, scaled(d, -1), length, up, height, tile};
  p.u_scale = p.v_scale = 1 / tile;
  for (const Doorway& door : doorways) {
    require(door.width > 0 && door.height > 0 && door.at >= 0 && door.at + door.width <= length + 1e-3f,
            mesh.name + ": a doorway must lie within its wall");
    p.cuts_u.push_back(length - door.at - door.width);
    p.cuts_u.push_back(length - door.at);
    p.cuts_v.push_back(door.height);
  }
  p.skip = [&](float s, float t) {
    const float along = length - s;
    for (const Doorway& door : doorways)
      if (along > door.at && along < door.at + door.width && t < door.height) return true;
    return false;
  };
  add_panel(mesh, p);
  if (thickness <= 0) return;
  for (const Doorway& door : doorways) {
    const float h = std::min(door.height, height);
    const Xyz start = add({from.x, from.y, from.z}, scaled(d, door.at));
    const Xyz end = add({from.x, from.y, from.z}, scaled(d, door.at + door.width));
    const Xyz back = scaled(front, -thickness);
    // Jambs facing into the opening, then the soffit facing down.
    Panel jamb_start{add(start, back), front, thickness, up, h, tile, {}, 1 / tile, 1 / tile};
    Panel jamb_end{end, scaled(front, -1), thickness, up, h, tile, {}, 1 / tile, 1 / tile};
    add_panel(mesh, jamb_start);
    add_panel(mesh, jamb_end);
    if (door.height < height) {
      Panel soffit{add(start, scaled(up, h)),
                   d,
                   door.width,
                   scaled(front, -1),
                   thickness,
                   tile,
                   {},
                   1 / tile,
                   1 / tile};
      add_panel(mesh, soffit);
    }
  }
}

void add_slab(MeshDescription& mesh, float x0, float y0, float x1, float y1, float z, bool facing_up,
              float tile) {
  require(tile > 0, mesh.name + ": a slab needs a tile");
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  // A ceiling runs its v along -y, so from below it is not a mirror image.
  Panel p{{x0, facing_up ? y0 : y1, z}, {1, 0, 0}, x1 - x0, {0, facing_up ? 1.0f : -1.0f, 0}, y1 - y0, tile};
  p.u_scale = p.v_scale = 1 / tile;
  add_panel(mesh, p);
}

void add_vault(MeshDescription& mesh, float x0, float x1, float y0, float y1, float z, int segments,
               float tile, float opening_length) {
  require(tile > 0 && segments >= 2, mesh.name + ": a vault needs a tile and 2 segments");
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  const float radius = (x1 - x0) / 2, cx = (x0 + x1) / 2, length = y1 - y0, mid = length / 2;
  require(radius > 0 && length > 0, mesh.name + ": a vault needs a span and a length");
  // Angles from the x1 side (0) over the crown to the x0 side (pi), as arc
  // lengths so that one panel pass lays the cells out.
  const float arc = float(pi) * radius;
  std::vector<float> arc_cuts;
  for (int k = 1; k < segments; ++k) arc_cuts.push_back(arc * k / segments);
  const float half_open = std::min(opening_length / 2, radius);
  const float open_from = radius * float(std::acos(half_open / radius)),
              open_to = radius * float(pi - std::acos(half_open / radius));
  std::vector<float> along_cuts;
  if (opening_length > 0) {
    arc_cuts.push_back(open_from);
    arc_cuts.push_back(open_to);
    along_cuts = {mid - half_open, mid + half_open};
  }
  const float cell = std::min(tile, arc / segments);
  const std::vector<float> sa = cuts(arc, cell, arc_cuts), ty = cuts(length, tile, along_cuts);
  std::vector<uint16_t> id;
  for (float t : ty) {
    for (float s : sa) {
      const double angle = s / radius;
      const Xyz at{cx + radius * float(std::cos(angle)), y0 + t, z + radius * float(std::sin(angle))};
      id.push_back(add_vertex(mesh, at, {s / tile, t / tile}));
    }
  }
  for (size_t j = 0; j + 1 < ty.size(); ++j) {
    for (size_t i = 0; i + 1 < sa.size(); ++i) {
      const float s = (sa[i] + sa[i + 1]) / 2, t = (ty[j] + ty[j + 1]) / 2;
      if (opening_length > 0 && s > open_from && s < open_to && std::abs(t - mid) < half_open) continue;
      const uint16_t a = id[j * sa.size() + i], b = id[j * sa.size() + i + 1],
                     c = id[(j + 1) * sa.size() + i + 1], d = id[(j + 1) * sa.size() + i];
      // Along the arch then along y: the normal points at the vault's axis.
      mesh.faces.push_back({a, b, c, 7, 1});
      mesh.faces.push_back({a, c, d, 7, 1});
    }
  }
}

void add_block(MeshDescription& mesh, Xyz low, Xyz high, float tile, bool inside) {
  require(tile > 0 && high.x > low.x && high.y > low.y && high.z > low.z,
          mesh.name + ": a block needs a tile and a positive size");
  const Xyz size = sub(high, low);
  // Each side by its outward axis and two edge directions with u x v along
  // the normal it is to face; the panel starts where both run from.
  struct Side {
    Xyz normal, eu, ev;
  };
  const Side out[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
                       {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                       {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}};
  auto extent = [&](Xyz axis) { return std::abs(dot(axis, size)); };
  for (int i = 0; i < 6; ++i) {
    // Inside, a side faces the way its opposite faces outside.
    const Side& s = out[inside ? (i ^ 1) : i];
    const Xyz where = out[i].normal;  // which side of the box the panel lies on
    auto pick = [&](float n, float lo, float hi, float eu, float ev) {
      if (n > 0) return hi;
      if (n < 0) return lo;
      if (eu != 0) return eu > 0 ? lo : hi;
      return ev > 0 ? lo : hi;
    };
    const Xyz origin{pick(where.x, low.x, high.x, s.eu.x, s.ev.x),
                     pick(where.y, low.y, high.y, s.eu.y, s.ev.y),
                     pick(where.z, low.z, high.z, s.eu.z, s.ev.z)};
    // Mapped from the block's low corner along each axis, so neighbouring
    // cells and sides line up.
    Panel p{origin, s.eu, extent(s.eu), s.ev, extent(s.ev), tile};
    const float u0 = dot(sub(origin, low), s.eu) / tile, v0 = dot(sub(origin, low), s.ev) / tile;
    p.uv0 = {u0 - std::floor(u0), v0 - std::floor(v0)};
    p.u_scale = p.v_scale = 1 / tile;
    add_panel(mesh, p);
  }
}

void add_column(MeshDescription& mesh, Xyz base, float radius, float height, int flutes, float tile) {
  require(radius > 0 && height > 0 && tile > 0, mesh.name + ": a column needs a radius, a height and a tile");
  const float plinth = 0.07f * height, capital = 0.06f * height, abacus = 0.05f * height;
  const float foot = base.z + plinth, neck = base.z + height - abacus - capital;
  // Drawn as a background mesh (last face first, no sorting), the shaft
  // goes in first: it can cover the plinth's top and the capital's back,
  // and the capital the abacus's underside.
  // The shaft: a ridge and a groove per flute, or a plain round of 12.
  const int segments = flutes >= 3 ? 2 * flutes : 12;
  auto shaft_radius = [&](int i) { return flutes >= 3 && i % 2 == 1 ? radius * 0.9f : radius; };
  const std::vector<float> rows = cuts(neck - foot, tile);
  auto ring = [&](float z, float r_scale, float v, bool fluted) {
    std::vector<uint16_t> ids;
    for (int i = 0; i <= segments; ++i) {  // the seam's column twice, u 0 and 1
      const double a = 2 * pi * (i % segments) / segments;
      const float r = (fluted ? shaft_radius(i) : radius) * r_scale;
      ids.push_back(add_vertex(mesh, {base.x + r * float(std::cos(a)), base.y + r * float(std::sin(a)), z},
                               {float(i) / segments, v}));
    }
    return ids;
  };
  auto band = [&](const std::vector<uint16_t>& lo, const std::vector<uint16_t>& hi) {
    for (int i = 0; i < segments; ++i) {
      mesh.faces.push_back({lo[i], lo[i + 1], hi[i + 1], 7, 1});
      mesh.faces.push_back({lo[i], hi[i + 1], hi[i], 7, 1});
    }
  };
  std::vector<uint16_t> below = ring(foot, 1, plinth / tile, true);
  for (size_t r = 1; r < rows.size(); ++r) {
    std::vector<uint16_t> above = ring(foot + rows[r], 1, (plinth + rows[r]) / tile, true);
    band(below, above);
    below = above;
  }
  // The capital flares from the shaft to under the abacus.
  band(ring(neck, 1, (neck - base.z) / tile, false),
       ring(neck + capital, 1.35f, (neck + capital - base.z) / tile, false));
  add_block(mesh, {base.x - 1.45f * radius, base.y - 1.45f * radius, neck + capital},
            {base.x + 1.45f * radius, base.y + 1.45f * radius, base.z + height}, tile);
  add_block(mesh, {base.x - 1.4f * radius, base.y - 1.4f * radius, base.z},
            {base.x + 1.4f * radius, base.y + 1.4f * radius, foot}, tile);
}

void add_stepped_pyramid(MeshDescription& mesh, Xyz base, float base_side, float top_side, float height,
                         int steps, float tile) {
  require(steps >= 1 && base_side > 0 && top_side > 0 && top_side <= base_side && height > 0 && tile > 0,
          mesh.name + ": a stepped pyramid needs steps, sides narrowing upwards, a height and a tile");
  const float rise = height / steps;
  const float x0 = base.x - base_side / 2, y0 = base.y - base_side / 2;
  auto side_of = [&](int k) {
    return steps == 1 ? base_side : base_side + (top_side - base_side) * k / (steps - 1);
  };
  // Treads mapped over the whole pyramid from its low corner; risers along
  // their run and up from the base.
  auto tread = [&](float xa, float ya, float xb, float yb, float z) {
    if (xb - xa <= 1e-4f || yb - ya <= 1e-4f) return;
    Panel p{{xa, ya, z}, {1, 0, 0}, xb - xa, {0, 1, 0}, yb - ya, tile};
    p.uv0 = {(xa - x0) / tile, (ya - y0) / tile};
    p.u_scale = p.v_scale = 1 / tile;
    add_panel(mesh, p);
  };
  // From the top tier down: an upper tier can cover the back of the tread
  // below it, so its faces come first for a mesh drawn last face first.
  for (int k = steps - 1; k >= 0; --k) {
    const float s = side_of(k), h = s / 2, z = base.z + rise * k;
    const Xyz c{base.x, base.y, z};
    // The four risers, each running counter-clockwise seen from outside.
    const Xyz corners[4] = {
        {c.x - h, c.y - h, z}, {c.x + h, c.y - h, z}, {c.x + h, c.y + h, z}, {c.x - h, c.y + h, z}};
    for (int i = 0; i < 4; ++i) {
      const Xyz a = corners[i], b = corners[(i + 1) % 4];
      Panel p{a, unit(sub(b, a)), s, up, rise, tile};
      p.uv0 = {0, (z - base.z) / tile};
      p.u_scale = p.v_scale = 1 / tile;
      add_panel(mesh, p);
    }
    const float top = z + rise;
    if (k == steps - 1) {
      tread(c.x - h, c.y - h, c.x + h, c.y + h, top);
      continue;
    }
    const float n = side_of(k + 1) / 2;
    tread(c.x - h, c.y - h, c.x + h, c.y - n, top);  // the front strip
    tread(c.x - h, c.y + n, c.x + h, c.y + h, top);  // the back strip
    tread(c.x - h, c.y - n, c.x - n, c.y + n, top);  // left and right between them
    tread(c.x + n, c.y - n, c.x + h, c.y + n, top);
  }
}

MeshDescription make_door(const std::string& name, float width, float height, float thickness,
                          const std::string& material) {
  require(width > 0 && height > 0 && thickness > 0, name + ": a door needs a size");
  MeshDescription m;
  m.name = name;
  m.material = material;
  const float t = thickness / 2, cell = std::max(width, height) / 4;
  struct Side {
    Xyz origin, eu;
    float len_u;
    Xyz ev;
    float len_v;
  };
  const Side sides[6] = {
      {{0, -t, 0}, {1, 0, 0}, width, up, height},                 // front (-y)
      {{width, t, 0}, {-1, 0, 0}, width, up, height},             // back (+y)
      {{0, t, 0}, {0, -1, 0}, thickness, up, height},             // the hinge edge
      {{width, -t, 0}, {0, 1, 0}, thickness, up, height},         // the free edge
      {{0, -t, height}, {1, 0, 0}, width, {0, 1, 0}, thickness},  // top
      {{0, t, 0}, {1, 0, 0}, width, {0, -1, 0}, thickness},       // bottom
  };
  for (const Side& s : sides) {
    Panel p{s.origin, s.eu, s.len_u, s.ev, s.len_v, cell};
    p.u_scale = 1 / s.len_u;
    p.v_scale = 1 / s.len_v;
    add_panel(m, p);
  }
  return m;
}

void merge_mesh(MeshDescription& mesh, const MeshDescription& part) {
  require(mesh.vertices.size() + part.vertices.size() <= 0xFFFF, mesh.name + ": too many vertices to merge");
  const uint16_t base = uint16_t(mesh.vertices.size());
  const bool mapped = !mesh.mapping.empty() || !part.mapping.empty();
  if (mapped) mesh.mapping.resize(mesh.vertices.size());
  mesh.vertices.insert(mesh.vertices.end(), part.vertices.begin(), part.vertices.end());
  if (mapped) {
    if (part.mapping.size() == part.vertices.size()) {
      mesh.mapping.insert(mesh.mapping.end(), part.mapping.begin(), part.mapping.end());
    } else {
      mesh.mapping.resize(mesh.vertices.size());
    }
  }
  for (MeshFace f : part.faces) {
    f.a = uint16_t(f.a + base), f.b = uint16_t(f.b + base), f.c = uint16_t(f.c + base);
    mesh.faces.push_back(f);
  }
}
