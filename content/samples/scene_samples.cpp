/*
 * Builds three in-memory scenes of rising complexity, each paired with its .3ds bytes, and lists
 * the picture files a scene's materials name. A scene starts as an empty description that is given
 * materials, meshes, cameras and lights, and then keyframer nodes that place and animate them; the
 * shared last step serialises it. Names tie the parts together, so a node, a mesh and a morph key
 * must spell a mesh's name alike. Mesh vertices are stored at their place in the world, while a
 * child node's position is relative to its parent, so the two have to be kept in step by hand.
 */
#include "content/samples/scene_samples.h"

#include <cmath>
#include <set>

#include "content/kit/modelling_kit.h"

namespace {

constexpr float pi = 3.14159265f;

SceneSample finish(const std::string& name, SceneDescription d) {
  SceneSample s{name, std::move(d), {}};
  // The bytes come from s.description because d has already been moved from; reading d here would
  // write out a gutted scene.
  s.bytes = write_3ds(s.description);
  return s;
}

// A camera with its node and its target's node, both still.
void add_still_camera(SceneDescription& d, const CameraDescription& c) {
  d.cameras.push_back(c);
  // The camera node and the target node carry the same name and differ only in kind, so a rename
  // has to reach both.
  node(d, add_node(d, NodeKind::camera, c.name)).position = still_position(c.position);
  node(d, add_node(d, NodeKind::camera_target, c.name)).position = still_position(c.target);
}

}  // namespace

SceneSample minimal_scene() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = 100;
  d.materials.push_back({"Stone", "test1.gif", ""});
  MeshDescription box = make_box("Cube", {20, 20, 20}, "Stone");
  d.meshes.push_back(box);
  place_mesh(d, "Cube", {0, 0, 0});
  add_still_camera(d, {"Camera01", {0, -80, 30}, {0, 0, 0}, 0, 35});
  return finish("minimal", std::move(d));
}

SceneSample everything_scene() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = 200;
  d.materials.push_back({"Marble", "test1.gif", ""});
  d.materials.push_back({"Rough", "test2.gif", "bump1.gif"});

  // All the meshes are added first and their nodes further down, so a change to a mesh's place
  // here needs the same change in its place_mesh call.
  MeshDescription floor = make_grid("Floor,prs", 200, 200, 4, 4, "Marble", 4);
  d.meshes.push_back(floor);

  MeshDescription pillar = make_cylinder("Pillar", 8, 60, 12, "Rough");
  move_mesh(pillar, {-50, 30, 0});
  d.meshes.push_back(pillar);

  MeshDescription crate = make_box("Crate-cul", {16, 16, 16}, "Rough");
  move_mesh(crate, {40, -40, 8});
  d.meshes.push_back(crate);

  MeshDescription cone = make_cone("Beam-spc", 20, 50, 10, "Marble");
  move_mesh(cone, {0, 60, 0});
  d.meshes.push_back(cone);

  MeshDescription emblem = make_extrusion(
      "Emblem-env", {{0, -10}, {10, 0}, {3, 0}, {3, 10}, {-3, 10}, {-3, 0}, {-10, 0}}, 4, "Marble");
  move_mesh(emblem, {60, 40, 10});
  d.meshes.push_back(emblem);

  // The ball hangs from two dummies: the arm turns about the pillar's axis,
  // the hand bobs up and down at its end.
  MeshDescription ball = make_sphere("Ball", 6, 10, 6, "Marble");
  // This is the sum of the parent positions at frame 0: the arm at (-50, 30, 40) plus the hand at
  // (0, -30, 0) gives (-50, 0, 40). Moving either dummy means moving these vertices too.
  move_mesh(ball, {-50, 0, 40});
  d.meshes.push_back(ball);

  // The blob morphs between two shapes of the same topology; the shapes
  // themselves are never drawn.
  MeshDescription blob = make_sphere("Blob", 10, 8, 5, "Rough");
  move_mesh(blob, {0, -60, 20});
  // The copies are taken after the move, so all three meshes sit at the same place with the same
  // vertices in the same order.
  MeshDescription blob_a = blob, blob_b = blob;
  blob_a.name = "BlobA";
  blob_b.name = "BlobB";
  // Stretches the shape by 1.8 about its centre at z = 20: a vertex at z = 30 goes to 38, one at
  // 10 goes to 2. Only heights change, so the vertex count and the faces still match BlobA.
  for (Xyz& v : blob_b.vertices) v.z = 20 + (v.z - 20) * 1.8f;
  d.meshes.push_back(blob);
  d.meshes.push_back(blob_a);
  d.meshes.push_back(blob_b);

  d.cameras.push_back({"Camera01", {0, -180, 70}, {0, 0, 20}, 0, 35});
  d.cameras.push_back({"Camera02", {150, 0, 40}, {0, 0, 30}, 90, 50.5f});
  d.lights.push_back({"Omni01", LightKind::omni, {0, 0, 90}, {}, 30, 45, {1, 0.9f, 0.8f}});
  d.lights.push_back({"Spot01", LightKind::spot, {80, 80, 120}, {0, 60, 0}, 20, 35, {1, 1, 1}});

  // The ambient node is filled in and pushed by hand, with its number set to 0, ahead of every
  // other node in the scene.
  NodeDescription ambient;
  ambient.kind = NodeKind::ambient;
  ambient.name = ambient_node_name;
  ambient.number = 0;
  d.keyframer.nodes.push_back(ambient);
  place_mesh(d, "Floor,prs", {0, 0, 0});

  const uint16_t pillar_node = place_mesh(d, "Pillar", {-50, 30, 0});
  node(d, pillar_node).pivot = Xyz{0, 0, -30};
  node(d, pillar_node).scale = TrackDescription<Xyz>{
      false, {{0, {}, {1, 1, 1}}, {100, {0.5f, 0, 0, 0.5f, 0}, {1, 1, 1.4f}}, {200, {}, {1, 1, 1}}}};

  const uint16_t crate_node = place_mesh(d, "Crate-cul", {40, -40, 8});
  node(d, crate_node).hide = HideTrack{false, {20, 40, 150}};
  // The keys change axis from z to x to y, unlike the spins elsewhere, which keep to one axis
  // throughout.
  node(d, crate_node).rotation = TrackDescription<AxisAngle>{false,
                                                             {{0, {}, {0, {0, 0, 1}}},
                                                              {60, {}, {pi / 2, {0, 0, 1}}},
                                                              {120, {}, {pi / 2, {1, 0, 0}}},
                                                              {200, {}, {pi, {0, 1, 0}}}}};

  place_mesh(d, "Beam-spc", {0, 60, 0});
  const uint16_t emblem_node = place_mesh(d, "Emblem-env", {60, 40, 10});
  node(d, emblem_node).rotation = spin({0, 0, 1}, 100, 4);

  // The indices come back in the order of the names: arm[0] is "Arm" and arm[1] is "Hand".
  const std::vector<uint16_t> arm = add_dummy_chain(d, {"Arm", "Hand"});
  node(d, arm[0]).position = still_position({-50, 30, 40});
  node(d, arm[0]).rotation = spin({0, 0, 1}, 200, 3);
  node(d, arm[1]).position = TrackDescription<Xyz>{
      true, {{0, {}, {0, -30, 0}}, {25, {0, 0, 0, 0, 1}, {0, -30, 12}}, {50, {0, 0, 0, 1, 0}, {0, -30, 0}}}};
  // The ball has no offset of its own from the hand, so all its travel comes from the two dummies.
  place_mesh(d, "Ball", {0, 0, 0}, static_cast<int16_t>(arm[1]));

  const uint16_t blob_node = place_mesh(d, "Blob", {0, -60, 20});
  // The keys hold mesh names, which must match BlobA and BlobB exactly. BlobA is an unchanged copy
  // of the blob, so frames 0 and 100 show the plain sphere.
  node(d, blob_node).morph =
      TrackDescription<std::string>{true, {{0, {}, "BlobA"}, {50, {}, "BlobB"}, {100, {}, "BlobA"}}};
  node(d, place_mesh(d, "BlobA", {0, -60, 20})).flags = node_hidden;
  node(d, place_mesh(d, "BlobB", {0, -60, 20})).flags = node_hidden;

  const uint16_t camera = add_node(d, NodeKind::camera, "Camera01");
  node(d, camera).position = TrackDescription<Xyz>{false,
                                                   {{0, {}, {0, -180, 70}},
                                                    {80, {0.25f, -0.5f, 0.75f, 0.2f, 0.3f}, {150, -100, 50}},
                                                    {200, {}, {180, 60, 90}}}};
  node(d, camera).fov = TrackDescription<float>{false, {{0, {}, 63}, {200, {}, 46}}};
  node(d, camera).roll = TrackDescription<float>{false, {{0, {}, 0}, {100, {}, 15}, {200, {}, 0}}};
  node(d, add_node(d, NodeKind::camera_target, "Camera01")).position =
      TrackDescription<Xyz>{false, {{0, {}, {0, 0, 20}}, {200, {}, {-20, 20, 30}}}};
  node(d, add_node(d, NodeKind::camera, "Camera02")).position = still_position({150, 0, 40});
  node(d, add_node(d, NodeKind::camera_target, "Camera02")).position = still_position({0, 0, 30});

  node(d, add_node(d, NodeKind::omni_light, "Omni01")).position =
      TrackDescription<Xyz>{true, {{0, {}, {0, 0, 90}}, {100, {}, {40, 0, 90}}, {200, {}, {0, 0, 90}}}};
  node(d, add_node(d, NodeKind::spot_light, "Spot01")).position = still_position({80, 80, 120});
  node(d, add_node(d, NodeKind::spot_target, "Spot01")).position =
      TrackDescription<Xyz>{false, {{0, {}, {0, 60, 0}}, {200, {}, {-40, 60, 0}}}};
  return finish("everything", std::move(d));
}

// Builds the heavy scene, 31 meshes in all: the ground, 4 pillars, 4 balls, 8 crates and 14 posts.
// The loops number the names from 1 to keep them unique, since nodes refer to meshes by name.
SceneSample large_scene() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = 600;
  d.materials.push_back({"Ground", "test1.gif", ""});
  d.materials.push_back({"Metal", "test2.gif", ""});
  d.materials.push_back({"Glass", "test3.gif", ""});

  d.meshes.push_back(make_grid("Ground,prs", 800, 800, 40, 40, "Ground", 8));
  place_mesh(d, "Ground,prs", {0, 0, 0});

  // Four pillars round the middle.
  for (int i = 0; i < 4; ++i) {
    // The angles are 45, 135, 225 and 315 degrees, so the first pillar stands near (156, 156). At
    // 220 from the middle the pillars stay outside the arms, which reach out to 140.
    const float a = pi / 4 + i * pi / 2;
    const Xyz at{220 * std::cos(a), 220 * std::sin(a), 0};
    MeshDescription p = make_cylinder("Pillar" + std::to_string(i + 1), 12, 120, 20, "Metal");
    move_mesh(p, at);
    d.meshes.push_back(p);
    place_mesh(d, p.name, at);
  }
  // A merry-go-round: the hub turns, each of four arms carries a sphere that
  // spins on its own and a crate that bobs beneath it.
  const float hub_height = 90;
  const uint16_t hub = add_dummy(d, "Hub");
  node(d, hub).position = still_position({0, 0, hub_height});
  node(d, hub).rotation = spin({0, 0, 1}, 600, 6);
  for (int i = 0; i < 4; ++i) {
    const float a = i * pi / 2;
    const Xyz arm_at{140 * std::cos(a), 140 * std::sin(a), 0};
    // Arms are children of the hub, so their z of 0 means hub height and they are carried round as
    // it turns.
    const uint16_t arm = add_dummy(d, "Arm" + std::to_string(i + 1), static_cast<int16_t>(hub));
    node(d, arm).position = still_position(arm_at);

    // The same place in world coordinates, for the vertices: the first arm's ball is at (140, 0,
    // 90), though its node says (0, 0, 0).
    const Xyz world{arm_at.x, arm_at.y, hub_height};
    MeshDescription ball = make_sphere("Ball" + std::to_string(i + 1), 24, 14, 9, "Glass");
    move_mesh(ball, world);
    d.meshes.push_back(ball);
    const uint16_t ball_node = place_mesh(d, ball.name, {0, 0, 0}, static_cast<int16_t>(arm));
    node(d, ball_node).rotation = spin({1, 0, 1}, 150, 4);

    for (int k = 0; k < 2; ++k) {
      // i * 2 + k + 1 runs from 1 to 8 without a repeat: the last arm's second crate is 3 * 2 + 1
      // + 1 = 8.
      MeshDescription crate = make_box("Crate" + std::to_string(i * 2 + k + 1), {14, 14, 14}, "Metal");
      const Xyz offset{k == 0 ? 20.0f : -20.0f, 0, -45};
      move_mesh(crate, {world.x + offset.x, world.y + offset.y, world.z + offset.z});
      d.meshes.push_back(crate);
      // The crate's parent is the arm and not the ball, so the ball's own spin doesn't swing it
      // about.
      const uint16_t crate_node = place_mesh(d, crate.name, offset, static_cast<int16_t>(arm));
      // The first and last keys equal the offset the crate was placed with, so the bob ends where
      // it began. In the world it goes from z = 45 up to 60 at frame 40 and back.
      node(d, crate_node).position = TrackDescription<Xyz>{
          true, {{0, {}, offset}, {40, {}, {offset.x, offset.y, offset.z + 15}}, {80, {}, offset}}};
    }
  }
  // A ring of posts round the edge.
  for (int i = 0; i < 14; ++i) {
    // i stops at 13, because a fifteenth post would land on the first.
    const float a = i * 2 * pi / 14;
    const Xyz at{340 * std::cos(a), 340 * std::sin(a), 0};
    MeshDescription post = make_cone("Post" + std::to_string(i + 1), 10, 40, 16, "Metal");
    move_mesh(post, at);
    d.meshes.push_back(post);
    place_mesh(d, post.name, at);
  }

  // The camera circles the scene, rising and falling, and looks at the hub.
  d.cameras.push_back({"Camera01", {500, 0, 200}, {0, 0, 60}, 0, 28});
  const uint16_t camera = add_node(d, NodeKind::camera, "Camera01");
  TrackDescription<Xyz> path;
  // Thirteen keys for twelve steps of 30 degrees: the last, at frame 600, repeats the first
  // position and closes the circle.
  for (int i = 0; i <= 12; ++i) {
    const float a = i * 2 * pi / 12;
    // The height follows twice the angle, so the camera rises and falls twice per round: 200 at 0
    // degrees, about 269 at 30 and about 131 at 120.
    path.keys.push_back(
        {uint32_t(i * 50), {}, {500 * std::cos(a), 500 * std::sin(a), 200 + 80 * std::sin(2 * a)}});
  }
  node(d, camera).position = path;
  node(d, camera).roll = TrackDescription<float>{false, {{0, {}, 0}, {300, {}, 10}, {600, {}, 0}}};
  node(d, add_node(d, NodeKind::camera_target, "Camera01")).position =
      TrackDescription<Xyz>{false, {{0, {}, {0, 0, 60}}, {300, {}, {0, 0, 100}}, {600, {}, {0, 0, 60}}}};
  return finish("large", std::move(d));
}

std::vector<SceneSample> scene_samples() { return {minimal_scene(), everything_scene(), large_scene()}; }

// Gathers each file name once, in order of first use, with a material's texture before its bump
// map. For the "everything" scene that gives test1.gif, test2.gif, bump1.gif.
std::vector<std::string> texture_files(const SceneDescription& scene) {
  std::vector<std::string> files;
  std::set<std::string> seen;
  for (const auto& m : scene.materials) {
    for (const std::string* f : {&m.texture_map, &m.bump_map}) {
      // Empty names mean no map and are skipped before they reach the set; insert reports true
      // only for a name not seen before. The vector keeps the order, which the sorted set would
      // lose.
      if (!f->empty() && seen.insert(*f).second) files.push_back(*f);
    }
  }
  return files;
}
