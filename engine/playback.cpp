// Scene playback: the per-frame path from tracks to a depth-sorted list of
// the faces and light sprites the scenes draw.

#include "engine/playback.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

#include "core/fatal.h"
#include "video/video.h"

SceneEngine engine;

namespace {

constexpr uint16_t not_transformed = mesh_hidden_by_header | mesh_hidden_by_track | mesh_dummy;
constexpr uint16_t not_listed = not_transformed | mesh_drawn_by_scene;

// The projection factors for the current camera's horizontal field of view;
// the vertical one has the engine's fixed 0.75 in it.
void compute_projection() {
  if (!engine.current_camera) return;
  const double t = std::tan(0.5 * engine.current_camera->fov * 0.005555555555555555 * 3.141592687);
  engine.proj_scale_x = float(screen_width * 0.5 / t);
  engine.proj_scale_y = float(screen_height * 0.5 / 0.75 / t);
}

// Pass 1: every track of every node at the current frame.
void evaluate_tracks(float f) {
  for (SceneNode* node = engine.nodes; node; node = node->next) {
    NodeTracks* tracks = node->tracks;
    switch (node->kind) {
      case node_mesh: {
        Mesh* mesh = node->mesh();
        if (!mesh) break;
        if (tracks) {
          eval_track_vector(tracks->position, f, mesh->position);
          eval_track_quaternion(tracks->rotation, f, mesh->rotation);
          eval_track_vector(tracks->scale, f, mesh->scale);
          eval_track_hide(tracks->hide, f, mesh->state);
          eval_track_morph(tracks->morph, f, mesh->morph);
        }
        quat_normalize(mesh->rotation);
        quat_to_matrix(mesh->rotation, mesh->rotation_matrix);
        mat_copy(mesh->rotation_matrix, mesh->world);
        mat_scale_columns(mesh->world, mesh->scale);
        break;
      }
      case node_camera: {
        Camera* camera = node->camera();
        if (!camera || !tracks) break;
        eval_track_vector(tracks->position, f, camera->position);
        eval_track_float(tracks->roll, f, camera->roll);
        eval_track_float(tracks->fov, f, camera->fov);
        if (tracks->fov && tracks->fov->key_count > 1) compute_projection();
        break;
      }
      case node_camera_target: {
        Camera* camera = node->camera();
        if (camera && tracks) eval_track_vector(tracks->position, f, camera->target);
        break;
      }
      case node_light: {
        Light* light = node->light();
        if (light && tracks) eval_track_vector(tracks->position, f, light->vertex.position);
        break;
      }
      default:
        break;
    }
  }
}

// p = M p + origin: a point carried into a parent's frame.
void carry(const Matrix& M, const Vector3& origin, Vector3& p) {
  Vector3 r;
  mat_mul_vec(M, p, r);
  vec_add(r, origin, p);
}

// Pass 2: each parent hands its transform to its children, in node order.
// A child list is walked for at most as many steps as there are nodes, so a
// list that loops back on itself cannot hold the frame up.
void combine_hierarchy() {
  size_t node_count = 0;
  for (SceneNode* node = engine.nodes; node; node = node->next) ++node_count;
  for (SceneNode* node = engine.nodes; node; node = node->next) {
    if (node->kind == node_mesh) {
      const Mesh* parent = node->mesh();
      if (!parent) continue;
      // Copies: a malformed list may make a mesh its own child.
      const Matrix world = parent->world;
      const Vector3 origin = parent->position;
      size_t steps = 0;
      for (SceneNode* child = node->first_child; child && steps < node_count;
           child = child->next_sibling, ++steps) {
        switch (child->kind) {
          case node_mesh:
            if (Mesh* mesh = child->mesh()) {
              Matrix combined;
              mat_mul(world, mesh->world, combined);
              mesh->world = combined;
              carry(world, origin, mesh->position);
            }
            break;
          case node_camera:
            if (Camera* camera = child->camera()) carry(world, origin, camera->position);
            break;
          case node_camera_target:
            if (Camera* camera = child->camera()) carry(world, origin, camera->target);
            break;
          case node_light:
            if (Light* light = child->light()) carry(world, origin, light->vertex.position);
            break;
          default:
            break;
        }
      }
    } else if (node->kind == node_camera) {
      const Camera* camera = node->camera();
      if (!camera) continue;
      const Vector3 origin = camera->position;
      size_t steps = 0;
      for (SceneNode* child = node->first_child; child && steps < node_count;
           child = child->next_sibling, ++steps) {
        if (Light* light = child->light()) vec_add(light->vertex.position, origin, light->vertex.position);
      }
    }
  }
}

// The vertex i of a morph target, or the mesh's own where the target is
// missing or has fewer vertices (faces) than the mesh: such a target adds the
// mesh's own shape, so nothing is read past its arrays.
const Vertex& target_vertex(const Mesh* target, const Mesh& own, uint32_t i) {
  return target && target->vertices && i < target->vertex_count ? target->vertices[i] : own.vertices[i];
}
const Face& target_face(const Mesh* target, const Mesh& own, uint32_t i) {
  return target && target->faces && i < target->face_count ? target->faces[i] : own.faces[i];
}

// M p, as mat_mul_vec does it, a lane a row: the matrix's columns times p's
// coordinates, added in mat_mul_vec's order, so each lane is the same sum of
// the same products.
struct Columns {
  __m128 c0, c1, c2;
  explicit Columns(const float* m)
      : c0(_mm_setr_ps(m[0], m[3], m[6], 0)),
        c1(_mm_setr_ps(m[1], m[4], m[7], 0)),
        c2(_mm_setr_ps(m[2], m[5], m[8], 0)) {}
  // p's x, y, z in lanes 0..2.
  __m128 turn(__m128 p) const {
    const __m128 x = _mm_shuffle_ps(p, p, 0x00), y = _mm_shuffle_ps(p, p, 0x55),
                 z = _mm_shuffle_ps(p, p, 0xAA);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
  }
};
// A point of a vertex or face record in lanes 0..2, the field after it in
// lane 3: every point turned here has one.
inline __m128 load_point(const Vector3& p) { return _mm_loadu_ps(&p.x); }
// Lanes 0..2 into `out`, the float after it untouched.
inline void store_point(__m128 v, Vector3& out) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), v);
  _mm_store_ss(&out.z, _mm_movehl_ps(v, v));
}

// Environment mapping: u, v from the normal's x, y in camera space (its z is
// not written).
inline void env_map(const Columns& B, __m128 normal, Vertex& v) {
  const __m128 n = B.turn(normal);
  _mm_storel_pi(reinterpret_cast<__m64*>(&v.camera_normal.x), n);
  _mm_storel_pi(reinterpret_cast<__m64*>(&v.u),
                _mm_add_ps(_mm_mul_ps(_mm_set1_ps(128), n), _mm_set1_ps(127)));
}

// What carries a mesh into camera space: A its scaled rotation and B its
// rotation alone (for the normals the environment map reads), both after
// the camera's M, and t its origin.
struct MeshTurn {
  Matrix A, B;
  Vector3 t;
  bool env;
  MeshTurn(const Mesh& mesh, const Matrix& M, const Vector3& eye) : env(mesh.render_flags & render_env) {
    mat_mul(M, mesh.world, A);
    mat_mul(M, mesh.rotation_matrix, B);
    Vector3 offset;
    vec_sub(mesh.position, eye, offset);
    mat_mul_vec(M, offset, t);
  }
};

// Pass 4 for one visible mesh.
void mesh_to_camera_space(Mesh& mesh, const Matrix& M, const Vector3& eye) {
  const MeshTurn w(mesh, M, eye);
  const Columns A(w.A.m), B(w.B.m);
  const __m128 t = _mm_setr_ps(w.t.x, w.t.y, w.t.z, 0);
  Vertex* vertices = mesh.vertices;
  Face* faces = mesh.faces;
  if (!vertices) return;

  if (!(mesh.state & mesh_has_morph)) {
    if (w.env) {
      for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
        Vertex& v = vertices[i];
        store_point(_mm_add_ps(A.turn(load_point(v.position)), t), v.camera_position);
        env_map(B, load_point(v.normal), v);
      }
    } else {
      for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
        Vertex& v = vertices[i];
        store_point(_mm_add_ps(A.turn(load_point(v.position)), t), v.camera_position);
      }
    }
    if (faces) {
      for (uint32_t i = 0; i < mesh.face_count; ++i)
        store_point(A.turn(load_point(faces[i].normal)), faces[i].camera_normal);
    }
    return;
  }

  const Mesh* ta = mesh.morph.target_a;
  const Mesh* tb = mesh.morph.target_b;
  const float weight = mesh.morph.weight;
  for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
    Vector3 p, r;
    vec_weighted_sum(target_vertex(ta, mesh, i).position, target_vertex(tb, mesh, i).position, weight,
                     1 - weight, p);
    mat_mul_vec(w.A, p, r);
    vec_add(r, w.t, vertices[i].camera_position);
  }
  if (faces) {
    for (uint32_t i = 0; i < mesh.face_count; ++i) {
      Vector3 n;
      vec_weighted_sum(target_face(ta, mesh, i).normal, target_face(tb, mesh, i).normal, weight, 1 - weight,
                       n);
      mat_mul_vec(w.A, n, faces[i].camera_normal);  // a blend of unit normals, not renormalised
    }
  }
  if (w.env) {
    for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
      Vector3 n;
      vec_weighted_sum(target_vertex(ta, mesh, i).normal, target_vertex(tb, mesh, i).normal, weight,
                       1 - weight, n);
      env_map(B, _mm_setr_ps(n.x, n.y, n.z, 0), vertices[i]);
    }
  }
}

}  // namespace

namespace {

// Pass 4: lights and visible meshes into the space of a camera at `eye`,
// each mesh by turn_mesh.
template <class TurnMesh>
void turn_scene(const Matrix& M, const Vector3& eye, TurnMesh turn_mesh) {
  for (SceneNode* node = engine.nodes; node; node = node->next) {
    if (node->kind == node_light) {
      if (Light* light = node->light()) {
        Vector3 offset;
        vec_sub(light->vertex.position, eye, offset);
        mat_mul_vec(M, offset, light->vertex.camera_position);
      }
    } else if (node->kind == node_mesh) {
      Mesh* mesh = node->mesh();
      if (mesh && !(mesh->state & not_transformed)) turn_mesh(*mesh);
    }
  }
}

}  // namespace

void scene_to_camera_space(const Matrix& M, const Vector3& eye) {
  turn_scene(M, eye, [&](Mesh& mesh) { mesh_to_camera_space(mesh, M, eye); });
}

namespace {

void to_camera_space() {
  const Camera* camera = engine.current_camera;
  if (!camera) return;
  // Copies: the stage may not write through what it reads.
  const Matrix M = camera->matrix;
  const Vector3 eye = camera->position;
  scene_to_camera_space(M, eye);
}

// trunc(scaled) as a signed 32-bit number plus 2^24, modulo 2^32. A product
// outside the signed range (and NaN) gives -2147483648, tested before the
// conversion so that it never meets an out-of-range float.
uint32_t key_from_scaled(double scaled) {
  int32_t whole = INT32_MIN;
  if (scaled >= -2147483648.0 && scaled < 2147483648.0) whole = int32_t(scaled);
  return uint32_t(whole) + 16777216u;
}

// The sort's working pairs: a listed entry's key in the high half, its place
// in draw_list as appended in the low half, so that the passes read no Face
// records. Two arrays of draw_capacity pairs, sized with the draw list.
std::vector<uint64_t> sort_pairs;

// Puts a face (or a light's) at the end of the list when `take` is set. The
// slot at draw_count is written either way, which keeps the per-face tests
// free of branches the processor would have to guess.
inline void append(Face* face, uint32_t key, uint32_t take, uint32_t& count) {
  const uint32_t keep = take - 1;  // all ones when the face is not taken
  face->depth_key = (key & ~keep) | (face->depth_key & keep);
  engine.draw_list[count] = face;
  sort_pairs[count] = uint64_t(key) << 32 | count;
  count += take;
}

// Exclusive sums of 256 counts, four lanes at a time: place[b] = counts[0]
// + ... + counts[b - 1].
inline void starting_places(const uint32_t* counts, uint32_t* place) {
  __m128i carry = _mm_setzero_si128();
  for (int b = 0; b < 256; b += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + b));
    __m128i sum = _mm_add_epi32(c, _mm_slli_si128(c, 4));
    sum = _mm_add_epi32(sum, _mm_slli_si128(sum, 8));  // inclusive sums within the four
    _mm_storeu_si128(reinterpret_cast<__m128i*>(place + b), _mm_add_epi32(carry, _mm_sub_epi32(sum, c)));
    carry = _mm_add_epi32(carry, _mm_shuffle_epi32(sum, 0xFF));
  }
}

// The stable least-significant-digit radix sort of draw_list by depth_key:
// one pass per key byte, lowest first, each counting the entries per byte
// value, turning the counts into starting places and copying the entries in
// order. A pass whose byte is the same for every entry would copy them
// unchanged and is left out. The passes move the pairs; the last moves the
// faces themselves, from a copy of the list as appended in sort_scratch.
void sort_draw_list(uint32_t count) {
  if (count < 2) return;
  uint64_t* from = sort_pairs.data();
  uint64_t* to = from + sort_pairs.size() / 2;
  uint32_t counts[4][256];
  std::memset(counts, 0, sizeof counts);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t key = uint32_t(from[i] >> 32);
    ++counts[0][key & 0xFF];
    ++counts[1][(key >> 8) & 0xFF];
    ++counts[2][(key >> 16) & 0xFF];
    ++counts[3][key >> 24];
  }
  int passes[4], pass_count = 0;
  for (int pass = 0; pass < 4; ++pass)
    if (counts[pass][(from[0] >> (32 + pass * 8)) & 0xFF] != count) passes[pass_count++] = pass;
  if (pass_count == 0) return;  // every key the same: the list stays as appended
  uint32_t place[256];
  for (int k = 0; k + 1 < pass_count; ++k) {
    const int shift = 32 + passes[k] * 8;
    starting_places(counts[passes[k]], place);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t pair = from[i];
      to[place[(pair >> shift) & 0xFF]++] = pair;
    }
    std::swap(from, to);
  }
  Face** list = engine.draw_list.data();
  Face** appended = engine.sort_scratch.data();
  std::memcpy(appended, list, count * sizeof(Face*));
  const int shift = 32 + passes[pass_count - 1] * 8;
  starting_places(counts[passes[pass_count - 1]], place);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t pair = from[i];
    list[place[(pair >> shift) & 0xFF]++] = appended[uint32_t(pair)];
  }
}

}  // namespace

void adopt_scene(Scene& scene) {
  engine.objects = scene.objects;
  engine.nodes = scene.nodes;
  engine.draw_capacity = scene.draw_capacity;
  engine.light_count = scene.light_count;
  engine.current_camera = scene.camera;
  engine.materials = scene.materials;
  engine.flare = scene.flare;
  engine.frame_count = scene.frame_count;
  engine.first_frame = scene.first_frame;
  engine.last_frame = scene.last_frame;
  engine.sprite_half_size = scene.sprite_half_size;
}

void set_current_scene(Scene& scene) {
  adopt_scene(scene);
  alloc_draw_list();
  compute_projection();
}

void set_frame_range(uint16_t first, float count) {
  engine.first_frame = first;
  engine.frame_count = count;
}

void set_current_camera(Camera* camera) { engine.current_camera = camera; }

void alloc_draw_list() {
  DrawListArrays arrays;  // the previous list goes with it
  make_draw_list(arrays, engine.draw_capacity);
  exchange_draw_list(arrays);
}

void make_draw_list(DrawListArrays& arrays, uint32_t capacity) {
  try {
    std::vector<Face*>(capacity).swap(arrays.list);
    std::vector<Face*>(capacity).swap(arrays.scratch);
    std::vector<uint64_t>(size_t(capacity) * 2).swap(arrays.pairs);
  } catch (const std::exception&) {
    fatal_error("Not enough memory for the draw list.");
  }
}

void exchange_draw_list(DrawListArrays& arrays) {
  engine.draw_list.swap(arrays.list);
  engine.sort_scratch.swap(arrays.scratch);
  sort_pairs.swap(arrays.pairs);
  engine.draw_capacity = uint32_t(engine.draw_list.size());
  engine.draw_count = 0;
}

void animate_scene() {
  evaluate_tracks(engine.current_frame);
  combine_hierarchy();
  if (engine.current_camera) compute_camera_matrix(*engine.current_camera);
  to_camera_space();
}

void compute_camera_matrix(Camera& camera) {
  const double dx = double(camera.target.x) - camera.position.x;
  const double dy = double(camera.target.y) - camera.position.y;
  const double dz = double(camera.target.z) - camera.position.z;
  const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Looking at its own position the camera has no direction: it keeps the
  // matrix it had (so does a camera placed at infinity or NaN).
  if (!(len > 0) || !std::isfinite(len)) return;
  const double yaw = std::atan2(dx, dz);
  double sine = dy / len;
  if (sine > 1) sine = 1;
  if (sine < -1) sine = -1;
  const double pitch = std::asin(sine);
  const double r = camera.roll;
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  const double cr = std::cos(r), sr = std::sin(r);
  mat_set(float(cr * cy - sr * sy * sp), float(cp * sr), float(-sy * cr - cy * sp * sr),  //
          float(-sy * sp * cr - cy * sr), float(cp * cr), float(sr * sy - cy * sp * cr),  //
          float(sy * cp), float(sp), float(cy * cp), camera.matrix);
}

uint32_t depth_key(float z_sum) { return key_from_scaled(double(z_sum) * 16384.0); }

namespace {

// The picture's edges in camera space, for leaving out the faces that lie
// wholly beyond one of them. A corner (x, y, z) at or past the near plane
// goes to column X / z + cx + 1/2 and row cy + 1/2 - Y / z, with X = x sx
// and Y = y sy (the rasteriser's projection). Each test is one such
// comparison multiplied through by z, X or Y against a multiple of z, with
// a whole pixel to spare: single precision is then never on the wrong side
// of the rasteriser's own clip lines, and where the products grow too large
// for that margin, the side of the larger term decides both alike.
struct PictureEdges {
  float sx, sy;
  float left, right;              // X < left z: left of column -1; X > right z: right of column 321
  float inner_left, inner_right;  // X >= inner_left z and X <= inner_right z: within columns 1 .. 319
  float top, bottom;              // Y > top z: above row -1; Y < bottom z: below row 201
};

inline PictureEdges picture_edges() {
  const float w = float(screen_width), h = float(screen_height);
  return {engine.proj_scale_x, engine.proj_scale_y, -(centre_x + 1.5f), w + 0.5f - centre_x,
          -(centre_x - 0.5f),  w - 1.5f - centre_x, centre_y + 1.5f,    centre_y - h - 0.5f};
}

// Which sides of the picture a corner lies beyond: bit 0 left, 1 right, 2
// within the columns, 3 above, 4 below. The same operations as the lanes of
// list_four_faces.
inline uint32_t corner_sides(const Vector3& p, const PictureEdges& e) {
  const float x = p.x * e.sx, y = p.y * e.sy;
  const bool within = x >= e.inner_left * p.z && x <= e.inner_right * p.z;
  return uint32_t(x < e.left * p.z) | uint32_t(x > e.right * p.z) << 1 | uint32_t(within) << 2 |
         uint32_t(y > e.top * p.z) << 3 | uint32_t(y < e.bottom * p.z) << 4;
}

// A face whose corners are all at or past the near plane draws nothing when
// all three lie left or all right of the picture (the rasteriser's column
// clip drops it whole), or all within its columns and all above or all below
// it (the column clip leaves it as it is, the row clip drops it). 1 for such
// a face, else 0.
// `common`: the sides the three corners have in common.
inline uint32_t sides_off_picture(uint32_t common, const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  const uint32_t all_in_front = (p0.z >= near_plane) & (p1.z >= near_plane) & (p2.z >= near_plane);
  return all_in_front & uint32_t((common & 3) != 0 || ((common & 4) && (common & 24)));
}
inline uint32_t corners_off_picture(const Vector3& p0, const Vector3& p1, const Vector3& p2,
                                    const PictureEdges& edges) {
  return sides_off_picture(corner_sides(p0, edges) & corner_sides(p1, edges) & corner_sides(p2, edges), p0,
                           p1, p2);
}

// One face of a mesh into the list, or not: in front of the near plane with
// at least one vertex, and facing the camera (the sum of the vertices, no
// division, against the turned normal) unless the mesh is exempt. A face
// that passes but lies off the picture is left out, and still takes its
// place in the list's capacity (`used`), so that a full list keeps the faces
// it always kept.
inline void list_face(Face& face, uint32_t& count, uint32_t& used, const PictureEdges& edges) {
  if (!face.vert0 || !face.vert1 || !face.vert2) return;
  const Vector3& p0 = face.vert0->camera_position;
  const Vector3& p1 = face.vert1->camera_position;
  const Vector3& p2 = face.vert2->camera_position;
  const uint32_t in_front = (p0.z > near_plane) | (p1.z > near_plane) | (p2.z > near_plane);
  const Vector3& n = face.camera_normal;
  const float dot = (p0.x + p1.x + p2.x) * n.x + (p0.y + p1.y + p2.y) * n.y + (p0.z + p1.z + p2.z) * n.z;
  const uint32_t facing = uint32_t(dot > 0) | uint32_t((face.flags & render_no_cull) != 0);
  const uint32_t off = corners_off_picture(p0, p1, p2, edges);
  used += in_front & facing;
  append(&face, depth_key(p0.z + p1.z + p2.z), in_front & facing & (off ^ 1), count);
}

// corner_sides for four corners, a lane each, folded into the sides that
// `common` (all ones to begin with) has in common with them.
struct Sides {
  __m128 left, right, within, above, below;
};
// The picture's edges in every lane, made once for a mesh's faces.
struct EdgeLanes {
  __m128 sx, sy, left, right, inner_left, inner_right, top, bottom;
  explicit EdgeLanes(const PictureEdges& e)
      : sx(_mm_set1_ps(e.sx)),
        sy(_mm_set1_ps(e.sy)),
        left(_mm_set1_ps(e.left)),
        right(_mm_set1_ps(e.right)),
        inner_left(_mm_set1_ps(e.inner_left)),
        inner_right(_mm_set1_ps(e.inner_right)),
        top(_mm_set1_ps(e.top)),
        bottom(_mm_set1_ps(e.bottom)) {}
};
inline void common_sides(__m128 x, __m128 y, __m128 z, const EdgeLanes& e, Sides& common) {
  const __m128 sx = _mm_mul_ps(x, e.sx), sy = _mm_mul_ps(y, e.sy);
  auto times_z = [&](__m128 k) { return _mm_mul_ps(k, z); };
  const __m128 within =
      _mm_and_ps(_mm_cmpge_ps(sx, times_z(e.inner_left)), _mm_cmple_ps(sx, times_z(e.inner_right)));
  common.left = _mm_and_ps(common.left, _mm_cmplt_ps(sx, times_z(e.left)));
  common.right = _mm_and_ps(common.right, _mm_cmpgt_ps(sx, times_z(e.right)));
  common.within = _mm_and_ps(common.within, within);
  common.above = _mm_and_ps(common.above, _mm_cmpgt_ps(sy, times_z(e.top)));
  common.below = _mm_and_ps(common.below, _mm_cmplt_ps(sy, times_z(e.bottom)));
}

// x, y, z of four points, a point a lane. Each load takes the float after
// the point too (the next field of its record), which is dropped.
inline void load_points(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, __m128& x,
                        __m128& y, __m128& z) {
  __m128 r0 = _mm_loadu_ps(&a.x), r1 = _mm_loadu_ps(&b.x), r2 = _mm_loadu_ps(&c.x), r3 = _mm_loadu_ps(&d.x);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  x = r0;
  y = r1;
  z = r2;
}

// list_face for four faces with all their vertices, a face a lane: the same
// sums and products in the same order, so the same tests and keys. The key's
// product is exact in single precision (a power of two), and the truncating
// conversion gives 0x80000000 for anything outside the signed range and for
// NaN, as key_from_scaled does.
inline void list_four_faces(Face* f, uint32_t& count, uint32_t& used, const EdgeLanes& edges) {
  __m128 x0, y0, z0, x1, y1, z1, x2, y2, z2, nx, ny, nz;
  load_points(f[0].vert0->camera_position, f[1].vert0->camera_position, f[2].vert0->camera_position,
              f[3].vert0->camera_position, x0, y0, z0);
  load_points(f[0].vert1->camera_position, f[1].vert1->camera_position, f[2].vert1->camera_position,
              f[3].vert1->camera_position, x1, y1, z1);
  load_points(f[0].vert2->camera_position, f[1].vert2->camera_position, f[2].vert2->camera_position,
              f[3].vert2->camera_position, x2, y2, z2);
  load_points(f[0].camera_normal, f[1].camera_normal, f[2].camera_normal, f[3].camera_normal, nx, ny, nz);
  const __m128 near = _mm_set1_ps(near_plane);
  const __m128 in_front =
      _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(z0, near), _mm_cmpgt_ps(z1, near)), _mm_cmpgt_ps(z2, near));
  const __m128 sx = _mm_add_ps(_mm_add_ps(x0, x1), x2);
  const __m128 sy = _mm_add_ps(_mm_add_ps(y0, y1), y2);
  const __m128 sz = _mm_add_ps(_mm_add_ps(z0, z1), z2);
  const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, nx), _mm_mul_ps(sy, ny)), _mm_mul_ps(sz, nz));
  const __m128 facing = _mm_cmpgt_ps(dot, _mm_setzero_ps());
  const uint32_t front_mask = uint32_t(_mm_movemask_ps(in_front));
  const uint32_t facing_mask = uint32_t(_mm_movemask_ps(facing));
  auto exempt = [&](int k) { return uint32_t((f[k].flags & render_no_cull) != 0) << k; };
  const uint32_t exempt_mask = exempt(0) | exempt(1) | exempt(2) | exempt(3);
  const uint32_t take_mask = front_mask & (facing_mask | exempt_mask);
  // The lanes set in a mask of four (the processors the show is built for
  // have no population count instruction).
  constexpr uint8_t lanes_set[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  used += lanes_set[take_mask];
  if (take_mask == 0) return;  // none listed: the slots and keys stay as they are
  const __m128 all_in_front =
      _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(z0, near), _mm_cmpge_ps(z1, near)), _mm_cmpge_ps(z2, near));
  const __m128 ones = _mm_castsi128_ps(_mm_set1_epi32(-1));
  Sides c{ones, ones, ones, ones, ones};
  common_sides(x0, y0, z0, edges, c);
  common_sides(x1, y1, z1, edges, c);
  common_sides(x2, y2, z2, edges, c);
  const __m128 off = _mm_and_ps(
      all_in_front, _mm_or_ps(_mm_or_ps(c.left, c.right), _mm_and_ps(c.within, _mm_or_ps(c.above, c.below))));
  const uint32_t off_mask = uint32_t(_mm_movemask_ps(off));
  alignas(16) uint32_t keys[4];
  _mm_store_si128(
      reinterpret_cast<__m128i*>(keys),
      _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(sz, _mm_set1_ps(16384.0f))), _mm_set1_epi32(16777216)));
  // Only the faces listed are appended: the others would leave their slots
  // and keys as they are.
  for (uint32_t listed = take_mask & ~off_mask; listed; listed &= listed - 1) {
    const int k = __builtin_ctz(listed);
    append(&f[k], keys[k], 1, count);
  }
}

}  // namespace

bool face_off_picture(const Face& face) {
  // Most faces drawn have a corner on the picture, with no side beyond it
  // in common with the others: asked one corner at a time, they are
  // answered by the first.
  const PictureEdges edges = picture_edges();
  constexpr uint32_t beyond = 1 | 2 | 8 | 16;  // left, right, above, below
  const Vector3 &p0 = face.vert0->camera_position, &p1 = face.vert1->camera_position,
                &p2 = face.vert2->camera_position;
  uint32_t common = corner_sides(p0, edges);
  if (!(common & beyond)) return false;
  common &= corner_sides(p1, edges);
  if (!(common & beyond)) return false;
  return sides_off_picture(common & corner_sides(p2, edges), p0, p1, p2) != 0;
}

namespace {

// The room the list gives itself: never past the arrays, whatever
// draw_capacity claims.
uint32_t list_room() {
  size_t room = engine.draw_capacity;
  if (engine.draw_list.size() < room) room = engine.draw_list.size();
  if (engine.sort_scratch.size() < room) room = engine.sort_scratch.size();
  if (sort_pairs.size() / 2 < room) room = sort_pairs.size() / 2;
  return uint32_t(room);
}

// build_draw_list's walk over faces begin .. end - 1 of a mesh: four at a
// time while four more always fit, then one at a time up to the list's
// capacity.
inline void list_faces(Face* faces, uint32_t begin, uint32_t end, uint32_t& count, uint32_t& used,
                       uint32_t capacity, const PictureEdges& edges) {
  uint32_t i = begin;
  const EdgeLanes lanes(edges);
  for (; i + 4 <= end && used + 4 <= capacity; i += 4) {
    Face* f = faces + i;
    const bool whole = f[0].vert0 && f[0].vert1 && f[0].vert2 && f[1].vert0 && f[1].vert1 && f[1].vert2 &&
                       f[2].vert0 && f[2].vert1 && f[2].vert2 && f[3].vert0 && f[3].vert1 && f[3].vert2;
    if (whole) {
      list_four_faces(f, count, used, lanes);
    } else {
      for (int k = 0; k < 4; ++k) list_face(f[k], count, used, edges);
    }
  }
  for (; i < end && used < capacity; ++i) list_face(faces[i], count, used, edges);
}

// The listed meshes' faces, each mesh by list_mesh(mesh, count, used,
// capacity, edges), and the lights in front, then the sort.
template <class ListMesh>
void list_scene(ListMesh list_mesh) {
  const uint32_t capacity = list_room();
  uint32_t count = 0, used = 0;  // faces listed; places taken, the faces off the picture included
  const PictureEdges edges = picture_edges();
  for (SceneObject* object = engine.objects; object && used < capacity; object = object->next) {
    if (Mesh* mesh = object->mesh()) {
      if (mesh->state & not_listed || !mesh->faces) continue;
      list_mesh(*mesh, count, used, capacity, edges);
    } else if (Light* light = object->light()) {
      const float z = light->vertex.camera_position.z;
      if (!(z > 0)) continue;
      // 3 x 16384: a light sorts by its depth as a face does by its mean.
      append(&light->face, key_from_scaled(double(z) * 49152.0), 1, count);
      ++used;
    }
  }
  engine.draw_count = count;
  sort_draw_list(count);
}

}  // namespace

void build_draw_list() {
  list_scene([](Mesh& mesh, uint32_t& count, uint32_t& used, uint32_t capacity, const PictureEdges& edges) {
    list_faces(mesh.faces, 0, mesh.face_count, count, used, capacity, edges);
  });
}

namespace {

// Every 3 x 3 product a face's corner goes through, in single precision, is
// off by less than 1e-6 of the sizes involved (the vertex, the offset to the
// eye, the products against the picture's edges); a stretch's sphere is
// widened by ten times that, and a unit more, before it is left out.
constexpr double corner_error = 1e-5;

// Whether the list has room for every face and light of the scene: then it
// never fills, and leaving out faces it would not list changes nothing.
bool list_never_fills() {
  uint64_t entries = 0;
  for (SceneObject* object = engine.objects; object; object = object->next) {
    if (Mesh* mesh = object->mesh()) {
      if (!(mesh->state & not_listed) && mesh->faces) entries += mesh->face_count;
    } else if (object->light()) {
      ++entries;
    }
  }
  return entries <= list_room();
}

// One of the picture's edges as a plane through the eye: g(p) = k0 a - k1 z
// (a the x or y of p) is negative on one side, and changes by at most
// `slope` a unit of distance.
struct EdgePlane {
  double k0, k1, slope;
  EdgePlane(double k0, double k1) : k0(k0), k1(k1), slope(std::sqrt(k0 * k0 + k1 * k1)) {}
  double at(double a, double z) const { return k0 * a - k1 * z; }
};
struct SphereEdges {
  EdgePlane left, right, inner_left, inner_right, top, bottom;
  explicit SphereEdges(const PictureEdges& e)
      : left(e.sx, e.left),
        right(e.sx, e.right),
        inner_left(e.sx, e.inner_left),
        inner_right(e.sx, e.inner_right),
        top(e.sy, e.top),
        bottom(e.sy, e.bottom) {}
};

// Whether every point of a sphere (centre x, y, z in camera space) lies
// behind the near plane, or in front of it and beyond an edge of the
// picture as corners_off_picture counts it. NaN leaves it shown.
bool sphere_hidden(double x, double y, double z, double reach, const SphereEdges& e) {
  if (z + reach < near_plane) return true;
  if (!(z - reach >= near_plane)) return false;
  if (e.left.at(x, z) + reach * e.left.slope < 0) return true;
  if (e.right.at(x, z) - reach * e.right.slope > 0) return true;
  const bool within = e.inner_left.at(x, z) - reach * e.inner_left.slope >= 0 &&
                      e.inner_right.at(x, z) + reach * e.inner_right.slope <= 0;
  return within &&
         (e.top.at(y, z) - reach * e.top.slope > 0 || e.bottom.at(y, z) + reach * e.bottom.slope < 0);
}

// The most a matrix stretches any vector: the square root of the largest
// row sum of |A^T A|, which bounds its largest eigenvalue (1 for a turn).
double stretch_bound(const Matrix& A) {
  double most = 0;
  for (int i = 0; i < 3; ++i) {
    double row = 0;
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += double(A.m[3 * k + i]) * A.m[3 * k + j];
      row += std::fabs(dot);
    }
    most = std::max(most, row);
  }
  return std::sqrt(most);
}

double frobenius(const Matrix& A) {
  double sum = 0;
  for (float a : A.m) sum += double(a) * a;
  return std::sqrt(sum);
}

double length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// mesh_to_camera_space for a mesh without morphing, its stretches that may
// show only. Vertices shared with the stretch before are turned once.
void stretches_to_camera_space(Mesh& mesh, const Matrix& M, const Vector3& eye,
                               const std::vector<MeshStretch>& stretches, std::vector<uint8_t>& shown) {
  const MeshTurn w(mesh, M, eye);
  const Vector3& t = w.t;
  const float* a = w.A.m;
  Vertex* vertices = mesh.vertices;
  Face* faces = mesh.faces;
  const SphereEdges edges(picture_edges());
  const double widest = stretch_bound(w.A), size = frobenius(w.A), t_size = length(t.x, t.y, t.z);
  const Columns columns(a), normals(w.B.m);
  const __m128 offset4 = _mm_setr_ps(t.x, t.y, t.z, 0);
  uint32_t lo = 0, hi = 0;  // the vertices turned last
  auto hidden = [&](const Vector3& c, float radius, float extent) {
    const double x = a[0] * double(c.x) + a[1] * double(c.y) + a[2] * double(c.z) + t.x;
    const double y = a[3] * double(c.x) + a[4] * double(c.y) + a[5] * double(c.z) + t.y;
    const double z = a[6] * double(c.x) + a[7] * double(c.y) + a[8] * double(c.z) + t.z;
    const double reach = radius * widest + corner_error * (size * extent + t_size) + 1;
    return sphere_hidden(x, y, z, reach, edges);
  };
  for (size_t s = 0; s < stretches.size(); ++s) {
    const MeshStretch& st = stretches[s];
    if (st.group_end > s + 1 && st.group_end <= stretches.size() &&
        hidden(st.group_centre, st.group_radius, st.group_extent)) {
      for (; s + 1 < st.group_end; ++s) shown[s] = 0;
      shown[s] = 0;
      continue;
    }
    shown[s] = !hidden(st.centre, st.radius, st.extent);
    if (!shown[s]) continue;
    uint32_t first = st.first_vertex;
    if (first >= lo && first < hi) {
      first = hi;
      hi = std::max(hi, st.vertex_end);
    } else {
      lo = first;
      hi = st.vertex_end;
    }
    for (uint32_t i = first; i < st.vertex_end; ++i)
      store_point(_mm_add_ps(columns.turn(load_point(vertices[i].position)), offset4),
                  vertices[i].camera_position);
    if (faces)
      for (uint32_t i = st.first_face; i < st.face_end; ++i)
        store_point(columns.turn(load_point(faces[i].normal)), faces[i].camera_normal);
    if (w.env)
      for (uint32_t i = first; i < st.vertex_end; ++i)
        env_map(normals, load_point(vertices[i].normal), vertices[i]);
  }
}

}  // namespace

std::vector<MeshStretch> make_stretches(const Mesh& mesh, uint32_t faces_per_stretch) {
  const uint32_t per = std::max(4u, (faces_per_stretch + 3) / 4 * 4);
  std::vector<MeshStretch> stretches;
  if (!mesh.faces) return stretches;
  const uintptr_t base = reinterpret_cast<uintptr_t>(mesh.vertices);
  for (uint32_t first = 0; first < mesh.face_count; first += per) {
    MeshStretch s{
        first, std::min(mesh.face_count, first + per), UINT32_MAX, 0, {0, 0, 0}, 0, 0, 0, {0, 0, 0}, 0, 0};
    bool foreign = false;
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    auto corners = [&](auto&& visit) {
      for (uint32_t f = s.first_face; f < s.face_end; ++f)
        for (const Vertex* v : {mesh.faces[f].vert0, mesh.faces[f].vert1, mesh.faces[f].vert2})
          if (v) visit(*v);
    };
    corners([&](const Vertex& v) {
      const uintptr_t at = reinterpret_cast<uintptr_t>(&v);
      const uintptr_t index = (at - base) / sizeof(Vertex);
      if (!mesh.vertices || at < base || index >= mesh.vertex_count || (at - base) % sizeof(Vertex)) {
        foreign = true;
        return;
      }
      s.first_vertex = std::min(s.first_vertex, uint32_t(index));
      s.vertex_end = std::max(s.vertex_end, uint32_t(index) + 1);
      const float p[3] = {v.position.x, v.position.y, v.position.z};
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], double(p[k]));
        high[k] = std::max(high[k], double(p[k]));
      }
    });
    if (s.first_vertex > s.vertex_end) s.first_vertex = s.vertex_end = 0;  // no corners at all
    if (foreign) {
      s.first_vertex = 0;
      s.vertex_end = mesh.vertices ? mesh.vertex_count : 0;
      s.radius = s.extent = HUGE_VALF;
    } else if (s.vertex_end > 0) {
      s.centre = Vector3{float(0.5 * (low[0] + high[0])), float(0.5 * (low[1] + high[1])),
                         float(0.5 * (low[2] + high[2]))};
      double r = 0;
      corners([&](const Vertex& v) {
        r = std::max(r, length(double(v.position.x) - s.centre.x, double(v.position.y) - s.centre.y,
                               double(v.position.z) - s.centre.z));
      });
      s.radius = std::nextafter(float(r), HUGE_VALF);
      if (!std::isfinite(r)) s.radius = HUGE_VALF;
      s.extent = float(length(s.centre.x, s.centre.y, s.centre.z) + s.radius);
    }
    stretches.push_back(s);
  }
  for (size_t g = 0; g < stretches.size(); g += stretches_per_group) {
    MeshStretch& head = stretches[g];
    const size_t end = std::min(stretches.size(), g + stretches_per_group);
    head.group_end = uint32_t(end);
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (size_t k = g; k < end; ++k) {
      const MeshStretch& m = stretches[k];
      const double c[3] = {m.centre.x, m.centre.y, m.centre.z};
      for (int i = 0; i < 3; ++i) {
        low[i] = std::min(low[i], c[i] - m.radius);
        high[i] = std::max(high[i], c[i] + m.radius);
      }
    }
    head.group_centre = Vector3{float(0.5 * (low[0] + high[0])), float(0.5 * (low[1] + high[1])),
                                float(0.5 * (low[2] + high[2]))};
    double r = 0, extent = 0;
    for (size_t k = g; k < end; ++k) {
      const MeshStretch& m = stretches[k];
      // A sphere not finite (round another mesh's vertex, or NaN) is always
      // shown: so is its run.
      if (!std::isfinite(m.centre.x + m.centre.y + m.centre.z + m.radius + m.extent)) r = HUGE_VAL;
      r = std::max(r,
                   length(double(m.centre.x) - head.group_centre.x, double(m.centre.y) - head.group_centre.y,
                          double(m.centre.z) - head.group_centre.z) +
                       m.radius);
      extent = std::max(extent, double(m.extent));
    }
    // A unit more than the run's spheres need, against rounding.
    head.group_radius = std::isfinite(r) ? std::nextafter(float(r + 1), HUGE_VALF) : HUGE_VALF;
    head.group_extent = std::isfinite(extent) ? std::nextafter(float(extent), HUGE_VALF) : HUGE_VALF;
  }
  return stretches;
}

void scene_to_camera_space_culled(const Matrix& M, const Vector3& eye, Mesh& mesh,
                                  const std::vector<MeshStretch>& stretches, std::vector<uint8_t>& shown) {
  shown.assign(stretches.size(), 1);
  const bool cull = list_never_fills() && !(mesh.state & mesh_has_morph) && mesh.vertices;
  turn_scene(M, eye, [&](Mesh& m) {
    if (&m == &mesh && cull) {
      stretches_to_camera_space(mesh, M, eye, stretches, shown);
    } else {
      mesh_to_camera_space(m, M, eye);
    }
  });
}

void build_draw_list_culled(const Mesh& mesh, const std::vector<MeshStretch>& stretches,
                            const std::vector<uint8_t>& shown) {
  const bool by_stretch = shown.size() == stretches.size();
  list_scene([&](Mesh& m, uint32_t& count, uint32_t& used, uint32_t capacity, const PictureEdges& edges) {
    if (&m != &mesh || !by_stretch) {
      list_faces(m.faces, 0, m.face_count, count, used, capacity, edges);
      return;
    }
    // Runs of shown stretches that follow one another, each walked as one.
    for (size_t s = 0; s < stretches.size(); ++s) {
      if (!shown[s]) continue;
      const uint32_t begin = stretches[s].first_face;
      uint32_t end = stretches[s].face_end;
      while (s + 1 < stretches.size() && shown[s + 1] && stretches[s + 1].first_face == end)
        end = stretches[++s].face_end;
      list_faces(m.faces, begin, std::min(end, m.face_count), count, used, capacity, edges);
    }
  });
}
