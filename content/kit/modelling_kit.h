// Shapes and node hierarchies for the show's scene files, built as scene
// descriptions for write_3ds. Every shape is made around the origin in file
// coordinates (z up), faces counter-clockwise seen from outside, with one
// mapping coordinate per vertex; where a texture wraps around a shape the
// seam's vertices are doubled so that u runs on to 1 instead of jumping back
// to 0 across a face. move_mesh places a shape (its vertices and the origin
// of its local axes) in the world.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/kit/scene_writer.h"

// Edges along x, y, z; each side is mapped 0..1 on its own.
MeshDescription make_box(const std::string& name, Xyz size, const std::string& material);

// About the z axis, base at z = 0, top at z = height. The side is mapped u
// 0..1 once around, v 0 at the base and 1 at the top; the caps (closed
// cylinder) are mapped flat, the unit square over their disc.
MeshDescription make_cylinder(const std::string& name, float radius, float height, int segments,
                              const std::string& material, bool capped = true);

// About the z axis, base disc at z = 0 (closed), apex at z = height. Mapped
// like the cylinder's side, v 1 at the apex; one apex vertex per segment.
MeshDescription make_cone(const std::string& name, float radius, float height, int segments,
                          const std::string& material);

// Centred on the origin; u 0..1 around (from the +x axis), v 0 at the south
// pole to 1 at the north pole; one pole vertex per segment.
MeshDescription make_sphere(const std::string& name, float radius, int segments, int rings,
                            const std::string& material);

// A flat grid in the xy plane facing +z, centred on the origin, cells_x by
// cells_y cells; the texture is repeated `tiles` times along each edge.
MeshDescription make_grid(const std::string& name, float size_x, float size_y, int cells_x, int cells_y,
                          const std::string& material, float tiles = 1);

// A closed simple outline in the xy plane (counter-clockwise, not repeating
// its first point; u, v are x, y), extruded from z = 0 to z = height.
// The walls are mapped u along the outline (0..1 over its length), v up; the
// caps flat over the outline's bounding square.
MeshDescription make_extrusion(const std::string& name, const std::vector<MapUv>& outline, float height,
                               const std::string& material);

// Building a mesh by hand, for the kits' own shapes. add_vertex appends a
// vertex with its mapping and returns its number (throws
// std::invalid_argument past 65,535); a mesh built so far without mapping
// gets (0, 0) for the vertices before it.
uint16_t add_vertex(MeshDescription& mesh, Xyz p, MapUv uv);
// Two faces: a b c d counter-clockwise seen from the front.
void add_quad(MeshDescription& mesh, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t smoothing = 1);
// One face, its corners turned so that its normal points away from `inside`.
void add_outward(MeshDescription& mesh, uint16_t a, uint16_t b, uint16_t c, Xyz inside,
                 uint32_t smoothing = 1);

// The show sorts faces by the sum of their depths, so a long face sorts by
// its middle, far from where it meets or crosses another. Every edge longer
// than `longest` is halved (a face cut in two, three or four, its
// neighbours sharing every new vertex and its mapping, so no crack opens
// and the picture on it stays) until none is.
void cut_long_faces(MeshDescription& mesh, float longest);

// A camera that flies through keyed shots: its eye and its target keyed at
// each shot's frame, and a field-of-view track for its lens held to
// `last_frame`, so that a cut to it changes the projection too (the lens
// is 28 or 35 mm, the reader's stock lenses).
struct CameraShot {
  uint32_t frame;
  Xyz eye, target;
};
void add_keyed_camera(SceneDescription& scene, const std::string& name, float lens,
                      const std::vector<CameraShot>& path, uint32_t last_frame);

// Points and directions.
inline Xyz add(Xyz a, Xyz b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Xyz sub(Xyz a, Xyz b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Xyz scaled(Xyz a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline Xyz cross(Xyz a, Xyz b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(Xyz a, Xyz b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Moves the vertices and the origin of the local axes by offset.
void move_mesh(MeshDescription& mesh, Xyz offset);

// Appends a node to the keyframer with the next free number and returns that
// number. The object, camera or light must be described in the scene.
uint16_t add_node(SceneDescription& scene, NodeKind kind, const std::string& name, int16_t parent = -1);

// An object node that holds the mesh still at `at` (where it was modelled,
// when that is its origin), unrotated and unscaled; returns its number.
uint16_t place_mesh(SceneDescription& scene, const std::string& mesh, Xyz at = {}, int16_t parent = -1);

// A dummy node (no geometry) named by its instance name; returns its number.
uint16_t add_dummy(SceneDescription& scene, const std::string& instance_name, int16_t parent = -1);

// A chain of dummies, each the child of the one before (the first of
// `parent`); returns their numbers in order.
std::vector<uint16_t> add_dummy_chain(SceneDescription& scene, const std::vector<std::string>& instance_names,
                                      int16_t parent = -1);

// The node with this number; throws std::invalid_argument when there is none.
NodeDescription& node(SceneDescription& scene, uint16_t number);

// Renames a mesh or camera and its keyframer nodes: `from` becomes `to`
// wherever it stands (`from` is a copy: it may be the name being changed).
void rename_object(SceneDescription& scene, std::string from, const std::string& to);

// Tracks that hold one value from frame 0.
TrackDescription<Xyz> still_position(Xyz where);
TrackDescription<AxisAngle> still_rotation(AxisAngle orientation = {});
TrackDescription<Xyz> unit_scale();

// A full turn about an axis over `frames` frames, in `steps` keys after the
// first; loops.
TrackDescription<AxisAngle> spin(Xyz axis, uint32_t frames, int steps = 4);
