// The 3D Studio scene reader. The file is read whole and walked chunk by
// chunk with a cursor that never leaves the chunk being read.
//
// Short or damaged data is not an error, so that a file cut short by a failed
// copy or written by another tool still loads: a handler that cannot read
// what it needs stops, and the walk goes on after its chunk. A level ends
// where a header no longer fits and at a chunk of length 0 (the rest of the
// parent is skipped). A chunk that runs past its parent or the end of the
// file is read as far as it goes and ends its level: a face list keeps the
// faces it holds whole, the vertices a vertex list lacks stay at the origin.
// A track whose keys cannot all be read is dropped. What such a file has lost
// shows later, when the show looks up its camera or an object by name.
//
// What the reader refuses (fatal, "Scene file NAME : reason") is what would
// send playback or the fillers outside their arrays or into numbers they
// cannot draw: chunks nested deeper than any scene has, a count larger than
// its whole chunk can hold, a name of 128 bytes or more, a number that is not
// finite (a local axis of length 0 included), a camera lens of 0 mm or less,
// a face naming a vertex the mesh does not have, a mapping list longer than
// the vertex list, a face or mapping list before the vertex list, a second
// vertex or face list in one mesh, mesh data outside a mesh, a node whose
// object is of another kind than the node, a morph key that names no mesh or
// a mesh with fewer vertices or faces than the one it morphs, a node
// hierarchy deeper than any scene has, a material without a map file when no
// other material can stand in, and a texture path of more than 63 characters.

#include "engine/scene_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/picture.h"
#include "core/fatal.h"
#include "core/memory.h"
#include "engine/math.h"
#include "engine/tracks.h"
#include "platform/platform.h"
#include "video/video.h"

namespace {

// ---------------------------------------------------------------- the chunk table

struct SceneReader;
struct ChunkCursor;

// What a chunk's row does with it: read its contents as sub-chunks
// (descend), a handler of its own, or nothing (the walk steps over it).
using ChunkAction = void (*)(SceneReader&, ChunkCursor&);

void descend(SceneReader&, ChunkCursor&);
void read_object_block(SceneReader&, ChunkCursor&);
void read_triangle_mesh(SceneReader&, ChunkCursor&);
void read_vertex_list(SceneReader&, ChunkCursor&);
void read_face_list(SceneReader&, ChunkCursor&);
void read_face_material(SceneReader&, ChunkCursor&);
void read_mapping_list(SceneReader&, ChunkCursor&);
void read_local_axes(SceneReader&, ChunkCursor&);
void read_light(SceneReader&, ChunkCursor&);
void read_camera(SceneReader&, ChunkCursor&);
void read_material_name(SceneReader&, ChunkCursor&);
void read_map_file(SceneReader&, ChunkCursor&);
void read_frames(SceneReader&, ChunkCursor&);
void read_node_header(SceneReader&, ChunkCursor&);
void read_instance_name(SceneReader&, ChunkCursor&);
void read_pivot(SceneReader&, ChunkCursor&);
void read_node_number(SceneReader&, ChunkCursor&);
template <int kind>
void read_track(SceneReader&, ChunkCursor&);

// Track kinds, the codes attach_track files a track under.
enum TrackKind : int {
  track_position = 0,
  track_rotation = 1,
  track_scale = 2,
  track_hide = 3,
  track_morph = 4,
  track_roll = 5,
  track_fov = 6
};

struct ChunkEntry {
  uint16_t id;
  const char* name;
  ChunkAction action;
};

// Colours, smoothing groups and the spotlight's cone are read by nobody:
// stepping over them is all their handlers ever did.
constexpr ChunkAction skip = nullptr;
constexpr ChunkAction ignore = nullptr;

constexpr ChunkEntry chunk_table[] = {
    {0x0010, "RGB float", ignore},
    {0x0011, "RGB byte", ignore},
    {0xC23D, "Project", descend},
    {0x3DAA, "Material Library", descend},
    {0x4D4D, "Main", descend},
    {0x3D3D, "Object Mesh", descend},
    {0x1200, "Background color", descend},
    {0x2100, "Ambient color", descend},
    {0x4000, "Object Block", read_object_block},
    {0x4100, "Tri-Mesh", read_triangle_mesh},
    {0x4110, "Vertex list", read_vertex_list},
    {0x4111, "Vertex flag list", skip},
    {0x4120, "Face list", read_face_list},
    {0x4165, "Mesh color", skip},
    {0x4130, "Face material", read_face_material},
    {0x4140, "Mappings list", read_mapping_list},
    {0x4170, "Texture info", skip},
    {0x4150, "Smoothings", ignore},
    {0x4160, "Matrix", read_local_axes},
    {0x4600, "Light", read_light},
    {0x4610, "Spotlight", ignore},
    {0x4700, "Camera", read_camera},
    {0x4F00, "Hierarchy", descend},
    {0x7001, "Viewport info", skip},
    {0xAFFF, "Material", descend},
    {0xA000, "Material name", read_material_name},
    {0xA010, "Ambient color", descend},
    {0xA020, "Diffuse color", descend},
    {0xA030, "Specular color", descend},
    {0xA200, "Texture map", descend},
    {0xA230, "Bump map", descend},
    {0xA300, "Map filename", read_map_file},
    {0xB000, "Keyframer data", descend},
    {0xB001, "Ambient key", descend},
    {0xB002, "Track info", descend},
    {0xB008, "Frames", read_frames},
    {0xB010, "Track Obj. Name", read_node_header},
    {0xB011, "Dummy Object Name", read_instance_name},
    {0xB013, "Pivot point", read_pivot},
    {0xB020, "Position keys", read_track<track_position>},
    {0xB021, "Rotation keys", read_track<track_rotation>},
    {0xB022, "Scale keys", read_track<track_scale>},
    {0xB026, "Morph keys", read_track<track_morph>},
    {0xB029, "Hide keys", read_track<track_hide>},
    {0xB030, "Object number", read_node_number},
    {0xB003, "Camera track", descend},
    {0xB004, "Camera target track", descend},
    {0xB005, "Pointlight track", descend},
    {0xB006, "Pointlight target track", descend},
    {0xB007, "Spotlight track", descend},
    {0xB023, "FOV track", read_track<track_fov>},
    {0xB024, "Roll track", read_track<track_roll>},
};
static_assert(std::size(chunk_table) == 52);

const ChunkEntry* find_chunk(uint16_t id) {
  for (const ChunkEntry& e : chunk_table)
    if (e.id == id) return &e;
  return nullptr;
}

// Parent chunk ids the node header tells node kinds by.
constexpr uint16_t object_node_chunk = 0xB002;
constexpr uint16_t camera_node_chunk = 0xB003;
constexpr uint16_t camera_target_node_chunk = 0xB004;
constexpr uint16_t omni_node_chunk = 0xB005;
constexpr uint16_t spot_target_node_chunk = 0xB006;
constexpr uint16_t spot_node_chunk = 0xB007;

constexpr size_t chunk_header_size = 6;
constexpr size_t name_size = 128;  // name_buffer: 127 characters and the 0
// The scenes nest their chunks six deep at most (Main, Object Mesh, Object
// Block, Tri-Mesh, Face list, Face material); anything far deeper is garbage.
constexpr int max_chunk_depth = 16;
// The deepest hierarchy of linked objects the scenes have is a few levels;
// playback walks it recursively.
constexpr int max_node_depth = 64;
constexpr size_t texture_path_size = 64;  // "TEXTURES\" and the map file name, with the 0
constexpr uint16_t node_hidden_flag = 0x0800;

// ---------------------------------------------------------------- reader state

// The last object the mesh section created, or the mesh of the object node
// read last.
struct CurrentObject {
  uint16_t kind = object_mesh;
  void* object = nullptr;

  Mesh* mesh() const { return object && kind == object_mesh ? static_cast<Mesh*>(object) : nullptr; }
};

struct NodeNumber {
  SceneNode* first = nullptr;  // tracks are filed with the first node of a number
  SceneNode* last = nullptr;   // children hang under the last
  int depth = 0;               // of `last` in the hierarchy
};

struct SceneReader {
  const char* file_name = "";
  const uint8_t* data = nullptr;
  size_t size = 0;
  char name_buffer[name_size] = {};
  CurrentObject current_object;
  Material* current_material = nullptr;
  uint16_t parent_chunk_id = 0;
  SceneObject* last_object = nullptr;
  SceneNode* last_node = nullptr;
  int depth = 0;
  std::unordered_map<uint16_t, NodeNumber> node_numbers;
};

// Numbers every object of every scene: not reset between loads.
int32_t object_counter = 0;

int32_t take_object_number() {
  int32_t n = object_counter;
  object_counter = int32_t(uint32_t(n) + 1);  // wraps rather than overflows, however many loads
  return n;
}

// The scene being loaded, then the one loaded last: what the lookups search.
Scene* lookup_scene = nullptr;
// What load_scene has loaded: kept until the program ends.
std::vector<std::unique_ptr<Scene>> loaded_scenes;

[[noreturn]] void scene_error(const SceneReader& r, const std::string& reason) {
  std::string message = std::string("Scene file ") + r.file_name + " : " + reason;
  fatal_error(message.c_str());
}

std::string quoted(const char* name) { return name ? "\"" + std::string(name) + "\"" : "(no name)"; }

// Reads within one chunk: [pos, end). A read that does not fit fails and
// leaves the position where it was.
struct ChunkCursor {
  const SceneReader& reader;
  uint16_t id;
  size_t pos;  // after the header
  size_t end;
  bool cut;  // the chunk claims more than its parent or the file holds: it ends at `end`

  size_t left() const { return end - pos; }
  bool u16(uint16_t& v) {
    if (left() < 2) return false;
    const uint8_t* b = reader.data + pos;
    v = uint16_t(b[0] | b[1] << 8);
    pos += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (left() < 4) return false;
    const uint8_t* b = reader.data + pos;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    pos += 4;
    return true;
  }
  // Every number of a scene must be finite: playback and the fillers turn
  // them into screen coordinates.
  bool f32(float& v) {
    uint32_t bits;
    if (!u32(bits)) return false;
    v = std::bit_cast<float>(bits);
    if (!std::isfinite(v))
      scene_error(reader, "the number at offset " + std::to_string(pos - 4) + " is not finite");
    return true;
  }
  bool floats(float* v, int count) {
    if (left() < size_t(count) * 4) return false;
    for (int i = 0; i < count; ++i) f32(v[i]);
    return true;
  }
  bool skip(size_t count) {
    if (left() < count) return false;
    pos += count;
    return true;
  }
};

// Into name_buffer, up to a 0 byte or the end of the chunk.
void read_name(SceneReader& r, ChunkCursor& c) {
  const size_t start = c.pos;
  size_t n = 0;
  while (c.pos < c.end) {
    uint8_t b = r.data[c.pos++];
    if (b == 0) break;
    if (n == name_size - 1)
      scene_error(r, "the name at offset " + std::to_string(start) + " is longer than " +
                         std::to_string(name_size - 1) + " bytes");
    r.name_buffer[n++] = char(b);
  }
  r.name_buffer[n] = 0;
}

// The fixed part of a count-prefixed list must fit in its chunk, unless the
// chunk was cut short: then the list is read as far as it goes.
template <typename What>
void check_count(const SceneReader& r, const ChunkCursor& c, size_t count, size_t entry_size, What what) {
  if (!c.cut && count * entry_size > c.left())
    scene_error(r, what() + " claims " + std::to_string(count) + " entries of " + std::to_string(entry_size) +
                       " bytes in " + std::to_string(c.left()));
}

Vector3 exchanged(float x, float y, float z) { return Vector3{x, z, y}; }

void append_object(SceneReader& r, uint16_t kind, void* object) {
  Scene& s = *lookup_scene;
  SceneObject* e = s.arena.make<SceneObject>();
  e->kind = kind;
  e->object = object;
  e->prev = r.last_object;
  if (r.last_object)
    r.last_object->next = e;
  else
    s.objects = e;
  r.last_object = e;
}

char*& name_of(uint16_t kind, void* object) {
  switch (kind) {
    case object_camera:
      return static_cast<Camera*>(object)->name;
    case object_light:
      return static_cast<Light*>(object)->name;
    default:
      return static_cast<Mesh*>(object)->name;
  }
}

int32_t object_number_of(const SceneNode& node) {
  if (Mesh* m = node.mesh()) return m->object_number;
  if (Camera* c = node.camera()) return c->object_number;
  return node.light()->object_number;
}

// ---------------------------------------------------------------- the walk

void read_chunks(SceneReader& r, size_t pos, size_t end, uint16_t parent);

Mesh* mesh_for(SceneReader& r, const ChunkCursor& c, const char* what) {
  Mesh* m = r.current_object.mesh();
  if (!m)
    scene_error(r, std::string(what) + " at offset " + std::to_string(c.pos - chunk_header_size) +
                       " is not inside a mesh");
  return m;
}

void read_triangle_mesh(SceneReader& r, ChunkCursor& c) {
  Scene& s = *lookup_scene;
  Mesh* m = s.arena.make<Mesh>();
  m->name = s.arena.copy_name(r.name_buffer);
  m->object_number = take_object_number();
  m->state = 0;
  m->render_flags = render_flags_from_name(r.name_buffer);
  r.current_object = {object_mesh, m};
  append_object(r, object_mesh, m);
  read_chunks(r, c.pos, c.end, c.id);
}

void read_vertex_list(SceneReader& r, ChunkCursor& c) {
  Mesh* m = mesh_for(r, c, "a vertex list");
  uint16_t count;
  if (!c.u16(count)) return;
  if (m->vertices) scene_error(r, "mesh " + quoted(m->name) + " has a second vertex list");
  check_count(r, c, count, 12, [&] { return "the vertex list of mesh " + quoted(m->name); });
  // The vertices a cut list does not hold stay at the origin.
  m->vertices = lookup_scene->arena.make_array<Vertex>(count);
  m->vertex_count = count;
  for (uint32_t i = 0; i < count; ++i) {
    float p[3];
    if (!c.floats(p, 3)) break;
    m->vertices[i].position = exchanged(p[0], p[1], p[2]);
  }
}

void read_face_list(SceneReader& r, ChunkCursor& c) {
  Scene& s = *lookup_scene;
  Mesh* m = mesh_for(r, c, "a face list");
  uint16_t count;
  if (!c.u16(count)) return;
  if (m->faces) scene_error(r, "mesh " + quoted(m->name) + " has a second face list");
  if (count > 0 && !m->vertices)
    scene_error(r, "mesh " + quoted(m->name) + " has faces before its vertex list");
  check_count(r, c, count, 8, [&] { return "the face list of mesh " + quoted(m->name); });
  // A cut list keeps the faces it holds whole, and has no sub-chunks left.
  const uint32_t whole = uint32_t(std::min<size_t>(count, c.left() / 8));
  m->faces = s.arena.make_array<Face>(whole);
  m->face_count = whole;
  s.draw_capacity += whole;
  for (uint32_t i = 0; i < whole; ++i) {
    uint16_t v[3], flags;
    c.u16(v[0]), c.u16(v[1]), c.u16(v[2]), c.u16(flags);
    for (uint16_t n : v)
      if (n >= m->vertex_count)
        scene_error(r, "face " + std::to_string(i) + " of mesh " + quoted(m->name) + " names vertex " +
                           std::to_string(n) + " of " + std::to_string(m->vertex_count));
    Face& f = m->faces[i];
    f.vert0 = &m->vertices[v[0]];
    f.vert1 = &m->vertices[v[1]];
    f.vert2 = &m->vertices[v[2]];
    f.flags = uint8_t(m->render_flags & 0xFF);
  }
  if (whole < count) return;
  read_chunks(r, c.pos, c.end, c.id);
}

// The whole mesh takes one material; the face numbers that follow are not read.
void read_face_material(SceneReader& r, ChunkCursor& c) {
  Mesh* m = mesh_for(r, c, "a face material");
  read_name(r, c);
  m->material_tag = lookup_scene->arena.copy_name(r.name_buffer);
}

void read_mapping_list(SceneReader& r, ChunkCursor& c) {
  Mesh* m = mesh_for(r, c, "a mapping list");
  uint16_t count;
  if (!c.u16(count)) return;
  if (count > 0 && !m->vertices)
    scene_error(r, "mesh " + quoted(m->name) + " is mapped before its vertex list");
  if (count > m->vertex_count)
    scene_error(r, "mesh " + quoted(m->name) + " maps " + std::to_string(count) + " vertices of " +
                       std::to_string(m->vertex_count));
  check_count(r, c, count, 8, [&] { return "the mapping list of mesh " + quoted(m->name); });
  for (uint32_t i = 0; i < count; ++i) {
    float uv[2];
    if (!c.floats(uv, 2)) break;
    Vertex& v = m->vertices[i];
    v.u = uv[0] * 256 + 8192;
    v.v = -uv[1] * 256 + 8192;
    v.file_u = uv[0];
    v.file_v = uv[1];
  }
}

// Three axis vectors, each divided by its squared length, as rows; then the
// Y/Z exchange on both sides: columns 1 and 2 of every row, then rows 1 and 2.
void read_local_axes(SceneReader& r, ChunkCursor& c) {
  Mesh* m = mesh_for(r, c, "a local axes chunk");
  float f[12];
  if (!c.floats(f, 12)) return;
  float rows[3][3];
  for (int i = 0; i < 3; ++i) {
    const float* axis = f + 3 * i;
    float squared = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
    if (!(squared > 0) || !std::isfinite(squared))
      scene_error(
          r, "local axis " + std::to_string(i) + " of mesh " + quoted(m->name) + " has no usable length");
    float k = 1 / squared;
    rows[i][0] = axis[0] * k;
    rows[i][1] = axis[2] * k;  // columns 1 and 2 exchanged
    rows[i][2] = axis[1] * k;
  }
  mat_set(rows[0][0], rows[0][1], rows[0][2], rows[2][0], rows[2][1], rows[2][2], rows[1][0], rows[1][1],
          rows[1][2], m->axes);
  m->origin = exchanged(f[9], f[10], f[11]);
}

void read_light(SceneReader& r, ChunkCursor& c) {
  Scene& s = *lookup_scene;
  float p[3];
  if (!c.floats(p, 3)) return;
  Light* l = s.arena.make<Light>();
  l->name = s.arena.copy_name(r.name_buffer);
  l->object_number = take_object_number();
  l->vertex.position = exchanged(p[0], p[1], p[2]);
  l->face.flags = face_light_sprite;
  l->face.vert0 = l->face.vert1 = l->face.vert2 = &l->vertex;
  r.current_object = {object_light, l};
  append_object(r, object_light, l);
  s.light_count += 1;
  s.draw_capacity += 1;
  read_chunks(r, c.pos, c.end, c.id);
}

void read_camera(SceneReader& r, ChunkCursor& c) {
  Scene& s = *lookup_scene;
  float f[8];
  if (!c.floats(f, 8)) return;
  Camera* cam = s.arena.make<Camera>();
  cam->name = s.arena.copy_name(r.name_buffer);
  cam->object_number = take_object_number();
  cam->position = exchanged(f[0], f[1], f[2]);
  cam->target = exchanged(f[3], f[4], f[5]);
  cam->roll = -degrees_to_radians(f[6]);
  if (!(f[7] > 0))
    scene_error(r, "camera " + quoted(r.name_buffer) + " has a lens of " + std::to_string(f[7]) + " mm");
  cam->fov = lens_to_fov(f[7]);
  r.current_object = {object_camera, cam};
  append_object(r, object_camera, cam);
}

void read_material_name(SceneReader& r, ChunkCursor& c) {
  Scene& s = *lookup_scene;
  read_name(r, c);
  Material* m = s.arena.make<Material>();
  if (r.current_material)
    r.current_material->next = m;
  else
    s.materials = m;
  r.current_material = m;
  m->name = s.arena.copy_name(r.name_buffer);
}

// Sits in "Texture map" and in "Bump map": the one later in the file wins.
void read_map_file(SceneReader& r, ChunkCursor& c) {
  read_name(r, c);
  if (r.current_material) r.current_material->map_file = lookup_scene->arena.copy_name(r.name_buffer);
}

void read_frames(SceneReader&, ChunkCursor& c) {
  Scene& s = *lookup_scene;
  uint32_t start, end;
  if (!c.u32(start) || !c.u32(end)) return;
  s.first_frame = uint16_t(start);
  s.last_frame = uint16_t(end);
  s.frame_count = float(s.last_frame - s.first_frame);
}

void read_node_number(SceneReader&, ChunkCursor& c) {
  uint16_t number;
  if (c.u16(number)) object_counter = number;
}

void read_instance_name(SceneReader& r, ChunkCursor& c) {
  read_name(r, c);
  if (r.current_object.object)
    name_of(r.current_object.kind, r.current_object.object) = lookup_scene->arena.copy_name(r.name_buffer);
}

void read_pivot(SceneReader& r, ChunkCursor& c) {
  float p[3];
  if (!c.floats(p, 3)) return;
  if (Mesh* m = r.current_object.mesh()) m->pivot = exchanged(p[0], p[1], p[2]);
}

// Appends a node and hangs it under the node numbered `parent` (the last one
// of that number, so every node has one parent and the hierarchy stays a tree).
void add_scene_node(SceneReader& r, uint16_t kind, uint16_t number, int16_t parent, NodeTracks* tracks,
                    void* object) {
  Scene& s = *lookup_scene;
  SceneNode* n = s.arena.make<SceneNode>();
  n->kind = kind;
  n->number = number;
  n->object = object;
  n->tracks = tracks;
  n->prev = r.last_node;
  if (r.last_node)
    r.last_node->next = n;
  else
    s.nodes = n;
  r.last_node = n;

  int depth = 0;
  if (parent != -1) {
    auto found = r.node_numbers.find(uint16_t(parent));
    if (found != r.node_numbers.end()) {
      SceneNode* p = found->second.last;
      n->next_sibling = p->first_child;
      p->first_child = n;
      depth = found->second.depth + 1;
      if (depth > max_node_depth)
        scene_error(r, "the node hierarchy is deeper than " + std::to_string(max_node_depth) + " levels");
    }
  }
  NodeNumber& entry = r.node_numbers[number];
  if (!entry.first) entry.first = n;
  entry.last = n;
  entry.depth = depth;
}

void read_node_header(SceneReader& r, ChunkCursor& c) {
  Scene& s = *lookup_scene;
  read_name(r, c);
  uint16_t flags, flags2, parent_bits;
  if (!c.u16(flags) || !c.u16(flags2) || !c.u16(parent_bits)) return;
  const int16_t parent = int16_t(parent_bits);

  int32_t parent_number = -1;
  if (parent != -1) {
    auto found = r.node_numbers.find(uint16_t(parent));
    if (found != r.node_numbers.end()) parent_number = int16_t(object_number_of(*found->second.last));
  }

  uint16_t kind = object_mesh;
  void* object = nullptr;
  if (std::strcmp(r.name_buffer, "$$$DUMMY") == 0) {
    Mesh* dummy = s.arena.make<Mesh>();
    dummy->state = mesh_dummy;
    dummy->object_number = object_counter;
    append_object(r, object_mesh, dummy);
    object = dummy;
  } else if (SceneObject* e = find_world_object(r.name_buffer)) {
    kind = e->kind;
    object = e->object;
  }
  if (!object) return;  // the ambient light's node

  auto expect = [&](uint16_t wanted, const char* node) {
    static const char* const kinds[] = {"a mesh", "a camera", "a light"};
    if (kind != wanted)
      scene_error(r, std::string("the ") + node + " node " + quoted(r.name_buffer) + " names " + kinds[kind] +
                         ", not " + kinds[wanted]);
  };
  const uint16_t number = uint16_t(object_counter);
  switch (r.parent_chunk_id) {
    case object_node_chunk: {
      expect(object_mesh, "object");
      Mesh* m = static_cast<Mesh*>(object);
      m->parent_number = parent_number;
      if ((flags & node_hidden_flag) && !(m->state & mesh_hidden_by_header)) {
        m->state |= mesh_hidden_by_header;
        s.draw_capacity -= m->face_count;
      }
      add_scene_node(r, node_mesh, number, parent, s.arena.make<NodeTracks>(), m);
      r.current_object = {object_mesh, m};
      break;
    }
    case camera_node_chunk:
    case camera_target_node_chunk: {
      const bool target = r.parent_chunk_id == camera_target_node_chunk;
      expect(object_camera, target ? "camera target" : "camera");
      Camera* cam = static_cast<Camera*>(object);
      (target ? cam->target_parent_number : cam->parent_number) = parent_number;
      add_scene_node(r, target ? node_camera_target : node_camera, number, parent, s.arena.make<NodeTracks>(),
                     cam);
      break;
    }
    case omni_node_chunk:
    case spot_target_node_chunk:
    case spot_node_chunk: {
      expect(object_light, "light");
      Light* l = static_cast<Light*>(object);
      l->parent_number = parent_number;
      add_scene_node(r, node_light, number, parent, s.arena.make<NodeTracks>(), l);
      break;
    }
    default:
      break;  // the ambient node, or a header outside any node
  }
}

// Files a track with the first node of the given number, in the slot its
// kind has in that node; anything else is dropped.
void attach_track(SceneReader& r, int kind, int32_t number, Track* track) {
  Scene& s = *lookup_scene;
  auto found = r.node_numbers.find(uint16_t(number));
  if (found == r.node_numbers.end()) return;
  SceneNode& node = *found->second.first;
  NodeTracks& t = *node.tracks;
  switch (node.kind) {
    case node_mesh: {
      Mesh& m = *node.mesh();
      switch (kind) {
        case track_position:
          t.position = track;
          break;
        case track_rotation:
          t.rotation = track;
          break;
        case track_scale:
          t.scale = track;
          break;
        case track_hide:
          t.hide = track;
          // The hide track decides visibility from now on.
          if (m.state & mesh_hidden_by_header) {
            m.state &= uint16_t(~mesh_hidden_by_header);
            s.draw_capacity += m.face_count;
          }
          break;
        case track_morph:
          t.morph = track;
          m.state |= mesh_has_morph;
          break;
        default:
          break;
      }
      break;
    }
    case node_camera:
      if (kind == track_position) t.position = track;
      if (kind == track_roll) t.roll = track;
      if (kind == track_fov) t.fov = track;
      break;
    default:  // camera targets and lights
      if (kind == track_position) t.position = track;
      break;
  }
}

// Bits 0 to 4 of the key's flag word: tension, continuity, bias, ease to,
// ease from; the floats of the other bits are read and dropped.
bool read_spline_params(ChunkCursor& c, uint16_t flags, SplineParams& p) {
  p = SplineParams{};
  float* fields[5] = {&p.tension, &p.continuity, &p.bias, &p.ease_to, &p.ease_from};
  for (int bit = 0; bit < 16; ++bit) {
    if (!(flags & (1u << bit))) continue;
    float v;
    if (!c.f32(v)) return false;
    if (bit < 5) *fields[bit] = v;
  }
  return true;
}

// A track chunk whose keys cannot all be read is dropped.
template <int kind>
void read_track(SceneReader& r, ChunkCursor& c) {
  Scene& s = *lookup_scene;
  uint16_t flags;
  uint32_t count32;
  if (!c.u16(flags) || !c.skip(8) || !c.u32(count32)) return;
  const uint16_t count = uint16_t(count32);
  // The smallest key: frame, flag word and its data (a morph key's name is at
  // least its 0; a hide key has no flag word). Keys that cannot all be there
  // are not read at all.
  static constexpr size_t smallest_key[] = {4 + 2 + 12, 4 + 2 + 16, 4 + 2 + 12, 4 + 2,
                                            4 + 2 + 1,  4 + 2 + 4,  4 + 2 + 4};
  if (size_t(count) * smallest_key[size_t(kind)] > c.left()) return;
  Track* track = s.arena.make<Track>();
  init_track(*track, count);
  track->loops = (flags & 3) != 0;

  Quaternion acc;
  quat_identity(acc);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t frame32;
    if (!c.u32(frame32)) return;
    const uint16_t frame = uint16_t(frame32);
    if constexpr (kind == track_hide) {
      if (!c.skip(2)) return;
      // The key keeps only its frame.
      add_key_float(*track, 0, frame, SplineParams{});
      continue;
    }
    uint16_t spline_flags;
    SplineParams params;
    if (!c.u16(spline_flags) || !read_spline_params(c, spline_flags, params)) return;
    float v[4];
    switch (kind) {
      case track_position:
      case track_scale:
        if (!c.floats(v, 3)) return;
        add_key_vector(*track, v[0], v[2], v[1], frame, params);
        break;
      case track_rotation: {
        // Stored relative to the key before: angle (radians), then the axis.
        if (!c.floats(v, 4)) return;
        Quaternion turn{v[1], v[3], v[2], v[0]};
        quat_from_axis_angle(turn);
        Quaternion next;
        quat_mul(turn, acc, next);
        acc = next;
        Quaternion key = acc;
        quat_normalize(key);
        add_key_rotation(*track, key.x, key.y, key.z, key.w, frame, params);
        break;
      }
      case track_fov:
        if (!c.floats(v, 1)) return;
        add_key_float(*track, v[0], frame, params);
        break;
      case track_roll:
        if (!c.floats(v, 1)) return;
        add_key_float(*track, -degrees_to_radians(v[0]), frame, params);
        break;
      case track_morph: {
        const size_t at = c.pos;
        read_name(r, c);
        SceneObject* e = find_world_object(r.name_buffer);
        if (!e || e->kind != object_mesh)
          scene_error(r, "the morph key at offset " + std::to_string(at) + " names " + quoted(r.name_buffer) +
                             ", which is not a mesh");
        add_key_morph(*track, e->mesh(), frame, params);
        break;
      }
      default:  // hide keys are read above
        break;
    }
  }
  if (kind == track_hide) {
    track->last_frame = count > 0 ? track->keys[count - 1].frame : 0;
    track->cursor = 0;
  } else if (count > 0) {
    compute_tangents(*track);
  }
  attach_track(r, kind, object_counter, track);
}

void descend(SceneReader& r, ChunkCursor& c) { read_chunks(r, c.pos, c.end, c.id); }

void read_object_block(SceneReader& r, ChunkCursor& c) {
  read_name(r, c);
  read_chunks(r, c.pos, c.end, c.id);
}

// The generic loop over the chunks in [pos, end). The level ends where a
// header no longer fits, at a chunk of length 0, and after a chunk that runs
// past `end` (its parent's end or the file's), which is read up to there. A
// chunk shorter than its header holds no data; the walk steps on by its
// length, as after any chunk.
void read_chunks(SceneReader& r, size_t pos, size_t end, uint16_t parent) {
  if (++r.depth > max_chunk_depth)
    scene_error(r, "chunks at offset " + std::to_string(pos) + " are nested more than " +
                       std::to_string(max_chunk_depth) + " deep");
  r.parent_chunk_id = parent;
  while (pos < end && end - pos >= chunk_header_size) {
    ChunkCursor header{r, 0, pos, end, false};
    uint16_t id = 0;
    uint32_t length = 0;
    header.u16(id), header.u32(length);
    if (length == 0) break;
    const bool cut = uint64_t(pos) + length > end;
    const size_t chunk_end = cut ? end : pos + length;
    const size_t data = pos + chunk_header_size;
    // An identifier not in the table is stepped over with everything inside it.
    const ChunkEntry* entry = find_chunk(id);
    if (entry && entry->action) {
      ChunkCursor c{r, id, data, std::max(data, chunk_end), cut};
      entry->action(r, c);
    }
    if (cut) break;
    pos = chunk_end;
  }
  --r.depth;
}

// ---------------------------------------------------------------- after reading

// Every vertex into its mesh's own frame: axes x (position - origin) - pivot.
void to_local_frames() {
  for (SceneObject* e = lookup_scene->objects; e; e = e->next) {
    Mesh* m = e->mesh();
    if (!m) continue;
    // A mesh whose local axes the file lost keeps them zero: it shrinks to its pivot.
    for (uint32_t i = 0; i < m->vertex_count; ++i) {
      Vector3& p = m->vertices[i].position;
      Vector3 relative, local;
      vec_sub(p, m->origin, relative);
      mat_mul_vec(m->axes, relative, local);
      vec_sub(local, m->pivot, p);
    }
  }
}

// Playback blends the morph targets' vertices and faces by the morphing
// mesh's own indices.
void check_morph_targets(SceneReader& r) {
  for (SceneNode* n = lookup_scene->nodes; n; n = n->next) {
    Mesh* m = n->mesh();
    if (!m || !n->tracks->morph) continue;
    const Track& t = *n->tracks->morph;
    for (int32_t k = 0; k < t.key_count; ++k) {
      const Mesh* target = t.keys[k].target;
      if (target->vertex_count < m->vertex_count || target->face_count < m->face_count)
        scene_error(r, "morph target " + quoted(target->name) + " has " +
                           std::to_string(target->vertex_count) + " vertices and " +
                           std::to_string(target->face_count) + " faces, fewer than mesh " + quoted(m->name) +
                           " with " + std::to_string(m->vertex_count) + " and " +
                           std::to_string(m->face_count));
    }
  }
}

// The first material of that name (case counts); without one, or when it
// has no map, the first material.
Material* find_material(Scene& s, const char* name) {
  if (name)
    for (Material* m = s.materials; m; m = m->next)
      if (std::strcmp(m->name, name) == 0) return m->map_file ? m : s.materials;
  return s.materials;
}

void load_texture(SceneReader& r, Material& m, SceneTextures textures) {
  char path[texture_path_size];
  const int length = std::snprintf(path, sizeof path, "TEXTURES\\%s", m.map_file);
  if (length < 0 || size_t(length) >= sizeof path)
    scene_error(r, std::string("the texture path \"TEXTURES\\") + m.map_file + "\" is longer than " +
                       std::to_string(texture_path_size - 1) + " characters");
  if (textures == SceneTextures::skip) return;
  m.image = take_aligned_block();
  load_texture_image(path, m.image, aligned_block_size, false, bytes_per_pixel);
}

void load_scene_textures(SceneReader& r, SceneTextures textures) {
  Scene& s = *lookup_scene;
  if (s.light_count > 0) {
    s.flare = s.arena.make<Material>();
    s.flare->name = s.arena.copy_name("Quessaly");
    s.flare->map_file = s.arena.copy_name("flare.gif");
    load_texture(r, *s.flare, textures);
    for (SceneObject* e = s.objects; e; e = e->next)
      if (Light* l = e->light()) l->face.texture = s.flare->image;
  }
  // A material without a map has no picture: its meshes take the first one's.
  for (Material* m = s.materials; m; m = m->next)
    if (m->map_file) load_texture(r, *m, textures);
  for (SceneObject* e = s.objects; e; e = e->next) {
    Mesh* mesh = e->mesh();
    if (!mesh || mesh->face_count == 0) continue;
    Material* m = find_material(s, mesh->material_tag);
    if (!m || !m->map_file) scene_error(r, "mesh " + quoted(mesh->name) + " has no material with a map file");
    for (uint32_t i = 0; i < mesh->face_count; ++i) mesh->faces[i].texture = m->image;
  }
}

bool same_ignoring_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
    if (x == 0) return true;
  }
}

[[noreturn]] void not_found(const char* text, const char* name) {
  std::string message = std::string(text) + name;
  fatal_error(message.c_str());
}

// Forgets a scene whose load did not finish, so no lookup finds it.
struct LookupGuard {
  bool done = false;
  ~LookupGuard() {
    if (!done) lookup_scene = nullptr;
  }
};

}  // namespace

std::unique_ptr<Scene> read_scene(const char* name, const uint8_t* data, size_t size,
                                  uint16_t sprite_half_size, SceneTextures textures) {
  auto scene = std::make_unique<Scene>();
  scene->sprite_half_size = sprite_half_size;
  LookupGuard guard;
  lookup_scene = scene.get();

  SceneReader r;
  r.file_name = name;
  r.data = data;
  r.size = size;
  read_chunks(r, 0, size, 0);
  to_local_frames();
  check_morph_targets(r);
  scene->camera = first_camera();
  if (!scene->camera) fatal_error("No Camera Defined.");
  compute_normals(*scene);
  load_scene_textures(r, textures);
  scene->palette = scene->arena.make_array<uint8_t>(768);
  std::memcpy(scene->palette, loaded_palette, 768);
  guard.done = true;
  return scene;
}

Scene* load_scene(const char* path, uint16_t sprite_half_size) {
  std::vector<uint8_t> bytes;
  DataRead read;
  if (!platform_read_data(path, bytes, &read)) {
    if (read == DataRead::too_large) {
      const std::string message = std::string("Scene file ") + path + " : larger than " PLATFORM_DATA_LIMIT_TEXT;
      fatal_error(message.c_str());
    }
    std::string message = std::string("Cant open ") + path + " !";
    fatal_error(message.c_str(), platform_data_problem());
  }
  loaded_scenes.push_back(
      read_scene(path, bytes.data(), bytes.size(), sprite_half_size, SceneTextures::load));
  return loaded_scenes.back().get();
}

SceneObject* find_world_object(const char* name) {
  if (lookup_scene)
    for (SceneObject* e = lookup_scene->objects; e; e = e->next) {
      const char* object_name = name_of(e->kind, e->object);
      if (object_name && same_ignoring_case(object_name, name)) return e;
    }
  if (std::strstr(name, "$AMBIENT$")) return nullptr;
  std::string message = std::string("Couldn't find world object : ") + name + " ";
  fatal_error(message.c_str());
}

Mesh* find_mesh(const char* name) {
  if (lookup_scene)
    for (SceneObject* e = lookup_scene->objects; e; e = e->next) {
      Mesh* m = e->mesh();
      if (m && m->name && same_ignoring_case(m->name, name)) return m;
    }
  not_found("ehh, phuck ", name);
}

Camera* first_camera() {
  if (lookup_scene)
    for (SceneObject* e = lookup_scene->objects; e; e = e->next)
      if (Camera* c = e->camera()) return c;
  return nullptr;
}

// Face normals of every mesh; for the environment-mapped ones also vertex
// normals: the normals of the faces using the vertex, added in face order.
void compute_normals(Scene& scene) {
  std::vector<uint8_t> used;
  for (SceneObject* e = scene.objects; e; e = e->next) {
    Mesh* m = e->mesh();
    if (!m) continue;
    for (uint32_t i = 0; i < m->face_count; ++i) {
      Face& f = m->faces[i];
      Vector3 a, b;
      vec_sub(f.vert1->position, f.vert0->position, a);
      vec_sub(f.vert2->position, f.vert0->position, b);
      vec_cross(a, b, f.normal);
      vec_normalize(f.normal);
    }
    if (!(m->render_flags & render_env)) continue;
    // One pass over the faces instead of one per vertex: each vertex still
    // gets its faces' normals in face order, once per face.
    used.assign(m->vertex_count, 0);
    for (uint32_t i = 0; i < m->vertex_count; ++i) m->vertices[i].normal = Vector3{0, 0, 0};
    for (uint32_t i = 0; i < m->face_count; ++i) {
      Face& f = m->faces[i];
      Vertex* corners[3] = {f.vert0, f.vert1, f.vert2};
      for (int k = 0; k < 3; ++k) {
        Vertex* v = corners[k];
        if ((k > 0 && v == corners[0]) || (k == 2 && v == corners[1])) continue;
        vec_add(v->normal, f.normal, v->normal);
        used[size_t(v - m->vertices)] = 1;
      }
    }
    for (uint32_t i = 0; i < m->vertex_count; ++i) {
      Vertex& v = m->vertices[i];
      if (used[i])
        vec_normalize(v.normal);
      else
        v.normal = Vector3{0, 0, 1};
    }
  }
}

float lens_to_fov(float lens) {
  struct StockLens {
    float lens, fov;
  };
  static constexpr StockLens stock[] = {{15, 115}, {20, 94.2857132f}, {24, 84},  {28, 76.3636398f}, {35, 63},
                                        {50, 46},  {85, 28},          {135, 18}, {200, 12}};
  for (const StockLens& s : stock)
    if (lens == s.lens) return s.fov;
  return float(15.0 / lens * 160.0);
}
