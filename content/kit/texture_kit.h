// Procedural picture making for the show's textures: a small fixed-seed
// random generator, noise that tiles exactly (integer lattice periods), fBm,
// gradients and anti-aliased shapes painted onto a true-colour picture.
// Everything is deterministic: the same build writes the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "content/kit/gif_writer.h"

// A colour with float components, 0..1 for displayable values.
struct Colour {
  float r = 0, g = 0, b = 0;
};
Colour operator+(Colour a, Colour b);
Colour operator*(Colour a, float k);
Colour mix(Colour a, Colour b, float t);  // a at t = 0, b at t = 1
Rgb to_rgb(Colour c);                     // clamped, rounded to 8 bits
Colour to_colour(Rgb c);

struct Image {
  Image() = default;
  Image(int width, int height, Colour fill = {});
  Colour& at(int x, int y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  const Colour& at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;
};

// xorshift32 with a fixed seed: the content's only source of chance.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  uint32_t next();
  float uniform();                     // [0, 1)
  float range(float low, float high);  // [low, high)
  int below(int n);                    // 0..n-1, for n > 0

 private:
  uint32_t state_;
};

// An integer hash of a lattice point and a seed, spread over 32 bits.
uint32_t hash_point(int x, int y, uint32_t seed);

// Gradient noise on a lattice that repeats every period_x x period_y cells:
// noise(x + period_x, y) = noise(x, y). Roughly -1..1, 0 at lattice points.
float tiled_noise(float x, float y, int period_x, int period_y, uint32_t seed);
// Value noise on the same kind of lattice: 0..1, smooth between random
// lattice values.
float tiled_value_noise(float x, float y, int period_x, int period_y, uint32_t seed);

// fBm over a tile: u, v in tile units (the picture repeats at u, v = 1);
// the first octave has `period` cells across the tile, each further octave
// twice as many at `gain` times the amplitude. Normalised to about -1..1.
float tiled_fbm(float u, float v, int period, int octaves, float gain, uint32_t seed);

// A colour gradient through stops (position 0..1, ascending).
struct GradientStop {
  float at;
  Colour colour;
};
Colour gradient(const std::vector<GradientStop>& stops, float t);

// Painting onto a picture, anti-aliased from the shape's coverage of each
// pixel (pixel centres at x + 0.5); `alpha` scales the coverage. Positions
// in pixels.
void fill_disc(Image& image, float cx, float cy, float radius, Colour colour, float alpha = 1);
void fill_ring(Image& image, float cx, float cy, float radius, float thickness, Colour colour,
               float alpha = 1);
// A rectangle from (x0, y0) to (x1, y1), its corners rounded by `radius`;
// frame_rect paints only its outline, `thickness` wide, centred on the edge.
void fill_rect(Image& image, float x0, float y0, float x1, float y1, Colour colour, float alpha = 1,
               float radius = 0);
void frame_rect(Image& image, float x0, float y0, float x1, float y1, float radius, float thickness,
                Colour colour, float alpha = 1);
// A convex polygon, corners in either winding order.
struct Point {
  float x, y;
};
void fill_polygon(Image& image, const std::vector<Point>& corners, Colour colour, float alpha = 1);
void draw_line(Image& image, float x0, float y0, float x1, float y1, float thickness, Colour colour,
               float alpha = 1);
// Adds light: colour x intensity x falloff, with falloff 1 at the centre
// and fading smoothly to 0 at `radius`.
void add_glow(Image& image, float cx, float cy, float radius, Colour colour, float intensity);
