// The shadows scene: the map triangles' rows and edges, the lighting
// table's levels, which caster shadows which, the base always drawn and the
// casters' back faces never, the light pass, and the run's 35 seconds that
// end in silence. On a small scene file made here: a plate over the map and
// two square casters, seen from straight above.

#include "scenes/shadows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/font.h"
#include "content/kit/data_file.h"
#include "content/kit/gif_writer.h"
#include "content/kit/modelling_kit.h"
#include "content/kit/scene_writer.h"
#include "core/clock.h"
#include "core/memory.h"
#include "engine/playback.h"
#include "platform/capture.h"
#include "platform/platform.h"
#include "raster/faces.h"
#include "tests/show_screen.h"
#include "video/video.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- map triangles

// A map with a guard band either side, so a write outside it shows.
struct GuardedMap {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(3 * 65536, 7);
  uint8_t* map() { return bytes.data() + 65536; }
  bool guards_intact() const {
    return std::all_of(bytes.begin(), bytes.begin() + 65536, [](uint8_t b) { return b == 7; }) &&
           std::all_of(bytes.end() - 65536, bytes.end(), [](uint8_t b) { return b == 7; });
  }
  // The filled columns of a row, as first..last, or -1..-1 when none.
  std::pair<int, int> row(int z) {
    int first = -1, last = -1;
    for (int x = 0; x < 256; ++x)
      if (map()[z * 256 + x] == 0) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
  int filled() { return int(std::count(map(), map() + 65536, 0)); }
};

TEST(MapTriangles, RowsAndEdgesFollowTheTwentyTwelveEdges) {
  struct Row {
    int z, first, last;
  };
  struct Case {
    const char* what;
    int32_t x0, z0, x1, z1, x2, z2;
    std::vector<Row> rows;
    int filled;  // -1: not checked
  };
  const Case cases[] = {
      {"flat bottom: its last row left out", 0, 0, 0, 10, 10, 10, {{0, 0, 0}, {9, 0, 9}, {10, -1, -1}}, -1},
      {"flat top: its first row kept", 0, 0, 10, 0, 0, 10, {{0, 0, 10}, {10, 0, 0}, {11, -1, -1}}, -1},
      {"corners in any order", 0, 10, 10, 0, 0, 0, {{0, 0, 10}, {10, 0, 0}}, -1},
      {"edge-on: one row, nothing drawn", 0, 5, 10, 5, 20, 5, {}, 0},
      {"wider than the map: cut at both edges",
       -100,
       10,
       300,
       10,
       100,
       50,
       {{10, 0, 255}, {50, 100, 100}},
       -1},
      // Above the top row the edges are stepped down to row 0: the long edge
      // from 50 by (40 - 50) x 4096 / 200 a row, the upper by (60 - 50) x ...
      {"above the map: stepped to row 0",
       50,
       -100,
       60,
       100,
       40,
       100,
       {{0, 45, 54}, {99, 40, 59}, {100, -1, -1}},
       -1},
      {"below the map: drawn to row 255",
       10,
       200,
       20,
       300,
       0,
       400,
       {{199, -1, -1}, {200, 10, 10}, {255, 7, 15}},
       -1},
      {"right of the map", 300, 0, 400, 10, 260, 20, {}, 0},
      {"left of the map", -3, 0, -1, 10, -20, 20, {}, 0},
      {"beyond any reach", INT32_MIN, INT32_MIN, INT32_MAX, 0, 0, INT32_MAX, {}, -1},
  };
  for (const Case& c : cases) {
    GuardedMap m;
    std::fill(m.map(), m.map() + 65536, 9);
    fill_map_triangle(m.map(), c.x0, c.z0, c.x1, c.z1, c.x2, c.z2, 0);
    for (const Row& r : c.rows) {
      const auto [first, last] = m.row(r.z);
      EXPECT_EQ(first, r.first) << c.what << ", row " << r.z;
      EXPECT_EQ(last, r.last) << c.what << ", row " << r.z;
    }
    if (c.filled >= 0) {
      EXPECT_EQ(m.filled(), c.filled) << c.what;
    }
    EXPECT_TRUE(m.guards_intact()) << c.what;
  }
}

// ---------------------------------------------------------------- the scene

// Grey ramp: entry i is (i / 4, i / 4, i / 4) in 6-bit components, so the
// lowest of four equals is the nearest; 252 is white.
std::vector<Rgb> grey_palette() {
  std::vector<Rgb> p(256);
  for (int i = 0; i < 256; ++i) p[i] = Rgb{uint8_t(i / 4 * 4), uint8_t(i / 4 * 4), uint8_t(i / 4 * 4)};
  return p;
}
constexpr uint8_t base_colour = 60, first_colour = 200, caster_colour = 120, white = 252;
// A colour at light level 2: half way to white.
constexpr uint8_t half_lit(uint8_t c) { return uint8_t((c / 4 + (63 - c / 4) / 2) * 4); }

std::vector<uint8_t> plain_gif(uint8_t colour) {
  return write_gif(IndexedPicture{256, 256, std::vector<uint8_t>(65536, colour), grey_palette()});
}

// A square in the plane at height `height` (file z), x and y from `from` to
// `to`; `up` winds it to face the camera above.
MeshDescription square(const std::string& name, float from, float to, float height,
                       const std::string& material, bool up) {
  MeshDescription m;
  m.name = name;
  m.material = material;
  m.vertices = {{from, from, height}, {to, from, height}, {to, to, height}, {from, to, height}};
  m.mapping = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m.faces = up ? std::vector<MeshFace>{{0, 1, 2}, {0, 2, 3}} : std::vector<MeshFace>{{0, 2, 1}, {0, 3, 2}};
  m.axes.origin = {0, 0, height};  // placed there: the height is the mesh's position
  return m;
}

void* scene_pool(uint32_t size) {
  static void* pool = std::malloc(size);
  return pool;
}

struct Layout {
  float first_height = 40, second_height = 40;
  float first_from = 40, second_from = 60;  // each caster's x and y, over 40 units from there
  bool first_up = true, base_up = true;
  uint8_t light_level = 2;
};

class Shadows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set_aligned_allocator(scene_pool);
    set_up_show_screen();
  }
  static void TearDownTestSuite() { set_aligned_allocator(nullptr); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zds_shadows_" + std::to_string(::getpid()));
    old_dir_ = platform_data_dir();
    platform_set_data_dir(dir_.string());
  }
  void TearDown() override {
    platform_set_data_dir(old_dir_);
    fs::remove_all(dir_);
  }
  // The scene set up as the show sets it up, and played to frame 0.
  void set_up(const Layout& l) {
    // A set-up takes eight blocks, never given back: each starts afresh on
    // the same pool, the blocks of the one before taken again.
    init_aligned_buffer();
    SceneDescription d;
    d.keyframer.last_frame = 1050;
    d.materials.push_back({"Plate", "plate.gif", ""});
    d.materials.push_back({"First", "first.gif", ""});
    d.materials.push_back({"Block", "block.gif", ""});
    // "1prs" over 40..80, "2prs" over 60..100 unless moved: their footprints overlap.
    for (MeshDescription m :
         {square("1prs", l.first_from, l.first_from + 40, l.first_height, "First", l.first_up),
          square("2prs", l.second_from, l.second_from + 40, l.second_height, "Block", true),
          square("3prs", 0, 255, 0, "Plate", l.base_up)}) {
      const std::string name = m.name;
      const Xyz at = m.axes.origin;
      d.meshes.push_back(std::move(m));
      place_mesh(d, name, at);
    }
    d.cameras.push_back({"Camera01", {128, 127.9f, 400}, {128, 128, 0}, 0, 80});
    node(d, add_node(d, NodeKind::camera, "Camera01")).position = still_position({128, 127.9f, 400});
    node(d, add_node(d, NodeKind::camera_target, "Camera01")).position = still_position({128, 128, 0});
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "scenes");
    fs::create_directories(dir_ / "textures");
    write_data_file(dir_ / "scenes" / "cred.3ds", write_3ds(d));
    write_data_file(dir_ / "textures" / "plate.gif", plain_gif(base_colour));
    write_data_file(dir_ / "textures" / "first.gif", plain_gif(first_colour));
    write_data_file(dir_ / "textures" / "block.gif", plain_gif(caster_colour));
    write_data_file(dir_ / "textures" / "shad.gif", plain_gif(l.light_level));
    shadows_setup();
    set_current_scene(*shadows.scene);
    engine.current_frame = 0;
    animate_scene();
    mark_front_faces();
    build_light_maps();
  }
  long count_of(uint8_t colour) const {
    return long(std::count(frame_buffer, frame_buffer + frame_size, colour));
  }

  fs::path dir_;
  std::string old_dir_;
};

// The shadowed cells of a map.
int shadowed(const uint8_t* map) { return int(std::count(map, map + 65536, 0)); }
bool shadowed_at(const uint8_t* map, int x, int z) { return map[z * 256 + x] == 0; }

TEST_F(Shadows, TableLightsByQuartersAndLevelsFromFourGiveWhite) {
  set_up(Layout{});
  for (int c : {0, 60, 120, 200}) {
    const int six = c / 4;
    EXPECT_EQ(shadow_table[c], c) << "level 0 keeps colour " << c;
    for (int level : {1, 2, 3}) {
      const int lit = six + (63 - six) * level / 4;
      EXPECT_EQ(shadow_table[level * 256 + c], lit * 4) << "colour " << c << " at level " << level;
    }
    for (int level : {4, 5, 255}) EXPECT_EQ(shadow_table[level * 256 + c], white) << level;
  }
}

TEST_F(Shadows, TheHigherCasterShadowsTheLowerAndBothShadowTheBase) {
  struct Case {
    const char* what;
    float first, second;
    uint8_t second_higher;
  };
  for (const Case& c : {Case{"equal heights: the first counts as the higher", 40, 40, 0},
                        Case{"the first higher", 50, 40, 0}, Case{"the second higher", 40, 50, 1}}) {
    Layout l;
    l.first_height = c.first;
    l.second_height = c.second;
    set_up(l);
    EXPECT_EQ(second_is_higher, c.second_higher) << c.what;
    // The footprints: the first caster alone at (50, 50), the second alone
    // at (90, 90), both at (70, 70).
    const uint8_t* higher_map = c.second_higher ? light_map_b : light_map_a;
    const uint8_t* lower_map = c.second_higher ? light_map_a : light_map_b;
    EXPECT_EQ(shadowed(higher_map), 0) << c.what << ": the higher caster is lit without shadows";
    const int lower_shadow = shadowed(lower_map);
    EXPECT_NEAR(lower_shadow, 41 * 41, 2 * 41 + 2) << c.what;
    EXPECT_EQ(shadowed_at(lower_map, 50, 50), !c.second_higher) << c.what;
    EXPECT_EQ(shadowed_at(lower_map, 90, 90), bool(c.second_higher)) << c.what;
    for (auto [x, z] : {std::pair{50, 50}, std::pair{90, 90}, std::pair{70, 70}})
      EXPECT_TRUE(shadowed_at(light_map_c, x, z)) << c.what << ": the base under both";
    EXPECT_FALSE(shadowed_at(light_map_c, 20, 20));
  }
}

TEST_F(Shadows, BaseIsAlwaysDrawnAndACastersBackFacesInNeitherPass) {
  Layout l;
  l.base_up = false;   // turned away, and drawn all the same
  l.first_up = false;  // turned away: not drawn
  set_up(l);
  EXPECT_EQ(shadow_casters[0]->faces[0].front_facing, 0);
  EXPECT_EQ(shadow_casters[1]->faces[0].front_facing, 1);
  std::memset(frame_buffer, 255, size_t(frame_size));
  draw_shadows_frame();
  // The second caster lit (half way to white), the base lit where no shadow
  // falls and in its own colour under the shadows; the first caster nowhere,
  // neither in its colour nor lit. (Where the base's two faces meet, a few
  // pixels are lit twice: the light pass clips on rounded crossings.)
  EXPECT_GT(count_of(half_lit(caster_colour)), 500);
  EXPECT_GT(count_of(half_lit(base_colour)), 20000);
  EXPECT_GT(count_of(base_colour), 500) << "the shadows on the base";
  EXPECT_GT(count_of(caster_colour), 500) << "the second caster under the first's shadow";
  EXPECT_EQ(count_of(first_colour) + count_of(half_lit(first_colour)), 0);
  EXPECT_EQ(count_of(255), 0) << "the base covers the picture";
}

TEST_F(Shadows, LightLevelsOfFourAndMoreGiveWhiteWhateverTheColour) {
  Layout l;
  l.light_level = 4;
  set_up(l);
  draw_shadows_frame();
  EXPECT_EQ(count_of(half_lit(base_colour)), 0);
  EXPECT_GT(count_of(white), 40000);
  EXPECT_GT(count_of(base_colour), 500) << "the shadows keep the texture's colour";
}

TEST_F(Shadows, FramesAreThoseOfEveryFaceThroughTheWholePipeline) {
  // The frame as the face routines draw it, each face and pass on its own.
  auto light_pass = [](const Face& f, const uint8_t* map) {
    Vertex* corners[3] = {f.vert0, f.vert1, f.vert2};
    float u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = corners[k]->u, v[k] = corners[k]->v;
      corners[k]->u = corners[k]->camera_normal.x + 8192;
      corners[k]->v = corners[k]->camera_normal.z + 8192;
    }
    draw_face_light_pass(f, 0, map, shadow_table);
    for (int k = 0; k < 3; ++k) corners[k]->u = u[k], corners[k]->v = v[k];
  };
  auto draw_mesh = [&](Mesh& m, const uint8_t* map, bool base) {
    for (uint32_t i = m.face_count; i-- > 0;) {
      if (base) {
        m.faces[i].front_facing = 1;
        draw_face_perspective(m.faces[i], 0);
      } else {
        draw_face_perspective_front(m.faces[i], 0);
      }
      light_pass(m.faces[i], map);
    }
  };
  struct Case {
    const char* what;
    float first_from, second_from, first_height;
  };
  // Seen from above the middle, a caster over 100..140 is whole on the
  // screen; one over 30..70 crosses the bottom and left edges, one over
  // 170..210 the top.
  const Case cases[] = {
      {"both whole on the screen, the first the higher", 100, 120, 50},
      {"both whole on the screen, the second the higher", 100, 120, 30},
      {"the first cut by the picture's bottom and left edges", 30, 120, 50},
      {"the second cut by the top edge", 100, 170, 30},
  };
  for (const Case& c : cases) {
    Layout l;
    l.first_from = c.first_from;
    l.second_from = c.second_from;
    l.first_height = c.first_height;
    set_up(l);
    std::memset(frame_buffer, 255, size_t(frame_size));
    draw_shadows_frame();
    const std::vector<uint8_t> got(frame_buffer, frame_buffer + frame_size);
    std::memset(frame_buffer, 255, size_t(frame_size));
    draw_mesh(*shadow_base, light_map_c, true);
    Mesh& first = *shadow_casters[0];
    Mesh& second = *shadow_casters[1];
    if (second_is_higher) {
      draw_mesh(first, light_map_a, false);
      draw_mesh(second, light_map_b, false);
    } else {
      draw_mesh(second, light_map_b, false);
      draw_mesh(first, light_map_a, false);
    }
    draw_shadows_texts(frame_buffer);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), frame_buffer)) << c.what;
    EXPECT_GT(count_of(half_lit(first_colour)) + count_of(first_colour), 300)
        << c.what << ": the first drawn";
    EXPECT_GT(count_of(half_lit(caster_colour)) + count_of(caster_colour), 300)
        << c.what << ": the second drawn";
  }
}

TEST_F(Shadows, TextsLandAsTheShadowedLinesDoWhateverIsUnderThem) {
  set_up(Layout{});
  struct Line {
    int y;
    const char* text;
  };
  const Line lines[] = {
      {5, "OK, Let me explain..."},
      {25, "Pell wrote some nice shadows"},
      {45, "But they didnt really fit the design"},
      {65, "So, to make Oduin happy, here you go :)"},
      {185, "P.S - The demo may crash after this :("},
  };
  // Backgrounds: the text's own colour and its shadow's (where a written
  // pixel cannot be told from one left alone), and every colour.
  const std::vector<std::vector<uint8_t>> backgrounds = {
      std::vector<uint8_t>(size_t(frame_size), 4),
      std::vector<uint8_t>(size_t(frame_size), 0),
      [] {
        std::vector<uint8_t> p(static_cast<size_t>(frame_size));
        for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 97 + i / 320 * 13);
        return p;
      }(),
  };
  for (const std::vector<uint8_t>& background : backgrounds) {
    std::vector<uint8_t> expected = background, got = background;
    for (const Line& l : lines) draw_text_shadowed(expected.data(), 10, l.y, l.text, 4);
    draw_shadows_texts(got.data());
    EXPECT_EQ(got, expected) << "on a picture of colour " << int(background[1]);
  }
}

TEST_F(Shadows, MapsFollowTheCastersFrameAfterFrame) {
  set_up(Layout{});
  // Each frame's maps against ones made afresh: light_map copied whole,
  // the higher caster's faces into the lower's map, both into the base's.
  auto cast = [](const Mesh& m, uint8_t* map) {
    for (uint32_t i = m.face_count; i-- > 0;) {
      const Face& f = m.faces[i];
      const Vector3 &p0 = f.vert0->camera_normal, &p1 = f.vert1->camera_normal, &p2 = f.vert2->camera_normal;
      fill_map_triangle(map, int32_t(p0.x), int32_t(p0.z), int32_t(p1.x), int32_t(p1.z), int32_t(p2.x),
                        int32_t(p2.z), 0);
    }
  };
  struct Step {
    float first_height, second_height;
    float x, z;  // both casters moved by this over the plate
  };
  // The higher changes, the shadows move far and back, off the map's edge.
  const Step steps[] = {{40, 50, 0, 0}, {40, 50, 0, 0},     {50, 40, 0, 0},   {50, 40, 100, 60},
                        {50, 40, 0, 0}, {40, 50, -30, 140}, {40, 40, 0, -70}, {40, 50, 0, 0}};
  const Vector3 first = shadow_casters[0]->position, second = shadow_casters[1]->position;
  for (size_t n = 0; n < std::size(steps); ++n) {
    const Step& s = steps[n];
    shadow_casters[0]->position = {first.x + s.x, s.first_height, first.z + s.z};
    shadow_casters[1]->position = {second.x + s.x, s.second_height, second.z + s.z};
    build_light_maps();
    const bool second_higher = s.second_height > s.first_height;
    ASSERT_EQ(second_is_higher, second_higher);
    const Mesh& higher = *shadow_casters[second_higher ? 1 : 0];
    const Mesh& lower = *shadow_casters[second_higher ? 0 : 1];
    std::vector<uint8_t> higher_map(light_map, light_map + 65536);
    std::vector<uint8_t> lower_map = higher_map;
    cast(higher, lower_map.data());
    std::vector<uint8_t> base_map = lower_map;
    cast(lower, base_map.data());
    const uint8_t* got_higher = second_higher ? light_map_b : light_map_a;
    const uint8_t* got_lower = second_higher ? light_map_a : light_map_b;
    EXPECT_TRUE(std::equal(higher_map.begin(), higher_map.end(), got_higher)) << "step " << n;
    EXPECT_TRUE(std::equal(lower_map.begin(), lower_map.end(), got_lower)) << "step " << n;
    EXPECT_TRUE(std::equal(base_map.begin(), base_map.end(), light_map_c)) << "step " << n;
    EXPECT_GT(shadowed(light_map_c), 0) << "step " << n;
  }
}

// The clock's timer, as the music's.
void timer() { on_timer_tick(); }

TEST_F(Shadows, RunPlaysThirtyFiveSecondsThenSilencesTheMusicKeepingItsVolume) {
  set_up(Layout{});
  scene_ticks = aux_ticks = 1u << 24;  // Esc held before: the scene starts afresh
  music_volume = 40;
  const size_t log_before = capture_kit_log().size();
  ASSERT_TRUE(kit_install_timer(timer));
  const uint64_t refreshes = capture_refreshes();
  shadows_run();
  kit_remove_timer();
  const uint64_t played = capture_refreshes() - refreshes;
  EXPECT_NEAR(double(played), 3500 * 70.086 / 100, 3) << "frames over the 35 seconds";
  EXPECT_LT(scene_ticks.load(), 3u) << "the overshoot carried, the duration taken off";
  EXPECT_EQ(music_volume, 40);
  std::vector<std::string> volumes;
  const std::vector<std::string>& log = capture_kit_log();
  for (size_t i = log_before; i < log.size(); ++i)
    if (log[i].rfind("volume", 0) == 0) volumes.push_back(log[i]);
  EXPECT_EQ(volumes, std::vector<std::string>{"volume 0"});
}

}  // namespace
