// "bridge.3ds": the chasm at dusk. Orsk comes to the edge and looks across
// at a rope bridge; he steps on and crosses; halfway a plank breaks under
// him and falls into the depth; he reaches the far side, the villain's
// tower ahead.
//
// How the show draws it decides the modelling. The ground far below (with
// the sky's walls round the world, its last faces, so drawn first), the far
// cliff and the near cliff are drawn in that order before everything else,
// unsorted: each cliff is a level top and one vertical face meeting at a
// straight edge (no face of one can hide another), and every camera stands
// on or over the chasm between them, so the near cliff can only cover the
// far one and the ground, and the far one only the ground. The bridge, Orsk
// and the tower are sorted and painted over them.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/kit/modelling_kit.h"
#include "content/kit/palette_kit.h"
#include "content/story/bridge/bridge_pictures.h"
#include "content/story/bridge_kit.h"
#include "content/story/figure_kit.h"
#include "content/story/story_scenes.h"

namespace {

// Frames of the story. The show plays 0..385, then the villain's second
// shot, then 445..745: frames 385..445 are never seen.
constexpr uint32_t last_frame = 745;
constexpr uint32_t steps_on = 250;      // Camera02: Orsk steps onto the bridge
constexpr uint32_t second_range = 445;  // Camera03: halfway across
constexpr uint32_t cracks = 472;        // the plank breaks
constexpr uint32_t lands = 528;         // and hits the floor of the chasm
constexpr uint32_t far_side = 590;      // Camera04: he reaches the far side

// The chasm runs along x; the bridge spans it along +y, its near end at the
// origin.
constexpr float gap = 360;        // from the near cliff's edge to the far one's
constexpr float depth = 700;      // to the floor of the chasm
constexpr float world = 5000;     // the sky's walls stand this far out
constexpr float rock_tile = 300;  // one picture of cliff along the face
constexpr float plateau_tile =
    250;  // the plateau's picture deep: its rows are few, so the ground is cut coarse
const RopeBridge span{{0, 0, 0}, gap, 26, 42, 24, 30};
constexpr int broken_plank = 13;  // just past the middle, where Orsk stands
const Xyz tower_at{0, 1150, 0};

const char* const rock_material = "Rock";
const char* const land_material = "Land";
const char* const wood_material = "Wood";
const char* const orsk_material = "Orsk";

const Xyz east{1, 0, 0}, west{-1, 0, 0}, north{0, 1, 0}, south{0, -1, 0}, up{0, 0, 1};

MeshDescription empty_mesh(const std::string& name, const std::string& material) {
  MeshDescription m;
  m.name = name;
  m.material = material;
  return m;
}

// The floor of the chasm, then the sky's four walls from the foot of the
// world up: listed last, so drawn first.
MeshDescription ground() {
  MeshDescription m = empty_mesh("Ground,prs", land_material);
  add_tiled_sheet(m, {-world, 0, -depth}, east, north, 2 * world, gap, rock_tile, gap / 2, bridge::floor_part,
                  4);
  constexpr float sky_height = 7400, sky_repeat = 1500;  // high enough to fill the view looking up
  const Xyz corners[] = {
      {-world, world, -depth}, {world, world, -depth}, {world, -world, -depth}, {-world, -world, -depth}};
  const Xyz alongs[] = {east, south, west, north};
  for (int i = 0; i < 4; ++i)
    add_tiled_sheet(m, corners[i], alongs[i], up, 2 * world, sky_height, sky_repeat, sky_height,
                    bridge::sky_part, 2);
  return m;
}

// A cliff: its level top from the edge at y = edge back to the sky's wall,
// and its face dropping from the edge to the floor, facing across the
// chasm (`toward` +1: +y).
MeshDescription cliff(const std::string& name, float edge, float toward) {
  MeshDescription m = empty_mesh(name, rock_material);
  if (toward > 0) {
    add_tiled_sheet(m, {world, edge, -depth}, west, up, 2 * world, depth, rock_tile, depth,
                    bridge::cliff_face_part);
    add_tiled_sheet(m, {-world, -world, 0}, east, north, 2 * world, world + edge, rock_tile, plateau_tile,
                    bridge::plateau_part, 8);
  } else {
    add_tiled_sheet(m, {-world, edge, -depth}, east, up, 2 * world, depth, rock_tile, depth,
                    bridge::cliff_face_part);
    add_tiled_sheet(m, {-world, edge, 0}, east, north, 2 * world, world - edge, rock_tile, plateau_tile,
                    bridge::plateau_part, 8);
  }
  return m;
}

// ---------------------------------------------------------------------------
// Keyframer helpers.

MeshDescription& mesh_named(SceneDescription& d, const std::string& name) {
  for (MeshDescription& m : d.meshes)
    if (m.name == name) return m;
  throw std::invalid_argument("no mesh " + name);
}

struct Shot {
  uint32_t frame;
  Xyz eye, target;
};

void add_camera(SceneDescription& d, const std::string& name, const std::vector<Shot>& path) {
  d.cameras.push_back({name, path.front().eye, path.front().target, 0, 28});
  const uint16_t camera = add_node(d, NodeKind::camera, name);
  const uint16_t target = add_node(d, NodeKind::camera_target, name);
  TrackDescription<Xyz> eye, look;
  for (const Shot& s : path) {
    eye.keys.push_back({s.frame, {}, s.eye});
    look.keys.push_back({s.frame, {}, s.target});
  }
  node(d, camera).position = eye;
  node(d, target).position = look;
  // The reader's stock field of view for a 28 mm lens, on every camera, so
  // the show sets each camera's own projection at the cut.
  const float fov = 76.3636398f;
  node(d, camera).fov = TrackDescription<float>{false, {{0, {}, fov}, {last_frame, {}, fov}}};
}

// The bridge sways about the line through its ends: degrees at frame f,
// the keys a loop of `sway_period` frames.
constexpr uint32_t sway_period = 240;
constexpr float sway_degrees = 6;
float sway_at(uint32_t f) {
  return sway_degrees * std::sin(2 * 3.14159265f * static_cast<float>(f % sway_period) / sway_period);
}

// Where the sway carries a point of the still bridge. The show turns a node
// by the inverse of the orientation its keys hold.
Xyz swayed(Xyz p, uint32_t f) {
  const float a = sway_at(f) * 3.14159265f / 180;
  return {p.x * std::cos(a) - p.z * std::sin(a), p.y, p.x * std::sin(a) + p.z * std::cos(a)};
}

// Orsk's figure in the chasm's pictures: clothes and skin from one atlas,
// the staff in the wood's.
void dress(SceneDescription& d, const Figure& f) {
  auto remap = [](MeshDescription& m, const UvPart& p) {
    for (MapUv& uv : m.mapping) uv = {p.u0 + (p.u1 - p.u0) * uv.u, p.v0 + (p.v1 - p.v0) * uv.v};
  };
  std::vector<std::string> names(f.meshes.begin(), f.meshes.end());
  names.insert(names.end(), f.extra_meshes.begin(), f.extra_meshes.end());
  for (const std::string& name : names) {
    MeshDescription& m = mesh_named(d, name);
    if (name == f.prefix + ".staff") {
      m.material = wood_material;
      for (MapUv& uv : m.mapping) uv.u *= 4;  // the kit maps the staff u 0..0.25
      remap(m, bridge::staff_part);
    } else if (name == f.prefix + ".head" || name == f.prefix + ".hand_l" || name == f.prefix + ".hand_r") {
      remap(m, bridge::orsk_skin_part);
    } else {
      remap(m, bridge::orsk_cloth_part);
    }
  }
}

// Puts walking keys on the swaying deck where they fall on it, and keeps
// the staff arm steady so the staff stays upright.
std::vector<FigureKey> on_the_bridge(std::vector<FigureKey> keys) {
  for (FigureKey& k : keys) {
    k.pose.arm_forward[side_right] *= 0.3f;
    const float t = (k.at.y - span.near_end.y) / span.length;
    if (t <= 0 || t >= 1) continue;
    const Xyz deck = swayed(deck_point(span, t), k.frame);
    k.at = {deck.x, deck.y, deck.z};
  }
  return keys;
}

SceneDescription describe() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = last_frame;
  d.materials = {{land_material, "brland.gif", ""},
                 {rock_material, "brrock.gif", ""},
                 {wood_material, "brwood.gif", ""},
                 {orsk_material, "brorsk.gif", ""}};

  // The cameras first: Camera01 is the one the scene starts with.
  // 0..249: from behind, Orsk walks to the edge; the view rises over his
  // shoulder to the bridge, the chasm and the far cliff.
  add_camera(d, "Camera01",
             {{0, {-70, -430, 115}, {0, -180, 30}},
              {120, {-55, -260, 95}, {0, 60, 0}},
              {250, {-45, -120, 80}, {0, 320, -10}}});
  // 250..385: from over the chasm, he steps on and comes on towards us.
  add_camera(d, "Camera02",
             {{steps_on, {60, 230, 40}, {0, 0, 20}},
              {385, {55, 250, 30}, {0, 90, 0}},
              {second_range, {55, 250, 30}, {0, 90, 0}}});
  // 445..589: beside the bridge in the chasm; the plank breaks, the view
  // follows it down and comes back up to Orsk stepping over the gap.
  const Xyz plank_seen{0, gap * (broken_plank + 0.5f) / span.planks, -span.sag};
  add_camera(d, "Camera03",
             {{second_range, {-200, 100, -5}, {0, 180, -25}},
              {cracks + 6, {-160, 120, -10}, {0, 195, -35}},
              {cracks + 24, {-150, 130, -20}, {0, 200, -200}},
              {lands, {-150, 140, -30}, {0, 205, -560}},
              {lands + 17, {-150, 160, -25}, {0, 215, -60}},
              {far_side, {-160, 200, -10}, add(plank_seen, {0, 90, 5})}});
  // 590..745: behind him as he steps off onto the far side; the tower ahead.
  add_camera(d, "Camera04",
             {{far_side, {-40, 200, 50}, {0, 500, 40}},
              {680, {-30, 280, 60}, {0, 700, 90}},
              {last_frame, {-20, 320, 62}, tower_at}});

  // The background, in the order the show draws it.
  d.meshes.push_back(ground());
  d.meshes.push_back(cliff("Cliff2,prs", gap, -1));
  d.meshes.push_back(cliff("Cliff1,prs", 0, 1));
  for (const char* name : {"Ground,prs", "Cliff2,prs", "Cliff1,prs"}) place_mesh(d, name);

  // The bridge: the planks sway on their node, the ropes and the plank that
  // breaks ride on it.
  d.meshes.push_back(make_planks("Planks", span, wood_material, bridge::plank_part, broken_plank));
  d.meshes.push_back(make_bridge_ropes("Ropes", span, wood_material, bridge::rope_part, bridge::plank_part));
  Xyz plank_centre;
  d.meshes.push_back(
      make_plank("Plank", span, broken_plank, wood_material, bridge::plank_part, plank_centre));
  const uint16_t deck = place_mesh(d, "Planks");
  TrackDescription<AxisAngle> sway{true, {}};
  for (uint32_t f = 0; f <= sway_period; f += sway_period / 4)
    sway.keys.push_back({f, {}, {sway_at(f) * 3.14159265f / 180, {0, 1, 0}}});
  node(d, deck).rotation = sway;
  place_mesh(d, "Ropes", {}, static_cast<int16_t>(deck));
  // The plank cracks, drops and tumbles, and lies on the chasm's floor.
  const uint16_t plank = place_mesh(d, "Plank", plank_centre, static_cast<int16_t>(deck));
  const float fallen = -depth - plank_centre.z + 1;
  node(d, plank).position =
      TrackDescription<Xyz>{false,
                            {{0, {}, plank_centre},
                             {cracks, {}, plank_centre},
                             {cracks + 6, {}, add(plank_centre, {0, 0, -6})},
                             {cracks + 30, {}, add(plank_centre, {4, 6, fallen * 0.3f})},
                             {lands, {}, add(plank_centre, {10, 14, fallen})},
                             {last_frame, {}, add(plank_centre, {10, 14, fallen})}}};
  node(d, plank).rotation = TrackDescription<AxisAngle>{false,
                                                        {{0, {}, {0, {1, 0, 0}}},
                                                         {cracks, {}, {0, {1, 0, 0}}},
                                                         {cracks + 6, {}, {0.3f, {1, 0, 0}}},
                                                         {cracks + 30, {}, {2.2f, {1, 0, 0}}},
                                                         {lands, {}, {3.14159265f, {1, 0, 0}}},
                                                         {last_frame, {}, {3.14159265f, {1, 0, 0}}}}};

  // The villain's tower on the far plateau.
  d.meshes.push_back(
      make_tower("Tower", tower_at, 70, 330, 120, wood_material, bridge::tower_part, bridge::roof_part));
  // Hidden while the view is down in the chasm, where the far cliff would
  // stand in front of it.
  node(d, place_mesh(d, "Tower")).hide = HideTrack{false, {second_range, far_side}};

  // Orsk, as he set out from the hall, his staff in his right hand.
  const FigureLook hero{orsk_material, orsk_material, 64, 1.3f, false, false, true};
  const Figure orsk = add_figure(d, "Orsk", hero);
  dress(d, orsk);
  {
    Pose ready;
    ready.arm_forward = {10, 0};
    ready.elbow = {20, 0};
    ready.arm_out = {-12, 6};
    Pose gazing = ready;  // looking out across the chasm
    gazing.head_nod = -6;
    Pose left = gazing, right = gazing;
    left.head_turn = 25;
    right.head_turn = -20;
    Pose wary = ready;  // eyes on the planks
    wary.head_nod = 22;
    wary.lean = 6;
    Pose startled = ready;  // the plank gives: he rocks back, the free arm out
    startled.lean = -10;
    startled.head_nod = 35;
    startled.arm_out = {-45, 6};
    startled.elbow = {40, 0};
    Pose looking_up = ready;  // at the tower
    looking_up.head_nod = -14;

    const float across = 180;  // facing +y, over the chasm
    const Xyz start{-40, -300, 0}, edge{0, -24, 0};
    std::vector<FigureKey> keys = walk_keys(10, 150, start, edge, 40, ready);
    keys.push_back({170, edge, across, gazing});
    keys.push_back({190, edge, across, left});
    keys.push_back({215, edge, across, right});
    keys.push_back({232, edge, across, gazing});
    const Xyz before_gap{0, gap * broken_plank / span.planks - 8, 0};
    for (const FigureKey& k : walk_keys(235, cracks - 2, edge, before_gap, 36, wary)) keys.push_back(k);
    keys.push_back({cracks + 4, before_gap, across, startled});
    keys.push_back({cracks + 20, before_gap, across, startled});
    keys.push_back({cracks + 40, before_gap, across, wary});
    const Xyz arrived{0, gap + 90, 0};
    for (const FigureKey& k : walk_keys(lands, 690, before_gap, arrived, 40, ready)) keys.push_back(k);
    keys.push_back({705, arrived, across, looking_up});
    keys.push_back({last_frame, arrived, across, looking_up});
    animate_figure(d, orsk, on_the_bridge(keys));
  }
  return d;
}

}  // namespace

StoryScene bridge_scene() {
  StoryScene s;
  s.file = "bridge.3ds";
  s.description = describe();
  s.bytes = write_3ds(s.description);
  s.textures = {{"brland.gif", write_gif(bridge::land_picture())},
                {"brrock.gif", write_gif(bridge::rock_picture())},
                {"brwood.gif", write_gif(bridge::wood_picture())},
                {"brorsk.gif", write_gif(bridge::orsk_picture())}};
  s.palette = six_bit_palette(bridge::palette());
  return s;
}
