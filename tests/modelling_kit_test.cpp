// The modelling kit: every solid is closed with its faces turned outwards
// (its signed volume is the shape's own), its mapping stays in range and
// never wraps back across a face, and the node helpers build hierarchies the
// writer accepts.
#include "content/kit/modelling_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <tuple>

namespace {

constexpr double pi = 3.14159265358979;

// In double precision: the volume sums below add many small terms.
double dot_exact(const Xyz& a, const Xyz& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// Positive for a closed mesh whose faces turn outwards: the enclosed volume.
double signed_volume(const MeshDescription& m) {
  double v = 0;
  for (const MeshFace& f : m.faces) {
    v += dot_exact(m.vertices[f.a], cross(m.vertices[f.b], m.vertices[f.c])) / 6;
  }
  return v;
}

// Every edge, by the positions of its ends (seams double vertices), is used
// once in each direction.
bool closed(const MeshDescription& m) {
  using P = std::tuple<long, long, long>;
  auto key = [&](uint16_t i) {
    const Xyz& v = m.vertices[i];
    return P{std::lround(v.x * 1000), std::lround(v.y * 1000), std::lround(v.z * 1000)};
  };
  std::map<std::pair<P, P>, int> edges;
  for (const MeshFace& f : m.faces) {
    const uint16_t c[3] = {f.a, f.b, f.c};
    for (int i = 0; i < 3; ++i) ++edges[{key(c[i]), key(c[(i + 1) % 3])}];
  }
  for (const auto& [edge, uses] : edges) {
    if (uses != 1) return false;
    auto back = edges.find({edge.second, edge.first});
    if (back == edges.end() || back->second != 1) return false;
  }
  return true;
}

// The largest u span inside one face of the shape's wrapped surface
// (smoothing group 1: the caps are mapped flat on their own).
float widest_wrapped_span(const MeshDescription& m) {
  float widest = 0;
  for (const MeshFace& f : m.faces) {
    if (f.smoothing != 1) continue;
    const float lo = std::min({m.mapping[f.a].u, m.mapping[f.b].u, m.mapping[f.c].u});
    const float hi = std::max({m.mapping[f.a].u, m.mapping[f.b].u, m.mapping[f.c].u});
    widest = std::max(widest, hi - lo);
  }
  return widest;
}

double ngon_area(double r, int n) { return 0.5 * n * r * r * std::sin(2 * pi / n); }

TEST(ModellingKit, SolidsAreClosedFacingOutAndMappedWithoutWrapping) {
  struct Case {
    const char* what;
    MeshDescription mesh;
    size_t faces;
    double volume;
    double tolerance;  // relative
  };
  const std::vector<MapUv> l_shape = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
  const std::vector<MapUv> star = {{0, -10}, {3, -3}, {10, 0}, {3, 3}, {0, 10}, {-3, 3}, {-10, 0}, {-3, -3}};
  const Case cases[] = {
      {"box", make_box("b", {2, 3, 4}, "m"), 12, 24, 1e-6},
      {"cylinder", make_cylinder("c", 5, 10, 12, "m"), 48, ngon_area(5, 12) * 10, 1e-5},
      {"cone", make_cone("k", 5, 9, 10, "m"), 20, ngon_area(5, 10) * 9 / 3, 1e-5},
      {"sphere", make_sphere("s", 10, 16, 8, "m"), 16 * 2 + 16 * 2 * 6, 4.0 / 3 * pi * 1000, 0.1},
      {"concave extrusion", make_extrusion("e", l_shape, 5, "m"), 6 * 2 + 2 * 4, 300 * 5, 1e-6},
      {"star extrusion", make_extrusion("x", star, 2, "m"), 8 * 2 + 2 * 6, 120 * 2, 1e-6},
  };
  for (const Case& c : cases) {
    const MeshDescription& m = c.mesh;
    EXPECT_EQ(m.faces.size(), c.faces) << c.what;
    EXPECT_EQ(m.mapping.size(), m.vertices.size()) << c.what;
    EXPECT_TRUE(closed(m)) << c.what;
    EXPECT_NEAR(signed_volume(m), c.volume, c.volume * c.tolerance) << c.what;
    for (const MapUv& uv : m.mapping) {
      EXPECT_TRUE(uv.u >= 0 && uv.u <= 1 && uv.v >= 0 && uv.v <= 1) << c.what;
    }
    EXPECT_NO_THROW(write_3ds({{{"m", "t.gif", ""}}, {m}, {}, {}, {}})) << c.what;
  }
}

TEST(ModellingKit, WrappedShapesRunOnToOneAtTheSeam) {
  const std::pair<MeshDescription, int> cases[] = {{make_cylinder("c", 1, 1, 8, "", false), 8},
                                                   {make_cylinder("d", 1, 1, 12, ""), 12},
                                                   {make_cone("k", 1, 1, 10, ""), 10},
                                                   {make_sphere("s", 1, 16, 6, ""), 16}};
  for (const auto& [m, segments] : cases) {
    float highest = 0;
    for (const MapUv& uv : m.mapping) highest = std::max(highest, uv.u);
    EXPECT_EQ(highest, 1.0f) << m.name;
    // No face goes back from near 1 to 0: each spans one segment at most.
    EXPECT_LE(widest_wrapped_span(m), 1.0f / segments + 1e-6f) << m.name;
  }
  // An open cylinder is only its side.
  EXPECT_EQ(make_cylinder("c", 1, 1, 8, "", false).faces.size(), 16u);
}

TEST(ModellingKit, GridFacesUpAndTilesItsTexture) {
  const MeshDescription g = make_grid("g", 40, 20, 4, 2, "m", 3);
  EXPECT_EQ(g.vertices.size(), 15u);
  EXPECT_EQ(g.faces.size(), 16u);
  double area = 0;
  for (const MeshFace& f : g.faces) {
    const Xyz n = cross(sub(g.vertices[f.b], g.vertices[f.a]), sub(g.vertices[f.c], g.vertices[f.a]));
    EXPECT_GT(n.z, 0);
    area += n.z / 2;
  }
  EXPECT_NEAR(area, 800, 1e-3);
  EXPECT_EQ(g.vertices.front().x, -20);
  EXPECT_EQ(g.vertices.back().y, 10);
  EXPECT_EQ(g.mapping.back().u, 3);
  EXPECT_EQ(g.mapping.back().v, 3);
}

TEST(ModellingKit, MoveMeshCarriesTheLocalOrigin) {
  MeshDescription b = make_box("b", {2, 2, 2}, "");
  move_mesh(b, {10, 0, -5});
  EXPECT_EQ(b.axes.origin.x, 10);
  EXPECT_EQ(b.axes.origin.z, -5);
  float lowest = 1e9f;
  for (const Xyz& v : b.vertices) lowest = std::min(lowest, v.z);
  EXPECT_EQ(lowest, -6);
}

// Cut into short faces, a solid keeps its shape, stays closed (every new
// vertex shared by both faces along a halved edge: no T-junction) and keeps
// its mapping in range.
TEST(ModellingKit, CutLongFacesLeavesNoLongEdgeAndNoCrack) {
  const std::pair<MeshDescription, float> cases[] = {{make_box("b", {2, 3, 4}, "m"), 1.2f},
                                                     {make_cylinder("c", 5, 10, 12, "m"), 2},
                                                     {make_box("unchanged", {1, 1, 1}, "m"), 2}};
  for (auto [m, longest] : cases) {
    const double volume = signed_volume(m);
    const size_t faces = m.faces.size();
    cut_long_faces(m, longest);
    EXPECT_TRUE(closed(m)) << m.name;
    EXPECT_NEAR(signed_volume(m), volume, volume * 1e-5) << m.name;
    EXPECT_EQ(m.faces.size() > faces, m.name != "unchanged") << m.name;
    for (const MeshFace& f : m.faces) {
      const uint16_t c[3] = {f.a, f.b, f.c};
      for (int i = 0; i < 3; ++i) {
        const Xyz d = sub(m.vertices[c[i]], m.vertices[c[(i + 1) % 3]]);
        EXPECT_LE(std::sqrt(dot(d, d)), longest) << m.name;
      }
    }
    ASSERT_EQ(m.mapping.size(), m.vertices.size()) << m.name;
    for (const MapUv& uv : m.mapping) EXPECT_TRUE(uv.u >= 0 && uv.u <= 1 && uv.v >= 0 && uv.v <= 1) << m.name;
  }
}

TEST(ModellingKit, RefusesShapesThatCannotBeBuilt) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"flat box",
       [] {
         make_box("b", {1, 0, 1}, "");
       }},
      {"two-sided cylinder", [] { make_cylinder("c", 1, 1, 2, ""); }},
      {"cone without height", [] { make_cone("k", 1, 0, 8, ""); }},
      {"one-ring sphere", [] { make_sphere("s", 1, 8, 1, ""); }},
      {"grid past one mesh", [] { make_grid("g", 1, 1, 300, 300, ""); }},
      {"clockwise outline",
       [] {
         make_extrusion("e", {{0, 0}, {0, 1}, {1, 0}}, 1, "");
       }},
      {"spin without keys",
       [] {
         spin({0, 0, 1}, 100, 0);
       }},
  };
  for (const auto& [what, build] : cases) EXPECT_THROW(build(), std::invalid_argument) << what;
}

TEST(ModellingKit, DummyChainsAndNodeNumbers) {
  SceneDescription d;
  d.meshes.push_back(make_box("Box", {1, 1, 1}, ""));
  const uint16_t box = add_node(d, NodeKind::object, "Box");
  const std::vector<uint16_t> chain = add_dummy_chain(d, {"Root", "Mid", "Tip"}, static_cast<int16_t>(box));
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(box, 0);
  EXPECT_EQ(chain, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(node(d, chain[0]).parent, box);
  EXPECT_EQ(node(d, chain[2]).parent, chain[1]);
  EXPECT_EQ(node(d, chain[1]).name, dummy_node_name);
  EXPECT_EQ(node(d, chain[1]).instance_name, "Mid");
  // Numbers go on after the highest one in use.
  node(d, chain[2]).number = 40;
  EXPECT_EQ(add_dummy(d, "Next"), 41);
  EXPECT_THROW(node(d, 7), std::invalid_argument);
  node(d, chain[0]).rotation = spin({0, 0, 1}, 90, 3);
  EXPECT_NO_THROW(write_3ds(d));
}

TEST(ModellingKit, SpinTurnsOnceAndLoops) {
  const TrackDescription<AxisAngle> s = spin({0, 1, 0}, 100, 4);
  EXPECT_TRUE(s.loops);
  ASSERT_EQ(s.keys.size(), 5u);
  EXPECT_EQ(s.keys[2].frame, 50u);
  EXPECT_FLOAT_EQ(s.keys[2].value.angle, float(pi));
  EXPECT_EQ(s.keys[4].frame, 100u);
  EXPECT_FLOAT_EQ(s.keys[4].value.angle, float(2 * pi));
  EXPECT_EQ(s.keys[4].value.axis.y, 1);
  // Stored as quarter turns, one after the other.
  std::vector<AxisAngle> absolute;
  for (const auto& k : s.keys) absolute.push_back(k.value);
  const std::vector<AxisAngle> relative = relative_rotations(absolute);
  EXPECT_EQ(relative[0].angle, 0);
  for (size_t i = 1; i < relative.size(); ++i) EXPECT_NEAR(relative[i].angle, pi / 2, 1e-6);
}

}  // namespace
