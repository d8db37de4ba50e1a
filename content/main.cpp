// zds-content DATADIR: writes every data file of the show under DATADIR.
// Each generator below makes one file (or one family of files); adding a new
// kind of data is one more line in the table.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "content/gif_writer.h"
#include "content/loading_picture.h"
#include "content/modelling_kit.h"
#include "content/song.h"
#include "content/standard_font.h"
#include "content/story_scenes.h"
#include "content/wobbler_pictures.h"
#include "content/xm_writer.h"

namespace fs = std::filesystem;

namespace {

const char* const data_folders[] = {"scenes", "textures", "music"};

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void make_music(const fs::path& data) {
  write_file(data / "music" / "ducksin.xm", write_xm(build_song().module));
}

void make_font(const fs::path& data) {
  write_file(data / "textures" / "standard.aft", build_standard_font());
}

void make_loading_picture(const fs::path& data) {
  write_file(data / "textures" / "loading.gif", write_gif(build_loading_picture()));
}

void make_wobbler_pictures(const fs::path& data) {
  for (const WobblerPicture& p : wobbler_pictures)
    write_file(data / "textures" / p.file, write_gif(p.build()));
}

// Stand-ins for scenes not yet modelled: a grey box per name the show looks
// up, inside a box room, so the show plays through while they are made.
IndexedPicture placeholder_picture(int width, int height) {
  IndexedPicture p{width, height, std::vector<uint8_t>(size_t(width * height)), {}};
  for (int i = 0; i < 256; ++i) p.palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.pixels[size_t(y * width + x)] = uint8_t(((x / 16 + y / 16) % 2) ? 200 : 90);
  return p;
}

StoryScene placeholder_scene(const char* file, uint32_t last_frame, std::vector<std::string> meshes) {
  SceneDescription d;
  d.materials.push_back({"Grey", "placeh.gif", ""});
  d.keyframer.last_frame = last_frame;
  meshes.push_back("Shell-cul");
  float x = -100;
  for (const std::string& name : meshes) {
    const bool shell = name == "Shell-cul";
    MeshDescription m = make_box(name, shell ? Xyz{600, 600, 600} : Xyz{20, 20, 20}, "Grey");
    move_mesh(m, shell ? Xyz{0, 0, -300} : Xyz{x, 0, 0});
    d.meshes.push_back(m);
    const uint16_t n = add_node(d, NodeKind::object, name);
    node(d, n).position = still_position(shell ? Xyz{0, 0, -300} : Xyz{x, 0, 0});
    node(d, n).rotation = still_rotation();
    node(d, n).scale = unit_scale();
    x += 30;
  }
  for (const char* camera : {"Camera01", "Camera02", "Camera03", "Camera04"}) {
    d.cameras.push_back({camera, {0, -250, 60}, {0, 0, 0}, 0, 35});
    node(d, add_node(d, NodeKind::camera, camera)).position = still_position({0, -250, 60});
    node(d, add_node(d, NodeKind::camera_target, camera)).position = still_position({0, 0, 0});
  }
  StoryScene s;
  s.file = file;
  s.description = d;
  s.bytes = write_3ds(d);
  s.textures.push_back({"placeh.gif", write_gif(placeholder_picture(256, 256))});
  return s;
}

void make_story_scenes(const fs::path& data) {
  struct Story {
    StoryScene (*build)();
    const char* file;
    uint32_t last_frame;
    std::vector<std::string> meshes;
  };
  const Story stories[] = {
      {create_scene, "creat.3ds", 600, {"Zephra", "objct-prs"}},
      {steal_scene, "firsts.3ds", 510, {"Room", "WallsX", "Ceilig,Prs", "Floor", "pyr-cul"}},
      {meeting_scene,
       "seconds.3ds",
       834,
       {"Ceil-prs", "Floot-prs", "WallsX,prs", "Wallsy,prs", "DoorX,prs", "cul-spc"}},
  };
  for (const Story& story : stories) {
    StoryScene scene = story.build();
    if (scene.file.empty()) scene = placeholder_scene(story.file, story.last_frame, story.meshes);
    write_file(data / "scenes" / scene.file, scene.bytes);
    for (const NamedPicture& p : scene.textures) write_file(data / "textures" / p.file, p.bytes);
  }
  if (!fs::exists(data / "textures" / "zephr2.gif"))
    write_file(data / "textures" / "zephr2.gif", write_gif(placeholder_picture(256, 256)));
}

void make_logo(const fs::path& data) {
  IndexedPicture logo = build_logo_picture();
  if (logo.pixels.empty()) logo = placeholder_picture(320, 200);
  write_file(data / "textures" / "logo.gif", write_gif(logo));
}

struct Generator {
  const char* what;
  void (*run)(const fs::path& data);
};

const Generator generators[] = {
    {"music", make_music},
    {"font", make_font},
    {"loader picture", make_loading_picture},
    {"wobbler pictures", make_wobbler_pictures},
    {"story scenes", make_story_scenes},
    {"logo", make_logo},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATADIR\n  writes the show's data files under DATADIR\n",
                 argc > 0 ? argv[0] : "zds-content");
    return 2;
  }
  const fs::path data = argv[1];

  for (const char* folder : data_folders) {
    std::error_code error;
    fs::create_directories(data / folder, error);
    if (error) {
      std::fprintf(stderr, "zds-content: cannot create %s: %s\n", (data / folder).string().c_str(),
                   error.message().c_str());
      return 1;
    }
  }
  for (const Generator& g : generators) {
    try {
      g.run(data);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zds-content: %s: %s\n", g.what, e.what());
      return 1;
    }
  }
  return 0;
}
