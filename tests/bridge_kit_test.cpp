// The chasm's kit: sheets face the way their contract says and map each
// tile onto the whole part; the bridge's planks are closed boxes lying on
// the deck's curve; every part of the bridge and the tower faces outwards.
#include "content/story/bridge_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/kit/modelling_kit.h"

namespace {

Xyz corner(const MeshDescription& m, const MeshFace& f, int k) {
  return m.vertices[k == 0 ? f.a : k == 1 ? f.b : f.c];
}

Xyz normal(const MeshDescription& m, const MeshFace& f) {
  return cross(sub(corner(m, f, 1), corner(m, f, 0)), sub(corner(m, f, 2), corner(m, f, 0)));
}

Xyz centroid(const MeshDescription& m, const MeshFace& f) {
  return scaled(add(add(corner(m, f, 0), corner(m, f, 1)), corner(m, f, 2)), 1.0f / 3);
}

// Every face turned away from the nearest point of `inside` (a centre for
// each face, given by the caller).
template <typename Inside>
void expect_outward(const MeshDescription& m, Inside inside) {
  for (size_t i = 0; i < m.faces.size(); ++i) {
    const MeshFace& f = m.faces[i];
    EXPECT_GT(dot(normal(m, f), sub(centroid(m, f), inside(centroid(m, f)))), 0) << m.name << " face " << i;
  }
}

TEST(BridgeKit, SheetsFaceAlongCrossUpAndShowThePartOncePerTile) {
  const UvPart part{0.5f, 0.25f, 1.0f, 0.5f};
  struct Case {
    Xyz along, up, facing;
  };
  const Case cases[] = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (const Case& c : cases) {
    MeshDescription m;
    add_tiled_sheet(m, {10, 20, 30}, c.along, c.up, 250, 90, 100, 60, part);
    EXPECT_EQ(m.faces.size(), 2u * 3 * 2);  // 3 cells along (the last short), 2 up
    for (const MeshFace& f : m.faces) {
      const Xyz n = normal(m, f);
      EXPECT_GT(dot(n, c.facing), 0.99f * std::sqrt(dot(n, n)));
    }
    // Each cell starts at the part's corner; a short cell stops short of its far edge.
    float u_max = 0;
    for (const MapUv& uv : m.mapping) {
      EXPECT_GE(uv.u, part.u0);
      EXPECT_LE(uv.u, part.u1 + 1e-6f);
      EXPECT_GE(uv.v, part.v0);
      EXPECT_LE(uv.v, part.v1 + 1e-6f);
      u_max = std::max(u_max, uv.u);
    }
    EXPECT_FLOAT_EQ(u_max, part.u1);
  }
  // Cells several tiles long only where u may run on past the part.
  MeshDescription wide;
  add_tiled_sheet(wide, {}, {1, 0, 0}, {0, 1, 0}, 1000, 50, 100, 50, UvPart{0, 0, 1, 0.5f}, 5);
  EXPECT_EQ(wide.faces.size(), 2u * 2);
  MeshDescription narrow;
  EXPECT_THROW(add_tiled_sheet(narrow, {}, {1, 0, 0}, {0, 1, 0}, 1000, 50, 100, 50, UvPart{0, 0, 0.5f, 1}, 5),
               std::invalid_argument);
}

TEST(BridgeKit, DomeFacesItsCentreWithEachRingAtItsShareOfThePart) {
  const Xyz centre{10, -20, 5};
  const DomeRing rings[] = {{-90, 0}, {-30, 0.2f}, {0, 0.5f}, {45, 0.75f}, {90, 1}};
  const UvPart part{0, 0.25f, 1, 1};
  MeshDescription m;
  add_dome(m, centre, 100, rings, 5, 8, 2, part);
  EXPECT_EQ(m.faces.size(), 8u * (1 + 2 + 2 + 1));  // a pole closes its band with one face a column
  expect_outward(m, [&](Xyz c) { return add(centre, scaled(sub(c, centre), 2)); });
  float u_max = 0;
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    const Xyz d = sub(m.vertices[i], centre);
    EXPECT_NEAR(std::sqrt(dot(d, d)), 100, 0.01f);
    const float degrees = std::asin(std::clamp(d.z / 100, -1.0f, 1.0f)) * 180 / 3.14159265f;
    float up = -1;
    for (const DomeRing& r : rings)
      if (std::abs(r.degrees - degrees) < 0.05f) up = r.up;
    EXPECT_FLOAT_EQ(m.mapping[i].v, part.v0 + (part.v1 - part.v0) * up) << "vertex " << i;
    u_max = std::max(u_max, m.mapping[i].u);
  }
  EXPECT_FLOAT_EQ(u_max, 2);  // round once, the part twice
  MeshDescription narrow;
  EXPECT_THROW(add_dome(narrow, centre, 100, rings, 5, 8, 2, UvPart{0, 0, 0.5f, 1}), std::invalid_argument);
}

TEST(BridgeKit, PlanksAreClosedBoxesOnTheDeckAndTheBrokenOneFitsTheGap) {
  const RopeBridge b{{5, -10, 0}, 300, 24, 40, 20, 30};
  EXPECT_FLOAT_EQ(deck_point(b, 0).y, -10);
  EXPECT_FLOAT_EQ(deck_point(b, 1).y, 290);
  EXPECT_FLOAT_EQ(deck_point(b, 0.5f).z, -40);

  const MeshDescription all = make_planks("All", b, "Wood", UvPart{});
  const MeshDescription gap = make_planks("Gap", b, "Wood", UvPart{}, 7);
  Xyz centre;
  const MeshDescription one = make_plank("One", b, 7, "Wood", UvPart{}, centre);
  EXPECT_EQ(all.faces.size(), 12u * 20);
  EXPECT_EQ(gap.faces.size() + one.faces.size(), all.faces.size());
  EXPECT_FLOAT_EQ(one.axes.origin.y, centre.y);
  // The lone plank stands where the gap is, its top on the deck.
  const Xyz deck = deck_point(b, 7.5f / 20);
  float top = -1e9f;
  for (const Xyz& v : one.vertices) {
    EXPECT_NEAR(v.y, deck.y, 300.0f / 20 / 2);
    top = std::max(top, v.z);
  }
  EXPECT_NEAR(top, deck.z, 1.0f);  // tilted with the deck, so its upper corners straddle it
  expect_outward(one, [&](Xyz) { return centre; });
  // Split, it shows the deck's wood only on its top.
  const UvPart wood{0, 0.5f, 0.5f, 1}, split{0, 0, 0.5f, 0.25f};
  const MeshDescription broken = make_plank("Broken", b, 7, "Wood", wood, centre, &split);
  for (const MeshFace& f : broken.faces) {
    const bool top = normal(broken, f).z > 0.9f * std::sqrt(dot(normal(broken, f), normal(broken, f)));
    EXPECT_EQ(broken.mapping[f.a].v >= wood.v0, top);
  }
}

TEST(BridgeKit, RopesPostsAndTowerFaceOutwards) {
  const RopeBridge b{{0, 0, 0}, 300, 24, 40, 20, 30};
  const MeshDescription ropes = make_bridge_ropes("Ropes", b, "Wood", UvPart{}, UvPart{});
  ASSERT_FALSE(ropes.faces.empty());
  EXPECT_EQ(ropes.mapping.size(), ropes.vertices.size());
  // Every rope and post stays beside the deck's edge, between the posts.
  for (const Xyz& v : ropes.vertices) {
    EXPECT_LE(std::abs(std::abs(v.x) - (b.width / 2 + 1)), 2.01f);
    EXPECT_GE(v.y, -8.01f);
    EXPECT_LE(v.y, b.length + 8.01f);
  }

  const Xyz base{100, 200, 0};
  const MeshDescription tower = make_tower("Tower", base, 50, 200, 80, "Wood", UvPart{}, UvPart{});
  // The wall and the roof's outside turn away from the axis; the eaves' underside faces down.
  for (size_t i = 0; i < tower.faces.size(); ++i) {
    const Xyz c = centroid(tower, tower.faces[i]), n = normal(tower, tower.faces[i]);
    const Xyz out{c.x - base.x, c.y - base.y, 0};
    EXPECT_TRUE(dot(n, out) > 0 || n.z < 0) << "face " << i;
  }
}

}  // namespace
