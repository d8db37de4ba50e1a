/*
 * Turns a scene description into the bytes of a 3DS file, a tree of chunks that each begin with an
 * id and a length. write_3ds first checks names, the frame range and the nodes, then writes
 * materials, meshes, cameras and lights, and last the keyframer with its nodes. The writers share
 * one ChunkBytes buffer and nest chunks by pairing open with close. Broken input throws
 * std::invalid_argument, also from within the writers, and the partly filled buffer is then
 * dropped, so a caller gets a whole file or none.
 */
#include "content/kit/scene_writer.h"

#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

#include "content/kit/little_endian.h"

namespace {

// Chunk ids, as the format numbers them.
constexpr uint16_t chunk_main = 0x4D4D;
constexpr uint16_t chunk_version = 0x0002;
constexpr uint16_t chunk_mesh_data = 0x3D3D;
constexpr uint16_t chunk_mesh_version = 0x3D3E;
constexpr uint16_t chunk_master_scale = 0x0100;
constexpr uint16_t chunk_rgb_float = 0x0010;
constexpr uint16_t chunk_rgb_byte = 0x0011;
constexpr uint16_t chunk_percentage = 0x0030;
constexpr uint16_t chunk_object = 0x4000;
constexpr uint16_t chunk_tri_mesh = 0x4100;
constexpr uint16_t chunk_vertices = 0x4110;
constexpr uint16_t chunk_faces = 0x4120;
constexpr uint16_t chunk_face_material = 0x4130;
constexpr uint16_t chunk_mapping = 0x4140;
constexpr uint16_t chunk_smoothing = 0x4150;
constexpr uint16_t chunk_local_axes = 0x4160;
constexpr uint16_t chunk_light = 0x4600;
constexpr uint16_t chunk_spotlight = 0x4610;
constexpr uint16_t chunk_camera = 0x4700;
constexpr uint16_t chunk_material = 0xAFFF;
constexpr uint16_t chunk_material_name = 0xA000;
constexpr uint16_t chunk_ambient = 0xA010;
constexpr uint16_t chunk_diffuse = 0xA020;
constexpr uint16_t chunk_specular = 0xA030;
constexpr uint16_t chunk_texture_map = 0xA200;
constexpr uint16_t chunk_bump_map = 0xA230;
constexpr uint16_t chunk_map_file = 0xA300;
constexpr uint16_t chunk_keyframer = 0xB000;
constexpr uint16_t chunk_keyframer_header = 0xB00A;
constexpr uint16_t chunk_frames = 0xB008;
constexpr uint16_t chunk_node_header = 0xB010;
constexpr uint16_t chunk_instance_name = 0xB011;
constexpr uint16_t chunk_pivot = 0xB013;
constexpr uint16_t chunk_position_keys = 0xB020;
constexpr uint16_t chunk_rotation_keys = 0xB021;
constexpr uint16_t chunk_scale_keys = 0xB022;
constexpr uint16_t chunk_fov_keys = 0xB023;
constexpr uint16_t chunk_roll_keys = 0xB024;
constexpr uint16_t chunk_morph_keys = 0xB026;
constexpr uint16_t chunk_hide_keys = 0xB029;
constexpr uint16_t chunk_node_number = 0xB030;

// Names: the show reads them into 128 bytes, other readers into 64.
constexpr size_t max_name = 63;
// Morph key names: other readers keep 11 bytes with the terminator.
constexpr size_t max_morph_name = 10;
// Track flag word of a looping track (repeat and loop bits).
constexpr uint16_t track_loops = 0x0003;

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument("3ds: " + what);
}

void check_name(const std::string& name, const std::string& what) {
  require(!name.empty(), what + " has no name");
  require(name.size() <= max_name, what + " \"" + name + "\" is longer than 63 characters");
  // Names are written with a terminating zero byte, so a NUL inside one would end it early and
  // leave a reader taking the rest for the next field.
  require(name.find('\0') == std::string::npos, what + " name holds a NUL");
}

// Little-endian bytes with nested chunks: open() writes a header whose length
// close() fills in once everything inside has been written.
class ChunkBytes : public LittleEndianBytes {
 public:
  void xyz(const Xyz& p) {
    f32(p.x);
    f32(p.y);
    f32(p.z);
  }
  void name(const std::string& s) {
    out_.insert(out_.end(), s.begin(), s.end());
    u8(0);
  }

  // Returns the chunk's offset rather than a pointer, since the buffer may move as it grows. The
  // four zero bytes hold the place of the length, and each open needs its own close.
  size_t open(uint16_t id) {
    size_t start = out_.size();
    u16(id);
    u32(0);
    return start;
  }
  // The length counts from the id onwards, so it includes the 6 header bytes: a chunk holding one
  // u16 has length 8. Whatever has been appended by now belongs to the chunk, so inner chunks are
  // closed before outer ones.
  void close(size_t start) {
    uint32_t length = static_cast<uint32_t>(out_.size() - start);
    // The + 2 steps over the id. The length goes in lowest byte first.
    for (int i = 0; i < 4; ++i) out_[start + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
  }
};

// The colour sits in a chunk of its own inside the one that says what it is for, 15 bytes in all:
// two headers of 6 and three components.
void write_colour_byte(ChunkBytes& b, uint16_t id, uint8_t r, uint8_t g, uint8_t bl) {
  size_t c = b.open(id);
  size_t rgb = b.open(chunk_rgb_byte);
  b.u8(r);
  b.u8(g);
  b.u8(bl);
  b.close(rgb);
  b.close(c);
}

void write_map(ChunkBytes& b, uint16_t id, const std::string& file) {
  size_t map = b.open(id);
  size_t pct = b.open(chunk_percentage);
  b.u16(100);
  b.close(pct);
  size_t name = b.open(chunk_map_file);
  b.name(file);
  b.close(name);
  b.close(map);
}

void write_material(ChunkBytes& b, const MaterialDescription& m) {
  check_name(m.name, "material");
  // An empty map name means the material has no such map, so only names that are set are checked,
  // and write_map is called for those alone.
  if (!m.texture_map.empty()) check_name(m.texture_map, "texture map of material " + m.name);
  if (!m.bump_map.empty()) check_name(m.bump_map, "bump map of material " + m.name);
  size_t mat = b.open(chunk_material);
  size_t name = b.open(chunk_material_name);
  b.name(m.name);
  b.close(name);
  // These greys are the same for every material; the description's name and maps are what tell
  // materials apart.
  write_colour_byte(b, chunk_ambient, 40, 40, 40);
  write_colour_byte(b, chunk_diffuse, 200, 200, 200);
  write_colour_byte(b, chunk_specular, 230, 230, 230);
  if (!m.texture_map.empty()) write_map(b, chunk_texture_map, m.texture_map);
  if (!m.bump_map.empty()) write_map(b, chunk_bump_map, m.bump_map);
  b.close(mat);
}

// All checks on the mesh come before its first chunk is opened. materials holds the names of the
// whole scene, so a mesh can be matched against them whatever their order.
void write_mesh(ChunkBytes& b, const MeshDescription& m, const std::set<std::string>& materials) {
  check_name(m.name, "mesh");
  const std::string what = "mesh " + m.name;
  // Vertex and face counts, and the vertex numbers in the faces, are written as 16-bit words. A
  // larger count would be cut to its low bits and no longer match the data after it.
  require(m.vertices.size() <= 0xFFFF, what + " has more than 65,535 vertices");
  require(m.faces.size() <= 0xFFFF, what + " has more than 65,535 faces");
  require(m.mapping.empty() || m.mapping.size() == m.vertices.size(),
          what + " needs one mapping coordinate per vertex");
  for (const MeshFace& f : m.faces) {
    // Vertex numbers count from 0, so with 8 vertices 7 is the highest allowed. In a mesh without
    // vertices any face fails here.
    require(f.a < m.vertices.size() && f.b < m.vertices.size() && f.c < m.vertices.size(),
            what + " has a face naming a missing vertex");
  }
  if (!m.material.empty()) {
    require(materials.count(m.material) == 1, what + " uses the unknown material \"" + m.material + "\"");
  }
  for (const Xyz* axis : {&m.axes.x_axis, &m.axes.y_axis, &m.axes.z_axis}) {
    require(axis->x != 0 || axis->y != 0 || axis->z != 0, what + " has a zero local axis");
  }

  size_t object = b.open(chunk_object);
  b.name(m.name);
  size_t mesh = b.open(chunk_tri_mesh);

  size_t vertices = b.open(chunk_vertices);
  b.u16(static_cast<unsigned>(m.vertices.size()));
  for (const Xyz& v : m.vertices) b.xyz(v);
  b.close(vertices);

  if (!m.mapping.empty()) {
    size_t mapping = b.open(chunk_mapping);
    b.u16(static_cast<unsigned>(m.mapping.size()));
    for (const MapUv& uv : m.mapping) {
      b.f32(uv.u);
      b.f32(uv.v);
    }
    b.close(mapping);
  }

  size_t axes = b.open(chunk_local_axes);
  b.xyz(m.axes.x_axis);
  b.xyz(m.axes.y_axis);
  b.xyz(m.axes.z_axis);
  b.xyz(m.axes.origin);
  b.close(axes);

  // The material and smoothing chunks are nested in the faces chunk, behind the face list, which
  // is why it is closed only after both.
  size_t faces = b.open(chunk_faces);
  b.u16(static_cast<unsigned>(m.faces.size()));
  for (const MeshFace& f : m.faces) {
    b.u16(f.a);
    b.u16(f.b);
    b.u16(f.c);
    b.u16(f.edge_flags);
  }
  if (!m.material.empty()) {
    // One material for the whole mesh: every face is listed.
    size_t material = b.open(chunk_face_material);
    b.name(m.material);
    b.u16(static_cast<unsigned>(m.faces.size()));
    for (size_t i = 0; i < m.faces.size(); ++i) b.u16(static_cast<unsigned>(i));
    b.close(material);
  }
  // This chunk has no count of its own: it holds one 32-bit group mask per face, in the order of
  // the face list.
  size_t smoothing = b.open(chunk_smoothing);
  for (const MeshFace& f : m.faces) b.u32(f.smoothing);
  b.close(smoothing);
  b.close(faces);

  b.close(mesh);
  b.close(object);
}

void write_camera(ChunkBytes& b, const CameraDescription& c) {
  check_name(c.name, "camera");
  require(c.lens > 0, "camera " + c.name + " has no lens");
  size_t object = b.open(chunk_object);
  b.name(c.name);
  size_t camera = b.open(chunk_camera);
  b.xyz(c.position);
  b.xyz(c.target);
  b.f32(c.bank);
  b.f32(c.lens);
  b.close(camera);
  b.close(object);
}

void write_light(ChunkBytes& b, const LightDescription& l) {
  check_name(l.name, "light");
  size_t object = b.open(chunk_object);
  b.name(l.name);
  size_t light = b.open(chunk_light);
  b.xyz(l.position);
  size_t colour = b.open(chunk_rgb_float);
  b.xyz(l.colour);
  b.close(colour);
  // The spotlight chunk is nested in the light chunk, after position and colour. An omni light
  // leaves it out, and its target, hot spot and fall-off are ignored.
  if (l.kind == LightKind::spot) {
    size_t spot = b.open(chunk_spotlight);
    b.xyz(l.target);
    b.f32(l.hot_spot);
    b.f32(l.fall_off);
    b.close(spot);
  }
  b.close(light);
  b.close(object);
}

// Spline flag bits 0..4 and their floats, in this order.
void write_spline(ChunkBytes& b, const KeySpline& s) {
  // Only values other than 0 are stored, and the flag word says which. With bias 0.5 and ease_to
  // 0.25 set, bits 2 and 3 give flags 12, followed by the two floats 0.5 and 0.25. A key with all
  // five at 0 takes just the flag word.
  const float values[5] = {s.tension, s.continuity, s.bias, s.ease_to, s.ease_from};
  unsigned flags = 0;
  for (int i = 0; i < 5; ++i) {
    if (values[i] != 0) flags |= 1u << i;
  }
  b.u16(flags);
  for (int i = 0; i < 5; ++i) {
    if (values[i] != 0) b.f32(values[i]);
  }
}

// Flag word, 8 bytes the format leaves unused, the 32-bit key count.
void write_track_header(ChunkBytes& b, bool loops, size_t keys) {
  b.u16(loops ? track_loops : 0);
  b.u32(0);
  b.u32(0);
  b.u32(static_cast<uint32_t>(keys));
}

// Frames must rise strictly, so two keys on one frame are refused. Because they rise, testing the
// last key against 65,535 covers them all, and the first check makes sure that there is a last
// key.
template <typename Value>
void check_frames(const TrackDescription<Value>& t, const std::string& what) {
  require(!t.keys.empty(), what + " has no keys");
  for (size_t i = 1; i < t.keys.size(); ++i) {
    require(t.keys[i].frame > t.keys[i - 1].frame, what + " has keys out of frame order");
  }
  require(t.keys.back().frame <= 0xFFFF, what + " has a key past frame 65,535");
}

// write_value is handed the key's index instead of its value, so that a caller can take the data
// from a parallel array, as the rotation track does with its relative rotations.
template <typename Value, typename WriteValue>
void write_track(ChunkBytes& b, uint16_t id, const TrackDescription<Value>& t, const std::string& what,
                 WriteValue write_value) {
  check_frames(t, what);
  size_t track = b.open(id);
  write_track_header(b, t.loops, t.keys.size());
  for (size_t i = 0; i < t.keys.size(); ++i) {
    b.u32(t.keys[i].frame);
    write_spline(b, t.keys[i].spline);
    write_value(i);
  }
  b.close(track);
}

// The node's kind doubles as its chunk id. Names, parent and the choice of tracks were checked by
// check_node beforehand; the keys' frames are checked here while writing.
void write_node(ChunkBytes& b, const NodeDescription& n) {
  const std::string what = "node " + std::to_string(n.number) + " (" + n.name + ")";
  size_t node = b.open(static_cast<uint16_t>(n.kind));

  size_t number = b.open(chunk_node_number);
  b.u16(n.number);
  b.close(number);

  size_t header = b.open(chunk_node_header);
  b.name(n.name);
  b.u16(n.flags);
  b.u16(n.flags2);
  // A parent of -1 becomes 0xFFFF in the file, which is why check_node refuses that value as a
  // node number.
  b.u16(static_cast<uint16_t>(n.parent));
  b.close(header);

  if (n.pivot) {
    size_t pivot = b.open(chunk_pivot);
    b.xyz(*n.pivot);
    b.close(pivot);
  }
  if (!n.instance_name.empty()) {
    size_t instance = b.open(chunk_instance_name);
    b.name(n.instance_name);
    b.close(instance);
  }

  // Each helper returns a writer that refers to the track inside n and copies nothing, so it may
  // be used only while n exists.
  auto vectors = [&](const TrackDescription<Xyz>& t) {
    return [&b, &t](size_t i) { b.xyz(t.keys[i].value); };
  };
  auto floats = [&](const TrackDescription<float>& t) {
    return [&b, &t](size_t i) { b.f32(t.keys[i].value); };
  };
  if (n.position) write_track(b, chunk_position_keys, *n.position, what + " position", vectors(*n.position));
  if (n.rotation) {
    // This check and the one for zero axes must come before relative_rotations, which divides by
    // the length of each axis.
    check_frames(*n.rotation, what + " rotation");
    std::vector<AxisAngle> absolute;
    for (const auto& k : n.rotation->keys) {
      require(k.value.axis.x != 0 || k.value.axis.y != 0 || k.value.axis.z != 0,
              what + " rotation has a zero axis");
      absolute.push_back(k.value);
    }
    const std::vector<AxisAngle> relative = relative_rotations(absolute);
    write_track(b, chunk_rotation_keys, *n.rotation, what + " rotation", [&](size_t i) {
      b.f32(relative[i].angle);
      b.xyz(relative[i].axis);
    });
  }
  if (n.scale) write_track(b, chunk_scale_keys, *n.scale, what + " scale", vectors(*n.scale));
  if (n.fov) write_track(b, chunk_fov_keys, *n.fov, what + " fov", floats(*n.fov));
  if (n.roll) write_track(b, chunk_roll_keys, *n.roll, what + " roll", floats(*n.roll));
  if (n.morph) {
    write_track(b, chunk_morph_keys, *n.morph, what + " morph",
                [&](size_t i) { b.name(n.morph->keys[i].value); });
  }
  // A hide key has a frame and no value or spline settings, so this track is written out here,
  // with the same frame rules as check_frames.
  if (n.hide) {
    const HideTrack& h = *n.hide;
    require(!h.frames.empty(), what + " hide has no keys");
    for (size_t i = 1; i < h.frames.size(); ++i) {
      require(h.frames[i] > h.frames[i - 1], what + " hide has keys out of frame order");
    }
    require(h.frames.back() <= 0xFFFF, what + " hide has a key past frame 65,535");
    size_t track = b.open(chunk_hide_keys);
    write_track_header(b, h.loops, h.frames.size());
    for (uint32_t frame : h.frames) {
      b.u32(frame);
      b.u16(0);  // where other keys keep their spline flags; always 0 here
    }
    b.close(track);
  }
  b.close(node);
}

// What each node may name and carry; the show's reader stops the show on a
// node naming a missing object, and files a track its node kind cannot hold
// nowhere.
void check_node(const NodeDescription& n, const SceneDescription& scene, const std::set<unsigned>& earlier) {
  const std::string what = "node " + std::to_string(n.number) + " (" + n.name + ")";
  check_name(n.name, "node");
  require(earlier.count(n.number) == 0, what + " repeats a node number");
  // Since earlier holds only nodes already passed, a parent must stand before its children, which
  // rules out loops and a node being its own parent. The mask maps a negative 16-bit value back to
  // the number it stands for: -25536 is node 40000.
  require(n.parent == -1 || earlier.count(static_cast<unsigned>(n.parent) & 0xFFFF) == 1,
          what + " names a parent that is not an earlier node");
  require(n.number != 0xFFFF, what + " uses the number that means no parent");

  auto has_mesh = [&](const std::string& name) {
    for (const auto& m : scene.meshes) {
      if (m.name == name) return true;
    }
    return false;
  };
  auto has_camera = [&](const std::string& name) {
    for (const auto& c : scene.cameras) {
      if (c.name == name) return true;
    }
    return false;
  };
  // An empty result equals neither kind, so a missing light and a light of the wrong kind both
  // fail the comparisons below.
  auto light_kind = [&](const std::string& name) -> std::optional<LightKind> {
    for (const auto& l : scene.lights) {
      if (l.name == name) return l.kind;
    }
    return std::nullopt;
  };

  const bool object = n.kind == NodeKind::object;
  const bool camera = n.kind == NodeKind::camera;
  switch (n.kind) {
    case NodeKind::ambient:
      require(n.name == ambient_node_name, what + ": an ambient node is named " + ambient_node_name);
      require(!n.position, what + ": an ambient node has no tracks here");
      break;
    case NodeKind::object:
      require(n.name == dummy_node_name || has_mesh(n.name), what + " names no mesh");
      break;
    case NodeKind::camera:
    // A camera and its target are two nodes that share the camera's name; the kind alone tells
    // them apart. Spotlights and their targets work the same way.
    case NodeKind::camera_target:
      require(has_camera(n.name), what + " names no camera");
      break;
    case NodeKind::omni_light:
      require(light_kind(n.name) == LightKind::omni, what + " names no omni light");
      break;
    case NodeKind::spot_light:
    case NodeKind::spot_target:
      require(light_kind(n.name) == LightKind::spot, what + " names no spotlight");
      break;
    default:
      require(false, what + " has an unknown kind");
  }
  // This leaves lights, light targets and camera targets with a position track at most, and the
  // ambient node with none.
  if (!object) {
    require(!n.rotation && !n.scale && !n.hide && !n.morph, what + " carries an object node's track");
    require(!n.pivot && n.instance_name.empty(), what + ": only object nodes have pivots and instance names");
  }
  if (!camera) require(!n.fov && !n.roll, what + ": only camera nodes have fov and roll tracks");
  if (!n.instance_name.empty()) check_name(n.instance_name, what + " instance");
  if (n.morph) {
    for (const auto& k : n.morph->keys) {
      // A morph key names its target mesh, so the mesh must be in the scene under a name that also
      // meets the shorter limit.
      require(has_mesh(k.value), what + " morphs to the unknown mesh \"" + k.value + "\"");
      require(k.value.size() <= max_morph_name,
              what + " morph target \"" + k.value + "\" is longer than 10 characters");
    }
  }
}

struct Quat {
  double x, y, z, w;
};

// Dividing the sine by the axis length normalises the axis on the way, so it may have any length
// but zero. Half a turn about (0, 0, 2) gives s = 0.5 and the quaternion (0, 0, 1, 0).
Quat quat_of(const AxisAngle& r) {
  const double len =
      std::sqrt(double(r.axis.x) * r.axis.x + double(r.axis.y) * r.axis.y + double(r.axis.z) * r.axis.z);
  const double s = std::sin(0.5 * r.angle) / len;
  return {r.axis.x * s, r.axis.y * s, r.axis.z * s, std::cos(0.5 * r.angle)};
}

// The product depends on the order of its factors, so a and b cannot be swapped.
Quat quat_mul(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Xyz unit(const Xyz& v) {
  const double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  return {float(v.x / len), float(v.y / len), float(v.z / len)};
}

// Lengths do not matter, but the sense does: (0, 0, 1) and (0, 0, 5) match, while (0, 0, 1) and
// (0, 0, -1) do not.
bool same_direction(const Xyz& a, const Xyz& b) {
  const Xyz ua = unit(a), ub = unit(b);
  return std::fabs(ua.x - ub.x) < 1e-6f && std::fabs(ua.y - ub.y) < 1e-6f && std::fabs(ua.z - ub.z) < 1e-6f;
}

}  // namespace

// The first key stays absolute and each later one becomes the turn from the key before it, so that
// applying them in sequence leads back to the given orientations. The result has one entry per
// input key; an empty list gives an empty one.
std::vector<AxisAngle> relative_rotations(const std::vector<AxisAngle>& absolute) {
  std::vector<AxisAngle> relative;
  for (size_t i = 0; i < absolute.size(); ++i) {
    // Axes go into the file as unit vectors: readers build the rotation from
    // the axis as it stands.
    if (i == 0) {
      relative.push_back({absolute[0].angle, unit(absolute[0].axis)});
      continue;
    }
    const AxisAngle& before = absolute[i - 1];
    const AxisAngle& now = absolute[i];
    // About a shared axis the angles are simply subtracted, which keeps whole turns and direction:
    // from 0 to 4 pi stays 4 pi, where the quaternions below would see no turn at all.
    if (same_direction(before.axis, now.axis)) {
      relative.push_back({now.angle - before.angle, unit(now.axis)});
      continue;
    }
    // relative = conjugate(before) x now, as an angle in 0..2 pi about its axis.
    Quat b = quat_of(before);
    b = {-b.x, -b.y, -b.z, b.w};
    // From 90 degrees about x to 90 degrees about y, r is (-0.5, 0.5, -0.5, 0.5). Then s is 0.866,
    // the angle 120 degrees and the axis (-0.577, 0.577, -0.577).
    const Quat r = quat_mul(b, quat_of(now));
    const double s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // Both keys give the same orientation, so r has no usable axis and dividing by s would fail.
    // The key's own axis stands in, with an angle of about 0 or, when r.w is negative, 2 pi.
    if (s < 1e-12) {
      relative.push_back({float(2 * std::atan2(s, r.w)), now.axis});
    } else {
      relative.push_back({float(2 * std::atan2(s, r.w)), {float(r.x / s), float(r.y / s), float(r.z / s)}});
    }
  }
  return relative;
}

std::vector<uint8_t> write_3ds(const SceneDescription& scene) {
  std::set<std::string> names;
  std::set<std::string> material_names;
  for (const auto& m : scene.materials) {
    require(material_names.insert(m.name).second, "material \"" + m.name + "\" is defined twice");
  }
  // Meshes, cameras and lights share one set of names, so a mesh and a camera may not be called
  // the same. Materials have a set of their own.
  auto unique_object = [&](const std::string& name) {
    require(names.insert(name).second, "object \"" + name + "\" is defined twice");
  };
  for (const auto& m : scene.meshes) unique_object(m.name);
  for (const auto& c : scene.cameras) unique_object(c.name);
  for (const auto& l : scene.lights) unique_object(l.name);
  const KeyframerDescription& kf = scene.keyframer;
  require(kf.first_frame <= kf.last_frame, "the frame range ends before it starts");
  require(kf.last_frame <= 0xFFFF, "the frame range ends past frame 65,535");
  std::set<unsigned> earlier;
  for (const auto& n : kf.nodes) {
    // The number is added only after the check; the other way round, every node would be reported
    // as repeating itself.
    check_node(n, scene, earlier);
    earlier.insert(n.number);
  }

  ChunkBytes b;
  size_t main = b.open(chunk_main);
  size_t version = b.open(chunk_version);
  b.u32(3);
  b.close(version);

  size_t data = b.open(chunk_mesh_data);
  size_t mesh_version = b.open(chunk_mesh_version);
  b.u32(3);
  b.close(mesh_version);
  for (const auto& m : scene.materials) write_material(b, m);
  size_t scale = b.open(chunk_master_scale);
  b.f32(1.0f);
  b.close(scale);
  for (const auto& m : scene.meshes) write_mesh(b, m, material_names);
  for (const auto& c : scene.cameras) write_camera(b, c);
  for (const auto& l : scene.lights) write_light(b, l);
  b.close(data);

  // The keyframer chunk is a sibling of the mesh data, inside the main chunk, and its nodes refer
  // to the objects above by name.
  size_t keyframer = b.open(chunk_keyframer);
  size_t header = b.open(chunk_keyframer_header);
  b.u16(5);  // keyframer revision
  b.name("");
  b.u32(kf.last_frame);
  b.close(header);
  size_t frames = b.open(chunk_frames);
  b.u32(kf.first_frame);
  b.u32(kf.last_frame);
  b.close(frames);
  // Nodes keep the order of the description, so the file too has each parent before its children.
  for (const auto& n : kf.nodes) write_node(b, n);
  b.close(keyframer);

  b.close(main);
  // The buffer is finished with here, so its bytes can be moved out rather than copied.
  return std::move(b.vector());
}
