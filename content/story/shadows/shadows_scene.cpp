// "cred.3ds": the closing shadows. A gold ring and a teal cube hang over a
// square stone plate under a light from straight above, turning slowly
// and rising and falling past each other, so that first one and then the
// other is the higher and its shadow falls across the lower one as well as
// on the plate. The camera looks down on the plate and circles it while
// the closing lines are written over the picture.
//
// How the show plays it decides the modelling. The show lays its light map
// (shad.gif) over the plate, a texel per unit of x and y, and every frame
// drops each caster's outline straight down into it as shadow. The frame
// is never cleared: the plate ("3prs") must fill the whole picture in
// every frame, so the camera looks at it through a long lens from well
// back, and the casters ("1prs", "2prs") keep near the middle, where the
// view always finds them and their shadows.
//
// The plate lies on z = 0 over x and y 1..255, its centre under the middle
// of the pool of light.
#include <cmath>
#include <string>
#include <vector>

#include "content/kit/modelling_kit.h"
#include "content/kit/palette_kit.h"
#include "content/story/shadows/shadows_pictures.h"
#include "content/story/story_scenes.h"

namespace {

constexpr uint32_t last_frame = 1050;
constexpr float pi = 3.14159265f;

const char* const plate_material = "Plate";
const char* const ring_material = "Ring";
const char* const cube_material = "Cube";

const Xyz centre{128, 128, 0};
constexpr float plate_size = 254;

// The ring and the cube.
constexpr float ring_radius = 12, tube_radius = 4.5f;
constexpr int ring_segments = 40, tube_segments = 16;
constexpr float cube_size = 16;

// Their dance: they swap heights every half `bob` frames, crossing at the
// middle height `mid_height`, and stand `apart` either side of the centre
// when level with each other, stacked over it when furthest apart in
// height; the line between them turns once every `sway` frames.
constexpr float bob = 350, sway = 700;
constexpr float mid_height = 34, rise = 16, apart = 22;
constexpr uint32_t key_step = 10;

// The camera: `distance` from a point `look_height` over the plate's
// centre, `pitch` degrees down, once round the plate over the scene. It
// looks between the shadows on the plate and the casters over them, and
// sees no further than 113 units from the centre, clear of the plate's
// edges whichever way it faces.
constexpr float lens = 135, fov = 18;  // a stock lens and its field of view, in degrees
constexpr float look_height = 28, distance = 320, pitch = 45;
constexpr uint32_t camera_step = 30;

// One cell, two faces: every face that crosses an edge of the picture is
// cut there, and the picture is never cleared, so the fewer cross it the
// better; and the light pass brightens the pixels along an edge between
// two faces twice, a pale line across the plate, so one is enough.
MeshDescription plate() {
  MeshDescription m = make_grid("3prs", plate_size, plate_size, 1, 1, plate_material, 2);
  move_mesh(m, centre);
  return m;
}

// About the z axis, lying flat: u once round the ring, v once round its
// tube from the outer equator, up over the top.
MeshDescription ring() {
  MeshDescription m;
  m.name = "1prs";
  m.material = ring_material;
  std::vector<std::vector<uint16_t>> at(ring_segments + 1);
  for (int i = 0; i <= ring_segments; ++i) {
    const float a = 2 * pi * float(i % ring_segments) / ring_segments;
    for (int j = 0; j <= tube_segments; ++j) {
      const float b = 2 * pi * float(j % tube_segments) / tube_segments;
      const float reach = ring_radius + tube_radius * std::cos(b);
      at[i].push_back(add_vertex(m, {reach * std::cos(a), reach * std::sin(a), tube_radius * std::sin(b)},
                                 {float(i) / ring_segments, float(j) / tube_segments}));
    }
  }
  for (int i = 0; i < ring_segments; ++i)
    for (int j = 0; j < tube_segments; ++j)
      add_quad(m, at[i][j], at[i + 1][j], at[i + 1][j + 1], at[i][j + 1]);
  return m;
}

// Where each caster is at frame f: the ring is the higher for the first
// half of each bob, the cube for the second.
Xyz caster_at(float f, float side) {
  const float t = 2 * pi * f / bob, s = 2 * pi * f / sway;
  const float out = side * apart * std::cos(t);
  return {centre.x + out * std::cos(s), centre.y + out * std::sin(s), mid_height + side * rise * std::sin(t)};
}

// A caster's turning: a full turn about `axis` every `frames` frames.
struct Turning {
  Xyz axis;
  uint32_t frames;
};

void add_caster(SceneDescription& d, MeshDescription mesh, float side, Turning turning) {
  const std::string name = mesh.name;
  d.meshes.push_back(std::move(mesh));
  const uint16_t n = add_node(d, NodeKind::object, name);
  TrackDescription<Xyz> path;
  for (uint32_t f = 0; f <= last_frame; f += key_step)
    path.keys.push_back({f, {}, caster_at(float(f), side)});
  node(d, n).position = path;
  node(d, n).rotation = spin(turning.axis, turning.frames, 8);
  node(d, n).scale = unit_scale();
}

Xyz camera_eye(float f) {
  const float a = 2 * pi * f / last_frame - pi / 2, p = pitch * pi / 180;
  return {centre.x + distance * std::cos(p) * std::cos(a), centre.y + distance * std::cos(p) * std::sin(a),
          look_height + distance * std::sin(p)};
}

void add_camera(SceneDescription& d) {
  const Xyz target{centre.x, centre.y, look_height};
  d.cameras.push_back({"Camera01", camera_eye(0), target, 0, lens});
  const uint16_t camera = add_node(d, NodeKind::camera, "Camera01");
  const uint16_t look = add_node(d, NodeKind::camera_target, "Camera01");
  TrackDescription<Xyz> eye;
  for (uint32_t f = 0; f <= last_frame; f += camera_step) eye.keys.push_back({f, {}, camera_eye(float(f))});
  node(d, camera).position = eye;
  node(d, camera).fov = TrackDescription<float>{false, {{0, {}, fov}, {last_frame, {}, fov}}};
  node(d, look).position = still_position(target);
}

}  // namespace

StoryScene shadows_scene() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = last_frame;
  d.materials = {{plate_material, "shplate.gif", ""},
                 {ring_material, "shring.gif", ""},
                 {cube_material, "shcube.gif", ""}};
  add_camera(d);
  // The ring turns about an axis leaning from its own, so it rocks as it
  // turns; the cube tumbles more slowly.
  add_caster(d, ring(), 1, {{0.5f, 0.3f, 1}, 350});
  add_caster(d, make_box("2prs", {cube_size, cube_size, cube_size}, cube_material), -1,
             {{1, 0.6f, 0.8f}, 525});
  d.meshes.push_back(plate());
  place_mesh(d, "3prs", centre);

  StoryScene s;
  s.file = "cred.3ds";
  s.description = std::move(d);
  s.bytes = write_3ds(s.description);
  s.textures = {{"shplate.gif", write_gif(shadows::plate_picture())},
                {"shring.gif", write_gif(shadows::ring_picture())},
                {"shcube.gif", write_gif(shadows::cube_picture())},
                {"shad.gif", write_gif(shadows::light_picture())}};
  s.palette = six_bit_palette(shadows::palette());
  return s;
}
