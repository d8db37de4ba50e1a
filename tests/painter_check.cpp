// The painter's-order check. The story scenes have no depth buffer: each
// frame paints its background meshes, then its sorted list far to near, and
// a far face whose sort key comes out nearer than that of a face in front of
// it is painted over that face. This tool plays the story scenes as the show
// plays them and draws every opaque face a frame paints twice, with one
// plain rasteriser of its own: in the show's order (the last face painted
// keeps a pixel) and depth-tested (the nearest face keeps it). A pixel is an
// error where the painted face lies more than a percent of the depth behind
// the nearest one. Both passes cover the same pixels, so the two agree
// wherever the order is right.
//
//   painter_check --scene meeting --frame 160 [--mask m.png] [--meshes]
//   painter_check --all [--budget FILE] [--stride N] [--per-frame] [--data DIR]
//
// The data come from the build directory beside the tool unless --data names
// another one.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/playback.h"
#include "engine/records.h"

#ifdef PAINTER_CHECK_UNIT_TEST
#include <gtest/gtest.h>
#else
#include "assets/font.h"
#include "core/clock.h"
#include "core/memory.h"
#include "platform/capture_output.h"
#include "platform/platform.h"
#include "scenes/first_act.h"
#include "scenes/second_act.h"
#include "scenes/story.h"
#include "scenes/third_act.h"
#include "tests/story_set_ups.h"
#include "video/video.h"
#endif

namespace {

// ---------------------------------------------------------------- the check

// The story scenes' picture and its projection centre (the show's
// centre_x, centre_y for 320 x 200).
constexpr int picture_width = 320, picture_height = 200;
constexpr double picture_centre_x = 159.5, picture_centre_y = 99.5;
// How far behind the nearest face the painted one may lie at a pixel, as a
// share of the depth: faces that meet (a mesh's neighbours, a face on a
// wall) differ by rounding only.
constexpr double depth_tolerance = 0.01;
// A frame with more error pixels than this counts as a bad one.
constexpr int bad_frame_pixels = 150;

// Per pixel, 1/z of the face painted last and of the nearest face (0 where
// no face covers it), and their places in the order painted.
struct DepthPair {
  std::vector<float> painted, nearest;
  std::vector<int32_t> painted_face, nearest_face;
};

// A face's corner on the picture: x, y in pixels (a pixel's centre at whole
// numbers, as the show rounds) and w = 1/z, which is linear in x and y.
struct ScreenPoint {
  double x, y, w;
};

// Every pixel whose centre lies inside the triangle or on its edges.
void fill_triangle(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, int32_t face,
                   DepthPair& depths) {
  const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (!(area != 0) || !std::isfinite(area)) return;
  const double sign = area > 0 ? 1 : -1;
  const double x_low = std::max(0.0, std::ceil(std::min({a.x, b.x, c.x})));
  const double x_high = std::min(picture_width - 1.0, std::floor(std::max({a.x, b.x, c.x})));
  const double y_low = std::max(0.0, std::ceil(std::min({a.y, b.y, c.y})));
  const double y_high = std::min(picture_height - 1.0, std::floor(std::max({a.y, b.y, c.y})));
  if (x_low > x_high || y_low > y_high) return;
  // Edge functions, each positive on the triangle's side of its edge and
  // stepped a pixel at a time.
  struct Edge {
    double value_at_row, step_x, step_y;
  };
  auto edge = [&](const ScreenPoint& p, const ScreenPoint& q) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    return Edge{sign * (dx * (y_low - p.y) - dy * (x_low - p.x)), -sign * dy, sign * dx};
  };
  Edge e[3] = {edge(b, c), edge(c, a), edge(a, b)};  // weights of a, b, c
  const double scale = 1.0 / (sign * area);
  const int x0 = int(x_low), x1 = int(x_high);
  for (int y = int(y_low); y <= int(y_high); ++y) {
    double e0 = e[0].value_at_row, e1 = e[1].value_at_row, e2 = e[2].value_at_row;
    float* painted = depths.painted.data() + size_t(y) * picture_width;
    float* nearest = depths.nearest.data() + size_t(y) * picture_width;
    int32_t* painted_face = depths.painted_face.data() + size_t(y) * picture_width;
    int32_t* nearest_face = depths.nearest_face.data() + size_t(y) * picture_width;
    for (int x = x0; x <= x1; ++x) {
      if (e0 >= 0 && e1 >= 0 && e2 >= 0) {
        const float w = float((e0 * a.w + e1 * b.w + e2 * c.w) * scale);
        painted[x] = w;
        painted_face[x] = face;
        if (w > nearest[x]) nearest[x] = w, nearest_face[x] = face;
      }
      e0 += e[0].step_x, e1 += e[1].step_x, e2 += e[2].step_x;
    }
    for (Edge& k : e) k.value_at_row += k.step_y;
  }
}

// A camera-space face: cut by the near plane, projected as the show
// projects, fanned into triangles.
void paint_face(const Face& face, int32_t place, float scale_x, float scale_y, DepthPair& depths) {
  const Vector3 corner[3] = {face.vert0->camera_position, face.vert1->camera_position,
                             face.vert2->camera_position};
  Vector3 kept[4];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    const Vector3& p = corner[k];
    const Vector3& q = corner[(k + 1) % 3];
    const bool p_in = p.z >= near_plane, q_in = q.z >= near_plane;
    if (p_in) kept[count++] = p;
    if (p_in != q_in) {
      const float t = (near_plane - p.z) / (q.z - p.z);
      kept[count++] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, near_plane};
    }
  }
  if (count < 3) return;
  ScreenPoint screen[4];
  for (int k = 0; k < count; ++k) {
    const double w = 1.0 / double(kept[k].z);
    screen[k] = {double(kept[k].x) * scale_x * w + picture_centre_x,
                 picture_centre_y - double(kept[k].y) * scale_y * w, w};
  }
  for (int k = 1; k + 1 < count; ++k) fill_triangle(screen[0], screen[k], screen[k + 1], place, depths);
}

// An error pixel's two faces, by their places in the order painted: the one
// left showing and the nearest one.
struct WrongFace {
  int32_t painted, nearest;
};

// One frame's faces, painted in the order given: the pixels where the face
// left showing lies behind the nearest one. `errors`, when given, gets one
// byte a pixel (1 for an error); `wrong` each error pixel's two faces.
int count_order_errors(const std::vector<const Face*>& painted, float scale_x, float scale_y,
                       std::vector<uint8_t>* errors = nullptr, std::vector<WrongFace>* wrong = nullptr) {
  static DepthPair depths;
  const size_t pixels = size_t(picture_width) * picture_height;
  depths.painted.assign(pixels, 0.0f);
  depths.nearest.assign(pixels, 0.0f);
  depths.painted_face.assign(pixels, -1);
  depths.nearest_face.assign(pixels, -1);
  for (size_t i = 0; i < painted.size(); ++i) paint_face(*painted[i], int32_t(i), scale_x, scale_y, depths);
  if (errors) errors->assign(pixels, 0);
  if (wrong) wrong->clear();
  int count = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const float w = depths.painted[i];
    if (w > 0 && depths.nearest[i] > w * (1 + depth_tolerance)) {
      ++count;
      if (errors) (*errors)[i] = 1;
      if (wrong) wrong->push_back({depths.painted_face[i], depths.nearest_face[i]});
    }
  }
  return count;
}

// ---------------------------------------------------------------- what a frame paints

// How a scene's draw routine takes a listed face: the first rule one of
// whose flags the face carries (flags 0: every face but a light's), as
// draw_listed_faces does. A see-through rule (the glass, the lamp's cone)
// and a light's sprite leave what is beneath showing.
struct ListRule {
  uint8_t flags;
  bool opaque;
};

// The opaque faces of a draw list, from its last entry to its first.
void add_listed(Face* const* list, uint32_t count, const std::vector<ListRule>& rules,
                std::vector<const Face*>& out) {
  for (uint32_t i = count; i-- > 0;) {
    const Face& face = *list[i];
    for (const ListRule& rule : rules) {
      if (rule.flags ? !(face.flags & rule.flags) : (face.flags & face_light_sprite) != 0) continue;
      if (rule.opaque) out.push_back(&face);
      break;
    }
  }
}

}  // namespace

#ifdef PAINTER_CHECK_UNIT_TEST

// ---------------------------------------------------------------- unit test

namespace {

// A square of two faces facing the camera at depth z, `half` either side of
// (cx, cy) in camera space.
struct Square {
  Vertex v[4];
  Face f[2];
  Square(float cx, float cy, float half, float z, uint8_t flags = render_perspective) {
    const float xs[4] = {cx - half, cx + half, cx + half, cx - half};
    const float ys[4] = {cy - half, cy - half, cy + half, cy + half};
    for (int k = 0; k < 4; ++k) v[k].camera_position = {xs[k], ys[k], z};
    f[0] = Face{&v[0], &v[1], &v[2], {}, {0, 0, 1}, 0, 0, flags, nullptr};
    f[1] = Face{&v[0], &v[2], &v[3], {}, {0, 0, 1}, 0, 0, flags, nullptr};
  }
};

struct OrderCase {
  const char* what;
  float far_z;           // the far square's depth (the near one is at 10)
  bool far_sorted_last;  // the far square at the end of the list: painted first
  uint8_t far_flags;
  bool errors_expected;
};

// The far square is larger and lies behind the near one; the list is painted
// from its last entry to its first, as the show does.
TEST(PainterCheck, FindsAFarFacePaintedOverANearOne) {
  const OrderCase cases[] = {
      {"far face painted first", 20, true, render_perspective, false},
      {"far face painted last", 20, false, render_perspective, true},
      {"see-through far face painted last", 20, false, render_spc, false},
      {"faces within the tolerance", 10.05f, false, render_perspective, false},
  };
  const std::vector<ListRule> rules = {{render_spc, false}, {0, true}};
  for (const OrderCase& c : cases) {
    Square near_square(0, 0, 1, 10);
    Square far_square(1, 0, 4 * c.far_z / 10, c.far_z, c.far_flags);
    std::vector<Face*> list;
    Square& first = c.far_sorted_last ? near_square : far_square;
    Square& second = c.far_sorted_last ? far_square : near_square;
    for (Square* s : {&first, &second})
      for (Face& f : s->f) list.push_back(&f);
    std::vector<const Face*> painted;
    add_listed(list.data(), uint32_t(list.size()), rules, painted);
    std::vector<uint8_t> mask;
    const int errors = count_order_errors(painted, 200, 200, &mask);
    if (c.errors_expected) {
      // The near square covers 40 x 40 pixels round the centre, all of them
      // wrong; no pixel outside it is.
      EXPECT_EQ(errors, 40 * 40) << c.what;
      EXPECT_EQ(mask[size_t(100) * picture_width + 160], 1) << c.what;
      EXPECT_EQ(mask[size_t(100) * picture_width + 200], 0) << c.what;
    } else {
      EXPECT_EQ(errors, 0) << c.what;
    }
  }
}

// A face through the near plane is cut there, not dropped: the near face
// reaches behind the camera and still hides the far square painted over it.
TEST(PainterCheck, CutsFacesAtTheNearPlane) {
  Vertex v[3];
  v[0].camera_position = {-50, -50, 0.5f};
  v[1].camera_position = {50, -50, 0.5f};
  v[2].camera_position = {0, 50, 30};
  Face near_face{&v[0], &v[1], &v[2], {}, {}, 0, 0, render_perspective, nullptr};
  Square far_square(0, 0, 100, 60);
  const std::vector<const Face*> wrong = {&near_face, &far_square.f[0], &far_square.f[1]};
  const std::vector<const Face*> right = {&far_square.f[0], &far_square.f[1], &near_face};
  EXPECT_GT(count_order_errors(wrong, 200, 200), 1000);
  EXPECT_EQ(count_order_errors(right, 200, 200), 0);
}

}  // namespace

#else

namespace {

// ---------------------------------------------------------------- the scenes

// One range of a scene's animation as the show plays it: a segment of
// `duration` ticks whose clock starts at show tick `origin` (the segments'
// lengths added up from the start of the music: the README's timeline).
struct PlayedRange {
  void (*start)();  // makes the scene current with its frame range and first camera
  uint32_t origin, duration;
  void (*frame_steps)();
};

struct PlayedScene {
  const char* name;
  StoryState* story;  // the palette it is shown in
  std::vector<PlayedRange> ranges;
  std::vector<CameraCut*> cuts;
  std::vector<ListRule> rules;  // as the draw routine lists them
  std::vector<const Mesh*> (*background)();
  void (*draw)();
  const uint8_t* sprite_table = nullptr;  // the draw target's table while it plays
};

template <size_t N>
std::vector<const Mesh*> meshes(Mesh* const (&list)[N]) {
  return std::vector<const Mesh*>(list, list + N);
}
std::vector<CameraCut*> cut_list(CameraCut* cuts, int count) {
  std::vector<CameraCut*> out;
  for (int i = 0; i < count; ++i) out.push_back(cuts + i);
  return out;
}

void start_whole(Scene* scene) { set_current_scene(*scene); }

std::vector<PlayedScene> story_scenes() {
  const std::vector<ListRule> plain_rules = {{render_plain, true}, {render_perspective, true}};
  CreateScene& create = create_scene_state;
  StealScene& steal = steal_scene_state;
  MeetingScene& meeting = meeting_scene_state;
  BadguyScene& badguy = badguy_scene_state;
  HitcarScene& hitcar = hitcar_scene_state;
  BridgeScene& bridge = bridge_scene_state;
  ReturnScene& ret = return_scene_state;
  std::vector<PlayedScene> scenes;
  scenes.push_back({"create",
                    &create.story,
                    {{[] { start_whole(create_scene_state.story.scene); }, 0, 2000, nullptr}},
                    {},
                    plain_rules,
                    [] { return std::vector<const Mesh*>{create_scene_state.dome}; },
                    create_draw});
  scenes.push_back({"steal",
                    &steal.story,
                    {{[] { start_whole(steal_scene_state.story.scene); }, 2800, 1700, steal_frame_steps}},
                    cut_list(steal.cuts, 2),
                    {{render_spc | render_sp2, false}, {0, true}},
                    [] {
                      std::vector<const Mesh*> list = meshes(steal_scene_state.background);
                      if (engine.current_frame > 170) list.push_back(steal_scene_state.altar);
                      return list;
                    },
                    steal_draw});
  scenes.push_back({"meeting",
                    &meeting.story,
                    {{[] { start_whole(meeting_scene_state.story.scene); }, 4500, 2780, meeting_frame_steps}},
                    cut_list(meeting.cuts, 3),
                    {{render_spc, false}, {render_plain, true}, {render_perspective, true}},
                    [] { return meshes(meeting_scene_state.background); },
                    meeting_draw});
  scenes.push_back({"baddy",
                    &badguy.story,
                    {{[] { start_whole(badguy_scene_state.story.scene); }, 7850, 575, nullptr}},
                    {},
                    plain_rules,
                    [] { return std::vector<const Mesh*>{badguy_scene_state.panel1}; },
                    badguy_draw});
  scenes.push_back({"baddy2",
                    &badguy.story,
                    {{[] { start_whole(badguy_scene_state.scene2); }, 13825, 575, nullptr}},
                    {},
                    plain_rules,
                    [] { return std::vector<const Mesh*>{badguy_scene_state.panel2}; },
                    badguy_draw2});
  scenes.push_back({"hitcar",
                    &hitcar.story,
                    {{[] { start_whole(hitcar_scene_state.story.scene); }, 8425, 2400, hitcar_frame_steps}},
                    cut_list(hitcar.cuts, 2),
                    {{render_perspective, true}, {render_plain, true}, {face_light_sprite, false}},
                    [] {
                      return std::vector<const Mesh*>{hitcar_scene_state.floor, hitcar_scene_state.tunnel};
                    },
                    hitcar_draw,
                    hitcar.add_table});
  scenes.push_back({"bridge",
                    &bridge.story,
                    {{[] {
                        start_whole(bridge_scene_state.story.scene);
                        set_frame_range(engine.first_frame, bridge_first_range);
                      },
                      12325, 1500, bridge_frame_steps},
                     {bridge_start_second_range, 14400, 1000, bridge_frame_steps2}},
                    cut_list(bridge.cuts, 2),
                    plain_rules,
                    [] { return meshes(bridge_scene_state.background); },
                    bridge_draw});
  scenes.push_back({"return",
                    &ret.story,
                    {{[] { start_whole(return_scene_state.story.scene); }, 15400, 2900, return_frame_steps}},
                    cut_list(ret.cuts, 3),
                    plain_rules,
                    [] { return meshes(return_scene_state.background); },
                    return_draw});
  return scenes;
}

// The show's start-up as far as the story scenes need it, then their set-ups
// in the show's order, on the data of `data_dir` (empty: beside the tool).
void set_up_story(const std::string& data_dir) {
  if (!data_dir.empty()) platform_set_data_dir(data_dir);
  init_aligned_buffer();
  set_video_mode(320, 200, 8);
  set_draw_target(screen_width, screen_height, frame_buffer, nullptr);
  ticks_per_second = 100;  // as music_start_up sets it
  load_font("textures\\standard.aft");
  set_up_story_scenes();
}

// The faces draw_mesh_direct paints of a background mesh, in its order.
void add_background(const Mesh& mesh, std::vector<const Face*>& out) {
  if (!mesh.faces) return;
  for (uint32_t i = mesh.face_count; i-- > 0;)
    if (direct_face_drawn(mesh.faces[i])) out.push_back(&mesh.faces[i]);
}

// Track cursors only move forward, as the show plays each scene once.
void rewind_tracks(SceneNode* nodes) {
  for (SceneNode* n = nodes; n; n = n->next) {
    if (!n->tracks) continue;
    for (Track* t : {n->tracks->position, n->tracks->rotation, n->tracks->scale, n->tracks->hide,
                     n->tracks->morph, n->tracks->roll, n->tracks->fov})
      if (t) t->cursor = 0;
  }
}

// A range from its start: the scene current, its tracks and cuts at their
// beginning, no fade or flash (they only change the palette, and wait on
// the retrace).
void start_range(const PlayedScene& scene, const PlayedRange& range) {
  range.start();
  rewind_tracks(engine.nodes);
  for (CameraCut* cut : scene.cuts) cut->pending = 1;
  scene.story->fade_pending = 0;
  badguy_scene_state.fade2_pending = 0;
  steal_scene_state.flash_pending = 0;
  steal_scene_state.flash_running = 0;
  // The altar leaves the list at the first cut.
  steal_scene_state.altar->state &= uint16_t(~mesh_drawn_by_scene);
  scene_ticks = 5000;  // past any fade or flash
  set_draw_target(screen_width, screen_height, frame_buffer, scene.sprite_table);
}

// The whole frames a range shows: first_frame up to the end of its range.
int range_first() { return int(std::ceil(engine.first_frame)); }
int range_end() { return int(std::ceil(double(engine.first_frame) + engine.frame_count)); }

uint32_t frame_tick(const PlayedRange& range, int frame) {
  const double into = (frame - double(engine.first_frame)) * range.duration / engine.frame_count;
  return range.origin + uint32_t(std::ceil(into));
}

// One frame of the current range as the show plays it: the scene's steps,
// animation and the sorted list.
void play_frame(const PlayedRange& range, int frame) {
  engine.current_frame = float(frame);
  if (range.frame_steps) range.frame_steps();
  animate_scene();
  build_draw_list();
}

// What a frame paints and where it goes wrong.
struct FrameDetail {
  std::vector<const Face*> painted;
  std::vector<uint8_t> errors;
  std::vector<WrongFace> wrong;
};

// Plays the frame; the error pixels of what it paints.
int check_frame(const PlayedScene& scene, const PlayedRange& range, int frame, FrameDetail* detail) {
  play_frame(range, frame);
  static std::vector<const Face*> painted;
  painted.clear();
  for (const Mesh* mesh : scene.background()) add_background(*mesh, painted);
  add_listed(engine.draw_list.data(), engine.draw_count, scene.rules, painted);
  if (!detail) return count_order_errors(painted, engine.proj_scale_x, engine.proj_scale_y);
  detail->painted = painted;
  return count_order_errors(painted, engine.proj_scale_x, engine.proj_scale_y, &detail->errors,
                            &detail->wrong);
}

// The mesh a face belongs to, by name.
std::string mesh_name(const Face* face) {
  for (SceneObject* object = engine.objects; object; object = object->next)
    if (const Mesh* mesh = object->mesh())
      if (mesh->faces && face >= mesh->faces && face < mesh->faces + mesh->face_count)
        return mesh->name ? mesh->name : "(unnamed)";
  return "(not a mesh)";
}

// Each painted mesh's depth range and its faces' sort keys' range, in the
// order first painted.
void print_mesh_depths(const FrameDetail& detail) {
  struct Range {
    float z_low = 1e30f, z_high = -1e30f;
    uint32_t key_low = UINT32_MAX, key_high = 0;
    int faces = 0;
  };
  std::vector<std::string> order;
  std::map<std::string, Range> ranges;
  for (const Face* face : detail.painted) {
    const std::string name = mesh_name(face);
    if (!ranges.count(name)) order.push_back(name);
    Range& r = ranges[name];
    for (const Vertex* v : {face->vert0, face->vert1, face->vert2}) {
      r.z_low = std::min(r.z_low, v->camera_position.z);
      r.z_high = std::max(r.z_high, v->camera_position.z);
    }
    r.key_low = std::min(r.key_low, face->depth_key);
    r.key_high = std::max(r.key_high, face->depth_key);
    ++r.faces;
  }
  for (const std::string& name : order) {
    const Range& r = ranges[name];
    std::printf("  %-20s %5d faces  z %8.1f .. %8.1f  key %u .. %u\n", name.c_str(), r.faces, r.z_low,
                r.z_high, r.key_low, r.key_high);
  }
}

// The meshes whose faces show where nearer ones should, most pixels first.
void print_wrong_meshes(const FrameDetail& detail) {
  std::map<std::pair<std::string, std::string>, int> pairs;
  for (const WrongFace& w : detail.wrong)
    ++pairs[{mesh_name(detail.painted[size_t(w.painted)]), mesh_name(detail.painted[size_t(w.nearest)])}];
  struct Pair {
    int pixels;
    std::string painted, nearest;
  };
  std::vector<Pair> sorted;
  for (const auto& [names, count] : pairs) sorted.push_back({count, names.first, names.second});
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Pair& a, const Pair& b) { return a.pixels > b.pixels; });
  for (size_t i = 0; i < sorted.size() && i < 10; ++i)
    std::printf("  %6d px: %s painted over %s\n", sorted[i].pixels, sorted[i].painted.c_str(),
                sorted[i].nearest.c_str());
}

// The show's own frame (its draw routine into frame_buffer) in the scene's
// palette, the error pixels marked in bright magenta.
bool write_mask(const std::string& path, const PlayedScene& scene, const std::vector<uint8_t>& errors) {
  scene.draw();
  std::vector<uint8_t> rgb(size_t(picture_width) * picture_height * 3);
  expand_to_rgb(frame_buffer, scene.story->scene_palette, picture_width, picture_height, rgb.data());
  for (size_t i = 0; i < errors.size(); ++i)
    if (errors[i]) rgb[3 * i] = 255, rgb[3 * i + 1] = 0, rgb[3 * i + 2] = 255;
  return write_png_rgb(path, rgb.data(), picture_width, picture_height);
}

struct SceneFigures {
  int frames = 0, bad = 0;
  int worst_frame = -1, worst_pixels = -1;
  uint32_t worst_tick = 0;
  std::string runs;  // the runs of bad frames, "first-last (ticks a-b)"
  double share() const { return frames ? 100.0 * bad / frames : 0; }
};

SceneFigures check_scene(const PlayedScene& scene, int stride, bool per_frame) {
  SceneFigures figures;
  int runs_listed = 0;
  for (const PlayedRange& range : scene.ranges) {
    start_range(scene, range);
    int run_first = -1, run_last = -1;
    uint32_t run_tick = 0;
    auto close_run = [&] {
      if (run_first < 0) return;
      if (++runs_listed <= 12) {
        char text[96];
        std::snprintf(text, sizeof text, "%s%d-%d (ticks %u-%u)", figures.runs.empty() ? "" : ", ", run_first,
                      run_last, run_tick, frame_tick(range, run_last));
        figures.runs += text;
      } else if (runs_listed == 13) {
        figures.runs += ", ...";
      }
      run_first = -1;
    };
    for (int frame = range_first(); frame < range_end(); frame += stride) {
      const int pixels = check_frame(scene, range, frame, nullptr);
      const uint32_t tick = frame_tick(range, frame);
      if (per_frame) std::printf("%s frame %d tick %u: %d error pixels\n", scene.name, frame, tick, pixels);
      ++figures.frames;
      if (pixels > figures.worst_pixels)
        figures.worst_frame = frame, figures.worst_tick = tick, figures.worst_pixels = pixels;
      if (pixels > bad_frame_pixels) {
        ++figures.bad;
        if (run_first < 0) run_first = frame, run_tick = tick;
        run_last = frame;
      } else {
        close_run();
      }
    }
    close_run();
  }
  set_draw_target(screen_width, screen_height, frame_buffer, nullptr);
  return figures;
}

// "scene share" a line, the share in per cent; '#' starts a comment.
bool read_budget(const std::string& path, std::map<std::string, double>& budget) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string name;
    double share;
    if (!(words >> name)) continue;
    if (!(words >> share)) return false;
    budget[name] = share;
  }
  return true;
}

void usage() {
  std::fputs(
      "usage: painter_check [--data DIR] --scene NAME --frame F [--mask FILE.png]\n"
      "       painter_check [--data DIR] (--all | --scene NAME) [--stride N] [--per-frame] [--budget FILE]\n"
      "  Plays the story scenes as the show does and counts, per frame, the pixels where the\n"
      "  show's painter's order leaves a face showing that lies behind another one.\n"
      "  --data DIR     the build directory holding scenes/ and textures/ (the tool's own unless given)\n"
      "  --scene NAME   create, steal, meeting, baddy, baddy2, hitcar, bridge or return\n"
      "  --frame F      one animation frame: its error pixels and show tick\n"
      "  --mask FILE    with --frame: the show's own frame, error pixels in magenta\n"
      "  --meshes       with --frame: each painted mesh's depth range and sort keys\n"
      "  --all          every whole frame of every story scene, a table per scene\n"
      "  --stride N     every Nth frame only\n"
      "  --per-frame    a line for every frame checked\n"
      "  --budget FILE  lines 'scene percent': exit 1 when a scene's share of frames with more\n"
      "                 than 150 error pixels is over its budget\n",
      stderr);
}

[[noreturn]] void bad_usage(const std::string& why) {
  std::fprintf(stderr, "painter_check: %s\n", why.c_str());
  usage();
  std::exit(2);
}

int whole_number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || n < 0 || n > 1000000) bad_usage(option + " takes a whole number, not " + text);
  return int(n);
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir, scene_name, mask_path, budget_path;
  int frame = -1, stride = 1;
  bool all = false, per_frame = false, mesh_depths = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) bad_usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--data") {
      data_dir = value();
    } else if (arg == "--scene") {
      scene_name = value();
    } else if (arg == "--frame") {
      frame = whole_number(arg, value());
    } else if (arg == "--mask") {
      mask_path = value();
    } else if (arg == "--budget") {
      budget_path = value();
    } else if (arg == "--stride") {
      stride = whole_number(arg, value());
      if (stride < 1) bad_usage("--stride must be at least 1");
    } else if (arg == "--all") {
      all = true;
    } else if (arg == "--meshes") {
      mesh_depths = true;
    } else if (arg == "--per-frame") {
      per_frame = true;
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      bad_usage("unknown option " + arg);
    }
  }
  if (all == !scene_name.empty()) bad_usage("give --all or --scene");
  if (frame >= 0 && all) bad_usage("--frame goes with --scene");
  if (!mask_path.empty() && frame < 0) bad_usage("--mask goes with --frame");
  if (!data_dir.empty()) {
    struct stat st;
    if (stat((data_dir + "/scenes").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      bad_usage(data_dir + " holds no scenes/ directory");
  }
  std::map<std::string, double> budget;
  if (!budget_path.empty() && !read_budget(budget_path, budget))
    bad_usage("cannot read budget " + budget_path);

  set_up_story(data_dir);
  const std::vector<PlayedScene> scenes = story_scenes();
  std::vector<const PlayedScene*> chosen;
  for (const PlayedScene& s : scenes)
    if (all || scene_name == s.name) chosen.push_back(&s);
  if (chosen.empty()) bad_usage("no story scene " + scene_name);

  if (frame >= 0) {
    const PlayedScene& scene = *chosen[0];
    std::string shown;
    for (const PlayedRange& range : scene.ranges) {
      start_range(scene, range);
      char text[48];
      std::snprintf(text, sizeof text, "%s%d..%d", shown.empty() ? "" : " and ", range_first(),
                    range_end() - 1);
      shown += text;
      // A hide track passes one key a frame, and the cuts and the altar
      // change with the frames passed: the frames before are played too,
      // the earlier ranges whole.
      const bool here = frame >= range_first() && frame < range_end();
      for (int before = range_first(); before < (here ? frame : range_end()); ++before)
        play_frame(range, before);
      if (!here) continue;
      FrameDetail detail;
      const int pixels = check_frame(scene, range, frame, &detail);
      std::printf("%s frame %d tick %u: %d error pixels\n", scene.name, frame, frame_tick(range, frame),
                  pixels);
      print_wrong_meshes(detail);
      if (mesh_depths) print_mesh_depths(detail);
      if (!mask_path.empty() && !write_mask(mask_path, scene, detail.errors)) {
        std::fprintf(stderr, "painter_check: cannot write %s\n", mask_path.c_str());
        return 2;
      }
      return 0;
    }
    std::fprintf(stderr, "painter_check: %s shows frames %s only\n", scene.name, shown.c_str());
    return 2;
  }

  std::printf("%-8s %6s %7s  %-24s  %s\n", "scene", "frames", ">150px", "worst (frame, tick, pixels)",
              "runs of frames over 150 pixels");
  std::vector<std::string> over;
  for (const PlayedScene* scene : chosen) {
    const SceneFigures f = check_scene(*scene, stride, per_frame);
    char worst[48];
    std::snprintf(worst, sizeof worst, "%d, %u, %d", f.worst_frame, f.worst_tick, f.worst_pixels);
    std::printf("%-8s %6d %6.1f%%  %-24s  %s\n", scene->name, f.frames, f.share(), worst,
                f.runs.empty() ? "-" : f.runs.c_str());
    std::fflush(stdout);
    if (budget_path.empty()) continue;
    const auto allowed = budget.find(scene->name);
    char text[96];
    if (allowed == budget.end())
      std::snprintf(text, sizeof text, "%s (no budget)", scene->name);
    else if (f.share() > allowed->second)
      std::snprintf(text, sizeof text, "%s (%.1f %% over %.1f %%)", scene->name, f.share(), allowed->second);
    else
      continue;
    over.push_back(text);
  }
  if (!over.empty()) {
    std::printf("over budget:");
    for (const std::string& s : over) std::printf(" %s", s.c_str());
    std::printf("\n");
    return 1;
  }
  if (!budget_path.empty()) std::printf("every scene within its budget\n");
  return 0;
}

#endif
