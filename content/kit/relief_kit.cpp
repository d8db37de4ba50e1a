/*
 * Renders a picture from a function that describes its points. The small helpers turn distances
 * and positions into coverage, bevels and cell coordinates, with which such a function lays one
 * Surface over another. render_relief calls the function for the whole sample grid first, because
 * lighting a point needs its neighbours' heights, then lights each sample and averages them into
 * pixels.
 */
#include "content/kit/relief_kit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

void lay(Surface& s, const Surface& top, float coverage) {
  if (coverage <= 0) return;
  s.albedo = mix(s.albedo, top.albedo, coverage);
  s.height += (top.height - s.height) * coverage;
  s.emission = mix(s.emission, top.emission, coverage);
  s.shine += (top.shine - s.shine) * coverage;
}

float cover(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

float smooth(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

float bevel(float distance, float width) {
  const float t = std::clamp(-distance / width, 0.0f, 1.0f);
  return std::sqrt(t * (2 - t));
}

// floor rather than a cast keeps negative x right: x = -3 in cells of 8 gives 5 - 4 = 1.
float local(float x, float cell) { return x - cell * std::floor(x / cell) - cell / 2; }

int wrap(int i, int period) { return ((i % period) + period) % period; }

Image render_relief(int size, int samples, const std::function<Surface(float, float)>& field,
                    const Lighting& lighting) {
  const int n = size * samples;
  std::vector<Surface> points(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      points[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)] =
          field((static_cast<float>(x) + 0.5f) / static_cast<float>(samples),
                (static_cast<float>(y) + 0.5f) / static_cast<float>(samples));
  auto height = [&](int x, int y) {
    return points[static_cast<size_t>(wrap(y, n)) * static_cast<size_t>(n) + static_cast<size_t>(wrap(x, n))]
        .height;
  };

  const float lx = lighting.light_x, ly = lighting.light_y, lz = lighting.light_z;
  const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  const float light[3] = {lx / ll, ly / ll, lz / ll};
  // The viewer looks straight down the z axis, so the half vector is the light direction plus (0,
  // 0, 1), normalised.
  const float hl = std::sqrt(light[0] * light[0] + light[1] * light[1] + (light[2] + 1) * (light[2] + 1));
  const float half[3] = {light[0] / hl, light[1] / hl, (light[2] + 1) / hl};
  const float flat_highlight = std::pow(half[2], lighting.highlight);

  Image image(size, size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Colour sum;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const int x = px * samples + sx, y = py * samples + sy;
          const Surface& s = points[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)];
          // The two neighbours lie 2 / samples pixels apart, so multiplying by samples / 2 gives
          // the slope per pixel, whatever the sample count.
          const float gx = (height(x + 1, y) - height(x - 1, y)) * samples * 0.5f * lighting.relief;
          const float gy = (height(x, y + 1) - height(x, y - 1)) * samples * 0.5f * lighting.relief;
          const float nl = std::sqrt(gx * gx + gy * gy + 1);
          const float normal[3] = {-gx / nl, -gy / nl, 1 / nl};
          // Dividing by light[2] makes flat ground come out at 1, and slopes turned to the light
          // can exceed 1. The light must therefore have a positive z.
          const float diffuse =
              std::max(0.0f, normal[0] * light[0] + normal[1] * light[1] + normal[2] * light[2]) / light[2];
          const float facing =
              std::max(0.0f, normal[0] * half[0] + normal[1] * half[1] + normal[2] * half[2]);
          // Taking off the flat ground's own highlight leaves level areas at exactly their albedo.
          const float highlight = std::max(0.0f, std::pow(facing, lighting.highlight) - flat_highlight);
          const float shade = lighting.ambient + (1 - lighting.ambient) * diffuse;
          sum = sum + s.albedo * shade + lighting.highlight_colour * (highlight * s.shine) + s.emission;
        }
      }
      image.at(px, py) = sum * (1.0f / static_cast<float>(samples * samples));
    }
  }
  return image;
}
