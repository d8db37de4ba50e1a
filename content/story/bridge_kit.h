// The chasm's parts: flat sheets of rock or sky tiled with one part of an
// atlas, a rope bridge of planks slung between two cliffs, and a round
// tower. Everything is in file coordinates (z up), faces counter-clockwise
// seen from the front.
//
// The bridge hangs along +y from `near_end` (at the near cliff's edge) to
// `far_end`, its deck sagging in a parabola; it is built still, and a scene
// sways it by turning its node about the line through its two ends (so
// build it with that line through the mesh's origin). Its meshes are meant
// for the depth-sorted list: small faces, every plank a closed box.
#pragma once

#include <string>

#include "content/kit/scene_writer.h"

// A rectangle of an atlas in mapping coordinates: (u0, v0) its lower left,
// (u1, v1) its upper right (v 0 at the bottom of the picture).
struct UvPart {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// A flat rectangle from `corner`, `length` along `along` and `height` along
// `up` (unit vectors, at right angles), facing along x up; each tile_s x
// tile_t of it (from the corner) shows the whole of `part`, u along, v up.
// It is cut into cells one tile high and `tiles_per_cell` tiles long; more
// than one only for a part as wide as the picture (the show wraps u, so u
// runs on across the cell), which saves faces on wide sheets; throws
// std::invalid_argument otherwise. The cells are listed from the corner
// outwards, row by row; a sheet is flat, so no face of it covers another.
void add_tiled_sheet(MeshDescription& mesh, Xyz corner, Xyz along, Xyz up, float length, float height,
                     float tile_s, float tile_t, const UvPart& part, int tiles_per_cell = 1);

// A ring of a dome: its elevation in degrees (-90 the bottom pole, 90 the
// top) and the fraction of the way up the dome's part that it shows.
struct DomeRing {
  float degrees = 0, up = 0;
};

// A dome round `centre` facing inwards, for a sky: `segments` columns
// around, the rings from the bottom up (at least two, elevations rising);
// u runs `u_repeats` times over the part once around (a whole number, the
// show wraps u, so only of a part as wide as the picture) and v up it as
// each ring says. A ring at either pole is one point. From anywhere inside
// no face of it covers another.
void add_dome(MeshDescription& mesh, Xyz centre, float radius, const DomeRing* rings, int ring_count,
              int segments, int u_repeats, const UvPart& part);

struct RopeBridge {
  Xyz near_end;            // the middle of the deck's near end
  float length = 360;      // along +y
  float width = 26;        // of the planks
  float sag = 40;          // the deck's middle below its ends
  int planks = 24;         // evenly along it, a narrow gap between each
  float rail_height = 30;  // the hand ropes above the deck at the posts
};

// The top of the deck at fraction t (0 near, 1 far) of the way across, on
// its middle line, before any sway.
Xyz deck_point(const RopeBridge& bridge, float t);

// Every plank but the one numbered `left_out` (0 the nearest; -1 keeps
// them all): boxes 2 thick following the curve of the deck, their tops at
// deck_point; each mapped once over `wood`, u across the deck.
MeshDescription make_planks(const std::string& name, const RopeBridge& bridge, const std::string& material,
                            const UvPart& wood, int left_out = -1);
// One plank on its own, built about its own centre (the mesh's origin
// there) so that a node can drop and tumble it; the centre is returned in
// `centre`. With `split`, its underside and edges show that part (the
// wood where it broke), its top `wood` like the rest of the deck.
MeshDescription make_plank(const std::string& name, const RopeBridge& bridge, int number,
                           const std::string& material, const UvPart& wood, Xyz& centre,
                           const UvPart* split = nullptr);

// The ropes: a hand rope at either side sagging with the deck, a foot rope
// under either edge of the planks, hangers between them at every third
// plank, and a post at each rope's end, standing on the cliffs beyond the
// deck's ends. Ropes are three-sided, mapped along `rope` (u along, v
// around); the posts in `wood`.
MeshDescription make_bridge_ropes(const std::string& name, const RopeBridge& bridge,
                                  const std::string& material, const UvPart& rope, const UvPart& wood);

// A round tower standing on `base`: a wall of `radius` up to `height`, its
// picture `wall` once around (paint the windows there), and a pointed roof
// overhanging it a little, `roof` once around with v up to the point.
MeshDescription make_tower(const std::string& name, Xyz base, float radius, float height, float roof_height,
                           const std::string& material, const UvPart& wall, const UvPart& roof);
