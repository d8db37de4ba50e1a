// zds-content DATADIR: writes every data file of the show under DATADIR.
// Each generator below makes one file (or one family of files); adding a new
// kind of data is one more line in the table.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "content/gif_writer.h"
#include "content/loading_picture.h"
#include "content/song.h"
#include "content/standard_font.h"
#include "content/story_scenes.h"
#include "content/wobbler_pictures.h"
#include "content/xm_writer.h"

namespace fs = std::filesystem;

namespace {

const char* const data_folders[] = {"scenes", "textures", "music"};

void make_music(const fs::path& data) {
  write_data_file(data / "music" / "ducksin.xm", write_xm(build_song().module));
}

void make_font(const fs::path& data) {
  write_data_file(data / "textures" / "standard.aft", build_standard_font());
}

void make_loading_picture(const fs::path& data) {
  write_data_file(data / "textures" / "loading.gif", write_gif(build_loading_picture()));
}

void make_wobbler_pictures(const fs::path& data) {
  for (const WobblerPicture& p : wobbler_pictures)
    write_data_file(data / "textures" / p.file, write_gif(p.build()));
}

void make_first_act(const fs::path& data) { write_first_act(data, first_act_scenes()); }

struct Generator {
  const char* what;
  void (*run)(const fs::path& data);
};

const Generator generators[] = {
    {"music", make_music},
    {"font", make_font},
    {"loader picture", make_loading_picture},
    {"wobbler pictures", make_wobbler_pictures},
    {"first act", make_first_act},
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
