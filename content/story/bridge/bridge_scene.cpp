// "bridge.3ds": the chasm at dusk. Orsk comes to the edge and looks across
// at a rope bridge; he steps on and crosses; halfway a plank breaks under
// him and falls into the depth; he reaches the far side, the villain's
// tower ahead.
//
// How the show draws it decides the modelling. The ground far below (with
// the sky's dome round the world, its last faces, so drawn first), the far
// cliff and the near cliff are drawn in that order before everything else,
// unsorted: each cliff is a level top and one vertical face meeting at a
// straight edge (the far one also walls off the chasm's two ends, far off
// in the mist), so no face of one can hide another, and every camera stands
// on or over the chasm between them, so the near cliff can only cover the
// far one and the ground, and the far one only the ground. The bridge, Orsk
// and the tower are sorted and painted over them.
#include <cmath>
#include <iterator>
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
constexpr uint32_t drops = cracks + 6;  // gives way and falls
constexpr uint32_t lands = 552;         // and hits the floor of the chasm
constexpr uint32_t steps_over = 540;    // Orsk steps over the gap and walks on
constexpr uint32_t far_side = 590;      // Camera04: he reaches the far side

// The chasm runs along x; the bridge spans it along +y, its near end at the
// origin.
constexpr float gap = 360;                    // from the near cliff's edge to the far one's
constexpr float depth = bridge::chasm_depth;  // to the floor of the chasm
constexpr float reach = 7200;                 // the chasm and the plateaus run on this far along x
constexpr float back = 5000;                  // and the plateaus this far back from the edges
constexpr float sky_radius = 9500;            // round every sheet, so it lies behind them all
// Cells of 2400 units along x on every sheet of the background (eight
// pictures of the ground, four of the faces), a whole number of them from
// one end to the other, so the sheets meet vertex for vertex whichever end
// they start from.
constexpr int tiles_per_cell = 8, face_tiles_per_cell = 4;
static_assert(bridge::ground_tile * tiles_per_cell == bridge::face_tile * face_tiles_per_cell);
static_assert(static_cast<int>(2 * reach) % static_cast<int>(bridge::ground_tile * tiles_per_cell) == 0);
constexpr float plateau_tile = 150;  // the plateau's picture deep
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

// The floor of the chasm, one picture across with the stream down its
// middle, then the sky's dome round the whole world: listed last, so drawn
// first.
MeshDescription ground() {
  MeshDescription m = empty_mesh("Ground,prs", land_material);
  add_tiled_sheet(m, {reach, gap, -depth}, west, south, 2 * reach, gap, bridge::ground_tile, gap,
                  bridge::floor_part, tiles_per_cell);
  add_dome(m, {0, gap / 2, 0}, sky_radius, bridge::sky_rings, static_cast<int>(std::size(bridge::sky_rings)),
           32, 4, bridge::sky_part);
  return m;
}

// A face from the foot up to the lip at `lip`, `length` along `along`, in
// the upper and the lower part of the rock.
void add_cliff_face(MeshDescription& m, Xyz lip, Xyz along, float length, int cell_tiles) {
  const float upper = bridge::upper_face_depth, tile = bridge::face_tile;
  add_tiled_sheet(m, add(lip, {0, 0, -upper}), along, up, length, upper, tile, upper, bridge::upper_face_part,
                  cell_tiles);
  add_tiled_sheet(m, add(lip, {0, 0, -depth}), along, up, length, depth - upper, tile, depth - upper,
                  bridge::lower_face_part, cell_tiles);
}

// A cliff: its face dropping from the edge at y = edge to the floor, facing
// across the chasm (`toward` +1: +y), and its level top from the edge back.
// The face's top and the plateau's edge are the same row of points (no
// crack between them). The far cliff also closes the chasm's two ends far
// off in the mist: seen from the near side those walls stand behind the
// near cliff, and from inside the chasm no face of the far cliff covers
// another.
MeshDescription cliff(const std::string& name, float edge, float toward) {
  MeshDescription m = empty_mesh(name, rock_material);
  const Xyz along = toward > 0 ? west : east, away = toward > 0 ? south : north;
  const float start = toward > 0 ? reach : -reach;
  add_cliff_face(m, {start, edge, 0}, along, 2 * reach, face_tiles_per_cell);
  add_tiled_sheet(m, {start, edge, 0}, along, away, 2 * reach, back, bridge::ground_tile, plateau_tile,
                  bridge::plateau_part, tiles_per_cell);
  if (toward < 0) {
    add_cliff_face(m, {reach, gap, 0}, south, gap, 1);
    add_cliff_face(m, {-reach, 0, 0}, north, gap, 1);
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

// And back: the point of the still bridge that the sway carries to `p`.
Xyz unswayed(Xyz p, uint32_t f) {
  const float a = sway_at(f) * 3.14159265f / 180;
  return {p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)};
}

// Where the broken plank's centre is at frame f: in its place until it
// cracks, a dip as it gives way, then a fall gathering speed to the floor,
// drifting a little.
Xyz plank_fall_at(Xyz centre, uint32_t f) {
  if (f <= cracks) return swayed(centre, f);
  const Xyz cracked = swayed(centre, cracks);
  if (f <= drops) return add(cracked, {0, 0, -4.0f * static_cast<float>(f - cracks) / (drops - cracks)});
  const float s = std::min(1.0f, static_cast<float>(f - drops) / (lands - drops));
  const float drop = depth + cracked.z - 4 - 2;  // resting on its side's half thickness
  return add(cracked, {18 * s, 22 * s, -4 - drop * std::pow(s, 1.7f)});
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

  Xyz plank_centre;
  MeshDescription broken = make_plank("Plank", span, broken_plank, wood_material, bridge::plank_part,
                                      plank_centre, &bridge::split_plank_part);
  auto fall_at = [&](uint32_t f) { return plank_fall_at(plank_centre, f); };

  // The cameras first: Camera01 is the one the scene starts with.
  // 0..249: from high over the near edge the view looks down the far cliff
  // from its lip into the mist and the floor, then draws back and down over the near edge to
  // behind Orsk as he walks to it, and over his shoulder down into the
  // chasm, the bridge and the far side.
  add_camera(d, "Camera01",
             {{0, {-60, 40, 320}, {0, 560, -900}},
              {45, {-66, 15, 330}, {0, 540, -870}},
              {120, {-110, -330, 240}, {0, 300, -300}},
              {175, {-70, -190, 120}, {0, 420, -10}},
              {250, {-55, -150, 110}, {0, 430, -20}}});
  // 250..385: from over the chasm, he steps on and comes on towards us, the
  // near cliff falling away under him.
  add_camera(d, "Camera02",
             {{steps_on, {70, 240, 35}, {0, 0, -30}},
              {385, {60, 255, 30}, {0, 90, -30}},
              {second_range, {60, 255, 30}, {0, 90, -30}}});
  // 445..589: beside the bridge in the chasm; the plank breaks, the view
  // follows it all the way down and comes back up to Orsk walking on.
  add_camera(d, "Camera03",
             {{second_range, {-110, 40, -80}, {0, 200, -10}},
              {cracks, {-90, 120, -45}, {0, 195, -35}},
              {drops, {-115, 150, -10}, add(fall_at(drops), {0, 0, 40})},
              {drops + 12, {-80, 168, -45}, fall_at(drops + 12)},
              {drops + 24, {-70, 174, -110}, fall_at(drops + 24)},
              {drops + 36, {-68, 177, -180}, fall_at(drops + 36)},
              {lands, {-66, 180, -250}, fall_at(lands)},
              {lands + 6, {-68, 178, -250}, fall_at(lands)},
              // Its targets a steady way off the eye, so the view tilts up
              // evenly to Orsk.
              {lands + 16, {-95, 165, -220}, {0, 330, -420}},
              {lands + 27, {-140, 145, -150}, {0, 330, -160}},
              {far_side, {-170, 130, -70}, {0, 275, 25}}});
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
  d.meshes.push_back(broken);
  const uint16_t deck = place_mesh(d, "Planks");
  TrackDescription<AxisAngle> sway{true, {}};
  for (uint32_t f = 0; f <= sway_period; f += sway_period / 4)
    sway.keys.push_back({f, {}, {sway_at(f) * 3.14159265f / 180, {0, 1, 0}}});
  node(d, deck).rotation = sway;
  place_mesh(d, "Ropes", {}, static_cast<int16_t>(deck));
  // The plank cracks, drops, tumbling slowly so its pale faces catch the
  // eye, and lies on the chasm's floor. Its keys are on the swaying deck, so
  // each undoes the sway of its frame: the fall is straight down.
  const uint16_t plank = place_mesh(d, "Plank", plank_centre, static_cast<int16_t>(deck));
  TrackDescription<Xyz> fall{false, {{0, {}, plank_centre}, {cracks, {}, plank_centre}}};
  TrackDescription<AxisAngle> tumble{false, {{0, {}, {0, {1, 0, 0}}}, {cracks, {}, {0, {1, 0, 0}}}}};
  const Xyz tumble_axis{0.38f, 0.5f, 0.78f};
  for (uint32_t f = cracks + 3; f <= far_side; f += 6) {
    fall.keys.push_back({f, {}, unswayed(fall_at(f), f)});
    const float turned = 0.13f * static_cast<float>(std::min(f, lands) - cracks);
    tumble.keys.push_back({f, {}, {turned, tumble_axis}});
  }
  node(d, plank).position = fall;
  node(d, plank).rotation = tumble;
  // Out of sight from the far side on.
  node(d, plank).hide = HideTrack{false, {far_side + 1}};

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
    for (const FigureKey& k : walk_keys(steps_over, 690, before_gap, arrived, 40, ready)) keys.push_back(k);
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
