// The 3D Studio scene reader: meshes with mapping and one material each,
// cameras, omni lights and spotlights, and the keyframer's node hierarchy and
// tracks, turned into a Scene. The lookups search the scene loaded last.

#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/records.h"

// Reads the scene file and its textures; a file that cannot be read sensibly
// is fatal. The scene lives until the program ends.
Scene* load_scene(const char* path, uint16_t sprite_half_size);

// The first object of any kind named `name` (ASCII case ignored); fatal when
// there is none, unless the name contains "$AMBIENT$" (then null).
SceneObject* find_world_object(const char* name);
Mesh* find_mesh(const char* name);  // fatal when there is none
Camera* first_camera();             // null when the scene has none

void compute_normals(Scene& scene);
float lens_to_fov(float lens);
