/*
 * Builds byte images of 3D Studio files in memory. Values are appended to a chunk's body low byte
 * first, and the six-byte header is put in front when bytes() runs, so its length covers what the
 * body holds by then. Adding a child copies its finished bytes, so a child must be complete before
 * it goes into its parent. The block, node and track functions compose chunks this way, the key
 * functions extend a track in place, and scene_file nests the results under one main chunk. Counts
 * given by the caller are not compared with the contents.
 */
#include "tests/scene_chunks.h"

#include <bit>

// Low byte first: 0x4110 goes out as 10 41.
Chunk& Chunk::u16(uint16_t v) {
  body_.push_back(uint8_t(v));
  body_.push_back(uint8_t(v >> 8));
  return *this;
}

Chunk& Chunk::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) body_.push_back(uint8_t(v >> (8 * i)));
  return *this;
}

// The bit pattern is stored, not a converted number: 1.0f is 0x3F800000 and goes out as 00 00 80
// 3F.
Chunk& Chunk::f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }

Chunk& Chunk::floats(std::initializer_list<float> v) {
  for (float f : v) f32(f);
  return *this;
}

Chunk& Chunk::name(const std::string& text) {
  body_.insert(body_.end(), text.begin(), text.end());
  body_.push_back(0);
  return *this;
}

Chunk& Chunk::raw(const ChunkBytes& bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  return *this;
}

// The child's bytes are copied here, header included, so later changes to the child do not reach
// this chunk.
Chunk& Chunk::add(const Chunk& child) { return raw(child.bytes()); }

// Changes just the length written in the header. The body keeps its real size, so the bytes that
// follow stay where they are while the header claims otherwise.
Chunk& Chunk::length(uint32_t forced) {
  forced_ = true;
  length_ = forced;
  return *this;
}

// The header is put together in a second chunk's body, and that body is taken directly: calling
// bytes() on it would recurse without end. The length counts the header itself, so
// Chunk(0x0002).u32(3) has length 10.
ChunkBytes Chunk::bytes() const {
  Chunk header(id_);
  header.u16(id_).u32(forced_ ? length_ : uint32_t(6 + body_.size()));
  ChunkBytes out(header.body_);
  out.insert(out.end(), body_.begin(), body_.end());
  return out;
}

// The vertex list goes first because the reader refuses a mapping or face list that comes before
// it.
Chunk mesh_block(const MeshChunks& mesh) {
  using namespace chunk_id;
  Chunk tri(tri_mesh);
  Chunk v(vertices);
  v.u16(uint16_t(mesh.vertices.size()));
  for (const Corner& c : mesh.vertices) v.floats({c.x, c.y, c.z});
  tri.add(v);
  if (!mesh.mapping.empty()) {
    Chunk m(mapping);
    m.u16(uint16_t(mesh.mapping.size()));
    for (auto [u, w] : mesh.mapping) m.floats({u, w});
    tri.add(m);
  }
  if (mesh.with_axes) {
    Chunk a(axes);
    for (float f : mesh.axes) a.f32(f);
    tri.add(a);
  }
  Chunk f(faces);
  f.u16(uint16_t(mesh.faces.size()));
  // The fourth word brings each entry to the 8 bytes the reader counts per face.
  for (const Tri& t : mesh.faces) f.u16(t.a).u16(t.b).u16(t.c).u16(7);
  // This list sits inside the face chunk, after the entries, and names each face of the mesh by
  // its index.
  if (!mesh.material.empty()) {
    Chunk m(face_material);
    m.name(mesh.material).u16(uint16_t(mesh.faces.size()));
    for (size_t i = 0; i < mesh.faces.size(); ++i) m.u16(uint16_t(i));
    f.add(m);
  }
  Chunk s(smoothing);
  for (size_t i = 0; i < mesh.faces.size(); ++i) s.u32(1);
  f.add(s);
  tri.add(f);
  return Chunk(object).name(mesh.name).add(tri);
}

Chunk camera_block(const std::string& name, Corner position, Corner target, float bank, float lens) {
  Chunk cam(chunk_id::camera);
  cam.floats({position.x, position.y, position.z, target.x, target.y, target.z, bank, lens});
  return Chunk(chunk_id::object).name(name).add(cam);
}

Chunk light_block(const std::string& name, Corner position, bool spot) {
  Chunk light(chunk_id::light);
  light.floats({position.x, position.y, position.z});
  light.add(Chunk(0x0010).floats({1, 1, 1}));
  if (spot) light.add(Chunk(chunk_id::spotlight).floats({0, 0, 0, 30, 45}));
  return Chunk(chunk_id::object).name(name).add(light);
}

Chunk material_block(const std::string& name, const std::string& texture, const std::string& bump) {
  using namespace chunk_id;
  Chunk m(material);
  m.add(Chunk(material_name).name(name));
  m.add(Chunk(0xA020).add(Chunk(0x0011).raw({200, 100, 50})));
  // The file name is nested in the map chunk. With a bump map there are two such names, and the
  // reader keeps the later one.
  if (!texture.empty()) m.add(Chunk(texture_map).add(Chunk(0xA030)).add(Chunk(map_file).name(texture)));
  if (!bump.empty()) m.add(Chunk(bump_map).add(Chunk(map_file).name(bump)));
  return m;
}

// The number chunk goes before the header. A parent of -1 is written as 0xFFFF, which the reader
// takes as no parent.
Chunk node(uint16_t node_chunk, const std::string& name, uint16_t number, int16_t parent, uint16_t flags) {
  Chunk n(node_chunk);
  n.add(Chunk(chunk_id::node_number).u16(number));
  n.add(Chunk(chunk_id::node_header).name(name).u16(flags).u16(0).u16(uint16_t(parent)));
  return n;
}

// The key count is written as given, so a test can claim 1000 keys and add one.
Chunk track(uint16_t track_chunk, uint16_t flags, uint32_t key_count) {
  Chunk t(track_chunk);
  t.u16(flags).u32(0).u32(0).u32(key_count);
  return t;
}

// Returns the track so that calls nest. The innermost call runs first, so the earliest key belongs
// innermost.
Chunk& key(Chunk& track, uint32_t frame, std::initializer_list<float> values) {
  return track.u32(frame).u16(0).floats(values);
}

Chunk& hide_key(Chunk& track, uint32_t frame) { return track.u32(frame).u16(0); }

Chunk& morph_key(Chunk& track, uint32_t frame, const std::string& target) {
  return track.u32(frame).u16(0).name(target);
}

ChunkBytes scene_file(std::initializer_list<Chunk> editor, std::initializer_list<Chunk> nodes) {
  Chunk main(chunk_id::main);
  main.add(Chunk(0x0002).u32(3));  // the version chunk, not in the reader's table
  Chunk e(chunk_id::editor);
  e.add(Chunk(0x3D3E).u32(3));
  for (const Chunk& c : editor) e.add(c);
  main.add(e);
  // Without nodes there is no keyframer chunk at all, not an empty one.
  if (nodes.size() > 0) {
    Chunk k(chunk_id::keyframer);
    k.add(Chunk(chunk_id::frames).u32(0).u32(100));
    for (const Chunk& n : nodes) k.add(n);
    main.add(k);
  }
  return main.bytes();
}

ChunkBytes small_scene() {
  using namespace chunk_id;
  MeshChunks box{"Box,env",
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                 {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}},
                 "Wood",
                 {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.25f}}};
  // Copying the box gives the morph target as many vertices and faces as the mesh, which the
  // reader demands.
  MeshChunks box2 = box;
  box2.name = "Box2";
  box2.material = "Stone";
  MeshChunks lid{"Lid", {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}}, "Missing"};
  Chunk position = track(position_track, 0, 2);
  key(key(position, 0, {0, 0, 0}), 50, {10, 20, 30});
  Chunk rotation = track(rotation_track, 0, 2);
  // Rotation values are the angle, then the axis.
  key(key(rotation, 0, {0, 0, 0, 1}), 50, {1.5f, 0, 0, 1});
  Chunk scale = track(scale_track, 0, 1);
  key(scale, 0, {1, 1, 1});
  Chunk hide = track(hide_track, 0, 2);
  hide_key(hide_key(hide, 20), 40);
  Chunk morph = track(morph_track, 0, 2);
  morph_key(morph_key(morph, 0, "Box,env"), 100, "Box2");
  Chunk cam_position = track(position_track, 0, 1);
  key(cam_position, 0, {0, -50, 10});
  Chunk fov = track(fov_track, 0, 1);
  key(fov, 0, {60});
  Chunk roll = track(roll_track, 0, 1);
  key(roll, 0, {5});
  Chunk light_position = track(position_track, 3, 1);
  key(light_position, 0, {5, 5, 5});
  // Node 3 names node 2 as its parent, so the dummy stands before the lid. The ambient node stays
  // outside the run of numbers 0 to 8.
  return scene_file(
      {material_block("Wood", "wood.gif"), material_block("Stone", "stone.gif", "bumps.gif"), mesh_block(box),
       mesh_block(box2), mesh_block(lid), camera_block("Camera01", {0, -50, 10}, {0, 0, 0}, 0, 35),
       light_block("Omni01", {10, 10, 10}), light_block("Spot01", {-10, 10, 10}, true)},
      {node(ambient_node, "$AMBIENT$", 0xFFFF),
       node(object_node, "Box,env", 0)
           .add(Chunk(pivot).floats({0.5f, 0, 0}))
           .add(position)
           .add(rotation)
           .add(scale)
           .add(hide)
           .add(morph),
       node(object_node, "Box2", 1, -1, 0x0800),
       node(object_node, "$$$DUMMY", 2).add(Chunk(instance).name("Handle")), node(object_node, "Lid", 3, 2),
       node(camera_node, "Camera01", 4).add(cam_position).add(fov).add(roll),
       node(target_node, "Camera01", 5), node(omni_node, "Omni01", 6).add(light_position),
       node(spot_node, "Spot01", 7), node(spot_target_node, "Spot01", 8)});
}
