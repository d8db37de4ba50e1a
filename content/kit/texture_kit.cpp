// Noise, gradients and shapes for the show's pictures.
#include "content/kit/texture_kit.h"

#include <algorithm>
#include <cmath>

// Colours stay as unclamped floats until to_rgb turns them into bytes, so shapes and light can
// pile up on a picture without losing precision. Noise starts from hash_point: lattice coordinates
// are wrapped to the period, hashed into corner values or gradients, blended across the cell, and
// in tiled_fbm summed over octaves. Shapes each supply a signed distance function and a bounding
// box to paint, which turns distance into edge coverage and mixes the colour in. Glows skip paint
// because they add light instead of covering what is there. The noise functions keep no state,
// whereas Random advances with each draw, so its results depend on call order.
Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour operator*(Colour a, float k) { return {a.r * k, a.g * k, a.b * k}; }
// t is not clamped, so values outside 0..1 extrapolate beyond the two colours.
Colour mix(Colour a, Colour b, float t) { return a * (1 - t) + b * t; }

Rgb to_rgb(Colour c) {
  // Clamping comes before the cast because add_glow can push a component past 1, and a value over
  // 255 would wrap in uint8_t. For example 1.3 gives 255, and 0.5 gives 127.5, rounded to 128.
  auto level = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return {level(c.r), level(c.g), level(c.b)};
}
Colour to_colour(Rgb c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f}; }

// Pixels are stored row by row. The sizes are widened before multiplying so that a large picture
// does not overflow int.
Image::Image(int width, int height, Colour fill)
    : width(width), height(height), pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {}

// A state of 0 would stay 0 for good, which is why the constructor replaces a zero seed. These
// shifts never turn a nonzero state into 0.
uint32_t Random::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}
// Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215/16777216
// and rounding cannot reach 1.
float Random::uniform() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
float Random::range(float low, float high) { return low + (high - low) * uniform(); }
int Random::below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

// The arithmetic is unsigned, so negative coordinates and overflowing products wrap in a defined
// way. Point (0, 0) with seed 0 hashes to 0.
uint32_t hash_point(int x, int y, uint32_t seed) {
  uint32_t h =
      seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

namespace {

constexpr float two_pi = 6.28318530718f;

// Rises from 0 to 1 with zero first and second derivatives at both ends, so neighbouring cells
// join without visible creases. fade(0.5) is 0.5.
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// The % operator keeps the dividend's sign, hence the second step: wrap(-1, 4) goes -1, 3, 3. The
// period must be positive.
int wrap(int i, int period) { return ((i % period) + period) % period; }

// Picks a unit vector from the wrapped corner's hash and returns its dot product with (dx, dy),
// the offset from that corner to the sample.
float corner_gradient(int ix, int iy, int px, int py, uint32_t seed, float dx, float dy) {
  const float angle =
      static_cast<float>(hash_point(wrap(ix, px), wrap(iy, py), seed) >> 8) * (two_pi / 16777216.0f);
  return std::cos(angle) * dx + std::sin(angle) * dy;
}

float corner_value(int ix, int iy, int px, int py, uint32_t seed) {
  return static_cast<float>(hash_point(wrap(ix, px), wrap(iy, py), seed) >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

float tiled_noise(float x, float y, int period_x, int period_y, uint32_t seed) {
  // floor, not a plain cast, keeps dx and dy in 0..1 for negative positions: x = -0.25 lies in
  // cell -1 with dx = 0.75.
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float dx = x - fx, dy = y - fy;
  const float n00 = corner_gradient(ix, iy, period_x, period_y, seed, dx, dy);
  const float n10 = corner_gradient(ix + 1, iy, period_x, period_y, seed, dx - 1, dy);
  const float n01 = corner_gradient(ix, iy + 1, period_x, period_y, seed, dx, dy - 1);
  const float n11 = corner_gradient(ix + 1, iy + 1, period_x, period_y, seed, dx - 1, dy - 1);
  const float u = fade(dx), v = fade(dy);
  const float top = n00 + (n10 - n00) * u, bottom = n01 + (n11 - n01) * u;
  // Unit gradients give at most about +-0.7; scale to about +-1.
  return (top + (bottom - top) * v) * 1.41421356f;
}

float tiled_value_noise(float x, float y, int period_x, int period_y, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float u = fade(x - fx), v = fade(y - fy);
  const float n00 = corner_value(ix, iy, period_x, period_y, seed);
  const float n10 = corner_value(ix + 1, iy, period_x, period_y, seed);
  const float n01 = corner_value(ix, iy + 1, period_x, period_y, seed);
  const float n11 = corner_value(ix + 1, iy + 1, period_x, period_y, seed);
  const float top = n00 + (n10 - n00) * u, bottom = n01 + (n11 - n01) * u;
  // Only blends corner values, so the result stays within their range and, unlike tiled_noise, is
  // not pinned to 0 at lattice points.
  return top + (bottom - top) * v;
}

float tiled_fbm(float u, float v, int period, int octaves, float gain, uint32_t seed) {
  float sum = 0, amplitude = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    // A whole number of cells per tile in every octave is what makes the sum repeat at u, v = 1.
    // Period 4 with three octaves uses 4, 8 and 16 cells; the shifted period must still fit in an
    // int.
    const int cells = period << o;
    sum += amplitude * tiled_noise(u * static_cast<float>(cells), v * static_cast<float>(cells), cells, cells,
                                   seed + static_cast<uint32_t>(o) * 0x632BE5ABu);
    total += amplitude;
    amplitude *= gain;
  }
  // Dividing by the summed amplitudes keeps the range independent of the octave count: gain 0.5
  // over three octaves divides by 1.75. With no octaves the result is 0.
  return total > 0 ? sum / total : 0;
}

Colour gradient(const std::vector<GradientStop>& stops, float t) {
  if (stops.empty()) return {};
  if (t <= stops.front().at) return stops.front().colour;
  for (size_t i = 1; i < stops.size(); ++i) {
    // The first stop at or beyond t ends the segment. Between stops at 0.2 and 0.6, t = 0.3 mixes
    // in a quarter of the second colour. Two stops at one position make a hard step.
    if (t <= stops[i].at) {
      const float span = stops[i].at - stops[i - 1].at;
      return mix(stops[i - 1].colour, stops[i].colour, span > 0 ? (t - stops[i - 1].at) / span : 1);
    }
  }
  return stops.back().colour;
}

namespace {

// Paints a shape given by its signed distance (negative inside, in pixels)
// over the box x0..x1, y0..y1 (clipped to the picture).
template <typename Distance>
void paint(Image& image, float x0, float y0, float x1, float y1, Colour colour, float alpha,
           Distance distance) {
  // The extra pixel leaves room for the soft edge, which reaches half a pixel outside the shape.
  // Clipping matters because Image::at does no bounds check; a box wholly off the picture gives an
  // empty loop.
  const int left = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  const int top = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  const int right = std::min(image.width - 1, static_cast<int>(std::ceil(x1)) + 1);
  const int bottom = std::min(image.height - 1, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      // Coverage falls linearly across one pixel: full at distance -0.5, half on the edge, none at
      // 0.5.
      const float coverage =
          std::clamp(0.5f - distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), 0.0f, 1.0f);
      if (coverage > 0) image.at(x, y) = mix(image.at(x, y), colour, coverage * alpha);
    }
  }
}

}  // namespace

void fill_disc(Image& image, float cx, float cy, float radius, Colour colour, float alpha) {
  paint(image, cx - radius, cy - radius, cx + radius, cy + radius, colour, alpha,
        [&](float x, float y) { return std::hypot(x - cx, y - cy) - radius; });
}

void fill_ring(Image& image, float cx, float cy, float radius, float thickness, Colour colour, float alpha) {
  const float outer = radius + thickness / 2;
  // The absolute value folds the disc's distance around its outline: radius 10 and thickness 4
  // cover 8 to 12 pixels from the centre.
  paint(image, cx - outer, cy - outer, cx + outer, cy + outer, colour, alpha,
        [&](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - radius) - thickness / 2; });
}

namespace {

// Measures to a box shrunk by radius, then subtracts radius, which rounds the corners. In a 10 by
// 10 box with radius 2, the point (9, 5) has dx = 1 and dy = -3, giving 1 - 2 = -1, one pixel
// inside. The radius should not exceed half the shorter side, or hx or hy turns negative.
float rounded_box_distance(float x, float y, float x0, float y0, float x1, float y1, float radius) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
  const float dx = std::fabs(x - cx) - hx, dy = std::fabs(y - cy) - hy;
  const float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
  return outside + std::min(std::max(dx, dy), 0.0f) - radius;
}

}  // namespace

void fill_rect(Image& image, float x0, float y0, float x1, float y1, Colour colour, float alpha,
               float radius) {
  paint(image, x0, y0, x1, y1, colour, alpha,
        [&](float x, float y) { return rounded_box_distance(x, y, x0, y0, x1, y1, radius); });
}

void frame_rect(Image& image, float x0, float y0, float x1, float y1, float radius, float thickness,
                Colour colour, float alpha) {
  const float half = thickness / 2;
  // The box grows by half the thickness because the stroke straddles the edge.
  paint(image, x0 - half, y0 - half, x1 + half, y1 + half, colour, alpha, [&](float x, float y) {
    return std::fabs(rounded_box_distance(x, y, x0, y0, x1, y1, radius)) - half;
  });
}

void fill_polygon(Image& image, const std::vector<Point>& corners, Colour colour, float alpha) {
  if (corners.size() < 3) return;
  float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0, area = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Point& a = corners[i];
    const Point& b = corners[(i + 1) % corners.size()];
    x0 = std::min(x0, a.x), y0 = std::min(y0, a.y), x1 = std::max(x1, a.x), y1 = std::max(y1, a.y);
    area += a.x * b.y - b.x * a.y;
  }
  // The sign of the shoelace sum tells the corner order; multiplying by it makes the inside
  // negative for either order.
  const float winding = area < 0 ? -1.0f : 1.0f;
  // The largest signed distance to an edge's line: exact inside and along
  // the edges, which is all the anti-aliasing needs.
  paint(image, x0, y0, x1, y1, colour, alpha, [&](float x, float y) {
    float distance = -1e30f;
    for (size_t i = 0; i < corners.size(); ++i) {
      const Point& a = corners[i];
      const Point& b = corners[(i + 1) % corners.size()];
      const float ex = b.x - a.x, ey = b.y - a.y, length = std::hypot(ex, ey);
      // A repeated corner gives an edge without direction, and dividing by its length would be a
      // division by zero.
      if (length == 0) continue;
      distance = std::max(distance, winding * ((x - a.x) * ey - (y - a.y) * ex) / length);
    }
    return distance;
  });
}

void draw_line(Image& image, float x0, float y0, float x1, float y1, float thickness, Colour colour,
               float alpha) {
  const float half = thickness / 2;
  const float ex = x1 - x0, ey = y1 - y0, length2 = ex * ex + ey * ey;
  paint(image, std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half,
        std::max(y0, y1) + half, colour, alpha, [&](float x, float y) {
          // Projects the pixel onto the line and clamps to the segment, which gives round ends.
          // When both ends coincide, t is 0 and a round dot is drawn.
          const float t = length2 > 0 ? std::clamp(((x - x0) * ex + (y - y0) * ey) / length2, 0.0f, 1.0f) : 0;
          return std::hypot(x - (x0 + ex * t), y - (y0 + ey * t)) - half;
        });
}

void add_glow(Image& image, float cx, float cy, float radius, Colour colour, float intensity) {
  const int left = std::max(0, static_cast<int>(cx - radius));
  const int top = std::max(0, static_cast<int>(cy - radius));
  const int right = std::min(image.width - 1, static_cast<int>(cx + radius) + 1);
  const int bottom = std::min(image.height - 1, static_cast<int>(cy + radius) + 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const float d =
          std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy) / radius;
      if (d >= 1) continue;
      // The cube reaches 0 with no slope at the rim, so the glow has no visible border; at half
      // the radius it is 0.125.
      const float falloff = (1 - d) * (1 - d) * (1 - d);
      // The sum may exceed 1 where glows overlap; it is kept here and clamped in to_rgb.
      image.at(x, y) = image.at(x, y) + colour * (intensity * falloff);
    }
  }
}
