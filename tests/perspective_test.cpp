// The perspective set-up and span drivers: which rows and pixels a triangle
// covers in each variant, the 16-pixel blocks, texels against an exact
// divide per pixel, the degenerate pieces, the gradients shared by the
// pieces of a face, and any triangle inside the picture staying inside it.

#include "raster/perspective.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/fillers.h"
#include "tests/lcg.h"
#include "tests/plain_perspective.h"
#include "video/video.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr size_t kGuard = 4096;
constexpr uint8_t kBackground = 0, kCanary = 0xA5;

float unit(uint32_t& seed) { return float(lcg(seed)) / 32768.0f; }

// A projected corner: biased screen position, depth z, texel (u, v).
ClipVertex corner(float x, float y, float z, float u, float v) {
  ClipVertex c{};
  const float w = 1.0f / z;
  c.camera_position = {x, y, w};
  c.u = u * w;
  c.v = v * w;
  return c;
}

using Corners = std::array<ClipVertex, 3>;

// The frame sits inside a larger buffer whose margins must stay untouched;
// textures and tables are exactly 64 KiB, so the sanitizers see any read
// outside them.
class Perspective : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_width = kWidth;
    screen_height = kHeight;
    buffer.assign(kWidth * kHeight + 2 * kGuard, kCanary);
    frame = buffer.data() + kGuard;
    clear();
    set_draw_target(kWidth, kHeight, frame, nullptr);
    columns.resize(65536);
    rows.resize(65536);
    for (int i = 0; i < 65536; ++i) {
      columns[size_t(i)] = uint8_t(i & 0xFF);
      rows[size_t(i)] = uint8_t(i >> 8);
    }
    ones.assign(65536, 1);
    // Entry (texel, pixel) = texel: the blended driver then draws what the opaque one does.
    replace.resize(65536);
    for (int i = 0; i < 65536; ++i) replace[size_t(i)] = uint8_t(i >> 8);
  }
  void TearDown() override {
    for (size_t i = 0; i < kGuard; ++i) {
      ASSERT_EQ(buffer[i], kCanary) << "written before the frame at " << i;
      ASSERT_EQ(buffer[kGuard + kWidth * kHeight + i], kCanary) << "written after the frame at " << i;
    }
  }

  void clear() { std::fill(frame, frame + kWidth * kHeight, kBackground); }
  uint8_t at(int x, int y) const { return frame[y * kWidth + x]; }

  // One new face of one piece through the variant.
  void draw(const Corners& c, PerspectiveVariant variant, const uint8_t* texture,
            const uint8_t* mix = nullptr) {
    PerspectiveFace& face = perspective_face(variant);
    face.setup.texture = texture;
    face.setup.mix_table = mix ? mix : replace.data();
    face.gradients_ready = 0;
    setup_perspective_triangle(c[0], c[1], c[2], variant);
  }

  // First and last drawn column of row y, (-1, -1) if none; checks the row is one run.
  std::pair<int, int> span(int y) const {
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x)
      if (at(x, y) != kBackground) {
        if (first < 0) first = x;
        last = x;
      }
    for (int x = first; first >= 0 && x <= last; ++x) EXPECT_NE(at(x, y), kBackground) << x << "," << y;
    return {first, last};
  }
  std::pair<int, int> drawn_rows() const {
    int top = -1, bottom = -1;
    for (int y = 0; y < kHeight; ++y)
      if (span(y).first >= 0) {
        if (top < 0) top = y;
        bottom = y;
      }
    return {top, bottom};
  }

  std::vector<uint8_t> buffer, columns, rows, ones, replace;
  uint8_t* frame = nullptr;
};

// ------------------------------------------------------------- rows and spans

TEST_F(Perspective, RowsOfEachVariantAndTheBlendedSpansEndOnePixelEarlier) {
  struct Case {
    const char* name;
    Corners c;
    int top, bottom_opaque, bottom_blend;
  };
  const Case cases[] = {
      {"rows 10, 15, 30",
       {corner(60.5, 10.5, 2, 0, 0), corner(20.5, 15.5, 3, 40, 0), corner(90.5, 30.5, 4, 0, 40)},
       10,
       30,
       30},
      {"corner right of the long edge",
       {corner(60.5, 10.5, 2, 0, 0), corner(150.5, 15.5, 3, 40, 0), corner(90.5, 30.5, 4, 0, 40)},
       10,
       30,
       30},
      {"flat bottom 10, 30, 30",
       {corner(60.5, 10.5, 2, 0, 0), corner(20.5, 30.5, 3, 40, 0), corner(130.5, 30.5, 1, 0, 40)},
       10,
       30,
       29},
      {"flat top 10, 10, 30",
       {corner(20.5, 10.5, 2, 0, 0), corner(130.5, 10.5, 3, 40, 0), corner(60.5, 30.5, 1, 0, 40)},
       10,
       30,
       30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    draw(c.c, PerspectiveVariant::opaque, ones.data());
    EXPECT_EQ(drawn_rows(), std::pair(c.top, c.bottom_opaque));
    std::vector<std::pair<int, int>> opaque(kHeight);
    for (int y = 0; y < kHeight; ++y) opaque[size_t(y)] = span(y);
    clear();
    draw(c.c, PerspectiveVariant::blend, ones.data());
    // A row of one pixel (a pointed top or bottom) has none left.
    for (int y = 0; y < kHeight; ++y) {
      auto [first, last] = opaque[size_t(y)];
      if (y > c.bottom_blend || first == last)
        EXPECT_EQ(span(y).first, -1) << "row " << y;
      else
        EXPECT_EQ(span(y), std::pair(first, last - 1)) << "row " << y;
    }
  }
}

TEST_F(Perspective, SpansAreDrawnInBlocksOf16FromTheirFirstPixel) {
  // One row from column 10 with w = 1 + n and 256 u·w = 12288 n at boundary
  // n (every 16 pixels): u is 0, 24, 32, 36 texels at the boundaries, so the
  // blocks step 1.5, 0.5 and 0.25 texels a pixel. The last block of a span
  // still takes its steps from the boundary 16 pixels on.
  PerspectiveSetup s{};
  s.texture = columns.data();
  s.mix_table = replace.data();
  s.w_start = 1;
  s.w_step16 = 1;
  s.uw_step16 = 12288;
  s.rows_upper = 1;
  auto expected = [](int k) {
    const int base[3] = {0, 24 * 256, 32 * 256}, step[3] = {384, 128, 64};
    return uint8_t((base[k / 16] + (k % 16) * step[k / 16]) >> 8);
  };
  for (int length : {0, 1, 15, 16, 17, 32, 40}) {
    for (bool blend : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "length " << length << (blend ? " blended" : " opaque"));
      std::fill(frame, frame + kWidth, 200);
      s.left_start = 10;
      s.right_start = 10 + length - 1;
      blend ? fill_spans_perspective_blend(s) : fill_spans_perspective(s);
      for (int x = 0; x < kWidth; ++x) {
        const int k = x - 10;
        EXPECT_EQ(at(x, 0), k >= 0 && k < length ? expected(k) : 200) << "pixel " << k;
      }
    }
  }
}

TEST(PerspectiveSpans, EveryLengthAtEveryPlaceAsThePlainDrivers) {
  // One-row records of 1 to 40 pixels starting at each of 16 alignments, on
  // the first row (spans ending less than 16 bytes in), inside, and on the
  // last row up to the picture's last pixel, with mappings from affine to
  // receding past w = 0, through the opaque driver and the blended one (with
  // a mix table of noise, and with the lit variant's (texel, pixel) ->
  // texel one), onto a noisy frame of exactly the picture's size (so the
  // sanitizers see any access beyond it): frames equal to the plain drivers'.
  constexpr int kW = 320, kH = 200;
  std::vector<uint8_t> texture(65536), noise_table(65536), replace_table(65536);
  uint32_t seed = 7;
  for (auto& t : texture) t = uint8_t(lcg(seed));
  for (auto& t : noise_table) t = uint8_t(lcg(seed));
  for (int i = 0; i < 65536; ++i) replace_table[size_t(i)] = uint8_t(i >> 8);
  std::vector<uint8_t> start(kW * kH);
  for (auto& p : start) p = uint8_t(lcg(seed));
  std::vector<uint8_t> fast(start), plain(start);
  struct Mapping {
    const char* name;
    float w, uw, vw, w_step16, uw_step16, vw_step16;
  };
  const Mapping mappings[] = {
      {"affine", 1, 8192 * 256.0f, 8192 * 256.0f, 0, 16 * 256 * 0.9f, -16 * 256 * 0.4f},
      {"receding", 1, 100 * 256.0f, 50 * 256.0f, -0.35f, 7000, 3000},
      {"past w = 0", 0.5f, 300 * 256.0f, 20 * 256.0f, -0.3f, -9000, 60000},
      {"steep", 0.25f, 1000, 70000, 0.01f, 900000, -400000},
  };
  struct Driver {
    const char* name;
    bool blend;
    const uint8_t* mix;
  };
  const Driver drivers[] = {{"opaque", false, nullptr},
                            {"blend", true, noise_table.data()},
                            {"lit", true, replace_table.data()}};
  for (const Driver& d : drivers) {
    for (const Mapping& m : mappings) {
      for (int length = 1; length <= 40; ++length) {
        std::vector<std::pair<int, int>> places;  // (row, first column)
        for (int x = 0; x < 16; ++x) places.push_back({0, x});
        for (int x = 0; x < 16; ++x) places.push_back({kH / 2, 150 + x});
        for (int x = 0; x < 16; ++x) places.push_back({kH - 1, kW - length - x});
        places.push_back({kH / 2, 0});
        places.push_back({kH / 2, kW - length});
        for (auto [y, x] : places) {
          SCOPED_TRACE(::testing::Message() << d.name << " " << m.name << " length " << length << " at " << x
                                            << "," << y);
          PerspectiveSetup s{};
          s.texture = texture.data();
          s.mix_table = d.mix;
          s.left_start = y * kW + x;
          s.right_start = s.left_start + length - 1;
          s.rows_upper = 1;
          s.w_start = m.w;
          s.uw_start = m.uw;
          s.vw_start = m.vw;
          s.w_step16 = m.w_step16;
          s.uw_step16 = m.uw_step16;
          s.vw_step16 = m.vw_step16;
          set_draw_target(kW, kH, fast.data(), nullptr);
          d.blend ? fill_spans_perspective_blend(s) : fill_spans_perspective(s);
          set_draw_target(kW, kH, plain.data(), nullptr);
          plain_perspective::fill(s, d.blend);
          ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), fast.size()));
        }
      }
    }
  }
  // And whole triangles through each variant into the picture's last rows
  // and its last pixel.
  const PerspectiveVariant variants[] = {PerspectiveVariant::opaque, PerspectiveVariant::blend,
                                         PerspectiveVariant::lit};
  for (PerspectiveVariant variant : variants) {
    int last_pixel_drawn = 0;
    for (int n = 0; n < 200; ++n) {
      fast.back() = plain.back() = uint8_t(n);
      const float x0 = 319.5f - float(n % 40), y0 = 199.5f - float(n % 7);
      const Corners c = {
          corner(x0 - float(n % 23) - 1, 199.5f - float(n % 31) - 1, 1.0f + float(n % 5), 10, 20),
          corner(319.5f, y0, 2, 40 + float(n), 20), corner(x0 - 30, 199.5f, 1.5f, 10, 60)};
      SCOPED_TRACE(::testing::Message() << "variant " << int(variant) << " triangle " << n);
      PerspectiveFace& face = perspective_face(variant);
      face.setup.texture = texture.data();
      face.setup.mix_table = noise_table.data();
      face.setup.rows_upper = face.setup.rows_lower = 0;
      face.gradients_ready = 0;
      screen_width = kW;
      screen_height = kH;
      set_draw_target(kW, kH, fast.data(), nullptr);
      setup_perspective_triangle(c[0], c[1], c[2], variant);
      set_draw_target(kW, kH, plain.data(), nullptr);
      plain_perspective::fill(face.setup, variant != PerspectiveVariant::opaque);
      ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), fast.size()));
      last_pixel_drawn += fast.back() != uint8_t(n);
    }
    // The blended variant leaves a span's last pixel out, so never reaches it.
    if (variant == PerspectiveVariant::blend)
      EXPECT_EQ(last_pixel_drawn, 0);
    else
      EXPECT_GT(last_pixel_drawn, 20);
  }
}

// ------------------------------------------------------------- texels

TEST_F(Perspective, FaceParallelToTheScreenMapsLikeAnAffineTriangle) {
  // One texel a pixel across and down from a vertical left edge: every row
  // shows texture columns 1, 2, 3, ... and row r shows texture row r + 1.
  for (float z : {1.0f, 3.0f, 40.0f}) {
    SCOPED_TRACE(::testing::Message() << "z " << z);
    const Corners c = {corner(40, 20, z, 1.5f, 1.5f), corner(290, 20, z, 251.5f, 1.5f),
                       corner(40, 190, z, 1.5f, 171.5f)};
    for (auto [texture, by_row] : {std::pair{&columns, false}, std::pair{&rows, true}}) {
      clear();
      draw(c, PerspectiveVariant::opaque, texture->data());
      for (int y = 20; y <= 190; ++y) {
        auto [first, last] = span(y);
        ASSERT_EQ(first, 40) << "row " << y;
        for (int x = first; x <= last; ++x) ASSERT_EQ(at(x, y), by_row ? y - 19 : x - 39) << x << "," << y;
      }
    }
  }
}

// Random faces: screen corners anywhere, depths from `near` to `near` x
// `depth_ratio`, texel coordinates about one texel a pixel plus noise
// around an offset like the scene engine's 8192.
Corners random_face(uint32_t& seed, float depth_ratio, float extent) {
  Corners c;
  const float x0 = unit(seed) * 319.5f, y0 = unit(seed) * 199.5f;
  for (auto& k : c) {
    const float x = std::clamp(x0 + (unit(seed) - 0.5f) * extent, 0.0f, 319.5f);
    const float y = std::clamp(y0 + (unit(seed) - 0.5f) * extent, 0.0f, 199.5f);
    const float z = 1.0f + unit(seed) * (depth_ratio - 1.0f);
    k = corner(x, y, z, 8192 + x * z * 0.3f + unit(seed) * 20, 8192 + y * z * 0.3f + unit(seed) * 20);
  }
  return c;
}

// Part of a textured plane in front of the camera, projected as the face
// pipeline does (160 pixels a unit at depth 1): from a point at depth
// 1.5..4 along two edges that turn away from the screen by up to `slope`
// (the depth change over an edge's length), one texture (256 texels) along
// each edge, `density` texels a pixel at the point; the corners random on
// it, inside the picture.
Corners plane_face(uint32_t& seed, float density, float slope) {
  for (;;) {
    const float ox = (unit(seed) - 0.5f) * 2, oy = (unit(seed) - 0.5f) * 2, oz = 1.5f + unit(seed) * 2.5f;
    const float e1[3] = {1, (unit(seed) - 0.5f) * 0.5f, (unit(seed) - 0.5f) * 2 * slope};
    const float e2[3] = {(unit(seed) - 0.5f) * 0.5f, -1, (unit(seed) - 0.5f) * 2 * slope};
    const float size = 256.0f / (density * 160.0f) * oz;
    Corners c;
    bool inside = true;
    for (auto& k : c) {
      const float s = unit(seed), t = unit(seed);
      const float x = ox + (s * e1[0] + t * e2[0]) * size, y = oy + (s * e1[1] + t * e2[1]) * size;
      const float z = oz + (s * e1[2] + t * e2[2]) * size;
      const float sx = x / z * 160 + 160.0f, sy = 100.0f - y / z * 160;
      if (!(z >= 1 && sx >= 0 && sx <= 319.5f && sy >= 0 && sy <= 199.5f)) inside = false;
      k = corner(sx, sy, z, 8192 + s * 256, 8192 + t * 256);
    }
    if (inside) return c;
  }
}

TEST_F(Perspective, TexelsWithinOneTexelOfAnExactDividePerPixel) {
  // The 16-pixel blocks against u·w / w divided at every pixel from the same
  // left-edge values, for faces of the show's kind.
  uint32_t seed = 2024;
  int compared = 0;
  for (int n = 0; n < 400; ++n) {
    const Corners c = plane_face(seed, 1.0f, 0.35f);
    std::vector<uint8_t> by_column(kWidth * kHeight), by_row(kWidth * kHeight);
    clear();
    draw(c, PerspectiveVariant::opaque, columns.data());
    std::copy(frame, frame + kWidth * kHeight, by_column.begin());
    draw(c, PerspectiveVariant::opaque, rows.data());
    std::copy(frame, frame + kWidth * kHeight, by_row.begin());
    const PerspectiveSetup& s = perspective_opaque.setup;
    auto near_texel = [](double exact, uint8_t got) {
      const int d = (int(got) - int(std::floor(exact))) & 0xFF;
      return d <= 1 || d == 255;
    };
    plain_perspective::walk_rows(s, false, [&](const plain_perspective::RowStart& row) {
      for (int32_t k = 0; k < row.count; ++k) {
        const double w = row.w + k * double(s.w_step16) / 16;
        const double u = (row.uw + k * double(s.uw_step16) / 16) / w / 256;
        const double v = (row.vw + k * double(s.vw_step16) / 16) / w / 256;
        const size_t p = size_t(row.first + k);
        ASSERT_TRUE(near_texel(u, by_column[p])) << "face " << n << " pixel " << p << " u " << u << " got "
                                                 << int(by_column[p]) << " k " << k << " of " << row.count;
        ASSERT_TRUE(near_texel(v, by_row[p]))
            << "face " << n << " pixel " << p << " v " << v << " got " << int(by_row[p]);
        ++compared;
      }
    });
  }
  EXPECT_GT(compared, 100000);
}

// ------------------------------------------------------------- pieces

TEST_F(Perspective, DegeneratePiecesDrawNothingAndLeaveTheGradientsUnknown) {
  struct Case {
    const char* name;
    Corners c;
  };
  const Case cases[] = {
      {"two corners round to one pixel",
       {corner(10.2f, 10.3f, 1, 0, 0), corner(10.9f, 10.8f, 1, 5, 0), corner(80.5f, 60.5f, 2, 0, 9)}},
      {"all on one row",
       {corner(10.5, 10.2f, 1, 0, 0), corner(50.5, 10.9f, 1, 5, 0), corner(90.5, 10.5, 2, 0, 9)}},
      {"no area", {corner(10.5, 10.5, 1, 0, 0), corner(20.5, 20.5, 1, 5, 0), corner(40.5, 40.5, 2, 0, 9)}},
  };
  for (const Case& c : cases) {
    for (auto variant : {PerspectiveVariant::opaque, PerspectiveVariant::blend}) {
      clear();
      draw(c.c, variant, ones.data());
      EXPECT_EQ(std::count(frame, frame + kWidth * kHeight, 1), 0) << c.name;
      EXPECT_EQ(perspective_face(variant).gradients_ready, 0) << c.name;
    }
  }
}

// A corner outside the picture (beyond the contract) is taken at the nearest
// pixel inside it, a NaN at 0: the piece covers what the same piece with
// that pixel's corner covers, and nothing outside the frame (TearDown).
TEST_F(Perspective, CornersOutsideThePictureCoverWhatTheirNearestPixelsCover) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    const char* name;
    float x, y;                // the moved corner
    float inside_x, inside_y;  // the pixel it stands for
  };
  const Case cases[] = {
      {"left of column 0", -7.5f, 30.5f, 0.5f, 30.5f},
      {"negative zero", -0.0f, 30.5f, 0.5f, 30.5f},
      {"right of column 319", 512.0f, 30.5f, 319.5f, 30.5f},
      {"between the last column and the edge", 319.75f, 30.5f, 319.5f, 30.5f},
      {"infinitely far right", inf, 30.5f, 319.5f, 30.5f},
      {"above row 0", 60.5f, -40.0f, 60.5f, 0.5f},
      {"below row 199", 60.5f, 260.0f, 60.5f, 199.5f},
      {"x not a number", nan, 30.5f, 0.5f, 30.5f},
      {"y not a number", 60.5f, nan, 60.5f, 0.5f},
  };
  auto piece = [](float x, float y) {
    return Corners{corner(x, y, 1, 0, 0), corner(150.5f, 100.5f, 1, 40, 0), corner(90.5f, 180.5f, 2, 0, 40)};
  };
  for (const Case& c : cases) {
    for (auto variant : {PerspectiveVariant::opaque, PerspectiveVariant::blend}) {
      clear();
      draw(piece(c.inside_x, c.inside_y), variant, ones.data());
      const std::vector<uint8_t> expected(frame, frame + kWidth * kHeight);
      clear();
      draw(piece(c.x, c.y), variant, ones.data());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame)) << c.name;
      EXPECT_GT(std::count(frame, frame + kWidth * kHeight, 1), 500) << c.name;
    }
  }
}

TEST_F(Perspective, PiecesOfOneFaceShareTheFirstPiecesGradients) {
  // A receding face drawn whole, and drawn as two pieces cut at a point P on
  // its edge B-C (both pieces have the face's top corner A). The second
  // piece's own corners carry values off the face's plane: only the top
  // corner and the first piece's gradients may count, and the texture runs
  // on across the cut as in the whole face.
  const ClipVertex a = corner(150.5, 5.5, 1, 8192, 8192), b = corner(20.5, 190.5, 6, 8400, 8192),
                   c = corner(300.5, 170.5, 3, 8192, 8500);
  const float t = 0.4f;
  auto mix = [&](float p, float q) { return p + (q - p) * t; };
  ClipVertex p{};
  p.camera_position = {mix(b.camera_position.x, c.camera_position.x),
                       mix(b.camera_position.y, c.camera_position.y),
                       mix(b.camera_position.z, c.camera_position.z)};
  p.u = mix(b.u, c.u);
  p.v = mix(b.v, c.v);
  for (auto [texture, what] : {std::pair{&columns, "u"}, std::pair{&rows, "v"}}) {
    SCOPED_TRACE(what);
    clear();
    draw({a, b, c}, PerspectiveVariant::opaque, texture->data());
    const std::vector<uint8_t> whole(frame, frame + kWidth * kHeight);
    clear();
    draw({a, b, p}, PerspectiveVariant::opaque, texture->data());
    ASSERT_EQ(perspective_opaque.gradients_ready, 1);
    ClipVertex p_off = p, c_off = c;
    p_off.camera_position.z *= 3;
    c_off.u += 0.02f;
    setup_perspective_triangle(a, p_off, c_off, PerspectiveVariant::opaque);
    // The pieces' rows start from other edges, so a texel may move by one.
    int compared = 0, far_off = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      if ((whole[size_t(i)] == kBackground) || frame[i] == kBackground) continue;
      const int d = (int(frame[i]) - int(whole[size_t(i)])) & 0xFF;
      far_off += d > 1 && d < 255;
      ++compared;
    }
    EXPECT_EQ(far_off, 0);
    EXPECT_GT(compared, 10000);
  }
}

// ------------------------------------------------------------- any triangle

TEST_F(Perspective, SameFramesAsThePlainDriversAndNeverOutsideTheCorners) {
  // Random faces of every size, slivers, corners on the picture's last
  // column and row, faces receding to a thousand times their depth (their
  // last blocks extrapolate w past zero), through both variants onto a noisy
  // frame with a noisy texture and table: the show's drivers and the plain
  // ones must agree byte for byte, and nothing may change outside the
  // corners' rows and columns (nor outside the frame: see TearDown).
  std::vector<uint8_t> noise(65536), table(65536);
  uint32_t seed = 99;
  for (auto& t : noise) t = uint8_t(lcg(seed));
  for (auto& t : table) t = uint8_t(lcg(seed));
  std::vector<uint8_t> want(kWidth * kHeight), before(kWidth * kHeight);
  for (auto& p : want) p = uint8_t(lcg(seed));
  std::copy(want.begin(), want.end(), frame);
  struct Size {
    float extent, depth_ratio;
  };
  const Size sizes[] = {{6, 2}, {40, 4}, {400, 2}, {400, 1000}, {60, 1000}};
  for (const Size& size : sizes) {
    for (int n = 0; n < 1500; ++n) {
      Corners c = random_face(seed, size.depth_ratio, size.extent);
      if (n % 5 == 1) c[n % 3].camera_position.x = 319.5f;
      if (n % 5 == 2) c[n % 3].camera_position.y = 199.5f;
      if (n % 7 == 3) c[1].camera_position.x = c[0].camera_position.x + 0.7f * (n % 2 ? 1 : -1);  // sliver
      for (auto& k : c) k.camera_position.x = std::clamp(k.camera_position.x, 0.0f, 319.5f);
      for (auto variant : {PerspectiveVariant::opaque, PerspectiveVariant::blend}) {
        const bool blend = variant == PerspectiveVariant::blend;
        PerspectiveFace& face = perspective_face(variant);
        face.setup.rows_upper = face.setup.rows_lower = 0;  // stays so if nothing is drawn
        std::copy(frame, frame + kWidth * kHeight, before.begin());
        draw(c, variant, noise.data(), table.data());
        set_draw_target(kWidth, kHeight, want.data(), nullptr);
        plain_perspective::fill(face.setup, blend);
        set_draw_target(kWidth, kHeight, frame, nullptr);
        SCOPED_TRACE(::testing::Message() << (blend ? "blended" : "opaque") << " extent " << size.extent
                                          << " depth ratio " << size.depth_ratio << " face " << n);
        ASSERT_EQ(0, std::memcmp(frame, want.data(), want.size()));
        int left = kWidth, right = 0, top = kHeight, bottom = 0;
        for (auto& k : c) {
          left = std::min(left, int(k.camera_position.x));
          right = std::max(right, int(k.camera_position.x));
          top = std::min(top, int(k.camera_position.y));
          bottom = std::max(bottom, int(k.camera_position.y));
        }
        for (int y = 0; y < kHeight; ++y) {
          const uint8_t* now = frame + y * kWidth;
          const uint8_t* then = &before[size_t(y * kWidth)];
          if (y < top || y > bottom) {
            ASSERT_EQ(0, std::memcmp(now, then, kWidth)) << "row " << y;
            continue;
          }
          for (int x = 0; x < kWidth; ++x)
            if (x < left || x > right) {
              ASSERT_EQ(now[x], then[x]) << "pixel " << x << "," << y;
            }
        }
      }
    }
  }
}

// The shadows' pair draws a face whole on the picture once for both its
// passes: the same bytes as the opaque pass and then the lit pass over it,
// small faces and large, where the lit pass's later left edge moves a row's
// first pixel too.
TEST(PerspectivePair, SameAsTheOpaquePassThenTheLitPass) {
  std::vector<uint8_t> apart(kWidth * kHeight), paired(kWidth * kHeight), texture(65536), map(65536),
      table(65536);
  uint32_t seed = 12345;
  for (auto& t : texture) t = uint8_t(lcg(seed));
  for (auto& t : map) t = uint8_t(lcg(seed));
  for (auto& t : table) t = uint8_t(lcg(seed));
  screen_width = kWidth;
  screen_height = kHeight;
  int differ = 0;
  for (int n = 0; n < 20000; ++n) {
    ClipVertex base[3], light[3];
    const float reach = n % 10 == 0 ? 150.0f : 12.0f;
    const float cx = unit(seed) * 319.5f, cy = unit(seed) * 199.5f;
    for (int k = 0; k < 3; ++k) {
      const float x = std::clamp(cx + (unit(seed) - 0.5f) * 2 * reach, 0.0f, 319.5f);
      const float y = std::clamp(cy + (unit(seed) - 0.5f) * 2 * reach, 0.0f, 199.5f);
      const float w = 1.0f / (1.0f + unit(seed) * 3.0f);
      base[k].camera_position = light[k].camera_position = {x, y, w};
      base[k].u = (unit(seed) * 2000 - 1000) * w;
      base[k].v = (unit(seed) * 2000 - 1000) * w;
      light[k].u = (unit(seed) * 2000 - 1000) * w;
      light[k].v = (unit(seed) * 2000 - 1000) * w;
    }
    std::fill(apart.begin(), apart.end(), 7);
    std::fill(paired.begin(), paired.end(), 7);
    set_draw_target(kWidth, kHeight, apart.data(), nullptr);
    perspective_front.setup.texture = texture.data();
    perspective_front.gradients_ready = 0;
    setup_perspective_triangle(base[0], base[1], base[2], PerspectiveVariant::opaque, perspective_front);
    perspective_light.setup.texture = map.data();
    perspective_light.setup.mix_table = table.data();
    perspective_light.gradients_ready = 0;
    setup_perspective_triangle(light[0], light[1], light[2], PerspectiveVariant::lit, perspective_light);
    set_draw_target(kWidth, kHeight, paired.data(), nullptr);
    perspective_front.gradients_ready = 0;
    perspective_light.gradients_ready = 0;
    const ClipVertex* const base_corners[3] = {&base[0], &base[1], &base[2]};
    const ClipVertex* const light_corners[3] = {&light[0], &light[1], &light[2]};
    setup_perspective_pair(base_corners, light_corners, perspective_front, perspective_light);
    if (apart != paired && ++differ == 1) ADD_FAILURE() << "triangle " << n << " differs";
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
