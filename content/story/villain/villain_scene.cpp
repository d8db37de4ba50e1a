// "baddy.3ds" and "baddy2.3ds": the villain in his control room, with the
// stolen Gem pulsing in its cradle beside him. In the first shot he stands
// behind his console facing us and spreads his hands over it, gloating; in
// the second he has turned to a monitor at the end of his desk that watches
// the bridge, where a small figure is crossing, and he leans in to it.
//
// How the show draws it decides the modelling. The frame is cleared, then
// "panel,prs" is drawn first, unsorted, last face first: it is the whole
// room (a convex room seen from inside, so none of its faces can hide
// another, and it lies behind everything else from anywhere inside it). All
// the rest is drawn from the depth-sorted list: the console desks, the
// screens hung a little in front of the walls, the cradle, the Gem and its
// burst of light, the blinking lamps, the second shot's monitor, and him.
//
// The room (x across, y from the front wall to his back wall, z up): he
// stands at the origin facing -y, his console in front of him.
#include <cmath>
#include <string>
#include <vector>

#include "content/kit/modelling_kit.h"
#include "content/kit/palette_kit.h"
#include "content/story/console_kit.h"
#include "content/story/figure_kit.h"
#include "content/story/story_scenes.h"
#include "content/story/villain/villain_pictures.h"

namespace {

constexpr uint32_t last_frame = 172;

const char* const room_material = "Room";
const char* const glow_material = "Glow";
const char* const coat_material = "Coat";
const char* const skin_material = "Skin";

// The room's plan, counter-clockwise from above: the front wall at
// y = -170 (well behind both views), his back wall at y = 90, the back
// corners cut.
constexpr float room_height = 140;
constexpr float back_y = 90;
constexpr float front_y = -170;
const std::vector<Xyz> plan{{-110, front_y, 0}, {110, front_y, 0}, {110, back_y - 40, 0},
                            {60, back_y, 0},    {-60, back_y, 0},  {-110, back_y - 40, 0}};
// Screens and lamps stand this far in front of their walls.
constexpr float off_wall = 1;

// The console: the main desk in front of him, its operator's edge just
// ahead of his chest, and a wing at each end turned in towards him.
const ConsoleDesk main_desk{76, 16, 38, 33, 3};
constexpr float desk_y = -20;
const ConsoleDesk wing_desk{34, 16, 38, 33, 3};
constexpr float wing_turn = 30;

// The Gem's cradle beside him, on his right (-x), behind the left wing as
// the first shot sees it.
const Xyz cradle_at{-34, 8, 0};
constexpr float cradle_height = 40;
constexpr float cup_radius = 6;
constexpr float gem_radius = 6.5f;

// The pulse: the Gem swells and its light flares every `beat` frames.
constexpr uint32_t beat = 12;

// ---------------------------------------------------------------------------
// The room and its furniture.

MeshDescription room() {
  MeshDescription m;
  m.name = "panel,prs";
  m.material = room_material;
  add_control_room(m, plan, room_height, villain::room_style());
  return m;
}

Xyz wall_inward(size_t i) { return room_wall_inward(plan, i); }
Xyz on_wall(size_t i, float along, float z) { return room_wall_point(plan, i, along, z, off_wall); }
constexpr size_t front_wall = 0, right_wall = 1, right_corner = 2, back_wall = 3, left_corner = 4,
                 left_wall = 5;

MeshDescription desks() {
  const ConsoleParts parts{villain::apron_part, villain::deck_part, villain::end_part, villain::lip_part,
                           villain::kick_part};
  MeshDescription m = make_console_desk("Desk,prs", main_desk, room_material, parts);
  move_mesh(m, {0, desk_y, 0});
  for (float side : {-1.0f, 1.0f}) {
    MeshDescription wing = make_console_desk("Wing", wing_desk, room_material, parts);
    turn_mesh(wing, side * wing_turn);
    // Its inner end meets the main desk's end.
    const float a = side * wing_turn * 3.14159265f / 180;
    const Xyz inner_end{-side * wing_desk.width / 2 * std::cos(a), -side * wing_desk.width / 2 * std::sin(a),
                        0};
    move_mesh(wing, sub(Xyz{side * main_desk.width / 2, desk_y, 0}, inner_end));
    const uint16_t base = uint16_t(m.vertices.size());
    m.vertices.insert(m.vertices.end(), wing.vertices.begin(), wing.vertices.end());
    m.mapping.insert(m.mapping.end(), wing.mapping.begin(), wing.mapping.end());
    for (MeshFace f : wing.faces) {
      f.a = uint16_t(f.a + base), f.b = uint16_t(f.b + base), f.c = uint16_t(f.c + base);
      m.faces.push_back(f);
    }
  }
  return m;
}

// The screens on the walls: the big one behind him with Zephra's emblem in
// his sights, and traces on the cut corners.
std::vector<MeshDescription> screens() {
  std::vector<MeshDescription> s;
  s.push_back(make_screen("Plot,prs", on_wall(back_wall, 0.23f, 98), wall_inward(back_wall), 44, 33,
                          villain::plot_screen_part, glow_material, 3, 2));
  s.push_back(make_screen("TraceL,prs", on_wall(left_corner, 0.5f, 76), wall_inward(left_corner), 30, 15,
                          villain::trace_screen_part, glow_material, 2, 1));
  s.push_back(make_screen("TraceR,prs", on_wall(right_corner, 0.5f, 76), wall_inward(right_corner), 30, 15,
                          villain::trace_screen_part, glow_material, 2, 1));
  return s;
}

// Lamps in three groups that blink out of step.
struct LampGroup {
  const char* name;
  AtlasPart part;
  std::vector<std::pair<size_t, Xyz>> where;  // wall, (fraction along it, -, height)
  uint32_t first, period;
};
std::vector<LampGroup> lamp_groups() {
  return {{"LampsA",
           villain::red_lamp_part,
           {{back_wall, {0.12f, 0, 104}},
            {back_wall, {0.9f, 0, 47}},
            {right_wall, {0.3f, 0, 104}},
            {left_wall, {0.7f, 0, 47}},
            {front_wall, {0.2f, 0, 112}},
            {front_wall, {0.86f, 0, 40}}},
           5,
           16},
          {"LampsB",
           villain::amber_lamp_part,
           {{back_wall, {0.3f, 0, 47}},
            {right_corner, {0.2f, 0, 104}},
            {left_corner, {0.8f, 0, 104}},
            {left_wall, {0.3f, 0, 104}},
            {front_wall, {0.1f, 0, 40}}},
           11,
           22},
          {"LampsC",
           villain::green_lamp_part,
           {{back_wall, {0.58f, 0, 104}},
            {right_wall, {0.75f, 0, 47}},
            {left_wall, {0.15f, 0, 47}},
            {front_wall, {0.93f, 0, 112}}},
           3,
           9}};
}

MeshDescription lamp_mesh(const LampGroup& g) {
  MeshDescription m;
  m.name = g.name;
  m.material = glow_material;
  for (const auto& [wall, at] : g.where)
    add_lamps(m, {on_wall(wall, at.x, at.z)}, wall_inward(wall), 4, g.part);
  return m;
}

// Hide keys toggling every half period from `first` to the end.
HideTrack blinking(uint32_t first, uint32_t period) {
  HideTrack h;
  for (uint32_t f = first; f <= last_frame; f += period / 2) h.frames.push_back(f);
  return h;
}

// ---------------------------------------------------------------------------
// The Gem, its light and its cradle.

void add_gem(SceneDescription& d) {
  MeshDescription cradle = make_gem_cradle("Cradle", cradle_height, cup_radius, 3, room_material,
                                           villain::cradle_part, villain::claw_part);
  move_mesh(cradle, cradle_at);
  d.meshes.push_back(cradle);
  place_mesh(d, "Cradle", cradle_at);

  const Xyz stone = add(cradle_at, gem_cradle_stone(cradle_height, cup_radius));
  MeshDescription gem = make_gem("Gem", gem_radius, 8, glow_material);
  const AtlasPart& g = villain::gem_part;
  for (MapUv& uv : gem.mapping) uv = {g.u0 + (g.u1 - g.u0) * uv.u, g.v0 + (g.v1 - g.v0) * uv.v};
  move_mesh(gem, stone);
  d.meshes.push_back(gem);
  const uint16_t gem_node = place_mesh(d, "Gem", stone);
  node(d, gem_node).rotation = spin({0, 0, 1}, 96, 6);

  MeshDescription light = make_light_burst("Burst-cul", gem_radius * 1.3f, gem_radius * 2.8f, 22, 0.45f,
                                           glow_material, villain::burst_part);
  move_mesh(light, stone);
  d.meshes.push_back(light);
  const uint16_t light_node = place_mesh(d, "Burst-cul", stone);
  node(d, light_node).rotation = spin({0.3f, 0.2f, 1}, 150, 6);

  // The pulse: a quick swell on the beat and a slower ebb.
  TrackDescription<Xyz> swell, flare;
  for (uint32_t f = 0; f <= last_frame; f += beat) {
    swell.keys.push_back({f, {}, {1, 1, 1}});
    flare.keys.push_back({f, {}, {0.85f, 0.85f, 0.85f}});
    if (f + 3 <= last_frame) {
      swell.keys.push_back({f + 3, {}, {1.16f, 1.16f, 1.16f}});
      flare.keys.push_back({f + 3, {}, {1.3f, 1.3f, 1.3f}});
    }
  }
  node(d, gem_node).scale = swell;
  node(d, light_node).scale = flare;
}

// ---------------------------------------------------------------------------
// The villain.

FigureLook villain_look() {
  FigureLook look;
  look.skin = skin_material;
  look.cloth = coat_material;
  look.height = 68;
  look.girth = 0.92f;
  look.coat = true;
  look.collar = true;
  look.head = FigureHead::gaunt;
  return look;
}

// The show sorts faces by the sum of their depths, so a long face sorts by
// its middle: where the coat's skirts meet the chest, the chest's dome the
// neck and the collar, and a sleeve the forearm, a long face is painted over
// the end of the part it meets though that end lies in front of it. So his
// parts that meet in view are cut into short faces (cut_long_faces), and the
// faces where the parts meet sort by their own depths.
// His parts that meet in view and the longest edge each keeps (scene units;
// he is 68 tall): the skirts, mostly behind the desk, may keep longer ones.
const std::pair<const char*, float> villain_cuts[] = {{".torso", 5}, {".pelvis", 12}, {".collar", 7},
                                                      {".arm_l", 5}, {".arm_r", 5},   {".fore_l", 5},
                                                      {".fore_r", 5}};

// Standing behind the desk, his hands resting on its lip.
Pose at_the_desk() {
  Pose p;
  p.lean = 6;
  p.head_nod = 10;
  p.arm_forward = {38, 38};
  p.arm_out = {6, 6};
  p.elbow = {28, 28};
  return p;
}

struct CameraKey {
  uint32_t frame;
  Xyz eye, target;
};

void add_camera(SceneDescription& d, float lens, const std::vector<CameraKey>& keys) {
  d.cameras.push_back({"Camera01", keys.front().eye, keys.front().target, 0, lens});
  const uint16_t camera = add_node(d, NodeKind::camera, "Camera01");
  const uint16_t target = add_node(d, NodeKind::camera_target, "Camera01");
  TrackDescription<Xyz> eye, look;
  for (const CameraKey& k : keys) {
    eye.keys.push_back({k.frame, {}, k.eye});
    look.keys.push_back({k.frame, {}, k.target});
  }
  node(d, camera).position = eye;
  node(d, target).position = look;
}

// Everything both shots share: the room, the furniture, the Gem, him.
SceneDescription control_room(Figure& villain) {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = last_frame;
  d.materials = {{room_material, "vlroom.gif", ""},
                 {glow_material, "vlglow.gif", ""},
                 {coat_material, "vlcoat.gif", ""},
                 {skin_material, "vlskin.gif", ""}};
  d.meshes.push_back(room());
  place_mesh(d, "panel,prs");
  d.meshes.push_back(desks());
  place_mesh(d, "Desk,prs");
  for (MeshDescription& s : screens()) {
    const std::string name = s.name;
    d.meshes.push_back(std::move(s));
    place_mesh(d, name);
  }
  for (const LampGroup& g : lamp_groups()) {
    d.meshes.push_back(lamp_mesh(g));
    node(d, place_mesh(d, g.name)).hide = blinking(g.first, g.period);
  }
  add_gem(d);
  villain = add_figure(d, "Villain", villain_look());
  for (MeshDescription& m : d.meshes)
    for (const auto& [part, longest] : villain_cuts)
      if (m.name == villain.prefix + part) cut_long_faces(m, longest);
  return d;
}

StoryScene finish(const std::string& file, SceneDescription description) {
  StoryScene s;
  s.file = file;
  s.description = std::move(description);
  s.bytes = write_3ds(s.description);
  s.textures = {{"vlroom.gif", write_gif(villain::room_picture())},
                {"vlglow.gif", write_gif(villain::glow_picture())},
                {"vlcoat.gif", write_gif(villain::coat_picture())},
                {"vlskin.gif", write_gif(villain::skin_picture())}};
  s.palette = six_bit_palette(villain::palette());
  return s;
}

}  // namespace

StoryScene villain_scene() {
  Figure villain;
  SceneDescription d = control_room(villain);
  // From low in front of the console, drawing in: he looks up from his
  // instruments, spreads his hands wide over them and laughs.
  add_camera(d, 50,
             {{0, {-14, -104, 48}, {-3, 0, 51}},
              {90, {-11, -98, 48}, {-2.5f, 0, 51.5f}},
              {last_frame, {-9, -94, 48.5f}, {-2, 0, 52}}});
  // His hands together on the console, then spread wide over it, and he
  // laughs, his head thrown back.
  Pose rest = at_the_desk();
  rest.arm_forward = {40, 40};
  rest.arm_out = {-6, -6};
  rest.elbow = {40, 40};
  rest.head_nod = 8;
  Pose looking_up = rest;
  looking_up.head_nod = -8;
  looking_up.lean = 2;
  Pose spread;
  spread.arm_forward = {48, 48};
  spread.arm_out = {32, 32};
  spread.elbow = {14, 14};
  spread.head_nod = -10;
  spread.lean = 9;
  Pose laugh = spread;
  laugh.head_nod = -22;
  laugh.lean = 2;
  laugh.arm_out = {36, 36};
  Pose laugh_down = laugh;
  laugh_down.head_nod = -12;
  laugh_down.lean = 6;
  const Xyz at{0, 0, 0};
  animate_figure(d, villain,
                 {{0, at, 0, rest},
                  {24, at, 0, rest},
                  {40, at, 0, looking_up},
                  {66, at, 0, spread},
                  {88, at, 0, laugh},
                  {100, at, 0, laugh_down},
                  {112, at, 0, laugh},
                  {124, at, 0, laugh_down},
                  {138, at, 0, laugh},
                  {last_frame, at, 0, laugh_down}});
  return finish("baddy.3ds", std::move(d));
}

// The second shot: close on him from in front of the console, a little to
// his left, as he turns to a monitor on a post at that end of the desk and
// leans in to it. The monitor faces half way between him and the view, so
// each sees it at a slant (and we see his face as he looks).
const Xyz monitor_at{26, -20, 61};
constexpr float monitor_width = 26, monitor_height = 13;
const Xyz view_from{11, -75, 62};  // the camera's middle position
const std::vector<CameraKey> second_view{{0, {10, -80, 62}, {18, -8, 60}},
                                         {86, view_from, {18.5f, -8, 60.2f}},
                                         {last_frame, {12, -70, 62}, {19, -8, 60.4f}}};

void add_monitor(SceneDescription& d) {
  const Xyz to_him = sub(Xyz{0, 0, monitor_at.z}, monitor_at);
  const Xyz to_view = sub(Xyz{view_from.x, view_from.y, monitor_at.z}, monitor_at);
  const Xyz facing = add(scaled(to_him, 1 / std::sqrt(dot(to_him, to_him))),
                         scaled(to_view, 1 / std::sqrt(dot(to_view, to_view))));
  d.meshes.push_back(make_monitor_housing("Housing,prs", monitor_at, facing, monitor_width, monitor_height, 4,
                                          main_desk.front_height, room_material, villain::end_part));
  place_mesh(d, "Housing,prs");
  d.meshes.push_back(make_screen("Monitor,prs", monitor_at, facing, monitor_width, monitor_height,
                                 villain::bridge_screen_part, glow_material, 4, 2));
  place_mesh(d, "Monitor,prs");
}

StoryScene villain_scene2() {
  Figure villain;
  SceneDescription d = control_room(villain);
  add_monitor(d);
  // He has turned to the monitor, where the bridge is watched and a small
  // figure is crossing it, and he leans in to look closer.
  add_camera(d, 50, second_view);
  Pose watching = at_the_desk();
  watching.twist = 14;
  watching.head_turn = 10;
  watching.head_nod = 0;
  watching.arm_forward = {40, 30};
  watching.arm_out = {4, 14};
  Pose leaning = watching;
  leaning.lean = 15;
  leaning.twist = 18;
  leaning.head_turn = 12;
  leaning.head_nod = -4;
  leaning.arm_forward = {52, 44};
  leaning.elbow = {36, 42};
  Pose closer = leaning;
  closer.lean = 19;
  closer.head_nod = -6;
  closer.head_turn = 16;
  // He stands a step back from the desk, then comes in towards the monitor.
  const Xyz at{-2, 2, 0}, in{2, -1.5f, 0}, nearer{3, -2.3f, 0};
  constexpr float facing = 32;  // his body turned towards the monitor
  animate_figure(d, villain,
                 {{0, at, facing, watching},
                  {30, at, facing, watching},
                  {80, in, facing, leaning},
                  {125, in, facing, leaning},
                  {last_frame, nearer, facing, closer}});
  return finish("baddy2.3ds", std::move(d));
}
