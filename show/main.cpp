// zds: the show, live, in a window with sound.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/clock.h"
#include "platform/platform.h"
#include "show/chapters.h"
#include "show/sequence.h"
#include "show/version.h"

namespace {

void usage(std::FILE* to) {
  std::fputs(
      "usage: zds [--window] [--mute] [--volume N] [--start T] [--chapters]\n"
      "  --window     start in a resizable window instead of full screen (Alt+Enter toggles)\n"
      "  --mute       no sound: the show plays on its silent clock\n"
      "  --volume N   the starting music volume, 0..63 (32 unless given; keypad + and - change it)\n"
      "  --start T    begin at show time T: seconds, m:ss or a chapter's name\n"
      "  --chapters   the show's chapters, with their show times and ticks\n"
      "  --version    the show's name and version\n"
      "  --help       this text\n",
      to);
}

// Never returns, so callers can go straight on to use the value they have just checked. Exit
// status 2 tells a usage mistake from the 0 of a normal end.
[[noreturn]] void bad_usage(const std::string& why) {
  std::fprintf(stderr, "zds: %s\n", why.c_str());
  usage(stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  PlatformOptions options;
  // Options take effect in the order given: --help, --version and --chapters end the program at
  // once, and whatever follows them is not looked at.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("%s %s\n", show_name, show_version);
      return 0;
    } else if (arg == "--window") {
      options.windowed = true;
    } else if (arg == "--mute") {
      options.mute = true;
    } else if (arg == "--volume") {
      if (i + 1 >= argc) bad_usage("--volume needs a value");
      const std::string value = argv[++i];
      // The length limit keeps std::stoi within range, and the empty test is needed because
      // find_first_not_of finds nothing wrong in an empty string. "07" passes as 7, "64" passes
      // here but fails the range test, and "-1" fails on its sign.
      const bool digits =
          !value.empty() && value.size() <= 2 && value.find_first_not_of("0123456789") == std::string::npos;
      if (!digits || std::stoi(value) > 63) bad_usage("--volume takes 0 to 63, not " + value);
      music_set_start_volume(uint8_t(std::stoi(value)));
    } else if (arg == "--start") {
      if (i + 1 >= argc) bad_usage("--start needs a value");
      uint32_t tick = 0;
      std::string error;
      // Past this line tick is valid and before the show's end: "1:15.5" gives 6000 + 1550 = 7550.
      if (!parse_show_time(argv[++i], tick, error)) bad_usage(error);
      platform_start_at(tick);
    } else if (arg == "--chapters") {
      print_chapters(stdout);
      return 0;
    } else {
      bad_usage("unknown option " + arg);
    }
  }
  // Handed over only after every argument has parsed, and before show_main starts the platform up.
  platform_set_options(options);
  show_main();
  return 0;
}
