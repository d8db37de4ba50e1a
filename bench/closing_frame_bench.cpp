// One frame of each of the show's two closing scenes as the show plays it,
// against a bare write of a 64,000-byte picture and a plain gather of one
// texel a pixel, in the same run:
// - the ride: the camera, the tube into camera space, the sorted list,
//   background, tube, the trail blend, the message and the copy to the
//   screen, at frames spread over the first 30 seconds at the show's frame
//   rate, so the figure is the average frame of that stretch;
// - the shadows: animation, the facing marks, the three shadowed light maps,
//   every face drawn and lit, the texts and the copy to the screen, through
//   the scene's whole range.
// Reads the built data files.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "assets/font.h"
#include "bench/frame_peers.h"
#include "bench/rewind.h"
#include "core/clock.h"
#include "core/memory.h"
#include "engine/playback.h"
#include "scenes/coaster.h"
#include "scenes/end_messages.h"
#include "scenes/shadows.h"
#include "video/video.h"

namespace {

void set_up_closing_scenes() {
  static bool done = false;
  if (done) return;
  done = true;
  init_aligned_buffer();
  set_video_mode(320, 200, 8);
  set_draw_target(screen_width, screen_height, frame_buffer, nullptr);
  ticks_per_second = 100;
  load_font("textures\\standard.aft");
  coaster_setup();
  shadows_setup();
  clear_frame(back_buffer);
  start_end_messages();
}

constexpr double ticks_per_frame = 100 / 70.086;
constexpr double ride_stretch = 3000;  // ticks: the first 30 seconds

void BM_RideFrame(benchmark::State& state) {
  set_up_closing_scenes();
  // The stretch's frames in a stride coprime to their count, kept from one
  // repetition to the next: each repetition samples the whole stretch alike
  // (a frame's cost depends on how much of the tube is in view), where
  // consecutive frames would give each repetition its own piece of the ride.
  const uint64_t frames = uint64_t(ride_stretch / ticks_per_frame);
  constexpr uint64_t stride = 211;
  static uint64_t frame = 0;
  uint64_t faces = 0;
  // As the ride plays: its scene current with its own list, taken back after.
  coaster_set_scene(*coaster.scene);
  upload_palette(coaster.scene_palette);
  for (auto _ : state) {
    frame = (frame + stride) % frames;
    const double ticks = double(frame) * ticks_per_frame;
    coaster_camera_track.cursor = 0;  // the camera's cursor only moves forward
    ride_time = float(uint32_t(ticks) * 0.0045);
    coaster_camera(ride_time);
    coaster_transform();
    coaster_list_faces();
    coaster_draw_frame();
    faces += engine.draw_count;
    benchmark::ClobberMemory();
  }
  exchange_draw_list(coaster_draw_arrays);
  state.counters["faces/frame"] = double(faces) / double(state.iterations());
}

void BM_ShadowsFrame(benchmark::State& state) {
  set_up_closing_scenes();
  set_current_scene(*shadows.scene);
  upload_palette(shadows.scene_palette);
  const uint32_t frames = uint32_t(engine.frame_count) + 1;
  static uint32_t frame = 0;  // the tracks' cursors only move forward
  for (auto _ : state) {
    if (frame == frames) {
      frame = 0;
      rewind_tracks(*shadows.scene);
    }
    engine.current_frame = float(engine.first_frame + frame++);
    animate_scene();
    mark_front_faces();
    build_light_maps();
    draw_shadows_frame();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_RideFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return run_frame_benchmarks(argc, argv); }
