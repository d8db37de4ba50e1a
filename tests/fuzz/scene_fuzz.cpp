// The scene reader on any bytes: it builds a scene or ends in the fatal
// error, never reads outside the input, and what it builds holds together:
// every face points into its own mesh's vertices, the draw list has room for
// every face that can be listed, the hierarchy is a tree and every morph
// target is a mesh at least as large as the one it morphs. Then playback
// runs a few frames of it, as the show would, and each frame's list is drawn
// through the face entry points its flags choose (every face on one
// texture), which must stay inside the frame whatever the geometry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/playback.h"
#include "engine/scene_file.h"
#include "raster/faces.h"
#include "tests/fuzz/fuzz_fatal.h"
#include "video/video.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();  // a finding: the reader built something broken
}

bool inside(const Mesh& m, const Vertex* v) { return v >= m.vertices && v < m.vertices + m.vertex_count; }

// Every node once: children and siblings lead only to nodes of the list,
// and no more steps are taken than there are nodes.
void walk(const SceneNode* n, size_t& steps, size_t node_count, int depth) {
  for (; n; n = n->next_sibling) {
    require(++steps <= node_count && depth < 100);
    walk(n->first_child, steps, node_count, depth + 1);
  }
}

void check(Scene& s) {
  require(s.camera != nullptr);
  uint64_t listable = 0;
  for (SceneObject* e = s.objects; e; e = e->next) {
    require(!e->next || e->next->prev == e);
    if (Light* l = e->light()) {
      require(l->face.vert0 == &l->vertex && l->face.flags == 0x80);
      ++listable;
    }
    Mesh* m = e->mesh();
    if (!m) continue;
    for (uint32_t i = 0; i < m->face_count; ++i) {
      const Face& f = m->faces[i];
      require(inside(*m, f.vert0) && inside(*m, f.vert1) && inside(*m, f.vert2));
    }
    if (!(m->state & (mesh_hidden_by_header | mesh_dummy))) listable += m->face_count;
  }
  require(s.draw_capacity >= listable);

  size_t node_count = 0;
  for (SceneNode* n = s.nodes; n; n = n->next) ++node_count;
  for (SceneNode* n = s.nodes; n; n = n->next) {
    require(n->object && n->tracks);
    size_t steps = 0;
    walk(n->first_child, steps, node_count, 0);
    Mesh* m = n->mesh();
    if (!m || !n->tracks->morph) continue;
    const Track& t = *n->tracks->morph;
    for (int32_t k = 0; k < t.key_count; ++k) {
      const Mesh* target = t.keys[k].target;
      require(target && target->vertex_count >= m->vertex_count && target->face_count >= m->face_count);
    }
  }
}

// The frame and the blocks the faces draw from, a texture and a table, each
// its own allocation so that the sanitizer sees a stray byte.
struct Canvas {
  std::vector<uint8_t> frame_pixels = std::vector<uint8_t>(320 * 200);
  std::vector<uint8_t> texture_texels = std::vector<uint8_t>(65536);
  std::vector<uint8_t> table_entries = std::vector<uint8_t>(65536);
  uint8_t* frame = frame_pixels.data();
  uint8_t* texture = texture_texels.data();
  uint8_t* table = table_entries.data();
  Canvas() {
    for (size_t i = 0; i < 65536; ++i) texture[i] = uint8_t(i * 7 + (i >> 8));
    for (size_t i = 0; i < 65536; ++i) table[i] = uint8_t((i >> 8) + (i & 0xFF));
    screen_width = 320;
    screen_height = 200;
    centre_x = 159.5f;
    centre_y = 99.5f;
  }
};

void draw_list(Canvas& c) {
  set_draw_target(320, 200, c.frame, c.table);
  for (uint32_t i = engine.draw_count; i-- > 0;) {
    Face& face = *engine.draw_list[i];
    face.texture = c.texture;
    if (face.flags & face_light_sprite)
      draw_face_sprite(face, c.frame);
    else if (face.flags & render_spc)
      draw_face_shade_blend(face, 0, c.table);
    else if (face.flags & render_sp2)
      draw_face_perspective_blend(face, 0, c.table);
    else if (face.flags & render_perspective)
      draw_face_perspective(face, 0);
    else
      draw_face_textured(face, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  catch_fatal_exits();
  static Canvas canvas;
  try {
    std::unique_ptr<Scene> scene = read_scene("fuzz.3ds", data, size, 10, SceneTextures::skip);
    check(*scene);
    // The lookups search the scene just read.
    for (SceneObject* e = scene->objects; e; e = e->next)
      if (Mesh* m = e->mesh(); m && m->name) require(find_mesh(m->name) != nullptr);
    set_current_scene(*scene);
    const float first = scene->first_frame, span = float(scene->last_frame) - first;
    for (int step = 0; step <= 8; ++step) {
      engine.current_frame = first + span * float(step) / 8;
      animate_scene();
      build_draw_list();
      require(engine.draw_count <= scene->draw_capacity);
      draw_list(canvas);
    }
  } catch (const FuzzFatalExit&) {
  }
  return 0;
}
