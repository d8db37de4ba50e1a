// The triangle fillers written the plain way: one set-up, then every row and
// every pixel stepped one at a time. The show's fillers must draw exactly the
// same pixels; tests draw both and compare the frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/fillers.h"
#include "video/video.h"

namespace plain_fillers {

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
  FillerPart part[2];
};

// 16.16 sums wrap at 32 bits (only a corner outside columns 0..319, which
// the callers never pass, comes near that).
inline int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// trunc(d x 65536 / dy): an edge's 16.16 step per row. d is a column or a
// 16-bit texel difference, so d x 65536 fits 32 bits; dy is at least 1.
inline int32_t edge_slope(int32_t d, int32_t dy) { return int32_t(uint32_t(d) << 16) / dy; }

// floor(trunc(d x 65536 / dy) / 256): a texture coordinate's 8.8 step per
// row, kept modulo 2^16 like the coordinate it is added to.
inline uint16_t texel_slope(int32_t d, int32_t dy) { return uint16_t(edge_slope(d, dy) >> 8); }

// round(256 x n / D), halves to even as the FPU rounds by default, as a
// signed 8.8 value; out of range it is clamped (only for more than 128
// texels a pixel, which no picture of the show asks for).
inline uint16_t pixel_step(int64_t n, int64_t d) {
  if (d == 0) return 0;  // collinear: every row is one pixel, the step is never used
  const double step = std::clamp(256.0 * double(n) / double(d), -32768.0, 32767.0);
  constexpr double round_even = 6755399441055744.0;  // 1.5 x 2^52: adding it drops the fraction
  return uint16_t(int16_t(int32_t((step + round_even) - round_even)));
}

inline uint16_t texel_start(int16_t c) { return uint16_t((uint16_t(c) & 0xFF) << 8 | texel_half); }

// Orders, measures and clips one triangle. False when nothing is drawn.
inline bool set_up_triangle(const ScreenTriangle& triangle, Pixel kind, FillerSetup& s) {
  const ScreenVertex* t = &triangle.vertex[0];
  const ScreenVertex* m = &triangle.vertex[1];
  const ScreenVertex* b = &triangle.vertex[2];
  auto key = [](const ScreenVertex* p) { return int64_t(p->y) * 65536 + p->x; };
  if (key(m) < key(t)) std::swap(t, m);
  if (key(b) < key(m)) std::swap(m, b);
  if (key(m) < key(t)) std::swap(t, m);
  if (key(t) == key(m) || key(m) == key(b)) return false;  // two corners on one pixel
  if (b->y < 0 || t->y > last_row || t->y == b->y) return false;

  const int32_t dx_tb = b->x - t->x, dy_tb = b->y - t->y;
  const int32_t dx_tm = m->x - t->x, dy_tm = m->y - t->y;
  const int32_t dx_mb = b->x - m->x, dy_mb = b->y - m->y;
  const int32_t du_tb = int16_t(b->u - t->u), dv_tb = int16_t(b->v - t->v);
  const int32_t du_tm = int16_t(m->u - t->u), dv_tm = int16_t(m->v - t->v);
  const int32_t du_mb = int16_t(b->u - m->u), dv_mb = int16_t(b->v - m->v);

  // The plane through the three corners gives the per-pixel steps.
  const int64_t d = int64_t(dx_tb) * dy_tm - int64_t(dx_tm) * dy_tb;
  s.du_dx = pixel_step(int64_t(du_tb) * dy_tm - int64_t(du_tm) * dy_tb, d);
  s.dv_dx = pixel_step(int64_t(dv_tb) * dy_tm - int64_t(dv_tm) * dy_tb, d);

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

template <Pixel kind>
inline uint8_t pixel_of(const uint8_t* texture, uint8_t* p, uint16_t u, uint16_t v) {
  if (kind == Pixel::shade) return texture[*p << 8 | u >> 8];
  return texture[(v & 0xFF00) | u >> 8];
}

// One texel at a time.
template <Pixel kind>
inline void draw_rows(FillerSetup& s, const uint8_t* texture) {
  uint8_t* row = s.row;
  for (const FillerPart& part : s.part) {
    for (int32_t r = 0; r < part.rows; ++r) {
      uint16_t u = s.u, v = s.v;
      int32_t column;
      const int32_t count = span<kind>(s.edge, s.width, s.du_dx, u, column);
      uint8_t* p = row + column;
      for (int32_t k = 0; k < count; ++k) {
        p[k] = pixel_of<kind>(texture, p + k, u, v);
        u = uint16_t(u + s.du_dx);
        v = uint16_t(v + s.dv_dx);
      }
      s.edge = wrap(int64_t(s.edge) + part.edge_step);
      s.width = wrap(int64_t(s.width) + part.width_step);
      s.u = uint16_t(s.u + part.du_dy);
      s.v = uint16_t(s.v + part.dv_dy);
      row += pitch;
    }
  }
}

template <Pixel kind>
inline void fill_triangle(const ScreenTriangle& triangle) {
  FillerSetup s;
  if (set_up_triangle(triangle, kind, s)) draw_rows<kind>(s, triangle.texture);
}

inline void fill_textured(const ScreenTriangle& triangle) { fill_triangle<Pixel::textured>(triangle); }
inline void fill_shade(const ScreenTriangle& triangle) { fill_triangle<Pixel::shade>(triangle); }

}  // namespace plain_fillers
