// The vehicle and tunnel kits: cars played through the show's own reader and
// playback (where the nose points for a heading, headlights that ride with
// the car, wheels that roll forwards), each car kept to its half of the
// atlas; the way's geometry, and the tunnel, road and hill faces (which way
// they face, the order the show draws them in, the hole left for the
// tunnel).

#include "content/story/vehicle_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/kit/modelling_kit.h"
#include "content/story/tunnel_kit.h"
#include "engine/playback.h"
#include "engine/scene_file.h"
#include "tests/scene_player.h"

namespace {

Xyz normal_of(const MeshDescription& m, const MeshFace& f) {
  return cross(sub(m.vertices[f.b], m.vertices[f.a]), sub(m.vertices[f.c], m.vertices[f.a]));
}
Xyz centre_of(const MeshDescription& m, const MeshFace& f) {
  return scaled(add(add(m.vertices[f.a], m.vertices[f.b]), m.vertices[f.c]), 1.0f / 3);
}

// ---------------------------------------------------------------- cars, played

// A scene holding one car and a camera, read with the show's reader and
// played frame by frame from frame 0, as the show does.
class CarPlayer {
 public:
  CarPlayer(const CarKey& key, uint32_t last_frame) : player_(scene(key, last_frame)) {}
  void play_to(uint32_t frame) { player_.play_to(frame); }
  static Xyz placed(const std::string& mesh_name, Xyz built) { return ScenePlayer::placed(mesh_name, built); }
  static Xyz light(const std::string& name) { return ScenePlayer::light(name); }
  const Car& car() const { return car_; }

 private:
  SceneDescription scene(const CarKey& key, uint32_t last_frame) {
    SceneDescription d;
    d.materials = {{"Cars", "cars.gif", ""}};
    d.cameras.push_back({"Camera01", {0, -300, 40}, {0, 0, 10}, 0, 50});
    d.keyframer.last_frame = last_frame;
    node(d, add_node(d, NodeKind::camera, "Camera01")).position = still_position({0, -300, 40});
    node(d, add_node(d, NodeKind::camera_target, "Camera01")).position = still_position({0, 0, 10});
    car_ = add_car(d, "Car", angular_car("Cars", 0));  // car_ is built before player_ reads the scene
    drive_car(d, car_, {key});
    return d;
  }

  Car car_;
  ScenePlayer player_;
};

struct HeadingCase {
  float heading;
  Xyz nose_way;  // the direction the nose points
};

TEST(CarPlayback, HeadingTurnsTheNoseAndTheHeadlightsRideAlong) {
  const HeadingCase cases[] = {
      {0, {0, 1, 0}}, {90, {-1, 0, 0}}, {180, {0, -1, 0}}, {-45, {0.7071f, 0.7071f, 0}}};
  const Xyz at{120, -40, 0};
  for (const HeadingCase& c : cases) {
    CarPlayer p({0, at, c.heading}, 10);
    p.play_to(2);
    const CarLook& look = p.car().look;
    const std::string what = "heading " + std::to_string(c.heading);
    const float half = look.length / 2;
    expect_near(CarPlayer::placed(p.car().body, {0, half, 5}),
                add(at, add(scaled(c.nose_way, half), {0, 0, 5})), 0.05f, what + ", the nose");
    // The right headlight (the car's own right) stands ahead of the nose.
    const Xyz right{c.nose_way.y, -c.nose_way.x, 0};
    const Xyz lamp = add(add(at, scaled(c.nose_way, half + 3)),
                         add(scaled(right, look.headlight_spread), {0, 0, look.headlight_height}));
    expect_near(CarPlayer::light(p.car().headlights[0]), lamp, 0.05f, what + ", the right headlight");
  }
}

TEST(CarPlayback, WheelsRollForwards) {
  for (float heading : {0.0f, 90.0f}) {
    CarPlayer p({0, {0, 0, 0}, heading}, 20);
    const CarLook& look = p.car().look;
    const std::string wheel = p.car().wheels[0];
    // The top of the right front wheel, as built.
    const Xyz hub{look.width / 2 - look.wheel_width / 2 + 1, look.length * 0.28f, look.wheel_radius};
    const Xyz top = add(hub, {0, 0, look.wheel_radius});
    p.play_to(0);
    const Xyz before = CarPlayer::placed(wheel, top);
    p.play_to(1);  // a sixth of a turn
    const Xyz after = CarPlayer::placed(wheel, top);
    const Xyz forward{-std::sin(heading * 3.14159265f / 180), std::cos(heading * 3.14159265f / 180), 0};
    const float ahead = dot(sub(after, before), forward);
    // The keys are a third of a turn apart: the spline between them eases,
    // so a sixth of a turn's time moves the top by somewhat less than r sin 60.
    EXPECT_GT(ahead, 0.5f * look.wheel_radius) << "heading " << heading;
    EXPECT_LT(ahead, look.wheel_radius) << "heading " << heading;
    EXPECT_LT(after.z, before.z) << "heading " << heading;
  }
}

TEST(CarShape, EachCarKeepsToItsHalfOfTheAtlasWithinItsBudget) {
  for (const CarLook& look : {angular_car("Cars", 0), rounded_car("Cars", 0.5f)}) {
    SceneDescription d;
    const Car car = add_car(d, "Car", look);
    size_t faces = 0;
    for (const MeshDescription& m : d.meshes) {
      faces += m.faces.size();
      ASSERT_EQ(m.mapping.size(), m.vertices.size()) << m.name;
      for (const MapUv& uv : m.mapping) {
        EXPECT_GE(uv.u, look.u0) << m.name;
        EXPECT_LE(uv.u, look.u0 + 0.5f) << m.name;
        EXPECT_GE(uv.v, 0) << m.name;
        EXPECT_LE(uv.v, 1) << m.name;
      }
    }
    EXPECT_GT(faces, 150u);
    EXPECT_LT(faces, 320u);
    EXPECT_EQ(d.lights.size(), 2u);
  }
}

TEST(CarShape, TheBodyHidesWhatLiesBehindItFromTheEye) {
  struct Case {
    const char* what;
    Xyz eye, at;
    bool hidden;
  };
  // In the car's frame: nose towards +y, roofs under 25, the hull under 16.
  const Case cases[] = {
      {"a lamp at the nose, seen from behind", {0, -200, 12}, {11, 43, 9}, true},
      {"a lamp at the nose, seen from ahead", {0, 200, 12}, {11, 43, 9}, false},
      {"the road ahead, seen from high behind", {0, -200, 200}, {0, 150, 1}, false},
      {"the far flank, seen from the near side", {200, 0, 8}, {-30, 0, 8}, true},
      {"the air over the roof, seen from behind", {0, -200, 30}, {0, 200, 30}, false},
  };
  for (const CarLook& look : {angular_car("Cars", 0), rounded_car("Cars", 0.5f)})
    for (const Case& c : cases) EXPECT_EQ(body_hides(look, c.eye, c.at), c.hidden) << c.what;
}

// ---------------------------------------------------------------- the way

struct WayCase {
  float s, lateral;
  Xyz point;
  float heading;
};

TEST(GroundWay, PiecesJoinAndBendAsSaid) {
  // 100 straight along +y, a quarter turn left of radius 100, 50 straight.
  const float quarter = 3.14159265f * 50;
  const GroundWay way({0, 0, 0}, 0, {{100, 0}, {quarter, 90}, {50, 0}});
  const WayCase cases[] = {
      {0, 0, {0, 0, 0}, 0},
      {50, 10, {10, 50, 0}, 0},                           // right of a way along +y is +x
      {100, 0, {0, 100, 0}, 0},                           // the join
      {100 + quarter / 2, 0, {-29.29f, 170.71f, 0}, 45},  // halfway round
      {100 + quarter, 0, {-100, 200, 0}, 90},             // along -x now
      {100 + quarter + 30, 5, {-130, 205, 0}, 90},        // its right is +y
      {100 + quarter + 80, 0, {-180, 200, 0}, 90},        // past the end: straight on
      {-20, 0, {0, -20, 0}, 0},                           // before the start: straight back
  };
  for (const WayCase& c : cases) {
    const std::string what = "s " + std::to_string(c.s);
    expect_near(way.point(c.s, c.lateral), c.point, 0.02f, what);
    EXPECT_NEAR(way.heading(c.s), c.heading, 0.01f) << what;
  }
  EXPECT_NEAR(way.length(), 150 + quarter, 1e-3f);
}

// ---------------------------------------------------------------- tunnel, road, hill

const GroundWay bend({0, 0, 0}, 0, {{300, 0}, {600, 30}});

std::vector<ProfilePoint> section() { return vaulted_profile(90, 60, 120, 8, 0, 0.5f, 0.5f, 0.75f); }

TEST(Tunnel, FacesTurnInwardsAndRunFromTheStartToTheEnd) {
  MeshDescription m;
  add_tunnel(m, bend, section(), 0, 900, 120);
  ASSERT_FALSE(m.faces.empty());
  float last_s = -1;
  for (size_t i = 0; i < m.faces.size(); ++i) {
    const Xyz centre = centre_of(m, m.faces[i]);
    // The face's ring, by its distance along the way (the nearest point of
    // the way's middle, searched in steps of 1).
    float s = 0, best = 1e30f;
    for (float t = 0; t <= 900; t += 1) {
      const Xyz d = sub(centre, bend.point(t));
      const float along = std::abs(dot(d, bend.forward(t)));
      if (along < best) best = along, s = t;
    }
    EXPECT_GE(s, last_s - 61) << "face " << i << " comes before a ring it should follow";
    last_s = std::max(last_s, s);
    // Every face looks at the middle of the section.
    EXPECT_GT(dot(normal_of(m, m.faces[i]), sub(bend.point(s, 0, 70), centre)), 0) << "face " << i;
  }
  for (const MapUv& uv : m.mapping) {
    EXPECT_GE(uv.u, 0);
    EXPECT_LE(uv.u, 1);
  }
}

TEST(Tunnel, ProfileKeepsWallsAndVaultInTheirBands) {
  const std::vector<ProfilePoint> p = section();
  for (const ProfilePoint& q : p) {
    const bool wall = std::abs(q.lateral) == 90 && q.height <= 60;
    if (wall && q.height < 60) {
      EXPECT_LE(q.v, 0.5f) << q.height;
    }
    if (!wall) {
      EXPECT_GE(q.v, 0.5f) << q.lateral;
    }
  }
  const auto crown =
      std::max_element(p.begin(), p.end(), [](auto& a, auto& b) { return a.height < b.height; });
  EXPECT_NEAR(crown->height, 120, 1e-3f);
  EXPECT_NEAR(crown->v, 0.75f, 1e-3f);
  EXPECT_EQ(p.front().lateral, 90);
  EXPECT_EQ(p.back().lateral, -90);
}

TEST(Tunnel, RoadFacesUpAndTheHillFacesOutAroundTheHole) {
  MeshDescription road;
  add_road(road, bend, 90, 0, 900, 120, 2, 0.1f, 0.4f);
  for (const MeshFace& f : road.faces) {
    const Xyz n = normal_of(road, f);
    EXPECT_GT(n.z, 0);
    EXPECT_NEAR(n.x, 0, 1e-3f);
  }
  for (const Xyz& v : road.vertices) EXPECT_EQ(v.z, 0);
  for (const MapUv& uv : road.mapping) {
    EXPECT_GE(uv.u, 0.1f - 1e-6f);
    EXPECT_LE(uv.u, 0.4f + 1e-6f);
  }

  MeshDescription hill;
  const float s = 800;
  add_hill_face(hill, bend, s, section(), 600, 300, 2, 200, 0.75f, 0.95f);
  ASSERT_FALSE(hill.faces.empty());
  for (const MeshFace& f : hill.faces) EXPECT_GT(dot(normal_of(hill, f), bend.forward(s)), 0);
  // No corner inside the tunnel's section: the hole stays open.
  for (const Xyz& v : hill.vertices) {
    const Xyz d = sub(v, bend.point(s));
    const float lateral = dot(d, bend.right(s));
    EXPECT_NEAR(dot(d, bend.forward(s)), 0, 1e-2f);
    const bool beside = std::abs(lateral) >= 90 - 1e-2f;
    const bool above = v.z >= 60 + 60 * std::sqrt(std::max(0.0f, 1 - (lateral / 90) * (lateral / 90))) - 0.5f;
    EXPECT_TRUE(beside || above) << "a corner at " << lateral << ", " << v.z;
  }
  for (const MapUv& uv : hill.mapping) {
    EXPECT_GE(uv.v, 0.75f - 1e-6f);
    EXPECT_LE(uv.v, 0.95f + 1e-6f);
  }
}

}  // namespace
