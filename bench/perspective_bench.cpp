// The perspective span drivers' fill rate against the affine filler on the
// same large triangles: corners anywhere in the picture, 100 to 300 pixels
// across, the same texels at the corners. BM_OursLarge draws them through
// setup_perspective_triangle at depth 1 everywhere (so the mapping is the
// affine one), BM_OursReceding with the corners at depths 1 to 3; both
// against BM_AffineLarge / BM_AffineReceding, fill_triangle_textured on the
// same integer corners and texels (the goal: at least 0.8 of its rate).
// BM_BlendLarge is the blended driver on the depth-1 triangles. The Small
// set is the same on faces 4 to 40 pixels across at depths 1 to 3, the size
// of most of the show's faces (spans of a few to a few tens of pixels);
// BM_BlendSmall and BM_LitSmall draw them through the blended and lit
// variants, and BM_PairSmall through both of the shadows' passes at once
// (the opaque then the lit variant, as BM_OursSmall and BM_LitSmall one
// after the other draw them). Each prints pixels per second, and the ratio lines give the
// affine filler's time over the perspective one's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "raster/fillers.h"
#include "raster/perspective.h"
#include "tests/lcg.h"
#include "video/video.h"

namespace {

struct Target {
  std::vector<uint8_t> frame = std::vector<uint8_t>(320 * 200);
  std::vector<uint8_t> texture = std::vector<uint8_t>(65536);
  std::vector<uint8_t> table = std::vector<uint8_t>(65536);
  Target() {
    uint32_t seed = 3;
    for (auto& t : texture) t = uint8_t(lcg(seed));
    for (auto& t : table) t = uint8_t(lcg(seed));
    screen_width = 320;
    screen_height = 200;
    set_draw_target(320, 200, frame.data(), nullptr);
  }
};

Target& target() {
  static Target t;
  return t;
}

struct Piece {
  ScreenTriangle affine;
  ClipVertex corner[3];
};

// 64 faces 100 to 300 pixels across with texel coordinates of -1000..1000,
// as the affine filler's benchmark makes them, but inside the picture; or
// (small) 4096 faces with corners up to 20 pixels either side of a point.
std::vector<Piece> make_faces(bool receding, bool small = false) {
  std::vector<Piece> out;
  uint32_t seed = 99;
  auto coordinate = [&] { return int16_t(int(lcg(seed) % 2000) - 1000); };
  for (int n = 0; n < (small ? 4096 : 64); ++n) {
    Piece f{{target().texture.data(), {}}, {}};
    const int cx = small ? int(lcg(seed) % 320) : 0, cy = small ? int(lcg(seed) % 200) : 0;
    for (int k = 0; k < 3; ++k) {
      ScreenVertex& v = f.affine.vertex[k];
      if (small)
        v = {int16_t(std::clamp(cx + int(lcg(seed) % 41) - 20, 0, 319)),
             int16_t(std::clamp(cy + int(lcg(seed) % 41) - 20, 0, 199)), coordinate(), coordinate()};
      else
        v = {int16_t(lcg(seed) % 320), int16_t(std::clamp(int(lcg(seed) % 300) - 50, 0, 199)), coordinate(),
             coordinate()};
      const float z = receding ? 1.0f + float(lcg(seed) % 2001) / 1000.0f : 1.0f;
      ClipVertex& c = f.corner[k];
      c.camera_position = {v.x + 0.5f, v.y + 0.5f, 1.0f / z};
      c.u = (v.u + 0.5f) / z;  // the affine filler's texel centres
      c.v = (v.v + 0.5f) / z;
    }
    out.push_back(f);
  }
  return out;
}

void draw_perspective(const std::vector<Piece>& faces, PerspectiveVariant variant, const uint8_t* texture) {
  PerspectiveFace& p = perspective_face(variant);
  p.setup.texture = texture;
  p.setup.mix_table = target().table.data();
  for (const Piece& f : faces) {
    p.gradients_ready = 0;
    setup_perspective_triangle(f.corner[0], f.corner[1], f.corner[2], variant);
  }
}

// Pixels a set of faces covers, each counted on a blank frame.
template <class Draw>
int64_t pixels_of(const std::vector<Piece>& faces, Draw draw) {
  Target& t = target();
  int64_t pixels = 0;
  for (const Piece& f : faces) {
    std::fill(t.frame.begin(), t.frame.end(), 0);
    draw(std::vector<Piece>{f});
    pixels += std::count(t.frame.begin(), t.frame.end(), 1);
  }
  return pixels;
}

void rate(benchmark::State& state, int64_t pixels) {
  state.counters["pixels/s"] =
      benchmark::Counter(double(pixels) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void affine(benchmark::State& state, bool receding, bool small = false) {
  const std::vector<Piece> faces = make_faces(receding, small);
  const std::vector<uint8_t> ones(65536, 1);
  const int64_t pixels = pixels_of(faces, [&](const std::vector<Piece>& one) {
    ScreenTriangle t = one[0].affine;
    t.texture = ones.data();
    fill_triangle_textured(t);
  });
  for (auto _ : state) {
    for (const Piece& f : faces) fill_triangle_textured(f.affine);
    benchmark::ClobberMemory();
  }
  rate(state, pixels);
}

void perspective(benchmark::State& state, bool receding, PerspectiveVariant variant, bool small = false) {
  const std::vector<Piece> faces = make_faces(receding, small);
  const std::vector<uint8_t> ones(65536, 1);
  const int64_t pixels = pixels_of(faces, [&](const std::vector<Piece>& one) {
    draw_perspective(one, PerspectiveVariant::opaque, ones.data());
  });
  for (auto _ : state) {
    draw_perspective(faces, variant, target().texture.data());
    benchmark::ClobberMemory();
  }
  rate(state, pixels);
}

// Both passes of the small faces in one set-up and one fill: the base with
// the texture, the light with the mix table and texel coordinates of their
// own (the same corners, u and v exchanged).
void BM_PairSmall(benchmark::State& state) {
  std::vector<Piece> faces = make_faces(true, true);
  std::vector<Piece> light = faces;
  for (Piece& f : light)
    for (ClipVertex& c : f.corner) std::swap(c.u, c.v);
  const std::vector<uint8_t> ones(65536, 1);
  const int64_t pixels = pixels_of(faces, [&](const std::vector<Piece>& one) {
    draw_perspective(one, PerspectiveVariant::opaque, ones.data());
  });
  perspective_front.setup.texture = target().texture.data();
  perspective_front.setup.mix_table = nullptr;
  perspective_light.setup.texture = target().texture.data();
  perspective_light.setup.mix_table = target().table.data();
  for (auto _ : state) {
    for (size_t i = 0; i < faces.size(); ++i) {
      const ClipVertex* const base[3] = {&faces[i].corner[0], &faces[i].corner[1], &faces[i].corner[2]};
      const ClipVertex* const lit[3] = {&light[i].corner[0], &light[i].corner[1], &light[i].corner[2]};
      perspective_front.gradients_ready = 0;
      perspective_light.gradients_ready = 0;
      setup_perspective_pair(base, lit, perspective_front, perspective_light);
    }
    benchmark::ClobberMemory();
  }
  rate(state, pixels);
}

void BM_AffineLarge(benchmark::State& state) { affine(state, false); }
void BM_OursLarge(benchmark::State& state) { perspective(state, false, PerspectiveVariant::opaque); }
void BM_AffineReceding(benchmark::State& state) { affine(state, true); }
void BM_OursReceding(benchmark::State& state) { perspective(state, true, PerspectiveVariant::opaque); }
// Counted with the opaque driver's spans, a pixel a row more than it draws.
void BM_BlendLarge(benchmark::State& state) { perspective(state, false, PerspectiveVariant::blend); }
void BM_AffineSmall(benchmark::State& state) { affine(state, true, true); }
void BM_OursSmall(benchmark::State& state) { perspective(state, true, PerspectiveVariant::opaque, true); }
void BM_BlendSmall(benchmark::State& state) { perspective(state, true, PerspectiveVariant::blend, true); }
void BM_LitSmall(benchmark::State& state) { perspective(state, true, PerspectiveVariant::lit, true); }
BENCHMARK(BM_AffineLarge);
BENCHMARK(BM_OursLarge);
BENCHMARK(BM_AffineReceding);
BENCHMARK(BM_OursReceding);
BENCHMARK(BM_BlendLarge);
BENCHMARK(BM_AffineSmall);
BENCHMARK(BM_OursSmall);
BENCHMARK(BM_BlendSmall);
BENCHMARK(BM_LitSmall);
BENCHMARK(BM_PairSmall);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter("Affine", "affine / perspective");
  return run_paired_benchmarks(argc, argv, reporter);
}
