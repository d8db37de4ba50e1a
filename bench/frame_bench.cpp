// The whole-frame operations that run at every refresh: clear and present
// (64,000 bytes each) and the expansion of a frame through the palette into
// the RGB that the window and the capture show.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/capture_output.h"
#include "video/video.h"

namespace {

void BM_ExpandFrameToRgb(benchmark::State& state) {
  std::vector<uint8_t> pixels(64000), palette(768), rgb(64000 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 31 + i / 320);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i % 64);
  for (auto _ : state) {
    expand_to_rgb(pixels.data(), palette.data(), 320, 200, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_ExpandFrameToRgb);

void BM_ClearFrame(benchmark::State& state) {
  std::vector<uint8_t> frame(64000);
  frame_size = 64000;
  for (auto _ : state) {
    clear_frame(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_ClearFrame);

}  // namespace
