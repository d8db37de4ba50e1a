/*
 * Builds triangle meshes and keyframer nodes as plain scene descriptions. Each shape maker checks
 * its arguments, starts from an empty named mesh, appends vertices through add_vertex and then
 * strings the returned numbers into faces, so a vertex has to exist before a face can use it. The
 * order of a face's corners decides which way it looks. Nodes come from add_node, which returns a
 * number; node() turns that number back into the entry whose tracks are to be filled. Nothing is
 * kept between calls but the description passed in, and bad arguments throw std::invalid_argument.
 */
#include "content/kit/modelling_kit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

namespace {

constexpr double two_pi = 6.283185307179586;

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument("modelling kit: " + what);
}

MeshDescription empty_mesh(const std::string& name, const std::string& material) {
  MeshDescription m;
  m.name = name;
  m.material = material;
  return m;
}

void add_face(MeshDescription& m, uint16_t a, uint16_t b, uint16_t c, uint32_t smoothing = 1) {
  m.faces.push_back({a, b, c, 7, smoothing});
}

// A disc of `segments` corners at height z, facing up or down, mapped flat.
void add_disc(MeshDescription& m, float radius, float z, int segments, bool up, uint32_t smoothing) {
  // The disc gets vertices of its own, even where a wall already has some at the same place,
  // because its flat mapping needs other coordinates than the wall's.
  const uint16_t centre = add_vertex(m, {0, 0, z}, {0.5f, 0.5f});
  std::vector<uint16_t> rim;
  for (int i = 0; i < segments; ++i) {
    const double a = two_pi * i / segments;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    rim.push_back(add_vertex(m, {radius * c, radius * s, z}, {0.5f + 0.5f * c, 0.5f + 0.5f * s}));
  }
  for (int i = 0; i < segments; ++i) {
    // The modulo closes the fan: with 8 segments the last face joins rim[7] to rim[0]. No doubled
    // seam is needed, since the flat mapping does not jump there.
    const uint16_t p = rim[i], q = rim[(i + 1) % segments];
    if (up) {
      add_face(m, centre, p, q, smoothing);
    } else {
      // Swapping the two rim corners reverses the winding, which turns the face towards -z.
      add_face(m, centre, q, p, smoothing);
    }
  }
}

// Twice the signed area of the triangle o, a, b: positive when it runs counter-clockwise, 0 when
// the points lie on a line. For (0,0), (1,0), (0,1) it gives 1 * 1 - 0 * 0 = 1.
double cross2(const MapUv& o, const MapUv& a, const MapUv& b) {
  return double(a.u - o.u) * (b.v - o.v) - double(a.v - o.v) * (b.u - o.u);
}

// Needs a, b, c counter-clockwise. A point on an edge counts as inside, so an ear that another
// corner merely touches is refused.
bool inside_triangle(const MapUv& p, const MapUv& a, const MapUv& b, const MapUv& c) {
  return cross2(a, b, p) >= 0 && cross2(b, c, p) >= 0 && cross2(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise simple polygon: index triples into it.
std::vector<std::array<int, 3>> triangulate(const std::vector<MapUv>& poly) {
  // The corners not yet cut off, in outline order. Each clip takes one out and yields one
  // triangle, so n corners give n - 2 triangles; the caller must pass at least three.
  std::vector<int> left(poly.size());
  for (size_t i = 0; i < poly.size(); ++i) left[i] = static_cast<int>(i);
  std::vector<std::array<int, 3>> out;
  while (left.size() > 3) {
    bool clipped = false;
    // The search stops at the first ear, because the erase below shifts the positions, and the
    // next round starts again from the front.
    for (size_t i = 0; i < left.size() && !clipped; ++i) {
      const int a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
      if (cross2(poly[a], poly[b], poly[c]) <= 0) continue;  // reflex or flat corner
      bool ear = true;
      for (int k : left) {
        if (k != a && k != b && k != c && inside_triangle(poly[k], poly[a], poly[b], poly[c])) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      out.push_back({a, b, c});
      left.erase(left.begin() + static_cast<long>(i));
      clipped = true;
    }
    // A whole round without an ear would repeat unchanged for ever, so it ends in an exception.
    require(clipped, "the outline is not a simple counter-clockwise polygon");
  }
  out.push_back({left[0], left[1], left[2]});
  return out;
}

}  // namespace

uint16_t add_vertex(MeshDescription& m, Xyz p, MapUv uv) {
  // Tested before the append: the mesh ends with at most 65,535 vertices, the highest number is
  // 65,534, and the cast in the return loses nothing.
  require(m.vertices.size() < 0xFFFF, m.name + " has too many vertices");
  // A mesh built without mapping gets some for the parts before this one.
  m.mapping.resize(m.vertices.size());
  m.vertices.push_back(p);
  m.mapping.push_back(uv);
  return static_cast<uint16_t>(m.vertices.size() - 1);
}

// Split along the diagonal a-c, both halves wound like the quad. Four corners that are not in one
// plane therefore fold along that diagonal.
void add_quad(MeshDescription& m, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t smoothing) {
  add_face(m, a, b, c, smoothing);
  add_face(m, a, c, d, smoothing);
}

// The sign of the normal against the direction from `inside` to the face's middle tells whether
// the face looks outward. If not, b and c change places; a stays first. A product of exactly 0
// leaves the order as given.
void add_outward(MeshDescription& m, uint16_t a, uint16_t b, uint16_t c, Xyz inside, uint32_t smoothing) {
  const Xyz n = cross(sub(m.vertices[b], m.vertices[a]), sub(m.vertices[c], m.vertices[a]));
  const Xyz centre = scaled(add(add(m.vertices[a], m.vertices[b]), m.vertices[c]), 1.0f / 3);
  if (dot(n, sub(centre, inside)) < 0) std::swap(b, c);
  add_face(m, a, b, c, smoothing);
}

// Works in passes over the whole mesh, each halving every edge that is still too long, including
// those the pass before created. An edge of 10 with `longest` 3 becomes 5, then 2.5. Each vertex
// must already have its mapping, since midpoints are averaged from it.
void cut_long_faces(MeshDescription& m, float longest) {
  for (;;) {
    // The midpoints made in this pass, keyed with the smaller number first. Two neighbours run
    // along their common edge in opposite directions, 3-7 and 7-3, and must find the same
    // midpoint, or a crack would open.
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> halves;
    auto half = [&](uint16_t a, uint16_t b) -> int {
      const std::pair<uint16_t, uint16_t> key{std::min(a, b), std::max(a, b)};
      if (auto it = halves.find(key); it != halves.end()) return it->second;
      const Xyz d = sub(m.vertices[b], m.vertices[a]);
      // Squared lengths spare the root and come out alike from both ends, so neighbouring faces
      // agree on leaving an edge whole. -1 marks that case, which is why the result is an int.
      if (dot(d, d) <= longest * longest) return -1;
      const MapUv ua = m.mapping[a], ub = m.mapping[b];
      const uint16_t mid = add_vertex(m, scaled(add(m.vertices[a], m.vertices[b]), 0.5f),
                                      {(ua.u + ub.u) / 2, (ua.v + ub.v) / 2});
      halves.emplace(key, mid);
      return mid;
    };
    std::vector<MeshFace> cut;
    for (const MeshFace& f : m.faces) {
      const uint16_t v[3] = {f.a, f.b, f.c};
      const int h[3] = {half(v[0], v[1]), half(v[1], v[2]), half(v[2], v[0])};  // after each corner
      auto face = [&](int a, int b, int c) {
        // Starting from a copy carries the smoothing group and the other fields over to every
        // piece.
        MeshFace g = f;
        g.a = uint16_t(a), g.b = uint16_t(b), g.c = uint16_t(c);
        cut.push_back(g);
      };
      const int halved = (h[0] >= 0) + (h[1] >= 0) + (h[2] >= 0);
      if (halved == 0) {
        cut.push_back(f);
      } else if (halved == 3) {
        // Three corner pieces and the middle one, all wound like the original.
        face(v[0], h[0], h[2]), face(h[0], v[1], h[1]), face(h[2], h[1], v[2]), face(h[0], h[1], h[2]);
      } else {
        // Turned so that the first edge is halved and, with two, the second too.
        int r = 0;
        while (h[r] < 0 || (halved == 2 && h[(r + 1) % 3] < 0)) ++r;
        // Example: midpoints h = {5, -1, 9} stop the search at r = 2, since h[2] and h[0] are both
        // set. Then a = v[2], b = v[0], c = v[1], ab = 9, bc = 5. Turning the corners round keeps
        // the winding.
        const int a = v[r], b = v[(r + 1) % 3], c = v[(r + 2) % 3], ab = h[r], bc = h[(r + 1) % 3];
        if (halved == 1) {
          face(a, ab, c), face(ab, b, c);
        } else {
          // The corner at b comes off, and the remaining quad a, ab, bc, c is split along a-bc.
          face(ab, b, bc), face(a, ab, bc), face(a, bc, c);
        }
      }
    }
    // Each cut face adds at least one more, so an equal count means that no edge was halved.
    if (cut.size() == m.faces.size()) return;
    m.faces = std::move(cut);
  }
}

MeshDescription make_box(const std::string& name, Xyz size, const std::string& material) {
  require(size.x > 0 && size.y > 0 && size.z > 0, name + ": a box has a positive size");
  MeshDescription m = empty_mesh(name, material);
  const float hx = size.x / 2, hy = size.y / 2, hz = size.z / 2;
  // Each side: its outward normal axis and two edge directions (u, v) with u x v = normal.
  struct Side {
    Xyz centre, u, v;
  };
  const Side sides[6] = {
      {{hx, 0, 0}, {0, hy, 0}, {0, 0, hz}},  {{-hx, 0, 0}, {0, -hy, 0}, {0, 0, hz}},
      {{0, hy, 0}, {-hx, 0, 0}, {0, 0, hz}}, {{0, -hy, 0}, {hx, 0, 0}, {0, 0, hz}},
      {{0, 0, hz}, {hx, 0, 0}, {0, hy, 0}},  {{0, 0, -hz}, {-hx, 0, 0}, {0, hy, 0}},
  };
  // One bit per side: 1, 2, 4, 8, 16, 32. Each side also has its own four vertices, 24 in all, so
  // that each can carry the full 0..1 mapping.
  uint32_t group = 1;
  for (const Side& s : sides) {
    // a and b are -1 or 1 and pick a corner of the side. For a box of 2 x 4 x 6 the first side's
    // corner(-1, -1) is (1, -2, -3).
    auto corner = [&](float a, float b) {
      return Xyz{s.centre.x + a * s.u.x + b * s.v.x, s.centre.y + a * s.u.y + b * s.v.y,
                 s.centre.z + a * s.u.z + b * s.v.z};
    };
    const uint16_t p0 = add_vertex(m, corner(-1, -1), {0, 0});
    const uint16_t p1 = add_vertex(m, corner(1, -1), {1, 0});
    const uint16_t p2 = add_vertex(m, corner(1, 1), {1, 1});
    const uint16_t p3 = add_vertex(m, corner(-1, 1), {0, 1});
    add_quad(m, p0, p1, p2, p3, group);
    group <<= 1;  // sharp edges between the sides
  }
  return m;
}

MeshDescription make_cylinder(const std::string& name, float radius, float height, int segments,
                              const std::string& material, bool capped) {
  require(radius > 0 && height > 0 && segments >= 3, name + ": a cylinder needs a size and 3 segments");
  MeshDescription m = empty_mesh(name, material);
  std::vector<uint16_t> bottom, top;
  for (int i = 0; i <= segments; ++i) {  // the seam's column twice, at u 0 and 1
    // The modulo brings the last column back to angle 0 exactly, so both seam columns coincide
    // without rounding error, while u still reaches 1.
    const double a = two_pi * (i % segments) / segments;
    const float c = float(std::cos(a)), s = float(std::sin(a)), u = float(i) / segments;
    bottom.push_back(add_vertex(m, {radius * c, radius * s, 0}, {u, 0}));
    top.push_back(add_vertex(m, {radius * c, radius * s, height}, {u, 1}));
  }
  for (int i = 0; i < segments; ++i) add_quad(m, bottom[i], bottom[i + 1], top[i + 1], top[i], 1);
  if (capped) {
    // Groups 2 and 4 differ from the wall's 1, which keeps the rims sharp.
    add_disc(m, radius, 0, segments, false, 2);
    add_disc(m, radius, height, segments, true, 4);
  }
  return m;
}

MeshDescription make_cone(const std::string& name, float radius, float height, int segments,
                          const std::string& material) {
  require(radius > 0 && height > 0 && segments >= 3, name + ": a cone needs a size and 3 segments");
  MeshDescription m = empty_mesh(name, material);
  std::vector<uint16_t> rim;
  for (int i = 0; i <= segments; ++i) {
    const double a = two_pi * (i % segments) / segments;
    rim.push_back(add_vertex(m, {radius * float(std::cos(a)), radius * float(std::sin(a)), 0},
                             {float(i) / segments, 0}));
  }
  for (int i = 0; i < segments; ++i) {
    // Each segment's apex takes the u of its middle: 0.125, 0.375, 0.625, 0.875 for four segments.
    // A single shared apex could hold only one of them.
    const uint16_t apex = add_vertex(m, {0, 0, height}, {(i + 0.5f) / segments, 1});
    add_face(m, rim[i], rim[i + 1], apex, 1);
  }
  add_disc(m, radius, 0, segments, false, 2);
  return m;
}

MeshDescription make_sphere(const std::string& name, float radius, int segments, int rings,
                            const std::string& material) {
  require(radius > 0 && segments >= 3 && rings >= 2, name + ": a sphere needs a radius, 3 segments, 2 rings");
  MeshDescription m = empty_mesh(name, material);
  // Row r runs from the south pole (r = 0) to the north pole (r = rings).
  std::vector<std::vector<uint16_t>> row(rings + 1);
  for (int r = 0; r <= rings; ++r) {
    const double lat = -two_pi / 4 + two_pi / 2 * r / rings;
    const float v = float(r) / rings;
    if (r == 0 || r == rings) {
      // Pole rows hold `segments` vertices, one fewer than the rows between, and are set on the
      // axis directly instead of through a cosine that is not quite 0.
      for (int i = 0; i < segments; ++i) {
        row[r].push_back(add_vertex(m, {0, 0, r == 0 ? -radius : radius}, {(i + 0.5f) / segments, v}));
      }
      continue;
    }
    for (int i = 0; i <= segments; ++i) {
      const double lon = two_pi * (i % segments) / segments;
      row[r].push_back(
          add_vertex(m,
                     {radius * float(std::cos(lat) * std::cos(lon)),
                      radius * float(std::cos(lat) * std::sin(lon)), radius * float(std::sin(lat))},
                     {float(i) / segments, v}));
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int i = 0; i < segments; ++i) {
      // The pole rows close with single triangles. At least two rings are required, so the first
      // and last row are never the same; with exactly two, no quads are made.
      if (r == 0) {
        add_face(m, row[0][i], row[1][i + 1], row[1][i]);
      } else if (r == rings - 1) {
        add_face(m, row[r][i], row[r][i + 1], row[rings][i]);
      } else {
        add_quad(m, row[r][i], row[r][i + 1], row[r + 1][i + 1], row[r + 1][i]);
      }
    }
  }
  return m;
}

MeshDescription make_grid(const std::string& name, float size_x, float size_y, int cells_x, int cells_y,
                          const std::string& material, float tiles) {
  require(size_x > 0 && size_y > 0 && cells_x >= 1 && cells_y >= 1, name + ": a grid needs a size and cells");
  // Counts vertices, not cells: 255 x 255 cells would need 65,536 and is refused, 254 x 255 needs
  // 65,280 and passes.
  require(size_t(cells_x + 1) * size_t(cells_y + 1) <= 0xFFFF, name + ": too many cells for one mesh");
  MeshDescription m = empty_mesh(name, material);
  for (int j = 0; j <= cells_y; ++j) {
    for (int i = 0; i <= cells_x; ++i) {
      const float fx = float(i) / cells_x, fy = float(j) / cells_y;
      add_vertex(m, {(fx - 0.5f) * size_x, (fy - 0.5f) * size_y, 0}, {fx * tiles, fy * tiles});
    }
  }
  // Relies on the loops above adding vertices row by row along x. With 3 cells across, at(2, 1) is
  // 1 * 4 + 2 = 6.
  auto at = [&](int i, int j) { return static_cast<uint16_t>(j * (cells_x + 1) + i); };
  for (int j = 0; j < cells_y; ++j) {
    for (int i = 0; i < cells_x; ++i) add_quad(m, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  }
  return m;
}

MeshDescription make_extrusion(const std::string& name, const std::vector<MapUv>& outline, float height,
                               const std::string& material) {
  require(outline.size() >= 3 && height > 0, name + ": an extrusion needs 3 corners and a height");
  // Sums to twice the signed area, 2 for a counter-clockwise unit square. Only the sign matters
  // here.
  double area = 0;
  for (size_t i = 0; i < outline.size(); ++i)
    area += cross2({0, 0}, outline[i], outline[(i + 1) % outline.size()]);
  require(area > 0, name + ": the outline must run counter-clockwise");
  const auto triangles = triangulate(outline);

  MeshDescription m = empty_mesh(name, material);
  const size_t n = outline.size();
  // Length of the outline up to each corner, the closing edge included: 0, 1, 2, 3, 4 for a unit
  // square, whose walls then get u in steps of 0.25. The positive area rules out a total of 0.
  std::vector<double> along(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    const MapUv &a = outline[i], &b = outline[(i + 1) % n];
    along[i + 1] = along[i] + std::hypot(double(b.u - a.u), double(b.v - a.v));
  }
  // Walls: each edge its own pair of columns, so corners stay sharp.
  for (size_t i = 0; i < n; ++i) {
    const MapUv &a = outline[i], &b = outline[(i + 1) % n];
    const float u0 = float(along[i] / along[n]), u1 = float(along[i + 1] / along[n]);
    const uint16_t p0 = add_vertex(m, {a.u, a.v, 0}, {u0, 0});
    const uint16_t p1 = add_vertex(m, {b.u, b.v, 0}, {u1, 0});
    const uint16_t p2 = add_vertex(m, {b.u, b.v, height}, {u1, 1});
    const uint16_t p3 = add_vertex(m, {a.u, a.v, height}, {u0, 1});
    // Walls cycle through bits 0 to 29, so wall 30 takes bit 0 again; bits 30 and 31 are left to
    // the caps.
    add_quad(m, p0, p1, p2, p3, 1u << (i % 30));
  }
  // Caps mapped over the outline's bounding square.
  float lo_u = outline[0].u, hi_u = lo_u, lo_v = outline[0].v, hi_v = lo_v;
  for (const MapUv& p : outline) {
    lo_u = std::min(lo_u, p.u), hi_u = std::max(hi_u, p.u);
    lo_v = std::min(lo_v, p.v), hi_v = std::max(hi_v, p.v);
  }
  // One span for both directions keeps the picture undistorted: an outline of 4 x 2 uses u 0..1
  // but v only 0..0.5.
  const float span = std::max(hi_u - lo_u, hi_v - lo_v);
  for (float z : {0.0f, height}) {
    // The triangles index the outline, so each cap adds the number of its own first vertex.
    const uint16_t first = static_cast<uint16_t>(m.vertices.size());
    for (const MapUv& p : outline) add_vertex(m, {p.u, p.v, z}, {(p.u - lo_u) / span, (p.v - lo_v) / span});
    for (const auto& t : triangles) {
      const auto a = uint16_t(first + t[0]), b = uint16_t(first + t[1]), c = uint16_t(first + t[2]);
      // The exact comparison holds because z is either the literal 0 or a height checked to be
      // positive. The bottom cap swaps two corners to face down.
      if (z == 0) {
        add_face(m, a, c, b, 1u << 30);
      } else {
        add_face(m, a, b, c, 1u << 31);
      }
    }
  }
  return m;
}

void move_mesh(MeshDescription& mesh, Xyz offset) {
  for (Xyz& v : mesh.vertices) v = {v.x + offset.x, v.y + offset.y, v.z + offset.z};
  // The origin moves along, so the vertices keep their place relative to the local axes.
  Xyz& o = mesh.axes.origin;
  o = {o.x + offset.x, o.y + offset.y, o.z + offset.z};
}

uint16_t add_node(SceneDescription& scene, NodeKind kind, const std::string& name, int16_t parent) {
  uint16_t number = 0;
  // One past the highest number in use, not the count: nodes 0, 1 and 5 give 6, and an empty
  // keyframer gives 0.
  for (const auto& n : scene.keyframer.nodes) number = std::max<uint16_t>(number, uint16_t(n.number + 1));
  NodeDescription n;
  n.kind = kind;
  n.name = name;
  n.number = number;
  n.parent = parent;
  scene.keyframer.nodes.push_back(n);
  return number;
}

uint16_t place_mesh(SceneDescription& scene, const std::string& mesh, Xyz at, int16_t parent) {
  const uint16_t n = add_node(scene, NodeKind::object, mesh, parent);
  node(scene, n).position = still_position(at);
  node(scene, n).rotation = still_rotation();
  node(scene, n).scale = unit_scale();
  return n;
}

// Dummies all carry the same node name, so the instance name is what tells them apart.
uint16_t add_dummy(SceneDescription& scene, const std::string& instance_name, int16_t parent) {
  const uint16_t number = add_node(scene, NodeKind::object, dummy_node_name, parent);
  scene.keyframer.nodes.back().instance_name = instance_name;
  return number;
}

std::vector<uint16_t> add_dummy_chain(SceneDescription& scene, const std::vector<std::string>& instance_names,
                                      int16_t parent) {
  std::vector<uint16_t> numbers;
  for (const std::string& name : instance_names) {
    numbers.push_back(add_dummy(scene, name, parent));
    // Each new dummy becomes the parent of the next: numbers 4, 5, 6 get the parents `parent`, 4,
    // 5.
    parent = static_cast<int16_t>(numbers.back());
  }
  return numbers;
}

NodeDescription& node(SceneDescription& scene, uint16_t number) {
  for (auto& n : scene.keyframer.nodes) {
    if (n.number == number) return n;
  }
  throw std::invalid_argument("modelling kit: no node " + std::to_string(number));
}

// A camera's eye and target nodes share its name, so both follow. Instance names stay as they are,
// and parents refer to numbers, so the hierarchy is untouched.
void rename_object(SceneDescription& scene, std::string from, const std::string& to) {
  for (MeshDescription& m : scene.meshes)
    if (m.name == from) m.name = to;
  for (CameraDescription& c : scene.cameras)
    if (c.name == from) c.name = to;
  for (NodeDescription& n : scene.keyframer.nodes)
    if (n.name == from) n.name = to;
}

TrackDescription<Xyz> still_position(Xyz where) { return {false, {{0, {}, where}}}; }

TrackDescription<AxisAngle> still_rotation(AxisAngle orientation) { return {false, {{0, {}, orientation}}}; }

TrackDescription<Xyz> unit_scale() { return {false, {{0, {}, {1, 1, 1}}}}; }

TrackDescription<AxisAngle> spin(Xyz axis, uint32_t frames, int steps) {
  // With fewer frames than steps, the whole-number division below would put two keys on one frame.
  require(steps >= 1 && frames >= uint32_t(steps), "a spin needs a key per step");
  TrackDescription<AxisAngle> t;
  t.loops = true;
  for (int i = 0; i <= steps; ++i) {
    // Angles count from the start, not from the key before. 100 frames in 4 steps give keys at 0,
    // 25, 50, 75, 100 with 0, 90, 180, 270, 360 degrees.
    t.keys.push_back({frames * uint32_t(i) / uint32_t(steps), {}, {float(two_pi * i / steps), axis}});
  }
  return t;
}

void add_keyed_camera(SceneDescription& d, const std::string& name, float lens,
                      const std::vector<CameraShot>& path, uint32_t last_frame) {
  require(!path.empty(), name + " has no shots");
  // The camera itself stands at the first shot; the flight is in the tracks of two nodes that
  // carry its name, one for the eye and one for the target.
  d.cameras.push_back({name, path.front().eye, path.front().target, 0, lens});
  const uint16_t camera = add_node(d, NodeKind::camera, name);
  const uint16_t target = add_node(d, NodeKind::camera_target, name);
  TrackDescription<Xyz> eye, look;
  for (const CameraShot& s : path) {
    eye.keys.push_back({s.frame, {}, s.eye});
    look.keys.push_back({s.frame, {}, s.target});
  }
  node(d, camera).position = eye;
  node(d, target).position = look;
  // Any lens other than 28 gets the field of view of 63.
  const float fov = lens == 28 ? 76.3636398f : 63;  // the stock lenses' fields of view, in degrees
  node(d, camera).fov = TrackDescription<float>{false, {{0, {}, fov}, {last_frame, {}, fov}}};
}
