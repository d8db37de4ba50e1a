// The scene reader on any bytes: it builds a scene or ends in the fatal
// error, never reads outside the input, and what it builds holds together:
// every face points into its own mesh's vertices, the draw list has room for
// every face that can be listed, the hierarchy is a tree and every morph
// target is a mesh at least as large as the one it morphs. Then playback
// runs a few frames of it, as the show would.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/playback.h"
#include "engine/scene_file.h"
#include "tests/fuzz/fuzz_fatal.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  catch_fatal_exits();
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
    }
  } catch (const FuzzFatalExit&) {
  }
  return 0;
}
