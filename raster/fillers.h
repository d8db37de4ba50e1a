// The affine triangle fillers, the grid cell filler and the sprite blit. They
// draw into the DrawTarget (pixels, row_offsets, blend_table), whose rows must
// be 320 bytes apart; rows outside 0..199 are never drawn. Columns are the callers'
// business: every vertex x must already lie in 0..319.
//
// Fixed point inside the loops: edges and span widths 16.16, texture
// coordinates 8.8 (one byte of texel, one byte of fraction).
#pragma once

#include <cstddef>
#include <cstdint>

// One corner: screen pixel (x, y) and texel (u, v). Only the low byte of u and
// v and their 16-bit differences between corners matter.
struct ScreenVertex {
  int16_t x, y;
  int16_t u, v;
};

// The input of both triangle fillers. The texture (or, for the shade filler,
// the shade table) is a 256 x 256 block on a 64 KiB boundary: texel (u, v) is
// texture[(v row byte << 8) | u column byte], so coordinates wrap at 256.
struct ScreenTriangle {
  const uint8_t* texture;
  ScreenVertex vertex[3];
};
static_assert(sizeof(ScreenVertex) == 8);
static_assert(offsetof(ScreenTriangle, vertex) == sizeof(void*));
static_assert(sizeof(ScreenTriangle) == sizeof(void*) + 24);

// Opaque, pixel = texture[v][u]. The vertices may come in any order. Spans
// include both ends: from the pixel under the left edge to the pixel under
// the right edge, and a flat-bottomed triangle draws its last row.
void fill_triangle_textured(const ScreenTriangle& triangle);

// The texel at one corner of a cell.
struct TexelCorner {
  int16_t u, v;
};

// One 8 x 8 cell of a grid, columns x..x + 7 and rows y..y + 7, exactly as
// fill_triangle_textured draws (x, y), (x + 7, y), (x + 7, y + 7) and then
// (x, y), (x, y + 7), (x + 7, y + 7) with the given corner texels, but
// without working out the corners' order, sides and slopes, which a cell's
// fixed shape decides once for all, and a row at a time. A cell not wholly
// inside the frame goes through fill_triangle_textured.
void fill_cell_textured(int32_t x, int32_t y, TexelCorner top_left, TexelCorner top_right,
                        TexelCorner bottom_right, TexelCorner bottom_left, const uint8_t* texture);

// Pixel = table[pixel under it x 256 + u]; v is ignored. One pixel shorter
// on every span than fill_triangle_textured and no last row on a flat bottom,
// so neighbouring triangles of a mesh never cover their shared edge twice.
void fill_triangle_shade(const ScreenTriangle& triangle);

// The 256 x 256 texture scaled onto columns x0..x1 - 1 and rows y0..y1 - 1 of
// `pixels`, mixed through draw_target.blend_table: blend[texel x 256 + pixel]
// on even pixels of a row, blend[pixel x 256 + texel] on odd ones (the same
// for the symmetric additive table the show uses). Clipped on all four sides;
// a rectangle narrower or lower than two pixels draws nothing.
void blit_sprite_blend(int16_t x0, int16_t y0, int16_t x1, int16_t y1, const uint8_t* texture,
                       uint8_t* pixels);

// The triangle set-up's arithmetic, for the tests to hold against the plain
// divisions. filler_edge_slope is trunc(int16(d) x 65536 / rows), rows >= 1:
// a multiply by a reciprocal for rows up to row_reciprocal_limit, a division
// beyond. filler_pixel_steps is round(256 x n / d), halves to even, clamped
// to a signed 8.8 value, for n = nu and nv (0 for d = 0).
constexpr int32_t row_reciprocal_limit = 256;  // taller triangles are rare and slow anyway
int32_t filler_edge_slope(int32_t d, int32_t rows);
void filler_pixel_steps(int64_t nu, int64_t nv, int64_t d, uint16_t& du, uint16_t& dv);
