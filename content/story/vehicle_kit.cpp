#include "content/story/vehicle_kit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "content/kit/modelling_kit.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float degree = pi / 180;
constexpr float inset = 1.5f / 256;  // keeps a region's neighbours' texels out
constexpr float rim_piece = 12;      // the longest piece of a rim face, along the outline
constexpr float axle_at = 0.28f;     // of the length, ahead of and behind the middle

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument("vehicle kit: " + what);
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// A row of the atlas, inset, at fraction t of its height.
float row(float v0, float v1, float t) { return lerp(v0 + inset, v1 - inset, std::clamp(t, 0.0f, 1.0f)); }

// Takes the cross product of each two adjoining edges, wrapping at the end; a left turn is
// positive. Zero fails too, so repeated points and three in a line are refused.
bool convex(const std::vector<SidePoint>& outline) {
  for (size_t i = 0; i < outline.size(); ++i) {
    const SidePoint& a = outline[i];
    const SidePoint& b = outline[(i + 1) % outline.size()];
    const SidePoint& c = outline[(i + 2) % outline.size()];
    if ((b.y - a.y) * (c.z - b.z) - (b.z - a.z) * (c.y - b.y) <= 0) return false;
  }
  return true;
}

// Which part of the atlas a face of the outline's rim takes.
enum class Rim { top, nose, tail, under, glass };

// Picks a region by the way the edge faces. The downward test comes first, so the cabin's foot
// counts as under and not as glass. The angular cabin's edge from (-4, 13.4) to (-17, 21) has
// normal (7.6, 13) of length 15.1; nz is 0.86 of that, short of 0.9, so the face is glass.
Rim rim_of(SidePoint p, SidePoint q, bool cabin) {
  // The outward normal of p -> q, the outline being counter-clockwise.
  const float ny = q.z - p.z, nz = -(q.y - p.y);
  const float length = std::sqrt(ny * ny + nz * nz);
  if (nz < -0.7f * length) return Rim::under;
  if (cabin) return nz > 0.9f * length ? Rim::top : Rim::glass;
  if (ny > 0.7f * length) return Rim::nose;
  if (ny < -0.7f * length) return Rim::tail;
  return Rim::top;
}

// The outline extruded from x = -half_width to half_width: two flanks and
// the rim, mapped by the atlas's rows.
void add_prism(MeshDescription& m, const CarLook& look, const std::vector<SidePoint>& outline,
               float half_width, bool cabin) {
  require(outline.size() >= 3 && convex(outline),
          m.name + ": an outline must be convex and counter-clockwise");
  float z0 = outline[0].z, z1 = outline[0].z;
  for (const SidePoint& p : outline) {
    z0 = std::min(z0, p.z);
    z1 = std::max(z1, p.z);
  }
  float hull_top = 0;
  for (const SidePoint& p : look.hull) hull_top = std::max(hull_top, p.z);
  const float u0 = look.u0, half = look.length / 2;
  auto along = [&](float y) {
    return u0 + inset + (0.5f - 2 * inset) * std::clamp((y + half) / look.length, 0.0f, 1.0f);
  };
  auto across = [&](float x, bool mirrored) {
    const float f = (x + half_width) / (2 * half_width);
    return u0 + inset + (0.5f - 2 * inset) * (mirrored ? 1 - f : f);
  };
  auto flank_uv = [&](SidePoint p) -> MapUv {
    if (cabin) return {along(p.y), row(0.625f, 0.75f, (p.z - z0) / (z1 - z0))};
    return {along(p.y), row(0, 0.25f, p.z / look.height)};
  };
  // The flanks: strips across the outline, facing +x on the right and -x on
  // the left. Narrow strips (rather than a fan of long slivers) keep each
  // face's depth, by which the show sorts it, close to that of what stands
  // beside it: the wheels against the hull, the cabin against the deck.
  std::vector<float> stations;
  for (const SidePoint& p : outline) stations.push_back(p.y);
  if (!cabin)
    for (float axle : {-look.length * axle_at, look.length * axle_at})
      for (float y : {axle - look.wheel_radius, axle, axle + look.wheel_radius}) stations.push_back(y);
  std::sort(stations.begin(), stations.end());
  stations.erase(
      std::unique(stations.begin(), stations.end(), [](float a, float b) { return std::fabs(a - b) < 0.5f; }),
      stations.end());
  // Where the outline crosses the upright line at y: its lowest and highest z.
  auto span_at = [&](float y) {
    float low = z1, high = z0;
    for (size_t i = 0; i < outline.size(); ++i) {
      const SidePoint a = outline[i], b = outline[(i + 1) % outline.size()];
      if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
      const float z =
          a.y == b.y ? (y == a.y ? std::min(a.z, b.z) : a.z) : lerp(a.z, b.z, (y - a.y) / (b.y - a.y));
      const float z_high = a.y == b.y ? std::max(a.z, b.z) : z;
      low = std::min(low, z);
      high = std::max(high, z_high);
    }
    return std::pair<float, float>{low, high};
  };
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? half_width : -half_width;
    for (size_t i = 0; i + 1 < stations.size(); ++i) {
      const float ya = stations[i], yb = stations[i + 1];
      const auto [la, ha] = span_at(ya);
      const auto [lb, hb] = span_at(yb);
      const SidePoint corners[4] = {{ya, la}, {yb, lb}, {yb, hb}, {ya, ha}};
      uint16_t v[4];
      for (int k = 0; k < 4; ++k) v[k] = add_vertex(m, {x, corners[k].y, corners[k].z}, flank_uv(corners[k]));
      // Counter-clockwise seen from outside; no sliver where a strip ends in a point.
      auto face = [&](uint16_t a, uint16_t b, uint16_t c) {
        if (side == 0) {
          m.faces.push_back({a, b, c, 7, 1});
        } else {
          m.faces.push_back({a, c, b, 7, 1});
        }
      };
      if (hb - lb > 1e-3f) face(v[0], v[1], v[2]);
      if (ha - la > 1e-3f) face(v[0], v[2], v[3]);
    }
  }
  // The rim.
  for (size_t i = 0; i < outline.size(); ++i) {
    const SidePoint p = outline[i], q = outline[(i + 1) % outline.size()];
    const Rim rim = rim_of(p, q, cabin);
    if (cabin && rim == Rim::under) continue;  // the cabin's foot stands in the hull
    auto uv = [&](float x, SidePoint at) -> MapUv {
      switch (rim) {
        case Rim::nose:
          return {across(x, true), row(0.375f, 0.5f, at.z / hull_top)};
        case Rim::tail:
          return {across(x, false), row(0.5f, 0.625f, at.z / hull_top)};
        case Rim::under:
          return {across(x, false), row(0.8125f, 0.875f, (at.y + half) / look.length)};
        case Rim::glass:
          return {across(x, false), row(0.75f, 0.8125f, (at.z - z0) / (z1 - z0))};
        case Rim::top:
          break;
      }
      return {across(x, false), row(0.25f, 0.375f, (at.y + half) / look.length)};
    };
    // In pieces of at most rim_piece along the edge, and the hull's top also
    // across, beside the cabin and under it: each piece sorts by its own
    // depth against the cabin standing on the deck.
    const float length = std::hypot(q.y - p.y, q.z - p.z);
    const int pieces = std::max(1, int(std::ceil(length / rim_piece)));
    std::vector<float> xs{half_width, -half_width};
    if (!cabin && rim == Rim::top && look.cabin_width < 2 * half_width)
      xs = {half_width, look.cabin_width / 2, -look.cabin_width / 2, -half_width};
    for (int k = 0; k < pieces; ++k) {
      const float t0 = float(k) / float(pieces), t1 = float(k + 1) / float(pieces);
      const SidePoint p0{lerp(p.y, q.y, t0), lerp(p.z, q.z, t0)}, p1{lerp(p.y, q.y, t1), lerp(p.z, q.z, t1)};
      for (size_t j = 0; j + 1 < xs.size(); ++j) {
        const float xa = xs[j], xb = xs[j + 1];
        const uint16_t a = add_vertex(m, {xa, p0.y, p0.z}, uv(xa, p0));
        const uint16_t b = add_vertex(m, {xa, p1.y, p1.z}, uv(xa, p1));
        const uint16_t c = add_vertex(m, {xb, p1.y, p1.z}, uv(xb, p1));
        const uint16_t d = add_vertex(m, {xb, p0.y, p0.z}, uv(xb, p0));
        add_quad(m, a, d, c, b);
      }
    }
  }
}

// A wheel about the x axis, centred on the origin: the tread and both hubs.
MeshDescription make_wheel(const std::string& name, const CarLook& look) {
  MeshDescription m;
  m.name = name;
  m.material = look.material;
  constexpr int segments = 8;
  const float r = look.wheel_radius, w = look.wheel_width / 2;
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2 * pi * float(i) / segments, a1 = 2 * pi * float(i + 1) / segments;
    // The last segment ends at 8 / 8 rather than back at 0, so the strip does not run backwards
    // across its whole width there; this is why segments have their own vertices.
    const float t0 = look.u0 + inset + (0.5f - 2 * inset) * float(i) / segments;
    const float t1 = look.u0 + inset + (0.5f - 2 * inset) * float(i + 1) / segments;
    const uint16_t a = add_vertex(m, {w, r * std::cos(a0), r * std::sin(a0)}, {t0, row(0.8125f, 0.875f, 0)});
    const uint16_t b = add_vertex(m, {w, r * std::cos(a1), r * std::sin(a1)}, {t1, row(0.8125f, 0.875f, 0)});
    const uint16_t c = add_vertex(m, {-w, r * std::cos(a1), r * std::sin(a1)}, {t1, row(0.8125f, 0.875f, 1)});
    const uint16_t d = add_vertex(m, {-w, r * std::cos(a0), r * std::sin(a0)}, {t0, row(0.8125f, 0.875f, 1)});
    add_quad(m, a, b, c, d);
  }
  // Fits the hub's circle into a square 0.125 wide and high: y / r and z / r from -1 to 1 become 0
  // to 1, with the centre at 0.5.
  auto hub = [&](float y, float z) -> MapUv {
    return {look.u0 + inset + (0.125f - 2 * inset) * (0.5f + 0.5f * y / r),
            row(0.875f, 1, 0.5f + 0.5f * z / r)};
  };
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? w : -w;
    const uint16_t centre = add_vertex(m, {x, 0, 0}, hub(0, 0));
    std::vector<uint16_t> rim;
    for (int i = 0; i < segments; ++i) {
      const float a = 2 * pi * float(i) / segments, y = r * std::cos(a), z = r * std::sin(a);
      rim.push_back(add_vertex(m, {x, y, z}, hub(y, z)));
    }
    for (int i = 0; i < segments; ++i) {
      const uint16_t p = rim[i], q = rim[(i + 1) % segments];
      // Counter-clockwise about +x is counter-clockwise seen from +x.
      if (side == 0) {
        m.faces.push_back({centre, p, q, 7, 1});
      } else {
        m.faces.push_back({centre, q, p, 7, 1});
      }
    }
  }
  return m;
}

float deck_height(const CarLook& look) {
  float deck = 0;
  for (const SidePoint& p : look.hull) deck = std::max(deck, p.z);
  return deck;
}

std::vector<SidePoint> wing_outline(const CarLook& look) {
  const float deck = deck_height(look), tail = -look.length / 2;
  return {{tail + 1, deck + 4}, {tail + 8, deck + 4.5f}, {tail + 8, deck + 5.5f}, {tail + 1, deck + 6}};
}

// Whether the segment from a to b passes through the prism of a convex side
// outline (counter-clockwise seen from +x) between x = -half and +half.
bool through_prism(Xyz a, Xyz b, const std::vector<SidePoint>& outline, float half) {
  float t0 = 0, t1 = 1;
  // Keeps the part of the segment where n0 + n1 t >= 0.
  auto keep = [&](float n0, float n1) {
    if (std::fabs(n1) < 1e-9f) return n0 >= 0;
    const float t = -n0 / n1;
    if (n1 > 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    return t0 < t1;
  };
  const Xyz d = sub(b, a);
  if (!keep(half - a.x, -d.x) || !keep(half + a.x, d.x)) return false;
  for (size_t i = 0; i < outline.size(); ++i) {
    const SidePoint p = outline[i], q = outline[(i + 1) % outline.size()];
    const float ey = q.y - p.y, ez = q.z - p.z;
    // Inside is to the left of p -> q.
    if (!keep(ey * (a.z - p.z) - ez * (a.y - p.y), ey * d.z - ez * d.y)) return false;
  }
  return t1 - t0 > 1e-4f;
}

}  // namespace

// Outline points are (y, z), counter-clockwise seen from +x. The cabin's foot has to stay sunk in
// the hull, as add_prism builds no underside for it: at y = -4 the hull's top is 13.5 and the foot
// 13.4.
CarLook angular_car(const std::string& material, float u0) {
  CarLook look;
  look.material = material;
  look.u0 = u0;
  look.width = 36;
  look.height = 21;
  look.hull = {{-40, 4}, {38, 4}, {40, 7}, {38, 10}, {-10, 14}, {-40, 15}, {-41, 9}};
  look.cabin = {{-30, 14.4f}, {-4, 13.4f}, {-17, 21}, {-27, 21}};
  look.cabin_width = 27;
  look.spoiler = true;
  look.headlight_height = 8;
  look.headlight_spread = 12;
  return look;
}

// More points round off the same layout; at y = -4 the hull's top is about 15.1 and the cabin's
// foot 14.6. A moved point must leave its outline convex, or add_prism throws when the car is
// added.
CarLook rounded_car(const std::string& material, float u0) {
  CarLook look;
  look.material = material;
  look.u0 = u0;
  look.width = 34;
  look.height = 24;
  look.hull = {{-38, 4},    {37, 4},      {40, 6.5f},   {40.5f, 9.5f}, {39, 12},   {30, 14},
               {-6, 15.2f}, {-36, 15.4f}, {-40, 13.5f}, {-41, 9.5f},   {-40.5f, 6}};
  look.cabin = {{-31, 15}, {-4, 14.6f}, {-10, 20.5f}, {-16, 23.2f}, {-25, 23}, {-30, 19.5f}};
  look.cabin_width = 28;
  look.headlight_height = 10;
  look.headlight_spread = 11;
  return look;
}

Car add_car(SceneDescription& scene, const std::string& prefix, const CarLook& look, int16_t parent) {
  require(!prefix.empty() && prefix.size() <= 5, "a car's prefix has 1 to 5 characters");
  Car car;
  car.prefix = prefix;
  car.look = look;
  car.body = prefix + ",prs";

  MeshDescription body;
  body.name = car.body;
  body.material = look.material;
  add_prism(body, look, look.hull, look.width / 2, false);
  add_prism(body, look, look.cabin, look.cabin_width / 2, true);
  if (look.spoiler) {
    // The wing across the tail and its two struts, in the upper surfaces' paint.
    const float deck = deck_height(look), tail = -look.length / 2;
    const std::vector<SidePoint> wing = wing_outline(look);
    const std::vector<SidePoint> strut{
        {tail + 3, deck - 1}, {tail + 6, deck - 1}, {tail + 6, deck + 4.5f}, {tail + 3, deck + 4.2f}};
    add_prism(body, look, wing, look.width / 2, false);
    for (float x : {-look.width * 0.3f, look.width * 0.3f}) {
      MeshDescription part;
      part.name = body.name;
      add_prism(part, look, strut, 1.2f, false);
      move_mesh(part, {x, 0, 0});
      const auto first = static_cast<uint16_t>(body.vertices.size());
      body.vertices.insert(body.vertices.end(), part.vertices.begin(), part.vertices.end());
      body.mapping.insert(body.mapping.end(), part.mapping.begin(), part.mapping.end());
      for (MeshFace f : part.faces) {
        f.a = uint16_t(f.a + first);
        f.b = uint16_t(f.b + first);
        f.c = uint16_t(f.c + first);
        body.faces.push_back(f);
      }
    }
  }
  scene.meshes.push_back(body);
  car.body_node = place_mesh(scene, car.body, {}, parent);

  // Wheels at 0.22 and 0.78 of the length, standing just proud of the flanks.
  const float axle = look.length * axle_at;
  const float track = look.width / 2 - look.wheel_width / 2 + 1;
  const Xyz hubs[4] = {{track, axle, look.wheel_radius},
                       {-track, axle, look.wheel_radius},
                       {track, -axle, look.wheel_radius},
                       {-track, -axle, look.wheel_radius}};
  for (int i = 0; i < 4; ++i) {
    car.wheels[i] = prefix + "W" + std::to_string(i + 1);
    MeshDescription wheel = make_wheel(car.wheels[i], look);
    move_mesh(wheel, hubs[i]);
    scene.meshes.push_back(wheel);
    car.wheel_nodes[i] = add_node(scene, NodeKind::object, car.wheels[i], int16_t(car.body_node));
    NodeDescription& n = node(scene, car.wheel_nodes[i]);
    n.position = still_position(hubs[i]);
    // The show turns a node by the inverse of its keys' orientation: keys
    // about +x roll the wheel forwards (its top towards +y).
    n.rotation = spin({1, 0, 0}, look.wheel_turn_frames, 3);
    n.scale = unit_scale();
  }

  // The headlights just ahead of the nose.
  for (int i = 0; i < 2; ++i) {
    car.headlights[i] = prefix + "L" + std::to_string(i + 1);
    const Xyz at{i == 0 ? look.headlight_spread : -look.headlight_spread, look.length / 2 + 3,
                 look.headlight_height};
    LightDescription light;
    light.name = car.headlights[i];
    light.position = at;
    light.colour = {1, 0.95f, 0.8f};
    scene.lights.push_back(light);
    car.headlight_nodes[i] = add_node(scene, NodeKind::omni_light, car.headlights[i], int16_t(car.body_node));
    node(scene, car.headlight_nodes[i]).position = still_position(at);
  }
  return car;
}

// Replaces the body's position and rotation tracks whole. The checks throw before the node is
// touched, so a refused drive leaves it as it was.
void drive_car(SceneDescription& scene, const Car& car, const std::vector<CarKey>& keys) {
  require(!keys.empty(), car.prefix + ": a drive needs a key");
  TrackDescription<Xyz> position;
  TrackDescription<AxisAngle> rotation;
  for (size_t i = 0; i < keys.size(); ++i) {
    require(i == 0 || keys[i].frame > keys[i - 1].frame, car.prefix + ": keys must have increasing frames");
    position.keys.push_back({keys[i].frame, {}, keys[i].at});
    // The inverse of the turn about +z, as the show reads rotation keys.
    rotation.keys.push_back({keys[i].frame, {}, {keys[i].heading * degree, {0, 0, -1}}});
  }
  // A drive that begins late gets a copy of its first key at frame 0, so both tracks cover the
  // start: keys at 30 and 90 become 0, 30 and 90.
  if (keys.front().frame > 0) {
    position.keys.insert(position.keys.begin(), {0, {}, position.keys.front().value});
    rotation.keys.insert(rotation.keys.begin(), {0, {}, rotation.keys.front().value});
  }
  NodeDescription& n = node(scene, car.body_node);
  n.position = position;
  n.rotation = rotation;
}

bool body_hides(const CarLook& look, Xyz eye, Xyz at) {
  return through_prism(eye, at, look.hull, look.width / 2) ||
         through_prism(eye, at, look.cabin, look.cabin_width / 2) ||
         (look.spoiler && through_prism(eye, at, wing_outline(look), look.width / 2));
}
