// The story's scene files as the content tool makes them (the first act, the
// villain's two shots and the chase): every camera and mesh the scenes look
// up, their frame ranges, a face budget, textures on one palette per scene
// with a black index 0 and bright caption colours, the chase's flare, and the
// set-ups run on them as the show runs them (the emblem's side picture, the
// background meshes, the cone's light, the villain's shared pictures and
// palette, the chase's glows, a camera that is missing or is not a camera).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "assets/font.h"
#include "content/kit/modelling_kit.h"
#include "content/pictures/logo.h"
#include "content/story/story_scenes.h"
#include "core/clock.h"
#include "core/memory.h"
#include "engine/playback.h"
#include "engine/scene_file.h"
#include "platform/capture.h"
#include "platform/platform.h"
#include "raster/faces.h"
#include "scenes/first_act.h"
#include "scenes/second_act.h"
#include "scenes/shadows.h"
#include "tests/fatal_capture.h"
#include "tests/picture_files.h"
#include "tests/scene_player.h"
#include "tests/show_screen.h"
#include "video/video.h"

namespace fs = std::filesystem;

namespace {

struct Expected {
  StoryScene (*build)();
  const char* file;
  uint16_t last_frame;
  std::vector<std::string> cameras;
  std::vector<std::string> meshes;
  std::vector<int> caption_colours;
};

const std::vector<Expected> expected = {
    {create_scene, "creat.3ds", 600, {"Camera01"}, {"Zephra", "objct-prs"}, {}},
    {steal_scene,
     "firsts.3ds",
     510,
     {"Camera01", "Camera02", "Camera03"},
     {"Room", "WallsX", "Ceilig,Prs", "Floor", "pyr-cul"},
     {111}},
    {meeting_scene,
     "seconds.3ds",
     834,
     {"Camera01", "Camera02", "Camera03", "Camera04"},
     {"Ceil-prs", "Floot-prs", "WallsX,prs", "Wallsy,prs", "DoorX,prs", "cul-spc"},
     {107, 41}},
    {villain_scene, "baddy.3ds", 172, {"Camera01"}, {"panel,prs"}, {68}},
    {villain_scene2, "baddy2.3ds", 172, {"Camera01"}, {"panel,prs"}, {68}},
    {chase_scene, "hitcar.3ds", 720, {"Camera01", "Camera02", "Camera03"}, {"Tun,prs", "Floor,prs"}, {74}},
    {bridge_scene,
     "bridge.3ds",
     745,
     {"Camera01", "Camera02", "Camera03", "Camera04"},
     {"Ground,prs", "Cliff1,prs", "Cliff2,prs"},
     {108}},
    {return_scene,
     "badguy.3ds",
     870,
     {"Camera01", "Camera02", "Camera03", "Camera04"},
     {"Room,prs", "Floor,prs", "Ramp,prs", "Holder,prs"},
     {16, 17}},
    {shadows_scene, "cred.3ds", 1050, {"Camera01"}, {"1prs", "2prs", "3prs"}, {4}},
};

// The scenes, made once for all the tests.
const std::vector<StoryScene>& scenes() {
  static const std::vector<StoryScene> made = [] {
    std::vector<StoryScene> s;
    for (const Expected& e : expected) s.push_back(e.build());
    return s;
  }();
  return made;
}

// The scene of that file, from the table above, made alone on first use.
const StoryScene& scene_file(const std::string& file) {
  static std::map<std::string, StoryScene> made;
  if (auto it = made.find(file); it != made.end()) return it->second;
  for (const Expected& e : expected)
    if (file == e.file) return made.emplace(file, e.build()).first->second;
  ADD_FAILURE() << "no scene " << file;
  return scenes().front();
}

// One of the scene file's textures decoded by giflib; not ok (with a
// failure) when the scene has no texture of that name.
GiflibResult scene_picture(const std::string& scene, const std::string& picture) {
  for (const NamedPicture& p : scene_file(scene).textures)
    if (p.file == picture) return giflib_read(p.bytes);
  ADD_FAILURE() << scene << " has no texture " << picture;
  return {};
}

const MeshDescription* mesh_named(const SceneDescription& d, const std::string& name) {
  for (const MeshDescription& m : d.meshes)
    if (m.name == name) return &m;
  return nullptr;
}

const Mesh* mesh_in(const Scene& scene, const char* name) {
  for (const SceneObject* o = scene.objects; o; o = o->next)
    if (o->mesh() && o->mesh()->name && std::strcmp(o->mesh()->name, name) == 0) return o->mesh();
  return nullptr;
}

// ------------------------------------------------------------- the files

TEST(StoryContent, ScenesHoldWhatTheShowLooksUpWithinTheirBudget) {
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const StoryScene& s = scenes()[i];
    SCOPED_TRACE(e.file);
    EXPECT_EQ(s.file, e.file);
    EXPECT_EQ(s.bytes, write_3ds(s.description));
    EXPECT_EQ(s.description.keyframer.first_frame, 0u);
    EXPECT_EQ(s.description.keyframer.last_frame, e.last_frame);

    const std::unique_ptr<Scene> scene =
        read_scene(e.file, s.bytes.data(), s.bytes.size(), 10, SceneTextures::skip);
    for (const std::string& name : e.cameras)
      EXPECT_FALSE(fatal_message_of([&] { ASSERT_TRUE(find_world_object(name.c_str())->camera()); })) << name;
    for (const std::string& name : e.meshes)
      EXPECT_FALSE(fatal_message_of([&] { find_mesh(name.c_str()); })) << name;
    ASSERT_TRUE(scene->camera);
    EXPECT_STREQ(scene->camera->name, "Camera01");

    // Faces, mapping and materials: everything textured, and few materials
    // (each takes one of the show's 70 texture blocks).
    size_t faces = 0;
    std::set<std::string> maps;
    for (const MaterialDescription& m : s.description.materials) maps.insert(m.texture_map);
    for (const MeshDescription& m : s.description.meshes) {
      faces += m.faces.size();
      EXPECT_EQ(m.mapping.size(), m.vertices.size()) << m.name << " is not mapped";
      EXPECT_TRUE(std::any_of(s.description.materials.begin(), s.description.materials.end(),
                              [&](const MaterialDescription& x) { return x.name == m.material; }))
          << m.name << " has no material of its own";
    }
    EXPECT_GE(faces, 1000u);
    EXPECT_LE(faces, 5000u);
    EXPECT_LE(s.description.materials.size(), 6u);
    EXPECT_FALSE(maps.count("")) << "a material without a texture";
    for (const NamedPicture& p : s.textures) maps.erase(p.file);
    EXPECT_TRUE(maps.empty()) << "a map file the scene does not supply: " << *maps.begin();
  }
}

TEST(StoryContent, EachScenesPicturesShareOnePaletteWithBrightCaptions) {
  for (size_t i = 0; i < expected.size(); ++i) {
    const StoryScene& s = scenes()[i];
    SCOPED_TRACE(s.file);
    ASSERT_EQ(s.palette.size(), 768u);
    EXPECT_EQ(s.palette[0] | s.palette[1] | s.palette[2], 0) << "index 0 is not black";
    for (int c : expected[i].caption_colours) {
      const uint8_t* rgb = &s.palette[3 * c];
      const double luma = 0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2];
      EXPECT_GE(luma, 40) << "caption colour " << c << " is too dark to read";
    }
    for (const NamedPicture& p : s.textures) {
      const GiflibResult gif = giflib_read(p.bytes);
      ASSERT_TRUE(gif.ok) << p.file;
      EXPECT_EQ(gif.width, 256) << p.file;
      EXPECT_EQ(gif.height, 256) << p.file;
      std::vector<uint8_t> six_bit(768, 0);
      for (size_t k = 0; k < gif.rgb.size() && k < 768; ++k) six_bit[k] = uint8_t(gif.rgb[k] >> 2);
      EXPECT_EQ(six_bit, s.palette) << p.file << " is not on the scene's palette";
    }
  }
  // The emblem's side picture is loaded by the scene itself, after the file.
  const std::vector<NamedPicture>& create_pictures = scenes()[0].textures;
  EXPECT_TRUE(std::any_of(create_pictures.begin(), create_pictures.end(),
                          [](const NamedPicture& p) { return p.file == "zephr2.gif"; }));
  const IndexedPicture logo = build_logo_picture();
  EXPECT_EQ(logo.width, 320);
  EXPECT_EQ(logo.height, 200);
}

TEST(StoryContent, TheEmblemShowsItsSidePictureAndTheConeRunsFromLampToFloor) {
  // Most faces take the side picture (the front and the sides); the back
  // keeps its own material.
  const MeshDescription* emblem = mesh_named(scene_file("creat.3ds").description, "Zephra");
  ASSERT_TRUE(emblem);
  int side = 0, own = 0;
  for (const MeshFace& f : emblem->faces) {
    const Xyz& a = emblem->vertices[f.a];
    const Xyz& b = emblem->vertices[f.b];
    const Xyz& c = emblem->vertices[f.c];
    const Xyz u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    const Xyz n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length == 0) continue;
    // The show's normals point into the mesh (y and z swap hands), so its
    // z is the outward normal's y turned round.
    (-n.y / length < 0.5f ? side : own)++;
  }
  EXPECT_GT(side, own);
  EXPECT_GT(own, 0);

  const MeshDescription* cone = mesh_named(scene_file("seconds.3ds").description, "cul-spc");
  ASSERT_TRUE(cone);
  float lamp_end = -1e9f, floor_end = 1e9f;
  for (size_t k = 0; k < cone->vertices.size(); ++k) {
    if (cone->mapping[k].v >= 0.5f) lamp_end = std::max(lamp_end, cone->vertices[k].z);
    if (cone->mapping[k].v < 0.5f) floor_end = std::min(floor_end, cone->vertices[k].z);
  }
  EXPECT_GT(lamp_end, floor_end) << "the cone's bright end is not above its dark end";
}

TEST(StoryContent, TheChasesFlareFadesFromABrightCoreToBlackWellBeforeItsEdges) {
  // The show adds the flare to the picture over a square: anything but
  // black (index 0) near its edges would show the square.
  const GiflibResult gif = scene_picture("hitcar.3ds", "flare.gif");
  ASSERT_TRUE(gif.ok);
  auto luma = [&](int x, int y) {
    const uint8_t* c = &gif.rgb[3 * gif.pixels[size_t(y) * 256 + size_t(x)]];
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
  };
  int lit_outside = 0;
  double previous = 1e9;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const double r = std::hypot(x + 0.5 - 128, y + 0.5 - 128);
      if (r >= 124) lit_outside += gif.pixels[size_t(y) * 256 + size_t(x)] != 0;
    }
  }
  EXPECT_EQ(lit_outside, 0);
  EXPECT_GT(luma(128, 128), 230) << "the core is not near white";
  // Dimming outwards along a diagonal (clear of the level streak).
  for (int k = 0; k < 120; k += 8) {
    const double l = luma(128 + k, 128 + k);
    EXPECT_LE(l, previous + 6) << "brighter again " << k << " texels out";
    previous = l;
  }
}

TEST(StoryContent, TheShadowsCastersTakeTurnsAboveEachOtherUnderAPoolOfLight) {
  // The show drops each caster's outline straight down into the light map,
  // the higher one's onto the lower too: each must be the higher for a good
  // share of the scene, both keep over the plate (and out of it), and the
  // light falls wherever they and their shadows go (a shadow on the dark
  // beyond the pool would not show).
  const StoryScene& s = scene_file("cred.3ds");
  const GiflibResult gif = scene_picture("cred.3ds", "shad.gif");
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.pixels.size(), 256u * 256u);
  auto level_at = [&](float x, float y) {
    return gif.pixels[size_t(uint8_t(int(y))) * 256 + uint8_t(int(x))];
  };

  ScenePlayer player(s.description);
  const char* const casters[] = {"1prs", "2prs"};
  int ring_higher = 0, crossings = 0;
  long vertices = 0, off_plate = 0, in_the_dark = 0;
  float lowest = 1e9f;
  bool was_ring_higher = false;
  for (uint32_t f = 0; f <= 1050; ++f) {
    player.play_to(f);
    const bool ring = find_mesh("1prs")->position.y > find_mesh("2prs")->position.y;
    ring_higher += ring;
    crossings += f > 0 && ring != was_ring_higher;
    was_ring_higher = ring;
    for (const char* name : casters) {
      for (size_t i = 0; i < find_mesh(name)->vertex_count; ++i) {
        const Xyz v = ScenePlayer::vertex(name, i);
        off_plate += v.x < 0 || v.x >= 256 || v.y < 0 || v.y >= 256;
        in_the_dark += level_at(v.x, v.y) == 0;
        lowest = std::min(lowest, v.z);
        ++vertices;
      }
    }
  }
  EXPECT_GE(ring_higher, 1051 / 5) << "the ring is seldom the higher";
  EXPECT_GE(1051 - ring_higher, 1051 / 5) << "the cube is seldom the higher";
  EXPECT_GE(crossings, 3);
  EXPECT_LE(off_plate, vertices / 20) << "shadows falling off the plate";
  EXPECT_GT(lowest, 0) << "a caster dips into the plate";
  EXPECT_EQ(in_the_dark, 0) << "a caster outside the pool of light";

  // Over the plate (its texels, from its corners), levels 0..3: lit in the
  // middle, darker at the rim, nowhere white.
  const MeshDescription* plate = mesh_named(s.description, "3prs");
  ASSERT_TRUE(plate);
  float x0 = 256, x1 = 0, y0 = 256, y1 = 0;
  for (const Xyz& v : plate->vertices)
    x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
  double middle = 0, rim = 0;
  int middle_count = 0, rim_count = 0, past_white = 0, white_on_plate = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const int level = gif.pixels[size_t(y) * 256 + size_t(x)];
      past_white += level > 4;
      if (x < int(x0) || x > int(x1) || y < int(y0) || y > int(y1)) continue;
      white_on_plate += level > 3;
      const float r = std::hypot(x - (x0 + x1) / 2, y - (y0 + y1) / 2);
      if (r < 16) middle += level, ++middle_count;
      if (r > 120) rim += level, ++rim_count;
    }
  }
  EXPECT_EQ(past_white, 0);
  EXPECT_EQ(white_on_plate, 0);
  EXPECT_GE(middle / middle_count, 1);
  EXPECT_GE(middle / middle_count, rim / rim_count + 0.5);
  EXPECT_LE(rim / rim_count, 1.5);
}

// ------------------------------------------------------------- the set-ups on them

class StorySetUp : public ::testing::Test {
 protected:
  // Each test's set-ups take their blocks afresh, from one buffer kept for
  // the whole suite: blocks are never returned, and the scenes' set-ups
  // together take more than the show's 70.
  static void* one_buffer(uint32_t size) {
    static void* buffer = std::malloc(size);
    return buffer;
  }
  static void SetUpTestSuite() {
    set_aligned_allocator(one_buffer);
    set_up_show_screen();
  }
  static void TearDownTestSuite() { set_aligned_allocator(nullptr); }
  void SetUp() override {
    init_aligned_buffer();
    dir_ = fs::temp_directory_path() / ("zds_first_act_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    old_dir_ = platform_data_dir();
    platform_set_data_dir(dir_.string());
  }
  void TearDown() override {
    platform_set_data_dir(old_dir_);
    fs::remove_all(dir_);
  }
  // The files as the build wrote them with the same content tool (made once
  // a build rather than once a test).
  void use_built_data() { platform_set_data_dir(ZDS_BUILT_DATA); }
  fs::path dir_;
  std::string old_dir_;
};

TEST_F(StorySetUp, SetUpsFindTheirObjectsAndBuildTheirTables) {
  use_built_data();
  create_setup();
  steal_setup();
  meeting_setup();

  const CreateScene& c = create_scene_state;
  const Mesh* emblem = mesh_in(*c.story.scene, "Zephra");
  ASSERT_TRUE(emblem);
  uint32_t side = 0;
  for (uint32_t i = 0; i < emblem->face_count; ++i) {
    const Face& f = emblem->faces[i];
    EXPECT_EQ(f.texture == c.side_texture, f.normal.z < 0.5f) << "face " << i;
    side += f.texture == c.side_texture;
  }
  EXPECT_GT(side, 0u);
  EXPECT_TRUE(c.dome->state & mesh_drawn_by_scene);
  EXPECT_EQ(0, std::memcmp(c.story.scene_palette, scene_file("creat.3ds").palette.data(), 768));

  const StealScene& s = steal_scene_state;
  for (const Mesh* m : s.background) EXPECT_TRUE(m->state & mesh_drawn_by_scene) << m->name;
  EXPECT_FALSE(s.altar->state & mesh_drawn_by_scene) << "the altar comes from the list until the cut";
  EXPECT_STREQ(s.cuts[0].camera->name, "Camera02");
  EXPECT_STREQ(s.cuts[1].camera->name, "Camera03");

  const MeetingScene& m = meeting_scene_state;
  const char* const drawn[] = {"WallsX,prs", "Wallsy,prs", "DoorX,prs", "Floot-prs", "Ceil-prs"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(m.background[i]->name, drawn[i]) << "drawing order";
    EXPECT_TRUE(m.background[i]->state & mesh_drawn_by_scene);
  }
  EXPECT_STREQ(m.cuts[2].camera->name, "Camera04");
  std::set<float> levels;
  for (uint32_t i = 0; i < m.cone->vertex_count; ++i) levels.insert(m.cone->vertices[i].u);
  EXPECT_EQ(levels, (std::set<float>{0.0f, 50.0f}));

  // Played far too late (as after Esc), each run draws nothing, still takes
  // its whole time off the clock and leaves the screen as the next one
  // expects: white for "create" (after its logo) and "meeting", whose own
  // palette is spent on it; cleared under the scene's palette for "steal".
  struct Run {
    void (*run)();
    uint32_t duration;
    int white_entries;
  };
  for (const Run& r : {Run{create_run, 2800, 768}, Run{steal_run, 1700, -1}, Run{meeting_run, 2780, 768}}) {
    std::memset(screen_pixels, 5, size_t(frame_size));
    scene_ticks = 1u << 24;
    r.run();
    EXPECT_EQ(scene_ticks.load(), (1u << 24) - r.duration);
    EXPECT_EQ(std::count(screen_pixels, screen_pixels + frame_size, 0), frame_size);
    if (r.white_entries > 0) {
      EXPECT_EQ(std::count(capture_palette(), capture_palette() + 768, 63), r.white_entries);
    }
  }
  EXPECT_EQ(std::count(m.story.scene_palette, m.story.scene_palette + 768, 63), 768);
  scene_ticks = 0;
}

TEST_F(StorySetUp, TheVillainsShotsShareTheirPicturesAndSetUpOnTheirFiles) {
  // Both files name the same pictures: the same bytes, whichever is written last.
  const StoryScene& first = scene_file("baddy.3ds");
  const StoryScene& second = scene_file("baddy2.3ds");
  EXPECT_EQ(first.palette, second.palette);
  ASSERT_EQ(first.textures.size(), second.textures.size());
  for (size_t i = 0; i < first.textures.size(); ++i) {
    EXPECT_EQ(first.textures[i].file, second.textures[i].file);
    EXPECT_EQ(first.textures[i].bytes, second.textures[i].bytes) << first.textures[i].file;
  }
  // The show's set-up finds each shot's panel and keeps the first file's palette.
  use_built_data();
  badguy_setup();
  const BadguyScene& b = badguy_scene_state;
  ASSERT_TRUE(b.panel1 && b.panel2);
  EXPECT_NE(b.panel1, b.panel2);
  EXPECT_TRUE(b.panel1->state & mesh_drawn_by_scene);
  EXPECT_TRUE(b.panel2->state & mesh_drawn_by_scene);
  EXPECT_EQ(0, std::memcmp(b.story.scene_palette, first.palette.data(), 768));
  EXPECT_EQ(b.story.scene->last_frame, 172u);
  EXPECT_EQ(b.scene2->last_frame, 172u);
}

TEST_F(StorySetUp, ScenesThatDoNotClearTheFrameCoverItInEveryShot) {
  // "steal" never clears the frame and "meeting" not until the view leaves
  // the hall at frame 370: a pixel their drawing misses would show an older
  // picture. Every frame is drawn over two different fillings; they must
  // come out the same.
  use_built_data();
  steal_setup();
  meeting_setup();
  struct Played {
    const char* name;
    StoryState* story;
    void (*frame_steps)();
    void (*draw)();
    int last_frame;
  };
  const Played played[] = {
      {"steal", &steal_scene_state.story, steal_frame_steps, steal_draw, 510},
      {"meeting", &meeting_scene_state.story, meeting_frame_steps, meeting_draw, 370},
  };
  scene_ticks = 0;
  std::vector<uint8_t> first(static_cast<size_t>(frame_size));
  for (const Played& p : played) {
    set_current_scene(*p.story->scene);
    int uncovered_frames = 0;
    for (int f = 0; f <= p.last_frame; ++f) {
      engine.current_frame = float(f);
      p.frame_steps();
      animate_scene();
      build_draw_list();
      std::memset(frame_buffer, 0, size_t(frame_size));
      p.draw();
      std::memcpy(first.data(), frame_buffer, first.size());
      std::memset(frame_buffer, 255, size_t(frame_size));
      p.draw();
      const long missed = std::inner_product(first.begin(), first.end(), frame_buffer, 0L, std::plus<>(),
                                             [](uint8_t a, uint8_t b) { return long(a != b); });
      if (missed > 0 && ++uncovered_frames <= 3)
        ADD_FAILURE() << p.name << " frame " << f << ": " << missed << " pixels not drawn";
    }
    EXPECT_EQ(uncovered_frames, 0) << p.name;
  }
}

TEST_F(StorySetUp, TheShadowsPlateFillsThePictureAndTheCastersStayInViewInEveryFrame) {
  // "cred.3ds" is never cleared either: the plate alone, drawn last face
  // first over two fillings, must cover every pixel in every frame. And the
  // ring and the cube must be seen over it: most of each on the screen.
  use_built_data();
  Scene* scene = load_scene("scenes\\cred.3ds", 10);
  set_current_scene(*scene);
  const Mesh* plate = find_mesh("3prs");
  const Mesh* casters[] = {find_mesh("1prs"), find_mesh("2prs")};
  auto on_screen = [](const Vertex& v) {
    const Vector3& p = v.camera_position;
    if (p.z <= near_plane) return false;
    const float x = p.x * engine.proj_scale_x / p.z + 160, y = 100 - p.y * engine.proj_scale_y / p.z;
    return x >= 0 && x < 320 && y >= 0 && y < 200;
  };
  std::vector<uint8_t> first(static_cast<size_t>(frame_size));
  int uncovered_frames = 0, casters_out = 0;
  for (int f = 0; f <= 1050; ++f) {
    engine.current_frame = float(f);
    animate_scene();
    for (const uint8_t fill : {uint8_t(0), uint8_t(255)}) {
      std::memset(frame_buffer, fill, size_t(frame_size));
      for (uint32_t i = plate->face_count; i-- > 0;) draw_face_perspective(plate->faces[i], 0);
      if (fill == 0) std::memcpy(first.data(), frame_buffer, first.size());
    }
    const long missed = std::inner_product(first.begin(), first.end(), frame_buffer, 0L, std::plus<>(),
                                           [](uint8_t a, uint8_t b) { return long(a != b); });
    if (missed > 0 && ++uncovered_frames <= 3)
      ADD_FAILURE() << "frame " << f << ": " << missed << " pixels not drawn";
    for (const Mesh* m : casters) {
      const long seen = std::count_if(m->vertices, m->vertices + m->vertex_count, on_screen);
      if (seen < long(m->vertex_count) * 3 / 4 && ++casters_out <= 3)
        ADD_FAILURE() << m->name << " frame " << f << ": " << seen << " of " << m->vertex_count
                      << " vertices seen";
    }
  }
  EXPECT_EQ(uncovered_frames, 0);
  EXPECT_EQ(casters_out, 0);
}

TEST_F(StorySetUp, TheShadowsLightKeepsTheStonesSeamsFaintTheLinesClearAndTheShadowsDark) {
  // Where the plate's faces meet, the light pass brightens the stone twice:
  // that must come out close to the stone lit once, of its own colour. The
  // closing lines (index 4) must stand well clear of the lit stone, and the
  // shadows (the stone unlit) well below it.
  use_built_data();
  shadows_setup();
  const uint8_t* palette = shadows.scene_palette;
  auto luma = [&](int c) {
    return 0.3 * palette[3 * c] + 0.59 * palette[3 * c + 1] + 0.11 * palette[3 * c + 2];
  };
  const GiflibResult gif = scene_picture("cred.3ds", "shplate.gif");
  ASSERT_TRUE(gif.ok);
  const int pool = light_map[128 * 256 + 128];
  ASSERT_GT(pool, 0) << "no light over the middle of the plate";
  double unlit = 0, lit = 0, brightest = 0, seam = 0;
  long off_colour = 0;
  for (const uint8_t c : gif.pixels) {
    const int once = shadow_table[pool * 256 + c], twice = shadow_table[pool * 256 + once];
    unlit += luma(c);
    lit += luma(once);
    brightest = std::max(brightest, luma(once));
    seam += std::abs(luma(twice) - luma(once));
    int distance = 0;
    for (int k = 0; k < 3; ++k) distance += std::abs(palette[3 * once + k] - palette[3 * twice + k]);
    off_colour += distance > 24;
  }
  const double texels = double(gif.pixels.size());
  EXPECT_LE(seam / texels, 3) << "the twice-lit seams stand out";
  EXPECT_EQ(off_colour, 0) << "twice-lit stone of another colour";
  EXPECT_GE(luma(4), 2 * brightest) << "the closing lines over the lit stone";
  EXPECT_GE(lit / unlit, 1.5) << "the shadows on the stone";
}

// The screen area of each light's sprite in the current view, clipped to
// the screen (0 when off it), as draw_face_sprite places it.
std::vector<double> sprite_areas() {
  std::vector<double> areas;
  for (uint32_t i = 0; i < engine.draw_count; ++i) {
    const Face& f = *engine.draw_list[i];
    if (!(f.flags & face_light_sprite)) continue;
    const Vector3& p = f.vert0->camera_position;
    const double w = 1.0 / p.z, s = engine.sprite_half_size;
    const double x0 = std::max(0.0, (p.x - s) * engine.proj_scale_x * w + 160);
    const double x1 = std::min(320.0, (p.x + s) * engine.proj_scale_x * w + 160);
    const double y0 = std::max(0.0, 100 - (p.y + s) * engine.proj_scale_y * w);
    const double y1 = std::min(200.0, 100 - (p.y - s) * engine.proj_scale_y * w);
    areas.push_back(x1 > x0 && y1 > y0 ? (x1 - x0) * (y1 - y0) : 0);
  }
  return areas;
}

TEST_F(StorySetUp, TheChaseSetsUpOnItsFileAndKeepsItsGlowsInBounds) {
  use_built_data();
  hitcar_setup();
  HitcarScene& h = hitcar_scene_state;
  EXPECT_TRUE(h.floor->state & mesh_drawn_by_scene);
  EXPECT_TRUE(h.tunnel->state & mesh_drawn_by_scene);
  EXPECT_STREQ(h.cuts[0].camera->name, "Camera02");
  EXPECT_STREQ(h.cuts[1].camera->name, "Camera03");
  EXPECT_EQ(h.story.scene->light_count, scene_file("hitcar.3ds").description.lights.size());
  ASSERT_TRUE(h.story.scene->flare);
  EXPECT_TRUE(h.story.scene->flare->image);
  EXPECT_EQ(0, std::memcmp(h.story.scene_palette, scene_file("hitcar.3ds").palette.data(), 768));

  // Played through: the glows never cover more than half the picture, and
  // out in the night (Camera03) only the four headlights and the lamp by the
  // mouth can show; the lamps deeper in, seen only through the hill, have
  // gone.
  set_current_scene(*h.story.scene);
  double most_covered = 0;
  size_t most_seen_outside = 0;
  for (int f = 0; f <= 720; ++f) {
    engine.current_frame = float(f);
    for (CameraCut& cut : h.cuts) story_cut(cut);
    animate_scene();
    build_draw_list();
    const std::vector<double> areas = sprite_areas();
    most_covered = std::max(most_covered, std::accumulate(areas.begin(), areas.end(), 0.0));
    if (f > 545)
      most_seen_outside =
          std::max(most_seen_outside,
                   size_t(std::count_if(areas.begin(), areas.end(), [](double a) { return a > 0; })));
  }
  EXPECT_LE(most_covered, 32000);
  EXPECT_LE(most_seen_outside, 5u);
  EXPECT_GE(most_seen_outside, 2u) << "the headlights are not seen out in the night";
}

// How far along the sight line from the eye (the origin of camera space) to
// `p` it first meets one of the mesh's faces, as a fraction of the way; 1 when
// it meets none.
float first_face_on_the_way(const Mesh& mesh, const Vector3& p) {
  auto sub = [](const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto cross = [](const Vector3& a, const Vector3& b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  auto dot = [](const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  float nearest = 1;
  for (uint32_t i = 0; i < mesh.face_count; ++i) {
    const Face& f = mesh.faces[i];
    const Vector3 a = f.vert0->camera_position;
    const Vector3 e1 = sub(f.vert1->camera_position, a), e2 = sub(f.vert2->camera_position, a);
    const Vector3 q = cross(p, e2);
    const float det = dot(e1, q);
    if (std::fabs(det) < 1e-9f) continue;
    const Vector3 o = sub(Vector3{0, 0, 0}, a);
    const float u = dot(o, q) / det;
    const Vector3 r = cross(o, e1);
    const float v = dot(p, r) / det, t = dot(e2, r) / det;
    if (u >= 0 && v >= 0 && u + v <= 1 && t > 0 && t < nearest) nearest = t;
  }
  return nearest;
}

TEST_F(StorySetUp, TheChasesHeadlightsNeverGlowThroughTheirOwnCar) {
  // The glows are added over everything: one whose sight line passes through
  // its own car's body well short of the light would show on the body, where
  // no lamp is. A lamp just ahead of the nose, seen past the nose's corner,
  // may touch it.
  constexpr float corner = 20;
  use_built_data();
  hitcar_scene_state = HitcarScene{};  // the cuts still to come
  hitcar_setup();
  HitcarScene& h = hitcar_scene_state;
  set_current_scene(*h.story.scene);
  struct Glow {
    const Light* light;
    const Mesh* body;
  };
  std::vector<Glow> glows;
  std::map<std::string, const Mesh*> bodies;
  for (const SceneObject* o = h.story.scene->objects; o; o = o->next)
    if (const Mesh* m = o->mesh(); m && m->name) bodies[m->name] = m;
  for (const SceneObject* o = h.story.scene->objects; o; o = o->next) {
    const Light* light = o->light();
    if (!light) continue;
    for (const char* car : {"Vil", "Orsk"})
      if (std::string(light->name).rfind(car, 0) == 0)
        glows.push_back({light, bodies.at(std::string(car) + ",prs")});
  }
  ASSERT_GE(glows.size(), 4u);
  int through = 0;
  // Every picture the show can draw: a frame for each tick of its 24 seconds.
  for (uint32_t tick = 0; tick <= 2400; ++tick) {
    const float f = story_frame(tick, 2400);
    engine.current_frame = f;
    for (CameraCut& cut : h.cuts) story_cut(cut);
    animate_scene();
    build_draw_list();
    for (const Glow& g : glows) {
      const Vector3& p = g.light->vertex.camera_position;
      if (p.z <= 1) continue;
      const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      const float short_by = (1 - first_face_on_the_way(*g.body, p)) * length;
      if (short_by > corner && ++through <= 5)
        ADD_FAILURE() << g.light->name << " at frame " << f << " glows through " << g.body->name << ", "
                      << short_by << " short of the light";
    }
  }
  EXPECT_EQ(through, 0);
}

TEST_F(StorySetUp, AMissingCameraOrOneThatIsNotACameraIsFatal) {
  struct Case {
    const char* what;
    void (*change)(SceneDescription&);
    void (*setup)();
    const char* message;
  };
  const Case cases[] = {
      {"the last cut's camera renamed", [](SceneDescription& d) { rename_object(d, "Camera04", "Camera4b"); },
       meeting_setup, "Garrow Error : Couldn't find world object : Camera04 \n\n"},
      {"the cut's camera's name on a mesh",
       [](SceneDescription& d) {
         rename_object(d, "Camera03", "Camera3b");
         rename_object(d, d.meshes.front().name, "Camera03");
       },
       steal_setup, "Garrow Error : World object Camera03 is not a camera\n\n"},
  };
  for (const Case& c : cases) {
    std::vector<StoryScene> story = {scene_file("firsts.3ds"), scene_file("seconds.3ds")};
    for (StoryScene& s : story) {
      c.change(s.description);
      s.bytes = write_3ds(s.description);
    }
    fs::remove_all(dir_);
    write_first_act(dir_, story);
    EXPECT_EQ(fatal_message_of(c.setup), std::optional<std::string>(c.message)) << c.what;
  }
}

}  // namespace
