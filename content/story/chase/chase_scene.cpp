// "hitcar.3ds": the villain's car races through a long lit tunnel; Orsk's
// car comes up behind it, closes in, and both burst out of the hill into
// the night.
//
// How the show draws it decides the modelling. The frame is cleared, then
// "Floor,prs" (the road, the ground outside and the sky) and "Tun,prs" (the
// hill's face and the tunnel) are drawn first, each from its last face to its
// first, unsorted; the cars, the lamps' fittings and the lights' glows come
// after, sorted. So the sky is the road mesh's last part (drawn under
// everything), the tunnel lists its rings from the start to the mouth (drawn
// far before near for the cameras that ride along it, looking ahead) with
// the hill's face before them (drawn last, over the tunnel's inside seen
// from out in the night), and everything stands on flat ground at z = 0.
// The glows are not hidden by what stands in front of them, so the lamps
// that Camera03 could only see through the hill leave (their lights rise out
// of every view, their fittings hide) before it looks.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "content/kit/modelling_kit.h"
#include "content/kit/palette_kit.h"
#include "content/story/chase/chase_pictures.h"
#include "content/story/story_scenes.h"
#include "content/story/tunnel_kit.h"
#include "content/story/vehicle_kit.h"

namespace {

constexpr float pi = 3.14159265f;
constexpr float degree = pi / 180;

// Frames of the story.
constexpr uint32_t last_frame = 720;
constexpr uint32_t cut_side = 500;  // Camera02: beside the cars as Orsk closes in
constexpr uint32_t cut_out = 545;   // Camera03: out in the night, facing the tunnel's mouth

// The way: a straight, a bend to the left and one back to the right, then
// the long straight out of the hill; it runs on straight into the night.
GroundWay the_way() { return GroundWay({0, 0, 0}, 0, {{1500, 0}, {1800, 40}, {1800, -40}, {4000, 0}}); }
constexpr float mouth = 9100;  // along the way

// The tunnel's section: 180 wide wall to wall (two lanes), walls 62 high
// under a vault to 118. A ring is one picture of wall long.
constexpr float half_width = 90;
constexpr float wall_height = 62;
constexpr float crown = 118;
constexpr float ring = 120;
constexpr float lane = 37;              // each lane's middle from the way's
constexpr float country = 4320;         // how far the road and the ground run on past the mouth
constexpr float country_cell = 240;     // the cells of road and ground out there
constexpr float hill_half_width = 700;  // the hill's face, either side of the way at its foot

// The lamps along the crown. From Camera03's place (420 out from the mouth,
// 190 to the side) the crown shows through the mouth no more than 400 in:
// the lamps deeper than `lamps_seen_from_out` leave before it looks.
constexpr float lamp_first = 150;
constexpr float lamp_spacing = 300;
constexpr float lamps_seen_from_out = 8600;
constexpr float park_rise = 9000;  // how far the hidden lamps' lights rise: above every camera's view

const char* const tunnel_material = "Tiles";
const char* const road_material = "Road";
const char* const car_material = "Cars";

float lerp(float a, float b, float t) { return a + (b - a) * t; }
float smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// ---------------------------------------------------------------------------
// The chase: where each car is along the way, frame by frame.

struct Beat {
  float frame, value;
};

// Eased from beat to beat, held before the first and after the last.
float eased(const std::vector<Beat>& beats, float f) {
  if (f <= beats.front().frame) return beats.front().value;
  for (size_t i = 1; i < beats.size(); ++i)
    if (f <= beats[i].frame)
      return lerp(beats[i - 1].value, beats[i].value,
                  smooth((f - beats[i - 1].frame) / (beats[i].frame - beats[i - 1].frame)));
  return beats.back().value;
}

// Catmull-Rom through the beats (a smooth speed), held beyond them.
float flowing(const std::vector<Beat>& beats, float f) {
  if (f <= beats.front().frame) return beats.front().value;
  if (f >= beats.back().frame) return beats.back().value;
  size_t i = 1;
  while (f > beats[i].frame) ++i;
  const Beat& a = beats[i - 1];
  const Beat& b = beats[i];
  const float before = i >= 2 ? (b.value - beats[i - 2].value) / (b.frame - beats[i - 2].frame) : 0;
  const float after =
      i + 1 < beats.size() ? (beats[i + 1].value - a.value) / (beats[i + 1].frame - a.frame) : 0;
  const float span = b.frame - a.frame, t = (f - a.frame) / span;
  const float t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * a.value + (t3 - 2 * t2 + t) * span * before + (-2 * t3 + 3 * t2) * b.value +
         (t3 - t2) * span * after;
}

// The villain keeps a steady 16 a frame (about 100 km/h at 18 units a metre).
float villain_s(float f) { return 300 + 16 * f; }
float villain_lateral(float) { return lane; }

// How far Orsk's middle is behind the villain's: he gains slowly, then
// hard as he comes into the view from behind (before the caption), slips in
// behind him by 490 and closes to a car's gap at the mouth; out in the open
// he pulls alongside.
const std::vector<Beat> orsk_gap{{0, 620},   {250, 480}, {330, 285}, {380, 190}, {420, 168},
                                 {450, 148}, {470, 134}, {500, 118}, {545, 98},  {600, 90},
                                 {660, 62},  {720, 34}};
// His lane: the left one, until he moves in behind the villain, then out
// again to draw level.
const std::vector<Beat> orsk_lane{{440, -lane}, {488, lane}, {598, lane}, {648, -lane}};

float orsk_s(float f) { return villain_s(f) - flowing(orsk_gap, f); }
float orsk_lateral(float f) { return eased(orsk_lane, f); }

// Keys every `step` frames, heading along the way turned by the drift
// across it.
std::vector<CarKey> drive_keys(const GroundWay& way, float (*s)(float), float (*lateral)(float),
                               uint32_t step) {
  std::vector<CarKey> keys;
  for (uint32_t f = 0; f <= last_frame; f += step) {
    const float ff = float(f);
    const float along = s(ff + 0.5f) - s(ff - 0.5f), across = lateral(ff + 0.5f) - lateral(ff - 0.5f);
    const float drift = -std::atan2(across, along) / degree;  // moving right turns it right (clockwise)
    keys.push_back({f, way.point(s(ff), lateral(ff)), way.heading(s(ff)) + drift});
  }
  return keys;
}

// ---------------------------------------------------------------------------
// Cameras.

struct Shot {
  uint32_t frame;
  Xyz eye, target;
};

// The reader's stock 28 and 35 mm lenses, as fields of view in degrees.
float field_of_view(float lens) { return lens == 28 ? 76.3636398f : 63; }

// `zoom`: the field of view in degrees at some frames (none: the lens's).
void add_camera(SceneDescription& d, const std::string& name, float lens, const std::vector<Shot>& path,
                const std::vector<Beat>& zoom = {}) {
  d.cameras.push_back({name, path.front().eye, path.front().target, 0, lens});
  const uint16_t camera = add_node(d, NodeKind::camera, name);
  const uint16_t target = add_node(d, NodeKind::camera_target, name);
  TrackDescription<Xyz> eye, look;
  for (const Shot& s : path) {
    eye.keys.push_back({s.frame, {}, s.eye});
    look.keys.push_back({s.frame, {}, s.target});
  }
  node(d, camera).position = eye;
  node(d, target).position = look;
  // A field of view track on every camera: the show then sets the view's
  // projection from the current camera's own lens each frame.
  TrackDescription<float> fov{false, {{0, {}, field_of_view(lens)}}};
  for (const Beat& b : zoom) fov.keys.push_back({uint32_t(b.frame), {}, b.value});
  if (fov.keys.back().frame < last_frame) fov.keys.push_back({last_frame, {}, fov.keys.back().value});
  node(d, camera).fov = fov;
}

// 0..500: riding behind the villain. Before the caption the view drops
// back and closes in (a longer lens), so that Orsk, passing on the left,
// comes into it from behind and drives in between, above the caption, with
// the villain beyond him. Through the bends it closes in low over the
// villain's left shoulder, then falls back into line as Orsk comes up.
const std::vector<Beat> cam1_back{{0, 150},   {120, 150}, {210, 115}, {290, 120}, {340, 195},
                                  {380, 275}, {440, 295}, {480, 310}, {500, 315}};
const std::vector<Beat> cam1_up{{0, 50}, {120, 48}, {210, 36}, {290, 38}, {350, 54}, {420, 60}, {500, 62}};
const std::vector<Beat> cam1_side{{0, -8}, {120, -8}, {210, -42}, {290, -40}, {395, -34}, {480, -14}};
// The view's aim, from ahead of the villain to the road behind him: looking
// down on both cars keeps them in the upper part of the picture.
const std::vector<Beat> cam1_ahead{{0, 130}, {320, 130}, {400, -60}, {450, -90}};
const std::vector<Beat> cam1_aim_height{{0, 12}, {320, 12}, {400, 0}};
const std::vector<Beat> cam1_zoom{{330, 63}, {420, 50}, {470, 46}};

std::vector<Shot> behind_the_villain(const GroundWay& way) {
  std::vector<Shot> shots;
  for (uint32_t f = 0; f <= cut_side + 10; f += 10) {
    const float ff = float(f), s = villain_s(ff);
    const float sway = 5 * std::sin(ff / 45);
    shots.push_back({f, way.point(s - eased(cam1_back, ff), lane + eased(cam1_side, ff) + sway, eased(cam1_up, ff)),
                     way.point(s + eased(cam1_ahead, ff), lane - 4, eased(cam1_aim_height, ff))});
  }
  return shots;
}

// 500..545: from beside the left wall, across at both cars in the right
// lane, level with the gap between the villain's tail and Orsk's nose as it
// closes.
std::vector<Shot> beside_the_cars(const GroundWay& way) {
  std::vector<Shot> shots;
  for (uint32_t f = cut_side - 10; f <= cut_out + 10; f += 5) {
    const float ff = float(f);
    // Midway between the villain's tail and Orsk's nose (each half a car
    // from its middle): half the distance between their middles behind the villain's.
    const float gap = villain_s(ff) - flowing(orsk_gap, ff) / 2;
    shots.push_back({f, way.point(gap + 12, -80, 22), way.point(gap + 16, lane, 17)});
  }
  return shots;
}

// 545..720: out in the night to the right of the road, 420 from the mouth,
// turning to follow the cars out of the tunnel; once they are past, the view
// swings in behind them and races after them, then closes in and rises over
// to the left as Orsk draws level.
// Where the eye is along the way, across it and above the road.
Xyz cam3_eye(float f) {
  constexpr float watch_s = mouth + 420, watch_lateral = 190, watch_height = 26;
  constexpr float follow_from = 574, follow_in = 60;  // frames: from as they pass
  const std::vector<Beat> back{{634, 230}, {720, 165}};
  const std::vector<Beat> side{{634, 70}, {720, -55}};
  const std::vector<Beat> up{{634, 48}, {720, 70}};
  const float middle = (villain_s(f) + orsk_s(f)) / 2;
  const float follow = smooth((f - follow_from) / follow_in);
  return {lerp(watch_s, middle - eased(back, f), follow), lerp(watch_lateral, eased(side, f), follow),
          lerp(watch_height, eased(up, f), follow)};
}

std::vector<Shot> out_in_the_night(const GroundWay& way) {
  std::vector<Shot> shots;
  for (uint32_t f = cut_out - 10; f <= last_frame; f += 5) {
    const float ff = float(f);
    const float middle = (villain_s(ff) + orsk_s(ff)) / 2;
    const float lateral = (villain_lateral(ff) + orsk_lateral(ff)) / 2;
    const Xyz eye = cam3_eye(ff);
    shots.push_back({f, way.point(eye.x, eye.y, eye.z), way.point(std::max(middle, mouth - 150), lateral, 14)});
  }
  return shots;
}

// ---------------------------------------------------------------------------
// The headlights' glows. The show adds them over everything, hidden by
// nothing, so a lamp at the nose seen from behind its car would glow through
// the body. From behind, what a car's lamps show is the light they throw on
// the road ahead, beyond the body as the view sees it; from the side or the
// front, the lamps themselves. So each car has a second pair of lights, its
// pools on the road, while Camera01 rides behind; its own lamps at the nose
// come on with the side view.

constexpr float glow_halo = 7;  // the flare's core and bright halo, in scene units
constexpr float pool_clear = 10; // the halo's lowest point above the body's edge, as seen
constexpr float pool_lead = 30;  // at least this far ahead of the nose

// How far ahead of the car's middle a glow on the road shows clear above the
// body's outline, for an eye `back` behind the car's middle (negative: ahead
// of it) and `up` above the road: beyond where the sight line over each edge
// of the outline comes down to the halo's lowest point.
float pool_ahead(const CarLook& look, float back, float up) {
  std::vector<SidePoint> edges = look.hull;
  edges.insert(edges.end(), look.cabin.begin(), look.cabin.end());
  if (look.spoiler) {
    float deck = 0;
    for (const SidePoint& p : look.hull) deck = std::max(deck, p.z);
    edges.push_back({-look.length / 2 + 8, deck + 6});
  }
  float ahead = look.length / 2 + pool_lead;
  for (const SidePoint& p : edges)
    if (p.y > -back && p.z < up)
      ahead = std::max(ahead, -back + (up + glow_halo + pool_clear) * (p.y + back) / (up - p.z));
  return ahead;
}

constexpr float pool_height = 1;

// The keys of one light riding with a car: its place every `step` frames
// from `from` to `to`.
using Place = Xyz (*)(const Car&, int side, float f);
void add_place_keys(TrackDescription<Xyz>& track, const Car& car, int side, Place place, uint32_t from, uint32_t to,
                    uint32_t step) {
  for (uint32_t f = from; f <= to; f += step) track.keys.push_back({f, {}, place(car, side, float(f))});
  if (track.keys.back().frame < to) track.keys.push_back({to, {}, place(car, side, float(to))});
}

// Tension 1: a key the spline does not swing past, for the jumps at the cut.
KeySpline held() {
  KeySpline k;
  k.tension = 1;
  return k;
}

float spread(const Car& car, int side) { return side == 0 ? car.look.headlight_spread : -car.look.headlight_spread; }
Xyz nose_lamp(const Car& car, int side) {
  return {spread(car, side), car.look.length / 2 + 3, car.look.headlight_height};
}
Xyz parked(Xyz at) { return add(at, {0, 0, park_rise}); }

float car_s(const Car& car, float f) { return car.prefix == "Orsk" ? orsk_s(f) : villain_s(f); }

// While Camera01 follows: pools.
Xyz cam1_pool(const Car& car, int side, float f) {
  const float back = car_s(car, f) - (villain_s(f) - eased(cam1_back, f));
  return {spread(car, side), pool_ahead(car.look, back, eased(cam1_up, f)), pool_height};
}

// From the side view on: the lamps, until Camera03 has swung round behind
// the cars out in the night; meanwhile they slide out ahead onto the road.
constexpr float slide_from = 600, slide_for = 40;
constexpr float pool_farthest = 220;
Xyz lamp_or_pool(const Car& car, int side, float f) {
  const float w = smooth((f - slide_from) / slide_for);
  if (w == 0) return nose_lamp(car, side);
  const Xyz eye = cam3_eye(f);
  const Xyz pool{spread(car, side), std::min(pool_farthest, pool_ahead(car.look, car_s(car, f) - eye.x, eye.z)),
                 pool_height};
  return add(nose_lamp(car, side), scaled(sub(pool, nose_lamp(car, side)), w));
}

void add_glows(SceneDescription& d, const Car& car) {
  // The pools, while Camera01 follows; gone (risen out of every view) from
  // the first picture of the side view.
  for (int side = 0; side < 2; ++side) {
    LightDescription light;
    light.name = car.prefix + "B" + std::to_string(side + 1);
    light.position = cam1_pool(car, side, 0);
    light.colour = {1, 0.95f, 0.8f};
    d.lights.push_back(light);
    TrackDescription<Xyz> track;
    add_place_keys(track, car, side, cam1_pool, 0, cut_side, 5);
    track.keys.back().spline = held();
    track.keys.push_back({cut_side + 1, held(), parked(track.keys.back().value)});
    node(d, add_node(d, NodeKind::omni_light, light.name, int16_t(car.body_node))).position = track;
  }
  // The lamps at the nose: parked out of every view until the side view.
  for (int side = 0; side < 2; ++side) {
    TrackDescription<Xyz> track;
    track.keys.push_back({0, held(), parked(nose_lamp(car, side))});
    track.keys.push_back({cut_side - 1, held(), parked(nose_lamp(car, side))});
    add_place_keys(track, car, side, lamp_or_pool, cut_side, last_frame, 5);
    track.keys[2].spline = held();
    node(d, car.headlight_nodes[side]).position = track;
  }
}

// ---------------------------------------------------------------------------
// The road, the ground and the sky: "Floor,prs".

constexpr float inset = 1.5f / 256;

// Flat cells of ground from s0 to s1 and lateral l0 to l1, each showing the
// ground part once.
void add_ground(MeshDescription& m, const GroundWay& way, float s0, float s1, float l0, float l1,
                float step) {
  for (float s = s0; s < s1 - 1; s += step) {
    const float t = std::min(s + step, s1);
    const auto first = static_cast<uint16_t>(m.vertices.size());
    m.vertices.insert(m.vertices.end(),
                      {way.point(s, l0), way.point(s, l1), way.point(t, l1), way.point(t, l0)});
    m.mapping.insert(m.mapping.end(), {{0.5f + inset, 0.5f + inset},
                                       {1 - inset, 0.5f + inset},
                                       {1 - inset, 1 - inset},
                                       {0.5f + inset, 1 - inset}});
    m.faces.push_back({first, uint16_t(first + 1), uint16_t(first + 2), 7, 1});
    m.faces.push_back({first, uint16_t(first + 2), uint16_t(first + 3), 7, 1});
  }
}

// A flattened dome over the open country, faces turned in: each column of
// cells shows the sky part once across, from the horizon up.
void add_sky(MeshDescription& m, Xyz centre, float radius, float height) {
  constexpr int around = 16;
  const float rise[] = {0, 0.1f, 0.28f, 0.55f, 1};  // of the quarter turn up to overhead
  constexpr int rows = 4;
  auto at = [&](int i, float e) {
    const float a = 2 * pi * float(i) / around, el = e * pi / 2;
    return Xyz{centre.x + radius * std::cos(a) * std::cos(el), centre.y + radius * std::sin(a) * std::cos(el),
               height * std::sin(el)};
  };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < rows; ++j) {
      const auto first = static_cast<uint16_t>(m.vertices.size());
      // v by height, so the stars keep their shape from the horizon up.
      const float v0 = inset + (0.5f - 2 * inset) * std::sin(rise[j] * pi / 2);
      const float v1 = inset + (0.5f - 2 * inset) * std::sin(rise[j + 1] * pi / 2);
      m.vertices.insert(m.vertices.end(),
                        {at(i, rise[j]), at(i, rise[j + 1]), at(i + 1, rise[j + 1]), at(i + 1, rise[j])});
      m.mapping.insert(m.mapping.end(),
                       {{0.5f + inset, v0}, {0.5f + inset, v1}, {1 - inset, v1}, {1 - inset, v0}});
      // The top row's cells close on the point overhead: one triangle each.
      if (j + 1 < rows) m.faces.push_back({first, uint16_t(first + 1), uint16_t(first + 2), 7, 1});
      m.faces.push_back({first, uint16_t(first + 2), uint16_t(first + 3), 7, 1});
    }
  }
}

MeshDescription floor_mesh(const GroundWay& way) {
  MeshDescription m;
  m.name = "Floor,prs";
  m.material = road_material;
  // The road through the tunnel, wall to wall, then on out into the open at
  // the same width, in longer cells. Every cell meets its neighbours corner
  // to corner (no corner on another's edge, where a crack would open).
  add_road(m, way, half_width, 0, mouth, ring, 2, 0, chase::road_u1);
  add_road(m, way, half_width, mouth, mouth + country, country_cell, 2, 0, chase::road_u1);
  // The ground either side out in the open, in bands wider further out;
  // and behind the hill's face, beyond its foot.
  const float bands[] = {half_width, 250, 600, hill_half_width, 1200, 2400};
  for (size_t b = 0; b + 1 < std::size(bands); ++b) {
    add_ground(m, way, mouth, mouth + country, bands[b], bands[b + 1], country_cell);
    add_ground(m, way, mouth, mouth + country, -bands[b + 1], -bands[b], country_cell);
    if (bands[b] < hill_half_width) continue;
    add_ground(m, way, mouth - 6 * country_cell, mouth, bands[b], bands[b + 1], country_cell);
    add_ground(m, way, mouth - 6 * country_cell, mouth, -bands[b + 1], -bands[b], country_cell);
  }
  // Last, so drawn first of all: the sky.
  add_sky(m, way.point(mouth + 2100), 4600, 2400);
  return m;
}

// ---------------------------------------------------------------------------
// The tunnel, its lamps and the hill: "Tun,prs" and the fittings.

std::vector<ProfilePoint> profile() {
  return vaulted_profile(half_width, wall_height, crown, 8, chase::wall_v0 + inset, chase::wall_v1 - inset,
                         chase::vault_v0 + inset, chase::vault_v1 - inset);
}

MeshDescription tunnel_mesh(const GroundWay& way) {
  MeshDescription m;
  m.name = "Tun,prs";
  m.material = tunnel_material;
  add_hill_face(m, way, mouth, profile(), hill_half_width, 300, 2, 250, chase::rock_v0 + inset,
                chase::rock_v1 - inset);
  add_tunnel(m, way, profile(), 0, mouth, ring);
  return m;
}

std::vector<float> lamp_places() {
  std::vector<float> s;
  for (float at = lamp_first; at < mouth - 60; at += lamp_spacing) s.push_back(at);
  return s;
}

// A fitting under the crown at s: a grey box along the way, its glass
// underneath.
void add_fitting(MeshDescription& m, const GroundWay& way, float s) {
  MeshDescription box = make_box(m.name, {10, 26, 4}, m.material);
  const Xyz f = way.forward(s), r = way.right(s), base = way.point(s, 0, crown - 7);
  const auto first = static_cast<uint16_t>(m.vertices.size());
  for (size_t i = 0; i < box.vertices.size(); ++i) {
    const Xyz p = box.vertices[i];
    m.vertices.push_back(add(base, add(add(scaled(r, p.x), scaled(f, p.y)), {0, 0, p.z})));
    m.mapping.push_back({0.25f, lerp(chase::lamp_v0, chase::lamp_v1, 0.5f)});
  }
  for (MeshFace face : box.faces) {
    const Xyz n = cross(sub(box.vertices[face.b], box.vertices[face.a]),
                        sub(box.vertices[face.c], box.vertices[face.a]));
    if (n.z < 0)  // the glass
      for (uint16_t k : {face.a, face.b, face.c}) m.mapping[first + k].u = 0.75f;
    face.a = uint16_t(face.a + first);
    face.b = uint16_t(face.b + first);
    face.c = uint16_t(face.c + first);
    m.faces.push_back(face);
  }
}

void add_lamps(SceneDescription& d, const GroundWay& way) {
  MeshDescription deep, near_mouth;
  deep.name = "Lamps";
  near_mouth.name = "LampsM";
  deep.material = near_mouth.material = tunnel_material;
  int number = 0;
  for (float s : lamp_places()) {
    const bool hidden_from_out = s < lamps_seen_from_out;
    add_fitting(hidden_from_out ? deep : near_mouth, way, s);
    LightDescription light;
    light.name = "Lamp" + std::to_string(++number);
    light.position = way.point(s, 0, crown - 11);
    light.colour = {1, 0.9f, 0.7f};
    d.lights.push_back(light);
    NodeDescription& n = node(d, add_node(d, NodeKind::omni_light, light.name));
    if (!hidden_from_out) {
      n.position = still_position(light.position);
      continue;
    }
    // Just after the cut to the side view (which looks below the crown),
    // the light rises straight up out of every view; tension 1 keeps the
    // spline from swinging past its keys.
    KeySpline hold;
    hold.tension = 1;
    n.position = TrackDescription<Xyz>{false,
                                       {{0, hold, light.position},
                                        {cut_side + 1, hold, light.position},
                                        {cut_side + 3, hold, add(light.position, {0, 0, park_rise})}}};
  }
  d.meshes.push_back(deep);
  d.meshes.push_back(near_mouth);
  // The deep fittings hide as the view goes out into the night.
  node(d, place_mesh(d, "Lamps")).hide = HideTrack{false, {cut_out}};
  place_mesh(d, "LampsM");
}

SceneDescription describe() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = last_frame;
  d.materials = {
      {tunnel_material, "hctun.gif", ""}, {road_material, "hcroad.gif", ""}, {car_material, "hccar.gif", ""}};
  const GroundWay way = the_way();

  // The cameras first: Camera01 is the one the scene starts with.
  add_camera(d, "Camera01", 35, behind_the_villain(way), cam1_zoom);
  add_camera(d, "Camera02", 28, beside_the_cars(way));
  add_camera(d, "Camera03", 35, out_in_the_night(way));

  // The background, in the order the show draws it.
  d.meshes.push_back(floor_mesh(way));
  d.meshes.push_back(tunnel_mesh(way));
  place_mesh(d, "Floor,prs");
  place_mesh(d, "Tun,prs");

  add_lamps(d, way);

  // The villain's dark wedge ahead, Orsk's pale saloon behind.
  const Car villain = add_car(d, "Vil", angular_car(car_material, 0));
  const Car orsk = add_car(d, "Orsk", rounded_car(car_material, 0.5f));
  drive_car(d, villain, drive_keys(way, villain_s, villain_lateral, 10));
  drive_car(d, orsk, drive_keys(way, orsk_s, orsk_lateral, 5));
  add_glows(d, villain);
  add_glows(d, orsk);
  return d;
}

}  // namespace

StoryScene chase_scene() {
  StoryScene s;
  s.file = "hitcar.3ds";
  s.description = describe();
  s.bytes = write_3ds(s.description);
  s.textures = {{"hctun.gif", write_gif(chase::tunnel_picture())},
                {"hcroad.gif", write_gif(chase::road_picture())},
                {"hccar.gif", write_gif(chase::car_picture())},
                {"flare.gif", write_gif(chase::flare_picture())}};
  s.palette = six_bit_palette(chase::palette());
  return s;
}
