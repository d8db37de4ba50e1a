// zds-capture: the same show on a virtual clock, with no window and no sound
// device, written to pictures, a sound track or a video.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/capture.h"
#include "show/sequence.h"

namespace {

void usage() {
  std::fputs(
      "usage: zds-capture [--frames DIR (--at T1,T2,... | --every N)] [--wav FILE] [--video FILE]\n"
      "  --frames DIR   pictures DIR/NNNNNNN.png (show tick) and DIR/loader.png\n"
      "  --at T1,T2     the pictures shown at these show ticks (100 a second)\n"
      "  --every N      a picture every N show ticks\n"
      "  --wav FILE     the sound track\n"
      "  --video FILE   the whole show with its sound (H.264 and AAC, through ffmpeg)\n",
      stderr);
}

[[noreturn]] void bad_usage(const std::string& why) {
  std::fprintf(stderr, "zds-capture: %s\n", why.c_str());
  usage();
  std::exit(2);
}

bool parse_tick(const std::string& text, uint32_t& out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = uint32_t(std::stoul(text));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CaptureSettings settings;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) bad_usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--frames") {
      settings.frames_dir = value();
    } else if (arg == "--at") {
      std::string list = value();
      size_t start = 0;
      while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        uint32_t tick;
        if (!parse_tick(list.substr(start, end - start), tick)) bad_usage("bad tick list: " + list);
        settings.at_ticks.push_back(tick);
        start = end + 1;
      }
    } else if (arg == "--every") {
      if (!parse_tick(value(), settings.every) || settings.every == 0)
        bad_usage("--every needs a positive tick count");
    } else if (arg == "--wav") {
      settings.wav_path = value();
    } else if (arg == "--video") {
      settings.video_path = value();
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      bad_usage("unknown option " + arg);
    }
  }
  if ((!settings.at_ticks.empty() || settings.every) && settings.frames_dir.empty())
    bad_usage("--at and --every need --frames DIR");

  std::string error;
  if (!capture_configure(settings, error)) {
    std::fprintf(stderr, "zds-capture: %s\n", error.c_str());
    return 1;
  }
  show_main();
  if (!capture_finish(error)) {
    std::fprintf(stderr, "zds-capture: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
