// Control rooms for the story scenes: a convex room of panelled walls (drawn
// as one background mesh: seen from inside a convex room no face can hide
// another, so the show's unsorted drawing needs no order), screens hung on
// its walls, console desks, a cradle for the Gem, a pulsing burst of light
// round it and indicator lamps. Everything is in file coordinates (z up),
// faces counter-clockwise seen from the front, and mapped into parts of
// atlas pictures (so one material holds walls, floor, ceiling and desks),
// each cell with vertices of its own so a part can repeat inside an atlas.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "content/kit/scene_writer.h"

// A rectangle of a picture as mapping coordinates: (u0, v0) its lower left,
// (u1, v1) its upper right; v is 0 at the bottom of the picture.
struct AtlasPart {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// The part of a 256 x 256 picture from pixel column x0 to x1 and row y0 to
// y1 (rows counted down from the top, as painted), inset by a texel and a
// half so no neighbour bleeds in.
AtlasPart atlas_pixels(int x0, int y0, int x1, int y1);

// The mapping of the point (s, t) of a sheet in the cell whose middle is
// (cell_s, cell_t).
using SheetMapping = std::function<MapUv(float s, float t, float cell_s, float cell_t)>;

// Each tile_s x tile_t of the sheet, from its corner, shows the whole part.
SheetMapping tiled_part(const AtlasPart& part, float tile_s, float tile_t);
// The part repeats every `bay` along the sheet and runs once from t = 0 to
// t = height (a wall's bays from the floor to the ceiling).
SheetMapping bay_part(const AtlasPart& part, float bay, float height);
// The whole sheet, width x height, shows the part once.
SheetMapping stretched_part(const AtlasPart& part, float width, float height);

// Keeps the points of a sheet where a s + b t + c >= 0.
struct SheetHalfPlane {
  float a, b, c;
};

// A flat sheet from `corner` along `along` (s) and `up` (t), both unit
// vectors, cut at the given distances (ascending) into cells, each cell its
// own vertices, cut down to the half-planes; it faces along x up.
void add_mapped_sheet(MeshDescription& mesh, Xyz corner, Xyz along, Xyz up, const std::vector<float>& s_cuts,
                      const std::vector<float>& t_cuts, const SheetMapping& map,
                      const std::vector<SheetHalfPlane>& keep = {});

// Cuts from `from` to `to` at most `step` apart (both ends included), and at
// every one of `more` that lies between.
std::vector<float> cuts_between(float from, float to, float step, const std::vector<float>& more = {});

// How a control room is dressed: the wall's bay repeats every `bay` along
// each wall from the floor to the ceiling; the floor and the ceiling repeat
// their parts every floor_tile and ceiling_tile. No cell is larger than
// `cell` (small faces for the perspective and the clipping).
struct ControlRoomStyle {
  AtlasPart wall, floor, ceiling;
  float bay = 60;
  float floor_tile = 40;
  float ceiling_tile = 60;
  float cell = 40;
};

// Which surfaces of a room to build: all of them, the shell (walls and
// ceiling) or the floor alone (for a scene that draws the floor as a mesh of
// its own after the shell).
enum class RoomParts { all, shell, floor };

// A room seen from within: the floor plan a convex polygon (counter-clockwise
// seen from above, z of its points ignored) on the ground at z = 0, walls up
// to `height` facing in, the floor facing up and the ceiling down. Each
// wall's bays start at its corner on the left as seen from inside, u growing
// to the right. Throws std::invalid_argument for a plan that is not convex.
void add_control_room(MeshDescription& mesh, const std::vector<Xyz>& plan, float height,
                      const ControlRoomStyle& style, RoomParts parts = RoomParts::all);

// The inward normal of the room's wall from plan[wall] to plan[wall + 1]
// (the plan as above), and the point `along` of the way along it (0..1 from
// plan[wall]) standing `off_wall` in front of it, at height z: where a
// screen or a lamp hangs.
Xyz room_wall_inward(const std::vector<Xyz>& plan, size_t wall);
Xyz room_wall_point(const std::vector<Xyz>& plan, size_t wall, float along, float z, float off_wall);

// A screen (or any flat picture) `width` x `height` centred on `centre`,
// facing along the horizontal `facing`, upright, showing `picture` once
// unmirrored from the front, in cells_x x cells_y cells.
MeshDescription make_screen(const std::string& name, Xyz centre, Xyz facing, float width, float height,
                            const AtlasPart& picture, const std::string& material, int cells_x = 2,
                            int cells_y = 2);

// A console desk centred on the origin, the operator on the +y side: a
// vertical apron facing -y (the side a visitor sees), a narrow lip along its
// top, a control deck sloping down from the lip towards the operator, a
// kick panel under the deck's near edge facing +y, and two ends.
struct ConsoleDesk {
  float width = 80;
  float depth = 18;
  float front_height = 40;  // the apron's top
  float back_height = 34;   // the deck's edge on the operator's side
  float lip = 3;            // depth of the flat top along the apron
};
// Where each face of a desk takes its picture: the apron and the kick panel
// show their part once across the desk's width, the deck its part once over
// the whole deck (the operator's edge at v0), the ends and the lip theirs.
struct ConsoleParts {
  AtlasPart apron, deck, end, lip, kick;
};
MeshDescription make_console_desk(const std::string& name, const ConsoleDesk& desk,
                                  const std::string& material, const ConsoleParts& parts);

// A monitor's housing: a box `depth` deep behind a screen of `width` x
// `height` centred on `centre` and facing along the horizontal `facing`
// (the box's front left open, for a make_screen of the same size there to
// fill), on a post down to a foot at z = stand_z. Every face shows `metal`
// once.
MeshDescription make_monitor_housing(const std::string& name, Xyz centre, Xyz facing, float width,
                                     float height, float depth, float stand_z, const std::string& material,
                                     const AtlasPart& metal);

// Turns a mesh's vertices (and its local axes) about the vertical through
// the origin, counter-clockwise seen from above.
void turn_mesh(MeshDescription& mesh, float degrees);

// A cradle for the Gem: a tapering eight-sided pedestal from the floor up to
// `height`, a shallow cup on it, and `claws` prongs rising from the cup's
// rim and curling in round the stone above it, which sits at
// gem_cradle_stone(height, cup_radius). The pedestal and the cup are mapped
// once round over `metal` (v up), the claws over `claw`.
MeshDescription make_gem_cradle(const std::string& name, float height, float cup_radius, int claws,
                                const std::string& material, const AtlasPart& metal, const AtlasPart& claw);
Xyz gem_cradle_stone(float height, float cup_radius);

// A burst of light: `spikes` thin rays out from `inner` to `outer` in
// directions spread evenly over a sphere round the origin, each two crossed
// triangles, mapped from the part's middle (u, v at the centre: the bright
// core) to its edge at the tips. Name it with "cul" so both sides of the
// rays are drawn.
MeshDescription make_light_burst(const std::string& name, float inner, float outer, int spikes, float breadth,
                                 const std::string& material, const AtlasPart& part);

// Square lamps `size` across centred on each point, facing along the
// horizontal `facing`, each showing `part` once.
void add_lamps(MeshDescription& mesh, const std::vector<Xyz>& centres, Xyz facing, float size,
               const AtlasPart& part);

// A dais with a ramp up to it, as one convex solid (so a background mesh of
// it needs no order among its faces): the top x0..x1, y0..y1 at `height`
// facing up, the ramp from the ground at y0 - ramp_length up to the top's
// front edge, the back at y1, the two sides; no bottom. Every face repeats
// `part` every `tile` from its lower corner, in cells no larger than `cell`.
void add_dais(MeshDescription& mesh, float x0, float x1, float y0, float y1, float height, float ramp_length,
              const AtlasPart& part, float tile, float cell);
