// The polygon routines' check scene: it reads back with every render flag and
// a light, each chosen frame shows what its note says (played through the
// engine from frame 0, as the show plays it), the textures are 256 x 256 GIFs
// on the one palette, and building twice gives the same bytes.
#include "content/samples/raster_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "engine/playback.h"
#include "engine/scene_file.h"
#include "tests/picture_files.h"
#include "video/video.h"

namespace {

const RasterCheckScene& check_scene() {
  static const RasterCheckScene scene = raster_check_scene();
  return scene;
}

std::unique_ptr<Scene> read_back(const RasterCheckScene& r) {
  return read_scene("rastest.3ds", r.scene.bytes.data(), r.scene.bytes.size(), raster_sprite_half_size,
                    SceneTextures::skip);
}

Mesh* mesh_named(Scene& scene, const std::string& name) {
  for (SceneObject* o = scene.objects; o; o = o->next)
    if (Mesh* m = o->mesh(); m && m->name && name == m->name) return m;
  return nullptr;
}

struct Screen {
  float x, y;
};
Screen project(const Vector3& p) {
  return {p.x * engine.proj_scale_x / p.z + centre_x + 0.5f,
          centre_y - p.y * engine.proj_scale_y / p.z + 0.5f};
}
bool on_screen(Screen s) { return s.x >= 0 && s.x < screen_width && s.y >= 0 && s.y < screen_height; }

// The part of a triangle in front of the near plane (cut where its edges
// cross z = 1), projected: a convex outline.
std::vector<Screen> front_part(const Vertex* const v[3]) {
  std::vector<Screen> corners;
  for (int i = 0; i < 3; ++i) {
    const Vector3& a = v[i]->camera_position;
    const Vector3& b = v[(i + 1) % 3]->camera_position;
    if (a.z > near_plane) corners.push_back(project(a));
    if ((a.z > near_plane) != (b.z > near_plane)) {
      const float t = (near_plane - a.z) / (b.z - a.z);
      corners.push_back(project({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, near_plane}));
    }
  }
  return corners;
}

bool covers(const std::vector<Screen>& outline, float x, float y) {
  if (outline.size() < 3) return false;
  bool any_left = false, any_right = false;
  for (size_t i = 0; i < outline.size(); ++i) {
    const Screen a = outline[i], b = outline[(i + 1) % outline.size()];
    const float side = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    any_left |= side < 0;
    any_right |= side > 0;
  }
  return !(any_left && any_right);
}

// Whether the face's part in front covers some pixel centre, tried on every
// second pixel of every second row.
bool front_part_reaches_screen(const Vertex* const v[3]) {
  const std::vector<Screen> outline = front_part(v);
  for (int y = 0; y < screen_height; y += 2)
    for (int x = 0; x < screen_width; x += 2)
      if (covers(outline, x + 0.5f, y + 0.5f)) return true;
  return false;
}

// Whether the light sprite at draw list entry `at` is seen: its centre on
// screen and not covered by a face drawn after it (the entries before it).
bool sprite_seen(uint32_t at) {
  const Screen centre = project(engine.draw_list[at]->vert0->camera_position);
  if (!on_screen(centre)) return false;
  for (uint32_t i = 0; i < at; ++i) {
    const Face* f = engine.draw_list[i];
    const Vertex* v[3] = {f->vert0, f->vert1, f->vert2};
    if (f->flags != face_light_sprite && covers(front_part(v), centre.x, centre.y)) return false;
  }
  return true;
}

// Whether the listed faces of `mesh` (or the light) show the claim.
bool holds(FrameClaim claim, const Mesh* mesh) {
  for (uint32_t i = 0; i < engine.draw_count; ++i) {
    const Face* f = engine.draw_list[i];
    if (claim == FrameClaim::light_on_screen) {
      if (f->flags == face_light_sprite && sprite_seen(i)) return true;
      continue;
    }
    if (f < mesh->faces || f >= mesh->faces + mesh->face_count) continue;
    const Vertex* v[3] = {f->vert0, f->vert1, f->vert2};
    int behind = 0;
    Vector3 sum{0, 0, 0};
    for (const Vertex* p : v) {
      behind += p->camera_position.z <= near_plane;
      vec_add(sum, p->camera_position, sum);
    }
    if (claim == FrameClaim::near_plane_cut) {
      if (behind > 0 && behind < 3 && front_part_reaches_screen(v)) return true;
      continue;
    }
    if (claim == FrameClaim::back_face_listed) {
      if (vec_dot(sum, f->camera_normal) <= 0) return true;
      continue;
    }
    if (behind > 0) continue;  // the screen claims are made of faces wholly in front
    bool left = false, right = false, top = false, bottom = false, inside = false;
    for (const Vertex* p : v) {
      const Screen s = project(p->camera_position);
      left |= s.x < 0;
      right |= s.x >= screen_width;
      top |= s.y < 0;
      bottom |= s.y >= screen_height;
      inside |= on_screen(s);
    }
    const bool shown = claim == FrameClaim::spans_left_right ? left && right
                       : claim == FrameClaim::crosses_left   ? left && inside
                       : claim == FrameClaim::crosses_right  ? right && inside
                       : claim == FrameClaim::crosses_top    ? top && inside
                                                             : bottom && inside;
    if (shown) return true;
  }
  return false;
}

class RasterScene : public testing::Test {
 protected:
  void SetUp() override {
    screen_width = 320;
    screen_height = 200;
    centre_x = 159.5f;
    centre_y = 99.5f;
  }
  void TearDown() override { engine = SceneEngine{}; }
};

TEST_F(RasterScene, ReadsBackWithEveryRenderFlagAndTheLight) {
  const RasterCheckScene& r = check_scene();
  EXPECT_EQ(r.scene.name, "rastest");
  std::unique_ptr<Scene> scene = read_back(r);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->light_count, 1u);
  EXPECT_EQ(scene->last_frame, 240);
  uint8_t seen = 0;
  for (SceneObject* o = scene->objects; o; o = o->next)
    if (Mesh* m = o->mesh()) seen |= static_cast<uint8_t>(m->render_flags);
  for (uint8_t flag : {render_plain, render_perspective, render_env, render_no_cull, render_spc, render_sp2})
    EXPECT_TRUE(seen & flag) << "no mesh with render flag " << int(flag);

  // The shade routine takes u's low byte as the shade: the beam keeps it in 0..63.
  const Mesh* beam = mesh_named(*scene, "Beam-spc");
  ASSERT_NE(beam, nullptr);
  ASSERT_TRUE(beam->render_flags & render_spc);
  float low = 1e9f, high = -1e9f;
  for (uint32_t i = 0; i < beam->vertex_count; ++i) {
    const float shade = beam->vertices[i].u - 8192;
    low = std::min(low, shade);
    high = std::max(high, shade);
  }
  EXPECT_GE(low, 0);
  EXPECT_LT(high, 64);
  EXPECT_GT(high - low, 48) << "the shade hardly changes across the beam";

  // Every map file the scene names comes with it, and so does the flare.
  std::set<std::string> files;
  for (const NamedPicture& t : r.textures) files.insert(t.file);
  for (Material* m = scene->materials; m; m = m->next) EXPECT_TRUE(files.count(m->map_file)) << m->map_file;
  EXPECT_TRUE(files.count("flare.gif"));
  EXPECT_EQ(files.size(), r.textures.size()) << "a texture file twice";
}

TEST_F(RasterScene, ChosenFramesShowWhatTheirNotesSay) {
  const RasterCheckScene& r = check_scene();
  ASSERT_GE(r.frames.size(), 6u);
  std::unique_ptr<Scene> scene = read_back(r);
  set_current_scene(*scene);
  // The track cursors step forward a key at a time, so play every frame.
  size_t next = 0;
  for (int frame = 0; frame <= scene->last_frame && next < r.frames.size(); ++frame) {
    engine.current_frame = static_cast<float>(frame);
    animate_scene();
    if (frame != r.frames[next].frame) continue;
    build_draw_list();
    const CheckFrame& check = r.frames[next++];
    ASSERT_FALSE(check.facts.empty()) << check.note;
    for (const FrameFact& fact : check.facts) {
      const Mesh* mesh = fact.claim == FrameClaim::light_on_screen ? nullptr : mesh_named(*scene, fact.mesh);
      ASSERT_TRUE(mesh || fact.claim == FrameClaim::light_on_screen) << fact.mesh;
      EXPECT_TRUE(holds(fact.claim, mesh)) << "frame " << check.frame << " (" << check.note << "): claim "
                                           << int(fact.claim) << " on " << fact.mesh;
    }
  }
  EXPECT_EQ(next, r.frames.size()) << "chosen frames out of order or past the end";
}

TEST_F(RasterScene, TexturesDecodeAt256x256OnTheSharedPalette) {
  const RasterCheckScene& r = check_scene();
  ASSERT_EQ(r.palette.size(), 768u);
  EXPECT_EQ(r.palette[0] | r.palette[1] | r.palette[2], 0) << "index 0 is not black";
  EXPECT_TRUE(std::all_of(r.palette.begin(), r.palette.end(), [](uint8_t c) { return c < 64; }));
  for (const NamedPicture& t : r.textures) {
    SCOPED_TRACE(t.file);
    const GiflibResult gif = giflib_read(t.bytes);
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, raster_texture_size);
    EXPECT_EQ(gif.height, raster_texture_size);
    ASSERT_EQ(gif.rgb.size(), 768u);
    for (int i = 0; i < 768; ++i)
      ASSERT_EQ(gif.rgb[size_t(i)] >> 2, r.palette[size_t(i)]) << "colour " << i / 3;
    const uint8_t* px = gif.pixels.data();
    std::set<uint8_t> used(px, px + raster_texture_size * raster_texture_size);
    EXPECT_GE(used.size(), 2u) << "a flat picture shows no mapping";
    if (t.file == "flare.gif") {
      // Drawn additively: nothing but black at the rim, bright in the middle.
      for (int i = 0; i < raster_texture_size; ++i) {
        EXPECT_EQ(px[i], 0);
        EXPECT_EQ(px[i * raster_texture_size], 0);
        EXPECT_EQ(px[(raster_texture_size - 1) * raster_texture_size + i], 0);
        EXPECT_EQ(px[i * raster_texture_size + raster_texture_size - 1], 0);
      }
      const uint8_t centre = px[128 * raster_texture_size + 128];
      EXPECT_GE(r.palette[3 * centre] + r.palette[3 * centre + 1] + r.palette[3 * centre + 2], 150);
    }
  }
}

TEST_F(RasterScene, BuildsTheSameBytesTwice) {
  const RasterCheckScene& a = check_scene();
  const RasterCheckScene b = raster_check_scene();
  EXPECT_EQ(a.scene.bytes, b.scene.bytes);
  EXPECT_EQ(a.palette, b.palette);
  ASSERT_EQ(a.textures.size(), b.textures.size());
  for (size_t i = 0; i < a.textures.size(); ++i) {
    EXPECT_EQ(a.textures[i].file, b.textures[i].file);
    EXPECT_EQ(a.textures[i].bytes, b.textures[i].bytes) << a.textures[i].file;
  }
}

}  // namespace
