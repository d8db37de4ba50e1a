// One frame of scene playback on a scene of about 5,000 faces built by hand:
// a textured floor, an environment-mapped ball, a hierarchy of rings turning
// about each other, a morphing flag, two lights, and a camera flying round
// on looping tracks. animate_scene and build_draw_list apart and together.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/playback.h"
#include "video/video.h"

namespace {

// Builds a scene in memory, with no file, and times its playback. The helpers allocate from the
// scene's arena and link objects and nodes into its lists; bench_scene() uses them once and the
// three benchmarks share the result. Each benchmark sets the screen size and the current scene
// first, then a frame number, then calls animate_scene, whose result build_draw_list turns into
// the list of faces.
struct BenchScene {
  std::unique_ptr<Scene> scene = std::make_unique<Scene>();
  SceneObject* last_object = nullptr;
  SceneNode* last_node = nullptr;
  uint16_t next_number = 0;

  SceneArena& arena() { return scene->arena; }

  // Appends to a doubly linked list; with no last entry yet, the new one becomes the scene's head.
  void add_object(uint16_t kind, void* object) {
    SceneObject* entry = arena().make<SceneObject>();
    entry->kind = kind;
    entry->object = object;
    entry->prev = last_object;
    (last_object ? last_object->next : scene->objects) = entry;
    last_object = entry;
  }

  // A node goes into two structures: the flat list, in order of creation, and its parent's child
  // list, at the front, so siblings stand newest first. As the parent must already exist, it comes
  // before its children in the flat list.
  SceneNode* add_node(uint16_t kind, void* object, SceneNode* parent) {
    SceneNode* node = arena().make<SceneNode>();
    node->kind = kind;
    node->number = next_number++;
    node->object = object;
    node->tracks = arena().make<NodeTracks>();
    node->prev = last_node;
    (last_node ? last_node->next : scene->nodes) = node;
    last_node = node;
    if (parent) {
      node->next_sibling = parent->first_child;
      parent->first_child = node;
    }
    return node;
  }

  // Looping tracks of `keys` keys over `period` frames, values from `at`.
  template <class At>
  Track* vector_track(int keys, uint16_t period, At at) {
    Track* t = arena().make<Track>();
    t->loops = 1;
    init_track(*t, keys);
    for (int k = 0; k < keys; ++k) {
      const Vector3 v = at(k);
      // Keys are spread evenly from frame 0 to period in whole frames: 4 keys over 400 fall at 0,
      // 133, 266 and 400. At least two keys are needed, since one would divide by zero.
      add_key_vector(*t, v.x, v.y, v.z, uint16_t(k * period / (keys - 1)), {0.1f, 0.2f, -0.1f, 0, 0});
    }
    // Comes after the last key, as a key's tangents depend on its neighbours.
    compute_tangents(*t);
    return t;
  }

  Track* spin_track(int keys, uint16_t period, Vector3 axis) {
    Track* t = arena().make<Track>();
    t->loops = 1;
    init_track(*t, keys);
    for (int k = 0; k < keys; ++k) {
      // Holds an axis and an angle until the next call converts it in place. Five keys give 0, 90,
      // 180, 270 and 360 degrees, so the last orientation equals the first and the loop closes
      // without a jump.
      Quaternion q{axis.x, axis.y, axis.z, float(2 * M_PI * k / (keys - 1))};
      quat_from_axis_angle(q);
      add_key_rotation(*t, q.x, q.y, q.z, q.w, uint16_t(k * period / (keys - 1)), {});
    }
    compute_tangents(*t);
    return t;
  }

  // A mesh from a grid of (columns + 1) x (rows + 1) vertices placed by
  // `place`, two faces per cell; face and (for "env") vertex normals.
  template <class Place>
  Mesh* add_grid_mesh(const char* name, int columns, int rows, Place place) {
    Mesh* mesh = arena().make<Mesh>();
    mesh->name = arena().copy_name(name);
    // The ending of the name (",prs", ",env", ",cul") chooses the flags, which every face copies
    // below.
    mesh->render_flags = render_flags_from_name(name);
    mesh->vertex_count = uint32_t((columns + 1) * (rows + 1));
    mesh->vertices = arena().make_array<Vertex>(mesh->vertex_count);
    for (int r = 0; r <= rows; ++r) {
      for (int c = 0; c <= columns; ++c) {
        Vertex& v = mesh->vertices[r * (columns + 1) + c];
        // Both fractions run from 0 to 1 inclusive. On a closed shape the first and last columns
        // fall on the same place but remain separate vertices, which lets u differ across the
        // seam.
        v.position = place(float(c) / float(columns), float(r) / float(rows));
        // Runs from 8192 to 8448 whatever the number of columns; the offset is 32 whole spans of
        // 256.
        v.u = float(c) * 256 / float(columns) + 8192;
        v.v = float(r) * 256 / float(rows) + 8192;
      }
    }
    mesh->face_count = uint32_t(2 * columns * rows);
    mesh->faces = arena().make_array<Face>(mesh->face_count);
    for (int r = 0, f = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        Vertex* v00 = &mesh->vertices[r * (columns + 1) + c];
        Vertex* v10 = v00 + 1;
        Vertex* v01 = v00 + columns + 1;
        Vertex* v11 = v01 + 1;
        // Both triangles share the diagonal v00 to v11 and go round the same way, so their normals
        // agree on a flat cell.
        Vertex* tri[2][3] = {{v00, v10, v11}, {v00, v11, v01}};
        for (auto& t : tri) {
          Face& face = mesh->faces[f++];
          face.vert0 = t[0];
          face.vert1 = t[1];
          face.vert2 = t[2];
          Vector3 e1, e2;
          vec_sub(t[1]->position, t[0]->position, e1);
          vec_sub(t[2]->position, t[0]->position, e2);
          vec_cross(e1, e2, face.normal);
          vec_normalize(face.normal);
          face.flags = uint8_t(mesh->render_flags);
          // Sums unit normals, so each face weighs the same whatever its area. The sums are
          // normalized only after all the faces are in.
          for (Vertex* v : t) vec_add(v->normal, face.normal, v->normal);
        }
      }
    }
    for (uint32_t i = 0; i < mesh->vertex_count; ++i) vec_normalize(mesh->vertices[i].normal);
    quat_identity(mesh->rotation);
    mesh->scale = {1, 1, 1};
    add_object(object_mesh, mesh);
    // Keeps room in the draw list for every face; a mesh that is not drawn has to be taken off
    // again, as the flag's two shapes are.
    scene->draw_capacity += mesh->face_count;
    return mesh;
  }
};

// a goes round the ring and b round the tube. With radius 60 and tube 4, the distance from the y
// axis runs from 56 to 64, and a = b = 0 gives (64, 0, 0).
Vector3 on_ring(float radius, float tube, float a, float b) {
  const float pa = float(2 * M_PI) * a, pb = float(2 * M_PI) * b;
  const float d = radius + tube * std::cos(pb);
  return {d * std::cos(pa), tube * std::sin(pb), d * std::sin(pa)};
}

// The benchmark's scene: 4,924 faces and 2 lights on 10 animated nodes.
BenchScene& bench_scene() {
  static BenchScene* built = [] {
    auto* s = new BenchScene;
    const uint16_t period = 400;

    Mesh* floor = s->add_grid_mesh("Floor,prs", 30, 25, [](float a, float b) {
      return Vector3{(a - 0.5f) * 400, -20 + 3 * std::sin(a * 20) * std::cos(b * 15), (b - 0.5f) * 300};
    });
    SceneNode* floor_node = s->add_node(node_mesh, floor, nullptr);
    // Two equal keys: the size never changes, but there is still a scale track to evaluate.
    floor_node->tracks->scale = s->vector_track(2, period, [](int) { return Vector3{1, 1, 1}; });

    // b goes from pole to pole and a round the y axis, at radius 30.
    Mesh* ball = s->add_grid_mesh("Chrome,env", 32, 16, [](float a, float b) {
      const float pa = float(2 * M_PI) * a, pb = float(M_PI) * b;
      return Vector3{30 * std::sin(pb) * std::cos(pa), 30 * std::cos(pb), 30 * std::sin(pb) * std::sin(pa)};
    });
    SceneNode* ball_node = s->add_node(node_mesh, ball, nullptr);
    ball_node->tracks->position = s->vector_track(6, period, [](int k) {
      return Vector3{0, 10 + 8 * std::sin(float(k)), 0};
    });
    ball_node->tracks->rotation = s->spin_track(5, period, {0, 1, 0});
    ball_node->tracks->scale = s->vector_track(2, period, [](int) { return Vector3{1, 1, 1}; });

    // Three rings, each riding on the one before.
    SceneNode* parent = ball_node;
    // The radii are 60, 48 and 36. Each node is the parent of the next, so the innermost ring
    // takes on the motion of the ball and of both outer rings.
    for (int i = 0; i < 3; ++i) {
      const float radius = 60.0f - 12 * float(i);
      Mesh* ring = s->add_grid_mesh(i == 1 ? "Ring,cul" : "Ring", 32, 12,
                                    [radius](float a, float b) { return on_ring(radius, 4, a, b); });
      SceneNode* node = s->add_node(node_mesh, ring, parent);
      node->tracks->position = s->vector_track(4, period, [](int k) { return Vector3{0, float(k % 2), 0}; });
      // Turns take 400, 200 and 133 frames, the last cut to a whole number. The first ring turns
      // about x, the others about z.
      node->tracks->rotation =
          s->spin_track(5, uint16_t(period / (i + 1)), {float(i == 0), 0, float(i != 0)});
      node->tracks->scale = s->vector_track(3, period, [](int k) {
        return Vector3{1, 1 + 0.1f * float(k), 1};
      });
      parent = node;
    }

    // A flag waving between two shapes of itself.
    auto flag_shape = [s](const char* name, float wave) {
      return s->add_grid_mesh(name, 8, 6, [wave](float a, float b) {
        return Vector3{a * 40 - 100, b * 30, wave * std::sin(a * 6)};
      });
    };
    // All three flags use the same 8 x 6 grid, so their vertices correspond one to one, as
    // morphing between them needs.
    Mesh* flag_a = flag_shape("FlagA", 4);
    Mesh* flag_b = flag_shape("FlagB", -4);
    flag_a->state = flag_b->state = mesh_hidden_by_header;
    // Takes back the 96 faces that add_grid_mesh counted for each of the two hidden shapes.
    s->scene->draw_capacity -= flag_a->face_count + flag_b->face_count;
    Mesh* flag = flag_shape("Flag", 0);
    flag->state = mesh_has_morph;
    SceneNode* flag_node = s->add_node(node_mesh, flag, nullptr);
    Track* morph = s->arena().make<Track>();
    morph->loops = 1;
    init_track(*morph, 5);
    // Keys at 0, 100, 200, 300 and 400 alternate A, B, A, B, A, so the loop ends on the shape it
    // began with.
    for (int k = 0; k < 5; ++k) add_key_morph(*morph, k % 2 ? flag_b : flag_a, uint16_t(k * 100), {});
    compute_tangents(*morph);
    flag_node->tracks->morph = morph;
    flag_node->tracks->scale = s->vector_track(2, period, [](int) { return Vector3{1, 1, 1}; });

    for (int i = 0; i < 2; ++i) {
      Light* light = s->arena().make<Light>();
      // A light is listed as a single face whose three corners are one vertex, so it adds one to
      // the draw capacity.
      light->face.vert0 = light->face.vert1 = light->face.vert2 = &light->vertex;
      light->face.flags = face_light_sprite;
      s->add_object(object_light, light);
      SceneNode* node = s->add_node(node_light, light, nullptr);
      node->tracks->position = s->vector_track(5, period, [i](int k) {
        return Vector3{float(80 * (i ? 1 : -1)), 40 + float(k), float(20 * k - 40)};
      });
      ++s->scene->draw_capacity;
      ++s->scene->light_count;
    }

    Camera* camera = s->arena().make<Camera>();
    camera->fov = 63;
    s->add_object(object_camera, camera);
    s->scene->camera = camera;
    SceneNode* camera_node = s->add_node(node_camera, camera, nullptr);
    camera_node->tracks->position = s->vector_track(9, period, [](int k) {
      // Nine keys 45 degrees apart; the ninth repeats the first, which closes the circle. The
      // height swings between 40 and 80 twice a round.
      const float a = float(2 * M_PI) * float(k) / 8;
      return Vector3{160 * std::cos(a), 60 + 20 * std::sin(2 * a), 160 * std::sin(a)};
    });
    Track* fov = s->arena().make<Track>();
    // A single key holds the field of view at 63; it is added directly because vector_track needs
    // two keys or more.
    init_track(*fov, 1);
    add_key_float(*fov, 63, 0, {});
    compute_tangents(*fov);
    camera_node->tracks->fov = fov;
    // Shares the Camera object with the node above, so the object is listed once but has two
    // nodes, for position and target.
    SceneNode* target_node = s->add_node(node_camera_target, camera, nullptr);
    target_node->tracks->position = s->vector_track(3, period, [](int k) { return Vector3{0, float(k), 0}; });
    return s;
  }();
  return *built;
}

// The frames a scene's run would ask for, a little over one a tick.
float frame_at(int64_t i) { return float(i % 4000) * 0.37f; }

void BM_AnimateAndList(benchmark::State& state) {
  screen_width = 320;
  screen_height = 200;
  set_current_scene(*bench_scene().scene);
  int64_t i = 0;
  uint64_t listed = 0;
  for (auto _ : state) {
    // Frames advance by 0.37 and start again at 0 after 4,000 iterations, near frame 1,480, which
    // is about 3.7 periods of the tracks.
    engine.current_frame = frame_at(i++);
    animate_scene();
    build_draw_list();
    listed += engine.draw_count;
    benchmark::DoNotOptimize(engine.draw_list.data());
  }
  // The capacity is 4,926: 4,924 mesh faces and 2 lights. The next counter is the average number
  // listed in a frame, so the two together show how much was left out.
  state.counters["faces"] = double(bench_scene().scene->draw_capacity);
  state.counters["listed"] = double(listed) / double(i);
}

void BM_Animate(benchmark::State& state) {
  screen_width = 320;
  screen_height = 200;
  set_current_scene(*bench_scene().scene);
  int64_t i = 0;
  for (auto _ : state) {
    engine.current_frame = frame_at(i++);
    animate_scene();
    benchmark::ClobberMemory();
  }
}

void BM_List(benchmark::State& state) {
  screen_width = 320;
  screen_height = 200;
  set_current_scene(*bench_scene().scene);
  engine.current_frame = 100;
  // Done once, outside the timing: each iteration lists the same pose, that of frame 100.
  animate_scene();
  for (auto _ : state) {
    build_draw_list();
    benchmark::DoNotOptimize(engine.draw_list.data());
  }
}

BENCHMARK(BM_AnimateAndList)->Name("animate_and_list_5000_faces")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Animate)->Name("animate_scene")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List)->Name("build_draw_list")->Unit(benchmark::kMicrosecond);

}  // namespace
