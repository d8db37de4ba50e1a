// The scene reader against lib3ds 1.3 on the same scene in the same run: the
// content tool's large sample (about 5,000 faces, an animated hierarchy and a
// moving camera). Both read from memory (read_scene; lib3ds_file_read through
// a memory Lib3dsIo) and from the same data file (platform_read_data and
// read_scene, as load_scene does; lib3ds_file_load). The reader's time
// includes its post-processing (local frames, normals); textures are skipped.
// The ratios lib3ds time / reader time follow the table: above 1 the reader
// is faster.

#include <benchmark/benchmark.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "content/samples/scene_samples.h"
#include "engine/scene_file.h"
#include "platform/platform.h"

namespace {

// Shared input of the four benchmarks: the memory pair reads the bytes in file, the reader's file
// benchmark passes dos_name to platform_read_data, and lib3ds opens path.
struct BenchScene {
  std::vector<uint8_t> file;
  uint32_t faces = 0;
  std::string dos_name = "scenes\\large.3ds";
  std::string path;
};

// The static local runs the set-up on the first call and keeps the result until the program ends.
// Set-up writes the sample into a fresh directory and makes that the data directory; if the
// directory or the write fails, the program aborts.
const BenchScene& bench_scene() {
  static BenchScene b = [] {
    BenchScene s;
    SceneSample large = large_scene();
    s.file = large.bytes;
    for (const MeshDescription& m : large.description.meshes) s.faces += uint32_t(m.faces.size());
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards dir holds
    // the real name.
    char dir[] = "/tmp/zds_scene_bench_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::filesystem::create_directory(std::string(dir) + "/scenes");
    platform_set_data_dir(dir);
    s.path = std::string(dir) + "/scenes/large.3ds";
    std::FILE* f = std::fopen(s.path.c_str(), "wb");
    if (!f || std::fwrite(s.file.data(), 1, s.file.size(), f) != s.file.size()) std::abort();
    std::fclose(f);
    return s;
  }();
  return b;
}

struct MemoryIo {
  const std::vector<uint8_t>* file;
  long at;
};

Lib3dsBool io_error(void*) { return LIB3DS_FALSE; }
// Works out the target from the start, the current position or the end, and refuses one outside
// 0..size without moving. At 90 in 100 bytes, 20 forward gives 110, so it returns -1 and stays at
// 90. That bound keeps the subtraction in io_read from wrapping.
long io_seek(void* self, long offset, Lib3dsIoSeek origin) {
  auto* io = static_cast<MemoryIo*>(self);
  const long size = long(io->file->size());
  long to = origin == LIB3DS_SEEK_SET ? offset : origin == LIB3DS_SEEK_CUR ? io->at + offset : size + offset;
  if (to < 0 || to > size) return -1;
  io->at = to;
  return 0;
}
long io_tell(void* self) { return static_cast<MemoryIo*>(self)->at; }
// Copies at most what is left: at 90 in 100 bytes, a request for 20 copies and returns 10, and at
// the end it returns 0.
size_t io_read(void* self, void* buffer, size_t size) {
  auto* io = static_cast<MemoryIo*>(self);
  size_t n = std::min(size, io->file->size() - size_t(io->at));
  std::memcpy(buffer, io->file->data() + io->at, n);
  io->at += long(n);
  return n;
}
size_t io_write(void*, const void*, size_t) { return 0; }

// Call after the timing loop, when iterations() is final; items are faces, so the items rate reads
// as faces per second.
void faces_per_second(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * bench_scene().faces);
  state.counters["faces"] = bench_scene().faces;
}

void BM_OursMemory(benchmark::State& state) {
  const BenchScene& b = bench_scene();
  for (auto _ : state) {
    // The scene is destroyed at the end of each pass, so freeing it is timed, as lib3ds_file_free
    // is in the lib3ds benchmarks.
    std::unique_ptr<Scene> scene =
        read_scene("large.3ds", b.file.data(), b.file.size(), 10, SceneTextures::skip);
    benchmark::DoNotOptimize(scene->draw_capacity);
  }
  faces_per_second(state);
}

void BM_Lib3dsMemory(benchmark::State& state) {
  const BenchScene& b = bench_scene();
  for (auto _ : state) {
    // A new cursor each pass; a reused one would start where the last read stopped.
    MemoryIo in{&b.file, 0};
    Lib3dsIo* io = lib3ds_io_new(&in, io_error, io_seek, io_tell, io_read, io_write);
    Lib3dsFile* file = lib3ds_file_new();
    // SkipWithError does not leave the loop body, so both frees below still run.
    if (!lib3ds_file_read(file, io)) state.SkipWithError("lib3ds refused the scene");
    benchmark::DoNotOptimize(file->meshes);
    lib3ds_file_free(file);
    lib3ds_io_free(io);
  }
  faces_per_second(state);
}

void BM_OursFile(benchmark::State& state) {
  const BenchScene& b = bench_scene();
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    if (!platform_read_data(b.dos_name.c_str(), bytes)) state.SkipWithError("cannot read the scene");
    std::unique_ptr<Scene> scene =
        read_scene(b.dos_name.c_str(), bytes.data(), bytes.size(), 10, SceneTextures::skip);
    benchmark::DoNotOptimize(scene->draw_capacity);
  }
  faces_per_second(state);
}

void BM_Lib3dsFile(benchmark::State& state) {
  const BenchScene& b = bench_scene();
  for (auto _ : state) {
    Lib3dsFile* file = lib3ds_file_load(b.path.c_str());
    if (!file) state.SkipWithError("lib3ds refused the scene");
    benchmark::DoNotOptimize(file);
    lib3ds_file_free(file);
  }
  faces_per_second(state);
}

BENCHMARK(BM_OursMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lib3dsMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lib3dsFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Builds the scene outside the timings. It must also run when a filter selects no benchmark,
  // because the clean-up below deletes whatever the data directory is by then.
  bench_scene();
  RatioReporter reporter("Lib3ds", "lib3ds / reader");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(platform_data_dir());
  return 0;
}
