// The face-level entry points: one camera-space face clipped against the
// near plane and the four screen edges, projected, and handed to a filler.
// The scenes choose the entry point by the face's flags and draw their draw
// lists far to near; there is no depth buffer.
//
// The four triangle entry points are one pipeline. A clip that leaves a
// quadrilateral draws one triangle of it through a nested call at a higher
// clip_level (which says which stages are left) and goes on with the other.
// Callers pass clip_level 0. None is re-entrant: each keeps its record in
// globals.
#pragma once

#include <cstdint>

#include "engine/records.h"
#include "raster/fillers.h"
#include "raster/perspective.h"

// Affine texture: fill_triangle_textured through clip_triangle_x.
void draw_face_textured(const Face& face, int clip_level);
// Perspective-correct texture: fill_spans_perspective.
void draw_face_perspective(const Face& face, int clip_level);
// Perspective-correct texture mixed through mix_table[texel x 256 + pixel].
void draw_face_perspective_blend(const Face& face, int clip_level, const uint8_t* mix_table);
// No texture: each pixel becomes shade_table[pixel x 256 + shade], the shade
// being the face's interpolated u.
void draw_face_shade_blend(const Face& face, int clip_level, const uint8_t* shade_table);
// The shadows scene's two routines: the perspective pipeline with records of
// their own, each crossing's t rounded to a float, and a face whose
// front_facing is 0 drawing nothing (tested on the whole face only). Front:
// the face's texture, as draw_face_perspective draws it. Light pass: the
// light map `map` (256 x 256, 64 KiB-aligned) in place of the texture, each
// pixel becoming light_table[texel x 256 + pixel], every span with its last
// pixel and a flat bottom with its last row.
void draw_face_perspective_front(const Face& face, int clip_level);
void draw_face_light_pass(const Face& face, int clip_level, const uint8_t* map, const uint8_t* light_table);
// A light's square sprite, sprite_half_size either side of vert0, mixed
// through draw_target.blend_table into `pixels`.
void draw_face_sprite(const Face& face, uint8_t* pixels);

// draw_face_textured's record: the face texture, and each piece's corners.
extern ScreenTriangle face_triangle;
// Pieces handed to a filler so far, by every triangle entry point: a face
// whole on the screen is one piece, a clipped one up to 18.
extern uint32_t face_pieces;

// The point where edge a-b crosses a plane, into out. Near: on camera-space
// points. x, y: on projected points, with u, v interpolated through w
// (texel coordinates); the linear forms interpolate u, v as they are (u·w
// and v·w).
void clip_edge_near(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_z);
void clip_edge_x(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_x);
void clip_edge_y(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_y);
void clip_edge_x_linear(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_x);
void clip_edge_y_linear(const ClipVertex& a, const ClipVertex& b, ClipVertex& out, float plane_y);

// The integer guard before fill_triangle_textured: a triangle with corners
// left of column 0 or right of column 319 is cut there (y, u, v linear along
// the cut edges) into at most three triangles.
void clip_triangle_x(const ScreenTriangle& triangle);
