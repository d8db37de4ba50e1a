// Perspective-correct texturing: u·w, v·w and w = 1/z are linear on the
// screen, so a face's gradients of the three are worked out once, the left
// edge is walked with them, and along each span the exact texture coordinate
// is found only every 16 pixels (one division), linear in between.
//
// setup_perspective_triangle turns one clipped, projected triangle into a
// PerspectiveSetup and hands it to its variant's span driver. The span
// drivers draw into draw_target.pixels and do no clipping: the record must
// describe a triangle inside the picture. The shadows fill records of their
// own and call the span drivers directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/records.h"

// The rasterisers' scratch vertex. It is a Vertex, so a face whose corners
// point at scratch vertices goes back into the face pipeline. Before
// projection camera_position is the camera-space point; after it, the
// biased screen x, screen y and w = 1/z. u, v are texel coordinates, or u·w
// and v·w once a perspective variant has projected them.
using ClipVertex = Vertex;

// One triangle for the span drivers. Byte offsets are from
// draw_target.pixels; edge steps are 16.16 bytes per row (integer part: the
// row pitch plus the slope's integer part).
struct PerspectiveSetup {
  const uint8_t* texture;    // 256 x 256 on a 64 KiB boundary: texel (u, v) at (v << 8) | u
  const uint8_t* mix_table;  // the blended driver's ColourTable, 64 KiB-aligned; unused when opaque
  int32_t left_start;        // the top row's first pixel
  int32_t right_start;       // the top row's last pixel
  int32_t left_step_upper, left_step_lower;
  int32_t right_step_upper, right_step_lower;
  float w_step16;                              // 16 dw/dx
  float uw_step16;                             // 4096 d(u·w)/dx: 16 pixels of u·w, in 1/256 texel
  float vw_step16;                             // 4096 d(v·w)/dx
  float left_w_row_upper, left_w_row_lower;    // w per row down the left edge
  float left_uw_row_upper, left_uw_row_lower;  // 256 u·w per row down the left edge
  float left_vw_row_upper, left_vw_row_lower;  // 256 v·w per row down the left edge
  float w_start, uw_start, vw_start;           // at the top vertex: w, 256 u·w, 256 v·w
  uint16_t rows_upper, rows_lower;
};

// How a piece is finished and drawn: opaque with the texture; blended
// through the mix table, each span short of its last pixel; or lit, the
// blended driver with the opaque rows and spans (the shadows' light pass).
enum class PerspectiveVariant : uint8_t { opaque, blend, lit };

// What a perspective variant keeps while the pieces of one face are drawn:
// its record, and the face's gradients once the first piece has found them.
struct PerspectiveFace {
  PerspectiveSetup setup;
  uint8_t gradients_ready;  // cleared by the face pipeline for every new face
  float w_dy;               // dw/dy
  float uw_dy;              // 256 d(u·w)/dy
  float vw_dy;              // 256 d(v·w)/dy
};
extern PerspectiveFace perspective_opaque;  // draw_face_perspective's
extern PerspectiveFace perspective_blend;   // draw_face_perspective_blend's
extern PerspectiveFace perspective_front;   // draw_face_perspective_front's
extern PerspectiveFace perspective_light;   // draw_face_light_pass's
// The record of the face routine a variant stands for (lit: the light pass).
PerspectiveFace& perspective_face(PerspectiveVariant variant);

// Three projected corners (0 <= x <= 319.5, 0 <= y <= 199.5, any order) into
// a face routine's record, then the variant's span driver. The opaque and lit
// variants draw a flat bottom's last row; the blended one leaves out the last
// pixel of every span and a flat bottom's last row, so neighbouring faces
// never mix an edge twice. The texture (and mix table) must already be in the
// record.
void setup_perspective_triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                                PerspectiveVariant variant, PerspectiveFace& face);
// The same into the variant's own record.
inline void setup_perspective_triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                                       PerspectiveVariant variant) {
  setup_perspective_triangle(a, b, c, variant, perspective_face(variant));
}

// One face whole on the picture in both of the shadows' passes: as the
// opaque variant into base_face from the corners `base`, then the lit
// variant into light_face from the corners `light`, which stand where the
// base ones do and carry the light map's coordinates. The corners are set
// up once and every pixel is drawn once. Both records' textures (and the
// light's mix table) must already be in them.
void setup_perspective_pair(const ClipVertex* const base[3], const ClipVertex* const light[3],
                            PerspectiveFace& base_face, PerspectiveFace& light_face);
// The same set-up without the drawing: true when the face has pixels to
// draw, its records then ready for fill_spans_perspective_pair.
bool set_up_perspective_pair(const ClipVertex* const base[3], const ClipVertex* const light[3],
                             PerspectiveFace& base_face, PerspectiveFace& light_face);

// pixel = texture[v][u].
void fill_spans_perspective(const PerspectiveSetup& setup);
// pixel = light.mix_table[light texel x 256 + base texel]: both records
// with the same edges, the light's left edge as the lit driver's.
void fill_spans_perspective_pair(const PerspectiveSetup& base, const PerspectiveSetup& light);
// pixel = mix_table[texel x 256 + pixel under it]; spans of no pixels draw nothing.
void fill_spans_perspective_blend(const PerspectiveSetup& setup);
