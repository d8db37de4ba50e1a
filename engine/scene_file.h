// The 3D Studio scene reader: meshes with mapping and one material each,
// cameras, omni lights and spotlights, and the keyframer's node hierarchy and
// tracks, turned into a Scene. The lookups search the scene loaded last.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/records.h"

// Reads the scene file and its textures. A short or damaged file reads as far
// as it goes; one that would be unsafe to draw is fatal. The scene lives
// until the program ends.
Scene* load_scene(const char* path, uint16_t sprite_half_size);

// Whether a scene read from memory loads its textures (and the flare) or
// leaves every image null; the palette is then the one loaded last anyway.
enum class SceneTextures { load, skip };

// The same reader on the bytes of a scene file already in memory; `name`
// names the file in messages. The scene belongs to the caller, and the
// lookups search it until the next load (so it must outlive them).
std::unique_ptr<Scene> read_scene(const char* name, const uint8_t* data, size_t size,
                                  uint16_t sprite_half_size, SceneTextures textures);

// The first object of any kind named `name` (ASCII case ignored); fatal when
// there is none, unless the name contains "$AMBIENT$" (then null).
SceneObject* find_world_object(const char* name);
Mesh* find_mesh(const char* name);  // fatal when there is none
Camera* first_camera();             // null when the scene has none

void compute_normals(Scene& scene);
float lens_to_fov(float lens);
