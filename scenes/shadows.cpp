// The shadows scene: the lighting table, the shadowed light maps and the
// frame that draws every face twice.

#include "scenes/shadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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

// What the five lines leave on a picture. The font writes whole pixels, so
// the lines land the same whatever is under them: each row they touch
// keeps the stretch from its first to its last written pixel, with the
// colours and a mask of the pixels written.
struct TextRow {
  int32_t at;  // offset in the picture of the stretch's first pixel
  int32_t length;
  size_t from;  // where its colours and mask start
};
std::vector<TextRow> text_rows;
std::vector<uint8_t> text_colours, text_mask;

void draw_texts(uint8_t* picture) {
  for (const Line& line : texts) draw_text_shadowed(picture, 10, line.y, line.text, text_colour);
}

// The lines drawn over two pictures of different colours: a pixel written is
// the same in both, one left alone is not.
void build_text_rows() {
  const size_t size = size_t(std::max(frame_size, 0));
  std::vector<uint8_t> one(size, 1), two(size, 2);
  draw_texts(one.data());
  draw_texts(two.data());
  text_rows.clear();
  text_colours.clear();
  text_mask.clear();
  const int32_t width = std::max(screen_width, 1);
  for (int32_t start = 0; start < int32_t(size); start += width) {
    const int32_t end = std::min<int32_t>(start + width, int32_t(size));
    int32_t first = -1, last = -1;
    for (int32_t i = start; i < end; ++i)
      if (one[size_t(i)] == two[size_t(i)]) {
        if (first < 0) first = i;
        last = i;
      }
    if (first < 0) continue;
    text_rows.push_back({first, last - first + 1, text_colours.size()});
    for (int32_t i = first; i <= last; ++i) {
      const bool written = one[size_t(i)] == two[size_t(i)];
      text_colours.push_back(written ? one[size_t(i)] : 0);
      text_mask.push_back(written ? 0xFF : 0);
    }
  }
}

int32_t map_coordinate(float world) {
  // The negated test also catches a NaN, for which these comparisons are false; it maps to 0,
  // since converting it to an integer is undefined.
  if (!(world >= -float(coordinate_reach))) return world != world ? 0 : -coordinate_reach;
  if (world > float(coordinate_reach)) return coordinate_reach;
  return int32_t(world);
}

// The rows of a map from `first` to `last` that may differ from light_map
// (none when first > last).
struct Rows {
  int32_t first, last;
  void add(const Rows& r) {
    first = std::min(first, r.first);
    last = std::max(last, r.last);
  }
};
constexpr Rows no_rows{256, -1}, all_rows{0, 255};
// What each shadowed map holds beyond light_map: a cast writes only the rows
// its faces reach, so a map is rebuilt by copying back those rows alone.
Rows changed_a = all_rows, changed_b = all_rows, changed_c = all_rows;

void copy_rows(uint8_t* to, const uint8_t* from, const Rows& rows) {
  if (rows.first <= rows.last)
    std::memcpy(to + rows.first * 256, from + rows.first * 256, size_t(rows.last - rows.first + 1) * 256);
}

// `map` back to light_map.
void restore(uint8_t* map, Rows& changed) {
  copy_rows(map, light_map, changed);
  changed = no_rows;
}

// Each caster vertex's map column and row this frame, by its place in the
// mesh's vertex list.
std::vector<int32_t> vertex_x, vertex_z;

// The caster's outline dropped straight down into `map`: every face, last
// to first, whichever way it faces. Returns the rows it may have written.
Rows cast(const Mesh& caster, uint8_t* map) {
  Rows rows = no_rows;
  if (!caster.faces) return rows;
  const uint32_t count = caster.vertices ? caster.vertex_count : 0;
  vertex_x.resize(count);
  vertex_z.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const Vector3& p = caster.vertices[i].camera_normal;  // the world position, this frame
    vertex_x[i] = map_coordinate(p.x);
    vertex_z[i] = map_coordinate(p.z);
  }
  // A corner's column and row: from the list, or worked out for a corner
  // that is not in it.
  auto corner = [&](const Vertex* v, int32_t& x, int32_t& z) {
    const ptrdiff_t i = v - caster.vertices;
    if (caster.vertices && i >= 0 && i < ptrdiff_t(count)) {
      x = vertex_x[size_t(i)];
      z = vertex_z[size_t(i)];
    } else {
      x = map_coordinate(v->camera_normal.x);
      z = map_coordinate(v->camera_normal.z);
    }
  };
  for (uint32_t i = caster.face_count; i-- > 0;) {
    const Face& f = caster.faces[i];
    if (!has_corners(f)) continue;
    int32_t x0, z0, x1, z1, x2, z2;
    corner(f.vert0, x0, z0);
    corner(f.vert1, x1, z1);
    corner(f.vert2, x2, z2);
    fill_map_triangle(map, x0, z0, x1, z1, x2, z2, 0);
    rows.add({std::max(std::min({z0, z1, z2}), 0), std::min(std::max({z0, z1, z2}), 255)});
  }
  return rows;
}

// One face lit through `map`: its u, v for the pass are its world x and z.
void light_pass(const Face& f, const uint8_t* map) {
  // The light pass takes its coordinates from the vertices, so u and v are lent to the light map
  // and put back afterwards; faces can share vertices, and the next frame needs the texture
  // mapping again.
  Vertex* corners[3] = {f.vert0, f.vert1, f.vert2};
  float u[3], v[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = corners[k]->u;
    v[k] = corners[k]->v;
    // A world x of -3 becomes 8189, which modulo 256 is column 253; the bias keeps coordinates
    // down to -8192 from going negative without moving the texel.
    corners[k]->u = corners[k]->camera_normal.x + map_bias;
    corners[k]->v = corners[k]->camera_normal.z + map_bias;
  }
  draw_face_light_pass(f, 0, map, shadow_table);
  for (int k = 0; k < 3; ++k) {
    corners[k]->u = u[k];
    corners[k]->v = v[k];
  }
}

// A caster's corners on the screen for both passes, each projected once a
// frame where the face routines would project it again for every face and
// pass: as they place a corner (x, y biased by one half, w = 1/z, u·w and
// v·w), its own u, v for the texture and its world x, z for the light.
struct ScreenCorner {
  ClipVertex texture, light;
  bool whole;  // in front of the near plane and inside the picture: no clipping
};
std::vector<ScreenCorner> screen_corners;

void project_corners(const Mesh& caster) {
  screen_corners.resize(caster.vertices ? caster.vertex_count : 0);
  for (size_t i = 0; i < screen_corners.size(); ++i) {
    const Vertex& v = caster.vertices[i];
    ScreenCorner& c = screen_corners[i];
    const Vector3& p = v.camera_position;
    c.whole = false;
    if (!(p.z >= near_plane)) continue;
    const double w = 1.0 / double(p.z);
    const float x = float(double(p.x) * double(engine.proj_scale_x) * w + double(centre_x) + 0.5);
    const float y = float(double(centre_y) - double(p.y) * double(engine.proj_scale_y) * w + 0.5);
    c.whole = x >= 0.0f && x < float(screen_width) && y >= 0.0f && y < float(screen_height);
    c.texture.camera_position = c.light.camera_position = {x, y, float(w)};
    c.texture.u = float(double(v.u) * w);
    c.texture.v = float(double(v.v) * w);
    c.light.u = float(double(v.camera_normal.x + map_bias) * w);
    c.light.v = float(double(v.camera_normal.z + map_bias) * w);
  }
}

// The corner's place on the screen, or none when the face routines would
// have to clip it (or it is not one of the caster's own vertices).
const ScreenCorner* screen_corner(const Mesh& caster, const Vertex* v) {
  const ptrdiff_t i = v - caster.vertices;
  if (!caster.vertices || i < 0 || i >= ptrdiff_t(screen_corners.size())) return nullptr;
  const ScreenCorner& c = screen_corners[size_t(i)];
  return c.whole ? &c : nullptr;
}

void draw_caster(const Mesh& caster, const uint8_t* map) {
  if (!caster.faces) return;
  project_corners(caster);
  // A face whole on the screen is set up one face ahead of its drawing, so
  // that the set-up's long divisions run while the face before is drawn;
  // the faces are still drawn one after the other in the same order.
  PerspectiveFace records[2][2];  // [slot][base pass, light pass]
  int slot = 0;
  bool pending = false;  // records[slot ^ 1] hold a face set up and not drawn yet
  auto draw_pending = [&] {
    if (!pending) return;
    fill_spans_perspective_pair(records[slot ^ 1][0].setup, records[slot ^ 1][1].setup);
    pending = false;
  };
  for (uint32_t i = caster.face_count; i-- > 0;) {
    const Face& f = caster.faces[i];
    // A face turned away draws nothing in either pass.
    if (!has_corners(f) || !f.front_facing) continue;
    const ScreenCorner* a = screen_corner(caster, f.vert0);
    const ScreenCorner* b = screen_corner(caster, f.vert1);
    const ScreenCorner* c = screen_corner(caster, f.vert2);
    if (!a || !b || !c) {
      // Cut by the near plane or the picture's edges: the whole pipeline.
      draw_pending();
      draw_face_perspective_front(f, 0);
      light_pass(f, map);
      continue;
    }
    // Whole on the screen: one piece for each routine, as its pipeline
    // would hand it over, both set up and drawn together.
    PerspectiveFace* const record = records[slot];
    record[0].setup.texture = f.texture;
    record[0].setup.mix_table = nullptr;
    record[0].gradients_ready = 0;
    record[1].setup.texture = map;
    record[1].setup.mix_table = shadow_table;
    record[1].gradients_ready = 0;
    face_pieces += 2;
    const ClipVertex* const base[3] = {&a->texture, &b->texture, &c->texture};
    const ClipVertex* const light[3] = {&a->light, &b->light, &c->light};
    const bool drawn = set_up_perspective_pair(base, light, record[0], record[1]);
    draw_pending();
    if (drawn) {
      pending = true;
      slot ^= 1;
    }
  }
  draw_pending();
}

// One row of a map triangle: the columns between the two edges (20.12),
// both included, limited to the map.
void fill_row(uint8_t* map, int32_t row, int64_t edge_a, int64_t edge_b, uint8_t value) {
  int64_t from = edge_a >> 12, to = edge_b >> 12;
  if (from > to) std::swap(from, to);
  if (to < 0 || from > 255) return;
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, 255);
  uint8_t* const at = map + row * 256 + from;
  const size_t length = size_t(to - from + 1);
  // Most rows of a caster's faces are a few bytes: two stores from the
  // ends that overlap in the middle, not a call.
  if (length >= 4 && length <= 16) {
    const uint64_t eight = uint64_t(value) * 0x0101010101010101u;
    const size_t part = length >= 8 ? 8 : 4;
    std::memcpy(at, &eight, part);
    std::memcpy(at + length - part, &eight, part);
  } else if (length < 4) {
    at[0] = value;
    at[length >> 1] = value;
    at[length - 1] = value;
  } else {
    std::memset(at, value, length);
  }
}

// Columns gained per row in 20.12: 3 columns over 2 rows give 6144, or 1.5. A flat edge gives 0
// instead of a division by zero.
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
  changed_a = changed_b = changed_c = all_rows;  // fresh blocks: nothing known of them
  load_image("textures\\shad.gif", light_map, aligned_block_size, false, nullptr, nullptr);
  build_text_rows();
}

void draw_shadows_texts(uint8_t* picture) {
  for (const TextRow& row : text_rows) {
    uint8_t* p = picture + row.at;
    const uint8_t* colour = text_colours.data() + row.from;
    const uint8_t* mask = text_mask.data() + row.from;
    // Eight pixels at a time, then the rest.
    int32_t i = 0;
    for (; i + 8 <= row.length; i += 8) {
      uint64_t under, over, keep;
      std::memcpy(&under, p + i, 8);
      std::memcpy(&over, colour + i, 8);
      std::memcpy(&keep, mask + i, 8);
      under = (under & ~keep) | (over & keep);
      std::memcpy(p + i, &under, 8);
    }
    for (; i < row.length; ++i) p[i] = uint8_t((p[i] & ~mask[i]) | (colour[i] & mask[i]));
  }
}

void build_shadow_table() {
  const uint8_t* palette = shadows.scene_palette;
  NearestColour nearest(palette);
  for (int level = 0; level < 256; ++level) {
    for (int c = 0; c < 256; ++c) {
      int lit[3];
      for (int k = 0; k < 3; ++k) {
        const double p = palette[3 * c + k];
        // A component of 20 becomes 30 at level 1 (20 + 10.75, cut), 41 at level 2 and 63 from
        // level 4 on, where the cap holds it.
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
      // vec_add twice and vec_dot, written out: the same sums in the same
      // order, without three calls a face.
      const Vector3 &p0 = f.vert0->camera_position, &p1 = f.vert1->camera_position;
      const Vector3 &p2 = f.vert2->camera_position, &n = f.camera_normal;
      const float cx = p0.x + p1.x + p2.x, cy = p0.y + p1.y + p2.y, cz = p0.z + p1.z + p2.z;
      f.front_facing = cx * n.x + cy * n.y + cz * n.z > 0 ? 1 : 0;
    }
  }
}

void build_light_maps() {
  for (SceneObject* object = engine.objects; object; object = object->next) {
    Mesh* mesh = object->mesh();
    if (!mesh || !mesh->vertices) continue;
    // mat_mul_vec and vec_add, written out: the same products and sums in
    // the same order, without two calls a vertex.
    const float* m = mesh->world.m;
    const Vector3 at = mesh->position;
    for (uint32_t i = 0; i < mesh->vertex_count; ++i) {
      Vertex& v = mesh->vertices[i];
      const Vector3 p = v.position;
      v.camera_normal = {m[0] * p.x + m[1] * p.y + m[2] * p.z + at.x,
                         m[3] * p.x + m[4] * p.y + m[5] * p.z + at.y,
                         m[6] * p.x + m[7] * p.y + m[8] * p.z + at.z};
    }
  }
  second_is_higher = shadow_casters[1]->position.y > shadow_casters[0]->position.y ? 1 : 0;
  // The higher caster is lit without shadows, the lower under the higher's
  // shadow, the base under both. Each map is light_map but for the rows
  // its shadows reach: those of the frame before go back, then this
  // frame's shadows go in.
  const Mesh& higher = *shadow_casters[second_is_higher ? 1 : 0];
  const Mesh& lower = *shadow_casters[second_is_higher ? 0 : 1];
  uint8_t* const higher_map = second_is_higher ? light_map_b : light_map_a;
  uint8_t* const lower_map = second_is_higher ? light_map_a : light_map_b;
  Rows& higher_rows = second_is_higher ? changed_b : changed_a;
  Rows& lower_rows = second_is_higher ? changed_a : changed_b;
  restore(higher_map, higher_rows);
  restore(lower_map, lower_rows);
  lower_rows = cast(higher, lower_map);
  restore(light_map_c, changed_c);
  copy_rows(light_map_c, lower_map, lower_rows);
  changed_c = lower_rows;
  changed_c.add(cast(lower, light_map_c));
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
  if (z[0] == z[2]) return;  // one row: neither part draws it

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
  draw_shadows_texts(frame_buffer);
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
