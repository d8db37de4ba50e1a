// The content tool's music: synthesising the instruments, composing the song
// and writing the module happen at every build, so they must stay quick; the
// full render through libxmp is what the music test pays.

#include <benchmark/benchmark.h>
#include <xmp.h>

#include <vector>

#include "content/kit/xm_writer.h"
#include "content/music/instruments.h"
#include "content/music/song.h"

namespace {

void BM_SynthesiseInstruments(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(song_instruments());
}
BENCHMARK(BM_SynthesiseInstruments)->Unit(benchmark::kMillisecond);

void BM_BuildAndWriteSong(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> file = write_xm(build_song().module);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildAndWriteSong)->Unit(benchmark::kMillisecond);

void BM_WriteXm(benchmark::State& state) {
  const XmModule m = build_song().module;
  for (auto _ : state) benchmark::DoNotOptimize(write_xm(m));
}
BENCHMARK(BM_WriteXm)->Unit(benchmark::kMillisecond);

// One pass of the whole song at 44.1 kHz, as the show's player mixes it.
void BM_RenderSongWithLibxmp(benchmark::State& state) {
  const std::vector<uint8_t> file = write_xm(build_song().module);
  double seconds_of_music = 0.0;
  for (auto _ : state) {
    xmp_context ctx = xmp_create_context();
    xmp_load_module_from_memory(ctx, file.data(), static_cast<long>(file.size()));
    xmp_start_player(ctx, 44100, 0);
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_set_player(ctx, XMP_PLAYER_MIX, 70);
    xmp_frame_info fi{};
    long frames = 0;
    while (xmp_play_frame(ctx) == 0) {
      xmp_get_frame_info(ctx, &fi);
      if (fi.loop_count > 0) break;
      frames += fi.buffer_size / 4;
    }
    seconds_of_music = static_cast<double>(frames) / 44100.0;
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
  state.counters["music_seconds"] = seconds_of_music;
}
BENCHMARK(BM_RenderSongWithLibxmp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
