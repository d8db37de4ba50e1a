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
const std::vector<Beat> orsk_gap{{0, 620},   {250, 480}, {330, 285}, {380, 190}, {420, 168}, {450, 148},
                                 {470, 134}, {500, 118}, {545, 98},  {600, 90},  {660, 62},  {720, 34}};
// His lane: the left one, until he moves in behind the villain, then out
// again to draw level.
const std::vector<Beat> orsk_lane{{440, -lane}, {488, lane}, {598, lane}, {648, -lane}};

float orsk_s(float f) { return villain_s(f) - flowing(orsk_gap, f); }
float orsk_lateral(float f) { return eased(orsk_lane, f); }

// Where a car is at frame f: heading along the way turned by the drift
// across it.
CarKey car_at(const GroundWay& way, float (*s)(float), float (*lateral)(float), float f) {
  const float along = s(f + 0.5f) - s(f - 0.5f), across = lateral(f + 0.5f) - lateral(f - 0.5f);
  const float drift = -std::atan2(across, along) / degree;  // moving right turns it right (clockwise)
  return {uint32_t(f), way.point(s(f), lateral(f)), way.heading(s(f)) + drift};
}

// Keys every `step` frames.
std::vector<CarKey> drive_keys(const GroundWay& way, float (*s)(float), float (*lateral)(float),
                               uint32_t step) {
  std::vector<CarKey> keys;
  for (uint32_t f = 0; f <= last_frame; f += step) keys.push_back(car_at(way, s, lateral, float(f)));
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

Xyz cam1_eye(const GroundWay& way, float f) {
  const float sway = 5 * std::sin(f / 45);
  return way.point(villain_s(f) - eased(cam1_back, f), lane + eased(cam1_side, f) + sway, eased(cam1_up, f));
}

std::vector<Shot> behind_the_villain(const GroundWay& way) {
  std::vector<Shot> shots;
  for (uint32_t f = 0; f <= cut_side + 10; f += 10) {
    const float ff = float(f);
    shots.push_back({f, cam1_eye(way, ff),
                     way.point(villain_s(ff) + eased(cam1_ahead, ff), lane - 4, eased(cam1_aim_height, ff))});
  }
  return shots;
}

// 500..545: from beside the left wall, across at both cars in the right
// lane, level with the gap between the villain's tail and Orsk's nose as it
// closes: midway between them (each half a car from its middle), half the
// distance between their middles behind the villain's.
float cam2_gap(float f) { return villain_s(f) - flowing(orsk_gap, f) / 2; }
Xyz cam2_eye(const GroundWay& way, float f) { return way.point(cam2_gap(f) + 12, -80, 22); }

std::vector<Shot> beside_the_cars(const GroundWay& way) {
  std::vector<Shot> shots;
  for (uint32_t f = cut_side - 10; f <= cut_out + 10; f += 5) {
    const float ff = float(f);
    shots.push_back({f, cam2_eye(way, ff), way.point(cam2_gap(ff) + 16, lane, 17)});
  }
  return shots;
}

// 545..720: out in the night to the right of the road, 420 from the mouth,
// turning to follow the cars out of the tunnel; once they are past, the view
// swings in behind them and races after them, then closes in and rises over
// to the left as Orsk draws level.
Xyz cam3_eye(const GroundWay& way, float f) {
  constexpr float watch_s = mouth + 420, watch_lateral = 190, watch_height = 26;
  constexpr float follow_from = 574, follow_in = 60;  // frames: from as they pass
  const std::vector<Beat> back{{634, 230}, {720, 165}};
  const std::vector<Beat> side{{634, 70}, {720, -55}};
  const std::vector<Beat> up{{634, 48}, {720, 70}};
  const float middle = (villain_s(f) + orsk_s(f)) / 2;
  const float follow = smooth((f - follow_from) / follow_in);
  return way.point(lerp(watch_s, middle - eased(back, f), follow),
                   lerp(watch_lateral, eased(side, f), follow), lerp(watch_height, eased(up, f), follow));
}

std::vector<Shot> out_in_the_night(const GroundWay& way) {
  std::vector<Shot> shots;
  for (uint32_t f = cut_out - 10; f <= last_frame; f += 5) {
    const float ff = float(f);
    const float middle = (villain_s(ff) + orsk_s(ff)) / 2;
    const float lateral = (villain_lateral(ff) + orsk_lateral(ff)) / 2;
    shots.push_back({f, cam3_eye(way, ff), way.point(std::max(middle, mouth - 150), lateral, 14)});
  }
  return shots;
}

// ---------------------------------------------------------------------------
// The headlights' glows. The show adds them over everything, hidden by
// nothing, so a lamp at the nose that the view sees past or through its car
// would glow on the body. Each glow stands at its lamp when the view sees the
// lamp clear of the body, and otherwise as far out ahead, on the road, as the
// light the lamp throws must be to show clear of the body: from behind, the
// pool beyond the roof. While Camera01 follows, a second pair of lights per
// car makes the pools; the lamps themselves come on with the side view.

constexpr float halo = 10;        // the flare's bright middle, and a little room about it
constexpr float halo_below = 17;  // more below: the pools stand clear above the roofs
constexpr float near_lamp = 3;    // the room a glow at its lamp keeps from the body
constexpr float pool_height = 1;
constexpr float pool_farthest = 220;  // beyond the nose lamp

struct Driven {
  Car car;
  float (*s)(float);
  float (*lateral)(float);
};

// A point of the world in the car's own frame at frame f.
Xyz in_car(const GroundWay& way, const Driven& d, float f, Xyz world) {
  const CarKey at = car_at(way, d.s, d.lateral, f);
  const float h = at.heading * degree;
  const Xyz r{std::cos(h), std::sin(h), 0}, ahead{-std::sin(h), std::cos(h), 0};
  const Xyz o = sub(world, at.at);
  return {dot(o, r), dot(o, ahead), o.z};
}

// Whether the eye sees a glow at `at` (all in the car's frame) clear of the
// body: its middle, and `sideways` to either side of it and `below` it.
bool seen_clear(const CarLook& look, Xyz eye, Xyz at, float sideways, float below) {
  const Xyz view = sub(at, eye);
  const float across = std::sqrt(view.x * view.x + view.y * view.y);
  const Xyz side =
      across > 0 ? Xyz{-view.y / across * sideways, view.x / across * sideways, 0} : Xyz{sideways, 0, 0};
  for (const Xyz p : {at, add(at, {0, 0, -below}), add(at, side), sub(at, side)})
    if (body_hides(look, eye, p)) return false;
  return true;
}

float spread(const CarLook& look, int side) {
  return side == 0 ? look.headlight_spread : -look.headlight_spread;
}
Xyz nose_lamp(const CarLook& look, int side) {
  return {spread(look, side), look.length / 2 + 3, look.headlight_height};
}

// The way a glow goes out from its lamp: down to the road over the first
// `down`, then on along it; `out` along the way from the lamp.
constexpr float down = 20;
Xyz out_from_lamp(const CarLook& look, int side, float out) {
  const Xyz lamp = nose_lamp(look, side);
  return {lamp.x, lamp.y + out, lerp(lamp.z, pool_height, std::min(out / down, 1.0f))};
}

// How far out the eye first sees the glow: near the lamp (its glow may
// spread over the nose) its middle; once on the road (a pool) its halo clear
// of the body. With `at_lamp` false, no nearer than the road.
float first_seen(const CarLook& look, int side, Xyz eye, bool at_lamp) {
  for (float out = at_lamp ? 0 : down; out < pool_farthest; out += 1) {
    const Xyz at = out_from_lamp(look, side, out);
    if (out < down ? seen_clear(look, eye, at, near_lamp, near_lamp)
                   : seen_clear(look, eye, at, halo, halo_below))
      return out;
  }
  return pool_farthest;
}

// Tension 1: a key the spline does not swing past, for the jumps at the cuts.
KeySpline held() {
  KeySpline k;
  k.tension = 1;
  return k;
}

Xyz parked(Xyz at) { return add(at, {0, 0, park_rise}); }

// The eye of the camera the show looks through at frame f.
Xyz eye_at(const GroundWay& way, float f) {
  return f <= cut_side ? cam1_eye(way, f) : f <= cut_out ? cam2_eye(way, f) : cam3_eye(way, f);
}

// How far out a glow stands at each whole frame from `from` to `to`: as
// far as the view needs, and gliding out before it is needed and back in
// after, never faster than `glide` a frame (so no jump where the view first
// loses the lamp behind the body).
constexpr float glide = 6;
std::vector<float> glow_outs(const GroundWay& way, const Driven& car, int side, uint32_t from, uint32_t to,
                             bool at_lamp) {
  constexpr int per_frame = 2;
  std::vector<float> need;
  for (uint32_t i = 0; i <= (to - from) * per_frame; ++i) {
    // The first just past `from`: the lamps' first pictures come after the cut.
    const float f = float(from) + std::max(float(i) / per_frame, 0.1f);
    need.push_back(first_seen(car.car.look, side, in_car(way, car, f, eye_at(way, f)), at_lamp));
  }
  std::vector<float> outs;
  for (uint32_t f = from; f <= to; ++f) {
    const size_t at = (f - from) * per_frame;
    float out = 0;
    for (size_t j = 0; j < need.size(); ++j)
      out = std::max(out, need[j] - glide * std::fabs(float(j) - float(at)) / per_frame);
    outs.push_back(out);
  }
  return outs;
}

void add_glows(SceneDescription& d, const GroundWay& way, const Driven& car) {
  const CarLook& look = car.car.look;
  // The pools while Camera01 follows; risen out of every view from the first
  // picture of the side view.
  for (int side = 0; side < 2; ++side) {
    const std::vector<float> outs = glow_outs(way, car, side, 0, cut_side, false);
    LightDescription light;
    light.name = car.car.prefix + "B" + std::to_string(side + 1);
    light.position = out_from_lamp(look, side, outs.front());
    light.colour = {1, 0.95f, 0.8f};
    d.lights.push_back(light);
    TrackDescription<Xyz> track;
    for (uint32_t f = 0; f < cut_side; f += 2)
      track.keys.push_back({f, {}, out_from_lamp(look, side, outs[f])});
    track.keys.push_back({cut_side, held(), out_from_lamp(look, side, outs[cut_side])});
    track.keys.push_back({cut_side + 1, held(), parked(track.keys.back().value)});
    node(d, add_node(d, NodeKind::omni_light, light.name, int16_t(car.car.body_node))).position = track;
  }
  // The lamps: parked until the side view, then at the lamp or out ahead.
  for (int side = 0; side < 2; ++side) {
    const std::vector<float> outs = glow_outs(way, car, side, cut_side, last_frame, true);
    TrackDescription<Xyz> track;
    const Xyz lamp = nose_lamp(look, side);
    track.keys.push_back({0, held(), parked(lamp)});
    track.keys.push_back({cut_side - 1, held(), parked(lamp)});
    for (uint32_t f = cut_side; f <= last_frame; ++f)
      track.keys.push_back(
          {f, f == cut_side ? held() : KeySpline{}, out_from_lamp(look, side, outs[f - cut_side])});
    node(d, car.car.headlight_nodes[side]).position = track;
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
  add_glows(d, way, {villain, villain_s, villain_lateral});
  add_glows(d, way, {orsk, orsk_s, orsk_lateral});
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
