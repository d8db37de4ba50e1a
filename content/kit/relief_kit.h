// Pictures made as lit relief: every point of a picture is a Surface (its
// colour, height, own light and shine), laid up from shapes with soft edges,
// then lit from one direction with a highlight and averaged over a few
// points a pixel. The wobbler's tiles and the ride's track are made so.
#pragma once

#include <functional>

#include "content/kit/texture_kit.h"

// What a point of a picture is made of.
struct Surface {
  Colour albedo;     // lit by the light
  float height = 0;  // relief, in pixels
  Colour emission;   // light of its own, added after lighting
  float shine = 0;   // strength of the highlight
};

// Lays `top` over `s` with coverage 0..1.
void lay(Surface& s, const Surface& top, float coverage);

// Coverage of a shape by its signed distance in pixels (negative inside):
// a one-pixel soft edge, which the points of a pixel smooth further.
float cover(float distance);
float smooth(float edge0, float edge1, float x);  // 0 below edge0, 1 above edge1, smooth between
// A rounded bevel: 0 at the shape's edge rising to 1 at `width` inside.
float bevel(float distance, float width);
// Position within a cell of `cell` pixels, -cell/2..cell/2 (0 mid-cell).
float local(float x, float cell);
int wrap(int i, int period);  // i modulo period, never negative

// How the relief takes the light.
struct Lighting {
  float ambient = 0.45f;
  float relief = 1.0f;   // scales the heights' slopes
  float highlight = 24;  // specular exponent
  float light_x = -0.55f, light_y = -0.65f,
        light_z = 0.75f;  // towards the light: from the upper left, raised
  Colour highlight_colour{1, 0.97f, 0.9f};
};

// A size x size picture of field(x, y) (pixel units, 0..size), sampled
// `samples` x `samples` times a pixel and lit. The relief wraps round the
// edges, so a field that tiles gives a picture that tiles; flat ground takes
// exactly its albedo.
Image render_relief(int size, int samples, const std::function<Surface(float, float)>& field,
                    const Lighting& lighting);
