// One frame of the polygon routines' check scene, as a story scene draws one:
// animate (tracks, hierarchy, camera space), list (near plane, back faces,
// depth sort) and draw (every face through its entry point into the frame).
// The scene is played frame after frame from its start, wrapping round; the
// goal for the whole frame is under 300 microseconds on one core.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/playback.h"
#include "tests/raster_check.h"

namespace {

RasterCheck& check() {
  static RasterCheck c;
  return c;
}

// The next frame of 0 .. 239, rewinding the tracks after the last.
float next_frame() {
  static uint32_t frame = 0;
  if (frame == 240) {
    frame = 0;
    check().rewind();
  }
  return float(frame++);
}

void BM_RasterCheckFrame(benchmark::State& state) {
  RasterCheck& c = check();
  uint64_t faces = 0;
  for (auto _ : state) {
    c.animate(next_frame());
    c.draw();
    faces += c.faces_listed();
    benchmark::ClobberMemory();
  }
  state.counters["faces/frame"] = double(faces) / double(state.iterations());
}
BENCHMARK(BM_RasterCheckFrame)->Unit(benchmark::kMicrosecond);

// The frame without its drawing: animation and the sorted list only.
void BM_RasterCheckAnimateAndList(benchmark::State& state) {
  RasterCheck& c = check();
  for (auto _ : state) {
    c.animate(next_frame());
    build_draw_list();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RasterCheckAnimateAndList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
