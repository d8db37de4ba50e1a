// The affine filler and the wobbler. One wobbler frame is one mapping (1,066
// grid points) plus 1,000 cells (2,000 triangles) into the frame buffer; the
// goal is under 150 microseconds on one core. The fill rate of
// fill_triangle_textured is given in pixels per second for large triangles
// (cell:0) and for the wobbler's 8 x 8 cells drawn as triangles (cell:8);
// BM_FillCell draws the same cells as fill_cell_textured does for the wobbler. BM_PlainTexelLoop is the
// yardstick of the machine: a texel copied per pixel along one long row, with no triangle around it.
// BM_Show* against BM_Plain* (the plain reference fillers of the tests, and a
// byte-at-a-time blend_frame) in the same run give the ratios that hold on a
// noisy machine; small:12 are random triangles of the show's usual size
// (about 30 pixels, every shape, so row ends do not repeat as cells' do).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "raster/fillers.h"
#include "bench/ratio_reporter.h"
#include "scenes/wobbler.h"
#include "tests/lcg.h"
#include "tests/plain_fillers.h"
#include "video/colour_table.h"
#include "video/video.h"

namespace {

struct Target {
  std::vector<uint8_t> frame = std::vector<uint8_t>(320 * 200);
  std::vector<uint8_t> texture = std::vector<uint8_t>(65536);
  Target() {
    uint32_t seed = 3;
    for (auto& t : texture) t = uint8_t(lcg(seed));
    set_draw_target(320, 200, frame.data(), nullptr);
  }
};

Target& target() {
  static Target t;
  return t;
}

// Pixels a set of triangles covers, each counted on a blank frame.
int64_t pixels_of(const std::vector<ScreenTriangle>& triangles) {
  Target& t = target();
  std::vector<uint8_t> ones(65536, 1);
  int64_t pixels = 0;
  for (ScreenTriangle tri : triangles) {
    tri.texture = ones.data();
    std::fill(t.frame.begin(), t.frame.end(), 0);
    fill_triangle_textured(tri);
    pixels += std::count(t.frame.begin(), t.frame.end(), 1);
  }
  return pixels;
}

enum class Set { cells = 8, small = 12, large = 0 };

std::vector<ScreenTriangle> make_triangles(Set set) {
  std::vector<ScreenTriangle> out;
  uint32_t seed = 99;
  auto coordinate = [&] { return int16_t(int(lcg(seed) % 2000) - 1000); };
  if (set == Set::cells) {
    // The wobbler's cells with coordinates of a strong swirl.
    for (int x = 0; x < 320; x += 8)
      for (int y = 0; y < 200; y += 8) {
        ScreenTriangle a{target().texture.data(),
                         {{int16_t(x), int16_t(y), coordinate(), coordinate()},
                          {int16_t(x + 7), int16_t(y), coordinate(), coordinate()},
                          {int16_t(x + 7), int16_t(y + 7), coordinate(), coordinate()}}};
        ScreenTriangle b = a;
        b.vertex[1] = {int16_t(x), int16_t(y + 7), coordinate(), coordinate()};
        out.push_back(a);
        out.push_back(b);
      }
  } else if (set == Set::small) {
    // Corners within 12 pixels of each other anywhere on the frame.
    for (int n = 0; n < 2000; ++n) {
      ScreenTriangle t{target().texture.data(), {}};
      const int x0 = int(lcg(seed) % 308), y0 = int(lcg(seed) % 188);
      for (auto& v : t.vertex)
        v = {int16_t(x0 + int(lcg(seed) % 12)), int16_t(y0 + int(lcg(seed) % 12)), int16_t(lcg(seed) % 256),
             int16_t(lcg(seed) % 256)};
      out.push_back(t);
    }
  } else {
    // Large faces: 100 to 300 pixels across, partly off the top and bottom.
    for (int n = 0; n < 64; ++n) {
      ScreenTriangle t{target().texture.data(), {}};
      for (auto& v : t.vertex)
        v = {int16_t(lcg(seed) % 320), int16_t(int(lcg(seed) % 300) - 50), coordinate(), coordinate()};
      out.push_back(t);
    }
  }
  return out;
}

template <void (*fill)(const ScreenTriangle&)>
void fill_rate(benchmark::State& state) {
  const std::vector<ScreenTriangle> triangles = make_triangles(Set(state.range(0)));
  const int64_t pixels = pixels_of(triangles);
  target();
  for (auto _ : state) {
    for (const ScreenTriangle& t : triangles) fill(t);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] =
      benchmark::Counter(double(pixels) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles/s"] =
      benchmark::Counter(double(triangles.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_ShowFillTextured(benchmark::State& state) { fill_rate<fill_triangle_textured>(state); }
void BM_PlainFillTextured(benchmark::State& state) { fill_rate<plain_fillers::fill_textured>(state); }
void BM_ShowFillShade(benchmark::State& state) { fill_rate<fill_triangle_shade>(state); }
void BM_PlainFillShade(benchmark::State& state) { fill_rate<plain_fillers::fill_shade>(state); }
BENCHMARK(BM_ShowFillTextured)->Arg(8)->Arg(12)->Arg(0)->ArgName("cell");
BENCHMARK(BM_PlainFillTextured)->Arg(8)->Arg(12)->Arg(0)->ArgName("cell");
BENCHMARK(BM_ShowFillShade)->Arg(8)->Arg(12)->ArgName("cell");
BENCHMARK(BM_PlainFillShade)->Arg(8)->Arg(12)->ArgName("cell");

// One frame mixed through a 64 KiB table, as the coaster does every frame.
struct BlendFrames {
  std::vector<uint8_t> destination = std::vector<uint8_t>(320 * 200), source = std::vector<uint8_t>(320 * 200);
  std::vector<uint8_t> table = std::vector<uint8_t>(65536);
  BlendFrames() {
    uint32_t seed = 5;
    for (auto& b : destination) b = uint8_t(lcg(seed));
    for (auto& b : source) b = uint8_t(lcg(seed));
    for (auto& b : table) b = uint8_t(lcg(seed));
  }
};

void BM_ShowBlendFrame(benchmark::State& state) {
  static BlendFrames f;
  frame_size = int32_t(f.destination.size());
  for (auto _ : state) {
    blend_frame(f.destination.data(), f.source.data(), f.table.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShowBlendFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainBlendFrame(benchmark::State& state) {
  target();
  static BlendFrames f;
  for (auto _ : state) {
    uint8_t* destination = f.destination.data();
    const uint8_t* source = f.source.data();
    for (size_t p = 0; p < f.destination.size(); ++p) destination[p] = f.table[size_t(source[p] << 8 | destination[p])];
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainBlendFrame)->Unit(benchmark::kMicrosecond);

// The same 1,000 cells as cell:8, each drawn as a pair by fill_cell_textured,
// which is how the wobbler draws them; the ratio to cell:8 is its gain.
void BM_FillCell(benchmark::State& state) {
  const std::vector<ScreenTriangle> triangles = make_triangles(Set::cells);
  const int64_t pixels = int64_t(triangles.size() / 2) * 64;
  auto corner = [](const ScreenVertex& v) { return TexelCorner{v.u, v.v}; };
  for (auto _ : state) {
    for (size_t k = 0; k < triangles.size(); k += 2) {
      const ScreenTriangle& a = triangles[k];
      fill_cell_textured(a.vertex[0].x, a.vertex[0].y, corner(a.vertex[0]), corner(a.vertex[1]),
                         corner(a.vertex[2]), corner(triangles[k + 1].vertex[1]), a.texture);
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] =
      benchmark::Counter(double(pixels) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillCell);

// One frame of each run: the mapping at a time well inside the run, then the grid.
void BM_WobblerFrame(benchmark::State& state) {
  static bool ready = [] {
    wobbler_init();
    return true;
  }();
  (void)ready;
  Target& t = target();
  void (*map)() = state.range(0) == 1   ? wobble_map_swirl
                  : state.range(0) == 2 ? wobble_map_wave
                                        : wobble_map_pulse;
  uint32_t ticks = 300;
  for (auto _ : state) {
    wobble_time = float(ticks * 0.01);
    wobble_time2 = float(ticks * 0.003);
    map();
    wobbler_draw_grid(t.texture.data());
    benchmark::ClobberMemory();
    ticks = ticks == 900 ? 300 : ticks + 1;
  }
}
BENCHMARK(BM_WobblerFrame)->Arg(1)->Arg(2)->Arg(3)->ArgName("run")->Unit(benchmark::kMicrosecond);

// The two halves of a frame apart.
void BM_WobblerMapping(benchmark::State& state) {
  wobbler_init();
  void (*map)() = state.range(0) == 1   ? wobble_map_swirl
                  : state.range(0) == 2 ? wobble_map_wave
                                        : wobble_map_pulse;
  uint32_t ticks = 300;
  for (auto _ : state) {
    wobble_time = float(ticks * 0.01);
    wobble_time2 = float(ticks * 0.003);
    map();
    benchmark::ClobberMemory();
    ticks = ticks == 900 ? 300 : ticks + 1;
  }
}
BENCHMARK(BM_WobblerMapping)->Arg(1)->Arg(2)->Arg(3)->ArgName("run")->Unit(benchmark::kMicrosecond);

void BM_WobblerGrid(benchmark::State& state) {
  wobbler_init();
  wobble_time = 3.0f;
  wobble_time2 = 0.9f;
  wobble_map_swirl();
  Target& t = target();
  for (auto _ : state) {
    wobbler_draw_grid(t.texture.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WobblerGrid)->Unit(benchmark::kMicrosecond);

// The least any filler pays per pixel on this machine.
void BM_PlainTexelLoop(benchmark::State& state) {
  Target& t = target();
  uint16_t start = 0;
  for (auto _ : state) {
    uint16_t u = start, v = 0;
    const uint8_t* texture = t.texture.data();
    uint8_t* p = t.frame.data();
    for (size_t k = 0; k < t.frame.size(); ++k) {
      p[k] = texture[(v & 0xFF00) | u >> 8];
      u = uint16_t(u + 300);
      v = uint16_t(v + 7);
    }
    benchmark::ClobberMemory();
    ++start;
  }
  state.counters["pixels/s"] =
      benchmark::Counter(double(t.frame.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainTexelLoop);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter("Plain", "plain / show", "Show");
  return run_paired_benchmarks(argc, argv, reporter);
}
