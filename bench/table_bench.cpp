// The colour-mixing tables on a palette of smooth ramps, as the scenes have:
// each builder, and the exhaustive search the fast one must agree with.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "assets/picture.h"
#include "video/colour_table.h"

namespace {

void ramp_palette() {
  const int hues[8][3] = {{63, 20, 10}, {10, 40, 63}, {50, 63, 20}, {63, 63, 63},
                          {63, 50, 10}, {40, 10, 63}, {10, 63, 50}, {63, 30, 40}};
  for (int k = 0; k < 256; ++k) {
    const int* h = hues[k / 32];
    const int level = k % 32;
    for (int c = 0; c < 3; ++c) loaded_palette[3 * k + c] = uint8_t(h[c] * level / 31);
  }
}

template <void (*Build)(ColourTable)>
void BM_Table(benchmark::State& state) {
  ramp_palette();
  std::vector<uint8_t> table(65536);
  for (auto _ : state) {
    Build(table.data());
    benchmark::DoNotOptimize(table.data());
  }
}

void weighted(ColourTable table) { build_weighted_table(0.15f, 0.85f, table); }

// The additive table with one full 256-entry search per pair, no memory.
void additive_exhaustive(ColourTable table) {
  for (int i = 0; i < 256; ++i)
    for (int j = i; j < 256; ++j) {
      const uint8_t* p = loaded_palette + 3 * i;
      const uint8_t* q = loaded_palette + 3 * j;
      auto add = [](int x, int y) { return x + y < 63 ? x + y : 63; };
      table[i * 256 + j] = table[j * 256 + i] =
          nearest_colour_exhaustive(loaded_palette, add(p[0], q[0]), add(p[1], q[1]), add(p[2], q[2]));
    }
}

BENCHMARK(BM_Table<build_additive_table>)->Name("additive")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table<build_average_table>)->Name("average")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table<weighted>)->Name("weighted_15_85")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table<additive_exhaustive>)
    ->Name("additive_exhaustive_reference")
    ->Unit(benchmark::kMillisecond);

}  // namespace
