// The affine triangle fillers and the sprite blit.
//
// A triangle is cut into an upper part (rows yT .. yM - 1) and a lower part
// (rows yM .. yB); each part steps one left edge, one span width and the
// texture coordinates under the left edge once per row. All of that is worked
// out once per triangle (set_up_triangle); the row and pixel loops then only
// add. A grid cell's pair of triangles (fill_cell_textured) has its order,
// sides and slopes known in advance, and a row's eight texel addresses are
// worked out together.

#include "raster/fillers.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "raster/texel_runs.h"
#include "video/video.h"

namespace {

constexpr int32_t pitch = 320;          // bytes from one row to the next
constexpr int32_t last_row = 199;       // the lowest row drawn
constexpr int32_t fixed_half = 0x8000;  // one half in 16.16
constexpr uint16_t texel_half = 0x80;   // one half in 8.8

enum class Pixel { textured, shade };

// One part of a triangle: its rows and what every row adds.
struct FillerPart {
  int32_t rows;
  int32_t edge_step;      // 16.16 columns of the left edge per row
  int32_t width_step;     // 16.16
  uint16_t du_dy, dv_dy;  // 8.8 along the left edge, modulo 2^16
};

// Everything the row loop needs, clipped to rows 0..199.
struct FillerSetup {
  uint8_t* row;           // the first row drawn
  int32_t edge;           // 16.16 column of the left edge
  int32_t width;          // 16.16 from the left to the right edge
  uint16_t u, v;          // 8.8 under the left edge
  uint16_t du_dx, dv_dx;  // 8.8 per pixel, constant over the triangle
  int32_t height;         // rows from the top corner to the bottom one
  FillerPart part[2];
};

// 16.16 sums wrap at 32 bits (only a corner outside columns 0..319, which
// the callers never pass, comes near that).
inline int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// ceil(2^47 / r) for row counts r of 1..row_reciprocal_limit (entry 0 unused).
constexpr std::array<uint64_t, row_reciprocal_limit + 1> row_reciprocal = [] {
  std::array<uint64_t, row_reciprocal_limit + 1> m{};
  for (uint64_t r = 1; r <= uint64_t(row_reciprocal_limit); ++r) m[r] = ((uint64_t(1) << 47) + r - 1) / r;
  return m;
}();

// trunc(d x 65536 / dy): an edge's 16.16 step per row. d is a column or a
// 16-bit texel difference, so d x 65536 fits 32 bits; dy is at least 1.
// Within the table the quotient is |d| x 65536 x ceil(2^47 / dy) / 2^47
// rounded down, sign put back: with |d| x 65536 <= 2^31 and ceil(2^47 / dy)
// = (2^47 + e) / dy, e < dy, the excess over |d| x 65536 / dy is below
// 2^31 x e / (dy x 2^47) < 1 / dy, too little to reach the next whole number.
[[gnu::always_inline]] inline int32_t edge_slope(int32_t d, int32_t dy) {
  if (dy > row_reciprocal_limit) [[unlikely]]
    return int32_t(uint32_t(d) << 16) / dy;
  const int32_t c = int16_t(d);  // only d's low 16 bits reach the 16.16 value
  const uint32_t sign = uint32_t(c >> 31);
  const uint64_t magnitude = (uint32_t(c) ^ sign) - sign;  // at most 32,768
  const uint32_t q = uint32_t((magnitude * row_reciprocal[size_t(dy)]) >> 31);
  return int32_t((q ^ sign) - sign);
}

// floor(trunc(d x 65536 / dy) / 256): a texture coordinate's 8.8 step per
// row, kept modulo 2^16 like the coordinate it is added to.
uint16_t texel_slope(int32_t d, int32_t dy) { return uint16_t(edge_slope(d, dy) >> 8); }

// round(256 x n / D) for n = nu and nv, halves to even as the FPU rounds by
// default, as signed 8.8 values; out of range they are clamped (only for
// more than 128 texels a pixel, which no picture of the show asks for). Both
// quotients come from one packed division, each lane rounded exactly as a
// lone division would be.
void pixel_steps(int64_t nu, int64_t nv, int64_t d, uint16_t& du, uint16_t& dv) {
  if (d == 0) {  // collinear: every row is one pixel, the steps are never used
    du = dv = 0;
    return;
  }
  const __m128d round_even = _mm_set1_pd(6755399441055744.0);  // 1.5 x 2^52: adding it drops the fraction
  __m128d step = _mm_div_pd(_mm_set_pd(256.0 * double(nv), 256.0 * double(nu)), _mm_set1_pd(double(d)));
  step = _mm_min_pd(_mm_max_pd(step, _mm_set1_pd(-32768.0)), _mm_set1_pd(32767.0));
  const __m128i whole = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(step, round_even), round_even));
  du = uint16_t(_mm_cvtsi128_si32(whole));
  dv = uint16_t(_mm_cvtsi128_si32(_mm_srli_si128(whole, 4)));
}

uint16_t texel_start(int16_t c) { return uint16_t((uint16_t(c) & 0xFF) << 8 | texel_half); }

// Orders, measures and clips one triangle. False when nothing is drawn.
[[gnu::always_inline]] inline bool set_up_triangle(const ScreenTriangle& triangle, Pixel kind,
                                                   FillerSetup& s) {
  const ScreenVertex* t = &triangle.vertex[0];
  const ScreenVertex* m = &triangle.vertex[1];
  const ScreenVertex* b = &triangle.vertex[2];
  // Rows top to bottom, columns left to right within a row.
  auto key = [](const ScreenVertex* p) { return int64_t(p->y) * 65536 + p->x; };
  int64_t key_t = key(t), key_m = key(m), key_b = key(b);
  auto order = [](const ScreenVertex*& p, int64_t& key_p, const ScreenVertex*& q, int64_t& key_q) {
    if (key_q < key_p) {
      std::swap(p, q);
      std::swap(key_p, key_q);
    }
  };
  order(t, key_t, m, key_m);
  order(m, key_m, b, key_b);
  order(t, key_t, m, key_m);
  if (key_t == key_m || key_m == key_b) return false;  // two corners on one pixel
  if (b->y < 0 || t->y > last_row || t->y == b->y) return false;

  const int32_t dx_tb = b->x - t->x, dy_tb = b->y - t->y;
  s.height = dy_tb;
  const int32_t dx_tm = m->x - t->x, dy_tm = m->y - t->y;
  const int32_t dx_mb = b->x - m->x, dy_mb = b->y - m->y;
  const int32_t du_tb = int16_t(b->u - t->u), dv_tb = int16_t(b->v - t->v);
  const int32_t du_tm = int16_t(m->u - t->u), dv_tm = int16_t(m->v - t->v);
  const int32_t du_mb = int16_t(b->u - m->u), dv_mb = int16_t(b->v - m->v);

  // The plane through the three corners gives the per-pixel steps.
  const int64_t d = int64_t(dx_tb) * dy_tm - int64_t(dx_tm) * dy_tb;
  pixel_steps(int64_t(du_tb) * dy_tm - int64_t(du_tm) * dy_tb,
              int64_t(dv_tb) * dy_tm - int64_t(dv_tm) * dy_tb, d, s.du_dx, s.dv_dx);

  const int32_t s_tb = int32_t(edge_slope(dx_tb, dy_tb));
  const int32_t s_tm = dy_tm > 0 ? int32_t(edge_slope(dx_tm, dy_tm)) : 0;
  const int32_t s_mb = dy_mb > 0 ? int32_t(edge_slope(dx_mb, dy_mb)) : 0;

  FillerPart& upper = s.part[0];
  FillerPart& lower = s.part[1];
  const FillerPart long_edge_upper = {dy_tm, s_tb, wrap(int64_t(s_tm) - s_tb), texel_slope(du_tb, dy_tb),
                                      texel_slope(dv_tb, dy_tb)};
  bool left_turns_at_m = false;
  s.width = 0;
  if (dy_tm == 0) {  // flat top: T is left of M
    s.width = wrap(int64_t(dx_tm) * 65536);
    upper = {0, s_tb, 0, long_edge_upper.du_dy, long_edge_upper.dv_dy};
    lower = {dy_mb + 1, s_tb, wrap(int64_t(s_mb) - s_tb), long_edge_upper.du_dy, long_edge_upper.dv_dy};
  } else if (s_tm < s_tb) {  // M left of the long edge: the left edge turns at M
    upper = {dy_tm, s_tm, wrap(int64_t(s_tb) - s_tm), texel_slope(du_tm, dy_tm), texel_slope(dv_tm, dy_tm)};
    if (dy_mb == 0) {  // flat bottom: the textured filler also draws row yB
      if (kind == Pixel::textured) upper.rows++;
      lower = {0, 0, 0, 0, 0};
    } else {
      lower = {dy_mb + 1, s_mb, wrap(int64_t(s_tb) - s_mb), texel_slope(du_mb, dy_mb),
               texel_slope(dv_mb, dy_mb)};
      left_turns_at_m = true;
    }
  } else {  // M right of the long edge: T-B is the left edge all the way
    upper = long_edge_upper;
    lower = {dy_mb + 1, s_tb, wrap(int64_t(s_mb) - s_tb), long_edge_upper.du_dy, long_edge_upper.dv_dy};
  }

  // Bottom clip: row 199 is the last row drawn.
  const int32_t bottom = t->y + upper.rows + lower.rows - 1;
  if (bottom > last_row) {
    int32_t excess = bottom - last_row;
    const int32_t from_lower = std::min(excess, lower.rows);
    lower.rows -= from_lower;
    upper.rows -= std::min(excess - from_lower, upper.rows);
  }

  s.edge = t->x * 65536 + fixed_half;
  s.u = texel_start(t->u);
  s.v = texel_start(t->v);
  int32_t first_row = t->y;
  if (first_row < 0) {
    // Top clip: every value goes on as if the rows above 0 had been stepped,
    // except that a left edge turning at M starts again from M. The texture
    // coordinates keep only their whole texels.
    const int32_t skip = -first_row;
    if (skip < upper.rows) {
      s.edge = wrap(s.edge + int64_t(skip) * upper.edge_step);
      s.width = wrap(s.width + int64_t(skip) * upper.width_step);
      s.u = uint16_t(s.u + skip * upper.du_dy);
      s.v = uint16_t(s.v + skip * upper.dv_dy);
      upper.rows -= skip;
    } else {
      const int32_t rest = std::min(skip - upper.rows, lower.rows);
      s.width = wrap(s.width + int64_t(upper.rows) * upper.width_step + int64_t(rest) * lower.width_step);
      if (left_turns_at_m) {
        s.edge = wrap(m->x * 65536 + int64_t(rest) * lower.edge_step + fixed_half);
        s.u = uint16_t(texel_start(m->u) + rest * lower.du_dy);
        s.v = uint16_t(texel_start(m->v) + rest * lower.dv_dy);
      } else {
        s.edge = wrap(s.edge + int64_t(skip) * lower.edge_step);
        s.u = uint16_t(s.u + skip * lower.du_dy);
        s.v = uint16_t(s.v + skip * lower.dv_dy);
      }
      upper.rows = 0;
      lower.rows -= rest;
    }
    s.u = uint16_t((s.u & 0xFF00) | texel_half);
    s.v = uint16_t((s.v & 0xFF00) | texel_half);
    first_row = 0;
  }
  if (upper.rows <= 0 && lower.rows <= 0) return false;
  s.row = draw_target.pixels + draw_target.row_offsets[first_row];
  return true;
}

// The pixels of one row: from the left edge's pixel to the right edge's,
// both included (the shade filler leaves the right one out). Writes the
// first column and returns the count; never a pixel outside the row.
template <Pixel kind>
inline int32_t span(int32_t edge, int32_t width, uint16_t du_dx, uint16_t& u, int32_t& column) {
  int32_t count = int32_t((int64_t(edge & 0xFFFF) + width + 1) >> 16);
  if (kind == Pixel::textured) count = std::max(count + 1, 1);  // a short span still writes one
  column = edge >> 16;
  if (column < 0) {  // only for corners left of column 0, outside the contract
    count += column;
    u = uint16_t(u - column * du_dx);
    column = 0;
  }
  return std::min(count, pitch - column);
}

// One texel at a time. For the textured filler u and v share one 64-bit
// sum: u (8.8) in the top 16 bits, where it wraps by itself, and v (8.8) in
// the low 16, whose carries run into the unused bits between and never reach
// u within a row. One add steps both, and the texel address is the top byte
// beside v's integer byte. (Pairs of pixels with 16-bit stores, and eight
// pixels a 64-bit store with the bytes around the span put back, measured
// slower than this for single triangles on current processors.)
template <Pixel kind>
[[gnu::always_inline]] inline void draw_rows(FillerSetup& s, const uint8_t* texture) {
  uint8_t* row = s.row;
  const uint64_t duv = uint64_t(s.du_dx) << 48 | s.dv_dx;
  for (const FillerPart& part : s.part) {
    for (int32_t r = 0; r < part.rows; ++r) {
      uint16_t u = s.u;
      int32_t column;
      const int32_t count = span<kind>(s.edge, s.width, s.du_dx, u, column);
      uint8_t* end = row + column + count;
      if (kind == Pixel::textured) {
        uint64_t uv = uint64_t(u) << 48 | s.v;
        for (intptr_t k = -intptr_t(count); k < 0; ++k) {
          end[k] = texture[(uint32_t(uv) & 0xFF00) | uint32_t(uv >> 56)];
          uv += duv;
        }
      } else {
        for (intptr_t k = -intptr_t(count); k < 0; ++k) {
          end[k] = texture[end[k] << 8 | u >> 8];
          u = uint16_t(u + s.du_dx);
        }
      }
      s.edge = wrap(int64_t(s.edge) + part.edge_step);
      s.width = wrap(int64_t(s.width) + part.width_step);
      s.u = uint16_t(s.u + part.du_dy);
      s.v = uint16_t(s.v + part.dv_dy);
      row += pitch;
    }
  }
}

// The textured rows of a triangle whose corners all lie in columns 0..319
// and whose height is below 32,767 rows. Then no 16.16 sum comes near 2^31,
// and (F + W + 1) / 65536 is the right edge's pixel minus the left one's, so
// the row loop steps both edges apiece. Either edge's sum after r rows is
// off the true line by less than r / 65536 (each slope is truncated), its
// start half a pixel right of the corner; so the left edge's pixel is never
// left of column 0, nor the right edge's (its sum a 65536th more) right of
// the rightmost corner's column. u and v of the left edge
// are stepped in the 64-bit form of the pixel loop: v's carries out of its 16
// bits collect in the unused middle, a few hundred at most.
[[gnu::always_inline]] inline void draw_textured_rows(const FillerSetup& s, const uint8_t* texture) {
  uint8_t* row = s.row;
  int32_t left = s.edge, right = s.edge + s.width + 1;
  uint64_t uv_left = uint64_t(s.u) << 48 | s.v;
  const uint64_t duv = uint64_t(s.du_dx) << 48 | s.dv_dx;
  for (const FillerPart& part : s.part) {
    const int32_t right_step = part.edge_step + part.width_step;
    const uint64_t duv_dy = uint64_t(part.du_dy) << 48 | part.dv_dy;
    for (int32_t r = part.rows; r > 0; --r) {
      const int32_t first = left >> 16;
      // A short span still writes one pixel.
      const int32_t last = std::max(right >> 16, first);
      uint8_t* end = row + last + 1;
      uint64_t uv = uv_left;
      for (intptr_t k = intptr_t(first) - last - 1; k < 0; ++k) {
        end[k] = texture[(uint32_t(uv) & 0xFF00) | uint32_t(uv >> 56)];
        uv += duv;
      }
      left += part.edge_step;
      right += right_step;
      uv_left += duv_dy;
      row += pitch;
    }
  }
}

template <Pixel kind>
void fill_triangle(const ScreenTriangle& triangle) {
  FillerSetup s;
  if (!set_up_triangle(triangle, kind, s)) return;
  const ScreenVertex* c = triangle.vertex;
  if (kind == Pixel::textured && uint16_t(c[0].x) < pitch && uint16_t(c[1].x) < pitch &&
      uint16_t(c[2].x) < pitch && s.height < 32767)
    draw_textured_rows(s, triangle.texture);
  else
    draw_rows<kind>(s, triangle.texture);
}

}  // namespace

void fill_triangle_textured(const ScreenTriangle& triangle) { fill_triangle<Pixel::textured>(triangle); }
void fill_triangle_shade(const ScreenTriangle& triangle) { fill_triangle<Pixel::shade>(triangle); }

namespace {

// round(256 x n / 7), clamped to the signed 8.8 range: pixel_step of a cell's
// triangles, whose D is 49 or -49 and whose n is 7 times a difference of at
// most 65,535 texels. 256 n / 7 is never a half (512 n is even, 7 odd), so
// rounding to even is rounding to nearest, done here in whole numbers.
inline uint16_t cell_pixel_step(int32_t n) {
  constexpr int32_t shift = 1 << 22;  // keeps the dividend positive: floor by truncation
  const int32_t q = (512 * n + 7 + 14 * shift) / 14 - shift;
  return uint16_t(int16_t(std::clamp(q, -32768, 32767)));
}

}  // namespace

void fill_cell_textured(int32_t x, int32_t y, TexelCorner top_left, TexelCorner top_right,
                        TexelCorner bottom_right, TexelCorner bottom_left, const uint8_t* texture) {
  if (x < 0 || x > pitch - 8 || y < 0 || y > last_row - 7) {
    ScreenTriangle t{texture,
                     {{int16_t(x), int16_t(y), top_left.u, top_left.v},
                      {int16_t(x + 7), int16_t(y), top_right.u, top_right.v},
                      {int16_t(x + 7), int16_t(y + 7), bottom_right.u, bottom_right.v}}};
    fill_triangle_textured(t);
    t.vertex[1] = {int16_t(x), int16_t(y + 7), bottom_left.u, bottom_left.v};
    fill_triangle_textured(t);
    return;
  }
  // Upper right half: a flat top, T-B the left edge (one column a row), the
  // right edge straight down column x + 7; row r covers x + r..x + 7.
  // Lower left half: the left edge straight down column x, the right edge
  // T-B; row r covers x..x + r and is drawn last, so it owns the diagonal.
  const int32_t du_tb = int16_t(bottom_right.u - top_left.u), dv_tb = int16_t(bottom_right.v - top_left.v);
  const int32_t du_tr = int16_t(top_right.u - top_left.u), dv_tr = int16_t(top_right.v - top_left.v);
  const int32_t du_bl = int16_t(bottom_left.u - top_left.u), dv_bl = int16_t(bottom_left.v - top_left.v);
  const uint16_t upper_du = cell_pixel_step(du_tr), upper_dv = cell_pixel_step(dv_tr);
  const __m128i upper_dx = spread_pair(upper_du, upper_dv);
  const __m128i lower_dx = spread_pair(cell_pixel_step(du_tb - du_bl), cell_pixel_step(dv_tb - dv_bl));
  // Row r of the upper half starts r columns back, so its start moves by
  // one row's step less one column's.
  const __m128i upper_dy =
      spread_pair(uint16_t(texel_slope(du_tb, 7) - upper_du), uint16_t(texel_slope(dv_tb, 7) - upper_dv));
  const __m128i lower_dy = spread_pair(texel_slope(du_bl, 7), texel_slope(dv_bl, 7));
  // The (u, v) pairs of columns 0..3 and 4..7 of both halves' spans, in
  // 16-bit lanes where u and v wrap at 2^16 as the filler's sums do.
  const __m128i start = spread_pair(texel_start(top_left.u), texel_start(top_left.v));
  __m128i lower_low = first_pairs(start, lower_dx);
  __m128i lower_high = _mm_add_epi16(lower_low, _mm_slli_epi16(lower_dx, 2));
  __m128i upper_low = first_pairs(start, upper_dx);
  __m128i upper_high = _mm_add_epi16(upper_low, _mm_slli_epi16(upper_dx, 2));
  const __m128i columns = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  alignas(16) uint16_t at[8];
  uint8_t* row = draw_target.pixels + draw_target.row_offsets[y] + x;
#pragma GCC unroll 8
  for (int32_t r = 0; r < 8; ++r, row += pitch) {
    // Column c of row r is pixel c of the lower half's span for c <= r, and
    // pixel c - r of the upper half's span beyond.
    const __m128i lower_at = texel_addresses(lower_low, lower_high);
    const __m128i upper_at = texel_addresses(upper_low, upper_high);
    const __m128i lower_owns = _mm_cmplt_epi16(columns, _mm_set1_epi16(int16_t(r + 1)));
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(_mm_and_si128(lower_owns, lower_at),
                                                                 _mm_andnot_si128(lower_owns, upper_at)));
#pragma GCC unroll 8
    for (int32_t c = 0; c < 8; ++c) row[c] = texture[at[c]];
    lower_low = _mm_add_epi16(lower_low, lower_dy);
    lower_high = _mm_add_epi16(lower_high, lower_dy);
    upper_low = _mm_add_epi16(upper_low, upper_dy);
    upper_high = _mm_add_epi16(upper_high, upper_dy);
  }
}

void blit_sprite_blend(int16_t x0, int16_t y0, int16_t x1, int16_t y1, const uint8_t* texture,
                       uint8_t* pixels) {
  const uint8_t* blend = draw_target.blend_table;
  if (!blend) return;
  if (x0 >= pitch || x1 < 0 || y0 > last_row || y1 < 0) return;
  const int16_t w = int16_t(x1 - x0), h = int16_t(y1 - y0);
  if (w < 2 || h < 2) return;
  // 8.8 texels per pixel, so that the texture's 256 texels span the rectangle.
  const uint16_t du = uint16_t(65536u / uint32_t(w));
  const uint16_t dv = uint16_t(65536u / uint32_t(h));
  int32_t first_row = y0, first_column = x0;
  uint16_t v = 0, u_start = 0;
  if (y0 < 0) {
    first_row = 0;
    v = uint16_t(uint32_t(-y0) * dv);
  }
  if (x0 < 0) {
    first_column = 0;
    u_start = uint16_t(uint32_t(-x0) * du);
  }
  const int32_t end_row = std::min<int32_t>(y1, last_row + 1);
  const int32_t end_column = std::min<int32_t>(x1, pitch);
  if (first_row >= end_row || first_column >= end_column) return;
  uint8_t* row = pixels + draw_target.row_offsets[first_row] + first_column;
  const int32_t columns = end_column - first_column;
  for (int32_t y = first_row; y < end_row; ++y, row += pitch) {
    const uint8_t* texels = texture + (v & 0xFF00);
    uint16_t u = u_start;
    for (int32_t k = 0; k < columns; ++k) {
      const uint8_t texel = texels[u >> 8];
      // Even pixels look up (texel, pixel), odd ones (pixel, texel).
      row[k] = (k & 1) ? blend[row[k] << 8 | texel] : blend[texel << 8 | row[k]];
      u = uint16_t(u + du);
    }
    v = uint16_t(v + dv);
  }
}

int32_t filler_edge_slope(int32_t d, int32_t rows) { return edge_slope(d, rows); }

void filler_pixel_steps(int64_t nu, int64_t nv, int64_t d, uint16_t& du, uint16_t& dv) {
  pixel_steps(nu, nv, d, du, dv);
}
