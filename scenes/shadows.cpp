// The shadows scene: the lighting table, the shadowed light maps and the
// frame that draws every face twice.

#include "scenes/shadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "assets/font.h"
#include "assets/picture.h"
#include "core/clock.h"
#include "core/memory.h"
#include "engine/math.h"
#include "engine/playback.h"
#include "engine/scene_file.h"
#include "platform/platform.h"
#include "raster/faces.h"
#include "video/colour_table.h"
#include "video/video.h"

StoryState shadows;
Mesh* shadow_casters[2] = {nullptr, nullptr};
Mesh* shadow_base = nullptr;
uint8_t* shadow_table = nullptr;
uint8_t* light_map = nullptr;
uint8_t* light_map_a = nullptr;
uint8_t* light_map_b = nullptr;
uint8_t* light_map_c = nullptr;
uint8_t second_is_higher = 0;

namespace {

constexpr int32_t map_size = 256 * 256;
constexpr uint8_t text_colour = 4;
constexpr int32_t coordinate_reach = 1 << 20;  // keeps every edge product inside 64 bits
// 32 x 256: the texel a light pass reaches, modulo 256, is the world position.
constexpr float map_bias = 8192;

struct Line {
  int32_t y;
  const char* text;
};
constexpr Line texts[] = {
    {5, "OK, Let me explain..."},
    {25, "Pell wrote some nice shadows"},
    {45, "But they didnt really fit the design"},
    {65, "So, to make Oduin happy, here you go :)"},
    {185, "P.S - The demo may crash after this :("},
};

bool has_corners(const Face& f) { return f.vert0 && f.vert1 && f.vert2; }

int32_t map_coordinate(float world) {
  if (!(world >= -float(coordinate_reach))) return world != world ? 0 : -coordinate_reach;
  if (world > float(coordinate_reach)) return coordinate_reach;
  return int32_t(world);
}

// The caster's outline dropped straight down into `map`: every face, last
// to first, whichever way it faces.
void cast(const Mesh& caster, uint8_t* map) {
  if (!caster.faces) return;
  for (uint32_t i = caster.face_count; i-- > 0;) {
    const Face& f = caster.faces[i];
    if (!has_corners(f)) continue;
    const Vector3& p0 = f.vert0->camera_normal;  // world positions, this frame
    const Vector3& p1 = f.vert1->camera_normal;
    const Vector3& p2 = f.vert2->camera_normal;
    fill_map_triangle(map, map_coordinate(p0.x), map_coordinate(p0.z), map_coordinate(p1.x),
                      map_coordinate(p1.z), map_coordinate(p2.x), map_coordinate(p2.z), 0);
  }
}

// One face lit through `map`: its u, v for the pass are its world x and z.
void light_pass(const Face& f, const uint8_t* map) {
  Vertex* corners[3] = {f.vert0, f.vert1, f.vert2};
  float u[3], v[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = corners[k]->u;
    v[k] = corners[k]->v;
    corners[k]->u = corners[k]->camera_normal.x + map_bias;
    corners[k]->v = corners[k]->camera_normal.z + map_bias;
  }
  draw_face_light_pass(f, 0, map, shadow_table);
  for (int k = 0; k < 3; ++k) {
    corners[k]->u = u[k];
    corners[k]->v = v[k];
  }
}

void draw_caster(const Mesh& caster, const uint8_t* map) {
  if (!caster.faces) return;
  for (uint32_t i = caster.face_count; i-- > 0;) {
    const Face& f = caster.faces[i];
    // A face turned away draws nothing in either pass.
    if (!has_corners(f) || !f.front_facing) continue;
    draw_face_perspective_front(f, 0);
    light_pass(f, map);
  }
}

// One row of a map triangle: the columns between the two edges (20.12),
// both included, limited to the map.
void fill_row(uint8_t* map, int32_t row, int64_t edge_a, int64_t edge_b, uint8_t value) {
  int64_t from = edge_a >> 12, to = edge_b >> 12;
  if (from > to) std::swap(from, to);
  if (to < 0 || from > 255) return;
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, 255);
  std::memset(map + row * 256 + from, value, size_t(to - from + 1));
}

int64_t edge_step(int64_t dx, int64_t dz) {
  // A 32-bit product in the show's 20.12 arithmetic; inside the reach it
  // never wraps for the map's rows.
  return dz != 0 ? dx * 4096 / dz : 0;
}

}  // namespace

void shadows_setup() {
  story_load(shadows, "scene - shadows", "scenes\\cred.3ds", 9);
  loader_log("shadow color table");
  shadow_table = take_aligned_block();
  build_shadow_table();
  loader_log("searching objects");
  shadow_casters[0] = find_mesh("1prs");
  shadow_casters[1] = find_mesh("2prs");
  shadow_base = find_mesh("3prs");
  loader_log("texture memory");
  light_map_a = take_aligned_block();
  light_map_b = take_aligned_block();
  light_map_c = take_aligned_block();
  light_map = take_aligned_block();
  load_image("textures\\shad.gif", light_map, aligned_block_size, false, nullptr, nullptr);
}

void build_shadow_table() {
  const uint8_t* palette = shadows.scene_palette;
  NearestColour nearest(palette);
  for (int level = 0; level < 256; ++level) {
    for (int c = 0; c < 256; ++c) {
      int lit[3];
      for (int k = 0; k < 3; ++k) {
        const double p = palette[3 * c + k];
        lit[k] = std::min(63, int(std::trunc(p + (63 - p) * 0.25 * level)));
      }
      shadow_table[level * 256 + c] = nearest(lit[0], lit[1], lit[2]);
    }
  }
}

void mark_front_faces() {
  for (Mesh* caster : shadow_casters) {
    if (!caster->faces) continue;
    for (uint32_t i = 0; i < caster->face_count; ++i) {
      Face& f = caster->faces[i];
      if (!has_corners(f)) continue;
      Vector3 c, sum;
      vec_add(f.vert0->camera_position, f.vert1->camera_position, sum);
      vec_add(sum, f.vert2->camera_position, c);
      f.front_facing = vec_dot(c, f.camera_normal) > 0 ? 1 : 0;
    }
  }
}

void build_light_maps() {
  for (SceneObject* object = engine.objects; object; object = object->next) {
    Mesh* mesh = object->mesh();
    if (!mesh || !mesh->vertices) continue;
    for (uint32_t i = 0; i < mesh->vertex_count; ++i) {
      Vertex& v = mesh->vertices[i];
      Vector3 turned;
      mat_mul_vec(mesh->world, v.position, turned);
      vec_add(turned, mesh->position, v.camera_normal);
    }
  }
  second_is_higher = shadow_casters[1]->position.y > shadow_casters[0]->position.y ? 1 : 0;
  // The higher caster is lit without shadows, the lower under the higher's
  // shadow, the base under both.
  if (second_is_higher) {
    std::memcpy(light_map_b, light_map, map_size);
    std::memcpy(light_map_a, light_map_b, map_size);
    cast(*shadow_casters[1], light_map_a);
    std::memcpy(light_map_c, light_map_a, map_size);
    cast(*shadow_casters[0], light_map_c);
  } else {
    std::memcpy(light_map_a, light_map, map_size);
    std::memcpy(light_map_b, light_map_a, map_size);
    cast(*shadow_casters[0], light_map_b);
    std::memcpy(light_map_c, light_map_b, map_size);
    cast(*shadow_casters[1], light_map_c);
  }
}

void fill_map_triangle(uint8_t* map, int32_t x0, int32_t z0, int32_t x1, int32_t z1, int32_t x2, int32_t z2,
                       uint8_t value) {
  auto reach = [](int32_t c) { return std::clamp(c, -coordinate_reach, coordinate_reach); };
  int64_t x[3] = {reach(x0), reach(x1), reach(x2)};
  int64_t z[3] = {reach(z0), reach(z1), reach(z2)};
  auto order = [&](int a, int b) {
    if (z[b] < z[a]) {
      std::swap(x[a], x[b]);
      std::swap(z[a], z[b]);
    }
  };
  order(0, 1);
  order(0, 2);
  order(1, 2);
  if (z[2] < 0 || z[0] > 255) return;
  if (x[0] < 0 && x[1] < 0 && x[2] < 0) return;
  if (x[0] > 255 && x[1] > 255 && x[2] > 255) return;

  const int64_t long_step = edge_step(x[2] - x[0], z[2] - z[0]);
  const int64_t upper_step = edge_step(x[1] - x[0], z[1] - z[0]);
  const int64_t lower_step = edge_step(x[2] - x[1], z[2] - z[1]);
  int64_t long_edge = x[0] * 4096;

  if (z[1] >= 0 && z[1] != z[0]) {
    int64_t edge = x[0] * 4096;
    int64_t row = z[0];
    if (row < 0) {
      long_edge -= long_step * row;
      edge -= upper_step * row;
      row = 0;
    }
    const int64_t last = std::min<int64_t>(z[1], 256) - 1;
    for (; row <= last; ++row) {
      fill_row(map, int32_t(row), long_edge, edge, value);
      long_edge += long_step;
      edge += upper_step;
    }
    if (z[1] >= 256) return;
  }
  if (z[2] != z[1]) {
    int64_t edge = x[1] * 4096;
    int64_t row = z[1];
    if (row < 0) {
      edge -= lower_step * row;
      long_edge = x[0] * 4096 - long_step * z[0];
      row = 0;
    }
    const int64_t last = std::min<int64_t>(z[2], 255);
    for (; row <= last; ++row) {
      fill_row(map, int32_t(row), long_edge, edge, value);
      long_edge += long_step;
      edge += lower_step;
    }
  }
}

void draw_shadows_frame() {
  if (shadow_base->faces) {
    for (uint32_t i = shadow_base->face_count; i-- > 0;) {
      Face& f = shadow_base->faces[i];
      if (!has_corners(f)) continue;
      f.front_facing = 1;  // the base is always drawn
      draw_face_perspective(f, 0);
      light_pass(f, light_map_c);
    }
  }
  if (second_is_higher) {
    draw_caster(*shadow_casters[0], light_map_a);
    draw_caster(*shadow_casters[1], light_map_b);
  } else {
    draw_caster(*shadow_casters[1], light_map_b);
    draw_caster(*shadow_casters[0], light_map_a);
  }
  for (const Line& line : texts) draw_text_shadowed(frame_buffer, 10, line.y, line.text, text_colour);
  present_frame(frame_buffer);
}

void shadows_run() {
  set_current_scene(*shadows.scene);
  clear_frame(screen_pixels);
  upload_palette(shadows.scene_palette);  // at once: no fade
  scene_ticks = 0;
  aux_ticks = 0;
  const uint32_t duration = 35 * ticks_per_second;
  while (scene_ticks.load() < duration) {
    engine.current_frame = story_frame(scene_ticks.load(), duration);
    animate_scene();
    if (platform_drawing() != Drawing::all) {
      platform_frame_presented();  // running ahead: each frame is made afresh
      continue;
    }
    mark_front_faces();
    build_light_maps();
    draw_shadows_frame();
  }
  end_segment(duration);
  music_silence();
}
