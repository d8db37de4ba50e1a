// The face pipeline. A call copies its face's corners (point and u, v) into
// scratch slots on its own stack, clips them stage by stage (near plane at
// level 0, columns at levels 0 and 1, rows at levels 0 to 2) and hands what
// is left to its variant's filler. Where a clip leaves a quadrilateral, one
// triangle of it goes through a nested call one level up and the call goes
// on with the other, so a face reaches its filler as at most 2 x 3 x 3
// pieces, drawn nested pieces first.
#include "raster/faces.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/playback.h"
#include "video/video.h"

ScreenTriangle face_triangle;
uint32_t face_pieces = 0;

namespace {

// The shadows' two routines are the perspective pipeline with their own
// records, a front test on the whole face and crossings whose t is rounded
// to a float. The pipeline is one template over the variant, so that each
// entry point is compiled with its own choices made.
enum class Variant : uint8_t { textured, perspective, perspective_blend, shade_blend, front, light_pass };

// The variants whose u, v are texel coordinates interpolate them through w
// at a screen edge; the perspective ones carry u·w, v·w, which are linear.
constexpr bool texel_coordinates(Variant variant) {
  return variant == Variant::textured || variant == Variant::shade_blend;
}

constexpr bool shadows_variant(Variant variant) {
  return variant == Variant::front || variant == Variant::light_pass;
}

// The crossing of a-b with the near plane; `round_t` rounds its t to a float.
void near_crossing(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_z, bool round_t);
// The same with a screen line, for u·w, v·w; `round_t` as above.
void screen_crossing_linear(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane,
                            bool columns, bool round_t);

// A camera-space point on the screen: x, y biased by one half so that
// truncation rounds, and w = 1/z (kept in double for u·w, v·w).
struct Projection {
  float x, y;
  double w;
};

[[gnu::always_inline]] inline Projection projection(const Vector3& p) {
  const double w = 1.0 / double(p.z);
  return {float(double(p.x) * double(engine.proj_scale_x) * w + double(centre_x) + 0.5),
          float(double(centre_y) - double(p.y) * double(engine.proj_scale_y) * w + 0.5), w};
}

// A projected corner into its slot: w in place of z; the perspective
// variants divide u, v.
template <Variant variant>
void place(ClipVertex& slot, const Projection& s, float u, float v) {
  slot.camera_position = {s.x, s.y, float(s.w)};
  if (texel_coordinates(variant)) {
    slot.u = u;
    slot.v = v;
  } else {
    slot.u = float(double(u) * s.w);
    slot.v = float(double(v) * s.w);
  }
}

template <Variant variant>
void project(ClipVertex& p) {
  place<variant>(p, projection(p.camera_position), p.u, p.v);
}

// Toward zero, wrapped to 16 bits; a value beyond 32 bits (or NaN) gives 0
// rather than an undefined conversion.
int16_t truncate16(double value) {
  if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
  return int16_t(int32_t(value));
}

// Outcodes against one screen axis: 1 before 0, 2 at or past the far edge.
// Note the asymmetry: the far clip line is half a pixel inside the edge, so
// a corner between the two counts as inside and keeps its value.
constexpr uint8_t out_low = 1, out_high = 2;

struct Axis {
  float limit;     // screen_width or screen_height
  float far_line;  // limit - 0.5
  bool columns;    // screen x, else screen y
  int next_level;  // the clip_level of this stage's nested pieces
};

float along(const ClipVertex& p, const Axis& axis) {
  return axis.columns ? p.camera_position.x : p.camera_position.y;
}

uint8_t outcode(const ClipVertex& p, const Axis& axis) {
  const float c = along(p, axis);
  return c < 0.0f ? out_low : c >= axis.limit ? out_high : 0;
}

// The crossing of a-b with the line of `code` on the axis, into out.
template <Variant variant>
void cross(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, uint8_t code, const Axis& axis) {
  const float line = code == out_low ? 0.0f : axis.far_line;
  if (!texel_coordinates(variant))
    screen_crossing_linear(a, b, out, line, axis.columns, shadows_variant(variant));
  else if (axis.columns)
    clip_edge_x(a, b, out, line);
  else
    clip_edge_y(a, b, out, line);
}

template <Variant variant>
void draw_pieces(ClipVertex* slot, ClipVertex* corner[3], int clip_level, const uint8_t* table);

// What the pipeline reads of a vertex: its point and u, v. A slot's other
// fields are never written, so a slot is filled field by field, not copied.
void take_corner(ClipVertex& slot, const ClipVertex& p) {
  slot.camera_position = p.camera_position;
  slot.u = p.u;
  slot.v = p.v;
}

// A nested piece: its own slots, its own stages from next_level on.
template <Variant variant>
void draw_sub_face(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, int next_level,
                   const uint8_t* table) {
  ClipVertex slot[4];
  take_corner(slot[0], a);
  take_corner(slot[1], b);
  take_corner(slot[2], c);
  ClipVertex* corner[3] = {&slot[0], &slot[1], &slot[2]};
  draw_pieces<variant>(slot, corner, next_level, table);
}

// Cuts corner o off the triangle along its edges to a and b, on the line of
// its outcode: Pa (on o-a, in the extra slot) and Pb (on o-b, in o's slot)
// leave a quadrilateral, drawn as (Pa, Pb, A) one level up while the
// triangle goes on as (Pb, A, B).
template <Variant variant>
void cut_off(ClipVertex* slot, ClipVertex* corner[3], int o, int a, int b, uint8_t code, const Axis& axis,
             const uint8_t* table) {
  ClipVertex* const extra = &slot[3];
  cross<variant>(*corner[o], *corner[a], *extra, code, axis);
  cross<variant>(*corner[o], *corner[b], *corner[o], code, axis);
  draw_sub_face<variant>(*extra, *corner[o], *corner[a], axis.next_level, table);
  ClipVertex* const pb = corner[o];
  ClipVertex* const ca = corner[a];
  ClipVertex* const cb = corner[b];
  corner[0] = pb, corner[1] = ca, corner[2] = cb;
}

// One screen stage on the current triangle `corner` (pointers into the
// call's slots; slot[3] is the extra one). Returns false when nothing of the
// triangle is left on this side of the screen.
template <Variant variant>
bool clip_stage(ClipVertex* slot, ClipVertex* corner[3], const Axis& axis, const uint8_t* table) {
  uint8_t code[3] = {outcode(*corner[0], axis), outcode(*corner[1], axis), outcode(*corner[2], axis)};
  const int outside = (code[0] != 0) + (code[1] != 0) + (code[2] != 0);
  if (outside == 0) return true;
  if (outside == 3 && code[0] == code[1] && code[1] == code[2]) return false;

  // Two corners outside on the same side (the third inside, or outside on
  // the other side), or two on opposite sides.
  const bool opposite_pair = outside == 2 && (code[0] | code[1] | code[2]) == (out_low | out_high);
  if (!opposite_pair && outside >= 2) {
    // Two corners on one side: each moves along its edge toward the odd one
    // out, onto the line of its side.
    const int odd = code[0] == code[1] ? 2 : code[0] == code[2] ? 1 : 0;
    for (int k = 0; k < 3; ++k)
      if (k != odd) {
        cross<variant>(*corner[odd], *corner[k], *corner[k], code[k], axis);
        code[k] = 0;
      }
    if (outside == 2) return true;
  } else if (outside == 2) {
    // On opposite sides: the first one in corner order is cut off, leaving
    // (Pb, I, O2) with only the other outside.
    const int o1 = code[0] != 0 ? 0 : 1;
    const int inside = code[0] == 0 ? 0 : code[1] == 0 ? 1 : 2;
    const int o2 = 3 - o1 - inside;
    const uint8_t far_code = code[o2];
    cut_off<variant>(slot, corner, o1, inside, o2, code[o1], axis, table);
    code[0] = 0, code[1] = 0, code[2] = far_code;
  }

  // One corner outside: cut off, with the others in corner order.
  const int o = code[0] != 0 ? 0 : code[1] != 0 ? 1 : 2;
  cut_off<variant>(slot, corner, o, o == 0 ? 1 : 0, o == 2 ? 1 : 2, code[o], axis, table);
  return true;
}

// After the clip stages a corner lies at 0 <= x < 320 and 0 <= y < 200 (a
// corner between the far line and the edge is let through as it is). All
// three corners at once: x, y of corners 0 and 1 in one vector, of corner 2
// twice in the other; the compares are ordered, so a NaN is off the screen.
[[gnu::always_inline]] inline bool all_on_screen(ClipVertex* const corner[3]) {
  auto x_y = [](const ClipVertex* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p->camera_position.x)));
  };
  const __m128 first = _mm_movelh_ps(x_y(corner[0]), x_y(corner[1]));
  const __m128 last = _mm_movelh_ps(x_y(corner[2]), x_y(corner[2]));
  const __m128 zero = _mm_setzero_ps();
  const __m128 edge =
      _mm_setr_ps(float(screen_width), float(screen_height), float(screen_width), float(screen_height));
  const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(first, zero), _mm_cmplt_ps(first, edge)),
                                   _mm_and_ps(_mm_cmpge_ps(last, zero), _mm_cmplt_ps(last, edge)));
  return _mm_movemask_ps(inside) == 0xF;
}

// A piece whose corners are all on the screen, to its variant's filler.
template <Variant variant>
void fill_piece(ClipVertex* corner[3], const uint8_t* table) {
  ++face_pieces;
  switch (variant) {
    case Variant::textured:
    case Variant::shade_blend: {
      ScreenTriangle shade{table, {}};
      ScreenTriangle& triangle = variant == Variant::textured ? face_triangle : shade;
      for (int k = 0; k < 3; ++k) {
        const ClipVertex& p = *corner[k];
        ScreenVertex& s = triangle.vertex[k];
        // On the screen: 0 <= x < 320 and 0 <= y < 200 truncate as they are.
        s.x = int16_t(p.camera_position.x);
        s.y = int16_t(p.camera_position.y);
        s.u = truncate16(double(p.u) + 0.5);
        s.v = variant == Variant::textured ? truncate16(double(p.v) + 0.5) : 0;
      }
      if (variant == Variant::textured)
        clip_triangle_x(triangle);
      else
        fill_triangle_shade(triangle);
      return;
    }
    case Variant::perspective:
      setup_perspective_triangle(*corner[0], *corner[1], *corner[2], PerspectiveVariant::opaque);
      return;
    case Variant::perspective_blend:
      setup_perspective_triangle(*corner[0], *corner[1], *corner[2], PerspectiveVariant::blend);
      return;
    case Variant::front:
      setup_perspective_triangle(*corner[0], *corner[1], *corner[2], PerspectiveVariant::opaque,
                                 perspective_front);
      return;
    case Variant::light_pass:
      setup_perspective_triangle(*corner[0], *corner[1], *corner[2], PerspectiveVariant::lit,
                                 perspective_light);
      return;
  }
}

// The screen stages still due at clip_level, then the filler.
template <Variant variant>
void draw_pieces(ClipVertex* slot, ClipVertex* corner[3], int clip_level, const uint8_t* table) {
  // Every corner on the screen: each stage would find all outcodes 0 and
  // leave the piece as it is.
  if (all_on_screen(corner)) {
    fill_piece<variant>(corner, table);
    return;
  }
  const Axis columns{float(screen_width), float(screen_width) - 0.5f, true, 2};
  const Axis rows{float(screen_height), float(screen_height) - 0.5f, false, 3};
  if (clip_level <= 1 && !clip_stage<variant>(slot, corner, columns, table)) return;
  if (clip_level <= 2 && !clip_stage<variant>(slot, corner, rows, table)) return;
  // A corner that is not a number compares false everywhere and so passes
  // the clip stages; it never reaches a filler.
  if (all_on_screen(corner)) fill_piece<variant>(corner, table);
}

// `texture`: what the face is drawn with (its own, or the light pass's map).
template <Variant variant>
void draw_face(const Face& face, int clip_level, const uint8_t* table, const uint8_t* texture) {
  ClipVertex slot[4];
  ClipVertex* corner[3] = {&slot[0], &slot[1], &slot[2]};
  const Vertex* const vertex[3] = {face.vert0, face.vert1, face.vert2};
  if (clip_level > 0) {
    // A piece of a face: its corners are already projected.
    for (int k = 0; k < 3; ++k) take_corner(slot[k], *vertex[k]);
    draw_pieces<variant>(slot, corner, clip_level, table);
    return;
  }

  switch (variant) {
    case Variant::textured:
      face_triangle.texture = texture;
      break;
    case Variant::perspective:
      perspective_opaque.setup.texture = texture;
      perspective_opaque.gradients_ready = 0;
      break;
    case Variant::perspective_blend:
      perspective_blend.setup.texture = texture;
      perspective_blend.setup.mix_table = table;
      perspective_blend.gradients_ready = 0;
      break;
    case Variant::shade_blend:
      break;  // the shade table goes down the calls instead
    case Variant::front:
    case Variant::light_pass: {
      if (!face.front_facing) return;
      PerspectiveFace& record = variant == Variant::front ? perspective_front : perspective_light;
      record.setup.texture = texture;
      record.setup.mix_table = table;
      record.gradients_ready = 0;
      break;
    }
  }

  // The near plane.
  auto z = [](const ClipVertex* p) { return p->camera_position.z; };
  const bool round_t = shadows_variant(variant);
  if (z(vertex[0]) >= near_plane && z(vertex[1]) >= near_plane && z(vertex[2]) >= near_plane) {
    // Straight from the vertices into the slots, the three projections side by side.
    for (int k = 0; k < 3; ++k)
      place<variant>(*corner[k], projection(vertex[k]->camera_position), vertex[k]->u, vertex[k]->v);
  } else {
    for (int k = 0; k < 3; ++k) take_corner(slot[k], *vertex[k]);
    ClipVertex* nearest = corner[0];
    ClipVertex* middle = corner[1];
    ClipVertex* farthest = corner[2];
    if (z(middle) < z(nearest)) std::swap(middle, nearest);
    if (z(farthest) < z(nearest)) std::swap(farthest, nearest);
    if (z(farthest) < z(middle)) std::swap(farthest, middle);
    if (!(z(farthest) > near_plane)) return;
    if (z(middle) < near_plane) {
      // Only the farthest corner is in front: the two others slide toward it.
      near_crossing(*farthest, *middle, *middle, near_plane, round_t);
      near_crossing(*farthest, *nearest, *nearest, near_plane, round_t);
      for (ClipVertex* p : corner) project<variant>(*p);
    } else {
      // Only the nearest is behind: the visible part is a quadrilateral.
      ClipVertex* const pm = &slot[3];
      near_crossing(*nearest, *middle, *pm, near_plane, round_t);
      near_crossing(*nearest, *farthest, *nearest, near_plane, round_t);
      ClipVertex* const pf = nearest;
      project<variant>(*middle);
      project<variant>(*pm);
      project<variant>(*pf);
      draw_sub_face<variant>(*middle, *pm, *pf, 1, table);
      project<variant>(*farthest);
      corner[0] = pf, corner[1] = middle, corner[2] = farthest;
    }
  }
  draw_pieces<variant>(slot, corner, 0, table);
}

}  // namespace

void draw_face_textured(const Face& face, int clip_level) {
  draw_face<Variant::textured>(face, clip_level, nullptr, face.texture);
}

void draw_face_perspective(const Face& face, int clip_level) {
  draw_face<Variant::perspective>(face, clip_level, nullptr, face.texture);
}

void draw_face_perspective_blend(const Face& face, int clip_level, const uint8_t* mix_table) {
  draw_face<Variant::perspective_blend>(face, clip_level, mix_table, face.texture);
}

void draw_face_shade_blend(const Face& face, int clip_level, const uint8_t* shade_table) {
  draw_face<Variant::shade_blend>(face, clip_level, shade_table, face.texture);
}

void draw_face_perspective_front(const Face& face, int clip_level) {
  draw_face<Variant::front>(face, clip_level, nullptr, face.texture);
}

void draw_face_light_pass(const Face& face, int clip_level, const uint8_t* map, const uint8_t* light_table) {
  draw_face<Variant::light_pass>(face, clip_level, light_table, map);
}

// Every crossing is worked out in full before out is written, so out may be
// a or b.

namespace {

void near_crossing(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_z, bool round_t) {
  double t = (double(plane_z) - b.camera_position.z) / (double(a.camera_position.z) - b.camera_position.z);
  if (round_t) t = float(t);
  const float x = float(b.camera_position.x + (double(a.camera_position.x) - b.camera_position.x) * t);
  const float y = float(b.camera_position.y + (double(a.camera_position.y) - b.camera_position.y) * t);
  const float u = float(b.u + (double(a.u) - b.u) * t);
  const float v = float(b.v + (double(a.v) - b.v) * t);
  out.camera_position = {x, y, plane_z};
  out.u = u;
  out.v = v;
}

// On projected points: `across` is the coordinate the plane cuts (screen x
// for a column line), `other` the one interpolated with it.
template <bool perspective_correct>
void clip_edge_screen(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane, bool columns,
                      bool round_t = false) {
  const double a_across = columns ? a.camera_position.x : a.camera_position.y;
  const double b_across = columns ? b.camera_position.x : b.camera_position.y;
  const double a_other = columns ? a.camera_position.y : a.camera_position.x;
  const double b_other = columns ? b.camera_position.y : b.camera_position.x;
  double t = (double(plane) - b_across) / (a_across - b_across);
  if (round_t) t = float(t);
  const double aw = a.camera_position.z, bw = b.camera_position.z;
  const double w = bw + (aw - bw) * t;
  const double other = b_other + (a_other - b_other) * t;
  double u, v;
  if (perspective_correct) {
    u = (bw * b.u + (aw * a.u - bw * b.u) * t) / w;
    v = (bw * b.v + (aw * a.v - bw * b.v) * t) / w;
  } else {
    u = b.u + (double(a.u) - b.u) * t;
    v = b.v + (double(a.v) - b.v) * t;
  }
  out.camera_position =
      columns ? Vector3{plane, float(other), float(w)} : Vector3{float(other), plane, float(w)};
  out.u = float(u);
  out.v = float(v);
}

void screen_crossing_linear(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane,
                            bool columns, bool round_t) {
  clip_edge_screen<false>(a, b, out, plane, columns, round_t);
}

}  // namespace

void clip_edge_near(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_z) {
  near_crossing(a, b, out, plane_z, false);
}

void clip_edge_x(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_x) {
  clip_edge_screen<true>(a, b, out, plane_x, true);
}
void clip_edge_y(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_y) {
  clip_edge_screen<true>(a, b, out, plane_y, false);
}
void clip_edge_x_linear(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_x) {
  clip_edge_screen<false>(a, b, out, plane_x, true);
}
void clip_edge_y_linear(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_y) {
  clip_edge_screen<false>(a, b, out, plane_y, false);
}

namespace {

// clip_triangle_x for a triangle with a corner outside the columns.
[[gnu::noinline]] void cut_triangle_x(const ScreenTriangle& triangle) {
  auto code = [](const ScreenVertex& s) -> uint8_t { return s.x < 0 ? 1 : s.x >= screen_width ? 2 : 0; };
  const uint8_t c0 = code(triangle.vertex[0]), c1 = code(triangle.vertex[1]), c2 = code(triangle.vertex[2]);
  if (c0 != 0 && c0 == c1 && c1 == c2) return;

  // Cut the corner polygon by x >= 0, then by x <= 319, and fan what is
  // left (at most five corners) into triangles.
  struct Point {
    double x, y, u, v;
  };
  Point polygon[5], cut[5];
  int count = 3;
  for (int k = 0; k < 3; ++k) {
    const ScreenVertex& s = triangle.vertex[k];
    polygon[k] = {double(s.x), double(s.y), double(s.u), double(s.v)};
  }
  const double lines[2] = {0.0, double(screen_width - 1)};
  for (int side = 0; side < 2; ++side) {
    auto inside = [&](const Point& p) { return side == 0 ? p.x >= lines[0] : p.x <= lines[1]; };
    int kept = 0;
    for (int k = 0; k < count; ++k) {
      const Point& p = polygon[k];
      const Point& q = polygon[(k + 1) % count];
      if (inside(p)) cut[kept++] = p;
      if (inside(p) != inside(q)) {
        const double t = (lines[side] - p.x) / (q.x - p.x);
        cut[kept++] = {lines[side], p.y + (q.y - p.y) * t, p.u + (q.u - p.u) * t, p.v + (q.v - p.v) * t};
      }
    }
    count = kept;
    std::copy(cut, cut + count, polygon);
    if (count < 3) return;
  }
  auto corner = [](const Point& p) {
    return ScreenVertex{int16_t(p.x), truncate16(p.y), truncate16(p.u), truncate16(p.v)};
  };
  for (int k = 1; k + 1 < count; ++k)
    fill_triangle_textured(
        ScreenTriangle{triangle.texture, {corner(polygon[0]), corner(polygon[k]), corner(polygon[k + 1])}});
}

}  // namespace

void clip_triangle_x(const ScreenTriangle& triangle) {
  // Every corner in the columns (a negative x wraps far above them): the
  // face pipeline's pieces always are.
  const ScreenVertex* c = triangle.vertex;
  if (uint16_t(c[0].x) < screen_width && uint16_t(c[1].x) < screen_width && uint16_t(c[2].x) < screen_width)
    fill_triangle_textured(triangle);
  else
    cut_triangle_x(triangle);
}

void draw_face_sprite(const Face& face, uint8_t* pixels) {
  const Vector3& p = face.vert0->camera_position;
  const double w = 1.0 / double(p.z);
  const double s = double(engine.sprite_half_size);
  const double ax = double(engine.proj_scale_x) * w;
  const double ay = double(engine.proj_scale_y) * w;
  // A sprite reaching beyond the 16-bit coordinates stops there, where the
  // blit clips it, instead of wrapping round onto the screen.
  auto edge = [](double value) -> int16_t {
    if (!(value == value)) return 0;
    return int16_t(std::clamp(std::trunc(value), -32768.0, 32767.0));
  };
  const int16_t left = edge((p.x - s) * ax + centre_x);
  const int16_t right = edge((p.x + s) * ax + centre_x);
  const int16_t top = edge(centre_y - (p.y + s) * ay);
  const int16_t bottom = edge(centre_y - (p.y - s) * ay);
  blit_sprite_blend(left, top, right, bottom, face.texture, pixels);
}
