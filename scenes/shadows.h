// The shadows scene that closes the show: two casters, "1prs" and "2prs",
// turn and float over a base, "3prs", under a light from straight above. A
// 256 x 256 light map over the world's x-z plane brightens every face; each
// caster cuts its outline, dropped straight down, out of the light that
// reaches the base and, when it is the higher, out of the light on the
// other caster. The scene draws its meshes itself, every face twice: its
// texture, then a light pass through the lighting table. Five lines of text
// stay on the screen; after 35 seconds the scene ends and the music falls
// silent.
#pragma once

#include <cstdint>

#include "engine/records.h"
#include "scenes/story.h"

// The scene (its palette is the scene's, shown without a fade).
extern StoryState shadows;
extern Mesh* shadow_casters[2];  // "1prs", "2prs"
extern Mesh* shadow_base;        // "3prs"

// Entry level x 256 + c: colour c lit at light level `level` (0 as it is, 1
// to 3 a quarter, a half and three quarters of the way to white, 4 and up
// the colour nearest white).
extern uint8_t* shadow_table;
// The light levels from "shad.gif" (texel (x, z) at z x 256 + x), and three
// copies rebuilt every frame with the shadows in them (level 0). Only the
// rows the shadows reach are copied again, so light_map and the copies are
// the scene's own after set-up.
extern uint8_t* light_map;
extern uint8_t* light_map_a;  // lights "1prs"
extern uint8_t* light_map_b;  // lights "2prs"
extern uint8_t* light_map_c;  // lights the base: both shadows
// Whether "2prs" is the higher caster this frame (strictly).
extern uint8_t second_is_higher;

void shadows_setup();
void shadows_run();

void build_shadow_table();  // from the scene's palette
// Each caster face's front_facing, by the engine's facing test.
void mark_front_faces();
// World positions of every vertex (kept in its camera_normal), which caster
// is higher, and the three shadowed maps.
void build_light_maps();
// A triangle of `value` in a 256 x 256 map, z the row and x the column, on
// 20.12 edges; the top row is drawn, the bottom row only when the bottom is
// a corner. Coordinates further than 2^20 out are taken at 2^20.
void fill_map_triangle(uint8_t* map, int32_t x0, int32_t z0, int32_t x1, int32_t z1, int32_t x2, int32_t z2,
                       uint8_t value);
// The five lines of text over `picture`, as draw_text_shadowed leaves them
// (worked out at set-up, for the font and screen of then).
void draw_shadows_texts(uint8_t* picture);
// The base, then the lower caster, then the higher, each face drawn and lit;
// the texts; shown. Nothing is cleared: each frame covers the one before.
void draw_shadows_frame();
