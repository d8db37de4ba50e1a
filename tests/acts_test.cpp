// The second and third acts' set-ups and runs on small scene files made
// here: which palette each villain shot is shown in, which panel it draws,
// the chase's light sprites added to the picture through its table, the
// draw target it leaves behind; the bridge's two ranges round the villain's
// second shot; and the lookups that are fatal when a file lacks them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/font.h"
#include "content/kit/data_file.h"
#include "content/kit/gif_writer.h"
#include "content/kit/modelling_kit.h"
#include "content/kit/scene_writer.h"
#include "core/clock.h"
#include "engine/playback.h"
#include "platform/capture.h"
#include "platform/platform.h"
#include "scenes/second_act.h"
#include "scenes/third_act.h"
#include "tests/fatal_capture.h"
#include "tests/show_screen.h"
#include "video/video.h"

namespace fs = std::filesystem;

namespace {

// Grey ramps: entry i is (i / 4, i / 4, i / 4) in 6-bit components (the
// GIF holds them x 4), so four entries share each shade and the lowest is
// the nearest; 252 is white. The second shot's file has its ramp in red.
std::vector<Rgb> grey_palette() {
  std::vector<Rgb> p(256);
  for (int i = 0; i < 256; ++i) p[i] = Rgb{uint8_t(i / 4 * 4), uint8_t(i / 4 * 4), uint8_t(i / 4 * 4)};
  return p;
}
std::vector<Rgb> red_palette() {
  std::vector<Rgb> p(256);
  for (int i = 0; i < 256; ++i) p[i] = Rgb{uint8_t(i / 4 * 4), 0, 0};
  return p;
}
std::vector<uint8_t> six_bit(const std::vector<Rgb>& p) {
  std::vector<uint8_t> out;
  for (const Rgb& c : p) out.insert(out.end(), {uint8_t(c.r >> 2), uint8_t(c.g >> 2), uint8_t(c.b >> 2)});
  return out;
}

constexpr uint8_t panel1_colour = 40, panel2_colour = 44, flare_colour = 80, white = 252;

// 256 x 256 of one colour; with `black_edge`, a black border of 8 texels
// round it, as a flare has.
std::vector<uint8_t> plain_gif(uint8_t colour, const std::vector<Rgb>& palette, bool black_edge = false) {
  IndexedPicture p{256, 256, std::vector<uint8_t>(65536, colour), palette};
  if (black_edge)
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        if (x < 8 || y < 8 || x > 247 || y > 247) p.pixels[y * 256 + x] = 0;
  return write_gif(p);
}

// A square of side 2 x `half` in the plane y = `y`, facing -y, where every
// camera of these scenes stands.
MeshDescription wall(const std::string& name, float y, float half, float x_centre,
                     const std::string& material) {
  MeshDescription m;
  m.name = name;
  m.material = material;
  m.vertices = {{x_centre - half, y, -half},
                {x_centre + half, y, -half},
                {x_centre + half, y, half},
                {x_centre - half, y, half}};
  m.mapping = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m.faces = {{0, 1, 2}, {0, 2, 3}};
  return m;
}

void add_camera(SceneDescription& d, const std::string& name, Xyz at, Xyz target = {0, 0, 0}) {
  d.cameras.push_back({name, at, target, 0, 35});
  node(d, add_node(d, NodeKind::camera, name)).position = still_position(at);
  node(d, add_node(d, NodeKind::camera_target, name)).position = still_position(target);
}

void add_mesh(SceneDescription& d, MeshDescription m) {
  const std::string name = m.name;
  d.meshes.push_back(std::move(m));
  place_mesh(d, name);
}

// A villain shot: its panel filling the view, one listed box, Camera01.
SceneDescription villain_shot(const std::string& texture) {
  SceneDescription d;
  d.keyframer.last_frame = 172;
  d.materials.push_back({"Panel", texture, ""});
  add_mesh(d, wall("panel,prs", 200, 400, 0, "Panel"));
  MeshDescription box = make_box("Console", {20, 20, 20}, "Panel");
  move_mesh(box, {0, 40, -60});
  add_mesh(d, box);
  add_camera(d, "Camera01", {0, -100, 0});
  return d;
}

// The chase in small: the road behind the right half of the view, the
// tunnel far off to one side, two lights, one before the black left half and
// one before the white road.
SceneDescription chase() {
  SceneDescription d;
  d.keyframer.last_frame = 720;
  d.materials.push_back({"Road", "hcroad.gif", ""});
  add_mesh(d, wall("Floor,prs", 100, 60, 65, "Road"));
  add_mesh(d, wall("Tun,prs", 3000, 10, -2500, "Road"));
  for (const auto& [name, x] : {std::pair{"Lamp01", -30.0f}, std::pair{"Lamp02", 30.0f}}) {
    d.lights.push_back({name, LightKind::omni, {x, 0, 0}, {}, 30, 45, {1, 1, 1}});
    node(d, add_node(d, NodeKind::omni_light, name)).position = still_position({x, 0, 0});
  }
  add_camera(d, "Camera01", {0, -100, 0});
  add_camera(d, "Camera02", {0, -100, 5});
  add_camera(d, "Camera03", {0, -100, 10});
  return d;
}

// A story scene in small: its background meshes side by side behind the
// origin, one listed box, Camera01 and the cameras named.
SceneDescription story_scene(uint32_t last_frame, const std::vector<std::string>& background,
                             const std::vector<std::string>& cameras, const std::string& listed = "Box") {
  SceneDescription d;
  d.keyframer.last_frame = last_frame;
  d.materials.push_back({"Stone", "stone.gif", ""});
  float x = -150;
  for (const std::string& name : background) add_mesh(d, wall(name, 200, 40, x += 60, "Stone"));
  MeshDescription box = make_box(listed, {20, 20, 20}, "Stone");
  add_mesh(d, box);
  add_camera(d, "Camera01", {0, -100, 0});
  float z = 0;
  for (const std::string& name : cameras) add_camera(d, name, {0, -100, z += 5});
  return d;
}

struct Files {
  SceneDescription baddy = villain_shot("bdpanel.gif");
  SceneDescription baddy2 = villain_shot("bdpanel2.gif");
  SceneDescription hitcar = chase();
  SceneDescription bridge =
      story_scene(745, {"Ground,prs", "Cliff1,prs", "Cliff2,prs"}, {"Camera02", "Camera03", "Camera04"});
  SceneDescription lair = story_scene(870, {"Room,prs", "Floor,prs", "Ramp,prs"},
                                      {"Camera02", "Camera03", "Camera04"}, "Holder,prs");
};

class Acts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_up_show_screen(); }
  void SetUp() override {
    set_draw_target(screen_width, screen_height, frame_buffer, nullptr);
    dir_ = fs::temp_directory_path() / ("zds_second_act_" + std::to_string(::getpid()));
    old_dir_ = platform_data_dir();
    platform_set_data_dir(dir_.string());
    badguy_scene_state = BadguyScene{};
    hitcar_scene_state = HitcarScene{};
    bridge_scene_state = BridgeScene{};
    return_scene_state = ReturnScene{};
  }
  void TearDown() override {
    platform_set_data_dir(old_dir_);
    fs::remove_all(dir_);
    scene_ticks = 0;
  }
  void write(const Files& f) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "scenes");
    fs::create_directories(dir_ / "textures");
    write_data_file(dir_ / "scenes" / "baddy.3ds", write_3ds(f.baddy));
    write_data_file(dir_ / "scenes" / "baddy2.3ds", write_3ds(f.baddy2));
    write_data_file(dir_ / "scenes" / "hitcar.3ds", write_3ds(f.hitcar));
    write_data_file(dir_ / "scenes" / "bridge.3ds", write_3ds(f.bridge));
    write_data_file(dir_ / "scenes" / "badguy.3ds", write_3ds(f.lair));
    write_data_file(dir_ / "textures" / "stone.gif", plain_gif(60, grey_palette()));
    write_data_file(dir_ / "textures" / "bdpanel.gif", plain_gif(panel1_colour, grey_palette()));
    write_data_file(dir_ / "textures" / "bdpanel2.gif", plain_gif(panel2_colour, red_palette()));
    write_data_file(dir_ / "textures" / "hcroad.gif", plain_gif(white, grey_palette()));
    write_data_file(dir_ / "textures" / "flare.gif", plain_gif(flare_colour, grey_palette(), true));
  }
  fs::path dir_;
  std::string old_dir_;
};

long count_of(uint8_t colour, int x0 = 0, int x1 = 320) {
  long n = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = x0; x < x1; ++x) n += frame_buffer[y * 320 + x] == colour;
  return n;
}

// One frame of the current scene at `frame`, drawn by `draw`.
void draw_at(float frame, void (*draw)()) {
  engine.current_frame = frame;
  animate_scene();
  build_draw_list();
  draw();
}

TEST_F(Acts, BothShotsShowTheFirstFilesPaletteEachItsOwnPanel) {
  write(Files{});
  badguy_setup();
  BadguyScene& s = badguy_scene_state;
  EXPECT_EQ(std::vector<uint8_t>(s.story.scene_palette, s.story.scene_palette + 768), six_bit(grey_palette()))
      << "the palette is taken before the second file replaces it";
  EXPECT_TRUE(s.panel1->state & mesh_drawn_by_scene);
  EXPECT_TRUE(s.panel2->state & mesh_drawn_by_scene);
  EXPECT_NE(s.panel1, s.panel2);

  set_current_scene(*s.story.scene);
  draw_at(86, badguy_draw);
  EXPECT_GT(count_of(panel1_colour), 30000);
  EXPECT_EQ(count_of(panel2_colour), 0);
  set_current_scene(*s.scene2);
  draw_at(86, badguy_draw2);
  EXPECT_GT(count_of(panel2_colour), 30000);
  EXPECT_EQ(count_of(panel1_colour), 0);

  // The second shot fades in on its own flag, in the first shot's palette,
  // and leaves the first shot's flag alone.
  for (uint32_t ticks : {50u, 100u}) {
    scene_ticks = ticks;
    badguy_frame_steps2();
    EXPECT_EQ(s.fade2_pending, ticks < 100 ? 1 : 0);
    EXPECT_EQ(s.story.fade_pending, 1);
    EXPECT_EQ(capture_palette()[3 * 40], ticks < 100 ? 63 - (63 - 10) / 2 : 10) << "tick " << ticks;
  }
  // Played late (as after Esc): no frame, the whole time off the clock, white.
  for (void (*run)() : {badguy_run, badguy_run2}) {
    std::memset(screen_pixels, 5, size_t(frame_size));
    scene_ticks = 1u << 24;
    run();
    EXPECT_EQ(scene_ticks.load(), (1u << 24) - 575);
    EXPECT_EQ(std::count(capture_palette(), capture_palette() + 768, 63), 768);
    EXPECT_EQ(std::count(screen_pixels, screen_pixels + frame_size, 0), frame_size);
  }
}

TEST_F(Acts, ChaseSpritesAddTheirFlareToWhatLiesBeneath) {
  write(Files{});
  hitcar_setup();
  HitcarScene& s = hitcar_scene_state;
  EXPECT_STREQ(s.cuts[0].camera->name, "Camera02");
  EXPECT_STREQ(s.cuts[1].camera->name, "Camera03");
  EXPECT_TRUE(s.floor->state & mesh_drawn_by_scene);
  EXPECT_TRUE(s.tunnel->state & mesh_drawn_by_scene);
  // Colours added, saturating: over black a colour stays itself, over white
  // it stays white, two mid greys make a brighter one.
  EXPECT_EQ(s.add_table[flare_colour * 256 + 0], flare_colour);
  EXPECT_EQ(s.add_table[flare_colour * 256 + white], white);
  EXPECT_EQ(s.add_table[80 * 256 + 100], 180);

  // Played late (as after Esc): no frame, the whole time off the clock,
  // white, and the sprites still mixed through the table afterwards.
  scene_ticks = 1u << 24;
  hitcar_run();
  EXPECT_EQ(scene_ticks.load(), (1u << 24) - 2400);
  EXPECT_EQ(draw_target.blend_table, s.add_table);
  EXPECT_EQ(std::count(capture_palette(), capture_palette() + 768, 63), 768);

  // The left lamp over the black frame shows the flare's own colour, the
  // right one over the white road stays white.
  set_current_scene(*s.story.scene);
  EXPECT_EQ(engine.sprite_half_size, hitcar_sprite_half_size);
  draw_at(100, hitcar_draw);
  EXPECT_GT(count_of(flare_colour, 0, 160), 400);
  EXPECT_EQ(count_of(flare_colour, 165, 320), 0);
  EXPECT_GT(count_of(white, 165, 320), 15000);
  EXPECT_EQ(count_of(white, 165, 320) + count_of(0, 165, 320), 155 * 200)
      << "nothing there but white and black";
}

TEST_F(Acts, TheBridgesSecondRangeStartsAtFrame445OnCamera03) {
  write(Files{});
  bridge_setup();
  BridgeScene& s = bridge_scene_state;
  const char* const drawn[] = {"Ground,prs", "Cliff2,prs", "Cliff1,prs"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(s.background[i]->name, drawn[i]) << "drawing order";
    EXPECT_TRUE(s.background[i]->state & mesh_drawn_by_scene);
  }
  // Whatever the first range left (here: its cut never made, as when Esc
  // skipped it, and a far frame), the second starts on Camera03 at 445.
  set_current_scene(*s.story.scene);
  set_current_camera(s.cuts[1].camera);
  s.story.fade_pending = 0;
  bridge_start_second_range();
  EXPECT_EQ(engine.current_camera, s.camera03);
  EXPECT_STREQ(engine.current_camera->name, "Camera03");
  EXPECT_EQ(s.story.fade_pending, 1) << "the second range fades in from white again";
  EXPECT_FLOAT_EQ(story_frame(0, 1000), 445.0f);
  EXPECT_FLOAT_EQ(story_frame(1000, 1000), 745.0f);
  // The first range's cut stays unmade; the second's comes past 590.
  scene_ticks = 500;
  for (const auto& [frame, camera] :
       {std::pair{500.0f, "Camera03"}, std::pair{590.0f, "Camera03"}, std::pair{590.5f, "Camera04"}}) {
    engine.current_frame = frame;
    bridge_frame_steps2();
    EXPECT_STREQ(engine.current_camera->name, camera) << "frame " << frame;
  }
  // The first range spreads 385 frames over its 15 s.
  set_current_scene(*s.story.scene);
  set_frame_range(engine.first_frame, bridge_first_range);
  EXPECT_FLOAT_EQ(story_frame(1500, 1500), 385.0f);
}

TEST_F(Acts, TheBridgeEndsClearedAroundTheShotAndTheReturnWhite) {
  write(Files{});
  badguy_setup();
  bridge_setup();
  return_setup();
  EXPECT_STREQ(return_scene_state.holder->name, "Holder,prs");
  EXPECT_FALSE(return_scene_state.holder->state & mesh_drawn_by_scene) << "the holder comes from the list";
  const std::vector<uint8_t> palette(bridge_scene_state.story.scene_palette,
                                     bridge_scene_state.story.scene_palette + 768);
  // Played late (as after Esc): both ranges and the shot between them take
  // their whole time; the screen is cleared and the bridge's own palette kept.
  std::memset(screen_pixels, 5, size_t(frame_size));
  scene_ticks = 1u << 24;
  bridge_run();
  EXPECT_EQ(scene_ticks.load(), (1u << 24) - 1500 - 575 - 1000);
  EXPECT_EQ(std::count(screen_pixels, screen_pixels + frame_size, 0), frame_size);
  EXPECT_EQ(std::vector<uint8_t>(bridge_scene_state.story.scene_palette,
                                 bridge_scene_state.story.scene_palette + 768),
            palette)
      << "no white-out of the bridge's palette";
  EXPECT_EQ(badguy_scene_state.fade2_pending, 1) << "the shot was played, late, inside";
  return_run();
  EXPECT_EQ(scene_ticks.load(), (1u << 24) - 1500 - 575 - 1000 - 2900);
  EXPECT_EQ(std::count(capture_palette(), capture_palette() + 768, 63), 768);
}

TEST_F(Acts, WhatTheSetUpsLookUpIsFatalWhenMissing) {
  struct Case {
    const char* what;
    std::function<void(Files&)> change;
    void (*setup)();
    const char* message;
  };
  const Case cases[] = {
      {"the first shot's panel", [](Files& f) { rename_object(f.baddy, "panel,prs", "panel2,prs"); },
       badguy_setup, "Garrow Error : ehh, phuck panel,prs\n\n"},
      {"the second shot's panel", [](Files& f) { rename_object(f.baddy2, "panel,prs", "panel2,prs"); },
       badguy_setup, "Garrow Error : ehh, phuck panel,prs\n\n"},
      {"the tunnel", [](Files& f) { rename_object(f.hitcar, "Tun,prs", "Tunnel,prs"); }, hitcar_setup,
       "Garrow Error : ehh, phuck Tun,prs\n\n"},
      {"the road", [](Files& f) { rename_object(f.hitcar, "Floor,prs", "Road,prs"); }, hitcar_setup,
       "Garrow Error : ehh, phuck Floor,prs\n\n"},
      {"the last cut's camera", [](Files& f) { rename_object(f.hitcar, "Camera03", "Camera3b"); },
       hitcar_setup, "Garrow Error : Couldn't find world object : Camera03 \n\n"},
      {"the bridge's second range's camera",
       [](Files& f) { rename_object(f.bridge, "Camera03", "Camera3b"); }, bridge_setup,
       "Garrow Error : Couldn't find world object : Camera03 \n\n"},
      {"the near cliff", [](Files& f) { rename_object(f.bridge, "Cliff1,prs", "Cliff,prs"); }, bridge_setup,
       "Garrow Error : ehh, phuck Cliff1,prs\n\n"},
      {"both cliffs, the near one looked up first",
       [](Files& f) {
         rename_object(f.bridge, "Cliff1,prs", "Cliff,prs");
         rename_object(f.bridge, "Cliff2,prs", "Cliff3,prs");
       },
       bridge_setup, "Garrow Error : ehh, phuck Cliff1,prs\n\n"},
      {"the Gem's holder", [](Files& f) { rename_object(f.lair, "Holder,prs", "Stand,prs"); }, return_setup,
       "Garrow Error : ehh, phuck Holder,prs\n\n"},
  };
  for (const Case& c : cases) {
    Files f;
    c.change(f);
    write(f);
    EXPECT_EQ(fatal_message_of(c.setup), std::optional<std::string>(c.message)) << c.what;
  }
}

}  // namespace
