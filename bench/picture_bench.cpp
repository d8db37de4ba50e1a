// The picture loader against giflib on the same GIFs in the same run: the
// show's two picture sizes, 320 x 200 (backgrounds) and 256 x 256 (textures),
// smooth gradients with noise in 256 colours as giflib writes them, and the
// show's own loader picture and third wobbler picture. Both read
// from memory (load_image_from_memory, DGifOpen + DGifSlurp) and from a data
// file (load_image, DGifOpenFileName + DGifSlurp). The ratios giflib time /
// loader time follow the table: above 1 the loader is faster.

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/picture.h"
#include "bench/ratio_reporter.h"
#include "platform/platform.h"
#include "tests/picture_files.h"

namespace {

// Times the loader and giflib decoding the same GIF bytes, from memory and from disk. The first
// call of pictures() prepares four pictures and writes them to a temporary data directory; each
// benchmark picks one by its index there. main makes that call before the runs, so the preparation
// is not timed, and removes the directory after them. A picture whose file could not be read stays
// empty, and its benchmarks skip themselves.
Bytes read_file(const std::string& path) {
  Bytes bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
  }
  return bytes;
}

struct BenchPicture {
  const char* name;
  int width, height;
  Bytes file;
  std::string dos_name;  // in the data directory
  std::string path;
};

// Built once, on the first call. The order of the list matters: the numbers in the
// BENCHMARK_CAPTURE lines are positions in it.
std::vector<BenchPicture>& pictures() {
  static std::vector<BenchPicture> all = [] {
    std::vector<BenchPicture> p = {{"320x200", 320, 200, {}, {}, {}},
                                   {"256x256", 256, 256, {}, {}, {}},
                                   {"loading", 320, 200, {}, {}, {}},
                                   {"2dtest3", 256, 256, {}, {}, {}}};
    // The show's own pictures, as the build wrote them beside this program.
    const std::string show_data = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char dir[] = "/tmp/zds_picture_bench_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::filesystem::create_directory(std::string(dir) + "/textures");
    platform_set_data_dir(dir);
    for (BenchPicture& b : p) {
      const bool show_picture = std::string(b.name) == "loading" || std::string(b.name) == "2dtest3";
      b.file = show_picture ? read_file(show_data + "/textures/" + b.name + ".gif")
                            : giflib_write(make_picture(b.width, b.height, 256, PictureKind::gradient, 7));
      // The names stay blank as well, so a benchmark must test file.empty() before it uses them.
      if (b.file.empty()) continue;  // not built
      // Two names for one file: load_image gets this one, relative to the data directory, and
      // giflib the full path below.
      b.dos_name = std::string("textures\\") + b.name + ".gif";
      b.path = std::string(dir) + "/textures/" + b.name + ".gif";
      std::FILE* f = std::fopen(b.path.c_str(), "wb");
      // A short write aborts too, since a cut file would make the file benchmarks decode something
      // other than the memory ones.
      if (!f || std::fwrite(b.file.data(), 1, b.file.size(), f) != b.file.size()) std::abort();
      std::fclose(f);
    }
    return p;
  }();
  return all;
}

// The position never passes the end of the file, so the subtraction in read_memory cannot wrap.
struct MemoryReader {
  const Bytes* file;
  size_t at;
};

// giflib's read callback. Near the end it gives what is left: asked for 100 bytes with 30
// remaining it returns 30, and 0 after that.
int read_memory(GifFileType* gif, GifByteType* out, int size) {
  auto* in = static_cast<MemoryReader*>(gif->UserData);
  size_t n = std::min(size_t(size), in->file->size() - in->at);
  std::memcpy(out, in->file->data() + in->at, n);
  in->at += n;
  return int(n);
}

// Decodes the whole picture and closes the handle, so the caller must not use gif afterwards.
// Opening, decoding and closing all fall inside the timed loop.
void giflib_slurp(GifFileType* gif, benchmark::State& state) {
  int error = 0;
  if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib refused the picture");
  if (gif) benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
  DGifCloseFile(gif, &error);
}

void BM_OursMemory(benchmark::State& state, int which) {
  const BenchPicture& b = pictures()[size_t(which)];
  if (b.file.empty()) return state.SkipWithError("the show's picture is not built beside the benchmark");
  // Allocated once, outside the timing; the loader overwrites the same buffer at each iteration.
  std::vector<uint8_t> pixels(size_t(b.width) * size_t(b.height));
  for (auto _ : state) {
    load_image_from_memory(b.name, b.file.data(), b.file.size(), pixels.data(), pixels.size(), false, nullptr,
                           nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  // Items are pixels: 64,000 an iteration for a 320 x 200 picture.
  state.SetItemsProcessed(int64_t(state.iterations()) * b.width * b.height);
}

void BM_GiflibMemory(benchmark::State& state, int which) {
  const BenchPicture& b = pictures()[size_t(which)];
  if (b.file.empty()) return state.SkipWithError("the show's picture is not built beside the benchmark");
  for (auto _ : state) {
    // A new reader for each pass, as the last one was left further on in the file.
    MemoryReader in{&b.file, 0};
    int error = 0;
    giflib_slurp(DGifOpen(&in, read_memory, &error), state);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * b.width * b.height);
}

void BM_OursFile(benchmark::State& state, int which) {
  const BenchPicture& b = pictures()[size_t(which)];
  if (b.file.empty()) return state.SkipWithError("the show's picture is not built beside the benchmark");
  std::vector<uint8_t> pixels(size_t(b.width) * size_t(b.height));
  for (auto _ : state) {
    load_image(b.dos_name.c_str(), pixels.data(), pixels.size(), false, nullptr, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * b.width * b.height);
}

void BM_GiflibFile(benchmark::State& state, int which) {
  const BenchPicture& b = pictures()[size_t(which)];
  if (b.file.empty()) return state.SkipWithError("the show's picture is not built beside the benchmark");
  for (auto _ : state) {
    int error = 0;
    giflib_slurp(DGifOpenFileName(b.path.c_str(), &error), state);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * b.width * b.height);
}

// RatioReporter finds the peer by putting "Giflib" in place of "Ours" in the name, so both lines
// of a pair need the same ending and the same index.
BENCHMARK_CAPTURE(BM_OursMemory, 320x200, 0);
BENCHMARK_CAPTURE(BM_GiflibMemory, 320x200, 0);
BENCHMARK_CAPTURE(BM_OursMemory, 256x256, 1);
BENCHMARK_CAPTURE(BM_GiflibMemory, 256x256, 1);
BENCHMARK_CAPTURE(BM_OursFile, 320x200, 0);
BENCHMARK_CAPTURE(BM_GiflibFile, 320x200, 0);
BENCHMARK_CAPTURE(BM_OursFile, 256x256, 1);
BENCHMARK_CAPTURE(BM_GiflibFile, 256x256, 1);
BENCHMARK_CAPTURE(BM_OursMemory, loading, 2);
BENCHMARK_CAPTURE(BM_GiflibMemory, loading, 2);
BENCHMARK_CAPTURE(BM_OursMemory, 2dtest3, 3);
BENCHMARK_CAPTURE(BM_GiflibMemory, 2dtest3, 3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Leaves before pictures() has made its directory, so there is nothing to remove on this path.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  pictures();
  RatioReporter reporter("Giflib", "giflib / loader");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The directory that pictures() set; it must outlast the runs, because the file benchmarks open
  // their pictures at each iteration.
  std::filesystem::remove_all(platform_data_dir());
  return 0;
}
