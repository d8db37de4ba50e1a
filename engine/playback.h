// Scene playback: once per frame, bring the current scene to current_frame
// (tracks, hierarchy, camera, camera space) and list the faces and light
// sprites that can be seen, sorted by depth. The scenes draw the list from its
// last entry to its first: far to near.

#pragma once

#include <cstdint>
#include <vector>

#include "engine/records.h"

// A camera-space z not greater than this lies behind the near plane.
constexpr float near_plane = 1.0f;

// The engine's state for the current scene; the scenes change current_camera,
// current_frame, first_frame and frame_count between frames.
struct SceneEngine {
  SceneObject* objects = nullptr;
  SceneNode* nodes = nullptr;
  Material* materials = nullptr;
  Material* flare = nullptr;
  uint32_t light_count = 0;
  uint32_t draw_capacity = 0;
  Camera* current_camera = nullptr;
  uint16_t first_frame = 0;
  uint16_t last_frame = 0;
  float frame_count = 0;
  float current_frame = 0;
  uint16_t sprite_half_size = 0;
  float proj_scale_x = 0;
  float proj_scale_y = 0;
  std::vector<Face*> draw_list;     // draw_capacity entries; the first draw_count are listed
  std::vector<Face*> sort_scratch;  // the radix sort's second array
  uint32_t draw_count = 0;
};
extern SceneEngine engine;

void set_current_scene(Scene& scene);
// The same without a new draw list or a camera: for a scene built by hand,
// which brings its own list (exchange_draw_list) and its own projection.
void adopt_scene(Scene& scene);
// A part of the current scene's animation: the frame clock spreads frames
// first .. first + count over a segment. set_current_scene restores the
// whole range.
void set_frame_range(uint16_t first, float count);
void set_current_camera(Camera* camera);
void alloc_draw_list();  // sizes draw_list and sort_scratch to draw_capacity
void animate_scene();
// The world-to-camera stage of animate_scene on its own, seen from `eye`
// through the world-to-camera rotation M (no track is evaluated).
void scene_to_camera_space(const Matrix& M, const Vector3& eye);
void compute_camera_matrix(Camera& camera);  // a camera looking at its own position keeps its matrix
// The mesh faces in front of the near plane and facing the camera (or of a
// mesh exempt from that), less those off the picture (face_off_picture),
// and the lights in front, sorted far to near into draw_list.
void build_draw_list();
// Whether a face lies wholly beyond one edge of the picture, with every
// corner at or past the near plane, so that the rasteriser would draw
// nothing of it: all corners more than a pixel left of it, or right, or all
// within its columns and more than a pixel above it, or below. Faces near
// an edge count as on it.
bool face_off_picture(const Face& face);

// A draw list of a scene's own, kept apart from the engine's: made once at
// set-up, lent to the engine while the scene plays, so that playing it
// allocates nothing.
struct DrawListArrays {
  std::vector<Face*> list, scratch;
  std::vector<uint64_t> pairs;
};
// Sizes `arrays` for `capacity` entries, leaving the engine's list alone.
void make_draw_list(DrawListArrays& arrays, uint32_t capacity);
// Exchanges the engine's draw list (and its sort arrays) with `arrays`; the
// engine's draw_capacity becomes the size of the list it now holds.
void exchange_draw_list(DrawListArrays& arrays);

// The sort key of a face whose three camera-space depths add up to z_sum
// (a light: 3 x its depth). Wraps: sums below -1024 sort as the farthest.
uint32_t depth_key(float z_sum);

// A long mesh cut into stretches of consecutive faces, each with a sphere
// round every vertex its faces use: the stretches wholly behind the near
// plane or wholly beyond an edge of the picture list no face, and are left
// out before their vertices are turned (the ride's tube, of which a few
// stretches are in view at a time).
struct MeshStretch {
  uint32_t first_face, face_end;      // faces first_face .. face_end - 1
  uint32_t first_vertex, vertex_end;  // the vertices they use lie in this range
  Vector3 centre;                     // in the mesh's own frame
  float radius;                       // infinite where a face uses a vertex of another mesh
  float extent;                       // |centre| + radius: how far the stretch reaches from the origin
  // On the first of each run of stretches_per_group, a sphere round the
  // run's spheres, asked first: where it is hidden, so is each of theirs.
  uint32_t group_end;  // the run is this stretch .. group_end - 1; 0 on the others
  Vector3 group_centre;
  float group_radius, group_extent;  // as radius and extent, the most of the run's
};
constexpr uint32_t stretches_per_group = 8;
// The mesh's faces in stretches of `faces_per_stretch` (rounded up to a
// multiple of four, so the list takes them four at a time as it takes the
// whole mesh), made once at set-up.
std::vector<MeshStretch> make_stretches(const Mesh& mesh, uint32_t faces_per_stretch);
// scene_to_camera_space, with `mesh` turned only where its stretches may
// show: shown[i] is set for those (it is sized to the stretches), and the
// others keep their vertices and faces as they were. Where the draw list
// has no room for every face and light of the scene, so that it could fill
// up, or the mesh morphs, every stretch is shown.
void scene_to_camera_space_culled(const Matrix& M, const Vector3& eye, Mesh& mesh,
                                  const std::vector<MeshStretch>& stretches, std::vector<uint8_t>& shown);
// build_draw_list with `mesh`'s faces taken from its shown stretches only:
// the same list, in the same order, since the others list no face.
void build_draw_list_culled(const Mesh& mesh, const std::vector<MeshStretch>& stretches,
                            const std::vector<uint8_t>& shown);
