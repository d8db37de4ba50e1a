// Perspective-correct triangles: the per-face gradients, the set-up of one
// clipped piece and the two span drivers.
//
// Along a span the exact texture coordinate is found every 16 pixels (u·w and
// v·w over w at two boundaries, all four divided at once in one SSE
// division; a row's first two while the row above is drawn) and stepped
// linearly in 8.8 between; everything per pixel is integer. The 16 texel
// addresses of a block are worked out together in 16-bit vector lanes (u and
// v wrap at 2^16 by themselves there), so a pixel costs a load of its
// address, a load of its texel and a store.

#include "raster/perspective.h"

#include <emmintrin.h>

#include <type_traits>
#include <utility>

#include "video/video.h"

PerspectiveFace perspective_opaque{};
PerspectiveFace perspective_blend{};
PerspectiveFace perspective_front{};
PerspectiveFace perspective_light{};

PerspectiveFace& perspective_face(PerspectiveVariant variant) {
  switch (variant) {
    case PerspectiveVariant::blend:
      return perspective_blend;
    case PerspectiveVariant::lit:
      return perspective_light;
    case PerspectiveVariant::opaque:
      break;
  }
  return perspective_opaque;
}

namespace {

constexpr int32_t fixed_half = 0x8000;  // one half in 16.16

// The corners' pixels: each biased coordinate truncated, kept inside the
// picture whatever comes in (below 0 or a NaN becomes 0, beyond the last
// pixel the last pixel), so no record this set-up makes can reach outside
// it. All six at once: x, y of corners 0 and 1, then of corner 2 twice.
void corner_pixels(const ClipVertex* const corners[3], int32_t pixel[8]) {
  auto x_y = [](const ClipVertex* p) {
    // Two floats at 4-byte alignment: a load that asks for no more.
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p->camera_position.x)));
  };
  const __m128 last = _mm_setr_ps(float(screen_width - 1), float(screen_height - 1), float(screen_width - 1),
                                  float(screen_height - 1));
  // max(c, 0) is 0 for a NaN c: the second operand when the compare fails.
  auto clamp = [&](__m128 c) { return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), last)); };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), clamp(_mm_movelh_ps(x_y(corners[0]), x_y(corners[1]))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + 4), clamp(x_y(corners[2])));
}

// trunc((dx / dy + pitch) x 65536): 16.16 bytes per row along an edge with
// integer differences dx, dy (dy at least 1).
int32_t edge_step(int32_t dx, int32_t dy) {
  return int32_t((double(dx) / double(dy) + double(screen_width)) * 65536.0);
}

struct Corner {
  int32_t x, y;
  int32_t key;    // y x 65536 + x: rows top to bottom, columns left to right within a row
  int32_t which;  // the corner's place in the caller's order
};

// The corners' pixels in drawing order: top to bottom, left to right.
// False when the triangle covers no row or is no triangle on the pixels.
[[gnu::always_inline]] inline bool sort_corners(const ClipVertex* const corners[3], Corner k[3]) {
  int32_t pixel[8];
  corner_pixels(corners, pixel);
  int32_t key[3];
  for (int i = 0; i < 3; ++i) key[i] = pixel[2 * i + 1] << 16 | pixel[2 * i];
  // The order by index, three exchanges of the corners' places. The places
  // are kept in registers: an array of them went through the stack, where
  // the stores of two places and the load of both together stalled the load.
  int32_t first = 0, second = 1, third = 2;
  auto exchange = [&](int32_t& a, int32_t& b) __attribute__((always_inline)) {
    const bool later = key[b] < key[a];
    const int32_t at_a = a, at_b = b;
    a = later ? at_b : at_a;
    b = later ? at_a : at_b;
  };
  exchange(first, second);
  exchange(first, third);
  exchange(second, third);
  auto sorted = [&](int32_t c) __attribute__((always_inline)) {
    return Corner{pixel[2 * c], pixel[2 * c + 1], key[c], c};
  };
  k[0] = sorted(first);
  k[1] = sorted(second);
  k[2] = sorted(third);
  return !(k[0].key == k[1].key || k[1].key == k[2].key || k[0].y == k[2].y);
}

// Two doubles into two floats, each rounded as float(x) rounds it.
[[gnu::always_inline]] inline void store_floats(__m128d x, float& low, float& high) {
  const __m128 f = _mm_cvtpd_ps(x);
  low = _mm_cvtss_f32(f);
  high = _mm_cvtss_f32(_mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1)));
}

// The left edge's changes per row along an edge of integer differences dx,
// dy: of u·w and v·w side by side in one division, and of w unless the
// caller has it from a face of the same corners (with_w false).
template <bool with_w = true>
[[gnu::always_inline]] inline void left_edge_rows(const PerspectiveFace& face, int32_t dx, int32_t dy,
                                                  float& w_row, float& uw_row, float& vw_row) {
  const PerspectiveSetup& s = face.setup;
  const double across = double(dx) / 16.0;
  const __m128d a = _mm_set1_pd(across), rows = _mm_set1_pd(double(dy));
  const __m128d uv = _mm_div_pd(_mm_add_pd(_mm_mul_pd(a, _mm_setr_pd(s.uw_step16, s.vw_step16)),
                                           _mm_mul_pd(rows, _mm_setr_pd(face.uw_dy, face.vw_dy))),
                                rows);
  store_floats(uv, uw_row, vw_row);
  if (with_w) w_row = float((across * s.w_step16 + double(dy) * face.w_dy) / dy);
}

// The face's gradients, unless an earlier piece found them: the plane of w,
// u·w and v·w through the three corners, on the float screen positions,
// each quantity's d/dx and d/dy side by side in one division. False when
// the corners are on one line there. With w_from, a face of the same
// corners, its w gradients are taken as they are.
[[gnu::always_inline]] inline bool face_gradients(const Corner k[3], const ClipVertex* const corners[3],
                                                  PerspectiveFace& face,
                                                  const PerspectiveFace* w_from = nullptr) {
  if (face.gradients_ready) return true;
  PerspectiveSetup& s = face.setup;
  const ClipVertex& c0 = *corners[k[0].which];
  const ClipVertex& c1 = *corners[k[1].which];
  const ClipVertex& c2 = *corners[k[2].which];
  const Vector3& p0 = c0.camera_position;
  const Vector3& p1 = c1.camera_position;
  const Vector3& p2 = c2.camera_position;
  const double dx10 = double(p1.x) - p0.x, dy10 = double(p1.y) - p0.y;
  const double dx20 = double(p2.x) - p0.x, dy20 = double(p2.y) - p0.y;
  const double d = dx10 * dy20 - dx20 * dy10;
  if (d == 0.0) return false;
  // [(q10 dy20 - q20 dy10) / d, (dx10 q20 - dx20 q10) / d]
  const __m128d dy20_dx10 = _mm_setr_pd(dy20, dx10), dy10_dx20 = _mm_setr_pd(dy10, dx20);
  const __m128d dd = _mm_set1_pd(d);
  auto gradient = [&](double q10, double q20) __attribute__((always_inline)) {
    return _mm_div_pd(_mm_sub_pd(_mm_mul_pd(_mm_setr_pd(q10, q20), dy20_dx10),
                                 _mm_mul_pd(_mm_setr_pd(q20, q10), dy10_dx20)),
                      dd);
  };
  if (w_from) {
    s.w_step16 = w_from->setup.w_step16;
    face.w_dy = w_from->w_dy;
  } else {
    const double w10 = double(p1.z) - p0.z, w20 = double(p2.z) - p0.z;
    store_floats(_mm_mul_pd(gradient(w10, w20), _mm_setr_pd(16.0, 1.0)), s.w_step16, face.w_dy);
  }
  const double uw10 = double(c1.u) - c0.u, uw20 = double(c2.u) - c0.u;
  const double vw10 = double(c1.v) - c0.v, vw20 = double(c2.v) - c0.v;
  const __m128d scale = _mm_setr_pd(4096.0, 256.0);
  store_floats(_mm_mul_pd(gradient(uw10, uw20), scale), s.uw_step16, face.uw_dy);
  store_floats(_mm_mul_pd(gradient(vw10, vw20), scale), s.vw_step16, face.vw_dy);
  face.gradients_ready = 1;
  return true;
}

// The records' edges, starts and rows from the sorted corners, each face's
// gradients ready: the same edges in every record, each with its own
// changes along the left edge and its own start.
template <int n>
[[gnu::always_inline]] inline void set_edges(const Corner k[3], const ClipVertex* const (&corners)[n][3],
                                             PerspectiveFace* const (&faces)[n]) {
  const int32_t rows_upper = k[1].y - k[0].y, rows_lower = k[2].y - k[1].y;
  const int32_t dx01 = k[1].x - k[0].x, dx02 = k[2].x - k[0].x, dx12 = k[2].x - k[1].x;
  const int32_t dy02 = k[2].y - k[0].y;
  const int32_t top = k[0].x + int32_t(draw_target.row_offsets[k[0].y]);
  int32_t left_start = top, right_start = top;
  int32_t left_step_upper, left_step_lower, right_step_upper, right_step_lower;
  // The long edge and the lower one in one division (none below: 0).
  const __m128d slopes =
      _mm_div_pd(_mm_setr_pd(dx02, dx12), _mm_setr_pd(dy02, rows_lower ? double(rows_lower) : 1.0));
  const __m128i steps = _mm_cvttpd_epi32(
      _mm_mul_pd(_mm_add_pd(slopes, _mm_set1_pd(double(screen_width))), _mm_set1_pd(65536.0)));
  const int32_t step02 = _mm_cvtsi128_si32(steps);
  const int32_t step12 = rows_lower ? _mm_cvtsi128_si32(_mm_shuffle_epi32(steps, 1)) : 0;
  // The left edge above corner 1's row and below it: dx, dy, or none below.
  int32_t upper_dx = dx02, upper_dy = dy02, lower_dx = dx02, lower_dy = dy02;
  bool turns = false;
  if (rows_upper == 0) {  // flat top: corner 0 is the left one
    right_start = k[1].x + int32_t(draw_target.row_offsets[k[0].y]);
    left_step_upper = left_step_lower = step02;
    right_step_upper = right_step_lower = step12;
  } else {
    const int32_t step01 = edge_step(dx01, rows_upper);
    if (step02 < step01) {  // corner 1 right of the long edge: 0-2 is the left edge throughout
      left_step_upper = left_step_lower = step02;
      right_step_upper = step01;
      right_step_lower = step12;
    } else {  // the left edge turns at corner 1
      left_step_upper = step01;
      left_step_lower = step12;
      right_step_upper = right_step_lower = step02;
      turns = true;
      upper_dx = dx01;
      upper_dy = rows_upper;
      lower_dx = dx12;
      lower_dy = rows_lower;
    }
  }
  for (int f = 0; f < n; ++f) {
    PerspectiveFace& face = *faces[f];
    PerspectiveSetup& s = face.setup;
    s.left_start = left_start;
    s.right_start = right_start;
    s.left_step_upper = left_step_upper;
    s.left_step_lower = left_step_lower;
    s.right_step_upper = right_step_upper;
    s.right_step_lower = right_step_lower;
    // w and so its rows are the same in every record: the first's.
    if (f == 0)
      left_edge_rows(face, upper_dx, upper_dy, s.left_w_row_upper, s.left_uw_row_upper, s.left_vw_row_upper);
    else
      left_edge_rows<false>(face, upper_dx, upper_dy, s.left_w_row_upper, s.left_uw_row_upper,
                            s.left_vw_row_upper);
    if (!turns) {
      s.left_w_row_lower = s.left_w_row_upper;
      s.left_uw_row_lower = s.left_uw_row_upper;
      s.left_vw_row_lower = s.left_vw_row_upper;
    } else if (lower_dy) {
      if (f == 0)
        left_edge_rows(face, lower_dx, lower_dy, s.left_w_row_lower, s.left_uw_row_lower,
                       s.left_vw_row_lower);
      else
        left_edge_rows<false>(face, lower_dx, lower_dy, s.left_w_row_lower, s.left_uw_row_lower,
                              s.left_vw_row_lower);
    } else {
      s.left_w_row_lower = s.left_uw_row_lower = s.left_vw_row_lower = 0.0f;
    }
    if (f > 0) {
      s.left_w_row_upper = faces[0]->setup.left_w_row_upper;
      s.left_w_row_lower = faces[0]->setup.left_w_row_lower;
    }
    const ClipVertex& top_corner = *corners[f][k[0].which];
    s.w_start = top_corner.camera_position.z;
    s.uw_start = 256.0f * top_corner.u;
    s.vw_start = 256.0f * top_corner.v;
    s.rows_upper = uint16_t(rows_upper);
    s.rows_lower = uint16_t(rows_lower);
  }
}

}  // namespace

void setup_perspective_triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                                PerspectiveVariant variant, PerspectiveFace& face) {
  PerspectiveSetup& s = face.setup;
  const ClipVertex* const corners[3] = {&a, &b, &c};
  Corner k[3];
  if (!sort_corners(corners, k) || !face_gradients(k, corners, face)) return;
  const ClipVertex* const sets[1][3] = {{&a, &b, &c}};
  PerspectiveFace* const faces[1] = {&face};
  set_edges(k, sets, faces);
  const bool flat_bottom = s.rows_lower == 0;
  switch (variant) {
    case PerspectiveVariant::opaque:
      if (flat_bottom) s.rows_upper++;  // the flat bottom's row
      fill_spans_perspective(s);
      break;
    case PerspectiveVariant::lit:
      if (flat_bottom) s.rows_upper++;
      fill_spans_perspective_blend(s);
      break;
    case PerspectiveVariant::blend:
      s.right_start -= 1;  // the last pixel of every span is left to the neighbour
      fill_spans_perspective_blend(s);
      break;
  }
}

bool set_up_perspective_pair(const ClipVertex* const base[3], const ClipVertex* const light[3],
                             PerspectiveFace& base_face, PerspectiveFace& light_face) {
  Corner k[3];
  if (!sort_corners(base, k) || !face_gradients(k, base, base_face) ||
      !face_gradients(k, light, light_face, &base_face))
    return false;
  const ClipVertex* const sets[2][3] = {{base[0], base[1], base[2]}, {light[0], light[1], light[2]}};
  PerspectiveFace* const faces[2] = {&base_face, &light_face};
  set_edges(k, sets, faces);
  if (base_face.setup.rows_lower == 0) {  // the flat bottom's row, in both passes
    base_face.setup.rows_upper++;
    light_face.setup.rows_upper++;
  }
  return true;
}

void setup_perspective_pair(const ClipVertex* const base[3], const ClipVertex* const light[3],
                            PerspectiveFace& base_face, PerspectiveFace& light_face) {
  if (set_up_perspective_pair(base, light, base_face, light_face))
    fill_spans_perspective_pair(base_face.setup, light_face.setup);
}

namespace {

// The 8.8 (u, v) at two block boundaries, each given as [256 u·w, 256 v·w,
// w, w], in one division: [u_a, v_a, u_b, v_b], rounded to nearest (every
// lane the same division as on its own). Out of range (or NaN, beyond a
// receding span's end) the conversion gives 0x80000000: finite, and only the
// last block's steps use it.
[[gnu::always_inline]] inline __m128i boundary_texels(__m128 a, __m128 b) {
  return _mm_cvtps_epi32(_mm_div_ps(_mm_movelh_ps(a, b), _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 2, 2, 2))));
}

// The low 16 bits of 32-bit lane `lane` (0 or 1) of x, in all eight 16-bit lanes.
template <int lane>
[[gnu::always_inline]] inline __m128i spread(__m128i x) {
  const __m128i four = _mm_shufflelo_epi16(x, lane * 0xAA);
  return _mm_unpacklo_epi64(four, four);
}

// The texel addresses of one block's 16 pixels, in two vectors of eight
// 16-bit lanes, from the (u, v) of the block's boundary and of the next:
// pixel k has u = u_b + k du and v = v_b + k dv (8.8, modulo 2^16), du and
// dv = floor((next - here) / 16), and the address is v's integer byte beside
// u's.
[[gnu::always_inline]] inline void block_texels(__m128i here, __m128i next, __m128i& first8, __m128i& last8) {
  const __m128i step = _mm_srai_epi32(_mm_sub_epi32(next, here), 4);
  const __m128i k = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i du = spread<0>(step), dv = spread<1>(step);
  const __m128i u_lo = _mm_add_epi16(spread<0>(here), _mm_mullo_epi16(k, du));
  const __m128i v_lo = _mm_add_epi16(spread<1>(here), _mm_mullo_epi16(k, dv));
  const __m128i u_hi = _mm_add_epi16(u_lo, _mm_slli_epi16(du, 3));
  const __m128i v_hi = _mm_add_epi16(v_lo, _mm_slli_epi16(dv, 3));
  const __m128i row = _mm_set1_epi16(int16_t(0xFF00));
  first8 = _mm_or_si128(_mm_and_si128(v_lo, row), _mm_srli_epi16(u_lo, 8));
  last8 = _mm_or_si128(_mm_and_si128(v_hi, row), _mm_srli_epi16(u_hi, 8));
}

template <bool blend>
[[gnu::always_inline]] inline void put(uint8_t* p, const uint8_t* texture, const uint8_t* mix, uint16_t at) {
  if (blend)
    *p = mix[uint32_t(texture[at]) << 8 | *p];
  else
    *p = texture[at];
}

// An opaque span of 1 to 15 pixels, as two runs of a fixed length from
// its ends that overlap in the middle (the overlap is written twice with
// the same texels): the branches then follow the span's length class,
// which changes seldom from row to row, rather than its exact length.
[[gnu::always_inline]] inline void short_span(uint8_t* p, int32_t count, const uint8_t* texture,
                                              const uint16_t* texel) {
  auto run = [&](int32_t from, auto length) __attribute__((always_inline)) {
#pragma GCC unroll 8
    for (int k = 0; k < decltype(length)::value; ++k) p[from + k] = texture[texel[from + k]];
  };
  if (count >= 8) {
    run(0, std::integral_constant<int, 8>{});
    run(count - 8, std::integral_constant<int, 8>{});
  } else if (count >= 4) {
    run(0, std::integral_constant<int, 4>{});
    run(count - 4, std::integral_constant<int, 4>{});
  } else {
    p[0] = texture[texel[0]];
    p[count >> 1] = texture[texel[count >> 1]];
    p[count - 1] = texture[texel[count - 1]];
  }
}

// The same for a span of both passes: the base texel lit by the light
// texel does not depend on the pixel under it either.
[[gnu::always_inline]] inline void short_pair_span(uint8_t* p, int32_t count, const uint8_t* texture,
                                                   const uint8_t* map, const uint8_t* mix,
                                                   const uint16_t* base, const uint16_t* light) {
  auto value = [&](int32_t k) __attribute__((always_inline)) {
    return mix[uint32_t(map[light[k]]) << 8 | texture[base[k]]];
  };
  auto run = [&](int32_t from, auto length) __attribute__((always_inline)) {
#pragma GCC unroll 8
    for (int k = 0; k < decltype(length)::value; ++k) p[from + k] = value(from + k);
  };
  if (count >= 8) {
    run(0, std::integral_constant<int, 8>{});
    run(count - 8, std::integral_constant<int, 8>{});
  } else if (count >= 4) {
    run(0, std::integral_constant<int, 4>{});
    run(count - 4, std::integral_constant<int, 4>{});
  } else {
    p[0] = value(0);
    p[count >> 1] = value(count >> 1);
    p[count - 1] = value(count - 1);
  }
}

// One span of count >= 1 pixels from p, the left edge's [256 u·w, 256 v·w,
// w, w] in `at` and its first two boundaries' (u, v) in `pair`. The opaque
// driver draws the last, short block of a span of more than 16 pixels as the
// span's last 16 pixels, the ones before it again with the previous block's
// texels, so that no loop runs a varying count.
template <bool blend>
[[gnu::always_inline]] inline void draw_span(uint8_t* p, int32_t count, __m128 at, __m128i pair,
                                             __m128 step16, const uint8_t* texture, const uint8_t* mix) {
  alignas(16) uint16_t texel[32];
  __m128i before8 = _mm_setzero_si128(), before16 = _mm_setzero_si128();
  bool first_block = true;
  // One block from the boundaries here and next (lanes 0 and 1 of each); true once the span is drawn.
  auto block = [&](__m128i here, __m128i next) __attribute__((always_inline)) {
    __m128i first8, last8;
    block_texels(here, next, first8, last8);
    if (count >= 16) {
      _mm_store_si128(reinterpret_cast<__m128i*>(texel), first8);
      _mm_store_si128(reinterpret_cast<__m128i*>(texel + 8), last8);
#pragma GCC unroll 16
      for (int k = 0; k < 16; ++k) put<blend>(p + k, texture, mix, texel[k]);
      if ((count -= 16) == 0) return true;
      p += 16;
      before8 = first8;
      before16 = last8;
      first_block = false;
      return false;
    }
    if (!blend && !first_block) {
      _mm_store_si128(reinterpret_cast<__m128i*>(texel), before8);
      _mm_store_si128(reinterpret_cast<__m128i*>(texel + 8), before16);
      _mm_store_si128(reinterpret_cast<__m128i*>(texel + 16), first8);
      _mm_store_si128(reinterpret_cast<__m128i*>(texel + 24), last8);
      uint8_t* const end = p + count - 16;
      const uint16_t* const from = texel + count;
#pragma GCC unroll 16
      for (int k = 0; k < 16; ++k) end[k] = texture[from[k]];
      return true;
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(texel), first8);
    _mm_store_si128(reinterpret_cast<__m128i*>(texel + 8), last8);
    if (!blend) {
      short_span(p, count, texture, texel);
      return true;
    }
    for (int k = 0; k < count; ++k) put<blend>(p + k, texture, mix, texel[k]);
    return true;
  };
  // The boundaries two at a time: 2i and 2i + 1 in `pair`, next_at at 2i + 1.
  __m128 next_at = _mm_add_ps(at, step16);
  for (;;) {
    const __m128i odd = _mm_unpackhi_epi64(pair, pair);
    if (block(pair, odd)) return;
    at = _mm_add_ps(next_at, step16);
    next_at = _mm_add_ps(at, step16);
    pair = boundary_texels(at, next_at);
    if (block(odd, pair)) return;
  }
}

template <bool blend>
void fill_spans(const PerspectiveSetup& s) {
  uint8_t* const pixels = draw_target.pixels;
  const uint8_t* const texture = s.texture;
  const uint8_t* const mix = s.mix_table;
  int64_t left = int64_t(s.left_start) * 65536 + fixed_half + (blend ? 1 : 0);
  int64_t right = int64_t(s.right_start) * 65536 + fixed_half;
  __m128 at = _mm_setr_ps(s.uw_start, s.vw_start, s.w_start, s.w_start);
  const __m128 step16 = _mm_setr_ps(s.uw_step16, s.vw_step16, s.w_step16, s.w_step16);
  __m128i pair = boundary_texels(at, _mm_add_ps(at, step16));
  struct Part {
    int32_t rows, left_step, right_step;
    __m128 row_step;
  };
  const Part parts[2] = {
      {s.rows_upper, s.left_step_upper, s.right_step_upper,
       _mm_setr_ps(s.left_uw_row_upper, s.left_vw_row_upper, s.left_w_row_upper, s.left_w_row_upper)},
      {s.rows_lower ? s.rows_lower + 1 : 0, s.left_step_lower, s.right_step_lower,
       _mm_setr_ps(s.left_uw_row_lower, s.left_vw_row_lower, s.left_w_row_lower, s.left_w_row_lower)},
  };
  for (const Part& part : parts) {
    for (int32_t r = part.rows; r > 0; --r) {
      const int64_t first = left >> 16;
      const int32_t count = int32_t((right >> 16) - first + 1);
      // The next row's first two boundaries are divided before this row is
      // drawn: a mispredicted branch at this span's end then finds them ready.
      const __m128 below = _mm_add_ps(at, part.row_step);
      const __m128i pair_below = boundary_texels(below, _mm_add_ps(below, step16));
      if (count > 0) draw_span<blend>(pixels + first, count, at, pair, step16, texture, mix);
      left += part.left_step;
      right += part.right_step;
      at = below;
      pair = pair_below;
    }
  }
}

// The two passes' texel addresses of one block's first 8 pixels (all 16
// with `all`), from the boundaries here and next, each [u, v] of the base
// pass then [u, v] of the light pass (8.8): as block_texels for each pass
// on its own. Four pixels of both passes a vector: u of the base pass in
// the low four 16-bit lanes and of the light pass in the high four, v
// likewise.
[[gnu::always_inline]] inline void pair_texels(__m128i here, __m128i next, uint16_t base[16],
                                               uint16_t light[16], bool all) {
  const __m128i step = _mm_srai_epi32(_mm_sub_epi32(next, here), 4);
  auto spread_u = [](__m128i x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0), 0); };
  auto spread_v = [](__m128i x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xAA), 0xAA); };
  const __m128i du = spread_u(step), dv = spread_v(step);
  const __m128i k = _mm_setr_epi16(0, 1, 2, 3, 0, 1, 2, 3);
  const __m128i du4 = _mm_slli_epi16(du, 2), dv4 = _mm_slli_epi16(dv, 2);
  const __m128i row = _mm_set1_epi16(int16_t(0xFF00));
  __m128i u = _mm_add_epi16(spread_u(here), _mm_mullo_epi16(k, du));
  __m128i v = _mm_add_epi16(spread_v(here), _mm_mullo_epi16(k, dv));
  auto addresses = [&] { return _mm_or_si128(_mm_and_si128(v, row), _mm_srli_epi16(u, 8)); };
  // Two groups of four into eight of each pass.
  auto eight = [&](int at) __attribute__((always_inline)) {
    const __m128i first = addresses();
    u = _mm_add_epi16(u, du4);
    v = _mm_add_epi16(v, dv4);
    const __m128i second = addresses();
    _mm_store_si128(reinterpret_cast<__m128i*>(base + at), _mm_unpacklo_epi64(first, second));
    _mm_store_si128(reinterpret_cast<__m128i*>(light + at), _mm_unpackhi_epi64(first, second));
  };
  eight(0);
  if (all) {
    u = _mm_add_epi16(u, du4);
    v = _mm_add_epi16(v, dv4);
    eight(8);
  }
}

// The (u, v) of both passes at one boundary, from [256 u·w, 256 v·w] of each
// and w in every lane: the same divisions as boundary_texels'.
[[gnu::always_inline]] inline __m128i pair_boundary(__m128 uv, __m128 w) {
  return _mm_cvtps_epi32(_mm_div_ps(uv, w));
}

// One span of count >= 1 pixels of both passes at once: the base texel lit
// through the mix table by the light texel, from the boundaries 0 and 1.
[[gnu::always_inline]] inline void draw_pair_span(uint8_t* p, int32_t count, __m128 uv, __m128 w,
                                                  __m128i here, __m128i next, __m128 uv_step16,
                                                  __m128 w_step16, const uint8_t* texture, const uint8_t* map,
                                                  const uint8_t* mix) {
  alignas(16) uint16_t base[16], light[16];
  uv = _mm_add_ps(uv, uv_step16);
  w = _mm_add_ps(w, w_step16);
  for (;;) {
    pair_texels(here, next, base, light, count > 8);
    if (count < 16) {
      short_pair_span(p, count, texture, map, mix, base, light);
      return;
    }
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) p[k] = mix[uint32_t(map[light[k]]) << 8 | texture[base[k]]];
    if ((count -= 16) == 0) return;
    p += 16;
    uv = _mm_add_ps(uv, uv_step16);
    w = _mm_add_ps(w, w_step16);
    here = next;
    next = pair_boundary(uv, w);
  }
}

// Both passes of one face: the rows and spans of the opaque driver, each
// pixel the base texel lit by the light texel. The lit driver's left edge
// sits 1/65536 to the right of the opaque one's; on a row where that moves
// its first pixel, the row is drawn as the two drivers would draw it.
void fill_pair(const PerspectiveSetup& s, const PerspectiveSetup& l) {
  uint8_t* const pixels = draw_target.pixels;
  const uint8_t* const texture = s.texture;
  const uint8_t* const map = l.texture;
  const uint8_t* const mix = l.mix_table;
  int64_t left = int64_t(s.left_start) * 65536 + fixed_half;
  int64_t right = int64_t(s.right_start) * 65536 + fixed_half;
  __m128 uv = _mm_setr_ps(s.uw_start, s.vw_start, l.uw_start, l.vw_start);
  __m128 w = _mm_set1_ps(s.w_start);
  const __m128 uv_step16 = _mm_setr_ps(s.uw_step16, s.vw_step16, l.uw_step16, l.vw_step16);
  const __m128 w_step16 = _mm_set1_ps(s.w_step16);
  __m128i here = pair_boundary(uv, w);
  __m128i next = pair_boundary(_mm_add_ps(uv, uv_step16), _mm_add_ps(w, w_step16));
  struct Part {
    int32_t rows, left_step, right_step;
    __m128 uv_row, w_row;
  };
  const Part parts[2] = {
      {s.rows_upper, s.left_step_upper, s.right_step_upper,
       _mm_setr_ps(s.left_uw_row_upper, s.left_vw_row_upper, l.left_uw_row_upper, l.left_vw_row_upper),
       _mm_set1_ps(s.left_w_row_upper)},
      {s.rows_lower ? s.rows_lower + 1 : 0, s.left_step_lower, s.right_step_lower,
       _mm_setr_ps(s.left_uw_row_lower, s.left_vw_row_lower, l.left_uw_row_lower, l.left_vw_row_lower),
       _mm_set1_ps(s.left_w_row_lower)},
  };
  for (const Part& part : parts) {
    for (int32_t r = part.rows; r > 0; --r) {
      const int64_t first = left >> 16;
      const int32_t count = int32_t((right >> 16) - first + 1);
      const __m128 uv_below = _mm_add_ps(uv, part.uv_row), w_below = _mm_add_ps(w, part.w_row);
      const __m128i here_below = pair_boundary(uv_below, w_below);
      const __m128i next_below =
          pair_boundary(_mm_add_ps(uv_below, uv_step16), _mm_add_ps(w_below, w_step16));
      if (count > 0) {
        if (((left + 1) >> 16) == first) {
          draw_pair_span(pixels + first, count, uv, w, here, next, uv_step16, w_step16, texture, map, mix);
        } else {
          // Each pass on its own, from its lanes: [256 u·w, 256 v·w, w, w].
          const __m128 base_at = _mm_shuffle_ps(uv, w, _MM_SHUFFLE(0, 0, 1, 0));
          const __m128 light_at = _mm_shuffle_ps(uv, w, _MM_SHUFFLE(0, 0, 3, 2));
          const __m128 base_step = _mm_shuffle_ps(uv_step16, w_step16, _MM_SHUFFLE(0, 0, 1, 0));
          const __m128 light_step = _mm_shuffle_ps(uv_step16, w_step16, _MM_SHUFFLE(0, 0, 3, 2));
          draw_span<false>(pixels + first, count, base_at, _mm_unpacklo_epi64(here, next), base_step, texture,
                           nullptr);
          if (count > 1)
            draw_span<true>(pixels + first + 1, count - 1, light_at, _mm_unpackhi_epi64(here, next),
                            light_step, map, mix);
        }
      }
      left += part.left_step;
      right += part.right_step;
      uv = uv_below;
      w = w_below;
      here = here_below;
      next = next_below;
    }
  }
}

}  // namespace

void fill_spans_perspective(const PerspectiveSetup& setup) { fill_spans<false>(setup); }
void fill_spans_perspective_pair(const PerspectiveSetup& base, const PerspectiveSetup& light) {
  fill_pair(base, light);
}
void fill_spans_perspective_blend(const PerspectiveSetup& setup) { fill_spans<true>(setup); }
