// The perspective span drivers written the plain way: every row and every
// pixel one at a time, each pixel's texture coordinate worked out from its
// block's two boundaries on the spot. The show's drivers must draw exactly
// the same pixels from the same record; tests draw both and compare frames.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "raster/perspective.h"
#include "video/video.h"

namespace plain_perspective {

// Round to nearest as the processor does by default; a value out of the
// 32-bit range (or NaN) gives 0x80000000.
inline int32_t round_nearest(float q) { return _mm_cvtss_si32(_mm_set_ss(q)); }

// The left edge at the start of one row.
struct RowStart {
  int64_t first;  // byte offset of the span's first pixel from draw_target.pixels
  int32_t count;  // pixels in the span (none if not positive)
  float w, uw, vw;
};

// Calls row(RowStart) for every row the record draws, in order.
template <class Row>
void walk_rows(const PerspectiveSetup& s, bool blend, Row row) {
  int64_t left = int64_t(s.left_start) * 65536 + 0x8000 + (blend ? 1 : 0);
  int64_t right = int64_t(s.right_start) * 65536 + 0x8000;
  float w = s.w_start, uw = s.uw_start, vw = s.vw_start;
  for (int part = 0; part < 2; ++part) {
    const int32_t rows = part == 0 ? s.rows_upper : (s.rows_lower ? s.rows_lower + 1 : 0);
    for (int32_t r = 0; r < rows; ++r) {
      const int64_t first = left >> 16, last = right >> 16;
      row(RowStart{first, int32_t(last - first + 1), w, uw, vw});
      left += part == 0 ? s.left_step_upper : s.left_step_lower;
      right += part == 0 ? s.right_step_upper : s.right_step_lower;
      w += part == 0 ? s.left_w_row_upper : s.left_w_row_lower;
      uw += part == 0 ? s.left_uw_row_upper : s.left_uw_row_lower;
      vw += part == 0 ? s.left_vw_row_upper : s.left_vw_row_lower;
    }
  }
}

// The 8.8 (u, v) of pixel k of a span: exact at the block boundaries b and
// b + 16 (the boundaries' values found by stepping 16 pixels at a time from
// the left edge), floor((next - here) / 16) a pixel between, 16 bits each.
inline void texel_of(const PerspectiveSetup& s, const RowStart& row, int32_t k, uint16_t& u, uint16_t& v) {
  float w = row.w, uw = row.uw, vw = row.vw;
  for (int32_t b = 0; b + 16 <= k; b += 16) {
    w += s.w_step16;
    uw += s.uw_step16;
    vw += s.vw_step16;
  }
  const int32_t u_here = round_nearest(uw / w), v_here = round_nearest(vw / w);
  w += s.w_step16;
  uw += s.uw_step16;
  vw += s.vw_step16;
  const int32_t u_next = round_nearest(uw / w), v_next = round_nearest(vw / w);
  const int32_t du = int32_t(uint32_t(u_next) - uint32_t(u_here)) >> 4;
  const int32_t dv = int32_t(uint32_t(v_next) - uint32_t(v_here)) >> 4;
  const uint32_t i = uint32_t(k % 16);
  u = uint16_t(uint32_t(u_here) + i * uint32_t(du));
  v = uint16_t(uint32_t(v_here) + i * uint32_t(dv));
}

inline void fill(const PerspectiveSetup& s, bool blend) {
  walk_rows(s, blend, [&](const RowStart& row) {
    for (int32_t k = 0; k < row.count; ++k) {
      uint16_t u, v;
      texel_of(s, row, k, u, v);
      uint8_t* p = draw_target.pixels + row.first + k;
      const uint8_t texel = s.texture[(v & 0xFF00) | u >> 8];
      *p = blend ? s.mix_table[texel << 8 | *p] : texel;
    }
  });
}

}  // namespace plain_perspective
