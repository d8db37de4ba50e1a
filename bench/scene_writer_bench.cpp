// The content tool's 3DS writer against lib3ds writing the same scene in the
// same run: the large sample scene (about 5,000 faces, an animated hierarchy
// and a moving camera) and the minimal one, both into memory. lib3ds writes
// the scene it read from the writer's own file. Building the large scene with
// the modelling kit is timed on its own. The ratios lib3ds time / writer time
// follow the table: above 1 the writer is faster.

#include <benchmark/benchmark.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "content/kit/scene_writer.h"
#include "content/samples/scene_samples.h"

namespace {

const SceneSample& sample(int which) {
  static const std::vector<SceneSample> samples = {minimal_scene(), large_scene()};
  return samples.at(size_t(which));
}

// lib3ds seeks back to fill in chunk lengths, so this is a file in memory.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  long at = 0;
};
Lib3dsBool memory_error(void*) { return LIB3DS_FALSE; }
long memory_seek(void* self, long offset, Lib3dsIoSeek origin) {
  auto* f = static_cast<MemoryFile*>(self);
  const long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? f->at : long(f->bytes.size());
  f->at = base + offset;
  return 0;
}
long memory_tell(void* self) { return static_cast<MemoryFile*>(self)->at; }
size_t memory_read(void*, void*, size_t) { return 0; }
size_t memory_write(void* self, const void* buffer, size_t size) {
  auto* f = static_cast<MemoryFile*>(self);
  if (f->bytes.size() < size_t(f->at) + size) f->bytes.resize(size_t(f->at) + size);
  std::memcpy(f->bytes.data() + f->at, buffer, size);
  f->at += long(size);
  return size;
}

Lib3dsFile* load_with_lib3ds(const SceneSample& s) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("scene_writer_bench_" + s.name + ".3ds")).string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
  Lib3dsFile* f = lib3ds_file_load(path.c_str());
  std::filesystem::remove(path);
  return f;
}

void BM_OursWrite(benchmark::State& state) {
  const SceneSample& s = sample(int(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> b = write_3ds(s.description);
    bytes = b.size();
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Lib3dsWrite(benchmark::State& state) {
  const SceneSample& s = sample(int(state.range(0)));
  Lib3dsFile* file = load_with_lib3ds(s);
  if (!file) {
    state.SkipWithError("lib3ds cannot read the sample");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    MemoryFile out;
    out.bytes.reserve(s.bytes.size() * 2);
    Lib3dsIo* io = lib3ds_io_new(&out, memory_error, memory_seek, memory_tell, memory_read, memory_write);
    if (!lib3ds_file_write(file, io)) state.SkipWithError("lib3ds cannot write the sample");
    lib3ds_io_free(io);
    bytes = out.bytes.size();
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.counters["bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  lib3ds_file_free(file);
}

void BM_BuildLargeScene(benchmark::State& state) {
  for (auto _ : state) {
    SceneSample s = large_scene();
    benchmark::DoNotOptimize(s.bytes.data());
  }
}

BENCHMARK(BM_OursWrite)->Arg(0)->ArgName("minimal");
BENCHMARK(BM_Lib3dsWrite)->Arg(0)->ArgName("minimal");
BENCHMARK(BM_OursWrite)->Arg(1)->ArgName("large")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lib3dsWrite)->Arg(1)->ArgName("large")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildLargeScene)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter("Lib3ds", "lib3ds / writer");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
