#include "content/samples/raster_scene.h"

#include <algorithm>
#include <cmath>

#include "content/kit/modelling_kit.h"
#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"

namespace {

constexpr int size = raster_texture_size;

// The hall: x and y from -hall_half to hall_half, floor at 0, ceiling at hall_height.
constexpr float hall_half = 200;
constexpr float hall_height = 160;

// ---------------------------------------------------------------------------
// The palette: six ramps from near black to near white, so the blend, shade
// and additive tables find a close colour for every mix.

std::vector<Rgb> shared_palette() {
  return build_palette({{0, 0, 45},      // greys
                        {0, 0.85f, 42},  // red
                        {40, 0.9f, 42},  // orange and yellow
                        {120, 0.75f, 42},
                        {205, 0.85f, 42},  // sky blue
                        {275, 0.7f, 42}},  // violet
                       {});
}

const Colour black{0, 0, 0};
const Colour white{0.97f, 0.97f, 0.97f};
const Colour grout{0.08f, 0.07f, 0.06f};
const Colour red{0.85f, 0.12f, 0.1f};
const Colour yellow{0.95f, 0.8f, 0.15f};
const Colour green{0.2f, 0.7f, 0.25f};
const Colour blue{0.15f, 0.4f, 0.85f};
const Colour sky{0.45f, 0.75f, 0.95f};
const Colour violet{0.5f, 0.25f, 0.7f};

// The hall's walls and ceiling: two by two tiles, each its own colour,
// with a disc in its upper left corner and a diagonal stripe, so a mirrored
// or turned mapping shows; dark grout on the tile edges (the picture tiles).
Image wall_tiles() {
  Image im(size, size, grout);
  const Colour colours[4] = {red, yellow, green, blue};
  for (int ty = 0; ty < 2; ++ty) {
    for (int tx = 0; tx < 2; ++tx) {
      const float x0 = tx * 128.0f, y0 = ty * 128.0f;
      const Colour c = colours[tx + ty * 2];
      fill_rect(im, x0 + 5, y0 + 5, x0 + 123, y0 + 123, c, 1, 8);
      draw_line(im, x0 + 22, y0 + 106, x0 + 106, y0 + 22, 10, mix(c, white, 0.6f));
      fill_disc(im, x0 + 30, y0 + 30, 13, black);
    }
  }
  // One white ring marks the picture's own centre.
  fill_ring(im, 128, 128, 22, 6, white);
  return im;
}

// The floor: an eight by eight black and white checker framed in red at the
// picture's edge, so every repeat of the texture is outlined.
Image floor_checker() {
  Image im(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) im.at(x, y) = ((x / 32 + y / 32) % 2) ? white : Colour{0.1f, 0.1f, 0.12f};
  frame_rect(im, 0, 0, size, size, 0, 6, red);
  fill_disc(im, 48, 48, 10, red);
  return im;
}

// The pillar: eight vertical stripes (a seam would break one) crossed by
// yellow rings, with a number of dots in each stripe to count them by.
Image pillar_stripes() {
  Image im(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) im.at(x, y) = ((x / 32) % 2) ? white : green;
  for (int ring = 0; ring < 4; ++ring) fill_rect(im, 0, ring * 64.0f + 28, size, ring * 64.0f + 36, yellow);
  for (int stripe = 0; stripe < 8; ++stripe)
    for (int dot = 0; dot <= stripe; ++dot) fill_disc(im, stripe * 32 + 16.0f, 8 + dot * 6.0f, 2.5f, black);
  return im;
}

// The crate: a planked frame and a diagonal cross, straight lines that an
// affine mapping would bend.
Image crate_planks() {
  Image im(size, size, Colour{0.75f, 0.45f, 0.15f});
  for (int p = 0; p < 8; ++p) draw_line(im, 0, p * 32.0f + 0.5f, size, p * 32.0f + 0.5f, 2, grout);
  frame_rect(im, 0, 0, size, size, 0, 40, Colour{0.45f, 0.22f, 0.05f});
  draw_line(im, 20, 20, 236, 236, 24, Colour{0.45f, 0.22f, 0.05f});
  draw_line(im, 236, 20, 20, 236, 24, Colour{0.45f, 0.22f, 0.05f});
  frame_rect(im, 0, 0, size, size, 0, 4, black);
  return im;
}

// The orb's reflection: rings about the centre (the normal facing the
// camera), a cross through it and a bright window at the upper left.
Image orb_reflection() {
  Image im(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float r = std::hypot(x + 0.5f - 128, y + 0.5f - 128);
      const Colour c = (static_cast<int>(r / 16) % 2) ? sky : blue;
      im.at(x, y) = mix(c, violet, std::clamp((r - 110) / 30, 0.0f, 1.0f));
    }
  }
  draw_line(im, 128, 8, 128, 248, 3, white);
  draw_line(im, 8, 128, 248, 128, 3, white);
  fill_rect(im, 60, 50, 100, 90, white, 1, 6);
  return im;
}

// The banner: a big "F" on violet with a yellow border, so its back shows
// mirrored.
Image banner_letter() {
  Image im(size, size, violet);
  frame_rect(im, 0, 0, size, size, 0, 24, yellow);
  fill_rect(im, 70, 40, 110, 216, white);
  fill_rect(im, 70, 40, 190, 80, white);
  fill_rect(im, 70, 110, 160, 145, white);
  return im;
}

// The beam's material: the 64 shades it runs through, dark to bright, four
// times across (the beam itself is drawn as a shade, not with this picture).
Image beam_ramp() {
  Image im(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) im.at(x, y) = mix(black, Colour{1, 0.9f, 0.6f}, (x % 64) / 63.0f);
  return im;
}

// The pane: stained glass, diamonds of four colours in dark leading.
Image glass_diamonds() {
  Image im(size, size, grout);
  const Colour colours[4] = {red, sky, yellow, green};
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 5; ++i) {
      for (int half = 0; half < 2; ++half) {
        const float cx = i * 64.0f + half * 32, cy = j * 64.0f + half * 32;
        const Colour c = colours[(i + 2 * j + half) % 4];
        fill_polygon(im, {{cx, cy - 29}, {cx + 29, cy}, {cx, cy + 29}, {cx - 29, cy}}, c);
      }
    }
  }
  return im;
}

// The light's sprite, drawn additively: black at the edges, a white core in
// an orange glow, and four soft rays.
Image flare_glow() {
  Image im(size, size);
  add_glow(im, 128, 128, 120, Colour{0.9f, 0.4f, 0.05f}, 2.0f);
  add_glow(im, 128, 128, 80, Colour{1, 0.8f, 0.3f}, 1.5f);
  add_glow(im, 128, 128, 40, Colour{1, 1, 1}, 1.0f);
  draw_line(im, 128, 30, 128, 226, 3, Colour{1, 0.9f, 0.6f}, 0.5f);
  draw_line(im, 30, 128, 226, 128, 3, Colour{1, 0.9f, 0.6f}, 0.5f);
  // Nothing but black at the rim, so the square's edge never shows.
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float r = std::hypot(x + 0.5f - 128, y + 0.5f - 128);
      if (r > 118) im.at(x, y) = black;
    }
  }
  return im;
}

struct TextureRecipe {
  const char* file;
  Image (*paint)();
};

const TextureRecipe recipes[] = {
    {"rwall.gif", wall_tiles},    {"rfloor.gif", floor_checker},  {"rpillar.gif", pillar_stripes},
    {"rcrate.gif", crate_planks}, {"rorb.gif", orb_reflection},   {"rbanner.gif", banner_letter},
    {"rbeam.gif", beam_ramp},     {"rglass.gif", glass_diamonds}, {"flare.gif", flare_glow},
};

// ---------------------------------------------------------------------------
// Shapes.

// Appends a flat panel of cells_x x cells_y cells to `mesh`, from `corner`
// along `across` (width) and `up` (height), facing along across x up (seen
// from there its corners run counter-clockwise); one texture per tile_w x
// tile_h units.
void add_panel(MeshDescription& mesh, Xyz corner, Xyz across, Xyz up, float width, float height, int cells_x,
               int cells_y, float tile_w, float tile_h) {
  const auto first = static_cast<uint16_t>(mesh.vertices.size());
  for (int j = 0; j <= cells_y; ++j) {
    for (int i = 0; i <= cells_x; ++i) {
      const float s = width * i / cells_x, t = height * j / cells_y;
      mesh.vertices.push_back(add(corner, add(scaled(across, s), scaled(up, t))));
      mesh.mapping.push_back({s / tile_w, t / tile_h});
    }
  }
  auto at = [&](int i, int j) { return static_cast<uint16_t>(first + j * (cells_x + 1) + i); };
  for (int j = 0; j < cells_y; ++j) {
    for (int i = 0; i < cells_x; ++i) {
      mesh.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), 3, 1});
      mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1), 6, 1});
    }
  }
}

// The four walls and the ceiling, facing in; one picture per 160 x 160 units.
MeshDescription hall() {
  MeshDescription m;
  m.name = "Hall";
  m.material = "Tiles";
  const float h = hall_half, w = 2 * hall_half;
  add_panel(m, {h, -h, 0}, {-1, 0, 0}, {0, 0, 1}, w, hall_height, 5, 2, 160, 160);  // south, facing north
  add_panel(m, {h, h, 0}, {0, -1, 0}, {0, 0, 1}, w, hall_height, 5, 2, 160, 160);   // east, facing west
  add_panel(m, {-h, h, 0}, {1, 0, 0}, {0, 0, 1}, w, hall_height, 5, 2, 160, 160);   // north, facing south
  add_panel(m, {-h, -h, 0}, {0, 1, 0}, {0, 0, 1}, w, hall_height, 5, 2, 160, 160);  // west, facing east
  add_panel(m, {-h, h, hall_height}, {1, 0, 0}, {0, -1, 0}, w, w, 5, 5, 160, 160);  // ceiling, facing down
  return m;
}

MeshDescription floor_mesh() {
  MeshDescription m;
  m.name = "Floor,prs";
  m.material = "Checker";
  add_panel(m, {-hall_half, -hall_half, 0}, {1, 0, 0}, {0, 1, 0}, 2 * hall_half, 2 * hall_half, 8, 8, 100,
            100);
  return m;
}

// A shape placed in the world: its vertices and the origin of its axes moved.
MeshDescription placed(MeshDescription m, Xyz at) {
  move_mesh(m, at);
  return m;
}

SceneSample finish(SceneDescription d) {
  SceneSample s{"rastest", std::move(d), {}};
  s.bytes = write_3ds(s.description);
  return s;
}

// Where things stand (file coordinates, z up).
const Xyz pillar_at{-70, 30, 0};
const Xyz orb_at{75, 85, 60};
const Xyz crate_at{110, -90, 22};
const Xyz banner_at{-10, -30, 30};
const Xyz beam_at{-110, -110, 0};
const Xyz lamp_at{-110, -110, 112};
constexpr float beam_height = 102;

SceneDescription describe() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = 240;
  d.materials = {{"Tiles", "rwall.gif", ""},   {"Checker", "rfloor.gif", ""}, {"Stripes", "rpillar.gif", ""},
                 {"Planks", "rcrate.gif", ""}, {"Chrome", "rorb.gif", ""},    {"Letter", "rbanner.gif", ""},
                 {"Shade", "rbeam.gif", ""},   {"Glass", "rglass.gif", ""}};

  d.meshes.push_back(hall());
  d.meshes.push_back(floor_mesh());
  d.meshes.push_back(placed(make_cylinder("Pillar", 14, hall_height, 16, "Stripes", false), pillar_at));
  d.meshes.push_back(placed(make_box("Crate,prs", {44, 44, 44}, "Planks"), crate_at));
  d.meshes.push_back(placed(make_sphere("Orb,prsenv", 28, 16, 10, "Chrome"), orb_at));

  // The banner stands on its lower edge and turns about its upright middle.
  MeshDescription banner;
  banner.name = "Banner-cul";
  banner.material = "Letter";
  add_panel(banner, {-35, 0, 0}, {1, 0, 0}, {0, 0, 1}, 70, 80, 2, 2, 70, 80);
  d.meshes.push_back(placed(banner, banner_at));

  // The lamp's beam: u rises from 0 at the floor to 0.24 at the lamp, so the
  // shade runs 0..61 up each face.
  MeshDescription beam = make_cone("Beam-spc", 42, beam_height, 12, "Shade");
  for (size_t i = 0; i < beam.vertices.size(); ++i)
    beam.mapping[i] = {0.24f * beam.vertices[i].z / beam_height, 0};
  d.meshes.push_back(placed(beam, beam_at));

  // The pane faces south, across the way to the orb; the camera flies
  // through it.
  MeshDescription pane;
  pane.name = "Pane-sp2";
  pane.material = "Glass";
  add_panel(pane, {20, 40, 10}, {1, 0, 0}, {0, 0, 1}, 160, 100, 4, 2, 80, 50);
  d.meshes.push_back(pane);

  d.cameras.push_back({"Camera01", {0, -185, 70}, {0, 0, 60}, 0, 28});
  d.lights.push_back({"Lamp", LightKind::omni, lamp_at, {}, 30, 45, {1, 0.9f, 0.7f}});

  place_mesh(d, "Hall", {0, 0, 0});
  place_mesh(d, "Floor,prs", {0, 0, 0});
  place_mesh(d, "Pillar", pillar_at);
  node(d, place_mesh(d, "Crate,prs", crate_at)).rotation = spin({0, 0, 1}, 240, 4);
  node(d, place_mesh(d, "Orb,prsenv", orb_at)).rotation = spin({0.3f, 0, 1}, 120, 4);
  node(d, place_mesh(d, "Banner-cul", banner_at)).rotation = spin({0, 0, 1}, 240, 6);
  place_mesh(d, "Beam-spc", beam_at);
  place_mesh(d, "Pane-sp2", {0, 0, 0});

  // The camera: the hall from the south door, a sweep east over the crate and
  // through the glass, a look back at the lamp from the north-east corner, a
  // flight through the orb, past the pillar to face the west wall, and back
  // out through the lamp's beam.
  struct Step {
    uint32_t frame;
    Xyz eye, target;
  };
  const Step path[] = {
      {0, {0, -185, 70}, {0, 0, 60}},           {40, {150, -150, 50}, {10, 20, 60}},
      {55, {118, -92, 50}, {20, 40, 40}},       {80, {170, 60, 55}, {60, 40, 60}},
      {110, {160, 100, 90}, {-120, -120, 110}}, {140, {60, 80, 55}, {40, -40, 45}},
      {175, {-45, 20, 60}, {-110, -100, 80}},   {205, {-165, -80, 50}, {-200, -80, 50}},
      {240, {-120, -160, 45}, {100, 100, 60}},
  };
  const uint16_t camera = add_node(d, NodeKind::camera, "Camera01");
  const uint16_t target = add_node(d, NodeKind::camera_target, "Camera01");
  TrackDescription<Xyz> eye, look;
  for (const Step& s : path) {
    eye.keys.push_back({s.frame, {}, s.eye});
    look.keys.push_back({s.frame, {}, s.target});
  }
  node(d, camera).position = eye;
  node(d, target).position = look;
  node(d, camera).roll =
      TrackDescription<float>{false, {{0, {}, 0}, {110, {}, 18}, {175, {}, -10}, {240, {}, 0}}};
  node(d, add_node(d, NodeKind::omni_light, "Lamp")).position = still_position(lamp_at);
  return d;
}

}  // namespace

RasterCheckScene raster_check_scene() {
  RasterCheckScene r;
  r.scene = finish(describe());

  const std::vector<Rgb> palette = shared_palette();
  for (const TextureRecipe& t : recipes)
    r.textures.push_back({t.file, write_gif(quantise(t.paint(), palette, false))});
  r.palette = six_bit_palette(palette);
  using C = FrameClaim;
  r.frames = {
      {0,
       "the hall from the south door: the crate crosses the right and bottom edges, the beam the left",
       {{C::crosses_right, "Crate,prs"}, {C::crosses_bottom, "Crate,prs"}, {C::crosses_left, "Beam-spc"}}},
      {40,
       "sweeping east: the banner shows its back, a floor face runs past both side edges",
       {{C::back_face_listed, "Banner-cul"},
        {C::spans_left_right, "Floor,prs"},
        {C::crosses_right, "Pane-sp2"}}},
      {55,
       "skimming the crate's lid: the near plane cuts it; the glass crosses the right and top edges",
       {{C::near_plane_cut, "Crate,prs"}, {C::crosses_right, "Pane-sp2"}, {C::crosses_top, "Pane-sp2"}}},
      {72,
       "flying through the glass pane: the near plane cuts it, it runs past the top and bottom edges",
       {{C::near_plane_cut, "Pane-sp2"}, {C::crosses_top, "Pane-sp2"}, {C::crosses_bottom, "Pane-sp2"}}},
      {95,
       "looking back from the north-east, rolling: the lamp in view, the orb past the right edge, the "
       "crate past the left and bottom",
       {{C::light_on_screen, ""},
        {C::crosses_right, "Orb,prsenv"},
        {C::crosses_left, "Crate,prs"},
        {C::crosses_bottom, "Crate,prs"}}},
      {128,
       "flying into the orb: the near plane cuts it; the pillar crosses the top and right edges",
       {{C::near_plane_cut, "Orb,prsenv"},
        {C::crosses_top, "Pillar"},
        {C::crosses_right, "Pillar"},
        {C::spans_left_right, "Hall"}}},
      {150,
       "out of the orb: the banner crosses the top edge, the beam the right, the crate the left",
       {{C::crosses_top, "Banner-cul"}, {C::crosses_right, "Beam-spc"}, {C::crosses_left, "Crate,prs"}}},
      {180,
       "past the pillar: the turning banner shows its back, the lamp is in view above its beam",
       {{C::back_face_listed, "Banner-cul"}, {C::light_on_screen, ""}, {C::crosses_bottom, "Beam-spc"}}},
      {205,
       "face to face with the west wall: one wall face is cut by the left and right edges",
       {{C::spans_left_right, "Hall"}}},
      {230,
       "standing in the lamp's beam: the near plane cuts the beam; the pillar crosses the top edge",
       {{C::near_plane_cut, "Beam-spc"}, {C::crosses_top, "Pillar"}}},
  };

  return r;
}
