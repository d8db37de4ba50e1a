// The roller-coaster ride: the tube's construction, the ride camera and the
// frame.
//
// Number rules: the steps of the random walk are 32-bit integers, the key
// points, samples and ring offsets 32-bit floats; angles are worked in
// double precision.

#include "scenes/coaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/font.h"
#include "assets/picture.h"
#include "core/clock.h"
#include "core/memory.h"
#include "engine/scene_file.h"
#include "platform/platform.h"
#include "raster/faces.h"
#include "scenes/end_messages.h"
#include "scenes/random.h"
#include "video/colour_table.h"
#include "video/video.h"

Track coaster_path;
Track coaster_camera_track;
Vector3 coaster_samples[coaster_sample_count];
Mesh* coaster_tube = nullptr;
Material coaster_texture{};
StoryState coaster;
uint8_t* coaster_background = nullptr;
uint8_t* coaster_mix_table = nullptr;
DrawListArrays coaster_draw_arrays;
std::vector<MeshStretch> coaster_stretches;
std::vector<uint8_t> coaster_shown;
Matrix camera_matrix{};
Vector3 camera_eye{};
float ride_time = 0;

namespace {

constexpr int32_t background_size = 320 * 200;
constexpr double pi = 3.141592687;
constexpr double two_pi = 6.283185374;
constexpr float tube_radius = 200;
constexpr float eye_height = 500;  // above the path: outside the tube
// The direction of the first and the last ring, which have no neighbour on
// one side.
constexpr Vector3 end_direction{0.7f, 0.2f, 0.5f};

// Every tube built, kept until the program ends as loaded scenes are.
std::vector<std::unique_ptr<Scene>> built_scenes;

// Eight vertices' faces a stretch: a stretch is about a ring long.
constexpr uint32_t faces_per_stretch = 16;

// A step of the random walk: -11999..12000.
float walk_step(uint32_t r) { return float((16384 - int32_t(r)) * 12000 / 16384); }

void build_key_points() {
  init_track(coaster_path, coaster_key_count);
  init_track(coaster_camera_track, coaster_key_count);
  const SplineParams none{};
  Vector3 p{0, 0, 0};
  for (int i = 0; i < coaster_key_count; ++i) {
    const uint32_t r1 = next_random();
    const uint32_t r2 = next_random();
    const uint32_t r3 = next_random();
    p.x += walk_step(r3);
    p.y += walk_step(r2);
    p.z += walk_step(r1);
    add_key_vector(coaster_path, p.x, p.y, p.z, uint16_t(i), none);
    add_key_vector(coaster_camera_track, p.x, p.y, p.z, uint16_t(i), none);
  }
  compute_tangents(coaster_path);
  compute_tangents(coaster_camera_track);
}

// In increasing frames, so the path's cursor only moves forward.
void sample_path() {
  for (int k = 0; k < coaster_key_count; ++k)
    for (int m = 0; m < 5; ++m)
      eval_track_vector(&coaster_path, float(k + m / 5.0), coaster_samples[5 * k + m]);
}

// Ring n: a circle round sample n in the plane across the path there (the
// circle in the y-z plane, tilted by the pitch about z, turned by the yaw
// about y). Around the ring v runs 0 .. 256 x 6 / 7; along the tube u gains
// 128 a ring.
void build_ring(int n, Vertex* ring) {
  const Vector3& c = coaster_samples[n];
  Vector3 d = end_direction;
  if (n > 0 && n < coaster_sample_count - 1) vec_sub(coaster_samples[n + 1], coaster_samples[n - 1], d);
  const float len = vec_length(d);
  const double yaw = -std::atan2(double(d.x), double(d.z));
  const double pitch = safe_asin(double(d.y / len));
  for (int l = 0; l < coaster_ring_points; ++l) {
    const float a = float(l * two_pi / coaster_ring_points);
    const float ys = float(tube_radius * std::sin(a));
    const float zs = float(tube_radius * std::cos(a));
    const float x1 = float(-std::sin(pitch) * ys);
    const float y1 = float(std::cos(pitch) * ys);
    const float z1 = zs;
    Vertex& v = ring[l];
    v.position.x = float(c.x + z1 * std::cos(yaw) - x1 * std::sin(yaw));
    v.position.y = c.y + y1;
    v.position.z = float(c.z + z1 * std::sin(yaw) + x1 * std::cos(yaw));
    v.u = float(128 * n);
    v.v = float(a * 128 / pi);
  }
}

// Two faces a vertex, joining it to the next ring: the vertex numbers run on
// from ring to ring, so the strip winds round the tube with no seam.
void build_faces(Vertex* v, Face* faces) {
  for (uint32_t j = 0; j < coaster_vertex_count - 8; ++j) {
    Face& a = faces[2 * j];
    a.vert0 = &v[j];
    a.vert1 = &v[j + 1];
    a.vert2 = &v[j + 7];
    Face& b = faces[2 * j + 1];
    b.vert0 = &v[j + 1];
    b.vert1 = &v[j + 8];
    b.vert2 = &v[j + 7];
    for (Face* f : {&a, &b}) {
      f->flags = uint8_t(render_plain);
      f->texture = coaster_texture.image;
    }
  }
}

}  // namespace

double safe_asin(double x) { return x >= -1 && x <= 1 ? std::asin(x) : 0.234; }

Scene* build_coaster() {
  build_key_points();
  sample_path();

  built_scenes.push_back(std::make_unique<Scene>());
  Scene* scene = built_scenes.back().get();
  SceneArena& arena = scene->arena;
  Vertex* vertices = arena.make_array<Vertex>(coaster_vertex_count);
  for (int n = 0; n < coaster_sample_count; ++n) build_ring(n, vertices + coaster_ring_points * n);

  coaster_texture = Material{};
  coaster_texture.image = take_aligned_block();
  load_image("TEXTURES//roller1.GIF", coaster_texture.image, aligned_block_size, false, nullptr, nullptr);

  Face* faces = arena.make_array<Face>(coaster_face_count);
  build_faces(vertices, faces);

  Mesh* tube = arena.make<Mesh>();
  tube->name = arena.copy_name("Spline Object");
  tube->object_number = 1000;
  tube->parent_number = -1;
  tube->render_flags = render_plain;
  mat_set(1, 0, 0, 0, 1, 0, 0, 0, 1, tube->world);
  tube->vertices = vertices;
  tube->faces = faces;
  tube->vertex_count = coaster_vertex_count;
  tube->face_count = coaster_face_count;
  coaster_tube = tube;

  SceneObject* object = arena.make<SceneObject>();
  object->kind = object_mesh;
  object->object = tube;
  SceneNode* node = arena.make<SceneNode>();
  node->kind = node_mesh;
  node->number = 1000;
  node->object = tube;
  scene->objects = object;
  scene->nodes = node;
  scene->materials = &coaster_texture;

  // Its own list, for every face: the scenes played before the ride make
  // lists of their own sizes.
  make_draw_list(coaster_draw_arrays, coaster_face_count);
  compute_normals(*scene);
  // The faces whose inside is turned to the eye are the ones listed.
  for (uint32_t i = 0; i < coaster_face_count; ++i) vec_negate(faces[i].normal, faces[i].normal);
  coaster_stretches = make_stretches(*tube, faces_per_stretch);
  coaster_shown.assign(coaster_stretches.size(), 1);
  return scene;
}

void coaster_setup() {
  loader_log("building roller-coaster");
  coaster.scene = build_coaster();
  std::memcpy(coaster.scene_palette, loaded_palette, 768);  // roller1's
  loader_log("transparecy table");
  coaster_mix_table = take_aligned_block();
  build_average_table(coaster_mix_table);
  // Its palette goes to the screen at once, under the loader; the ride draws
  // it in roller1's.
  coaster_background = take_aligned_block();
  load_image("textures\\roller2.gif", coaster_background, aligned_block_size, true, nullptr, nullptr);
}

void coaster_camera(float t) {
  // A track's cursor moves a key a call, which the ride's slow camera never
  // outruns; after the Esc fast-forward t has jumped many keys ahead, and the
  // cursor is brought up to it at once rather than evaluating keys long
  // passed far outside their segments.
  Track& track = coaster_camera_track;
  const float behind = float(t - 0.1);
  if (track.keys)
    while (track.cursor >= 0 && track.cursor + 2 < track.key_count &&
           float(track.keys[track.cursor + 2].frame) < behind)
      ++track.cursor;

  // Where the path heads: from just behind t to a little ahead, the cursor
  // put back after the look ahead.
  eval_track_vector(&coaster_camera_track, behind, camera_eye);
  const int32_t cursor = coaster_camera_track.cursor;
  Vector3 ahead = camera_eye;
  eval_track_vector(&coaster_camera_track, float(t + 0.45), ahead);
  coaster_camera_track.cursor = cursor;
  Vector3 d;
  vec_sub(ahead, camera_eye, d);
  const float len = vec_length(d);
  eval_track_vector(&coaster_camera_track, t, camera_eye);

  // What compute_camera_matrix gives a camera looking along d with no roll.
  const double yaw = -std::atan2(double(d.x), double(d.z));
  const double pitch = safe_asin(double(d.y / len));
  const float sy = float(std::sin(yaw)), cy = float(std::cos(yaw));
  const float sp = float(std::sin(pitch)), cp = float(std::cos(pitch));
  mat_set(cy, 0, sy,              //
          sy * sp, cp, -cy * sp,  //
          -sy * cp, sp, cy * cp,  //
          camera_matrix);
  const float* up = camera_matrix.m + 3;
  camera_eye.x += eye_height * up[0];
  camera_eye.y += eye_height * up[1];
  camera_eye.z += eye_height * up[2];
}

void coaster_transform() {
  scene_to_camera_space_culled(camera_matrix, camera_eye, *coaster_tube, coaster_stretches, coaster_shown);
}

void coaster_list_faces() { build_draw_list_culled(*coaster_tube, coaster_stretches, coaster_shown); }

void coaster_set_scene(Scene& scene) {
  adopt_scene(scene);
  exchange_draw_list(coaster_draw_arrays);  // lent until the run ends
  if (bytes_per_pixel == 1 && scene.palette) upload_palette(scene.palette);
  const float t = float(std::tan(0.4276056712861111));  // 24.5 degrees
  engine.proj_scale_x = float(screen_width * 0.5 / t);
  engine.proj_scale_y = float(screen_height * 0.5 / 0.75 / t);
}

void coaster_draw_trails() {
  std::memcpy(frame_buffer, coaster_background, background_size);
  for (uint32_t i = engine.draw_count; i-- > 0;) draw_face_textured(*engine.draw_list[i], 0);
  blend_frame(back_buffer, frame_buffer, coaster_mix_table);
  draw_end_message();
}

void coaster_draw_frame() {
  coaster_draw_trails();
  present_frame(back_buffer);
}

void coaster_run() {
  coaster_set_scene(*coaster.scene);
  clear_frame(back_buffer);
  start_end_messages();
  aux_ticks = 0;
  scene_ticks = 0;
  // The camera's clock stops a message after the ride's end: the Esc
  // fast-forward puts the counters far past it, where the path has run out.
  const uint32_t clock_limit = (end_message_count + 1) * 2 * ticks_per_second;
  while (end_messages_left()) {
    if (coaster.fade_pending) story_fade_step(coaster);
    ride_time = float(std::min(scene_ticks.load(), clock_limit) * 0.0045);
    coaster_camera(ride_time);
    // Running ahead to a seek, the trails are drawn as ever: a trail keeps
    // some of every frame since the ride's start. Not when the seek ends
    // past the ride: it ends once the message shown has had its two seconds
    // and every one still to come its own, to within a frame or two.
    Drawing drawing = platform_drawing();
    const uint32_t messages_left = end_message_count - std::min(end_message_index, end_message_count);
    const uint32_t shown_for = std::min(aux_ticks.load(), 2 * ticks_per_second);
    const uint32_t ride_left = messages_left * 2 * ticks_per_second + 4 - shown_for;
    if (drawing == Drawing::kept && platform_seek_ticks_left() >= ride_left) drawing = Drawing::none;
    if (drawing == Drawing::none) {
      platform_frame_presented();
    } else {
      coaster_transform();
      coaster_list_faces();
      if (drawing == Drawing::all) {
        coaster_draw_frame();
      } else {
        coaster_draw_trails();
        platform_frame_presented();
      }
    }
    advance_end_message();
  }
  // The list goes back to the ride; the next scene makes its own.
  exchange_draw_list(coaster_draw_arrays);
}
