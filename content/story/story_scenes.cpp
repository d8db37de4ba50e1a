// The first act's files, as the content tool, the tests and the benchmarks
// write them.

#include "content/story/story_scenes.h"

#include "content/kit/data_file.h"
#include "content/pictures/logo.h"

// Gathers the scenes into acts in show order, calling each scene's builder anew every time, and
// writes a scene's bytes and pictures into the folders beneath a data path.
std::vector<StoryScene> first_act_scenes() { return {create_scene(), steal_scene(), meeting_scene()}; }

std::vector<StoryScene> second_act_scenes() { return {villain_scene(), villain_scene2(), chase_scene()}; }

std::vector<StoryScene> third_act_scenes() { return {bridge_scene(), return_scene()}; }

void write_story_scene(const std::filesystem::path& data, const StoryScene& scene) {
  write_data_file(data / "scenes" / scene.file, scene.bytes);
  for (const NamedPicture& p : scene.textures) write_data_file(data / "textures" / p.file, p.bytes);
}

// The folders are made first because write_story_scene needs them to exist; making one that is
// already there does no harm. The logo is written apart from the scenes passed in.
void write_first_act(const std::filesystem::path& data, const std::vector<StoryScene>& scenes) {
  std::filesystem::create_directories(data / "scenes");
  std::filesystem::create_directories(data / "textures");
  for (const StoryScene& s : scenes) write_story_scene(data, s);
  write_data_file(data / "textures" / "logo.gif", write_gif(build_logo_picture()));
}
