// "badguy.3ds": Orsk's return. He comes into the villain's lair, the
// sanctum of the same control room of steel panels, climbs the ramp to the
// dais where the Gem lies in its holder, finds it and lifts it; the villain
// steps out of a dark door and demands it; Orsk raises it high and its light
// floods the room, driving the villain back into the dark.
//
// How the show draws it decides the modelling. The frame is cleared, then
// "Room,prs" (walls and ceiling: a convex room seen from within, no face
// hiding another), "Floor,prs" and "Ramp,prs" (the dais and its ramp, one
// convex solid on the floor) are drawn unsorted in that order; everything
// else comes from the depth-sorted list: the holder and the Gem, the desks,
// the screens, doors and lamps a little in front of the walls, the two
// figures, the Gem's light and the flooded copies of the walls and ceiling
// that its hide keys reveal. Nobody stands where the ramp would be drawn
// over him: Orsk walks up it (drawn after it), the villain stays on the
// floor beside it.
//
// The room (x across, y from the entrance at y = -210 to the back wall
// behind the dais, z up).
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/kit/modelling_kit.h"
#include "content/kit/palette_kit.h"
#include "content/story/architecture_kit.h"
#include "content/story/console_kit.h"
#include "content/story/figure_kit.h"
#include "content/story/return/return_pictures.h"
#include "content/story/story_scenes.h"
#include "content/story/villain/villain_pictures.h"

namespace {

constexpr uint32_t last_frame = 870;
// The cuts and the moments the captions speak of.
constexpr uint32_t cut_climb = 90, found = 240, cut_lift = 270, taken = 295, cut_villain = 340,
                   villain_out = 345, demand = 400, never = 440;
// The room lights up a little after "Never!", as the rays reach it: the
// lit walls come from the sorted list and would be painted over the dark
// dais standing before them, so the lit dais comes with them.
constexpr uint32_t flood_first = 448;

const char* const room_material = "Room";
const char* const glow_material = "Glow";
const char* const cloth_material = "Cloth";
const char* const skin_material = "Skin";

// The plan, counter-clockwise from above: the back corners cut, as in his
// control room.
constexpr float room_height = 150;
constexpr float front_y = -210, back_y = 210, side_x = 160;
const std::vector<Xyz> plan{{-side_x, front_y, 0},    {side_x, front_y, 0},      {side_x, back_y - 60, 0},
                            {side_x - 50, back_y, 0}, {-side_x + 50, back_y, 0}, {-side_x, back_y - 60, 0}};
constexpr size_t front_wall = 0, right_wall = 1, right_corner = 2, back_wall = 3, left_corner = 4,
                 left_wall = 5;
// Doors, screens and lamps stand this far in front of their walls.
constexpr float off_wall = 1;

// The dais: its top across x -55..55, y 110..180, 22 high, the ramp down
// towards the entrance; the holder in the middle of the top.
constexpr float dais_x = 55, dais_front = 110, dais_back = 180, dais_height = 22, ramp_length = 70,
                dais_tile = 25;
const Xyz holder_at{0, 150, dais_height};
constexpr float holder_height = 26, cup_radius = 6, gem_radius = 6.5f;

// Where Orsk stands before the holder, and where the villain confronts him.
const Xyz before_holder{0, 134, dais_height};
// His left palm (the held Gem's centre) as he reaches for the Gem, standing
// there: worked out from the reaching pose below.
const Xyz reaching_palm{-15.3f, 153.6f, 61.4f};
const Xyz villain_door{side_x - 4, 80, 0};
const Xyz confronting{92, 42, 0};
// Where the light drives him: along the right wall towards the entrance,
// out past the edge of the last view before he is gone.
const Xyz driven_off{146, -16, 0};

MeshDescription room_mesh(const std::string& name, const std::string& material, const ControlRoomStyle& style,
                          RoomParts parts) {
  MeshDescription m;
  m.name = name;
  m.material = material;
  add_control_room(m, plan, room_height, style, parts);
  return m;
}

Xyz wall_inward(size_t i) { return room_wall_inward(plan, i); }
// A point in front of wall i, `along` of the way along it, at height z.
Xyz on_wall(size_t i, float along, float z) { return room_wall_point(plan, i, along, z, off_wall); }

// Everything hung on the walls: the entrance and his door, dark; his big
// screen over the dais; traces on the cut corners.
std::vector<MeshDescription> wall_fittings() {
  return {make_screen("Entry", on_wall(front_wall, 0.5f, 42), wall_inward(front_wall), 46, 84,
                      lair::doorway_part, glow_material, 2, 3),
          make_screen("HisDoor", {side_x - off_wall, villain_door.y, 45}, wall_inward(right_wall), 48, 90,
                      lair::doorway_part, glow_material, 2, 3),
          make_screen("Plot", on_wall(back_wall, 0.5f, 100), wall_inward(back_wall), 60, 45,
                      villain::plot_screen_part, glow_material, 3, 2),
          make_screen("TraceL", on_wall(left_corner, 0.5f, 80), wall_inward(left_corner), 34, 17,
                      villain::trace_screen_part, glow_material, 2, 1),
          make_screen("TraceR", on_wall(right_corner, 0.5f, 80), wall_inward(right_corner), 34, 17,
                      villain::trace_screen_part, glow_material, 2, 1)};
}

MeshDescription lamps(const std::string& name, const AtlasPart& part,
                      const std::vector<std::pair<size_t, MapUv>>& where) {  // wall, (along, height)
  MeshDescription m;
  m.name = name;
  m.material = glow_material;
  for (const auto& [wall, at] : where) add_lamps(m, {on_wall(wall, at.u, at.v)}, wall_inward(wall), 4, part);
  return m;
}

// His instruments along the left wall, their aprons to the room.
MeshDescription desks() {
  const ConsoleParts parts{villain::apron_part, villain::deck_part, villain::end_part, villain::lip_part,
                           villain::kick_part};
  MeshDescription all;
  all.name = "Desks";
  all.material = room_material;
  for (float y : {-20.0f, 70.0f}) {
    MeshDescription desk = make_console_desk("Desk", ConsoleDesk{76, 16, 38, 33, 3}, room_material, parts);
    turn_mesh(desk, -90);  // the apron towards +x, the operator's side to the wall
    move_mesh(desk, {-side_x + 30, y, 0});
    merge_mesh(all, desk);
  }
  return all;
}

// Hide keys toggling every half period from `first` until `until`.
HideTrack blinking(uint32_t first, uint32_t period, uint32_t until) {
  HideTrack h;
  for (uint32_t f = first; f <= until; f += period / 2) h.frames.push_back(f);
  // It ends hidden: an odd number of toggles.
  if (h.frames.size() % 2 == 0) {
    if (h.frames.back() == until)
      h.frames.pop_back();
    else
      h.frames.push_back(until);
  }
  return h;
}

// ---------------------------------------------------------------------------
// The Gem: in its holder until Orsk takes it, then in his left hand.

// The Gem's facets on the glow picture, centred on `at`.
MeshDescription gem_mesh(const std::string& name, Xyz at) {
  MeshDescription gem = make_gem(name, gem_radius, 8, glow_material);
  const AtlasPart& g = villain::gem_part;
  for (MapUv& uv : gem.mapping) uv = {g.u0 + (g.u1 - g.u0) * uv.u, g.v0 + (g.v1 - g.v0) * uv.v};
  move_mesh(gem, at);
  return gem;
}

// A burst's rays are two long faces crossed along the ray, each half in
// front of the other, which no order of the two can paint. Each face is
// split along the ray into its two halves, four fins meeting at the axis.
void split_rays(MeshDescription& m) {
  std::vector<MeshFace> split;
  for (const MeshFace& f : m.faces) {
    const Xyz b0 = m.vertices[f.a], b1 = m.vertices[f.b];
    const MapUv u0 = m.mapping[f.a], u1 = m.mapping[f.b];
    const uint16_t mid = add_vertex(m, scaled(add(b0, b1), 0.5f), {(u0.u + u1.u) / 2, (u0.v + u1.v) / 2});
    MeshFace g = f, h = f;
    g.b = mid, h.a = mid;
    split.insert(split.end(), {g, h});
  }
  m.faces = std::move(split);
}

MeshDescription burst_mesh(const std::string& name, Xyz at, int rays) {
  MeshDescription m = make_light_burst(name, gem_radius * 1.3f, gem_radius * 2.8f, rays, 0.45f, glow_material,
                                       villain::burst_part);
  split_rays(m);
  move_mesh(m, at);
  return m;
}

// A scale track from keys of (frame, factor).
TrackDescription<Xyz> scaling(const std::vector<std::pair<uint32_t, float>>& keys) {
  TrackDescription<Xyz> t;
  for (const auto& [f, k] : keys) t.keys.push_back({f, {}, {k, k, k}});
  return t;
}

// The stone's quiet pulse while it waits in the holder.
TrackDescription<Xyz> pulse(float low, float high, uint32_t until) {
  std::vector<std::pair<uint32_t, float>> keys;
  for (uint32_t f = 0; f + 16 <= until; f += 16) keys.insert(keys.end(), {{f, low}, {f + 4, high}});
  keys.push_back({until, low});
  return scaling(keys);
}

void add_holder(SceneDescription& d) {
  MeshDescription holder = make_gem_cradle("Holder,prs", holder_height, cup_radius, 3, room_material,
                                           villain::cradle_part, villain::claw_part);
  move_mesh(holder, holder_at);
  d.meshes.push_back(holder);
  place_mesh(d, "Holder,prs", holder_at);

  const Xyz stone = add(holder_at, gem_cradle_stone(holder_height, cup_radius));
  const HideTrack until_taken{false, {taken}};
  // As his hand comes down to it the Gem wakes: it rises out of the
  // claws, its light with it, into his palm, where the held one takes its
  // place. Eased at both ends.
  TrackDescription<Xyz> rising;
  const KeySpline eased{1};
  rising.keys = {{0, {}, stone}, {taken - 12, eased, stone}, {taken, eased, reaching_palm}};
  d.meshes.push_back(gem_mesh("Gem", stone));
  const uint16_t gem = place_mesh(d, "Gem", stone);
  node(d, gem).position = rising;
  node(d, gem).rotation = spin({0, 0, 1}, 96, 6);
  node(d, gem).scale = pulse(1, 1.12f, taken);
  node(d, gem).hide = until_taken;
  d.meshes.push_back(burst_mesh("Burst-cul", stone, 18));
  const uint16_t burst = place_mesh(d, "Burst-cul", stone);
  node(d, burst).rotation = spin({0.3f, 0.2f, 1}, 150, 6);
  node(d, burst).scale = pulse(0.8f, 1.2f, taken);
  node(d, burst).hide = until_taken;
  node(d, burst).position = rising;
}

// The Gem in his hand, its light growing from a glimmer to the flood.
void add_held_gem(SceneDescription& d, const Figure& orsk) {
  // In the palm, just above the grip.
  const Xyz palm = add(figure_hand(orsk.look, side_left), {0, -1, gem_radius * 0.6f});
  const HideTrack from_taken{false, {0, taken}};
  d.meshes.push_back(gem_mesh("HeldGem", palm));
  const uint16_t gem = attach_to_figure(d, orsk, Joint::lower_arm_left, "HeldGem");
  node(d, gem).rotation = spin({0, 0, 1}, 60, 6);
  node(d, gem).hide = from_taken;
  node(d, gem).scale = scaling({{0, 1}, {never, 1}, {never + 10, 1.8f}, {last_frame, 1.8f}});

  d.meshes.push_back(burst_mesh("Light-cul", palm, 40));
  const uint16_t light = attach_to_figure(d, orsk, Joint::lower_arm_left, "Light-cul");
  node(d, light).rotation = spin({0.2f, 0.4f, 1}, 90, 6);
  node(d, light).hide = from_taken;
  // A glimmer while he lifts it, then out towards the walls: the rays are
  // about 18 long at scale 1. Once the room is flooded they draw in again
  // as the view closes on him, their tips always short of the eye, so no
  // ray sweeps across the picture.
  node(d, light).scale = scaling({{0, 0.5f},
                                  {taken, 0.5f},
                                  {taken + 12, 0.75f},
                                  {taken + 30, 0.9f},
                                  {never, 0.9f},
                                  {never + 8, 3},
                                  {never + 30, 6.5f},
                                  {never + 70, 7},
                                  {560, 6.5f},
                                  {650, 5},
                                  {700, 4.5f},
                                  {last_frame, 4}});

  // A corona of short rays close round the stone, swelling as he raises
  // it, then throbbing with the beat.
  MeshDescription corona = make_light_burst("Corona-cul", gem_radius * 0.9f, gem_radius * 2.4f, 30, 0.9f,
                                            glow_material, villain::burst_part);
  split_rays(corona);
  move_mesh(corona, palm);
  d.meshes.push_back(corona);
  const uint16_t ring = attach_to_figure(d, orsk, Joint::lower_arm_left, "Corona-cul");
  node(d, ring).rotation = spin({-0.3f, 0.1f, 1}, 120, 6);
  node(d, ring).hide = HideTrack{false, {0, never + 4}};
  std::vector<std::pair<uint32_t, float>> swell{{0, 0.3f}, {never + 4, 0.3f}, {never + 24, 1.5f}};
  for (uint32_t f = never + 44; f < last_frame; f += 20)
    swell.insert(swell.end(), {{f - 14, 1.2f}, {f, 1.6f}});
  swell.push_back({last_frame, 1.4f});
  node(d, ring).scale = scaling(swell);
}

// Every face of a flat mesh that the line where coordinate `axis` (0 for x,
// 1 for y) is `at` crosses, cut along it into two or three, its neighbour
// across a crossed edge sharing the new vertex (no crack opens).
void cut_along(MeshDescription& m, int axis, float at) {
  const auto coordinate = [&](uint16_t v) { return axis == 0 ? m.vertices[v].x : m.vertices[v].y; };
  std::map<std::pair<uint16_t, uint16_t>, uint16_t> crossings;
  const auto crossing = [&](uint16_t a, uint16_t b) {
    if (a > b) std::swap(a, b);
    if (auto it = crossings.find({a, b}); it != crossings.end()) return it->second;
    const float k = (at - coordinate(a)) / (coordinate(b) - coordinate(a));
    const MapUv ua = m.mapping[a], ub = m.mapping[b];
    const uint16_t v = add_vertex(m, add(m.vertices[a], scaled(sub(m.vertices[b], m.vertices[a]), k)),
                                  {ua.u + (ub.u - ua.u) * k, ua.v + (ub.v - ua.v) * k});
    crossings.emplace(std::pair{a, b}, v);
    return v;
  };
  std::vector<MeshFace> cut;
  for (const MeshFace& f : m.faces) {
    const uint16_t v[3] = {f.a, f.b, f.c};
    const auto side = [&](int i) { return coordinate(v[i]) < at ? -1 : coordinate(v[i]) > at ? 1 : 0; };
    auto face = [&](uint16_t p, uint16_t q, uint16_t r) {
      MeshFace g = f;
      g.a = p, g.b = q, g.c = r;
      cut.push_back(g);
    };
    bool done = false;
    for (int i = 0; i < 3 && !done; ++i) {
      const uint16_t a = v[i], b = v[(i + 1) % 3], c = v[(i + 2) % 3];
      const int sa = side(i), sb = side((i + 1) % 3), sc = side((i + 2) % 3);
      if (sa != 0 && sb == -sa && sc == -sa) {  // a alone on its side: three faces
        const uint16_t ab = crossing(a, b), ca = crossing(c, a);
        face(a, ab, ca), face(ab, b, c), face(ab, c, ca);
        done = true;
      } else if (sa == 0 && sb != 0 && sc == -sb) {  // the line through a: two
        const uint16_t bc = crossing(b, c);
        face(a, b, bc), face(a, bc, c);
        done = true;
      }
    }
    if (!done) cut.push_back(f);
  }
  m.faces = std::move(cut);
}

// The room again, lit by the Gem: the walls and the ceiling, the floor and
// the dais. The lit floor and dais come
// from the sorted list, in small cells, so that none sorts in front of a
// foot it should lie under.
void add_flood(SceneDescription& d) {
  ControlRoomStyle lit = villain::room_style();
  lit.wall = lair::flooded_wall_part;
  lit.floor = lair::flooded_floor_part;
  lit.ceiling = lair::flooded_ceiling_part;
  d.meshes.push_back(room_mesh("Flood", glow_material, lit, RoomParts::shell));
  node(d, place_mesh(d, "Flood")).hide = HideTrack{false, {0, flood_first}};
  lit.cell = lit.floor_tile / 2;
  MeshDescription low = room_mesh("FloodLow", glow_material, lit, RoomParts::floor);
  // The cells wholly under the dais and its ramp are never seen, but sorted
  // among the lit dais's faces some would be painted over them. The cells
  // the dais's sides and back cross are cut along them first, so that what
  // lies under it goes too.
  for (const float x : {-dais_x, dais_x}) cut_along(low, 0, x);
  cut_along(low, 1, dais_back);
  const auto under_dais = [&](const Xyz& v) {
    return v.z == 0 && std::fabs(v.x) <= dais_x && v.y >= dais_front - ramp_length && v.y <= dais_back;
  };
  std::erase_if(low.faces, [&](const MeshFace& f) {
    return under_dais(low.vertices[f.a]) && under_dais(low.vertices[f.b]) && under_dais(low.vertices[f.c]);
  });
  add_dais(low, -dais_x, dais_x, dais_front, dais_back, dais_height, ramp_length, lair::flooded_dais_part,
           dais_tile, dais_tile / 2);
  d.meshes.push_back(low);
  node(d, place_mesh(d, "FloodLow")).hide = HideTrack{false, {0, flood_first}};
}

// ---------------------------------------------------------------------------
// The two of them.

FigureLook orsk_look() {
  FigureLook look;  // as the meeting dressed him
  look.skin = skin_material;
  look.cloth = cloth_material;
  look.height = 64;
  look.girth = 1.3f;
  look.staff = true;
  return look;
}

FigureLook villain_look() {
  FigureLook look;  // as his shots dressed him
  look.skin = skin_material;
  look.cloth = cloth_material;
  look.height = 68;
  look.girth = 0.92f;
  look.coat = true;
  look.collar = true;
  look.head = FigureHead::gaunt;
  return look;
}

MeshDescription& mesh_named(SceneDescription& d, const std::string& name) {
  for (MeshDescription& m : d.meshes)
    if (m.name == name) return m;
  throw std::invalid_argument("no mesh " + name);
}

// Each figure on its half of the shared cloth and skin pictures (Orsk the
// left, the villain the right); Orsk's staff in its bronze.
void dress(SceneDescription& d, const Figure& f, bool orsk) {
  std::vector<std::string> names(f.meshes.begin(), f.meshes.end());
  names.insert(names.end(), f.extra_meshes.begin(), f.extra_meshes.end());
  for (const std::string& name : names) {
    MeshDescription& m = mesh_named(d, name);
    if (name == f.prefix + ".staff") {
      m.material = glow_material;
      const AtlasPart& p = lair::staff_part;
      for (MapUv& uv : m.mapping)
        uv = {p.u0 + (p.u1 - p.u0) * std::fmod(uv.u * 4, 1.0f), p.v0 + (p.v1 - p.v0) * std::fmod(uv.v, 1.0f)};
      continue;
    }
    for (MapUv& uv : m.mapping) uv.u = (orsk ? 0.0f : 0.5f) + 0.5f * uv.u;
  }
}

void animate_orsk(SceneDescription& d, const Figure& orsk) {
  Pose walking;  // the staff carried upright beside him
  walking.arm_forward = {0, 10};
  walking.elbow = {0, 20};
  walking.arm_out = {0, 6};
  Pose looking = walking;
  looking.head_nod = 16;
  looking.lean = 6;
  Pose wonder = looking;  // his free hand lifts towards it
  wonder.arm_forward = {40, 10};
  wonder.elbow = {30, 20};
  wonder.arm_out = {12, 6};
  wonder.head_nod = 10;
  // His palm is at reaching_palm in this pose: keep the two together.
  Pose reaching = wonder;
  reaching.lean = 16;
  reaching.head_nod = 20;
  reaching.arm_forward = {62, 10};
  reaching.elbow = {12, 20};
  reaching.arm_out = {-4, 6};
  Pose holding = walking;  // the Gem before his chest
  holding.arm_forward = {40, 10};
  holding.elbow = {85, 20};
  holding.arm_out = {-10, 6};
  holding.head_nod = 14;
  Pose facing_him = holding;
  facing_him.head_nod = 0;
  Pose admiring = holding;  // the Gem lifted before his eyes
  admiring.arm_forward = {70, 10};
  admiring.elbow = {70, 20};
  admiring.head_nod = 6;
  Pose looking_up = admiring;
  looking_up.head_nod = -8;
  looking_up.head_turn = 10;
  Pose raised = holding;  // high over his head
  raised.arm_forward = {172, 10};
  raised.arm_out = {10, 6};
  raised.elbow = {0, 20};
  raised.head_nod = -4;
  raised.lean = -2;

  // Far enough in from the wall that his cape stays clear of it.
  const Xyz door{0, front_y + 16, 0}, ramp_foot{0, dais_front - ramp_length, 0},
      ramp_top{0, dais_front, dais_height};
  // Out of the dark entrance and up the room to the ramp's foot.
  std::vector<FigureKey> keys = walk_keys(4, 150, door, ramp_foot, 40, walking);
  keys.back().frame = 151;
  const auto then = [&](const std::vector<FigureKey>& more) {
    keys.insert(keys.end(), more.begin() + 1, more.end());
  };
  then(walk_keys(151, 198, ramp_foot, ramp_top, 36, walking));
  then(walk_keys(198, 214, ramp_top, before_holder, 24, walking));
  constexpr float to_villain = 40;  // from the dais towards where the villain stops
  constexpr float to_room = -16;    // down the ramp, towards the last view
  // A step back from the holder as he turns with the Gem, so his cape
  // swings clear of it.
  const Xyz stepped_back = add(before_holder, {0, -8, 0});
  keys.insert(keys.end(), {{226, before_holder, 180, looking},
                           {found, before_holder, 180, wonder},
                           {262, before_holder, 180, wonder},
                           {taken - 6, before_holder, 180, reaching},
                           {taken, before_holder, 180, reaching},
                           {320, before_holder, 180, holding},
                           // He turns from the holder to the room with it, and speaks to it.
                           {cut_villain - 12, before_holder, 180, holding},
                           {villain_out + 8, stepped_back, to_room, admiring},
                           // He looks up from it to the room he has won back.
                           {366, stepped_back, to_room, looking_up},
                           // Only when he has said it does he turn to the villain.
                           {388, stepped_back, to_room, admiring},
                           {398, stepped_back, to_villain, facing_him},
                           {never, stepped_back, to_villain, facing_him},
                           {never + 10, stepped_back, to_villain, raised},
                           // The villain gone, he turns to the room, the Gem still high.
                           {610, stepped_back, to_villain, raised},
                           {650, stepped_back, to_room, raised},
                           {last_frame, stepped_back, to_room, raised}});
  animate_figure(d, orsk, keys);
}

void animate_villain(SceneDescription& d, const Figure& villain) {
  Pose stalking;
  stalking.lean = 6;
  stalking.arm_forward = {10, 10};
  stalking.elbow = {30, 30};
  Pose demanding = stalking;  // his hand held out for it
  demanding.arm_forward = {10, 78};
  demanding.elbow = {30, 12};
  demanding.arm_out = {0, 10};
  demanding.head_nod = -6;
  Pose shielding;  // thrown back, his arms over his face
  shielding.lean = -14;
  shielding.head_nod = 14;
  shielding.twist = 20;
  shielding.arm_forward = {118, 124};
  shielding.elbow = {100, 96};
  shielding.arm_out = {18, 18};

  std::vector<FigureKey> keys = walk_keys(villain_out, 392, villain_door, confronting, 44, stalking);
  // Turned to Orsk on the dais, a little open to the room.
  const float at_orsk = -120;
  // His hand goes out as he speaks, and thrusts once more on "Orsk!".
  Pose insisting = demanding;
  insisting.arm_forward = {10, 92};
  insisting.lean = 12;
  insisting.head_nod = -10;
  keys.insert(keys.end(), {{demand - 4, confronting, at_orsk, stalking},
                           {demand + 6, confronting, at_orsk, demanding},
                           {418, confronting, at_orsk, demanding},
                           {425, confronting, at_orsk, insisting},
                           {436, confronting, at_orsk, demanding},
                           {never + 6, confronting, at_orsk, stalking},
                           {never + 16, confronting, at_orsk, shielding}});
  // Driven back out of the view, still facing the light.
  std::vector<FigureKey> back = walk_keys(never + 40, 600, confronting, driven_off, 30, shielding);
  for (FigureKey& k : back) k.facing = at_orsk;
  keys.insert(keys.end(), back.begin(), back.end());
  animate_figure(d, villain, keys);
  // He comes with the cut, already standing in his dark door as the view
  // opens on it (the view before sees that door at its edge), and is gone
  // once the light has driven him out of the view.
  hide_figure(d, villain, HideTrack{false, {0, cut_villain, 604}});
}

// The show sorts faces by the sum of their depths, so a long face sorts by
// its middle: Orsk's skirt is painted over the top of the thigh before it,
// his staff over the hand that holds it, the villain's skirts over his
// legs. The parts that meet in view, and the longest edge each keeps (they
// are about 65 tall), chosen by measuring the frames' order errors against
// the faces they cost.
const std::pair<const char*, float> long_face_cuts[] = {{"Orsk.pelvis", 12},  {"Orsk.thigh_l", 10},
                                                        {"Orsk.thigh_r", 10}, {"Orsk.torso", 8},
                                                        {"Orsk.staff", 20},   {"Villain.pelvis", 10}};

// ---------------------------------------------------------------------------
// The cameras.

using Shot = CameraShot;

void add_camera(SceneDescription& d, const std::string& name, float lens, const std::vector<Shot>& path) {
  add_keyed_camera(d, name, lens, path, last_frame);
}

void add_cameras(SceneDescription& d) {
  // 0..89: from beside the desks, Orsk coming out of the dark entrance.
  add_camera(d, "Camera01", 35,
             {{0, {-80, -40, 70}, {0, -200, 42}}, {cut_climb, {-100, -30, 68}, {0, -70, 42}}});
  // 90..269: from the right, as he walks up the room and climbs to the
  // holder; closer as he finds the Gem.
  add_camera(d, "Camera02", 35,
             {{cut_climb, {110, -130, 85}, {0, -40, 40}},
              {160, {110, -20, 80}, {0, 70, 45}},
              {214, {95, 120, 72}, {0, 140, 50}},
              {found, {78, 162, 64}, {0, 142, 50}},
              {cut_lift, {72, 166, 62}, {0, 142, 52}}});
  // 270..339: close in front of him, over the holder, as he lifts it.
  add_camera(d, "Camera03", 35,
             {{cut_lift, {-38, 196, 66}, {0, 138, 56}}, {cut_villain, {-30, 198, 72}, {0, 136, 64}}});
  // 340..870: the villain coming out of his door, then turning to take in
  // Orsk on the dais too; drawing in on them as the light floods the room,
  // and down to look up at him and the Gem held high.
  add_camera(d, "Camera04", 28,
             {{cut_villain, {-62, 8, 44}, {45, 110, 50}},
              {390, {-58, 14, 46}, {50, 105, 48}},
              {demand + 20, {-55, 10, 50}, {55, 92, 46}},
              {480, {-70, -30, 70}, {40, 100, 55}},
              {560, {-50, -30, 70}, {44, 100, 56}},
              {700, {-40, 30, 46}, {0, 134, 66}},
              {last_frame, {-22, 58, 38}, {0, 134, 78}}});
}

SceneDescription describe() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = last_frame;
  d.materials = {{room_material, "rtroom.gif", ""},
                 {glow_material, "rtglow.gif", ""},
                 {cloth_material, "rtcloth.gif", ""},
                 {skin_material, "rtskin.gif", ""}};
  add_cameras(d);

  // The background, in the order the show draws it.
  const ControlRoomStyle style = villain::room_style();
  d.meshes.push_back(room_mesh("Room,prs", room_material, style, RoomParts::shell));
  d.meshes.push_back(room_mesh("Floor,prs", room_material, style, RoomParts::floor));
  MeshDescription ramp;
  ramp.name = "Ramp,prs";
  ramp.material = glow_material;
  add_dais(ramp, -dais_x, dais_x, dais_front, dais_back, dais_height, ramp_length, lair::dais_part, dais_tile,
           dais_tile);
  d.meshes.push_back(ramp);
  for (const char* name : {"Room,prs", "Floor,prs", "Ramp,prs"}) place_mesh(d, name);

  add_holder(d);
  d.meshes.push_back(desks());
  place_mesh(d, "Desks");
  // The fittings go dark under the flood.
  for (MeshDescription& m : wall_fittings()) {
    const std::string name = m.name;
    d.meshes.push_back(std::move(m));
    node(d, place_mesh(d, name)).hide = HideTrack{false, {flood_first}};
  }
  d.meshes.push_back(lamps("LampsA", villain::red_lamp_part,
                           {{back_wall, {0.15f, 110}},
                            {back_wall, {0.85f, 110}},
                            {left_wall, {0.4f, 96}},
                            {right_wall, {0.55f, 96}},
                            {front_wall, {0.3f, 110}}}));
  d.meshes.push_back(lamps("LampsB", villain::amber_lamp_part,
                           {{back_wall, {0.3f, 60}},
                            {left_corner, {0.3f, 110}},
                            {right_corner, {0.7f, 110}},
                            {front_wall, {0.75f, 96}}}));
  d.meshes.push_back(lamps("LampsC", villain::green_lamp_part,
                           {{back_wall, {0.7f, 60}}, {left_wall, {0.75f, 50}}, {right_wall, {0.2f, 50}}}));
  node(d, place_mesh(d, "LampsA")).hide = blinking(5, 16, flood_first);
  node(d, place_mesh(d, "LampsB")).hide = blinking(11, 22, flood_first);
  node(d, place_mesh(d, "LampsC")).hide = blinking(3, 10, flood_first);

  const Figure orsk = add_figure(d, "Orsk", orsk_look());
  dress(d, orsk, true);
  animate_orsk(d, orsk);
  add_held_gem(d, orsk);
  const Figure villain = add_figure(d, "Villain", villain_look());
  dress(d, villain, false);
  animate_villain(d, villain);

  add_flood(d);
  for (const auto& [name, longest] : long_face_cuts) cut_long_faces(mesh_named(d, name), longest);
  return d;
}

}  // namespace

StoryScene return_scene() {
  StoryScene s;
  s.file = "badguy.3ds";
  s.description = describe();
  s.bytes = write_3ds(s.description);
  s.textures = {{"rtroom.gif", write_gif(lair::room_picture())},
                {"rtglow.gif", write_gif(lair::glow_picture())},
                {"rtcloth.gif", write_gif(lair::cloth_picture())},
                {"rtskin.gif", write_gif(lair::skin_picture())}};
  s.palette = six_bit_palette(lair::palette());
  return s;
}
