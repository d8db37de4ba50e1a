// The wobbler's tables, mappings, grid, fades and runs.
//
// Number rules of the mappings: t, t2, sin(t) and the values X, Y, R, P and
// r are 32-bit floats; everything else is worked in double precision, and u
// and v are truncated toward zero. A texture coordinate may lie far outside
// 0..255 (about +-2,100 in run 3): the filler wraps it.

#include "scenes/wobbler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/font.h"
#include "assets/picture.h"
#include "core/clock.h"
#include "core/memory.h"
#include "platform/platform.h"
#include "raster/fillers.h"
#include "video/video.h"

float wobble_distance[wobble_columns][wobble_rows];
float wobble_angle[wobble_columns][wobble_rows];
WobbleCoordinate wobble_map[wobble_columns][wobble_rows];
uint8_t* wobble_pictures[3];
uint8_t wobble_palettes[3][768];
uint8_t wobble_fade_palette[768];
float wobble_time;
float wobble_time2;
uint8_t wobble_fade_pending = 1;

namespace {

constexpr double pi = 3.141592687;
constexpr double two_pi = 6.283185374;

int16_t texel_coordinate(double c) { return int16_t(int32_t(c)); }

void load_picture(int n, const char* loader_line, const char* file_name) {
  loader_log(loader_line);
  wobble_pictures[n] = take_aligned_block();
  load_image(file_name, wobble_pictures[n], aligned_block_size, false, nullptr, nullptr);
  std::memcpy(wobble_palettes[n], loaded_palette, 768);
}

// One phase of `duration` ticks: fade in while pending, then map, draw and
// show frames until the time is up; the overshoot carries on.
void play_phase(uint32_t duration, const uint8_t* picture, const uint8_t* palette, void (*map)(),
                bool sets_time2) {
  while (scene_ticks.load() < duration) {
    if (wobble_fade_pending) wobbler_fade_step(palette);
    const uint32_t ticks = scene_ticks.load();
    wobble_time = float(ticks * 0.01);
    if (sets_time2) wobble_time2 = float(ticks * 0.003);
    if (platform_drawing() != Drawing::all) {
      platform_frame_presented();  // running ahead: the grid is worked out from the time alone
      continue;
    }
    map();
    wobbler_draw_grid(picture);
    present_frame(frame_buffer);
  }
  end_segment(duration);
}

// Every run ends on a white palette over a cleared screen.
void end_run() {
  std::memset(wobble_fade_palette, 63, sizeof wobble_fade_palette);
  wait_vertical_retrace();
  upload_palette(wobble_fade_palette);
  clear_frame(screen_pixels);
}

}  // namespace

float polar_angle(float x, float y) {
  const double slope_angle = x != 0 ? std::atan(double(y) / double(x)) : 0;
  double angle;
  if (y >= 0) {
    if (x > 0)
      angle = slope_angle;
    else if (x == 0)
      return 1.5707964f;  // pi / 2
    else
      angle = slope_angle + pi;
  } else {
    if (x == 0)
      return 4.712389f;  // 3 pi / 2
    else if (x < 0)
      angle = slope_angle + pi;
    else
      angle = slope_angle + two_pi;
  }
  return float(angle);
}

void wobbler_init() {
  loader_log("wobbler init");
  for (int i = 0; i < wobble_columns; ++i)
    for (int j = 0; j < wobble_rows; ++j) {
      const int dx = 20 - i;
      const double dy = 12.5 - j;
      wobble_distance[i][j] = float(std::sqrt(dy * dy + dx * dx + 1) * 8.17);
      wobble_angle[i][j] = polar_angle(float(dx), float(dy));
    }
}

void wobbler_load_image1() {
  load_picture(0, "wobbler image1", "TEXTURES\\2dtest.gif");
  std::memset(wobble_fade_palette, 0, sizeof wobble_fade_palette);
}
void wobbler_load_image2() { load_picture(1, "wobbler image2", "TEXTURES\\2dtest2.gif"); }
void wobbler_load_image3() { load_picture(2, "wobbler image3", "TEXTURES\\2dtest3.gif"); }

// Run 1: the radius from a centre circling the picture's middle (128, 128),
// the angle from the fixed table, which twists the picture.
void wobble_map_swirl() {
  const double t = wobble_time;  // sin and cos below take doubles
  const float s = float(std::sin(t));
  const double a = 3.5 * t;
  const double drift_u = 640 * std::sin(t / 2.0), drift_v = 640 * std::cos(t / 2.0);
  float y_of[wobble_rows];
  // 6.4 = 256 / 40 and 10.24 = 256 / 25 lay the grid once over the picture.
  for (int j = 0; j < wobble_rows; ++j) y_of[j] = float(42 * std::sin(a) + 128 - 10.24 * j);
  for (int i = 0; i < wobble_columns; ++i) {
    const float x = float(42 * std::cos(a) + 128 - 6.4 * i);
    for (int j = 0; j < wobble_rows; ++j) {
      const float y = y_of[j];
      const float r = float(std::sqrt(double(x) * x + double(y) * y + 1));
      const float p = float(double(s) - wobble_angle[i][j]);
      wobble_map[i][j] = {texel_coordinate(drift_u + r * std::cos(double(p))),
                          texel_coordinate(drift_v + r * std::sin(double(p)))};
    }
  }
}

// Run 2: a ripple of sines over the picture, and from the second phase on a
// drift around a circle that swells and shrinks with sin(t2) and sin(1.5 t).
void wobble_map_wave() {
  const double t = wobble_time;  // sin and cos below take doubles
  const float s = float(std::sin(t));
  const float b = float(80 * std::sin(double(wobble_time2)));
  const double e = b * std::sin(1.5 * t);
  const double drift_u = 2.34 * e * std::cos(2.5 * t), drift_v = 2.34 * e * std::sin(2.5 * t);
  const double ripple_u = 65 * std::cos(1.5 * t), ripple_v = 35.0 * s;
  double sin_y[wobble_rows], cos_y[wobble_rows];
  for (int j = 0; j < wobble_rows; ++j) {
    const float y = float(8 * j);
    sin_y[j] = std::sin(y / 50.0);
    cos_y[j] = std::cos(y / 50.0);
  }
  for (int i = 0; i < wobble_columns; ++i) {
    const float x = float(8 * i);
    const double sin_x = std::sin(x / 50.0), cos_x = std::cos(x / 50.0);
    for (int j = 0; j < wobble_rows; ++j)
      wobble_map[i][j] = {texel_coordinate(8 * i + drift_u + ripple_u * (sin_x + sin_y[j])),
                          texel_coordinate(8 * j + drift_v + ripple_v * (cos_x + cos_y[j]))};
  }
}

// Run 3: the radius pulses with the distance from the centre, in waves.
void wobble_map_pulse() {
  const double t = wobble_time;  // sin and cos below take doubles
  const float s = float(std::sin(t));
  const double swell = std::sin(double(wobble_time2) + pi);
  const double drift_u = 640 * std::sin(0.6 * t), drift_v = 640 * std::cos(0.6 * t);
  // r depends on the distance alone, and the distances mirror about the
  // centre column and row: a point whose mirror image nearer the top left
  // has the same distance takes that point's r.
  float radius[wobble_columns][wobble_rows];
  for (int i = 0; i < wobble_columns; ++i)
    for (int j = 0; j < wobble_rows; ++j) {
      const float d = wobble_distance[i][j];
      const int mirror_i = std::min(i, wobble_columns - 1 - i), mirror_j = std::min(j, wobble_rows - 1 - j);
      float r;
      if ((mirror_i != i || mirror_j != j) && wobble_distance[mirror_i][mirror_j] == d)
        r = radius[mirror_i][mirror_j];
      else
        r = float(3.0 * d * (std::cos(t + 0.01 * d) + 1.3) + 82 * std::cos(t + 0.07 * d) * swell);
      radius[i][j] = r;
      const float p = float(double(s) - wobble_angle[i][j]);
      wobble_map[i][j] = {texel_coordinate(drift_u + r * std::cos(double(p))),
                          texel_coordinate(drift_v + r * std::sin(double(p)))};
    }
}

void wobbler_draw_grid(const uint8_t* picture) {
  // Each 8 x 8 cell is two triangles with corners 7 pixels apart: spans
  // include both ends and the flat-bottomed half draws its last row, so the
  // two halves cover the cell. fill_cell_textured draws the pair at once.
  auto at = [](int i, int j) { return TexelCorner{wobble_map[i][j].u, wobble_map[i][j].v}; };
  for (int i = 0; i < wobble_columns - 1; ++i)
    for (int j = 0; j < wobble_rows - 1; ++j)
      fill_cell_textured(8 * i, 8 * j, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), picture);
}

void wobbler_fade_step(const uint8_t* palette) {
  const uint32_t ticks = scene_ticks.load();
  if (ticks < ticks_per_second) {
    for (int k = 0; k < 768; ++k)
      wobble_fade_palette[k] = uint8_t(63 - ((63u - palette[k]) * ticks) / ticks_per_second);
    wait_vertical_retrace();
    upload_palette(wobble_fade_palette);
  } else {
    wait_vertical_retrace();
    upload_palette(palette);
    wobble_fade_pending = 0;
  }
}

void wobbler_run1() {
  // wobble_fade_pending is still 1 from the start of the show.
  play_phase(uint32_t(ticks_per_second * 5.7), wobble_pictures[0], wobble_palettes[0], wobble_map_swirl,
             false);
  end_run();
}

void wobbler_run2() {
  // Phase A: only the ripple (t2 is still 0). Phase B starts white again and
  // the whole picture drifts as well.
  wobble_fade_pending = 1;
  play_phase(ticks_per_second * 4, wobble_pictures[1], wobble_palettes[1], wobble_map_wave, false);
  wobble_fade_pending = 1;
  play_phase(ticks_per_second * 11, wobble_pictures[1], wobble_palettes[1], wobble_map_wave, true);
  end_run();
}

void wobbler_run3() {
  wobble_fade_pending = 1;
  play_phase(uint32_t(ticks_per_second * 10.5), wobble_pictures[2], wobble_palettes[2], wobble_map_pulse,
             true);
  end_run();
}
