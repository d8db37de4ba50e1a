// Writes 3D Studio scene files (.3ds), the format of the show's story scenes.
// A scene is described as plain records (meshes, materials, cameras, lights
// and the keyframer's nodes and tracks); write_3ds turns them into the chunks
// of the file. Everything is in the file's own conventions: z is up, angles of
// cameras and roll tracks are in degrees, rotation keys are given here as
// absolute orientations and written relative to the key before, as the format
// stores them. Anything the format or its readers cannot hold (a name too
// long, a face naming a missing vertex, keys out of order, a node naming an
// object that does not exist...) throws std::invalid_argument rather than
// writing a file that readers disagree on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A point or direction in file coordinates (z up).
struct Xyz {
  float x = 0;
  float y = 0;
  float z = 0;
};

// A mapping coordinate: 1.0 is one texture width; the show wraps them.
struct MapUv {
  float u = 0;
  float v = 0;
};

// Corners counter-clockwise seen from the front (right-handed, z up).
struct MeshFace {
  uint16_t a = 0;
  uint16_t b = 0;
  uint16_t c = 0;
  uint16_t edge_flags = 7;  // edges AB, BC, CA visible
  uint32_t smoothing = 1;   // smoothing group bits
};

// The object's own frame: three axis vectors and its origin, in world
// (file) coordinates. The show brings every vertex into this frame.
struct LocalAxes {
  Xyz x_axis{1, 0, 0};
  Xyz y_axis{0, 1, 0};
  Xyz z_axis{0, 0, 1};
  Xyz origin{};
};

struct MeshDescription {
  std::string name;
  std::vector<Xyz> vertices;  // world (file) coordinates, at most 65,535
  std::vector<MeshFace> faces;
  std::vector<MapUv> mapping;  // empty, or one per vertex
  std::string material;        // empty: none (the show then uses the first material)
  LocalAxes axes;
};

// The show loads one picture per material, from the map named last in the
// file: the bump map when there is one (it is written after the texture map).
struct MaterialDescription {
  std::string name;
  std::string texture_map;  // file name, e.g. "test1.gif"; empty: none
  std::string bump_map;     // empty: none
};

struct CameraDescription {
  std::string name;
  Xyz position;
  Xyz target;
  float bank = 0;   // degrees
  float lens = 50;  // millimetres
};

enum class LightKind { omni, spot };

struct LightDescription {
  std::string name;
  LightKind kind = LightKind::omni;
  Xyz position;
  Xyz target;           // spotlights only
  float hot_spot = 30;  // degrees, spotlights only
  float fall_off = 45;  // degrees, spotlights only
  Xyz colour{1, 1, 1};  // 0..1 each
};

// The five spline parameters of a key; a parameter that is 0 is not stored.
struct KeySpline {
  float tension = 0;
  float continuity = 0;
  float bias = 0;
  float ease_to = 0;
  float ease_from = 0;
};

// An orientation as an angle (radians, counter-clockwise) about an axis.
struct AxisAngle {
  float angle = 0;
  Xyz axis{0, 0, 1};
};

template <typename Value>
struct TrackKey {
  uint32_t frame = 0;
  KeySpline spline;
  Value value{};
};

// Keys in strictly increasing frame order. A looping track repeats with the
// period of its last key's frame.
template <typename Value>
struct TrackDescription {
  bool loops = false;
  std::vector<TrackKey<Value>> keys;
};

// Each key toggles the object's visibility; hide keys have no spline.
struct HideTrack {
  bool loops = false;
  std::vector<uint32_t> frames;
};

// Chunk ids of the keyframer's node kinds.
enum class NodeKind : uint16_t {
  ambient = 0xB001,
  object = 0xB002,  // a mesh, or a dummy ("$$$DUMMY")
  camera = 0xB003,
  camera_target = 0xB004,
  omni_light = 0xB005,
  spot_target = 0xB006,
  spot_light = 0xB007,
};

constexpr const char* dummy_node_name = "$$$DUMMY";
constexpr const char* ambient_node_name = "$AMBIENT$";
constexpr uint16_t node_hidden = 0x0800;  // first flag word: the object starts hidden

struct NodeDescription {
  NodeKind kind = NodeKind::object;
  // The mesh, camera or light the node animates (a camera target node and a
  // spotlight's target node name their camera or light), or dummy_node_name.
  std::string name;
  uint16_t number = 0;        // unique; children name their parent by it
  int16_t parent = -1;        // number of an earlier node, -1 for none
  uint16_t flags = 0;         // first flag word (node_hidden)
  uint16_t flags2 = 0;        // second flag word
  std::optional<Xyz> pivot;   // object nodes only
  std::string instance_name;  // object nodes only: names a dummy ("Dummy Object Name")

  // Which tracks a node may carry: object nodes position, rotation, scale,
  // hide and morph; camera nodes position, fov and roll; the others position.
  std::optional<TrackDescription<Xyz>> position;
  std::optional<TrackDescription<AxisAngle>> rotation;  // absolute orientations
  std::optional<TrackDescription<Xyz>> scale;
  std::optional<HideTrack> hide;
  std::optional<TrackDescription<std::string>> morph;  // names of meshes, at most 10 characters
  std::optional<TrackDescription<float>> fov;          // degrees
  std::optional<TrackDescription<float>> roll;         // degrees
};

struct KeyframerDescription {
  uint32_t first_frame = 0;
  uint32_t last_frame = 100;
  std::vector<NodeDescription> nodes;  // in file order
};

struct SceneDescription {
  std::vector<MaterialDescription> materials;
  std::vector<MeshDescription> meshes;
  std::vector<CameraDescription> cameras;
  std::vector<LightDescription> lights;
  KeyframerDescription keyframer;
};

// The whole file: a 0x4D4D main chunk (version 3) holding the 0x3D3D mesh
// data (mesh version 3, materials, then the meshes, cameras and lights as
// named objects) and the 0xB000 keyframer.
std::vector<uint8_t> write_3ds(const SceneDescription& scene);

// The relative keys write_3ds stores for a track of absolute orientations:
// key i turns the orientation of key i - 1 into that of key i, applied in the
// object's own frame (absolute i = absolute i - 1 x relative i, as
// quaternions); the first is relative to no rotation. Keys about one axis keep
// their angle differences exactly.
std::vector<AxisAngle> relative_rotations(const std::vector<AxisAngle>& absolute);
