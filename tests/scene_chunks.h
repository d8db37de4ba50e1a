// 3D Studio chunks put together by hand, for the scene reader's tests and
// fuzz seeds: exact bytes, including the broken ones no writer would make.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using ChunkBytes = std::vector<uint8_t>;

// One chunk: its id, then data and sub-chunks in the order they are added.
// The length is worked out unless `length` forces one.
class Chunk {
 public:
  explicit Chunk(uint16_t id) : id_(id) {}
  Chunk& u16(uint16_t v);
  Chunk& u32(uint32_t v);
  Chunk& f32(float v);
  Chunk& floats(std::initializer_list<float> v);
  Chunk& name(const std::string& text);  // with its 0
  Chunk& raw(const ChunkBytes& bytes);
  Chunk& add(const Chunk& child);
  Chunk& length(uint32_t forced);
  ChunkBytes bytes() const;

 private:
  uint16_t id_;
  ChunkBytes body_;
  bool forced_ = false;
  uint32_t length_ = 0;
};

// Chunk ids the tests use by name.
namespace chunk_id {
constexpr uint16_t main = 0x4D4D, editor = 0x3D3D, object = 0x4000, tri_mesh = 0x4100, vertices = 0x4110,
                   faces = 0x4120, face_material = 0x4130, mapping = 0x4140, smoothing = 0x4150,
                   axes = 0x4160, light = 0x4600, spotlight = 0x4610, camera = 0x4700, material = 0xAFFF,
                   material_name = 0xA000, texture_map = 0xA200, bump_map = 0xA230, map_file = 0xA300,
                   keyframer = 0xB000, ambient_node = 0xB001, object_node = 0xB002, camera_node = 0xB003,
                   target_node = 0xB004, omni_node = 0xB005, spot_target_node = 0xB006, spot_node = 0xB007,
                   frames = 0xB008, node_header = 0xB010, instance = 0xB011, pivot = 0xB013,
                   position_track = 0xB020, rotation_track = 0xB021, scale_track = 0xB022, fov_track = 0xB023,
                   roll_track = 0xB024, morph_track = 0xB026, hide_track = 0xB029, node_number = 0xB030;
}

struct Corner {
  float x, y, z;
};
struct Tri {
  uint16_t a, b, c;
};

// An object block holding a triangle mesh in file coordinates, with local
// axes (identity at the origin unless given: x, y, z axis, origin).
struct MeshChunks {
  MeshChunks(std::string name_, std::vector<Corner> vertices_, std::vector<Tri> faces_,
             std::string material_ = "", std::vector<std::pair<float, float>> mapping_ = {})
      : name(name_), vertices(vertices_), faces(faces_), material(material_), mapping(mapping_) {}
  std::string name;
  std::vector<Corner> vertices;
  std::vector<Tri> faces;
  std::string material;  // empty: no face material chunk
  std::vector<std::pair<float, float>> mapping;
  std::vector<float> axes = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  bool with_axes = true;
};
Chunk mesh_block(const MeshChunks& mesh);

Chunk camera_block(const std::string& name, Corner position, Corner target, float bank = 0, float lens = 50);
Chunk light_block(const std::string& name, Corner position, bool spot = false);
// A material: name, then a texture map and a bump map when given, in that order.
Chunk material_block(const std::string& name, const std::string& texture, const std::string& bump = "");

// A keyframer node: the node header (name, flags, parent), its number
// chunk, then whatever is added.
Chunk node(uint16_t node_chunk, const std::string& name, uint16_t number, int16_t parent = -1,
           uint16_t flags = 0);

// A track chunk's header; the keys are added with the key functions below.
Chunk track(uint16_t track_chunk, uint16_t flags, uint32_t key_count);
// One key without spline parameters (flag word 0), then its values.
Chunk& key(Chunk& track, uint32_t frame, std::initializer_list<float> values);
Chunk& hide_key(Chunk& track, uint32_t frame);
Chunk& morph_key(Chunk& track, uint32_t frame, const std::string& target);

// Main > editor (the given blocks) and, when nodes are given, the keyframer
// with a frame range of 0 to 100 first.
ChunkBytes scene_file(std::initializer_list<Chunk> editor, std::initializer_list<Chunk> nodes = {});

// A small scene with one of everything: two materials, a mapped mesh
// "Box,env", its morph target "Box2" (hidden), "Lid" (an unknown material),
// a camera, an omni light and a spotlight, and a keyframer with the ambient
// node, an object node with every mesh track, a dummy "Handle" with "Lid" as
// its child, and camera, target and light nodes with their tracks.
ChunkBytes small_scene();
