// Two yardsticks for the cost of one of the show's frames, measured in the
// same run as the frames themselves (this machine is shared and noisy, so
// the ratios are the figures that hold):
// - BM_BareWrite: one bare 64,000-byte write of a whole picture;
// - BM_Gather: a plain gather of 64,000 texels, one per pixel, stepping
//   8.8 texture coordinates along each row of a 256 x 256 texture, the
//   least a texture filler can do for a full picture.
// FrameCostReporter prints, for every other benchmark of the run, its median
// over each yardstick's median.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"

namespace frame_peers {

constexpr int width = 320, height = 200;

struct Buffers {
  alignas(64) uint8_t picture[width * height];
  alignas(65536) uint8_t texture[65536];
  Buffers() {
    for (int i = 0; i < 65536; ++i) texture[i] = uint8_t(i * 7 + (i >> 8) * 13);
  }
};

inline Buffers& buffers() {
  static Buffers* b = new Buffers;  // 64 KiB-aligned: from the heap, not the stack
  return *b;
}

}  // namespace frame_peers

inline void BM_BareWrite(benchmark::State& state) {
  uint8_t* const picture = frame_peers::buffers().picture;
  uint8_t value = 0;
  for (auto _ : state) {
    std::memset(picture, value++, sizeof frame_peers::Buffers::picture);
    benchmark::ClobberMemory();
  }
}

inline void BM_Gather(benchmark::State& state) {
  frame_peers::Buffers& b = frame_peers::buffers();
  uint16_t start = 0;
  for (auto _ : state) {
    uint8_t* p = b.picture;
    for (int y = 0; y < frame_peers::height; ++y) {
      // 8.8 coordinates, a slanted walk so that rows do not repeat.
      uint16_t u = uint16_t(start + y * 37), v = uint16_t(y * 211);
      for (int x = 0; x < frame_peers::width; ++x) {
        *p++ = b.texture[(v & 0xFF00) | (u >> 8)];
        u = uint16_t(u + 0x0123);
        v = uint16_t(v + 0x0087);
      }
    }
    start = uint16_t(start + 0x0101);
    benchmark::ClobberMemory();
  }
}

class FrameCostReporter : public MedianReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto bare = times_.find("BM_BareWrite"), gather = times_.find("BM_Gather");
    if (bare == times_.end() || gather == times_.end()) return;
    std::printf("%-28s %12s %14s %14s\n", "frame", "median us", "/ bare write", "/ gather");
    for (const auto& [name, time] : times_) {
      if (name == "BM_BareWrite" || name == "BM_Gather") continue;
      const char* shown = name.c_str() + (name.rfind("BM_", 0) == 0 ? 3 : 0);
      std::printf("%-28s %12.1f %14.1f %14.2f\n", shown, time, time / bare->second, time / gather->second);
    }
    std::printf("%-28s %14.1f\n", "gather / bare write", gather->second / bare->second);
  }
};

// Run bare, the frames and the yardsticks are measured as short repetitions
// in random order, so that a burst of work elsewhere on the machine falls on
// all of them alike.
inline int run_frame_benchmarks(int argc, char** argv) {
  benchmark::RegisterBenchmark("BM_BareWrite", BM_BareWrite)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Gather", BM_Gather)->Unit(benchmark::kMicrosecond);
  FrameCostReporter reporter;
  return run_paired_benchmarks(argc, argv, reporter);
}
