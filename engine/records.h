// The in-memory model of a 3D scene: what the scene file reader builds, what
// playback moves every frame, what the polygon routines draw from and what the
// scenes look up by name. Plain records joined by pointers; a Scene owns all
// that is reachable from it, and a loaded scene lives until the program ends.
//
// The scene files have z up; the engine exchanges y and z on reading, so its
// world has y up. Camera space: x right, y up, z the depth along the view.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/math.h"
#include "engine/tracks.h"

// Render flags, from tags in the object's name (render_flags_from_name).
constexpr uint16_t render_plain = 0x02;        // affine texture (no "prs" tag)
constexpr uint16_t render_env = 0x04;          // "env": u, v from the normals every frame
constexpr uint16_t render_no_cull = 0x08;      // "cul": no back-face removal
constexpr uint16_t render_spc = 0x10;          // "spc": the scene's own routine
constexpr uint16_t render_sp2 = 0x20;          // "sp2": the scene's own routine
constexpr uint16_t render_perspective = 0x40;  // "prs": perspective-correct texture
constexpr uint8_t face_light_sprite = 0x80;    // a light's face: drawn as its sprite

// Mesh state bits.
constexpr uint16_t mesh_hidden_by_header = 1;
constexpr uint16_t mesh_hidden_by_track = 2;
constexpr uint16_t mesh_dummy = 4;
constexpr uint16_t mesh_has_morph = 8;
constexpr uint16_t mesh_drawn_by_scene = 16;  // animated, but kept off the draw list

// Case-sensitive tag search: base 0x40 for "prs"/"PRS" else 0x02, plus 0x04
// "env"/"ENV", 0x08 "cul"/"CUL", 0x10 "spc" (lower case only), 0x20 "sp2"/"SP2".
uint16_t render_flags_from_name(const char* name);

struct Vertex {
  Vector3 position;         // local frame, pivot already subtracted
  Vector3 normal;           // unit vertex normal (render_env meshes only)
  Vector3 camera_position;  // written every frame
  Vector3 camera_normal;    // x, y of the normal in camera space (render_env meshes)
  float u, v;               // texel units: file_u x 256 + 8192, -file_v x 256 + 8192
  float file_u, file_v;     // mapping coordinates as stored in the file
};

struct Face {
  Vertex* vert0;
  Vertex* vert1;
  Vertex* vert2;
  Vector3 normal;          // unit normal in the local frame
  Vector3 camera_normal;   // rotated and scaled into camera space every frame
  uint16_t front_facing;   // the shadows scene's own
  uint32_t depth_key;      // build_draw_list's sort key
  uint8_t flags;           // low byte of the mesh's render_flags; face_light_sprite for a light
  const uint8_t* texture;  // a 64 KiB-aligned 256 x 256 block
};

struct Material {
  char* name;
  char* map_file;  // the texture map, or the bump map when that comes later in the file
  uint8_t* image;  // the loaded texture block
  Material* next;
};

struct Mesh {
  char* name;  // for a dummy the instance name, null when it has none
  int32_t object_number;
  int32_t parent_number;  // recorded only
  Vertex* vertices;
  Face* faces;
  uint32_t vertex_count;
  uint32_t face_count;
  uint16_t state;  // mesh_* bits
  uint16_t render_flags;
  char* material_tag;
  Vector3 origin;  // of the local axes, as stored in the file
  Matrix axes;     // inverse of the local axes
  Vector3 pivot;
  Vector3 position;  // animated, then combined with the parent's
  Quaternion rotation;
  Vector3 scale;
  Matrix world;  // rotation times scale, combined with the parent's
  Matrix rotation_matrix;
  MorphBlend morph;
};

struct Camera {
  char* name;
  int32_t object_number;
  int32_t parent_number;         // recorded only
  int32_t target_parent_number;  // recorded only
  Vector3 position;
  Vector3 target;
  float roll;     // radians, the file's bank angle negated
  float fov;      // horizontal, degrees
  Matrix matrix;  // world to camera; rows are the camera's x, y, z axes
};

struct Light {
  char* name;
  int32_t object_number;
  int32_t parent_number;  // recorded only
  Vertex vertex;          // position: the light's; camera_position: written every frame
  Face face;              // its sprite: flags 0x80, all three vertices at `vertex`, the flare picture
};

enum : uint16_t { object_mesh = 0, object_camera = 1, object_light = 2 };

// One entry of the object list: every mesh (and dummy), camera and light once,
// in the order the file defines them.
struct SceneObject {
  uint16_t kind;
  void* object;
  SceneObject* next;
  SceneObject* prev;

  Mesh* mesh() const { return kind == object_mesh ? static_cast<Mesh*>(object) : nullptr; }
  Camera* camera() const { return kind == object_camera ? static_cast<Camera*>(object) : nullptr; }
  Light* light() const { return kind == object_light ? static_cast<Light*>(object) : nullptr; }
};

// A node's tracks, null where the file has none. Mesh nodes use position,
// rotation, scale, hide and morph; camera nodes position, roll and fov;
// camera target and light nodes position only.
struct NodeTracks {
  Track* position;
  Track* rotation;
  Track* scale;
  Track* hide;
  Track* morph;
  Track* roll;
  Track* fov;
};

// Node kinds: omni lights, spotlights and spotlight targets are all node_light.
enum : uint16_t { node_mesh = 0, node_camera = 1, node_camera_target = 2, node_light = 3 };

struct SceneNode {
  uint16_t kind;
  uint16_t number;  // the node's number in the file; children name their parent by it
  void* object;     // the Mesh, Camera or Light (a camera target node: its camera)
  NodeTracks* tracks;
  SceneNode* first_child;  // the newest child first
  SceneNode* next_sibling;
  SceneNode* next;
  SceneNode* prev;

  Mesh* mesh() const { return kind == node_mesh ? static_cast<Mesh*>(object) : nullptr; }
  Camera* camera() const {
    return kind == node_camera || kind == node_camera_target ? static_cast<Camera*>(object) : nullptr;
  }
  Light* light() const { return kind == node_light ? static_cast<Light*>(object) : nullptr; }
};

// Owns every record, array, name and track of one scene. Records come out
// zeroed and stay where they are until the scene goes.
class SceneArena {
 public:
  template <class T>
  T* make() {
    T* p = new T();
    owned_.push_back(Owned(p, [](void* q) { delete static_cast<T*>(q); }));
    spans_.push_back({p, sizeof(T)});
    return p;
  }
  template <class T>
  T* make_array(size_t count) {
    T* p = new T[count == 0 ? 1 : count]();
    owned_.push_back(Owned(p, [](void* q) { delete[] static_cast<T*>(q); }));
    spans_.push_back({p, sizeof(T) * (count == 0 ? 1 : count)});
    return p;
  }
  char* copy_name(const char* text);

  // A copy of every record's bytes, and those bytes put back: a show that
  // starts again finds its scenes as the set-up left them (animation
  // cursors, the flags the runs set).
  void keep();
  void restore();

 private:
  using Owned = std::unique_ptr<void, void (*)(void*)>;
  struct Span {
    void* at;
    size_t size;
  };
  std::vector<Owned> owned_;
  std::vector<Span> spans_;
  std::vector<unsigned char> kept_;
};

struct Scene {
  SceneObject* objects;    // file order
  SceneNode* nodes;        // file order
  Material* materials;     // file order
  Material* flare;         // the lights' sprite; null without lights
  uint32_t draw_capacity;  // faces of all meshes, less those hidden by their header, plus the lights
  uint32_t light_count;
  Camera* camera;  // the first camera of the object list
  uint16_t first_frame;
  uint16_t last_frame;
  float frame_count;  // last_frame - first_frame
  uint16_t sprite_half_size;
  uint8_t* palette;  // 768 bytes: the palette of the last texture loaded

  SceneArena arena;
};
