// "seconds.3ds": the elders' hall by candlelight, the call for Orsk, and
// Orsk's oath outside under the stars.
//
// How the show draws it decides the modelling. The hall's five background
// meshes are drawn first, unsorted, and the frame is not cleared up to frame
// 370, so the hall is one convex room (no face of it can hide another) that
// fills the screen from every camera. The night outside it (the sky, the
// far hills, the ground and the path) is the first thing drawn: the last
// faces of "WallsX,prs", the first mesh drawn, farthest first. It lies
// behind everything from everywhere, so the view through the door and the
// view once outside are the same world and nothing changes as the camera
// leaves. Everything else is sorted and painted over the background, so the
// people and things inside are hidden once the camera has left, and the
// hall's outer shell is hidden while the camera is within; Orsk, far down
// the path, is only ever seen through the open door before that.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/kit/modelling_kit.h"
#include "content/kit/palette_kit.h"
#include "content/story/architecture_kit.h"
#include "content/story/figure_kit.h"
#include "content/story/meeting/meeting_pictures.h"
#include "content/story/story_scenes.h"

namespace {

using meeting::UvRect;

// Frames of the story.
constexpr uint32_t last_frame = 834;
constexpr uint32_t cut_eldest = 220;
constexpr uint32_t cut_door = 345;
constexpr uint32_t outside = 370;  // the camera has left: the show clears the frame from here
constexpr uint32_t cut_orsk = 500;

// The hall inside: x -half_x..half_x, y -half_y..half_y, floor at 0.
constexpr float half_x = 120;
constexpr float half_y = 180;
constexpr float hall_height = 150;
constexpr float wall_repeat = 120;  // one picture of wall along a wall
constexpr float thickness = 12;     // of the walls
// The door, in the middle of the south wall.
constexpr float door_half = 26;
constexpr float door_height = 110;
// The night: a dome of sky round the hall and the path, the ground a disc
// under it out to a ring of hills. Their middle is under the hall, so the
// ground's narrowest faces, round it, are always covered.
const Xyz night_centre{0, 0, 0};
constexpr float sky_radius = 1800;
constexpr float hills_radius = 1650;
// The outer shell: walls up to the eaves, a ridge along y.
constexpr float outer_x = half_x + thickness;
constexpr float outer_y = half_y + thickness;
constexpr float eaves = 165;
constexpr float ridge = 235;
constexpr float stone_course = eaves / 6;  // one picture of the outer stone; the door is four high

// The group under the lamp.
const Xyz pedestal_at{0, 50, 0};
constexpr float lamp_drop = 45;
constexpr float shade_radius = 14;
// Where Orsk takes his oath, on the path before the door.
const Xyz oath_at{0, -250, 0};

const char* const walls_material = "Hall";
const char* const floor_material = "Flags";
const char* const robe_material = "Robe";
const char* const skin_material = "Skin";
const char* const lamp_material = "Lamp";
const char* const night_material = "Night";

float lerp(float a, float b, float t) { return a + (b - a) * t; }

std::vector<float> even_cuts(float from, float to, int cells) {
  std::vector<float> c;
  for (int i = 0; i <= cells; ++i) c.push_back(lerp(from, to, static_cast<float>(i) / cells));
  return c;
}

// ---------------------------------------------------------------------------
// Flat sheets of quads with their own mapping per cell.

// The mapping of a point (s, t) of the sheet, in the cell whose middle is
// (cell_s, cell_t).
using SheetMap = std::function<MapUv(float s, float t, float cell_s, float cell_t)>;

// A rectangle from `corner` along `along` (s) and `up` (t), both unit
// vectors, cut at the given distances; it faces along x up. Each cell has
// its own four vertices; cells for which `skip` says so are left open.
struct Sheet {
  Xyz corner, along, up;
  std::vector<float> s, t;
};

// Keeps the points of a sheet where a s + b t + c >= 0.
struct HalfPlane {
  float a, b, c;
};

void add_sheet(MeshDescription& m, const Sheet& sheet, const SheetMap& map,
               const std::function<bool(float cell_s, float cell_t)>& skip = {},
               const std::vector<HalfPlane>& keep = {}) {
  for (size_t j = 0; j + 1 < sheet.t.size(); ++j) {
    for (size_t i = 0; i + 1 < sheet.s.size(); ++i) {
      const float s0 = sheet.s[i], s1 = sheet.s[i + 1], t0 = sheet.t[j], t1 = sheet.t[j + 1];
      const float cs = (s0 + s1) / 2, ct = (t0 + t1) / 2;
      if (skip && skip(cs, ct)) continue;
      // The cell, counter-clockwise, cut down to the half-planes.
      std::vector<std::pair<float, float>> corners{{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
      for (const HalfPlane& h : keep) {
        std::vector<std::pair<float, float>> cut;
        for (size_t k = 0; k < corners.size(); ++k) {
          const auto [ps, pt] = corners[k];
          const auto [qs, qt] = corners[(k + 1) % corners.size()];
          const float dp = h.a * ps + h.b * pt + h.c, dq = h.a * qs + h.b * qt + h.c;
          if (dp >= 0) cut.push_back({ps, pt});
          if ((dp >= 0) != (dq >= 0)) {
            const float f = dp / (dp - dq);
            cut.push_back({lerp(ps, qs, f), lerp(pt, qt, f)});
          }
        }
        corners = cut;
      }
      if (corners.size() < 3) continue;
      const auto first = static_cast<uint16_t>(m.vertices.size());
      for (const auto& [s, t] : corners) {
        m.vertices.push_back(add(sheet.corner, add(scaled(sheet.along, s), scaled(sheet.up, t))));
        m.mapping.push_back(map(s, t, cs, ct));
      }
      for (size_t k = 1; k + 1 < corners.size(); ++k)
        m.faces.push_back(
            {first, static_cast<uint16_t>(first + k), static_cast<uint16_t>(first + k + 1), 7, 1});
    }
  }
}

MapUv in_part(const UvRect& part, float fu, float fv) {
  return {lerp(part.u0, part.u1, fu), lerp(part.v0, part.v1, fv)};
}

// Each tile_s x tile_t of the sheet (from its corner) shows the whole part.
SheetMap tiled(const UvRect& part, float tile_s, float tile_t) {
  return [=](float s, float t, float cs, float ct) {
    const float s0 = std::floor(cs / tile_s) * tile_s, t0 = std::floor(ct / tile_t) * tile_t;
    return in_part(part, (s - s0) / tile_s, (t - t0) / tile_t);
  };
}

// The hall's wall: the picture repeats along it, floor to ceiling once.
SheetMap wall_map() {
  return [](float s, float t, float, float) {
    return MapUv{s / wall_repeat, lerp(meeting::wall_part.v0, meeting::wall_part.v1, t / hall_height)};
  };
}

MeshDescription empty_mesh(const std::string& name, const std::string& material) {
  MeshDescription m;
  m.name = name;
  m.material = material;
  return m;
}

// ---------------------------------------------------------------------------
// The hall inside (background meshes).

const Xyz east{1, 0, 0}, west{-1, 0, 0}, north{0, 1, 0}, south{0, -1, 0}, up{0, 0, 1};

std::vector<float> wall_heights() { return {0, 37.5f, 75, door_height, hall_height}; }

// Across the hall, measured from either side wall: every 60 and at the
// door's jambs. Every sheet that meets another along an edge is cut alike,
// so no vertex of one lies along an edge of the other (that leaves cracks).
std::vector<float> cross_cuts() {
  return {0, 60, half_x - door_half, half_x, half_x + door_half, 180, 2 * half_x};
}

// ---------------------------------------------------------------------------
// The night outside, faces of the first background mesh.

// The path from the door out into the night, winding a little.
float path_centre(float y) { return 22 * std::sin((-half_y - thickness - y) / 140); }

void add_quad_mapped(MeshDescription& m, const std::array<Xyz, 4>& corners, const std::array<MapUv, 4>& uv) {
  const auto first = static_cast<uint16_t>(m.vertices.size());
  for (int k = 0; k < 4; ++k) {
    m.vertices.push_back(corners[static_cast<size_t>(k)]);
    m.mapping.push_back(uv[static_cast<size_t>(k)]);
  }
  m.faces.push_back({first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2), 7, 1});
  m.faces.push_back({first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3), 7, 1});
}

// Corners of a quad in the order they are given, each mapped to a corner of
// the part: lower left, lower right, upper right, upper left; mirrored
// across u or v when asked, so that neighbours turned alternately meet on
// the same edge of the picture.
std::array<MapUv, 4> whole(const UvRect& p, bool mirror_u = false, bool mirror_v = false) {
  const float u0 = mirror_u ? p.u1 : p.u0, u1 = mirror_u ? p.u0 : p.u1;
  const float v0 = mirror_v ? p.v1 : p.v0, v1 = mirror_v ? p.v0 : p.v1;
  return {MapUv{u0, v0}, MapUv{u1, v0}, MapUv{u1, v1}, MapUv{u0, v1}};
}

void add_path(MeshDescription& m) {
  constexpr float width = 44, segment = 22;
  for (int i = 0; i < 56; ++i) {
    const float y0 = -half_y - thickness - i * segment, y1 = y0 - segment;
    const float c0 = path_centre(y0), c1 = path_centre(y1);
    // Facing up: seen from above the corners run counter-clockwise.
    add_quad_mapped(m,
                    {Xyz{c0 + width / 2, y0, 0.2f}, Xyz{c0 - width / 2, y0, 0.2f},
                     Xyz{c1 - width / 2, y1, 0.2f}, Xyz{c1 + width / 2, y1, 0.2f}},
                    whole(meeting::path_part));
  }
}

// Rings about the night's middle, closer near the hall.
std::vector<float> ground_rings() { return {0, 100, 220, 340, 480, 650, 880, 1200, hills_radius}; }
constexpr int night_around = 24;

Xyz on_ring(float radius, int i, float z) {
  const double a = 2 * 3.14159265358979 * i / night_around;
  return {night_centre.x + radius * float(std::cos(a)), night_centre.y + radius * float(std::sin(a)), z};
}

void add_ground(MeshDescription& m) {
  const std::vector<float> rings = ground_rings();
  const UvRect& p = meeting::ground_part;
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    for (int i = 0; i < night_around; ++i) {
      const Xyz a = on_ring(rings[r], i, 0), b = on_ring(rings[r + 1], i, 0),
                c = on_ring(rings[r + 1], i + 1, 0), d = on_ring(rings[r], i + 1, 0);
      // Out from the middle u, along the ring v. Far out, where a face is
      // seen almost edge on and a pixel steps across much of its picture,
      // its mapping would stray out of the part: there the ground is one
      // flat colour, every corner mapped to the same point.
      std::array<MapUv, 4> uv = whole(p, r % 2 == 1, i % 2 == 1);
      if (rings[r] >= 650) uv.fill({meeting::far_ground_u, meeting::far_ground_v});
      if (r == 0) {
        // The middle: one triangle a cell.
        const auto first = static_cast<uint16_t>(m.vertices.size());
        m.vertices.insert(m.vertices.end(), {a, b, c});
        m.mapping.insert(m.mapping.end(), {uv[0], uv[1], uv[2]});
        m.faces.push_back({first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2), 7, 1});
        continue;
      }
      add_quad_mapped(m, {a, b, c, d}, uv);
    }
  }
}

// The hills: a ring facing in, its crest rising and falling.
void add_hills(MeshDescription& m) {
  auto crest = [](int i) {
    const int k = i % night_around;
    return 70 + 45 * std::sin(k * 0.9f) + 30 * std::sin(k * 2.3f + 1);
  };
  for (int i = 0; i < night_around; ++i) {
    // From the next corner back to this one: facing the middle.
    add_quad_mapped(m,
                    {on_ring(hills_radius, i + 1, -30), on_ring(hills_radius, i, -30),
                     on_ring(hills_radius, i, crest(i)), on_ring(hills_radius, i + 1, crest(i + 1))},
                    whole(meeting::hills_part, i % 2 == 1));
  }
}

// A dome of stars over the land, seen from within, its rim below the hills.
void add_sky(MeshDescription& m) {
  constexpr int bands = 4;
  const double pi = 3.14159265358979;
  auto at = [&](int i, int j) {
    const double a = 2 * pi * i / 16, e = (pi / 2) * j / bands * 0.95;
    return Xyz{night_centre.x + sky_radius * float(std::cos(e) * std::cos(a)),
               night_centre.y + sky_radius * float(std::cos(e) * std::sin(a)),
               -40 + sky_radius * float(std::sin(e))};
  };
  const UvRect& p = meeting::sky_part;
  for (int j = 0; j < bands; ++j) {
    for (int i = 0; i < 16; ++i) {
      // Turn every other tile so the stars do not line up; seen from inside,
      // clockwise as seen from outside.
      const bool flip = (i + j) % 2 == 1;
      const float u0 = flip ? p.u1 : p.u0, u1 = flip ? p.u0 : p.u1;
      add_quad_mapped(m, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)},
                      {MapUv{u0, p.v0}, MapUv{u0, p.v1}, MapUv{u1, p.v1}, MapUv{u1, p.v0}});
    }
  }
}

// The north and south walls, and last of all (so drawn first) the night
// outside.
MeshDescription walls_x() {
  MeshDescription m = empty_mesh("WallsX,prs", walls_material);
  // South wall, facing north, from the east corner westwards; the door
  // falls on a repeat's edge, where a pilaster stands.
  const float d0 = half_x - door_half, d1 = half_x + door_half;
  add_sheet(m, {{half_x, -half_y, 0}, west, up, cross_cuts(), wall_heights()}, wall_map(),
            [&](float cs, float ct) { return cs > d0 && cs < d1 && ct < door_height; });
  add_sheet(m, {{-half_x, half_y, 0}, east, up, cross_cuts(), wall_heights()}, wall_map());

  // The night, drawn before them: the path over the ground over the hills
  // over the sky.
  add_path(m);
  add_ground(m);
  add_hills(m);
  add_sky(m);
  return m;
}

// The east and west walls.
MeshDescription walls_y() {
  MeshDescription m = empty_mesh("Wallsy,prs", walls_material);
  add_sheet(m, {{half_x, half_y, 0}, south, up, even_cuts(0, 2 * half_y, 6), wall_heights()}, wall_map());
  add_sheet(m, {{-half_x, -half_y, 0}, north, up, even_cuts(0, 2 * half_y, 6), wall_heights()}, wall_map());
  return m;
}

// The doorway through the south wall: its jambs, its soffit and its
// threshold, in the wall's stone.
void add_door_frame(MeshDescription& m) {
  const float inner = -half_y, outer = -half_y - thickness;
  const std::vector<float> depth{0, thickness};
  const std::vector<float> heights{0, 37.5f, 75, door_height};
  const SheetMap stone = [](float s, float t, float, float) {
    return MapUv{0.2f + s / wall_repeat,  // plain ashlar, clear of the pilaster and the banner
                 lerp(meeting::wall_part.v0, meeting::wall_part.v1, t / hall_height)};
  };
  add_sheet(m, {{-door_half, outer, 0}, north, up, depth, heights}, stone);  // west jamb, facing east
  add_sheet(m, {{door_half, inner, 0}, south, up, depth, heights}, stone);   // east jamb, facing west
  add_sheet(
      m, {{-door_half, inner, door_height}, east, south, even_cuts(0, 2 * door_half, 2), depth},
      [](float s, float t, float, float) {
        return MapUv{s / wall_repeat, lerp(meeting::wall_part.v0, meeting::wall_part.v1, 0.9f - t / 200)};
      });
  add_sheet(
      m, {{-door_half, outer, 0}, east, north, even_cuts(0, 2 * door_half, 2), depth},
      [](float s, float t, float, float) {
        return MapUv{s / wall_repeat, lerp(meeting::wall_part.v0, meeting::wall_part.v1, 0.04f + t / 600)};
      });
}

MeshDescription door_frame() {
  MeshDescription m = empty_mesh("DoorX,prs", walls_material);
  add_door_frame(m);
  return m;
}

MeshDescription hall_floor() {
  MeshDescription m = empty_mesh("Floot-prs", floor_material);
  add_sheet(m, {{-half_x, -half_y, 0}, east, north, cross_cuts(), even_cuts(0, 2 * half_y, 6)},
            [](float s, float t, float, float) {
              return MapUv{s / 80, t / 80};
            });
  return m;
}

// Coffers of 60 x 60 between timber beams.
MeshDescription hall_ceiling() {
  MeshDescription m = empty_mesh("Ceil-prs", walls_material);
  // First of all (so drawn last of the hall), the doorway once more: seen
  // from outside, the ceiling and the floor beyond it lie behind its jambs
  // and soffit, which must be painted over them. From inside they lie
  // within the doorway's outline, where nothing of the hall is seen.
  add_door_frame(m);
  // Then, just inside the outer walls and facing out, a dark lining open at
  // the door: seen from outside it hides the hall within, which would glint
  // through the seams between the outer walls' faces. From inside it faces
  // away and is never drawn.
  const SheetMap dark = [](float, float, float, float) {
    return MapUv{meeting::shadow_u, meeting::shadow_v};
  };
  const float d0 = outer_x - door_half, d1 = outer_x + door_half, in = 1;
  // Whole heights beside the door, so that no seam of the lining lines up
  // with one of the wall's.
  const Xyz south_lining{-outer_x, -outer_y + in, 0};
  add_sheet(m, {south_lining, east, up, {0, d0}, {0, eaves}}, dark);
  add_sheet(m, {south_lining, east, up, {d0, d1}, {door_height, eaves}}, dark);
  add_sheet(m, {south_lining, east, up, {d1, 2 * outer_x}, {0, eaves}}, dark);
  add_sheet(m, {{outer_x, outer_y - in, 0}, west, up, {0, 2 * outer_x}, {0, eaves}}, dark);
  add_sheet(m, {{outer_x - in, -outer_y, 0}, north, up, {0, 2 * outer_y}, {0, eaves}}, dark);
  add_sheet(m, {{-outer_x + in, outer_y, 0}, south, up, {0, 2 * outer_y}, {0, eaves}}, dark);
  add_sheet(m, {{-half_x, half_y, hall_height}, east, south, cross_cuts(), even_cuts(0, 2 * half_y, 6)},
            tiled(meeting::coffer_part, 60, 60));
  return m;
}

// ---------------------------------------------------------------------------
// The outside (list meshes, shown once the camera has left).

// Lit windows in the outer walls, narrow and two courses of stone high,
// in the middle of a picture of stone: where they start along each wall (as
// the walls' sheets measure it).
constexpr float window_bottom = 2 * stone_course, window_top = 4 * stone_course, window_width = 16;
const std::vector<float> front_windows{58, 190};  // in pictures 44 wide
const std::vector<float> side_windows{112, 256};  // in pictures 48 wide

bool is_window(float cell_s, float cell_t, const std::vector<float>& starts) {
  if (cell_t < window_bottom || cell_t > window_top) return false;
  for (float start : starts)
    if (cell_s > start && cell_s < start + window_width) return true;
  return false;
}

// A wall's cuts along it: every `step`, and at the windows' edges.
std::vector<float> cuts_with(float length, float step, const std::vector<float>& starts,
                             std::vector<float> more = {}) {
  std::vector<float> c = more;
  for (float s = 0; s <= length + 0.01f; s += step) c.push_back(s);
  for (float start : starts) {
    c.push_back(start);
    c.push_back(start + window_width);
  }
  std::sort(c.begin(), c.end());
  return c;
}

// The outer walls with their gables, in rough stone, open at the door.
MeshDescription outer_walls() {
  MeshDescription m = empty_mesh("Outside", night_material);
  // A picture of stone per cell: 44 along the ends, 48 along the sides.
  const SheetMap stone = tiled(meeting::stone_part, 2 * outer_x / 6, stone_course);
  const SheetMap side_stone = tiled(meeting::stone_part, 2 * outer_y / 8, stone_course);
  const std::vector<float> heights = even_cuts(0, eaves, 6);
  const float d0 = outer_x - door_half, d1 = outer_x + door_half;
  // South, facing south, from the west corner eastwards, open at the door
  // and at two windows.
  add_sheet(m,
            {{-outer_x, -outer_y, 0}, east, up, cuts_with(2 * outer_x, 44, front_windows, {d0, d1}), heights},
            stone, [&](float cs, float ct) {
              return (cs > d0 && cs < d1 && ct < door_height) || is_window(cs, ct, front_windows);
            });
  add_sheet(m, {{outer_x, outer_y, 0}, west, up, even_cuts(0, 2 * outer_x, 6), heights}, stone);
  for (const auto& [corner, along] :
       {std::pair{Xyz{outer_x, -outer_y, 0}, north}, std::pair{Xyz{-outer_x, outer_y, 0}, south}})
    add_sheet(m, {corner, along, up, cuts_with(2 * outer_y, 48, side_windows), heights}, side_stone,
              [](float cs, float ct) { return is_window(cs, ct, side_windows); });
  // The gables: the end walls go on up from the eaves to the ridge.
  const float pitch = (ridge - eaves) / outer_x;
  const std::vector<HalfPlane> under_roof{{-pitch, -1, ridge + pitch * outer_x},
                                          {pitch, -1, ridge - pitch * outer_x}};
  const std::vector<float> gable_heights{eaves, eaves + stone_course, eaves + 2 * stone_course, ridge};
  add_sheet(m, {{-outer_x, -outer_y, 0}, east, up, even_cuts(0, 2 * outer_x, 6), gable_heights}, stone, {},
            under_roof);
  add_sheet(m, {{outer_x, outer_y, 0}, west, up, even_cuts(0, 2 * outer_x, 6), gable_heights}, stone, {},
            under_roof);
  return m;
}

// The two slopes of slate from the eaves to the ridge.
MeshDescription roof() {
  MeshDescription m = empty_mesh("Roof", night_material);
  const float slope = std::hypot(outer_x, ridge - eaves);
  const Xyz up_east{-outer_x / slope, 0, (ridge - eaves) / slope};
  const Xyz up_west{outer_x / slope, 0, (ridge - eaves) / slope};
  const SheetMap slates = tiled(meeting::slate_part, 48, slope / 3);
  // Each from its eaves up to the ridge, facing up and out.
  add_sheet(
      m, {{outer_x, -outer_y, eaves}, north, up_east, even_cuts(0, 2 * outer_y, 8), even_cuts(0, slope, 3)},
      slates);
  add_sheet(
      m, {{-outer_x, outer_y, eaves}, south, up_west, even_cuts(0, 2 * outer_y, 8), even_cuts(0, slope, 3)},
      slates);
  return m;
}

// ---------------------------------------------------------------------------
// Things in the hall (list meshes, hidden once the camera has left).

// The empty pedestal where the Gem lay: a plinth, a shaft and a moulded
// cap in pale stone, square in plan. Its sides are cut into small faces so
// that each sorts by its own depth against the elders around it (the show
// paints far to near by the faces' middles, with no depth buffer).
MeshDescription pedestal() {
  MeshDescription m = empty_mesh("Pedestal", night_material);
  const Xyz c{pedestal_at.x, pedestal_at.y, 0};
  const Xyz sides[4] = {south, east, north, west};
  const UvRect& pic = meeting::pedestal_side_part;
  constexpr float half = meeting::pedestal_half, height = meeting::pedestal_height;
  constexpr int columns = 3;
  for (const Xyz& n : sides) {
    const Xyz along = cross(up, n);
    for (size_t k = 0; k + 1 < std::size(meeting::pedestal_profile); ++k) {
      const meeting::PedestalStep lo = meeting::pedestal_profile[k], hi = meeting::pedestal_profile[k + 1];
      const int rows = std::max(1, static_cast<int>(std::ceil((hi.z - lo.z) / 7)));
      for (int j = 0; j < rows; ++j) {
        const float f0 = static_cast<float>(j) / rows, f1 = static_cast<float>(j + 1) / rows;
        const float z0 = lerp(lo.z, hi.z, f0), z1 = lerp(lo.z, hi.z, f1);
        const float w0 = lerp(lo.half, hi.half, f0), w1 = lerp(lo.half, hi.half, f1);
        for (int i = 0; i < columns; ++i) {
          const float s0 = -1 + 2.0f * i / columns, s1 = -1 + 2.0f * (i + 1) / columns;
          auto corner = [&](float s, float w, float z) {
            return add(c, add(scaled(n, w), add(scaled(along, s * w), scaled(up, z))));
          };
          // The picture is the pedestal seen square on: u across its widest
          // breadth, v up its height.
          auto uv = [&](float s, float w, float z) {
            return in_part(pic, 0.5f + 0.5f * s * w / half, z / height);
          };
          add_quad_mapped(m, {corner(s0, w0, z0), corner(s1, w0, z0), corner(s1, w1, z1), corner(s0, w1, z1)},
                          {uv(s0, w0, z0), uv(s1, w0, z0), uv(s1, w1, z1), uv(s0, w1, z1)});
        }
      }
    }
  }
  // The top, in three by three slabs.
  const float w = meeting::pedestal_profile[std::size(meeting::pedestal_profile) - 1].half;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const float x0 = -w + 2 * w * i / 3, x1 = -w + 2 * w * (i + 1) / 3;
      const float y0 = -w + 2 * w * j / 3, y1 = -w + 2 * w * (j + 1) / 3;
      auto uv = [&](float x, float y) {
        return in_part(meeting::pedestal_top_part, 0.5f + 0.5f * x / w, 0.5f + 0.5f * y / w);
      };
      add_quad_mapped(m,
                      {add(c, Xyz{x0, y0, height}), add(c, Xyz{x1, y0, height}), add(c, Xyz{x1, y1, height}),
                       add(c, Xyz{x0, y1, height})},
                      {uv(x0, y0), uv(x1, y0), uv(x1, y1), uv(x0, y1)});
    }
  }
  return m;
}

// On the pedestal, the Gem's empty cradle: a cushion of red velvet and four
// bronze claws that held the stone.
MeshDescription cradle() {
  MeshDescription m = empty_mesh("Cradle", night_material);
  const float x = pedestal_at.x, y = pedestal_at.y, z = meeting::pedestal_height;
  add_block(m, {x - 7, y - 7, z}, {x + 7, y + 7, z + 2.5f}, 14);
  // The velvet painted in the middle of the pedestal's top.
  for (MapUv& uv : m.mapping)
    uv = in_part(meeting::pedestal_top_part, 0.32f + 0.36f * uv.u, 0.32f + 0.36f * uv.v);
  return m;
}

MeshDescription claws() {
  MeshDescription m = empty_mesh("Claws", lamp_material);
  const float x = pedestal_at.x, y = pedestal_at.y, z = meeting::pedestal_height + 2.5f;
  for (int i = 0; i < 4; ++i) {
    const float cx = x + (i % 2 ? 3.5f : -3.5f), cy = y + (i / 2 ? 3.5f : -3.5f);
    add_block(m, {cx - 0.7f, cy - 0.7f, z}, {cx + 0.7f, cy + 0.7f, z + 4}, 10);
  }
  for (MapUv& uv : m.mapping) uv = {uv.u, 0.06f + 0.2f * uv.v};
  return m;
}

// The lamp's cone of light. The show lights the cone's vertices with v of
// 0.5 and more fully and the others not at all, the level running evenly
// across each face between: so that the light fades all the way from the
// lamp to the floor, the rings below the top are pressed down near the
// floor and the one long band above them does the fading.
MeshDescription light_cone(float height) {
  constexpr float top = shade_radius * 0.85f, bottom = 40;
  MeshDescription m = make_light_cone("cul-spc", top, bottom, height, 12, lamp_material);
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    Xyz& p = m.vertices[i];
    if (p.z <= 0 || p.z >= height * 0.99f) continue;
    const float z = 3 * std::round(p.z / height * 4);
    const float widen = lerp(bottom, top, z / height) / lerp(bottom, top, p.z / height);
    p = {p.x * widen, p.y * widen, z};
    m.mapping[i].v = z / height;
  }
  return m;
}

// The panes of the windows, filling their openings, warm with the light
// within (the inside of the lamp's shade in its picture).
MeshDescription window_panes() {
  MeshDescription m = empty_mesh("Windows", lamp_material);
  const SheetMap glow = [](float, float t, float, float) {
    return MapUv{0.5f, 0.84f - 0.2f * (t - window_bottom) / (window_top - window_bottom)};
  };
  const std::vector<float> rows{window_bottom, window_top};
  for (float start : front_windows)
    add_sheet(m, {{-outer_x, -outer_y - 0.2f, 0}, east, up, {start, start + window_width}, rows}, glow);
  for (float start : side_windows) {
    add_sheet(m, {{outer_x + 0.2f, -outer_y, 0}, north, up, {start, start + window_width}, rows}, glow);
    add_sheet(m, {{-outer_x - 0.2f, outer_y, 0}, south, up, {start, start + window_width}, rows}, glow);
  }
  return m;
}

// The door leaf, its picture the wall's timber coffer stretched to its size.
MeshDescription door_leaf() {
  MeshDescription m = make_door("Leaf,prs", 2 * door_half, door_height, 5, walls_material);
  for (MapUv& uv : m.mapping) uv = in_part(meeting::coffer_part, uv.u, uv.v);
  return m;
}

// ---------------------------------------------------------------------------
// Keyframer helpers.

MeshDescription& mesh_named(SceneDescription& d, const std::string& name) {
  for (MeshDescription& m : d.meshes)
    if (m.name == name) return m;
  throw std::invalid_argument("no mesh " + name);
}

// The figure's meshes, its parts and props.
std::vector<std::string> figure_meshes(const Figure& f) {
  std::vector<std::string> names(f.meshes.begin(), f.meshes.end());
  names.insert(names.end(), f.extra_meshes.begin(), f.extra_meshes.end());
  return names;
}

// Maps the figure's cloth, head and hands onto its own half of the shared
// robe and skin pictures (the elders the left, Orsk the right).
void dress(SceneDescription& d, const Figure& f, bool young) {
  for (const std::string& name : figure_meshes(f)) {
    MeshDescription& m = mesh_named(d, name);
    if (name == f.prefix + ".staff") {
      // A dark wooden staff in the lamp's bronze.
      m.material = lamp_material;
      for (MapUv& uv : m.mapping) uv = {uv.u, 0.08f + 0.2f * std::fmod(uv.v, 1.0f)};
      continue;
    }
    for (MapUv& uv : m.mapping) uv.u = (young ? 0.5f : 0.0f) + 0.5f * uv.u;
  }
}

// Cuts every face of the mesh into four at its edges' middles, `times`
// over (neighbouring faces share the new corners, so nothing cracks): small
// faces sort by their own depth, where one long face's middle can lie
// nearer than the part it hides or farther than the part hiding it.
void split_faces(MeshDescription& m, int times) {
  for (int t = 0; t < times; ++t) {
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> middles;
    auto middle = [&](uint16_t p, uint16_t q) {
      const auto key = std::minmax(p, q);
      if (auto it = middles.find(key); it != middles.end()) return it->second;
      const auto at = static_cast<uint16_t>(m.vertices.size());
      m.vertices.push_back(scaled(add(m.vertices[p], m.vertices[q]), 0.5f));
      if (!m.mapping.empty())
        m.mapping.push_back({(m.mapping[p].u + m.mapping[q].u) / 2, (m.mapping[p].v + m.mapping[q].v) / 2});
      middles.emplace(key, at);
      return at;
    };
    std::vector<MeshFace> faces;
    for (const MeshFace& f : m.faces) {
      const uint16_t ab = middle(f.a, f.b), bc = middle(f.b, f.c), ca = middle(f.c, f.a);
      faces.push_back({f.a, ab, ca, 7, f.smoothing});
      faces.push_back({ab, f.b, bc, 7, f.smoothing});
      faces.push_back({ca, bc, f.c, 7, f.smoothing});
      faces.push_back({ab, bc, ca, 7, f.smoothing});
    }
    m.faces = faces;
  }
}

using Shot = CameraShot;

void add_camera(SceneDescription& d, const std::string& name, float lens, const std::vector<Shot>& path) {
  add_keyed_camera(d, name, lens, path, last_frame);
}

Pose bowed() {
  Pose p;
  p.head_nod = 24;
  p.lean = 6;
  p.arm_forward = {28, 28};
  p.elbow = {70, 70};
  p.arm_out = {-8, -8};
  return p;
}

SceneDescription describe() {
  SceneDescription d;
  d.keyframer.first_frame = 0;
  d.keyframer.last_frame = last_frame;
  d.materials = {{walls_material, "mtwall.gif", ""}, {floor_material, "mtfloor.gif", ""},
                 {robe_material, "mtrobe.gif", ""},  {skin_material, "mtskin.gif", ""},
                 {lamp_material, "mtlight.gif", ""}, {night_material, "mtnight.gif", ""}};

  // The cameras first: Camera01 is the one the scene starts with.
  // 0..219: the group around the empty pedestal, drawing slowly closer.
  add_camera(d, "Camera01", 28,
             {{0, {85, -80, 95}, {0, 58, 38}},
              {110, {40, -95, 88}, {0, 58, 36}},
              {220, {-20, -85, 82}, {0, 60, 40}}});
  // 220..344: close on the eldest as he lifts his arms.
  add_camera(d, "Camera02", 28,
             {{cut_eldest, {-58, 66, 30}, {0, 104, 52}},
              {290, {-52, 70, 28}, {0, 104, 57}},
              {345, {-47, 74, 27}, {0, 104, 58}}});
  // 345..499: the door swings open and the view flies out through it,
  // then turns back to the hall as Orsk comes up the path.
  add_camera(d, "Camera03", 35,
             {{cut_door, {0, -40, 58}, {0, -185, 52}},
              {352, {-4, -52, 57}, {-4, -200, 52}},
              {362, {-6, -140, 54}, {-6, -300, 52}},
              {370, {-4, -199, 54}, {-2, -360, 54}},
              {385, {-4, -280, 62}, {0, -450, 60}},
              {420, {30, -330, 85}, {10, -500, 50}},
              {450, {120, -440, 120}, {0, -340, 60}},
              {480, {110, -480, 115}, {0, -260, 80}},
              {500, {100, -490, 110}, {0, -250, 80}}});
  // 500..834: Orsk before the hall, his staff raised, seen from closer and
  // lower as he swears; then he sets off.
  add_camera(d, "Camera04", 28,
             {{cut_orsk, {30, -335, 30}, {0, -250, 52}},
              {620, {14, -308, 26}, {0, -250, 64}},
              {700, {-20, -300, 30}, {0, -250, 62}},
              {745, {-40, -320, 38}, {0, -250, 50}},
              {834, {-70, -480, 80}, {15, -390, 32}}});

  // The background, in the order the show draws it.
  d.meshes.push_back(walls_x());
  d.meshes.push_back(walls_y());
  d.meshes.push_back(door_frame());
  d.meshes.push_back(hall_floor());
  d.meshes.push_back(hall_ceiling());
  for (const char* name : {"WallsX,prs", "Wallsy,prs", "DoorX,prs", "Floot-prs", "Ceil-prs"})
    place_mesh(d, name);

  const HideTrack shown_inside{false, {outside}};
  const HideTrack shown_outside{false, {0, outside}};

  // In the hall: the pedestal, the lamp and its cone of light, the door.
  d.meshes.push_back(pedestal());
  d.meshes.push_back(cradle());
  d.meshes.push_back(claws());
  for (const char* name : {"Pedestal", "Cradle", "Claws"}) node(d, place_mesh(d, name)).hide = shown_inside;

  MeshDescription lamp = make_lamp("Lamp", shade_radius, lamp_drop, lamp_material);
  move_mesh(lamp, {pedestal_at.x, pedestal_at.y, hall_height});
  d.meshes.push_back(lamp);
  const uint16_t lamp_node = place_mesh(d, "Lamp", {pedestal_at.x, pedestal_at.y, hall_height});
  node(d, lamp_node).hide = shown_inside;
  // The lamp sways a little on its chain.
  node(d, lamp_node).rotation = TrackDescription<AxisAngle>{true,
                                                            {{0, {}, {0, {1, 0, 0}}},
                                                             {60, {}, {0.03f, {1, 0, 0}}},
                                                             {120, {}, {0, {1, 0, 0}}},
                                                             {180, {}, {-0.03f, {1, 0, 0}}},
                                                             {240, {}, {0, {1, 0, 0}}}}};

  const float cone_top = hall_height - lamp_drop;
  MeshDescription cone = light_cone(cone_top);
  move_mesh(cone, pedestal_at);
  d.meshes.push_back(cone);
  // The cone hangs from the lamp and sways with it.
  const uint16_t cone_node = add_node(d, NodeKind::object, "cul-spc", static_cast<int16_t>(lamp_node));
  node(d, cone_node).position = still_position({0, 0, -hall_height});
  node(d, cone_node).rotation = still_rotation();
  node(d, cone_node).scale = unit_scale();
  node(d, cone_node).hide = shown_inside;

  // The door leaf, hinged at the doorway's east side, swings in at the cut
  // to the door.
  MeshDescription leaf = door_leaf();
  const Xyz hinge{door_half, -half_y - 2.5f, 0};
  move_mesh(leaf, hinge);
  d.meshes.push_back(leaf);
  const uint16_t leaf_node = place_mesh(d, "Leaf,prs", hinge);
  node(d, leaf_node).hide = shown_inside;
  const float pi = 3.14159265f;
  node(d, leaf_node).rotation = TrackDescription<AxisAngle>{false,
                                                            {{0, {}, {-pi, {0, 0, 1}}},
                                                             {cut_door + 2, {}, {-pi, {0, 0, 1}}},
                                                             {cut_door + 7, {}, {-pi * 0.8f, {0, 0, 1}}},
                                                             {cut_door + 12, {}, {-pi * 0.5f, {0, 0, 1}}},
                                                             {cut_door + 20, {}, {-pi * 0.42f, {0, 0, 1}}}}};

  // The elders: the eldest faces the door across the pedestal, the other
  // two stand to either side of it.
  FigureLook elder{skin_material, robe_material, 60, 1.0f, true};
  FigureLook eldest = elder;
  eldest.height = 63;
  const Figure first = add_figure(d, "Eldest", eldest);
  const Figure second = add_figure(d, "Elder2", elder);
  const Figure third = add_figure(d, "Elder3", elder);
  for (const Figure* f : {&first, &second, &third}) {
    dress(d, *f, false);
    hide_figure(d, *f, shown_inside);
    // The robes hide the thighs; left drawn, they would only be painted
    // over the robes where they sort nearer.
    for (Joint j : {Joint::thigh_left, Joint::thigh_right})
      node(d, f->nodes[static_cast<size_t>(j)]).hide = HideTrack{false, {0}};
  }
  const Xyz eldest_at{0, 104, 0}, second_at{-46, 26, 0}, third_at{46, 26, 0};
  {
    Pose b = bowed();
    Pose deeper = b;
    deeper.head_nod = 34;
    deeper.lean = 12;
    Pose lifting = b;
    lifting.head_nod = -10;
    lifting.lean = -4;
    lifting.arm_forward = {120, 120};
    lifting.arm_out = {25, 25};
    lifting.elbow = {20, 20};
    Pose high = lifting;
    high.head_nod = -22;
    high.arm_forward = {165, 165};
    high.arm_out = {30, 30};
    high.elbow = {5, 5};
    Pose calling = high;
    calling.head_nod = -5;
    calling.arm_forward = {165, 95};
    calling.arm_out = {30, 0};
    calling.elbow = {5, 0};
    animate_figure(d, first,
                   {{0, eldest_at, 0, b},
                    {120, eldest_at, 0, b},
                    {190, eldest_at, 0, deeper},
                    {226, eldest_at, 0, deeper},
                    {250, eldest_at, 0, lifting},
                    {275, eldest_at, 0, high},
                    {300, eldest_at, 0, calling},
                    {345, eldest_at, 0, calling}});
  }
  {
    // The one on the west points at the empty pedestal, then lets his arm fall.
    Pose b = bowed();
    Pose pointing = b;
    pointing.head_nod = 30;
    pointing.arm_forward = {28, 62};
    pointing.elbow = {70, 8};
    pointing.arm_out = {-8, -15};
    const float facing = 118;
    animate_figure(d, second,
                   {{0, second_at, facing, b},
                    {50, second_at, facing, b},
                    {75, second_at, facing, pointing},
                    {150, second_at, facing, pointing},
                    {185, second_at, facing, b},
                    {300, second_at, facing - 20, b}});
  }
  {
    // The one on the east shakes his head slowly.
    Pose b = bowed();
    Pose left = b, right = b;
    left.head_turn = 18;
    right.head_turn = -18;
    const float facing = -118;
    animate_figure(d, third,
                   {{0, third_at, facing, b},
                    {90, third_at, facing, b},
                    {110, third_at, facing, left},
                    {135, third_at, facing, right},
                    {160, third_at, facing, left},
                    {185, third_at, facing, b},
                    {300, third_at, facing + 20, b}});
  }

  // Outside: the hall's shell, its roof and its lit windows, and Orsk.
  d.meshes.push_back(outer_walls());
  d.meshes.push_back(roof());
  d.meshes.push_back(window_panes());
  for (const char* name : {"Outside", "Roof", "Windows"}) node(d, place_mesh(d, name)).hide = shown_outside;

  FigureLook hero{skin_material, robe_material, 64, 1.3f, false, false, true};
  const Figure orsk = add_figure(d, "Orsk", hero);
  dress(d, orsk, true);
  // Seen close, from low down, as he swears: his hips, legs, arms and staff
  // in smaller faces, so they sort right against one another.
  for (const char* part : {"arm_r", "hand_r"}) split_faces(mesh_named(d, "Orsk." + std::string(part)), 1);
  for (const char* part : {"pelvis", "thigh_l", "thigh_r", "fore_r", "staff"})
    split_faces(mesh_named(d, "Orsk." + std::string(part)), 2);
  // Far down the path he is seen through the open door, so he is there
  // from the moment it opens.
  hide_figure(d, orsk, HideTrack{false, {0, cut_door}});
  {
    // The staff stands upright while his right arm hangs.
    Pose ready;
    ready.arm_forward = {10, 0};
    ready.elbow = {20, 0};
    ready.arm_out = {-12, 6};
    Pose raising = ready;
    raising.arm_forward = {10, 120};
    raising.elbow = {20, 30};
    raising.head_nod = -8;
    Pose raised = ready;
    raised.arm_forward = {15, 172};
    raised.arm_out = {-20, 8};
    raised.elbow = {15, 0};
    raised.head_nod = -14;
    Pose lowered = ready;
    std::vector<FigureKey> keys = walk_keys(cut_door, 486, {path_centre(-640), -640, 0}, oath_at, 40, ready);
    // Arrived, he turns to face the valley, his back to the hall.
    keys.push_back({496, oath_at, 0, ready});
    keys.push_back({506, oath_at, 0, ready});
    keys.push_back({520, oath_at, 0, raising});
    keys.push_back({536, oath_at, 0, raised});
    keys.push_back({700, oath_at, 0, raised});
    keys.push_back({730, oath_at, 0, lowered});
    // Then he sets off down the path.
    std::vector<FigureKey> away =
        walk_keys(745, last_frame, oath_at, {path_centre(-420), -420, 0}, 40, ready);
    keys.insert(keys.end(), away.begin(), away.end());
    animate_figure(d, orsk, keys);
  }
  return d;
}

}  // namespace

StoryScene meeting_scene() {
  StoryScene s;
  s.file = "seconds.3ds";
  s.description = describe();
  s.bytes = write_3ds(s.description);
  s.textures = {{"mtwall.gif", write_gif(meeting::wall_picture())},
                {"mtfloor.gif", write_gif(meeting::floor_picture())},
                {"mtrobe.gif", write_gif(meeting::robe_picture())},
                {"mtskin.gif", write_gif(meeting::skin_picture())},
                {"mtlight.gif", write_gif(meeting::light_picture())},
                {"mtnight.gif", write_gif(meeting::night_picture())}};
  s.palette = six_bit_palette(meeting::palette());
  return s;
}
