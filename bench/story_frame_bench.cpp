// One frame of each story scene as the show plays it: the scene's own
// per-frame steps, animation, the sorted list and the draw routine (background
// meshes, the list by flags, captions, the copy to the screen). The scenes are
// played through their whole range, wrapping round, so the figure is the mean
// over every shot of the scene. Each is set against a
// bare write of a picture and a plain gather of one texel a pixel.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/font.h"
#include "bench/frame_peers.h"
#include "bench/rewind.h"
#include "content/story/story_scenes.h"
#include "core/clock.h"
#include "engine/playback.h"
#include "platform/platform.h"
#include "scenes/first_act.h"
#include "scenes/second_act.h"
#include "scenes/third_act.h"
#include "tests/story_set_ups.h"
#include "tests/show_screen.h"
#include "video/video.h"

namespace fs = std::filesystem;

namespace {

// The story's files in a scratch data directory, loaded by the show's own
// set-ups.
void set_up_story() {
  static bool done = false;
  if (done) return;
  done = true;
  const fs::path dir = fs::temp_directory_path() / ("zds_story_bench_" + std::to_string(::getpid()));
  write_first_act(dir, first_act_scenes());
  for (const StoryScene& scene : second_act_scenes()) write_story_scene(dir, scene);
  for (const StoryScene& scene : third_act_scenes()) write_story_scene(dir, scene);
  platform_set_data_dir(dir.string());
  set_up_show_screen();
  set_up_story_scenes();
  fs::remove_all(dir);
}

struct Played {
  Scene* scene;
  StoryState* story;  // the palette it is shown in
  CameraCut* cuts;
  int cut_count;
  void (*frame_steps)();
  void (*draw)();
};

void play(benchmark::State& state, const Played& p) {
  Scene& scene = *p.scene;
  set_current_scene(scene);
  upload_palette(p.story->scene_palette);
  p.story->fade_pending = 0;
  scene_ticks = 5000;  // past any fade or flash
  // Frames a stride apart, wrapping round: each repetition samples the whole
  // range alike (a frame's cost depends on the shot), where consecutive
  // frames would give each repetition its own piece of the scene.
  constexpr uint32_t stride = 37;
  uint32_t frame = 0, faces = 0;
  for (auto _ : state) {
    if (frame > scene.last_frame) {
      frame %= uint32_t(scene.last_frame) + 1;
      rewind_tracks(scene);
      engine.current_camera = scene.camera;
      for (int i = 0; i < p.cut_count; ++i) p.cuts[i].pending = 1;
    }
    engine.current_frame = float(frame);
    frame += stride;
    if (p.frame_steps) p.frame_steps();
    animate_scene();
    build_draw_list();
    p.draw();
    faces += engine.draw_count;
    benchmark::ClobberMemory();
  }
  state.counters["faces/frame"] = double(faces) / double(state.iterations());
}

void BM_CreateFrame(benchmark::State& state) {
  set_up_story();  // before the scene records are read
  CreateScene& s = create_scene_state;
  play(state, {s.story.scene, &s.story, nullptr, 0, nullptr, create_draw});
}
void BM_StealFrame(benchmark::State& state) {
  set_up_story();  // before the scene records are read
  StealScene& s = steal_scene_state;
  s.flash_pending = 0;  // the flash waits on the retrace
  play(state, {s.story.scene, &s.story, s.cuts, 2, steal_frame_steps, steal_draw});
}
void BM_MeetingFrame(benchmark::State& state) {
  set_up_story();  // before the scene records are read
  MeetingScene& s = meeting_scene_state;
  play(state, {s.story.scene, &s.story, s.cuts, 3, meeting_frame_steps, meeting_draw});
}
void BM_BadguyFrame(benchmark::State& state) {
  set_up_story();  // before the scene records are read
  BadguyScene& s = badguy_scene_state;
  play(state, {s.story.scene, &s.story, nullptr, 0, nullptr, badguy_draw});
}
void BM_Badguy2Frame(benchmark::State& state) {
  set_up_story();  // before the scene records are read
  BadguyScene& s = badguy_scene_state;
  play(state, {s.scene2, &s.story, nullptr, 0, nullptr, badguy_draw2});
}
void BM_HitcarFrame(benchmark::State& state) {
  set_up_story();
  HitcarScene& s = hitcar_scene_state;
  // The lights' sprites mix through the additive table, as hitcar_run sets it.
  set_draw_target(screen_width, screen_height, frame_buffer, s.add_table);
  play(state, {s.story.scene, &s.story, s.cuts, 2, hitcar_frame_steps, hitcar_draw});
  set_draw_target(screen_width, screen_height, frame_buffer, nullptr);
}
void BM_BridgeFrame(benchmark::State& state) {
  set_up_story();  // before the scene records are read
  BridgeScene& s = bridge_scene_state;
  // Both ranges' cuts, as the whole range plays through.
  auto cuts = [] {
    for (CameraCut& cut : bridge_scene_state.cuts) story_cut(cut);
  };
  play(state, {s.story.scene, &s.story, s.cuts, 2, cuts, bridge_draw});
}
void BM_ReturnFrame(benchmark::State& state) {
  set_up_story();  // before the scene records are read
  ReturnScene& s = return_scene_state;
  play(state, {s.story.scene, &s.story, s.cuts, 3, return_frame_steps, return_draw});
}
BENCHMARK(BM_CreateFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StealFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeetingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BadguyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Badguy2Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitcarFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BridgeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReturnFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return run_frame_benchmarks(argc, argv); }
