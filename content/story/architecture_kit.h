// Buildings for the story scenes: walls with doorways, floors and ceilings,
// barrel vaults, columns, stepped pyramids and door leaves. Everything is in
// file coordinates (z up), mapped so that a texture repeats every `tile`
// scene units on every surface (walls, floors and steps all show bricks or
// tiles of one size), faces counter-clockwise seen from the front.
//
// The add_ functions append to a mesh, so one named mesh (the background
// "walls" of a room, say) can hold many parts; merge_mesh joins whole meshes.
// A background mesh is drawn from its last face to its first without
// sorting, so each part lists first the faces that can cover its others
// (a column's shaft before its plinth, a pyramid's upper tiers before the
// treads below); add the parts that stand in front (columns before the wall
// behind them) first too.
#pragma once

#include <string>
#include <vector>

#include "content/kit/scene_writer.h"

// An opening in a wall: from `at` to `at + width` along the wall (measured
// from its start), from the ground up to `height`.
struct Doorway {
  float at = 0;
  float width = 0;
  float height = 0;
};

// A vertical wall on the ground line from `from` to `to` (z of both is the
// foot of the wall), `height` high, its front facing the left of the
// direction from -> to seen from above: walls listed counter-clockwise round
// a room face into it. Doorways leave holes (with a lintel above them);
// `thickness` > 0 also closes the doorways' reveals (jambs and soffit) so
// the wall looks solid through them. Divided into cells of at most `tile`
// along and up, so the perspective and clipping have small faces to work on.
// Seen from the front u grows to the right (from `to` back to `from`, so
// pictures are not mirrored) and v up from the foot; the reveals run u
// across the wall's depth.
void add_wall(MeshDescription& mesh, Xyz from, Xyz to, float height, float tile,
              const std::vector<Doorway>& doorways = {}, float thickness = 0);

// A horizontal rectangle x0..x1, y0..y1 at height z, facing up (a floor) or
// down (a ceiling), in cells of at most `tile`; the texture repeats every
// `tile` units, from the corner (x0, y0) (a ceiling from (x0, y1), v along
// -y, so that it reads unmirrored from below).
void add_slab(MeshDescription& mesh, float x0, float y0, float x1, float y1, float z, bool up, float tile);

// A barrel vault seen from below: a half cylinder along y from y0 to y1 over
// the span x0..x1, springing at z and rising span / 2, faces turned down and
// inwards, `segments` across the arch (more where an arch segment would be
// longer than `tile`), u along the arch from the x1 side, v along y from
// y0. With opening_length > 0 a square
// opening of that side is left at the crown in the middle of the vault (an
// oculus for shafts of light).
void add_vault(MeshDescription& mesh, float x0, float x1, float y0, float y1, float z, int segments,
               float tile, float opening_length = 0);

// A column standing on (x, y, z): a square plinth, a round shaft of
// `radius` with `flutes` shallow grooves, a capital and a square abacus,
// `height` in all. The shaft is mapped once around (seam doubled), v up at
// `tile`; plinth and abacus are blocks mapped at `tile`.
void add_column(MeshDescription& mesh, Xyz base, float radius, float height, int flutes, float tile);

// A stepped pyramid on (x, y, z): `steps` square tiers from base_side at the
// bottom to top_side at the top, `height` in all, with the top a flat square
// platform; every riser and tread mapped at `tile`.
void add_stepped_pyramid(MeshDescription& mesh, Xyz base, float base_side, float top_side, float height,
                         int steps, float tile);

// A box from `low` to `high` corner, faces outwards (or inwards with
// `inside`), mapped at `tile`: plinths, pedestals, lintels, rooms seen from
// within.
void add_block(MeshDescription& mesh, Xyz low, Xyz high, float tile, bool inside = false);

// A door leaf `width` x `height` x `thickness`, its hinge edge on the local z
// axis so that a rotation track about z swings it: built standing on the
// origin, closed along +x, its front facing -y. Mapped once over each face
// (u along the leaf's width seen from that side, v up). Mind the show's
// turn: it turns a node by the inverse of the orientation its rotation keys
// hold, so a key of +90 degrees about z swings the free edge clockwise seen
// from above, from +x round to -y (towards the front).
MeshDescription make_door(const std::string& name, float width, float height, float thickness,
                          const std::string& material);

// Appends `part`'s vertices, mapping and faces to `mesh` (the mesh keeps its
// own name, material and axes).
void merge_mesh(MeshDescription& mesh, const MeshDescription& part);
