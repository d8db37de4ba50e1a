// The story kits: figures played through the show's own reader and
// playback (where the hands and feet go in each pose, walking, attached
// props), the buildings' faces (which way they face, holes that are holes,
// mapping at the tile scale, merged meshes), and the control rooms' (faces
// into the room and out of the furniture, parts of the atlas kept apart).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/kit/modelling_kit.h"
#include "content/story/architecture_kit.h"
#include "content/story/console_kit.h"
#include "content/story/figure_kit.h"
#include "content/story/story_scenes.h"
#include "engine/playback.h"
#include "engine/scene_file.h"
#include "tests/scene_player.h"

namespace {

float length(Xyz a) { return std::sqrt(dot(a, a)); }

// ---------------------------------------------------------------- playing figures

// A scene with a camera, the two materials and whatever the test adds.
SceneDescription stage(uint32_t last_frame) {
  SceneDescription d;
  d.materials = {{"Skin", "skin.gif", ""}, {"Cloth", "cloth.gif", ""}};
  d.cameras.push_back({"Camera01", {0, -300, 40}, {0, 0, 40}, 0, 50});
  d.keyframer.last_frame = last_frame;
  return d;
}

void add_camera_nodes(SceneDescription& d) {
  node(d, add_node(d, NodeKind::camera, "Camera01")).position = still_position({0, -300, 40});
  node(d, add_node(d, NodeKind::camera_target, "Camera01")).position = still_position({0, 0, 40});
}

FigureLook ordinary() { return {"Skin", "Cloth", 60, 1, false, false, false}; }

// The villain's design: a long coat, a high collar and the gaunt head.
FigureLook villainous() {
  FigureLook look{"Skin", "Cloth", 68, 0.92f, false, false, false};
  look.coat = true;
  look.collar = true;
  look.head = FigureHead::gaunt;
  return look;
}

// In the rest pose every vertex of every part stays where it was built.
TEST(FigurePlayback, RestPoseKeepsTheFigureAsBuilt) {
  for (FigureLook look :
       {ordinary(), FigureLook{"Skin", "Cloth", 72, 1.2f, true, true, true}, villainous()}) {
    SceneDescription d = stage(10);
    add_figure(d, "Man", look);
    add_camera_nodes(d);
    ScenePlayer p(d);
    p.play_to(3);
    for (const MeshDescription& m : d.meshes) {
      for (size_t i = 0; i < m.vertices.size(); ++i)
        expect_near(ScenePlayer::vertex(m.name, i), m.vertices[i], 1e-3f,
                    m.name + " vertex " + std::to_string(i));
    }
  }
}

// Hands and ankles of a figure standing at the origin facing -y, by pose.
struct PoseCase {
  const char* what;
  FigureKey key;
  Xyz right_hand, left_hand;    // the grips
  Xyz right_ankle, left_ankle;  // the shins' lower ends
};

TEST(FigurePlayback, PosesPutHandsAndFeetWhereTheySay) {
  const FigureLook look = ordinary();
  const Xyz r = figure_hand(look, side_right), l = figure_hand(look, side_left);
  const float shoulder = 0.795f * 60, arm = shoulder - r.z;  // shoulder to grip
  const float sx = r.x;                                      // the right shoulder's x, over the hand
  const float hip = 0.5f * 60, knee = 0.28f * 60, ankle = 0.05f * 60, fx = 0.075f * 60;
  const Xyz ra{-fx, 0, ankle}, la{fx, 0, ankle};
  auto pose = [](auto change) {
    FigureKey k;
    change(k);
    return k;
  };
  const PoseCase cases[] = {
      {"rest", {}, r, l, ra, la},
      {"right arm forward",
       pose([](FigureKey& k) { k.pose.arm_forward[side_right] = 90; }),
       {sx, -arm, shoulder},
       l,
       ra,
       la},
      {"right arm up",
       pose([](FigureKey& k) { k.pose.arm_forward[side_right] = 180; }),
       {sx, 0, shoulder + arm},
       l,
       ra,
       la},
      {"left arm out",
       pose([](FigureKey& k) { k.pose.arm_out[side_left] = 90; }),
       r,
       {-sx + arm, 0, shoulder},
       ra,
       la},
      {"right arm out",
       pose([](FigureKey& k) { k.pose.arm_out[side_right] = 90; }),
       {sx - arm, 0, shoulder},
       l,
       ra,
       la},
      {"facing +x",
       pose([](FigureKey& k) { k.facing = 90; }),
       {0, sx, r.z},
       {0, -sx, l.z},
       {0, -fx, ankle},
       {0, fx, ankle}},
      {"facing -x",
       pose([](FigureKey& k) { k.facing = -90; }),
       {0, -sx, r.z},
       {0, sx, l.z},
       {0, fx, ankle},
       {0, -fx, ankle}},
      {"facing +x, right arm forward",
       pose([](FigureKey& k) {
         k.facing = 90;
         k.pose.arm_forward[side_right] = 90;
       }),
       {arm, sx, shoulder},
       {0, -sx, l.z},
       {0, -fx, ankle},
       {0, fx, ankle}},
      {"moved and raised",
       pose([](FigureKey& k) {
         k.at = {100, 50, 10};
         k.rise = 5;
       }),
       {r.x + 100, r.y + 50, r.z + 15},
       {l.x + 100, l.y + 50, l.z + 15},
       {-fx + 100, 50, ankle + 15},
       {fx + 100, 50, ankle + 15}},
      {"twisted to the left",
       pose([](FigureKey& k) { k.pose.twist = 90; }),
       {-r.y, r.x, r.z},
       {-l.y, l.x, l.z},
       ra,
       la},
      {"right elbow bent up",
       pose([](FigureKey& k) { k.pose.elbow[side_right] = 90; }),
       {sx, -(0.63f * 60 - r.z), 0.63f * 60},
       l,
       ra,
       la},
      {"leaning forward 90",
       pose([](FigureKey& k) { k.pose.lean = 90; }),
       {sx, 0.58f * 60 - r.z, 0.58f * 60 + r.y},
       {-sx, 0.58f * 60 - l.z, 0.58f * 60 + l.y},
       ra,
       la},
      {"right leg forward 90",
       pose([](FigureKey& k) { k.pose.hip[side_right] = 90; }),
       r,
       l,
       {-fx, -(hip - ankle), hip},
       la},
      {"left knee bent 90",
       pose([](FigureKey& k) { k.pose.knee[side_left] = 90; }),
       r,
       l,
       ra,
       {fx, knee - ankle, knee}},
  };
  for (const PoseCase& c : cases) {
    SceneDescription d = stage(10);
    const Figure f = add_figure(d, "Man", look);
    add_camera_nodes(d);
    FigureKey k = c.key;
    k.frame = 0;
    FigureKey later = k;
    later.frame = 10;
    animate_figure(d, f, {k, later});
    ScenePlayer p(d);
    p.play_to(5);
    expect_near(ScenePlayer::placed(f.meshes[int(Joint::lower_arm_right)], r), c.right_hand, 0.5f,
                std::string(c.what) + ": right hand");
    expect_near(ScenePlayer::placed(f.meshes[int(Joint::lower_arm_left)], l), c.left_hand, 0.5f,
                std::string(c.what) + ": left hand");
    expect_near(ScenePlayer::placed(f.meshes[int(Joint::shin_right)], ra), c.right_ankle, 0.5f,
                std::string(c.what) + ": right ankle");
    expect_near(ScenePlayer::placed(f.meshes[int(Joint::shin_left)], la), c.left_ankle, 0.5f,
                std::string(c.what) + ": left ankle");
  }
}

// Walking: the pelvis goes from one end to the other, facing the way, and
// at every frame some foot is on the ground and none is below it.
TEST(FigurePlayback, WalkingCarriesTheFigureWithItsFeetOnTheGround) {
  struct Walk {
    Xyz from, to;
    float stride;
    Pose base;
  };
  Pose crouch;
  crouch.lean = 12;
  crouch.hip = {30, 30};
  crouch.knee = {30, 30};
  const Walk walks[] = {{{0, 0, 0}, {200, 0, 0}, 50, {}},
                        {{50, 80, 0}, {-70, -100, 0}, 40, {}},
                        {{0, 0, 20}, {0, 90, 20}, 60, {}},
                        {{-30, 10, 0}, {60, 100, 0}, 30, crouch}};
  for (const Walk& w : walks) {
    SceneDescription d = stage(130);
    const Figure f = add_figure(d, "Man", ordinary());
    add_camera_nodes(d);
    const std::vector<FigureKey> keys = walk_keys(10, 120, w.from, w.to, w.stride, w.base);
    animate_figure(d, f, keys);
    ScenePlayer p(d);
    const std::string feet[2] = {f.meshes[int(Joint::shin_right)], f.meshes[int(Joint::shin_left)]};
    std::vector<size_t> counts;
    for (const std::string& foot : feet)
      counts.push_back(std::find_if(d.meshes.begin(), d.meshes.end(), [&](const MeshDescription& x) {
                         return x.name == foot;
                       })->vertices.size());
    const float facing = float(std::atan2(w.to.x - w.from.x, -(w.to.y - w.from.y)));
    for (uint32_t frame = 0; frame <= 130; ++frame) {
      p.play_to(frame);
      float lowest[2] = {1e9f, 1e9f};
      for (int s = 0; s < 2; ++s)
        for (size_t i = 0; i < counts[s]; ++i)
          lowest[s] = std::min(lowest[s], ScenePlayer::vertex(feet[s], i).z);
      const std::string at = "walk to " + std::to_string(w.to.x) + " frame " + std::to_string(frame);
      EXPECT_GT(std::min(lowest[0], lowest[1]), w.from.z - 1.5f) << at;
      EXPECT_LT(std::min(lowest[0], lowest[1]), w.from.z + 1.5f) << at;
      if (frame == 30 || frame == 90) {
        // Mid-walk the nose (the front of the head) points the way it goes.
        const Xyz head = ScenePlayer::placed(f.meshes[int(Joint::head)], {0, 0, 56});
        const Xyz nose = ScenePlayer::placed(f.meshes[int(Joint::head)], {0, -10, 56});
        EXPECT_NEAR(nose.x - head.x, 10 * std::sin(facing), 1.5f) << at;
        EXPECT_NEAR(nose.y - head.y, -10 * std::cos(facing), 1.5f) << at;
      }
    }
    const Xyz start = keys.front().at, end = ScenePlayer::placed(f.meshes[0], {0, 0, 0.52f * 60});
    expect_near(start, w.from, 1e-3f, "first key");
    expect_near(end, {w.to.x, w.to.y, w.to.z + 0.52f * 60 + keys.back().rise}, 0.1f, "the pelvis at the end");
  }
}

// A prop built in the right hand and attached to the forearm stays in it.
TEST(FigurePlayback, AttachedPropFollowsTheHand) {
  SceneDescription d = stage(40);
  const FigureLook look = ordinary();
  const Figure f = add_figure(d, "Man", look);
  const Xyz grip = figure_hand(look, side_right);
  MeshDescription gem = make_gem("Gem", 2, 8, "Skin");
  move_mesh(gem, grip);
  d.meshes.push_back(gem);
  attach_to_figure(d, f, Joint::lower_arm_right, "Gem");
  add_camera_nodes(d);
  FigureKey a, b;
  b.frame = 40;
  b.at = {30, -20, 0};
  b.facing = 60;
  b.pose.arm_forward[side_right] = 120;
  b.pose.elbow[side_right] = 40;
  b.pose.lean = 20;
  animate_figure(d, f, {a, b});
  ScenePlayer p(d);
  for (uint32_t frame : {0u, 13u, 27u, 40u}) {
    p.play_to(frame);
    const Xyz hand = ScenePlayer::placed(f.meshes[int(Joint::lower_arm_right)], grip);
    const Xyz centre = ScenePlayer::placed("Gem", grip);
    expect_near(centre, hand, 1e-2f, "the gem at frame " + std::to_string(frame));
  }
}

// The staff stays in the right hand and upright, its tip up, whether the
// arm hangs, swings or is raised high over the head.
TEST(FigurePlayback, TheStaffStaysUprightInTheHand) {
  struct Case {
    const char* what;
    float arm_forward, arm_out, elbow;
  };
  const Case cases[] = {{"hanging", 0, 0, 0},
                        {"carried, the elbow bent", 10, 6, 20},
                        {"swung forward", 60, 0, 30},
                        {"raised high", 172, 8, 0},
                        {"raised, the elbow bent", 150, 20, 40}};
  for (const Case& c : cases) {
    SceneDescription d = stage(20);
    FigureLook look = ordinary();
    look.staff = true;
    const Figure f = add_figure(d, "Man", look);
    add_camera_nodes(d);
    FigureKey raised;
    raised.frame = 20;
    raised.pose.arm_forward[side_right] = c.arm_forward;
    raised.pose.arm_out[side_right] = c.arm_out;
    raised.pose.elbow[side_right] = c.elbow;
    animate_figure(d, f, {FigureKey{}, raised});
    ScenePlayer p(d);
    p.play_to(20);
    const Xyz grip = figure_hand(look, side_right);
    const Xyz top{grip.x, grip.y, 1.1f * look.height};
    expect_near(ScenePlayer::placed("Man.staff", grip),
                ScenePlayer::placed(f.meshes[int(Joint::lower_arm_right)], grip), 1e-2f,
                std::string("the grip, ") + c.what);
    const Xyz up = sub(ScenePlayer::placed("Man.staff", top), ScenePlayer::placed("Man.staff", grip));
    EXPECT_GT(up.z, 0.99f * length(up)) << c.what;
  }
}

// Bent forward at the waist, a cloak worn on the chest swings its hem up
// behind him; one whose skirt hangs from the hips keeps the hem down over
// the legs while its shoulders go with the chest.
TEST(FigurePlayback, ACloakFromTheHipsKeepsItsHemDownWhenHeBends) {
  struct Case {
    bool from_hips;
    const char* hem_mesh;
    bool hem_stays;
  };
  for (const Case& c : {Case{false, "Man.cloak", false}, Case{true, "Man.cloak_low", true}}) {
    SceneDescription d = stage(20);
    FigureLook look = ordinary();
    look.hood = true;
    look.cloak_from_hips = c.from_hips;
    const Figure f = add_figure(d, "Man", look);
    add_camera_nodes(d);
    FigureKey bent;
    bent.frame = 20;
    bent.pose.lean = 40;
    animate_figure(d, f, {FigureKey{}, bent});
    ScenePlayer p(d);
    p.play_to(20);
    // The middle of the hem at the back, and of the cloak's top.
    const Xyz hem{0, 0.195f * 60, 0.22f * 60}, shoulders{0, 0.105f * 60, 0.8f * 60};
    const Xyz hem_now = ScenePlayer::placed(c.hem_mesh, hem);
    if (c.hem_stays)
      expect_near(hem_now, hem, 1e-2f, "the hem");
    else
      EXPECT_GT(hem_now.z, hem.z + 5) << "the hem";
    expect_near(ScenePlayer::placed("Man.cloak", shoulders),
                ScenePlayer::placed(f.meshes[int(Joint::torso)], shoulders), 1e-2f, "the shoulders");
  }
}

// A hidden figure hides all its parts, the extra ones too.
TEST(FigurePlayback, HideTrackHidesEveryPart) {
  SceneDescription d = stage(40);
  const Figure f = add_figure(d, "Man", {"Skin", "Cloth", 60, 1, true, true, true});
  add_camera_nodes(d);
  hide_figure(d, f, {false, {5, 20}});
  ScenePlayer p(d);
  for (const auto& [frame, hidden] : {std::pair{2u, false}, {10u, true}, {30u, false}}) {
    p.play_to(frame);
    for (const MeshDescription& m : d.meshes)
      EXPECT_EQ((find_mesh(m.name.c_str())->state & mesh_hidden_by_track) != 0, hidden)
          << m.name << " at frame " << frame;
  }
}

// A door leaf turns about its hinge edge. The show turns a node by the
// inverse of the orientation its keys hold: a key of +90 degrees about z
// swings the free edge clockwise seen from above (+x round to -y).
TEST(FigurePlayback, DoorSwingsAboutItsHinge) {
  SceneDescription d = stage(20);
  MeshDescription door = make_door("Door", 40, 80, 4, "Cloth");
  move_mesh(door, {10, 20, 0});
  d.meshes.push_back(door);
  const uint16_t n = add_node(d, NodeKind::object, "Door");
  node(d, n).position = still_position({10, 20, 0});
  node(d, n).rotation =
      TrackDescription<AxisAngle>{false, {{0, {}, {0, {0, 0, 1}}}, {20, {}, {1.5707963f, {0, 0, 1}}}}};
  node(d, n).scale = unit_scale();
  add_camera_nodes(d);
  ScenePlayer p(d);
  p.play_to(20);
  expect_near(ScenePlayer::placed("Door", {10, 20, 50}), {10, 20, 50}, 1e-3f, "the hinge");
  expect_near(ScenePlayer::placed("Door", {50, 20, 50}), {10, -20, 50}, 1e-2f, "the free edge");
}

TEST(FigureShape, FaceCountsFitTheBudget) {
  // Plain, robe, hood, staff, robe and hood, robe and staff; the villain
  // (8); the hood with the cloak hung from the hips (18).
  for (int variant : {0, 1, 2, 4, 3, 5, 8, 18}) {
    SceneDescription d = stage(10);
    FigureLook look = variant == 8 ? villainous() : ordinary();
    look.robe = variant & 1;
    look.hood = variant & 2;
    look.staff = variant & 4;
    look.cloak_from_hips = variant & 16;
    add_figure(d, "Man", look);
    size_t faces = 0;
    for (const MeshDescription& m : d.meshes) faces += m.faces.size();
    EXPECT_GE(faces, 150u) << variant;
    EXPECT_LE(faces, 300u) << variant;
    for (const MeshDescription& m : d.meshes) {
      EXPECT_EQ(render_flags_from_name(m.name.c_str()), render_plain) << m.name;
      EXPECT_EQ(m.material,
                m.name.find("head") != std::string::npos || m.name.find("hand") != std::string::npos
                    ? "Skin"
                    : "Cloth")
          << m.name;
    }
  }
}

// Orsk's cape rides on his torso: from the neck over the shoulders, behind
// him, down past the knees, flaring from the small of the back to the hem,
// with a lining; nobody without the staff wears one.
TEST(FigureShape, TheCapeHangsBehindAndFlares) {
  SceneDescription plain = stage(10), orsk = stage(10);
  add_figure(plain, "Man", ordinary());
  FigureLook hero{"Skin", "Cloth", 64, 1.3f, false, false, true};
  const Figure f = add_figure(orsk, "Orsk", hero);
  for (const MeshDescription& m : plain.meshes) EXPECT_EQ(m.name.find("cape"), std::string::npos);
  const auto cape = std::find_if(orsk.meshes.begin(), orsk.meshes.end(),
                                 [](const MeshDescription& m) { return m.name == "Orsk.cape"; });
  ASSERT_NE(cape, orsk.meshes.end());
  float low = 1e9f, high = -1e9f, front = 1e9f, waist = 0, hem = 0;
  for (const Xyz& v : cape->vertices) {
    low = std::min(low, v.z), high = std::max(high, v.z), front = std::min(front, v.y);
    if (v.z > 0.45f * 64 && v.z < 0.6f * 64) waist = std::max(waist, std::fabs(v.x));
    if (v.z < 0.2f * 64) hem = std::max(hem, std::fabs(v.x));
  }
  EXPECT_GT(high, 0.82f * 64);
  EXPECT_LT(high, 0.9f * 64);
  EXPECT_LT(low, 0.2f * 64);
  EXPECT_GT(front, -0.02f * 64);
  EXPECT_GT(hem, 1.3f * waist);
  int out = 0, in = 0;
  for (const MeshFace& face : cape->faces) {
    const Xyz& a = cape->vertices[face.a];
    const Xyz n = cross(sub(cape->vertices[face.b], a), sub(cape->vertices[face.c], a));
    (n.y > 0 ? out : in)++;
  }
  EXPECT_GT(out, 0);
  EXPECT_GT(in, 0);
  // It turns with the torso.
  const uint16_t torso = f.nodes[int(Joint::torso)];
  bool on_torso = false;
  for (const auto& n : orsk.keyframer.nodes)
    if (n.name == "Orsk.cape") on_torso = n.parent == int16_t(torso);
  EXPECT_TRUE(on_torso);
}

// The villain's design changes his shape, and only his: the ordinary looks
// build the same vertices with the new choices left at their defaults.
TEST(FigureShape, TheVillainsDesignIsHisOwn) {
  SceneDescription plain = stage(10), villain = stage(10);
  add_figure(plain, "Man", {"Skin", "Cloth", 68, 0.92f, false, false, false});
  add_figure(villain, "Man", villainous());
  auto mesh = [](const SceneDescription& d, const std::string& name) -> const MeshDescription* {
    for (const MeshDescription& m : d.meshes)
      if (m.name == name) return &m;
    return nullptr;
  };
  // His head is longer from the chin forward and narrower than the round one.
  auto extent = [](const MeshDescription& m, auto axis) {
    float low = 1e9f, high = -1e9f;
    for (const Xyz& v : m.vertices) low = std::min(low, axis(v)), high = std::max(high, axis(v));
    return std::pair{low, high};
  };
  const MeshDescription* round = mesh(plain, "Man.head");
  const MeshDescription* gaunt = mesh(villain, "Man.head");
  ASSERT_TRUE(round && gaunt);
  EXPECT_LT(extent(*gaunt, [](Xyz v) { return v.x; }).second,
            extent(*round, [](Xyz v) { return v.x; }).second);
  // The collar rides on the torso, stands behind the neck and rises past the
  // chin at the back, below the crown.
  const MeshDescription* collar = mesh(villain, "Man.collar");
  ASSERT_TRUE(collar);
  EXPECT_FALSE(mesh(plain, "Man.collar"));
  const auto [collar_low, collar_high] = extent(*collar, [](Xyz v) { return v.z; });
  EXPECT_GT(collar_high, 0.9f * 68);
  EXPECT_LT(collar_high, 68);
  EXPECT_GT(extent(*collar, [](Xyz v) { return v.y; }).second, 0);
  // Its two sides: as many faces turned outwards as towards the neck.
  int out = 0, in = 0;
  for (const MeshFace& f : collar->faces) {
    const Xyz& a = collar->vertices[f.a];
    const Xyz& b = collar->vertices[f.b];
    const Xyz& c = collar->vertices[f.c];
    const Xyz n = cross(sub(b, a), sub(c, a));
    const Xyz centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, 0};
    (n.x * centre.x + n.y * centre.y > 0 ? out : in)++;
  }
  EXPECT_EQ(out, in);
  // The coat's skirts reach down to the shins; trousers alone stop at the hips.
  EXPECT_LT(extent(*mesh(villain, "Man.pelvis"), [](Xyz v) { return v.z; }).first, 0.16f * 68);
  EXPECT_GT(extent(*mesh(plain, "Man.pelvis"), [](Xyz v) { return v.z; }).first, 0.4f * 68);
}

// His shots cut his long faces smaller. Each part must keep its surface:
// the same area, turned the same way, and no open edge that the whole part
// does not have (a crack opens where a face is cut along an edge and the
// face across it is not).
TEST(FigureShape, TheVillainsShotsCutHimWithoutACrack) {
  SceneDescription whole = stage(10);
  add_figure(whole, "Villain", villainous());
  const StoryScene shot = villain_scene2();
  struct Surface {
    double area = 0, open_edges = 0;
    Xyz facing;
  };
  auto surface = [](const MeshDescription& m) {
    Surface s;
    std::map<std::pair<uint16_t, uint16_t>, int> uses;
    for (const MeshFace& f : m.faces) {
      const Xyz n = cross(sub(m.vertices[f.b], m.vertices[f.a]), sub(m.vertices[f.c], m.vertices[f.a]));
      s.area += length(n) / 2;
      s.facing = add(s.facing, scaled(n, 0.5f));
      for (auto [a, b] : {std::pair{f.a, f.b}, std::pair{f.b, f.c}, std::pair{f.c, f.a}})
        ++uses[{std::min(a, b), std::max(a, b)}];
    }
    for (const auto& [edge, n] : uses)
      if (n == 1) s.open_edges += length(sub(m.vertices[edge.first], m.vertices[edge.second]));
    return s;
  };
  size_t cut = 0;
  for (const MeshDescription& part : whole.meshes) {
    SCOPED_TRACE(part.name);
    const auto in_shot = std::find_if(shot.description.meshes.begin(), shot.description.meshes.end(),
                                      [&](const MeshDescription& m) { return m.name == part.name; });
    ASSERT_NE(in_shot, shot.description.meshes.end());
    if (in_shot->faces.size() > part.faces.size()) ++cut;
    const Surface a = surface(part), b = surface(*in_shot);
    EXPECT_NEAR(b.area, a.area, 1e-4 * a.area);
    EXPECT_NEAR(b.open_edges, a.open_edges, 1e-3 * (a.open_edges + 1));
    expect_near(b.facing, a.facing, 1e-3f * float(a.area), "facing");
  }
  EXPECT_GT(cut, 0u);
}

// ---------------------------------------------------------------- faces

Xyz normal_of(const MeshDescription& m, const MeshFace& f) {
  return cross(sub(m.vertices[f.b], m.vertices[f.a]), sub(m.vertices[f.c], m.vertices[f.a]));
}

Xyz centre_of(const MeshDescription& m, const MeshFace& f) {
  const Xyz &a = m.vertices[f.a], &b = m.vertices[f.b], &c = m.vertices[f.c];
  return {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
}

// Whether a face of the mesh covers the point, seen along `axis` (a unit
// axis direction: the point and the faces projected on the plane across it).
bool covered(const MeshDescription& m, Xyz point, Xyz axis) {
  auto flat = [&](Xyz p) {
    // Two coordinates across the axis.
    if (std::abs(axis.z) > 0.5f) return std::pair<float, float>{p.x, p.y};
    if (std::abs(axis.y) > 0.5f) return std::pair<float, float>{p.x, p.z};
    return std::pair<float, float>{p.y, p.z};
  };
  const auto [px, py] = flat(point);
  for (const MeshFace& f : m.faces) {
    const auto [ax, ay] = flat(m.vertices[f.a]);
    const auto [bx, by] = flat(m.vertices[f.b]);
    const auto [cx, cy] = flat(m.vertices[f.c]);
    const float d1 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    const float d2 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
    const float d3 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
    const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    if (!(neg && pos)) return true;
  }
  return false;
}

// Which way the faces of each building part point, by a rule for the face's centre.
TEST(Buildings, FacesPointWhereTheySay) {
  struct Case {
    const char* what;
    std::function<void(MeshDescription&)> build;
    std::function<Xyz(Xyz centre)> facing;  // the direction wanted at a face's centre
  };
  const Case cases[] = {
      {"wall along +x faces +y",
       [](MeshDescription& m) {
         add_wall(m, {0, 0, 0}, {100, 0, 0}, 60, 20);
       },
       [](Xyz) {
         return Xyz{0, 1, 0};
       }},
      {"wall along -y faces +x",
       [](MeshDescription& m) {
         add_wall(m, {0, 50, 0}, {0, -50, 0}, 60, 20);
       },
       [](Xyz) {
         return Xyz{1, 0, 0};
       }},
      {"diagonal wall",
       [](MeshDescription& m) {
         add_wall(m, {0, 0, 0}, {30, 40, 0}, 60, 20, {{10, 20, 40}});
       },
       [](Xyz) {
         return Xyz{-0.8f, 0.6f, 0};
       }},
      {"floor", [](MeshDescription& m) { add_slab(m, 0, 0, 90, 50, 0, true, 20); },
       [](Xyz) {
         return Xyz{0, 0, 1};
       }},
      {"ceiling", [](MeshDescription& m) { add_slab(m, 0, 0, 90, 50, 80, false, 20); },
       [](Xyz) {
         return Xyz{0, 0, -1};
       }},
      {"vault", [](MeshDescription& m) { add_vault(m, -50, 50, 0, 120, 60, 8, 20, 30); },
       [](Xyz c) {
         return Xyz{-c.x, 0, 60 - c.z};
       }},
      {"block",
       [](MeshDescription& m) {
         add_block(m, {0, 0, 0}, {40, 30, 20}, 10);
       },
       [](Xyz c) {
         return Xyz{c.x - 20, c.y - 15, c.z - 10};
       }},
      {"room from within",
       [](MeshDescription& m) {
         add_block(m, {0, 0, 0}, {40, 30, 20}, 10, true);
       },
       [](Xyz c) {
         return Xyz{20 - c.x, 15 - c.y, 10 - c.z};
       }},
      {"column",
       [](MeshDescription& m) {
         add_column(m, {10, 10, 0}, 8, 100, 8, 20);
       },
       [](Xyz c) {
         return Xyz{c.x - 10, c.y - 10, c.z <= 7 ? c.z - 3.5f : c.z >= 95 ? c.z - 97.5f : 0};
       }},
      {"pyramid",
       [](MeshDescription& m) {
         add_stepped_pyramid(m, {0, 0, 0}, 100, 30, 50, 5, 20);
       },
       [](Xyz c) {
         return Xyz{c.x, c.y, c.z};
       }},
      {"gem", [](MeshDescription& m) { m = make_gem("Gem", 10, 8, "Gem"); },
       [](Xyz c) {
         return Xyz{c.x, c.y, c.z - 0.27f * 10};
       }},
      {"light cone", [](MeshDescription& m) { m = make_light_cone("Cone", 5, 30, 100, 12, "Light"); },
       [](Xyz c) {
         return Xyz{c.x, c.y, 0};
       }},
      {"door", [](MeshDescription& m) { m = make_door("Door", 40, 80, 4, "Wood"); },
       [](Xyz c) {
         return Xyz{c.x - 20, c.y, c.z - 40};
       }},
  };
  for (const Case& c : cases) {
    MeshDescription m;
    m.name = "part";
    c.build(m);
    ASSERT_FALSE(m.faces.empty()) << c.what;
    for (size_t i = 0; i < m.faces.size(); ++i) {
      const Xyz n = normal_of(m, m.faces[i]);
      ASSERT_GT(length(n), 0) << c.what << " face " << i << " has no area";
      EXPECT_GT(dot(n, c.facing(centre_of(m, m.faces[i]))), 0) << c.what << " face " << i;
    }
  }
}

// Nothing covers a point in a doorway (seen through the wall) or in the
// vault's opening (seen from below); the wall next to them is covered.
TEST(Buildings, OpeningsAreHoles) {
  struct Case {
    const char* what;
    std::function<void(MeshDescription&)> build;
    Xyz axis;
    std::vector<Xyz> open, solid;
  };
  const Case cases[] = {
      {"doorway",
       [](MeshDescription& m) {
         add_wall(m, {0, 0, 0}, {200, 0, 0}, 80, 25, {{60, 40, 60}});
       },
       {0, 1, 0},
       {{61, 0, 1}, {99, 0, 59}, {80, 0, 30}},
       {{59, 0, 30}, {101, 0, 30}, {80, 0, 61}, {150, 0, 79}}},
      {"two doorways in a thick wall",
       [](MeshDescription& m) {
         add_wall(m, {0, 0, 0}, {0, 200, 0}, 80, 25, {{20, 30, 50}, {120, 50, 80}}, 10);
       },
       {1, 0, 0},
       {{0, 21, 1}, {0, 49, 49}, {0, 121, 79}, {0, 169, 40}},
       {{0, 19, 10}, {0, 35, 51}, {0, 100, 40}, {0, 171, 40}}},
      {"oculus",
       [](MeshDescription& m) { add_vault(m, -50, 50, 0, 120, 60, 8, 20, 30); },
       {0, 0, 1},
       {{0, 60, 0}, {14, 46, 0}, {-14, 74, 0}},
       {{16, 60, 0}, {0, 44, 0}, {-40, 10, 0}}},
  };
  for (const Case& c : cases) {
    MeshDescription m;
    m.name = "part";
    c.build(m);
    for (Xyz p : c.open)
      EXPECT_FALSE(covered(m, p, c.axis)) << c.what << " at " << p.x << " " << p.y << " " << p.z;
    for (Xyz p : c.solid)
      EXPECT_TRUE(covered(m, p, c.axis)) << c.what << " at " << p.x << " " << p.y << " " << p.z;
  }
}

// Every face of a building part is mapped at the tile's scale, its cells no
// larger than a tile, and where faces of one plane (or of the vault's curve)
// meet, the mapping agrees: the texture runs on across cells and pieces.
TEST(Buildings, MappingRunsAtTheTileAcrossCells) {
  const float tile = 16;
  struct Case {
    const char* what;
    bool curved;  // faces of different directions meet smoothly
    std::function<void(MeshDescription&)> build;
  };
  const Case cases[] = {
      {"wall with a doorway", false,
       [&](MeshDescription& m) {
         add_wall(m, {10, 5, 0}, {130, 95, 0}, 70, tile, {{40, 30, 50}}, 8);
       }},
      {"floor", false, [&](MeshDescription& m) { add_slab(m, -45, -20, 77, 41, 0, true, tile); }},
      {"ceiling", false, [&](MeshDescription& m) { add_slab(m, -45, -20, 77, 41, 90, false, tile); }},
      {"vault with an opening", true,
       [&](MeshDescription& m) { add_vault(m, -50, 50, 0, 120, 6, 6, tile, 30); }},
      {"block", false,
       [&](MeshDescription& m) {
         add_block(m, {0, 0, 0}, {50, 37, 21}, tile);
       }},
      {"stepped pyramid", false,
       [&](MeshDescription& m) {
         add_stepped_pyramid(m, {5, -7, 0}, 100, 28, 40, 4, tile);
       }},
  };
  for (const Case& c : cases) {
    MeshDescription m;
    m.name = "part";
    c.build(m);
    ASSERT_EQ(m.mapping.size(), m.vertices.size()) << c.what;
    std::map<std::array<long, 6>, MapUv> seen;
    for (size_t i = 0; i < m.faces.size(); ++i) {
      const MeshFace& f = m.faces[i];
      const uint16_t corner[3] = {f.a, f.b, f.c};
      Xyz n = normal_of(m, f);
      n = {n.x / length(n), n.y / length(n), n.z / length(n)};
      for (int e = 0; e < 3; ++e) {
        const uint16_t p = corner[e], q = corner[(e + 1) % 3];
        const Xyz along = sub(m.vertices[q], m.vertices[p]);
        const float du = m.mapping[q].u - m.mapping[p].u, dv = m.mapping[q].v - m.mapping[p].v;
        // Arcs are a little longer than their chords.
        EXPECT_NEAR(std::sqrt(du * du + dv * dv) * tile, length(along), 0.02f * length(along) + 1e-3f)
            << c.what << " face " << i << " edge " << e;
        EXPECT_LE(std::max(std::abs(du), std::abs(dv)), 1.0f + 1e-3f) << c.what << " face " << i;
        const Xyz v = m.vertices[p];
        const std::array<long, 6> key = {std::lround(v.x * 100),
                                         std::lround(v.y * 100),
                                         std::lround(v.z * 100),
                                         c.curved ? 0 : std::lround(n.x * 10),
                                         c.curved ? 0 : std::lround(n.y * 10),
                                         c.curved ? 0 : std::lround(n.z * 10)};
        const auto [it, fresh] = seen.emplace(key, m.mapping[p]);
        if (!fresh) {
          EXPECT_NEAR(it->second.u, m.mapping[p].u, 1e-4f)
              << c.what << " at " << v.x << " " << v.y << " " << v.z;
          EXPECT_NEAR(it->second.v, m.mapping[p].v, 1e-4f)
              << c.what << " at " << v.x << " " << v.y << " " << v.z;
        }
      }
    }
  }
}

// Seen from the front, a wall's mapping grows to the right (pictures and
// lettering not mirrored) and upwards.
TEST(Buildings, WallMappingReadsFromTheFront) {
  for (Xyz to : {Xyz{100, 0, 0}, Xyz{0, 100, 0}, Xyz{-60, -80, 0}}) {
    MeshDescription m;
    m.name = "wall";
    add_wall(m, {0, 0, 0}, to, 50, 10);
    const Xyz d{to.x / 100, to.y / 100, 0};
    const Xyz front{-d.y, d.x, 0};
    const Xyz right = cross(Xyz{-front.x, -front.y, 0}, Xyz{0, 0, 1});  // the viewer's right, looking at it
    for (const MeshFace& f : m.faces) {
      const Xyz a = m.vertices[f.a], b = m.vertices[f.b], c = m.vertices[f.c];
      const MapUv ua = m.mapping[f.a], ub = m.mapping[f.b], uc = m.mapping[f.c];
      // Solve for the mapping's growth along `right` and up over the face.
      const float e1r = dot(sub(b, a), right), e1z = b.z - a.z, e2r = dot(sub(c, a), right), e2z = c.z - a.z;
      const float det = e1r * e2z - e1z * e2r;
      ASSERT_NE(det, 0);
      const float du_dr = ((ub.u - ua.u) * e2z - (uc.u - ua.u) * e1z) / det;
      const float dv_dz = (e1r * (uc.v - ua.v) - e2r * (ub.v - ua.v)) / det;
      EXPECT_NEAR(du_dr, 0.1f, 1e-3f);
      EXPECT_NEAR(dv_dz, 0.1f, 1e-3f);
    }
  }
}

// The column's shaft is mapped once around: u from 0 to 1 with the seam's
// vertices doubled, so no face of it spans the jump back to 0.
TEST(Buildings, ColumnShaftIsMappedOnceAround) {
  MeshDescription m;
  m.name = "column";
  const float radius = 8;
  add_column(m, {30, -20, 5}, radius, 100, 8, 20);
  float low = 1, high = 0;
  size_t shaft_faces = 0;
  for (const MeshFace& f : m.faces) {
    const uint16_t corner[3] = {f.a, f.b, f.c};
    bool shaft = true;
    float u0 = 1e9f, u1 = -1e9f;
    for (uint16_t i : corner) {
      const Xyz v = m.vertices[i];
      shaft = shaft && std::hypot(v.x - 30, v.y + 20) <= radius + 1e-3f && v.z > 12 && v.z < 89;
      u0 = std::min(u0, m.mapping[i].u), u1 = std::max(u1, m.mapping[i].u);
    }
    if (!shaft) continue;
    ++shaft_faces;
    EXPECT_LE(u1 - u0, 1.0f / 16 + 1e-4f);
    low = std::min(low, u0), high = std::max(high, u1);
  }
  EXPECT_GT(shaft_faces, 0u);
  EXPECT_NEAR(low, 0, 1e-4f);
  EXPECT_NEAR(high, 1, 1e-4f);
}

// Merged parts keep their faces on their own corners.
TEST(Buildings, MergeKeepsFacesOnTheirVertices) {
  MeshDescription walls;
  walls.name = "walls";
  add_wall(walls, {0, 0, 0}, {50, 0, 0}, 30, 10);
  MeshDescription before = walls;
  MeshDescription door = make_door("Door", 20, 40, 3, "Wood");
  move_mesh(door, {5, 5, 0});
  MeshDescription unmapped;
  unmapped.name = "bare";
  unmapped.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  unmapped.faces = {{0, 1, 2, 7, 1}};
  merge_mesh(walls, door);
  merge_mesh(walls, unmapped);
  ASSERT_EQ(walls.vertices.size(), before.vertices.size() + door.vertices.size() + 3);
  ASSERT_EQ(walls.mapping.size(), walls.vertices.size());
  ASSERT_EQ(walls.faces.size(), before.faces.size() + door.faces.size() + 1);
  auto same_face = [](const MeshDescription& a, const MeshFace& fa, const MeshDescription& b,
                      const MeshFace& fb) {
    const uint16_t ia[3] = {fa.a, fa.b, fa.c}, ib[3] = {fb.a, fb.b, fb.c};
    for (int k = 0; k < 3; ++k) {
      if (length(sub(a.vertices[ia[k]], b.vertices[ib[k]])) > 1e-6f) return false;
      if (!b.mapping.empty() &&
          (a.mapping[ia[k]].u != b.mapping[ib[k]].u || a.mapping[ia[k]].v != b.mapping[ib[k]].v))
        return false;
    }
    return true;
  };
  for (size_t i = 0; i < before.faces.size(); ++i)
    EXPECT_TRUE(same_face(walls, walls.faces[i], before, before.faces[i]));
  for (size_t i = 0; i < door.faces.size(); ++i)
    EXPECT_TRUE(same_face(walls, walls.faces[before.faces.size() + i], door, door.faces[i]));
  EXPECT_TRUE(same_face(walls, walls.faces.back(), unmapped, unmapped.faces[0]));
  EXPECT_EQ(walls.name, "walls");
}

// The light cone's mapping: v 1 at the lamp (top), 0 at the floor.
TEST(Props, LightConeMapsTheLightDownwards) {
  const MeshDescription cone = make_light_cone("Cone", 5, 30, 100, 12, "Light");
  for (size_t i = 0; i < cone.vertices.size(); ++i)
    EXPECT_NEAR(cone.mapping[i].v, cone.vertices[i].z / 100, 1e-4f);
  float top = 0, bottom = 0;
  for (const Xyz& v : cone.vertices) {
    const float r = std::hypot(v.x, v.y);
    if (v.z > 99) top = std::max(top, r);
    if (v.z < 1) bottom = std::max(bottom, r);
  }
  EXPECT_NEAR(top, 5, 1e-3f);
  EXPECT_NEAR(bottom, 30, 1e-3f);
}

// Each facet of the gem takes its own part of the picture.
TEST(Props, GemFacetsMapToDifferentParts) {
  const MeshDescription gem = make_gem("Gem", 10, 8, "Gem");
  std::map<std::pair<int, int>, int> cells;
  for (const MeshFace& f : gem.faces) {
    const MapUv& a = gem.mapping[f.a];
    const MapUv& b = gem.mapping[f.b];
    const MapUv& c = gem.mapping[f.c];
    ++cells[{int((a.u + b.u + c.u) / 3 * 8), int((a.v + b.v + c.v) / 3 * 8)}];
  }
  EXPECT_GE(cells.size(), gem.faces.size() / 2);
  float low = 1e9f, high = -1e9f;
  for (const Xyz& v : gem.vertices) low = std::min(low, v.z), high = std::max(high, v.z);
  EXPECT_NEAR(high - low, 13, 1.5f);
}

// ---------------------------------------------------------------- control rooms

const std::vector<Xyz> room_plan{{-100, -150, 0}, {100, -150, 0}, {100, 40, 0},
                                 {50, 80, 0},     {-50, 80, 0},   {-100, 40, 0}};

ControlRoomStyle room_style() {
  ControlRoomStyle style;
  style.wall = atlas_pixels(0, 0, 128, 128);
  style.floor = atlas_pixels(0, 128, 128, 256);
  style.ceiling = atlas_pixels(128, 128, 256, 192);
  style.bay = 120;
  style.floor_tile = 50;
  style.ceiling_tile = 60;
  style.cell = 40;
  return style;
}

// A room faces into itself everywhere (so drawn unsorted from inside it no
// face hides another), and the furniture faces out of itself.
TEST(Controls, RoomFacesInAndFurnitureFacesOut) {
  struct Case {
    const char* what;
    MeshDescription mesh;
    std::function<Xyz(Xyz centre)> facing;
  };
  MeshDescription room;
  room.name = "room";
  add_control_room(room, room_plan, 140, room_style());
  const AtlasPart part = atlas_pixels(0, 0, 64, 64);
  MeshDescription dais;
  dais.name = "dais";
  add_dais(dais, -50, 50, 100, 170, 22, 70, part, 25, 25);
  MeshDescription lamps;
  lamps.name = "lamps";
  add_lamps(lamps, {{0, 79, 100}, {-30, 79, 40}}, {0, -1, 0}, 4, part);
  const Case cases[] = {
      {"room", room,
       [](Xyz c) {
         return Xyz{-c.x, -35 - c.y, 70 - c.z};
       }},
      {"desk", make_console_desk("desk", ConsoleDesk{}, "M", {part, part, part, part, part}),
       [](Xyz c) {
         return Xyz{c.x, c.y, c.z - 18};
       }},
      // One convex solid: every face looks away from a point inside it.
      {"dais", dais,
       [](Xyz c) {
         return Xyz{c.x, c.y - 140, c.z - 8};
       }},
      {"screen", make_screen("screen", {10, 20, 60}, {0.6f, -0.8f, 0}, 30, 15, part, "M"),
       [](Xyz) {
         return Xyz{0.6f, -0.8f, 0};
       }},
      {"lamps", lamps,
       [](Xyz) {
         return Xyz{0, -1, 0};
       }},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.mesh.faces.empty()) << c.what;
    EXPECT_EQ(c.mesh.mapping.size(), c.mesh.vertices.size()) << c.what;
    for (size_t i = 0; i < c.mesh.faces.size(); ++i) {
      const Xyz n = normal_of(c.mesh, c.mesh.faces[i]);
      ASSERT_GT(length(n), 0) << c.what << " face " << i << " has no area";
      EXPECT_GT(dot(n, c.facing(centre_of(c.mesh, c.mesh.faces[i]))), 0) << c.what << " face " << i;
    }
  }
  // The room covers its plan: its floor's faces add up to the plan's area.
  float floor_area = 0;
  for (const MeshFace& f : room.faces)
    if (centre_of(room, f).z == 0) floor_area += length(normal_of(room, f)) / 2;
  EXPECT_NEAR(floor_area, 200 * 190 + 200 * 40 - 2 * 50 * 40 / 2.0f, 1);
  // The shell and the floor built apart are the room, the floor all on the ground.
  MeshDescription shell, floor;
  shell.name = "shell";
  floor.name = "floor";
  add_control_room(shell, room_plan, 140, room_style(), RoomParts::shell);
  add_control_room(floor, room_plan, 140, room_style(), RoomParts::floor);
  EXPECT_EQ(shell.faces.size() + floor.faces.size(), room.faces.size());
  for (const Xyz& v : floor.vertices) EXPECT_EQ(v.z, 0);
  // The dais's sides stop at the ramp's slope: nothing pokes out above it.
  for (const Xyz& v : dais.vertices)
    EXPECT_LE(v.z, 22 * std::clamp((v.y - 30) / 70, 0.0f, 1.0f) + 1e-3f) << v.y;
  MeshDescription bent;
  bent.name = "bent";
  EXPECT_THROW(add_control_room(bent, {{0, 0, 0}, {100, 0, 0}, {50, 10, 0}, {50, 100, 0}}, 100, room_style()),
               std::invalid_argument);
}

// Every face takes its picture from one part of the atlas, so the parts can
// share a picture: the walls' bays, the floor's tiles, the ceiling's.
TEST(Controls, FacesKeepToTheirPartOfTheAtlas) {
  MeshDescription room;
  room.name = "room";
  const ControlRoomStyle style = room_style();
  add_control_room(room, room_plan, 140, style);
  auto inside = [](const AtlasPart& p, MapUv uv) {
    return uv.u >= p.u0 - 1e-4f && uv.u <= p.u1 + 1e-4f && uv.v >= p.v0 - 1e-4f && uv.v <= p.v1 + 1e-4f;
  };
  for (size_t i = 0; i < room.faces.size(); ++i) {
    const MeshFace& f = room.faces[i];
    const float z = centre_of(room, f).z;
    const AtlasPart& part = z == 0 ? style.floor : z == 140 ? style.ceiling : style.wall;
    for (uint16_t k : {f.a, f.b, f.c}) EXPECT_TRUE(inside(part, room.mapping[k])) << "face " << i;
  }
  // A wall's picture stands upright: v climbs with the height, from the
  // part's foot at the floor to its top at the ceiling.
  for (const MeshFace& f : room.faces) {
    const Xyz c = centre_of(room, f);
    if (c.z == 0 || c.z == 140) continue;
    for (uint16_t k : {f.a, f.b, f.c})
      EXPECT_NEAR(room.mapping[k].v,
                  style.wall.v0 + (style.wall.v1 - style.wall.v0) * room.vertices[k].z / 140, 1e-4f);
  }
  // The dais's cells keep to their tiles, so its mapping keeps to its part.
  MeshDescription dais;
  dais.name = "dais";
  const AtlasPart plate = atlas_pixels(64, 64, 128, 128);
  add_dais(dais, -50, 50, 100, 170, 22, 70, plate, 25, 25);
  for (const MapUv& uv : dais.mapping)
    EXPECT_TRUE(inside(plate, uv)) << "the dais at " << uv.u << ", " << uv.v;
  const MeshDescription cradle =
      make_gem_cradle("cradle", 40, 6, 3, "M", atlas_pixels(0, 0, 64, 64), atlas_pixels(64, 0, 128, 64));
  for (const MapUv& uv : cradle.mapping)
    EXPECT_TRUE(inside(atlas_pixels(0, 0, 64, 64), uv) || inside(atlas_pixels(64, 0, 128, 64), uv));
  const Xyz stone = gem_cradle_stone(40, 6);
  float top = 0;
  for (const Xyz& v : cradle.vertices) top = std::max(top, v.z);
  EXPECT_GT(top, stone.z) << "the claws curl up round the stone";
}

}  // namespace
