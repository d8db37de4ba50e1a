// zds-content [--jobs N] DATADIR: writes every data file of the show under
// DATADIR. Each job below builds and writes one scene, picture or module,
// sharing nothing with the others, so they run side by side on every core
// and the files come out the same whatever the number of threads. Adding a
// new kind of data is one more line in the table.
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "content/kit/data_file.h"
#include "content/kit/gif_writer.h"
#include "content/kit/xm_writer.h"
#include "content/music/song.h"
#include "content/pictures/loading_picture.h"
#include "content/pictures/logo.h"
#include "content/pictures/ride_pictures.h"
#include "content/pictures/standard_font.h"
#include "content/pictures/wobbler_pictures.h"
#include "content/story/story_scenes.h"

namespace fs = std::filesystem;

namespace {

const char* const data_folders[] = {"scenes", "textures", "music"};

struct Job {
  const char* what;
  void (*run)(const fs::path& data);
};

template <int n>
void make_wobbler_picture(const fs::path& data) {
  const WobblerPicture& p = wobbler_pictures[n];
  write_data_file(data / "textures" / p.file, write_gif(p.build()));
}

template <StoryScene (*build)()>
void make_story_scene(const fs::path& data) {
  write_story_scene(data, build());
}

// The slowest first (the lagoon picture takes half the tool's time on one
// core), so no long job starts after the short ones have run out.
const Job jobs[] = {
    {"wobbler picture 2", make_wobbler_picture<1>},
    {"wobbler picture 1", make_wobbler_picture<0>},
    {"wobbler picture 3", make_wobbler_picture<2>},
    {"steal", make_story_scene<steal_scene>},
    {"create", make_story_scene<create_scene>},
    {"meeting", make_story_scene<meeting_scene>},
    // Both shots name the same four textures: one job writes them, one
    // file after the other, so no two threads write the same file at once.
    {"villain",
     [](const fs::path& data) {
       write_story_scene(data, villain_scene());
       write_story_scene(data, villain_scene2());
     }},
    {"chase", make_story_scene<chase_scene>},
    {"bridge", make_story_scene<bridge_scene>},
    {"return", make_story_scene<return_scene>},
    {"shadows", make_story_scene<shadows_scene>},
    {"music",
     [](const fs::path& data) {
       write_data_file(data / "music" / "ducksin.xm", write_xm(build_song().module));
     }},
    {"loader picture",
     [](const fs::path& data) {
       write_data_file(data / "textures" / "loading.gif", write_gif(build_loading_picture()));
     }},
    {"logo",
     [](const fs::path& data) {
       write_data_file(data / "textures" / "logo.gif", write_gif(build_logo_picture()));
     }},
    {"ride track",
     [](const fs::path& data) {
       write_data_file(data / "textures" / "roller1.gif", write_gif(build_ride_track()));
     }},
    {"ride sky",
     [](const fs::path& data) {
       write_data_file(data / "textures" / "roller2.gif", write_gif(build_ride_sky()));
     }},
    {"font",
     [](const fs::path& data) {
       write_data_file(data / "textures" / "standard.aft", build_standard_font());
     }},
};
constexpr size_t job_count = std::size(jobs);

// Runs every job on `threads` threads; the failures, one message per job
// (empty for a job that succeeded).
std::vector<std::string> run_jobs(const fs::path& data, unsigned threads) {
  std::vector<std::string> failures(job_count);
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < job_count; i = next++) {
      try {
        jobs[i].run(data);
      } catch (const std::exception& e) {
        failures[i] = e.what();
      } catch (...) {
        failures[i] = "failed";
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  return failures;
}

void usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--jobs N] DATADIR\n"
               "  writes the show's data files under DATADIR\n"
               "  --jobs N   N threads (default: one a core); the files are the same for any N\n",
               program);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "zds-content";
  unsigned threads = std::thread::hardware_concurrency();
  const char* data_arg = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--jobs" && i + 1 < argc) {
      const std::string n = argv[++i];
      if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos ||
          std::stoul(n) == 0) {
        std::fprintf(stderr, "%s: --jobs needs a count from 1 to 999\n", program);
        usage(program);
        return 2;
      }
      threads = unsigned(std::stoul(n));
    } else if (!data_arg && !arg.empty() && arg[0] != '-') {
      data_arg = argv[i];
    } else {
      usage(program);
      return 2;
    }
  }
  if (!data_arg) {
    usage(program);
    return 2;
  }
  if (threads == 0) threads = 1;  // a machine that cannot say
  if (threads > job_count) threads = job_count;
  const fs::path data = data_arg;

  for (const char* folder : data_folders) {
    std::error_code error;
    fs::create_directories(data / folder, error);
    if (error) {
      std::fprintf(stderr, "zds-content: cannot create %s: %s\n", (data / folder).string().c_str(),
                   error.message().c_str());
      return 1;
    }
  }
  const std::vector<std::string> failures = run_jobs(data, threads);
  int status = 0;
  for (size_t i = 0; i < job_count; ++i) {
    if (failures[i].empty()) continue;
    std::fprintf(stderr, "zds-content: %s: %s\n", jobs[i].what, failures[i].c_str());
    status = 1;
  }
  return status;
}
