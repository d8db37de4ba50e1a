// The roller-coaster ride and its closing messages: the generator's
// sequence and the tube it shapes, the end of the path, the camera before
// the first key, the fixed projection and the ride's own draw list, the
// messages' places and timing, and the ride under a jump of the counters.

#include "scenes/coaster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "assets/font.h"
#include "content/kit/data_file.h"
#include "content/kit/gif_writer.h"
#include "content/pictures/standard_font.h"
#include "core/clock.h"
#include "core/memory.h"
#include "engine/playback.h"
#include "platform/capture.h"
#include "platform/platform.h"
#include "scenes/end_messages.h"
#include "scenes/random.h"
#include "tests/show_screen.h"
#include "video/video.h"

namespace fs = std::filesystem;

namespace {

// The generator's state one number earlier: the multiplier's inverse modulo
// 2^32 by Newton's iteration.
uint32_t step_back(uint32_t state) {
  uint32_t inverse = 1103515245u;
  for (int i = 0; i < 5; ++i) inverse *= 2 - 1103515245u * inverse;
  return (state - 12345u) * inverse;
}
// A state whose next number is `r` (the state after it is r << 16).
uint32_t state_before(uint32_t r) { return step_back(r << 16); }

std::vector<Rgb> grey_palette() {
  std::vector<Rgb> p(256);
  for (int i = 0; i < 256; ++i) p[i] = Rgb{uint8_t(i / 4 * 4), uint8_t(i / 4 * 4), uint8_t(i / 4 * 4)};
  return p;
}

class Coaster : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set_up_show_screen();

    dir_ = fs::temp_directory_path() / ("zds_coaster_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "textures");
    IndexedPicture track{256, 256, std::vector<uint8_t>(65536), grey_palette()};
    for (int i = 0; i < 65536; ++i) track.pixels[i] = uint8_t(64 + (i & 127));
    write_data_file(dir_ / "textures" / "roller1.gif", write_gif(track));
    write_data_file(dir_ / "textures" / "roller2.gif",
                    write_gif(IndexedPicture{320, 200, std::vector<uint8_t>(64000, 8), grey_palette()}));
    old_dir_ = platform_data_dir();
    platform_set_data_dir(dir_.string());
    random_state = 1;  // as at program start: the ride's set-up is the first user
    coaster_setup();
  }
  static void TearDownTestSuite() {
    platform_set_data_dir(old_dir_);
    fs::remove_all(dir_);
  }
  static fs::path dir_;
  static std::string old_dir_;
};
fs::path Coaster::dir_;
std::string Coaster::old_dir_;

const Vector3& key_point(int i) {
  const float* v = coaster_path.keys[i].value;
  return *reinterpret_cast<const Vector3*>(v);
}

void expect_same(const Vector3& a, const Vector3& b, const std::string& what) {
  EXPECT_EQ(a.x, b.x) << what;
  EXPECT_EQ(a.y, b.y) << what;
  EXPECT_EQ(a.z, b.z) << what;
}

// ---------------------------------------------------------------- the tube

TEST(RandomNumbers, FollowTheShowsSequenceFromStateOne) {
  random_state = 1;
  for (uint32_t want : {16838u, 5758u, 10113u, 17515u, 31051u}) EXPECT_EQ(next_random(), want);
  random_state = state_before(32767);
  EXPECT_EQ(next_random(), 32767u);
  EXPECT_EQ(random_state, 32767u << 16);
}

TEST_F(Coaster, TubeComesFromTheFirst300NumbersTheSameOnEveryBuild) {
  // The first three numbers, 16838, 5758 and 10113, give the steps -332,
  // 7782 and 4593: the first moves z, the third x.
  expect_same(key_point(0), Vector3{4593, 7782, -332}, "first key point");
  uint32_t after = 1;
  for (int i = 0; i < 300; ++i) after = after * 1103515245u + 12345u;
  // Set-up took 300 numbers, and the messages since took theirs.
  random_state = 1;
  const std::vector<Vertex> first(coaster_tube->vertices, coaster_tube->vertices + coaster_vertex_count);
  coaster.scene = build_coaster();  // the same tube, its stretches with it
  EXPECT_EQ(random_state, after);
  for (uint32_t i = 0; i < coaster_vertex_count; i += 97)
    expect_same(coaster_tube->vertices[i].position, first[i].position, "vertex " + std::to_string(i));
  EXPECT_EQ(coaster_tube->face_count, coaster_face_count);
}

TEST_F(Coaster, PathEndsOnItsLastKeyWhereThreeRingsCoincide) {
  const Vector3& last = key_point(99);
  for (int n = 495; n < 500; ++n) expect_same(coaster_samples[n], last, "sample " + std::to_string(n));

  // No direction at rings 496..498: yaw 0, pitch 0.234, the circle in the
  // y-z plane tilted about z.
  const Vertex* v = coaster_tube->vertices;
  for (int l = 0; l < 7; ++l) {
    const double a = float(l * 6.283185374 / 7);
    const float ys = float(200 * std::sin(a)), zs = float(200 * std::cos(a));
    for (int n = 496; n <= 498; ++n) {
      const Vector3& p = v[7 * n + l].position;
      EXPECT_FLOAT_EQ(p.x, last.x + zs) << n << " " << l;
      EXPECT_FLOAT_EQ(p.y, last.y + float(std::cos(0.234) * ys)) << n << " " << l;
      EXPECT_FLOAT_EQ(p.z, last.z + float(-std::sin(0.234) * ys)) << n << " " << l;
    }
    EXPECT_GT(std::fabs(v[7 * 499 + l].position.x - v[7 * 498 + l].position.x) +
                  std::fabs(v[7 * 499 + l].position.z - v[7 * 498 + l].position.z),
              1)
        << "the last ring lies across its fixed direction";
    EXPECT_FLOAT_EQ(v[7 * 10 + l].u, 1280);
    EXPECT_FLOAT_EQ(v[7 * 10 + l].v, 256.0f * l / 7);
  }
}

TEST_F(Coaster, FacesJoinTheRingsWithTheirNormalsTurnedIntoTheTube) {
  const Vertex* v = coaster_tube->vertices;
  const Face* faces = coaster_tube->faces;
  int outward = 0;
  for (uint32_t j = 0; j < 7 * 494; ++j) {
    for (const Face* f : {&faces[2 * j], &faces[2 * j + 1]}) {
      ASSERT_EQ(f->texture, coaster_texture.image);
      ASSERT_EQ(f->flags, render_plain);
      // From the face's middle towards the path between its two rings.
      const Vector3& c0 = coaster_samples[j / 7];
      const Vector3& c1 = coaster_samples[j / 7 + 1];
      Vector3 inward{};
      for (const Vertex* v : {f->vert0, f->vert1, f->vert2}) {
        inward.x += (c0.x + c1.x) / 6 - v->position.x / 3;
        inward.y += (c0.y + c1.y) / 6 - v->position.y / 3;
        inward.z += (c0.z + c1.z) / 6 - v->position.z / 3;
      }
      outward += !(vec_dot(f->normal, inward) > 0);
    }
  }
  // Where the path turns hard between two rings a ring's points come round
  // far from its neighbour's and a few faces twist; the rest look inwards.
  EXPECT_LT(outward, 7 * 494 * 2 / 20);
  // The pair after the last point of a ring closes it onto the next ring.
  const Face& closing = faces[2 * (7 * 3 + 6)];
  EXPECT_EQ(closing.vert0, &v[27]);
  EXPECT_EQ(closing.vert1, &v[28]);
  EXPECT_EQ(closing.vert2, &v[34]);
}

// ---------------------------------------------------------------- the camera

TEST_F(Coaster, FirstCameraLooksAlongThePathFromBeforeTheFirstKey) {
  // The same keys on a fresh track: where the camera's three evaluations land.
  Track t;
  init_track(t, 100);
  for (int i = 0; i < 100; ++i)
    add_key_vector(t, key_point(i).x, key_point(i).y, key_point(i).z, uint16_t(i), SplineParams{});
  compute_tangents(t);
  Vector3 behind{}, ahead{}, at{};
  eval_track_vector(&t, -0.1f, behind);
  eval_track_vector(&t, 0.45f, ahead);
  eval_track_vector(&t, 0.0f, at);
  Vector3 d;
  vec_sub(behind, key_point(0), d);
  EXPECT_GT(vec_length(d), 10) << "before the first key the first segment's curve goes on";

  coaster_camera_track.cursor = 0;
  coaster_camera(0);
  EXPECT_EQ(coaster_camera_track.cursor, 0) << "the look ahead does not move the cursor";

  // The matrix of a camera at `behind` looking at `ahead` with no roll.
  Camera camera{};
  camera.position = behind;
  camera.target = ahead;
  compute_camera_matrix(camera);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(camera_matrix.m[i], camera.matrix.m[i], 2e-6) << "element " << i;
  const float* up = camera_matrix.m + 3;
  EXPECT_NEAR(camera_eye.x, at.x + 500 * up[0], 1e-2);
  EXPECT_NEAR(camera_eye.y, at.y + 500 * up[1], 1e-2);
  EXPECT_NEAR(camera_eye.z, at.z + 500 * up[2], 1e-2);
}

TEST_F(Coaster, SceneBringsItsFixedProjectionAndItsOwnDrawList) {
  // A later scene's list, sized for that scene.
  engine.draw_capacity = 12;
  alloc_draw_list();
  const Face* const* theirs = engine.draw_list.data();
  coaster_set_scene(*coaster.scene);
  EXPECT_NEAR(engine.proj_scale_x, 351.1, 0.05);
  EXPECT_NEAR(engine.proj_scale_y, 292.6, 0.05);
  EXPECT_EQ(engine.current_camera, nullptr);
  ASSERT_EQ(engine.draw_capacity, coaster_face_count);

  // A view down the tube from its middle lists far more than 12 faces (the
  // faces off the picture left out).
  coaster_camera_track.cursor = 0;
  for (float t = 0; t <= 40; t += 0.25f) coaster_camera(t);  // the cursor moves a key at a time
  coaster_transform();
  coaster_list_faces();
  EXPECT_GT(engine.draw_count, 150u);
  EXPECT_LT(engine.draw_count, coaster_face_count / 2) << "the near side is culled";

  exchange_draw_list(coaster_draw_arrays);
  EXPECT_EQ(engine.draw_list.data(), theirs) << "the list goes back as the run gives it back";
  EXPECT_EQ(engine.draw_capacity, 12u);
}

// ---------------------------------------------------------------- culling

// The faces listed, with the keys they sort by.
std::vector<std::pair<Face*, uint32_t>> listed_faces() {
  std::vector<std::pair<Face*, uint32_t>> faces;
  for (uint32_t i = 0; i < engine.draw_count; ++i)
    faces.emplace_back(engine.draw_list[i], engine.draw_list[i]->depth_key);
  return faces;
}

// Camera-space places no frame could leave behind: a vertex the culled
// frame should have turned and did not lists nothing, or lists wrongly.
void spoil_camera_space(Mesh& mesh) {
  const float nan = std::nanf("");
  for (uint32_t i = 0; i < mesh.vertex_count; ++i) mesh.vertices[i].camera_position = {nan, nan, nan};
  for (uint32_t i = 0; i < mesh.face_count; ++i) mesh.faces[i].camera_normal = {nan, nan, nan};
}

TEST_F(Coaster, StretchesLeftOutListNoFaceThroughTheWholeRide) {
  coaster_set_scene(*coaster.scene);
  Mesh& tube = *coaster_tube;
  ASSERT_EQ(coaster.scene->objects->mesh(), &tube);
  DrawListArrays short_list;
  make_draw_list(short_list, 100);
  // With room for every face, and with a list that fills: every stretch is
  // then turned, so the full list keeps the faces it always kept.
  for (const bool fills : {false, true}) {
    if (fills) exchange_draw_list(short_list);
    coaster_camera_track.cursor = 0;
    size_t hidden = 0, frames = 0;
    for (float t = 0; t <= 72; t += 0.2f, ++frames) {
      coaster_camera(t);
      scene_to_camera_space(camera_matrix, camera_eye);
      build_draw_list();
      const auto whole = listed_faces();
      std::vector<Vector3> corners;  // and each face's normal
      for (const auto& [face, key] : whole) {
        for (const Vertex* v : {face->vert0, face->vert1, face->vert2}) corners.push_back(v->camera_position);
        corners.push_back(face->camera_normal);
      }

      spoil_camera_space(tube);
      coaster_transform();
      coaster_list_faces();
      hidden += size_t(std::count(coaster_shown.begin(), coaster_shown.end(), 0));
      ASSERT_EQ(listed_faces(), whole) << "t " << t << (fills ? ", a list that fills" : "");
      size_t c = 0;
      for (const auto& [face, key] : whole) {
        for (const Vertex* v : {face->vert0, face->vert1, face->vert2})
          expect_same(v->camera_position, corners[c++], "corner");
        expect_same(face->camera_normal, corners[c++], "normal");
      }
      // A run's sphere hides no stretch that its own sphere would show.
      std::vector<MeshStretch> single = coaster_stretches;
      for (MeshStretch& s : single) s.group_end = 0;
      std::vector<uint8_t> shown_single;
      scene_to_camera_space_culled(camera_matrix, camera_eye, *coaster_tube, single, shown_single);
      ASSERT_EQ(shown_single, coaster_shown) << "t " << t;
    }
    if (fills) {
      EXPECT_EQ(hidden, 0u) << "a list that fills turns every stretch";
      exchange_draw_list(short_list);
    } else {
      EXPECT_GT(hidden, frames * coaster_stretches.size() / 2) << "most of the tube is out of view";
    }
  }
  exchange_draw_list(coaster_draw_arrays);
}

TEST_F(Coaster, EachRunOfStretchesHoldsItsStretchesSpheres) {
  // The tube's own, and the same faces with one corner lent by another mesh:
  // that stretch's sphere, and its run's, are then unbounded.
  Vertex elsewhere{};
  std::vector<Face> faces(coaster_tube->faces, coaster_tube->faces + coaster_tube->face_count);
  faces[100].vert1 = &elsewhere;
  Mesh lent = *coaster_tube;
  lent.faces = faces.data();
  for (const Mesh* mesh : {static_cast<const Mesh*>(coaster_tube), static_cast<const Mesh*>(&lent)}) {
    const std::vector<MeshStretch> stretches = make_stretches(*mesh, 16);
    for (size_t g = 0; g < stretches.size(); g += stretches_per_group) {
      const MeshStretch& head = stretches[g];
      ASSERT_EQ(head.group_end, std::min(stretches.size(), g + stretches_per_group));
      for (size_t k = g; k < head.group_end; ++k) {
        const MeshStretch& m = stretches[k];
        if (k > g) {
          EXPECT_EQ(m.group_end, 0u);
        }
        EXPECT_LE(m.extent, head.group_extent) << "stretch " << k;
        if (head.group_radius == HUGE_VALF) continue;
        const double dx = double(m.centre.x) - head.group_centre.x,
                     dy = double(m.centre.y) - head.group_centre.y,
                     dz = double(m.centre.z) - head.group_centre.z;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz) + m.radius + 1, head.group_radius)
            << "stretch " << k;
      }
    }
    if (mesh == &lent) {
      EXPECT_EQ(stretches[100 / 16 / stretches_per_group * stretches_per_group].group_radius, HUGE_VALF);
    }
  }
}

// A triangle of the given screen columns and rows at depths z (the picture's
// projection undone), in a mesh of its own seen from the origin along z.
struct EdgeCase {
  const char* what;
  float columns[3], rows[3], z[3];
  bool listed;
};

TEST_F(Coaster, StretchJustInsideThePictureOrNearPlaneIsKept) {
  coaster_set_scene(*coaster.scene);  // the ride's projection, its list given back
  exchange_draw_list(coaster_draw_arrays);
  const float sx = engine.proj_scale_x, sy = engine.proj_scale_y;
  const EdgeCase cases[] = {
      {"reaching column -0.5 from the left", {-60, -60, -0.5f}, {90, 110, 100}, {900, 900, 900}, true},
      {"reaching column 320.5 from the right", {380, 380, 320.5f}, {90, 110, 100}, {900, 900, 900}, true},
      {"reaching row -0.5 from above", {150, 170, 160}, {-60, -60, -0.5f}, {900, 900, 900}, true},
      {"reaching row 200.5 from below", {150, 170, 160}, {260, 260, 200.5f}, {900, 900, 900}, true},
      {"a corner just past the near plane", {150, 170, 160}, {90, 90, 110}, {0.5f, 0.5f, 1.001f}, true},
      {"far across, a corner far away", {-200, 500, 160}, {-300, -300, 500}, {4e5f, 4e5f, 4e5f}, true},
      {"wholly behind the near plane", {150, 170, 160}, {90, 90, 110}, {-40, -40, -10}, false},
      {"far left", {-500, -500, -400}, {90, 110, 100}, {900, 900, 900}, false},
      {"far below", {150, 170, 160}, {600, 600, 500}, {900, 900, 900}, false},
  };
  const Matrix ahead{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  for (const EdgeCase& c : cases) {
    Scene scene{};
    Vertex* v = scene.arena.make_array<Vertex>(3);
    for (int k = 0; k < 3; ++k)
      v[k].position = {(c.columns[k] - centre_x - 0.5f) * c.z[k] / sx,
                       (centre_y + 0.5f - c.rows[k]) * c.z[k] / sy, c.z[k]};
    Face* face = scene.arena.make<Face>();
    *face = Face{};
    face->vert0 = &v[0];
    face->vert1 = &v[1];
    face->vert2 = &v[2];
    face->flags = render_no_cull;  // whichever way it turns
    Mesh* mesh = scene.arena.make<Mesh>();
    mesh->vertices = v;
    mesh->faces = face;
    mesh->vertex_count = 3;
    mesh->face_count = 1;
    mat_set(1, 0, 0, 0, 1, 0, 0, 0, 1, mesh->world);
    mesh->rotation_matrix = mesh->world;
    SceneObject* object = scene.arena.make<SceneObject>();
    object->kind = object_mesh;
    object->object = mesh;
    SceneNode* node = scene.arena.make<SceneNode>();
    node->kind = node_mesh;
    node->object = mesh;
    scene.objects = object;
    scene.nodes = node;
    scene.draw_capacity = 1;
    set_current_scene(scene);

    scene_to_camera_space(ahead, Vector3{0, 0, 0});
    build_draw_list();
    EXPECT_EQ(engine.draw_count, c.listed ? 1u : 0u) << c.what << ": the case itself";
    const std::vector<MeshStretch> stretches = make_stretches(*mesh, 16);
    std::vector<uint8_t> shown;
    spoil_camera_space(*mesh);
    scene_to_camera_space_culled(ahead, Vector3{0, 0, 0}, *mesh, stretches, shown);
    build_draw_list_culled(*mesh, stretches, shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], c.listed) << c.what;
    EXPECT_EQ(engine.draw_count, c.listed ? 1u : 0u) << c.what;
  }
}

// The clock's timer, pressing Esc once the ride has played `escape_at` ticks.
uint32_t escape_at = 0;
uint64_t refresh_at_escape = 0;
uint32_t message_at_escape = 0;
void timer_with_escape() {
  on_timer_tick();
  if (escape_at && scene_ticks.load() >= escape_at && scene_ticks.load() < (1u << 23)) {
    keyboard_interrupt(0x01);
    keyboard_interrupt(0x81);
    escape_at = 0;
    refresh_at_escape = capture_refreshes();
    message_at_escape = end_message_index;
  }
}

TEST_F(Coaster, RideStartsAfreshThenPassesOneMessageAFrameOnceEscJumpsTheClock) {
  engine.draw_capacity = 12;  // the scene before's list
  alloc_draw_list();
  end_message_index = 0;
  coaster.fade_pending = 1;
  scene_ticks = aux_ticks = 1u << 24;  // Esc held before the ride
  escape_at = 250;
  ASSERT_TRUE(kit_install_timer(timer_with_escape));
  coaster_run();
  kit_remove_timer();

  EXPECT_EQ(escape_at, 0u) << "Esc was never pressed";
  EXPECT_EQ(message_at_escape, 1u) << "the jump before the ride changed nothing: the first message took 2 s";
  // The frame the jump fell in passed one message, each frame after it one.
  EXPECT_EQ(capture_refreshes() - refresh_at_escape, 78 - message_at_escape - 1);
  EXPECT_EQ(end_message_index, 78u);
  EXPECT_GE(scene_ticks.load(), 1u << 24) << "the run subtracts no duration";
  EXPECT_EQ(coaster.fade_pending, 0);
  EXPECT_EQ(engine.draw_capacity, 12u) << "the tube's list went back to the ride";
  EXPECT_EQ(coaster_draw_arrays.list.size(), coaster_face_count);
  // After the jump the camera stops a message after the ride's end, over the
  // path, rather than somewhere the path never went.
  EXPECT_FLOAT_EQ(ride_time, float(79 * 200 * 0.0045));
  float nearest = 1e30f;
  for (const Vector3& p : coaster_samples) {
    Vector3 d;
    vec_sub(camera_eye, p, d);
    nearest = std::min(nearest, vec_length(d));
  }
  EXPECT_LT(nearest, 1000) << "the eye is " << nearest << " from the path";
  end_message_index = 0;
}

// ---------------------------------------------------------------- messages

TEST(EndMessages, TableHoldsTheShowsFixedLinesAndEveryLineFitsTheScreen) {
  EXPECT_STREQ(end_messages[13], "Party version Crashed, haha");
  EXPECT_STREQ(end_messages[14], "It crashed on the party computer btw");
  EXPECT_STREQ(end_messages[15], "push (Greets to...) pop");
  EXPECT_STREQ(end_messages[76], "10x for watching");
  EXPECT_STREQ(end_messages[77], "ZePhRaNe");
  EXPECT_STREQ(end_messages[6], "Code by");
  EXPECT_STREQ(end_messages[9], "Graphix by");
  EXPECT_STREQ(end_messages[11], "Music by");

  // The greetings name groups and thank people; only these eight lines,
  // in this order, each after a group's name, name nobody.
  const std::vector<std::string> remarks = {
      "they deserve 2 greets",       "very nice ppl too", "who are u guys",       "We dont greet sick ppl",
      "now I understand the T joke", "U RULE (baaaaaah)", "Gr8 ppl from Germany", "If you dont know..."};
  auto is_remark = [&](uint32_t i) {
    return std::find(remarks.begin(), remarks.end(), end_messages[i]) != remarks.end();
  };
  auto is_thanks = [](const std::string& line) {
    return line.rfind("Thanks to ", 0) == 0 && std::isupper(uint8_t(line[10]));
  };
  auto is_group = [&](const std::string& line) {  // every word capitalised but "and"
    if (is_thanks(line)) return false;
    std::istringstream words(line);
    for (std::string w; words >> w;)
      if (w != "and" && !std::isupper(uint8_t(w[0]))) return false;
    return true;
  };
  size_t next_remark = 0;
  for (uint32_t i = 16; i < 76; ++i) {
    const std::string line = end_messages[i];
    if (is_remark(i)) {
      EXPECT_EQ(next_remark < remarks.size() ? remarks[next_remark] : "", line) << "message " << i;
      EXPECT_TRUE(is_group(end_messages[i - 1])) << "no group before message " << i << ": " << line;
      ++next_remark;
    } else {
      EXPECT_TRUE(is_group(line) || is_thanks(line)) << "message " << i << " names nobody: " << line;
    }
  }
  EXPECT_EQ(next_remark, remarks.size()) << "a remark is missing";

  // Drawn at the furthest place, x 13 (its shadow a column to the right),
  // each line stays on its own text row: one that wrapped would go on at
  // the left edge below it. Every character has its glyph in the font.
  const std::vector<uint8_t> font_file = build_standard_font();
  load_font_from_memory("standard.aft", font_file.data(), font_file.size());
  const int32_t saved_width = screen_width, saved_height = screen_height;
  screen_width = 320;
  screen_height = 200;
  const int32_t row_below = font.cell_height + 1;
  for (uint32_t i = 0; i < end_message_count; ++i) {
    ASSERT_NE(end_messages[i], nullptr);
    EXPECT_GT(std::strlen(end_messages[i]), 0u) << i;
    for (const char* c = end_messages[i]; *c; ++c)
      EXPECT_TRUE(*c == ' ' || (uint8_t(*c) < 128 && font.glyph_widths[uint8_t(*c)] > 0))
          << "message " << i << " has no glyph for '" << *c << "'";
    std::vector<uint8_t> picture(320 * 200, 1);
    draw_text_shadowed(picture.data(), 13, 0, end_messages[i], 157);
    EXPECT_EQ(std::count(picture.begin() + row_below * 320, picture.end(), 1), (200 - row_below) * 320)
        << "message " << i << " wraps: " << end_messages[i];
  }
  screen_width = saved_width;
  screen_height = saved_height;
}

TEST(EndMessages, PlacesStayNearTheLeftEdgeAndOnTheScreen) {
  struct Case {
    uint32_t number, x, y;
  };
  for (const Case& c : {Case{0, 3, 0}, Case{175, 3, 0}, Case{176, 3, 1}, Case{3275, 3, 18}, Case{3276, 4, 18},
                        Case{32735, 12, 185}, Case{32736, 12, 186}, Case{32759, 12, 186},
                        Case{32760, 13, 186}, Case{32767, 13, 186}}) {
    // The number as x's (the first taken), then as y's (the second).
    random_state = state_before(c.number);
    place_end_message();
    EXPECT_EQ(end_message_x, c.x) << c.number;
    random_state = step_back(state_before(c.number));
    place_end_message();
    EXPECT_EQ(end_message_y, c.y) << c.number;
  }
  random_state = 1;
  for (int i = 0; i < 2000; ++i) {
    place_end_message();
    ASSERT_TRUE(end_message_x >= 3 && end_message_x <= 13) << end_message_x;
    ASSERT_LE(end_message_y, 186u);
  }
}

TEST(EndMessages, AdvanceOneAFrameKeepingTheTicksBeyondTwoSeconds) {
  ticks_per_second = 100;  // as music_start_up sets it
  struct Case {
    uint32_t aux_before, index_before, aux_after, index_after;
  };
  for (const Case& c : {Case{200, 5, 200, 5}, Case{201, 5, 1, 6}, Case{450, 5, 250, 6},
                        Case{1u << 24, 0, (1u << 24) - 200, 1}, Case{300, 77, 100, 78}}) {
    end_message_index = c.index_before;
    end_message = end_messages[c.index_before];
    aux_ticks = c.aux_before;
    advance_end_message();
    EXPECT_EQ(aux_ticks.load(), c.aux_after) << c.aux_before;
    EXPECT_EQ(end_message_index, c.index_after) << c.aux_before;
    EXPECT_EQ(end_message, end_messages[c.index_after < 78 ? c.index_after : 77]) << "none past the table";
  }
  EXPECT_FALSE(end_messages_left());
  end_message_index = 0;
  aux_ticks = 0;
}

}  // namespace
