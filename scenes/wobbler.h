// The wobbler: a 256 x 256 picture laid over the screen through a grid of
// 41 x 26 points, 8 pixels apart, whose texture coordinates are worked out
// anew every frame, so the picture swirls (run 1), waves (run 2) or pulses
// (run 3). Each run fades in from white and ends on a white screen.
#pragma once

#include <cstdint>

constexpr int wobble_columns = 41;  // grid points i = 0..40 at screen x = 8i
constexpr int wobble_rows = 26;     // grid points j = 0..25 at screen y = 8j

// The texel (column u, row v) shown at one grid point.
struct WobbleCoordinate {
  int16_t u, v;
};

// Distance and direction of each grid point from the grid's centre
// (20, 12.5), i.e. pixel (160, 100); filled once by wobbler_init.
extern float wobble_distance[wobble_columns][wobble_rows];
extern float wobble_angle[wobble_columns][wobble_rows];
// Rewritten every frame by the running mapping.
extern WobbleCoordinate wobble_map[wobble_columns][wobble_rows];

// The pictures (64 KiB-aligned blocks) and their palettes (6-bit components).
extern uint8_t* wobble_pictures[3];
extern uint8_t wobble_palettes[3][768];
extern uint8_t wobble_fade_palette[768];

// t and t2 of the mappings: 0.01 and 0.003 per tick of the current phase.
// Only the runs set them; t2 stays 0 until the second phase of run 2.
extern float wobble_time;
extern float wobble_time2;
// 1 until the fade-in from white of the current phase has finished. Run 1
// finds it at 1 from the start; runs 2 and 3 set it themselves.
extern uint8_t wobble_fade_pending;

// Set-ups, under the loader screen: the tables, then the three pictures.
void wobbler_init();
void wobbler_load_image1();
void wobbler_load_image2();
void wobbler_load_image3();

// The three runs; each returns when its time is up, on a white screen.
void wobbler_run1();
void wobbler_run2();
void wobbler_run3();

// The direction of (x, y) in [0, 2 pi), pi being 3.141592687; (0, 0) gives pi / 2.
float polar_angle(float x, float y);

// The mappings, from wobble_time and wobble_time2 into wobble_map.
void wobble_map_swirl();
void wobble_map_wave();
void wobble_map_pulse();

// The whole grid into frame_buffer: two triangles per 8 x 8 cell.
void wobbler_draw_grid(const uint8_t* picture);

// One step of the fade from white to `palette`, by scene_ticks.
void wobbler_fade_step(const uint8_t* palette);
