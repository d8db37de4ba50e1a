// The ride's pictures. The track is a function of the position on its
// 256 x 256 tile built only from periods that divide 256 (ties every 64
// columns, a light band every 128, a track every 128 rows, noise with whole
// periods over the tile), so it repeats exactly. The function gives a
// surface (colour, relief height, shine, own light) at 3 x 3 points a pixel;
// the relief is lit from the top rows with wrapped neighbours, so the
// shading tiles too. The sky is painted in true colour. Both are mapped onto
// the shared palette with the 4 x 4 ordered dither, keeping off the text
// colour.
#include "content/pictures/ride_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "content/kit/palette_kit.h"
#include "content/kit/relief_kit.h"
#include "content/kit/texture_kit.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr int samples = 3;  // per pixel along each axis

// ---- the palette ----

// Steel grey and blue steel for the rails and braces, deep blue for space
// and the channel, amber for the light bands and the Gem's light, bronze for
// the ties and Zephra's land, teal and pale teal for its seas, air and the
// running lights. The paler ramps beside the strong ones hold the halves of
// the strong ones' bleached tops and the means of two hues, so the
// averaging keeps a trail's brightness. 254 shades fill every slot but 0 and
// 157 (bronze runs round it).
const std::vector<Ramp> ramps = {{215, 0.15f, 40}, {225, 0.50f, 36}, {232, 0.80f, 36}, {30, 0.80f, 40},
                                 {36, 0.40f, 36},  {185, 0.60f, 36}, {185, 0.30f, 30}};
constexpr Rgb text_colour{255, 236, 140};

// ---- roller1: the track ----

constexpr int track = ride_track_size;

float fbm(float x, float y, int period, int octaves, uint32_t seed) {
  const float t = static_cast<float>(track);
  return tiled_fbm(x / t, y / t, period, octaves, 0.5f, seed);
}

// x runs along the tube (columns), y round it (rows). A track every 128
// rows, its spine on row 64 (and 192), its rails 26 rows either side.
Surface track_surface(float x, float y) {
  const float across = std::fabs(local(y, 128));  // from the spine
  const float grime = fbm(x, y, 4, 4, 401);
  const float fine = fbm(x, y, 32, 2, 402);

  // The channel: dark blue plates, a groove once a ring.
  Surface s{mix(Colour{0.015f, 0.02f, 0.06f}, Colour{0.05f, 0.07f, 0.16f}, 0.5f + 0.5f * grime), 0, {}, 0.2f};
  s.albedo = s.albedo * (0.9f + 0.15f * fine);
  lay(s, Surface{{0.01f, 0.01f, 0.03f}, -0.8f, {}, 0}, cover(std::fabs(local(x + 64, 128)) - 0.8f));

  // Between the tracks, steel braces crossing every 64 columns, a girder
  // along the middle and a teal running light once a ring, half a ring
  // from the light band.
  {
    const float inside = smooth(42, 46, across);
    const float d1 = std::fabs(local(x + across, 64)) * 0.70710678f;
    const float d2 = std::fabs(local(x - across, 64)) * 0.70710678f;
    const float brace = std::min(d1, d2) - 2.2f;
    const Colour steel = Colour{0.20f, 0.24f, 0.34f} * (0.85f + 0.2f * grime);
    lay(s, Surface{steel, 1.5f + 1.0f * bevel(brace, 2.2f), {}, 0.5f}, cover(brace) * inside);
    const float girder = 61.5f - across;  // inside the girder where negative
    lay(s, Surface{steel * 1.2f, 2.5f + 0.8f * bevel(girder, 1.0f), {}, 0.6f}, cover(girder));
    const float lamp = std::hypot(local(x + 64, 128), across - 53) - 2.5f;
    lay(s, Surface{{0.3f, 0.5f, 0.5f}, 2.0f, {0.35f, 0.95f, 0.95f}, 1.0f}, cover(lamp));
    s.emission = s.emission + Colour{0.05f, 0.35f, 0.38f} * std::exp(-std::max(0.0f, lamp) / 2.5f);
  }

  // The light band round the tube once a ring, flush with the plates,
  // between two ties; its glow spills onto everything near it.
  const float band_offset = std::fabs(local(x, 128));  // from the band's middle
  {
    const float band = band_offset - 9.0f;
    const Colour hot = mix(Colour{1.0f, 0.55f, 0.12f}, Colour{1.0f, 0.92f, 0.75f}, smooth(6, 0, band_offset));
    lay(s, Surface{{0.4f, 0.25f, 0.1f}, 0.3f, hot * 0.95f, 0.3f}, cover(band));
  }

  // The spine under the ties: a steel tube.
  {
    const float spine = across - 8.5f;
    lay(s,
        Surface{
            Colour{0.26f, 0.30f, 0.40f} * (0.9f + 0.1f * grime), 1.0f + 4.5f * bevel(spine, 8.5f), {}, 0.7f},
        cover(spine));
  }

  // The ties: dark, worn, twice a ring (the tube crowds its length into
  // few columns, so what crosses it is bold), wider than the rails' gauge.
  {
    const float along = std::fabs(local(x, 64));
    const float tie = std::max(along - 8.0f, across - 38.0f);
    const Colour dark = mix(Colour{0.10f, 0.08f, 0.08f}, Colour{0.24f, 0.17f, 0.11f}, 0.5f + 0.5f * fine);
    lay(s, Surface{dark * (0.8f + 0.3f * grime), 6.0f + 1.5f * bevel(tie, 2.0f), {}, 0.35f}, cover(tie));
    // Bolts either side of each rail.
    const float bolt = std::hypot(along, std::fabs(across - 26) - 9.5f) - 1.3f;
    lay(s, Surface{{0.55f, 0.55f, 0.58f}, 8.0f + bevel(bolt, 1.3f), {}, 0.9f}, cover(bolt));
  }

  // The running rails: bright steel tubes along the track.
  {
    const float rail = std::fabs(across - 26) - 5.5f;
    const Colour metal = Colour{0.50f, 0.54f, 0.60f} * (0.92f + 0.08f * fine);
    lay(s, Surface{metal, 9.0f + 4.0f * bevel(rail, 5.5f), {}, 1.0f}, cover(rail));
  }

  // The band's light on the ties, the spine and the rails.
  s.emission = s.emission + Colour{0.55f, 0.28f, 0.06f} * (0.35f * std::exp(-band_offset / 9.0f));
  return s;
}

// From the top rows and a little from the left, raised: the rails' upper
// sides take the highlight.
Image render_track() {
  return render_relief(track, samples, track_surface,
                       Lighting{0.35f, 1.0f, 30, -0.3f, -0.7f, 0.65f, {1, 0.97f, 0.92f}});
}

// ---- roller2: the sky ----

constexpr int sky_w = ride_sky_width;
constexpr int sky_h = ride_sky_height;

constexpr float gem_x = 298, gem_y = 18;
constexpr float planet_x = 232, planet_y = 84, planet_r = 44;
const Colour gem_light{1.0f, 0.88f, 0.7f};

// The way to the Gem from Zephra, towards the viewer a little.
struct Direction {
  float x, y, z;
};
Direction to_gem() {
  const float dx = gem_x - planet_x, dy = gem_y - planet_y, dz = 50;
  const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
  return {dx / l, dy / l, dz / l};
}

// Deep space: near black, a faint blue-teal haze across it, warmer round
// the Gem.
Colour space_at(float x, float y) {
  const float u = x / sky_w, v = y / sky_h;
  const float haze = tiled_fbm(u, v * 0.625f, 3, 5, 0.55f, 501);
  const float wisps = tiled_fbm(u + 0.3f * haze, v * 0.625f, 6, 4, 0.5f, 502);
  // A band of haze from lower left to upper right.
  const float band = std::exp(-std::pow((v - 0.85f + 0.6f * u) / 0.28f, 2.0f));
  const float cloud = smooth(-0.2f, 0.6f, haze) * (0.4f + 0.6f * band);
  Colour c = mix(Colour{0.004f, 0.006f, 0.02f}, Colour{0.012f, 0.018f, 0.05f}, v);
  c = c + Colour{0.03f, 0.05f, 0.13f} * cloud +
      Colour{0.01f, 0.06f, 0.07f} * (cloud * smooth(0.1f, 0.6f, wisps));
  const float r = std::hypot(x - gem_x, y - gem_y);
  c = c + Colour{0.30f, 0.16f, 0.05f} * (0.35f * std::exp(-r / 45.0f));
  return c;
}

// Zephra at a point of its disc (nx, ny in -1..1, the disc's radius 1),
// lit by the Gem: teal seas, ochre land, white cloud streaks, a night side
// near black and a thin teal air on the lit limb.
Colour zephra_at(float nx, float ny, const Direction& gem) {
  const float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
  // Turned a little, so the cloud bands lean.
  const float tilt = 0.35f;
  const float ty = ny * std::cos(tilt) - nx * std::sin(tilt);
  const float tx = nx * std::cos(tilt) + ny * std::sin(tilt);
  const float lon = std::atan2(tx, nz) / (2 * pi) + 0.5f;  // 0..1
  const float lat = std::asin(std::clamp(ty, -1.0f, 1.0f)) / pi + 0.5f;
  const float land = tiled_fbm(lon, lat, 4, 5, 0.55f, 511);
  const float cloud = tiled_fbm(lon * 0.5f, lat * 4, 6, 4, 0.5f, 512) + 0.15f;
  Colour ground =
      land > 0.12f
          ? mix(Colour{0.42f, 0.30f, 0.14f}, Colour{0.62f, 0.50f, 0.30f}, smooth(0.12f, 0.6f, land))
          : mix(Colour{0.03f, 0.16f, 0.26f}, Colour{0.06f, 0.34f, 0.40f}, smooth(-0.6f, 0.12f, land));
  ground = mix(ground, Colour{0.85f, 0.88f, 0.90f}, 0.85f * smooth(0.15f, 0.55f, cloud));
  const float facing = nx * gem.x + ny * gem.y + nz * gem.z;
  const float lit = smooth(-0.08f, 0.35f, facing) * (0.25f + 0.75f * std::max(0.0f, facing));
  Colour c = Colour{ground.r * gem_light.r, ground.g * gem_light.g, ground.b * gem_light.b} * (1.4f * lit) +
             ground * 0.02f;
  // The air, brightest on the limb facing the Gem.
  const float limb = std::pow(1 - nz, 2.5f);
  const float lit_limb = smooth(-0.4f, 0.5f, nx * gem.x + ny * gem.y);
  c = c + Colour{0.15f, 0.55f, 0.70f} * (limb * (0.08f + 0.8f * lit_limb));
  return c;
}

Image render_sky() {
  const Direction gem = to_gem();
  Image image(sky_w, sky_h);
  for (int py = 0; py < sky_h; ++py) {
    for (int px = 0; px < sky_w; ++px) {
      Colour sum;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const float x = static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / samples;
          const float y = static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / samples;
          const float nx = (x - planet_x) / planet_r, ny = (y - planet_y) / planet_r;
          const float r = std::hypot(nx, ny);
          if (r < 1) {
            sum = sum + zephra_at(nx, ny, gem);
          } else {
            // The air's glow just off the lit limb.
            const float lit_limb = smooth(-0.4f, 0.5f, (nx * gem.x + ny * gem.y) / r);
            sum = sum + space_at(x, y) +
                  Colour{0.10f, 0.40f, 0.55f} *
                      ((0.05f + 0.5f * lit_limb) * std::exp(-(r - 1) * planet_r / 3.5f));
          }
        }
      }
      image.at(px, py) = sum * (1.0f / (samples * samples));
    }
  }

  // Stars, most faint, a few bright with a glow; none in front of Zephra.
  Random random(0x52494445u);
  for (int i = 0; i < 420; ++i) {
    const float x = random.range(0, sky_w), y = random.range(0, sky_h);
    const float u = random.uniform();
    const float brightness = 0.10f + 0.9f * std::pow(u, 7.0f);
    const int tint = random.below(5);
    if (std::hypot(x - planet_x, y - planet_y) < planet_r + 3) continue;
    const Colour colour = tint == 0   ? Colour{1.0f, 0.8f, 0.55f}
                          : tint == 1 ? Colour{0.7f, 0.85f, 1.0f}
                                      : Colour{0.9f, 0.92f, 1.0f};
    if (brightness > 0.45f) {
      add_glow(image, x, y, 3.5f, colour, brightness);
      fill_disc(image, x, y, 0.7f, colour * std::min(1.0f, brightness * 1.3f));
    } else {
      fill_disc(image, x, y, 0.55f, colour * brightness, 1);
    }
  }

  // The Gem: a white-hot point in an amber halo, four rays.
  for (int py = 0; py < sky_h; ++py)
    for (int px = 0; px < sky_w; ++px) {
      const float dx = std::fabs(static_cast<float>(px) + 0.5f - gem_x),
                  dy = std::fabs(static_cast<float>(py) + 0.5f - gem_y);
      const float r = std::hypot(dx, dy);
      const float rays =
          std::exp(-dy / 0.8f) * std::exp(-dx / 30.0f) + std::exp(-dx / 0.8f) * std::exp(-dy / 22.0f);
      image.at(px, py) = image.at(px, py) + Colour{1.0f, 0.95f, 0.85f} * (1.3f * std::exp(-r / 2.2f)) +
                         Colour{1.0f, 0.6f, 0.2f} * (0.28f * std::exp(-r / 9.0f)) +
                         gem_light * (0.45f * rays);
    }
  return image;
}

}  // namespace

std::vector<Rgb> ride_palette() { return build_palette(ramps, {{ride_text_colour, text_colour}}); }

IndexedPicture build_ride_track() {
  return quantise(render_track(), ride_palette(), true, {ride_text_colour});
}

IndexedPicture build_ride_sky() { return quantise(render_sky(), ride_palette(), true, {ride_text_colour}); }
