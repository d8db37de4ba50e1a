// The roller-coaster ride: the camera rides above a textured tube that winds
// through space along a random spline, over a fixed background picture, and
// every frame is averaged into the one before, so all motion leaves trails.
// The closing messages are written over it; the ride ends with the last.
//
// The tube is not read from a file: it is built at set-up from a random
// walk of 100 key points, 500 rings of 7 points around the spline through
// them, and 6,984 faces winding round the rings.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/playback.h"
#include "engine/records.h"
#include "engine/tracks.h"
#include "scenes/story.h"

constexpr int coaster_key_count = 100;
constexpr int coaster_sample_count = 500;  // 5 a key
constexpr int coaster_ring_points = 7;
constexpr uint32_t coaster_vertex_count = coaster_sample_count * coaster_ring_points;  // 3,500
constexpr uint32_t coaster_face_count = (coaster_vertex_count - 8) * 2;                // 6,984

// The path through the key points, sampled once to build the tube, and the
// same keys again for the camera, evaluated every frame.
extern Track coaster_path;
extern Track coaster_camera_track;
// The tube's centre line: sample 5k + m at frame k + m / 5.
extern Vector3 coaster_samples[coaster_sample_count];
extern Mesh* coaster_tube;
extern Material coaster_texture;  // only its image: "roller1.gif", 256 x 256

// The ride's scene (the tube alone), its palette (roller1's) and fade, as a
// story scene keeps them: the ride fades in from white in its first second.
extern StoryState coaster;
extern uint8_t* coaster_background;  // "roller2.gif", 320 x 200, copied under every frame
extern uint8_t* coaster_mix_table;   // the mean of two colours: the trails
// The tube's own draw list, lent to the engine while the ride plays.
extern DrawListArrays coaster_draw_arrays;
// The tube in stretches, and which of them the frame's camera may see: the
// rest of the tube is neither turned nor listed.
extern std::vector<MeshStretch> coaster_stretches;
extern std::vector<uint8_t> coaster_shown;

// The ride camera, rewritten every frame: a world-to-camera rotation (rows:
// the camera's x axis, its up axis, the viewing direction) and the eye.
extern Matrix camera_matrix;
extern Vector3 camera_eye;
// The ride's place on the tracks, in key frames: 0.45 a second.
extern float ride_time;

// asin(x) for -1 <= x <= 1; anything else (0 / 0 too) gives 0.234.
double safe_asin(double x);

// Under the loader screen: the tube, the palette, the trail table and the
// background (whose palette reaches the screen at once).
void coaster_setup();
Scene* build_coaster();

void coaster_camera(float t);  // the camera at t, looking along the path, 500 above it
// The tube into the ride camera's space, the stretches it may see only, and
// those stretches' faces into the sorted draw list: the list build_draw_list
// makes of the whole tube.
void coaster_transform();
void coaster_list_faces();
// The ride's scene made current, with its fixed 24.5-degree projection; the
// tube's own draw list is lent to the engine (coaster_run takes it back at
// its end, exchanging the lists again).
void coaster_set_scene(Scene& scene);
void coaster_draw_trails();  // background, tube, trails, message into back_buffer
void coaster_draw_frame();   // the same, shown
// The ride with the closing messages; returns after the last. It keeps the
// tick counters' overshoot and leaves the screen and palette as they are.
void coaster_run();
