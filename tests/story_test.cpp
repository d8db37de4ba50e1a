// The story scenes' run pattern and the first act's own steps: the frame
// clock, the fade from white, cuts, the steal flash, the captions' windows,
// the background meshes' tests, the meeting's shade table and cone.

#include "scenes/story.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/font.h"
#include "content/pictures/standard_font.h"
#include "core/clock.h"
#include "engine/playback.h"
#include "platform/capture.h"
#include "scenes/first_act.h"
#include "scenes/second_act.h"
#include "scenes/third_act.h"
#include "video/colour_table.h"
#include "video/video.h"

namespace {

class Story : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set_video_mode(320, 200, 8);
    set_draw_target(screen_width, screen_height, frame_buffer, nullptr);
    ticks_per_second = 100;  // as music_start_up sets it
    const std::vector<uint8_t> font_file = build_standard_font();
    load_font_from_memory("standard.aft", font_file.data(), font_file.size());
  }
  void TearDown() override { scene_ticks = 0; }
};

// A palette whose entry i is (i / 4, i % 64, 63 - i / 4): every component
// value appears, so the fades' rounding shows.
std::vector<uint8_t> ramp_palette() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t(i / 4);
    p[3 * i + 1] = uint8_t(i % 64);
    p[3 * i + 2] = uint8_t(63 - i / 4);
  }
  return p;
}

// ------------------------------------------------------------- the frame clock

TEST_F(Story, FrameNumberSpreadsTheWholeRangeOverTheSegment) {
  struct Case {
    uint16_t first;
    float count;
    uint32_t ticks, duration;
    float want;
  };
  const Case cases[] = {
      {0, 600, 0, 2000, 0.0f},
      {0, 600, 1, 2000, 0.3f},
      {0, 600, 1000, 2000, 300.0f},
      {0, 600, 2000, 2000, 600.0f},
      {0, 834, 2779, 2780, 833.7f},
      {445, 300, 500, 1000, 595.0f},
      {0, 510, 1133, 1700, 339.9f},  // just short of the second cut
      // A tick count far past the segment (Esc) still gives a finite frame.
      {0, 510, 1u << 24, 1700, float((1u << 24) * 0.3)},
  };
  for (const Case& c : cases) {
    engine.first_frame = c.first;
    engine.frame_count = c.count;
    EXPECT_FLOAT_EQ(story_frame(c.ticks, c.duration), c.want) << c.ticks << " of " << c.duration;
  }
}

TEST_F(Story, OpeningFadeStepsFromWhiteToTheScenesPalette) {
  StoryState s;
  const std::vector<uint8_t> palette = ramp_palette();
  std::memcpy(s.scene_palette, palette.data(), 768);
  struct Case {
    uint32_t ticks;
    int entry;  // byte of the palette
    uint8_t want;
  };
  // 63 - (63 - p) x ticks / 100, rounded down inside.
  const Case cases[] = {
      {0, 0, 63}, {0, 500, 63}, {1, 0, 63}, {50, 0, 32},   {50, 1, 32},   {50, 3 * 53 + 1, 58},
      {99, 0, 1}, {99, 2, 63},  {99, 4, 2}, {75, 766, 63}, {75, 767, 16},
  };
  for (const Case& c : cases) {
    s.fade_pending = 1;
    scene_ticks = c.ticks;
    story_fade_step(s);
    EXPECT_EQ(s.fade_palette[c.entry], c.want) << "tick " << c.ticks << " byte " << c.entry;
    EXPECT_EQ(s.fade_pending, 1);
    EXPECT_EQ(0, std::memcmp(capture_palette(), s.fade_palette, 768)) << "the step's palette is shown";
  }
  // From the first second on, the scene's own palette and the fade is over.
  for (uint32_t ticks : {100u, 101u, 5000u}) {
    s.fade_pending = 1;
    std::memset(s.fade_palette, 7, 768);
    scene_ticks = ticks;
    story_fade_step(s);
    EXPECT_EQ(s.fade_pending, 0);
    EXPECT_EQ(s.fade_palette[0], 7);
    EXPECT_EQ(0, std::memcmp(capture_palette(), palette.data(), 768));
  }
}

TEST_F(Story, WhiteOutShowsWhiteOverAClearedScreen) {
  std::vector<uint8_t> palette = ramp_palette();
  std::memset(screen_pixels, 9, size_t(frame_size));
  white_out(palette.data());
  EXPECT_EQ(std::count(palette.begin(), palette.end(), 63), 768);
  EXPECT_EQ(std::count(capture_palette(), capture_palette() + 768, 63), 768);
  EXPECT_EQ(std::count(screen_pixels, screen_pixels + frame_size, 0), frame_size);
}

// ------------------------------------------------------------- cuts and the flash

TEST_F(Story, ACutHappensOnceAndOnlyPastItsFrame) {
  Camera first{}, second{};
  engine.current_camera = &first;
  CameraCut cut{170, &second};
  struct Step {
    float frame;
    bool cuts;
  };
  for (const Step& s : {Step{0, false}, Step{169.9f, false}, Step{170, false}, Step{170.01f, true},
                        Step{171, false}, Step{600, false}}) {
    engine.current_camera = s.cuts ? &first : engine.current_camera;
    engine.current_frame = s.frame;
    EXPECT_EQ(story_cut(cut), s.cuts) << s.frame;
    if (s.cuts) {
      EXPECT_EQ(engine.current_camera, &second);
    }
  }
  // Once done it never comes back, even to a camera moved on since.
  engine.current_camera = &first;
  engine.current_frame = 400;
  story_cut(cut);
  EXPECT_EQ(engine.current_camera, &first);
}

TEST_F(Story, StealFlashLastsASecondFromTheTickReadInTheCutsFrame) {
  StealScene& s = steal_scene_state;
  Camera camera01{}, camera02{}, camera03{};
  Mesh altar{};
  s.cuts[0].camera = &camera02;
  s.cuts[1].camera = &camera03;
  s.altar = &altar;
  const std::vector<uint8_t> palette = ramp_palette();
  std::memcpy(s.story.scene_palette, palette.data(), 768);
  engine.current_camera = &camera01;

  struct Frame {
    float frame;
    uint32_t ticks;
    bool white_flash;  // the shown palette is brighter than the scene's
    uint8_t byte0;     // the shown palette's first byte (scene's: 0)
  };
  const Frame frames[] = {
      {150, 500, false, 0},                           // the opening fade long over
      {170, 567, false, 0},                           // at the cut's frame: no cut yet
      {170.1f, 567, true, 63},                        // the cut: the flash starts white, timed from tick 567
      {175, 617, true, 32},                           // half way: 63 - 63 x 50 / 100 rounded down inside
      {180, 666, true, 1},     {181, 667, false, 0},  // 567 + 100: over, the scene's palette
      {200, 700, false, 0},
  };
  for (const Frame& f : frames) {
    engine.current_frame = f.frame;
    scene_ticks = f.ticks;
    steal_frame_steps();
    EXPECT_EQ(capture_palette()[0], f.byte0) << "frame " << f.frame;
    EXPECT_EQ(std::memcmp(capture_palette(), palette.data(), 768) != 0, f.white_flash) << "frame " << f.frame;
  }
  EXPECT_EQ(engine.current_camera, &camera02);
  EXPECT_TRUE(altar.state & mesh_drawn_by_scene) << "the altar is drawn by the scene from the cut on";
  engine.current_frame = 340.5f;
  steal_frame_steps();
  EXPECT_EQ(engine.current_camera, &camera03);
  EXPECT_EQ(0, std::memcmp(capture_palette(), palette.data(), 768)) << "the flash comes once";
}

// ------------------------------------------------------------- captions

// Which caption rows carry the colour: none, one line at 170, two lines at
// 160 and 175, or one line at 160.
enum class Shown { none, one_line, two_lines, line_at_160 };
Shown caption_shown(uint8_t colour) {
  auto row_has = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 320; ++x)
        if (frame_buffer[y * 320 + x] == colour) return true;
    return false;
  };
  if (row_has(160, 169)) return row_has(175, 185) ? Shown::two_lines : Shown::line_at_160;
  return row_has(170, 180) ? Shown::one_line : Shown::none;
}

TEST_F(Story, CaptionWindowsExcludeTheirEnds) {
  struct Case {
    const Caption* captions;
    size_t count;
    float frame;
    uint8_t colour;
    Shown want;
  };
  const Case cases[] = {
      {steal_captions, 3, 0, 111, Shown::one_line},
      {steal_captions, 3, 169.9f, 111, Shown::one_line},
      {steal_captions, 3, 170, 111, Shown::none},
      {steal_captions, 3, 170.01f, 111, Shown::two_lines},
      {steal_captions, 3, 339.9f, 111, Shown::two_lines},
      {steal_captions, 3, 340, 111, Shown::none},
      {steal_captions, 3, 340.1f, 111, Shown::one_line},
      {steal_captions, 3, 510, 111, Shown::one_line},
      {meeting_captions, 4, 218.9f, 107, Shown::one_line},
      {meeting_captions, 4, 219, 107, Shown::none},
      {meeting_captions, 4, 221, 107, Shown::none},
      {meeting_captions, 4, 221.5f, 107, Shown::one_line},
      {meeting_captions, 4, 282.5f, 107, Shown::none},
      {meeting_captions, 4, 283.5f, 107, Shown::one_line},
      {meeting_captions, 4, 345, 107, Shown::none},
      {meeting_captions, 4, 500, 41, Shown::none},
      {meeting_captions, 4, 500.2f, 41, Shown::one_line},
      {meeting_captions, 4, 834, 41, Shown::one_line},
      {badguy_captions, 1, 0, 68, Shown::one_line},
      {badguy_captions, 1, 172, 68, Shown::one_line},
      {badguy_captions2, 1, 86, 68, Shown::one_line},
      {hitcar_captions, 1, 385, 74, Shown::none},
      {hitcar_captions, 1, 385.1f, 74, Shown::two_lines},
      {hitcar_captions, 1, 519.9f, 74, Shown::two_lines},
      {hitcar_captions, 1, 520, 74, Shown::none},
      {bridge_captions, 2, 0, 108, Shown::two_lines},
      {bridge_captions, 2, 249.9f, 108, Shown::two_lines},
      {bridge_captions, 2, 250, 108, Shown::none},
      {bridge_captions, 2, 385, 108, Shown::none},
      {bridge_captions, 2, 445, 108, Shown::none},
      {bridge_captions, 2, 445.1f, 108, Shown::one_line},
      {bridge_captions, 2, 590, 108, Shown::none},
      {return_captions, 4, 240, 16, Shown::none},
      {return_captions, 4, 240.5f, 16, Shown::one_line},
      {return_captions, 4, 335, 16, Shown::none},
      {return_captions, 4, 346, 16, Shown::one_line},
      {return_captions, 4, 400, 17, Shown::none},
      {return_captions, 4, 420, 17, Shown::line_at_160},
      {return_captions, 4, 435, 17, Shown::none},
      {return_captions, 4, 440, 16, Shown::none},
      {return_captions, 4, 440.1f, 16, Shown::one_line},
      {return_captions, 4, 870, 16, Shown::one_line},
  };
  for (const Case& c : cases) {
    std::memset(frame_buffer, 3, size_t(frame_size));
    engine.current_frame = c.frame;
    draw_captions(c.captions, c.count);
    EXPECT_EQ(caption_shown(c.colour), c.want) << "frame " << c.frame << " colour " << int(c.colour);
  }
}

// ------------------------------------------------------------- background meshes

struct TestMesh {
  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  Mesh mesh{};
};

// Faces given as camera-space corners and a camera-space normal; every
// face draws its own texture of one colour.
struct DirectFace {
  Vector3 a, b, c, normal;
  uint8_t colour;
};

// A 64 KiB-aligned texture of one colour, kept for the whole test run.
uint8_t* texture_of(uint8_t colour) {
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  static std::unique_ptr<uint8_t, Free> blocks[256];
  if (!blocks[colour]) {
    blocks[colour].reset(static_cast<uint8_t*>(std::aligned_alloc(65536, 65536)));
    std::memset(blocks[colour].get(), colour, 65536);
  }
  return blocks[colour].get();
}

TestMesh make_mesh(const std::vector<DirectFace>& faces) {
  TestMesh m;
  m.vertices.resize(3 * faces.size());
  m.faces.resize(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    const Vector3 corners[3] = {faces[i].a, faces[i].b, faces[i].c};
    for (int k = 0; k < 3; ++k) {
      m.vertices[3 * i + k].camera_position = corners[k];
      m.vertices[3 * i + k].u = 8192 + 64 * k;
      m.vertices[3 * i + k].v = 8192 + 32 * k;
    }
    Face& f = m.faces[i];
    f.vert0 = &m.vertices[3 * i];
    f.vert1 = &m.vertices[3 * i + 1];
    f.vert2 = &m.vertices[3 * i + 2];
    f.camera_normal = faces[i].normal;
    f.texture = texture_of(faces[i].colour);
  }
  m.mesh.faces = m.faces.data();
  m.mesh.face_count = uint32_t(m.faces.size());
  m.mesh.vertices = m.vertices.data();
  m.mesh.vertex_count = uint32_t(m.vertices.size());
  return m;
}

TEST_F(Story, DirectMeshDrawsFacesInFrontAndTurnedTowardsTheViewLastFirst) {
  engine.proj_scale_x = 160;
  engine.proj_scale_y = 160;
  // A big triangle round the screen's centre at depth z; n the normal.
  auto face = [](float z, Vector3 n, uint8_t colour, float near_z = -1) {
    const float za = near_z < 0 ? z : near_z;
    return DirectFace{{-4 * z, -3 * z, za}, {4 * z, -3 * z, z}, {0, 4 * z, z}, n, colour};
  };
  const Vector3 facing{0, 0, 1};  // S . n > 0 with S pointing into the screen
  const Vector3 away{0, 0, -1};
  struct Case {
    const char* what;
    std::vector<DirectFace> faces;
    uint8_t centre;  // the colour at the screen's centre afterwards (0: nothing drawn)
  };
  const Case cases[] = {
      {"facing, in front", {face(10, facing, 5)}, 5},
      {"turned away", {face(10, away, 5)}, 0},
      {"edge-on (S . n = 0)", {face(10, {1, 0, 0}, 5)}, 0},
      {"wholly behind the near plane", {face(1, facing, 5)}, 0},
      {"behind the camera", {face(-10, facing, 5)}, 0},
      {"one corner in front of the near plane", {face(0.5f, facing, 5, 50)}, 5},
      // No depth order: the first face is drawn last and covers the others.
      {"last face first", {face(40, facing, 6), face(10, facing, 7)}, 6},
      {"the skipped face draws nothing", {face(40, facing, 6), face(10, away, 7)}, 6},
  };
  for (const Case& c : cases) {
    std::memset(frame_buffer, 0, size_t(frame_size));
    TestMesh m = make_mesh(c.faces);
    draw_mesh_direct(m.mesh);
    EXPECT_EQ(frame_buffer[100 * 320 + 160], c.centre) << c.what;
  }
}

// A light's face in the draw list: a rule for every face leaves it alone;
// only a sprite rule draws it, through the draw target's table.
TEST_F(Story, ListedLightsAreDrawnOnlyByASpriteRule) {
  engine.proj_scale_x = 160;
  engine.proj_scale_y = 160;
  engine.sprite_half_size = 20;
  Vertex at{};
  at.camera_position = {0, 0, 100};  // 32 pixels either side of the centre
  Face light{};
  light.vert0 = light.vert1 = light.vert2 = &at;
  light.flags = face_light_sprite;
  light.texture = texture_of(7);
  // A table that draws every sprite texel as 9 (the blit's order of (s, d)
  // does not matter to it).
  uint8_t* table = texture_of(9);
  set_draw_target(screen_width, screen_height, frame_buffer, table);
  engine.draw_list.assign(1, &light);
  engine.draw_count = 1;
  struct Case {
    const char* what;
    std::initializer_list<FaceRule> rules;
    long drawn;
  };
  const Case cases[] = {
      {"every face", {{0, Rasteriser::perspective}}, 0},
      {"the meshes' flags",
       {{render_plain, Rasteriser::textured}, {render_perspective, Rasteriser::perspective}},
       0},
      {"a sprite rule",
       {{render_perspective, Rasteriser::perspective}, {face_light_sprite, Rasteriser::sprite}},
       64 * 64},
  };
  for (const Case& c : cases) {
    std::memset(frame_buffer, 0, size_t(frame_size));
    draw_listed_faces(c.rules);
    EXPECT_EQ(std::count(frame_buffer, frame_buffer + frame_size, 9), c.drawn) << c.what;
  }
  engine.draw_count = 0;
  set_draw_target(screen_width, screen_height, frame_buffer, nullptr);
}

// ------------------------------------------------------------- the meeting's tables

TEST_F(Story, ShadeBrighteningRunsHalfStepsThenClimbsToWhite) {
  const int want[][2] = {{0, 0},   {1, 0},   {2, 1},   {3, 1},   {40, 20}, {58, 29},
                         {59, 29}, {60, 30}, {61, 41}, {62, 52}, {63, 63}};
  for (const auto& w : want) EXPECT_EQ(shade_brightening(w[0]), w[1]) << "level " << w[0];
}

TEST_F(Story, ShadeTableHoldsTheNearestBrightenedColourInTheScenesPalette) {
  // A small palette with a twin: brightened greys land on the lowest of equals.
  std::vector<uint8_t> palette(768, 0);
  const uint8_t greys[][3] = {{0, 0, 0}, {30, 30, 30}, {63, 63, 63}, {63, 63, 63}, {10, 0, 0}, {40, 10, 10}};
  for (int i = 0; i < 6; ++i) std::memcpy(&palette[3 * i], greys[i], 3);
  // Slots 6.. are black twins of entry 0.
  std::vector<uint8_t> table(65536, 0xAB);
  build_shade_table(palette.data(), table.data());
  struct Case {
    int colour, level, want;
  };
  const Case cases[] = {
      {0, 0, 0},  {0, 60, 1},  {0, 63, 2},   {1, 0, 1}, {1, 63, 2},  // 30 + 63 saturates at white
      {2, 20, 2}, {3, 0, 2},                                         // the twin's own colour: the lower index
      {4, 59, 1},  // (39, 29, 29) is nearer grey 30 than (40, 10, 10)
      {4, 1, 4},  {255, 0, 0}, {200, 63, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(table[c.colour * 256 + c.level], c.want) << c.colour << "," << c.level;
  // Every entry is the exhaustive search's answer; columns 64..255 are not written.
  const std::vector<uint8_t> scene = ramp_palette();
  build_shade_table(scene.data(), table.data());
  for (int c = 0; c < 256; ++c) {
    const uint8_t* rgb = &scene[3 * c];
    for (int l = 0; l < 64; ++l) {
      const int b = shade_brightening(l);
      ASSERT_EQ(table[c * 256 + l],
                nearest_colour_exhaustive(scene.data(), std::min(rgb[0] + b, 63), std::min(rgb[1] + b, 63),
                                          std::min(rgb[2] + b, 63)))
          << c << "," << l;
    }
    for (int l = 64; l < 256; ++l) ASSERT_EQ(table[c * 256 + l], 0xAB) << c << "," << l;
  }
}

TEST_F(Story, ConeLightIsFiftyAtTheLampEndAndNoneAtTheFloor) {
  const float file_v[] = {1, 0.75f, 0.5f, 0.499f, 0.25f, 0, -1, 2};
  const float want[] = {50, 50, 50, 0, 0, 0, 0, 50};
  std::vector<Vertex> vertices(std::size(file_v));
  for (size_t i = 0; i < vertices.size(); ++i) {
    vertices[i].v = -file_v[i] * 256 + 8192;  // as the reader maps it
    vertices[i].u = 1234;
  }
  Mesh cone{};
  cone.vertices = vertices.data();
  cone.vertex_count = uint32_t(vertices.size());
  update_cone(cone);
  for (size_t i = 0; i < vertices.size(); ++i) EXPECT_EQ(vertices[i].u, want[i]) << "file v " << file_v[i];
}

}  // namespace
