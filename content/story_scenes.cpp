// The first act's files, as the content tool, the tests and the benchmarks
// write them.

#include "content/story_scenes.h"

#include <fstream>
#include <stdexcept>

// Gathers the act's scenes in the order create, steal, meeting, and writes scenes with their
// textures as files below a data directory. Each write goes through write_data_file, so the first
// failure throws and the remaining files stay unwritten.
std::vector<StoryScene> first_act_scenes() { return {create_scene(), steal_scene(), meeting_scene()}; }

void write_data_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, so a failed open, a short write and an error in the last flush all end up
  // in this one check.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_first_act(const std::filesystem::path& data, const std::vector<StoryScene>& scenes) {
  std::filesystem::create_directories(data / "scenes");
  std::filesystem::create_directories(data / "textures");
  for (const StoryScene& s : scenes) {
    write_data_file(data / "scenes" / s.file, s.bytes);
    for (const NamedPicture& p : s.textures) write_data_file(data / "textures" / p.file, p.bytes);
  }
  write_data_file(data / "textures" / "logo.gif", write_gif(build_logo_picture()));
}
