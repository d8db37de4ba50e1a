// The face entry points: near-plane and screen-edge clipping, the pieces a
// clipped face becomes, projection and rounding, and the light sprite.
// Coverage is checked against a plain polygon clip of the same face: every
// pixel well inside the visible polygon is drawn, none well outside it.

#include "raster/faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/playback.h"
#include "tests/lcg.h"
#include "video/video.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

struct Corner {
  float x = 0, y = 0, z = 0, u = 0, v = 0;
};

// A face and its three corners: camera-space points for clip level 0, or
// projected ones (screen x, screen y, w) for the higher levels, which take
// their texture from the entry point's record, as nested calls do.
struct TestFace {
  Vertex vertex[3] = {};
  Face face = {};
  TestFace(Corner a, Corner b, Corner c, const uint8_t* texture) {
    const Corner* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
      vertex[k].camera_position = {corners[k]->x, corners[k]->y, corners[k]->z};
      vertex[k].u = corners[k]->u;
      vertex[k].v = corners[k]->v;
    }
    face.vert0 = &vertex[0];
    face.vert1 = &vertex[1];
    face.vert2 = &vertex[2];
    face.texture = texture;
  }
};

struct Point {
  double x, y;
};

// Screen position (biased like the pipeline's) of a camera-space point.
Point project(double x, double y, double z) {
  return {x * engine.proj_scale_x / z + centre_x + 0.5, centre_y - y * engine.proj_scale_y / z + 0.5};
}

// Sutherland-Hodgman against one half-plane a x + b y + c >= 0.
template <class P, class Inside, class Cross>
std::vector<P> clip_polygon(const std::vector<P>& in, Inside inside, Cross cross) {
  std::vector<P> out;
  for (size_t k = 0; k < in.size(); ++k) {
    const P& p = in[k];
    const P& q = in[(k + 1) % in.size()];
    if (inside(p)) out.push_back(p);
    if (inside(p) != inside(q)) out.push_back(cross(p, q));
  }
  return out;
}

// What of a camera-space triangle can be seen, as a screen polygon.
std::vector<Point> visible_polygon(const TestFace& f) {
  struct P3 {
    double x, y, z;
  };
  std::vector<P3> space;
  for (const Vertex& v : f.vertex)
    space.push_back({v.camera_position.x, v.camera_position.y, v.camera_position.z});
  space = clip_polygon(
      space, [](const P3& p) { return p.z >= 1.0; },
      [](const P3& p, const P3& q) {
        const double t = (1.0 - p.z) / (q.z - p.z);
        return P3{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, 1.0};
      });
  std::vector<Point> screen;
  for (const P3& p : space) screen.push_back(project(p.x, p.y, p.z));
  auto edge = [&](bool columns, double line, bool keep_above) {
    screen = clip_polygon(
        screen,
        [&](const Point& p) {
          return keep_above ? (columns ? p.x : p.y) >= line : (columns ? p.x : p.y) <= line;
        },
        [&](const Point& p, const Point& q) {
          const double t = ((columns ? -p.x : -p.y) + line) / (columns ? q.x - p.x : q.y - p.y);
          return columns ? Point{line, p.y + (q.y - p.y) * t} : Point{p.x + (q.x - p.x) * t, line};
        });
  };
  edge(true, 0.0, true);
  edge(true, kWidth - 0.5, false);
  edge(false, 0.0, true);
  edge(false, kHeight - 0.5, false);
  return screen;
}

// Signed distance of a point from a convex polygon's boundary: positive inside.
double inside_distance(const std::vector<Point>& polygon, Point p) {
  if (polygon.size() < 3) return -1e9;
  double area = 0;
  for (size_t k = 0; k < polygon.size(); ++k) {
    const Point& a = polygon[k];
    const Point& b = polygon[(k + 1) % polygon.size()];
    area += a.x * b.y - b.x * a.y;
  }
  const double sign = area >= 0 ? 1.0 : -1.0;
  double nearest = 1e9;
  for (size_t k = 0; k < polygon.size(); ++k) {
    const Point& a = polygon[k];
    const Point& b = polygon[(k + 1) % polygon.size()];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length < 1e-9) continue;
    nearest = std::min(nearest, sign * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length);
  }
  return nearest;
}

class Faces : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_width = kWidth;
    screen_height = kHeight;
    centre_x = 159.5f;
    centre_y = 99.5f;
    engine.proj_scale_x = 160.0f;
    engine.proj_scale_y = 133.33333f;
    engine.sprite_half_size = 10;
    frame.assign(kWidth * kHeight, 0);
    ones.assign(65536, 1);
    columns.resize(65536);
    rows.resize(65536);
    for (int i = 0; i < 65536; ++i) {
      columns[size_t(i)] = uint8_t(i & 0xFF);
      rows[size_t(i)] = uint8_t(i >> 8);
    }
    // Over black, either way round: the texel. pixel x 256 + shade -> 1.
    copy_table.resize(65536);
    for (int i = 0; i < 65536; ++i) copy_table[size_t(i)] = uint8_t(std::max(i >> 8, i & 0xFF));
    mark_table.assign(65536, 1);
    set_draw_target(kWidth, kHeight, frame.data(), copy_table.data());
    face_pieces = 0;
  }

  uint8_t at(int x, int y) const { return frame[size_t(y * kWidth + x)]; }
  int drawn() const {
    return int(std::count_if(frame.begin(), frame.end(), [](uint8_t p) { return p != 0; }));
  }
  int last_column() const {
    int last = -1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (at(x, y)) last = std::max(last, x);
    return last;
  }

  // Pixels whose centre lies more than `margin` inside the polygon must be
  // drawn; more than `margin` outside, must not be. With `cracks`, a single
  // pixel may be missing between two drawn ones on its row: the shade and
  // blend fillers leave out each span's last pixel, and where two pieces meet
  // their edges, each stepped from its own corner, can differ by one.
  void expect_covers(const std::vector<Point>& polygon, double margin, bool cracks = false) {
    int missing = 0, stray = 0;
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const Point& p : polygon) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (x + 0.5 < x0 - margin || x + 0.5 > x1 + margin || y + 0.5 < y0 - margin ||
            y + 0.5 > y1 + margin) {
          stray += at(x, y) != 0;
          continue;
        }
        const double d = inside_distance(polygon, {x + 0.5, y + 0.5});
        const bool crack = cracks && x > 0 && x + 1 < kWidth && at(x - 1, y) && at(x + 1, y);
        if (d > margin && !at(x, y) && !crack) ++missing;
        if (d < -margin && at(x, y)) ++stray;
      }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(stray, 0);
  }

  std::vector<uint8_t> frame, ones, columns, rows, copy_table, mark_table;
};

enum class Entry { textured, perspective, perspective_blend, shade_blend };
const Entry all_entries[] = {Entry::textured, Entry::perspective, Entry::perspective_blend,
                             Entry::shade_blend};

void draw(Entry entry, const Face& face, int clip_level, const uint8_t* table) {
  switch (entry) {
    case Entry::textured:
      return draw_face_textured(face, clip_level);
    case Entry::perspective:
      return draw_face_perspective(face, clip_level);
    case Entry::perspective_blend:
      return draw_face_perspective_blend(face, clip_level, table);
    case Entry::shade_blend:
      return draw_face_shade_blend(face, clip_level, table);
  }
}

// ------------------------------------------------------------ near plane

TEST_F(Faces, NearPlaneCases) {
  struct Case {
    const char* what;
    Corner a, b, c;
    uint32_t pieces;
  };
  const Case cases[] = {
      {"all on the plane", {-0.5f, 0.3f, 1}, {0.5f, 0.3f, 1}, {0, -0.4f, 1}, 1},
      {"all in front", {-0.5f, 0.3f, 2}, {0.5f, 0.3f, 3}, {0, -0.4f, 1}, 1},
      {"all behind or on it", {-0.5f, 0.3f, 1}, {0.5f, 0.3f, 0.5f}, {0, -0.4f, 1}, 0},
      {"all behind", {-0.5f, 0.3f, -1}, {0.5f, 0.3f, 0.5f}, {0, -0.4f, -3}, 0},
      {"two behind", {-0.5f, 0.3f, 0.5f}, {0.5f, 0.3f, 4}, {0, -0.4f, -2}, 1},
      {"one behind", {-0.5f, 0.2f, 0.25f}, {0.5f, 0.3f, 3}, {0, -0.5f, 5}, 2},
      {"one behind, the plane through a corner", {-0.5f, 0.2f, 0.5f}, {0.5f, 0.3f, 1}, {0, -0.5f, 5}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    TestFace f(c.a, c.b, c.c, ones.data());
    draw_face_textured(f.face, 0);
    EXPECT_EQ(face_pieces, c.pieces);
    if (c.pieces == 0) {
      EXPECT_EQ(drawn(), 0);
    }
    expect_covers(visible_polygon(f), 1.5);
  }
}

// A face wholly in front, z exactly 1 included, is projected as it is: the
// same pixels as the affine filler given the rounded projected corners.
TEST_F(Faces, FaceInFrontIsProjectedUnchanged) {
  TestFace f({-0.6f, 0.4f, 1}, {0.7f, 0.3f, 1.5f}, {0.1f, -0.5f, 1}, ones.data());
  draw_face_textured(f.face, 0);
  const std::vector<uint8_t> piped = frame;
  std::fill(frame.begin(), frame.end(), 0);
  ScreenTriangle t{ones.data(), {}};
  for (int k = 0; k < 3; ++k) {
    const Vector3& p = f.vertex[k].camera_position;
    const Point s = project(p.x, p.y, p.z);
    t.vertex[k] = {int16_t(s.x), int16_t(s.y), 0, 0};
  }
  fill_triangle_textured(t);
  EXPECT_EQ(piped, frame);
}

// ---------------------------------------------------------- screen edges

TEST_F(Faces, FarColumnLineIsHalfAPixelInside) {
  struct Case {
    float x;
    uint32_t pieces;
  } cases[] = {{319.7f, 1}, {319.5f, 1}, {320.0f, 2}, {400.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    SetUp();
    TestFace f({100.2f, 50.2f, 1}, {c.x, 60.2f, 1}, {150.2f, 150.2f, 1}, ones.data());
    face_triangle.texture = ones.data();  // what level 0 would have stored
    draw_face_textured(f.face, 1);
    EXPECT_EQ(face_pieces, c.pieces);
    EXPECT_EQ(last_column(), 319);
  }
}

// A corner on column 0 or row 0, or short of column 320 or row 200, is on
// the screen and its face one piece; the least step beyond is cut off.
TEST_F(Faces, EachEdgeIsWhereTheClipBegins) {
  const float below_zero = std::nextafter(0.0f, -1.0f);
  const float short_of_width = std::nextafter(320.0f, 0.0f), short_of_height = std::nextafter(200.0f, 0.0f);
  struct Case {
    float x, y;
    uint32_t pieces;
  } cases[] = {
      {0.0f, 100.2f, 1},
      {below_zero, 100.2f, 2},
      {short_of_width, 100.2f, 1},
      {320.0f, 100.2f, 2},
      {160.2f, 0.0f, 1},
      {160.2f, below_zero, 2},
      {160.2f, short_of_height, 1},
      {160.2f, 200.0f, 2},
      {0.0f, 0.0f, 1},
      {short_of_width, short_of_height, 1},
  };
  // The corner on the edge takes each place in the face's corner order.
  for (const Case& c : cases)
    for (Entry entry : all_entries)
      for (int place = 0; place < 3; ++place) {
        SCOPED_TRACE(testing::Message()
                     << c.x << "," << c.y << " entry " << int(entry) << " corner " << place);
        SetUp();
        Corner p[3] = {{c.x, c.y, 1}, {120.2f, 80.2f, 1}, {200.2f, 120.2f, 1}};
        std::rotate(p, p + (3 - place) % 3, p + 3);
        TestFace f(p[0], p[1], p[2], ones.data());
        // What level 0 would have stored.
        face_triangle.texture = perspective_opaque.setup.texture = perspective_blend.setup.texture =
            ones.data();
        perspective_blend.setup.mix_table = mark_table.data();
        perspective_opaque.gradients_ready = perspective_blend.gradients_ready = 0;
        draw(entry, f.face, 1, mark_table.data());
        EXPECT_EQ(face_pieces, c.pieces);
      }
}

TEST_F(Faces, FacesBeyondAnEdgeDrawNothing) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    Corner a, b, c;
  } cases[] = {
      {"left", {-10, 10, 1}, {-0.1f, 100, 1}, {-50, 150, 1}},
      {"right", {320, 10, 1}, {330, 100, 1}, {500, 150, 1}},
      {"above", {10, -0.1f, 1}, {100, -10, 1}, {300, -100, 1}},
      {"below", {10, 200, 1}, {100, 250, 1}, {300, 200, 1}},
      {"not a number", {10, 10, 1}, {nan, 100, 1}, {300, 150, 1}},
  };
  for (const Case& c : cases)
    for (Entry entry : all_entries) {
      SCOPED_TRACE(c.what);
      SetUp();
      TestFace f(c.a, c.b, c.c, ones.data());
      draw(entry, f.face, 1, mark_table.data());
      EXPECT_EQ(face_pieces, 0u);
      EXPECT_EQ(drawn(), 0);
    }
}

// What the draw list leaves out as off the picture, the pipeline would draw
// nothing of: random faces about the picture's edges, many within a pixel
// of them, some crossing the near plane, some far beyond.
TEST_F(Faces, FacesLeftOffThePictureDrawNothing) {
  uint32_t seed = 11;
  auto pick = [&](float low, float high) {
    return low + (high - low) * float(lcg(seed) % 100001u) / 100000.0f;
  };
  // A screen position near one of the edges, or anywhere.
  auto screen = [&](float size) {
    switch (lcg(seed) % 4) {
      case 0:
        return pick(-2.5f, 1.5f);
      case 1:
        return pick(size - 1.5f, size + 2.5f);
      case 2:
        return pick(-3000.0f, 3000.0f);
      default:
        return pick(-40.0f, size + 40.0f);
    }
  };
  int off = 0;
  for (int n = 0; n < 4000; ++n) {
    Corner c[3];
    const float x = screen(kWidth), y = screen(kHeight);
    for (Corner& k : c) {
      const float z = lcg(seed) % 8 == 0 ? pick(0.5f, 1.5f) : pick(1.0f, 300.0f);
      // Corners in a cluster, so that many share a side.
      const float sx = x + pick(-6.0f, 6.0f), sy = y + pick(-6.0f, 6.0f);
      k = {(sx - centre_x - 0.5f) * z / engine.proj_scale_x, (centre_y + 0.5f - sy) * z / engine.proj_scale_y,
           z, pick(0, 2000), pick(0, 2000)};
    }
    TestFace f(c[0], c[1], c[2], ones.data());
    if (!face_off_picture(f.face)) continue;
    ++off;
    for (Entry entry : all_entries) {
      SCOPED_TRACE(testing::Message() << "face " << n << " entry " << int(entry));
      face_pieces = 0;
      draw(entry, f.face, 0, entry == Entry::shade_blend ? mark_table.data() : copy_table.data());
      ASSERT_EQ(face_pieces, 0u);
      ASSERT_EQ(drawn(), 0);
    }
  }
  EXPECT_GT(off, 800) << "the faces tried lie off the picture often enough to tell";
}

// One corner left of the screen, one right of it: the column stage alone
// hands three triangles on, which together cover the visible part.
TEST_F(Faces, CornersOnBothSidesGiveThreePieces) {
  TestFace f({-60.3f, 40.2f, 1}, {390.8f, 90.1f, 1}, {160.4f, 180.6f, 1}, ones.data());
  face_triangle.texture = ones.data();  // what level 0 would have stored
  draw_face_textured(f.face, 1);
  EXPECT_EQ(face_pieces, 3u);
  std::vector<Point> polygon = {{-60.3, 40.2}, {390.8, 90.1}, {160.4, 180.6}};
  polygon = clip_polygon(
      polygon, [](const Point& p) { return p.x >= 0; },
      [](const Point& p, const Point& q) {
        return Point{0, p.y + (q.y - p.y) * (0 - p.x) / (q.x - p.x)};
      });
  polygon = clip_polygon(
      polygon, [](const Point& p) { return p.x <= 319.5; },
      [](const Point& p, const Point& q) {
        return Point{319.5, p.y + (q.y - p.y) * (319.5 - p.x) / (q.x - p.x)};
      });
  expect_covers(polygon, 1.0);
}

// Random faces in camera space, many of them crossing the near plane and
// the screen edges: every entry point covers the visible polygon, hands on
// at most 18 pieces, and stays inside the 64,000-byte frame.
TEST_F(Faces, RandomFacesCoverWhatCanBeSeen) {
  uint32_t seed = 7;
  auto coordinate = [&](int spread) {
    return float(int(lcg(seed) % uint32_t(2 * spread + 1)) - spread) / 8.0f;
  };
  for (int n = 0; n < 1500; ++n) {
    const int spread = n % 3 == 0 ? 40 : 400;
    Corner c[3];
    for (Corner& k : c)
      k = {coordinate(spread), coordinate(spread), coordinate(80) + 4.0f, coordinate(800), coordinate(800)};
    for (Entry entry : all_entries) {
      SCOPED_TRACE(testing::Message() << "face " << n << " entry " << int(entry));
      std::fill(frame.begin(), frame.end(), 0);
      face_pieces = 0;
      TestFace f(c[0], c[1], c[2], ones.data());
      draw(entry, f.face, 0, entry == Entry::shade_blend ? mark_table.data() : copy_table.data());
      ASSERT_LE(face_pieces, 18u);
      expect_covers(visible_polygon(f), 1.6,
                    entry == Entry::shade_blend || entry == Entry::perspective_blend);
      if (HasFailure()) return;
    }
  }
}

// ------------------------------------------------------ texture mapping

TEST_F(Faces, AffineTexelsRoundToNearest) {
  struct Case {
    float u;
    uint8_t texel;
  } cases[] = {{12.4f, 12}, {12.5f, 13}, {12.6f, 13}, {8192.4f, 0}, {8203.5f, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.u);
    SetUp();
    TestFace f({-1, 1, 4, c.u, 0}, {1, 1, 4, c.u, 0}, {0, -1, 4, c.u, 0}, columns.data());
    draw_face_textured(f.face, 0);
    EXPECT_EQ(at(160, 100), c.texel);
  }
}

// A face parallel to the screen cut by all four edges: each piece carries
// on the texture of the whole, the cut corners' u, v found through w.
TEST_F(Faces, AffinePiecesContinueOneTexture) {
  // u = 2 x screen column, v = screen row (before the bias), at depth 2.
  auto corner = [&](double sx, double sy) {
    const double z = 2.0;
    const double x = (sx - centre_x) * z / engine.proj_scale_x;
    const double y = (centre_y - sy) * z / engine.proj_scale_y;
    return Corner{float(x), float(y), float(z), float(2 * sx), float(sy)};
  };
  TestFace f(corner(-150, 80), corner(480, -60), corner(170, 330), columns.data());
  draw_face_textured(f.face, 0);
  EXPECT_GE(face_pieces, 4u);
  int checked = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (inside_distance(visible_polygon(f), {x + 0.5, y + 0.5}) < 1.0) continue;
      const int expected = (2 * x) & 0xFF;
      const int error = std::abs(int8_t(uint8_t(at(x, y) - expected)));
      ASSERT_LE(error, 2) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 20000);
}

// A floor running from behind the camera to far away, cut by the near
// plane and all four edges into many pieces: every piece uses the face's
// gradients, so the texture runs on across the cuts, and each pixel shows
// the texel of an exact divide at its centre to within two texels, plus
// what the texture moves in half a pixel either way (a span takes the
// values of its top corner where it is, not at a pixel centre).
TEST_F(Faces, PerspectivePiecesContinueOneTexture) {
  const float floor_y = -1.0f;
  const double scale = 32;  // texels per camera unit
  auto corner = [&](float x, float z) {
    return Corner{x, floor_y, z, float(scale * x + 8192), float(scale * z + 8192)};
  };
  for (Entry entry : {Entry::perspective, Entry::perspective_blend}) {
    for (const std::vector<uint8_t>* texture : {&columns, &rows}) {
      SetUp();
      TestFace near_half(corner(-30, 0.3f), corner(30, 0.3f), corner(30, 40), texture->data());
      TestFace far_half(corner(-30, 0.3f), corner(30, 40), corner(-30, 40), texture->data());
      draw(entry, near_half.face, 0, copy_table.data());
      const uint32_t pieces = face_pieces;
      draw(entry, far_half.face, 0, copy_table.data());
      EXPECT_GE(pieces, 3u);
      int checked = 0;
      for (int y = 0; y < kHeight; ++y) {
        const double below = y - centre_y;  // rows below the horizon
        if (below < 4) continue;
        const double z = -floor_y * engine.proj_scale_y / below;
        const double dz_row = z / below;
        for (int x = 0; x < kWidth; ++x) {
          const double across = (x - centre_x) / engine.proj_scale_x;
          const double u = scale * z * across + 8192, v = scale * z + 8192;
          // Texels per pixel across and per row down, of the coordinate looked at.
          const double per_pixel = texture == &columns ? scale * z / engine.proj_scale_x : 0;
          const double per_row = texture == &columns ? scale * std::abs(across) * dz_row : scale * dz_row;
          const int expected = int(std::floor(texture == &columns ? u : v)) & 0xFF;
          const int error = std::abs(int8_t(uint8_t(at(x, y) - expected)));
          if (!at(x, y) && expected) continue;  // a blended face's missing last pixel
          ASSERT_LE(error, 2 + 0.5 * (per_pixel + per_row))
              << "entry " << int(entry) << " at " << x << "," << y;
          ++checked;
        }
      }
      EXPECT_GT(checked, 20000);
    }
  }
}

// ---------------------------------------------------------------- sprite

TEST_F(Faces, SpriteRectangleFromTheLightsPosition) {
  engine.proj_scale_x = engine.proj_scale_y = 100;
  std::vector<uint8_t> texture(65536, 7);
  Vertex light{};
  light.camera_position = {0, 0, 10};
  Face face{};
  face.vert0 = face.vert1 = face.vert2 = &light;
  face.flags = face_light_sprite;
  face.texture = texture.data();
  draw_face_sprite(face, frame.data());
  // left 59, right 259, top trunc(-0.5) = 0, bottom 199: columns 59..258, rows 0..198.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= 59 && x <= 258 && y <= 198;
      ASSERT_EQ(at(x, y), inside ? 7 : 0) << x << "," << y;
    }
}

// A light almost on the near plane and far to the side: its rectangle
// reaches beyond 16 bits and must not wrap round onto the screen.
TEST_F(Faces, SpriteBeyondSixteenBitsStaysOff) {
  std::vector<uint8_t> texture(65536, 7);
  Vertex light{};
  light.camera_position = {300, 0, 1.01f};
  Face face{};
  face.vert0 = face.vert1 = face.vert2 = &light;
  face.texture = texture.data();
  draw_face_sprite(face, frame.data());
  EXPECT_EQ(drawn(), 0);
}

// -------------------------------------------------------- clip_triangle_x

TEST_F(Faces, ColumnGuardCutsAtTheEdges) {
  struct Case {
    const char* what;
    ScreenVertex a, b, c;
    int first, last;  // columns drawn, -1 for none
  } cases[] = {
      {"inside", {10, 10, 0, 0}, {200, 20, 0, 0}, {50, 150, 0, 0}, 10, 200},
      {"left", {-30, 10, 0, 0}, {-5, 20, 0, 0}, {-1, 150, 0, 0}, -1, -1},
      {"right", {320, 10, 0, 0}, {400, 20, 0, 0}, {330, 150, 0, 0}, -1, -1},
      {"both sides", {-100, 10, 0, 0}, {500, 60, 0, 0}, {160, 190, 0, 0}, 0, 319},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    clip_triangle_x(ScreenTriangle{ones.data(), {c.a, c.b, c.c}});
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x)
      for (int y = 0; y < kHeight; ++y)
        if (at(x, y)) {
          if (first < 0) first = x;
          last = x;
        }
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

}  // namespace
