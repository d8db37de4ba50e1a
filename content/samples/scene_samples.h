// Small named scenes for testing scene file readers, with their description
// and their bytes:
// - "minimal": one textured box and one camera;
// - "everything": every chunk and track kind the writer has: two materials
//   (one with a bump map), a dummy hierarchy, an omni light and a spotlight,
//   hide and morph tracks, looping and non-looping tracks, spline parameters,
//   pivots, a node hidden in its header, a second camera;
// - "large": about 5,000 faces, a moving camera and an animated hierarchy.
// Their textures are named by file only ("test1.gif"...); texture_files lists
// them. A scene with lights (everything) also needs the show's "flare.gif".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/kit/scene_writer.h"

struct SceneSample {
  std::string name;
  SceneDescription description;
  std::vector<uint8_t> bytes;
};

SceneSample minimal_scene();
SceneSample everything_scene();
SceneSample large_scene();

// All three, in the order above.
std::vector<SceneSample> scene_samples();

// Every map file the materials name (texture and bump maps), each once.
std::vector<std::string> texture_files(const SceneDescription& scene);
