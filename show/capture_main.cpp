// zds-capture: the same show on a virtual clock, with no window and no sound
// device, written to pictures, a sound track or a video.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/fatal.h"
#include "platform/capture.h"
#include "show/capture_pieces.h"
#include "show/chapters.h"
#include "show/sequence.h"
#include "show/version.h"

namespace {

// Turns the command line into CaptureSettings and then takes one of two paths: the video is made
// in pieces by several processes, or the show runs in this one, between capture_configure and
// capture_finish. Options are read from left to right, and checks that involve more than one
// option wait until all are read. A quit from inside the show does not come back to main, so an
// exit hook finishes the outputs instead. The exit status is 2 for a bad command line and 1 when
// the capture fails.
void usage(std::FILE* to) {
  std::fputs(
      "usage: zds-capture [--frames DIR (--at T1,T2,... | --every N)] [--wav FILE] [--video FILE]\n"
      "                   [--video-size WxH] [--video-preset P] [--changes FILE] [--keys LIST]\n"
      "                   [--video-fps N] [--video-exact FILE.mkv] [--jobs N]\n"
      "                   [--start T] [--chapters]\n"
      "  --frames DIR   pictures DIR/NNNNNNN.png (show tick) and DIR/loader.png\n"
      "  --at T1,T2     the pictures shown at these show ticks (100 a second)\n"
      "  --every N      a picture every N show ticks\n"
      "  --wav FILE     the sound track\n"
      "  --changes FILE a line per refresh: refresh, show tick, the shares of pixels whose colour\n"
      "                 changed since the refresh before and moved far (over 64 of 255 in a\n"
      "                 channel), the share of black pixels, the mean brightness (0..255)\n"
      "  --video FILE   the whole show with its sound (H.264 and AAC, through ffmpeg)\n"
      "  --video-size WxH   the video's size, 4:3, at least 320x240 (1600x1200 unless given)\n"
      "  --video-preset P   the encoder's speed: ultrafast ... veryslow (veryfast unless given)\n"
      "  --video-fps N  the virtual display's refreshes a second, 1 to 120 (e.g. 60, 50, 30) or vga\n"
      "                 (70.086, the default); the pictures and the video follow its clock\n"
      "  --jobs N       the video made in N pieces at once, each by its own process, joined\n"
      "                 without encoding again (the machine's cores unless given)\n"
      "  --video-exact FILE.mkv  the pictures at 320x200 as they are, losslessly (FFV1, pixels\n"
      "                 5:6 for 4:3), with the sound in FLAC\n"
      "  --keys LIST    keys and a close at show ticks: KEY@T (pressed and released), KEY@T1-T2\n"
      "                 (held, repeating every 3 ticks), close@T (the window closed); KEY is\n"
      "                 esc, kp+, kp-, plus or minus; e.g. --keys kp-@100-400,esc@8000,close@9000\n"
      "                 the controls left, right, shift+left, shift+right (5 s, 30 s back or on),\n"
      "                 pgup, pgdn (the chapter before, after), home (the start) take the same\n"
      "                 forms; pause@T/R pauses at show tick T for R refreshes; ticks past\n"
      "                 the show's end are never reached\n"
      "  --start T      begin at show time T: seconds, m:ss or a chapter's name\n"
      "  --chapters     the show's chapters, with their show times and ticks\n"
      "  --version      the show's name and version\n"
      "  --help         this text\n",
      to);
}

// Does not return, and the option parsing relies on that: after a failed parse no caller goes on
// to use the value. The reason is printed ahead of the long usage text.
[[noreturn]] void bad_usage(const std::string& why) {
  std::fprintf(stderr, "zds-capture: %s\n", why.c_str());
  usage(stderr);
  std::exit(2);
}

// The exit of a quit (status 0) finishes the outputs as the show's own end
// does; a failure's exit (status 1) leaves them as they are.
void finish_on_quit(int exit_code) {
  if (exit_code != 0) return;
  std::string error;
  // A quit whose outputs cannot be finished changes its status from 0 to 1, so the caller can
  // tell.
  if (!capture_finish(error)) {
    std::fprintf(stderr, "zds-capture: %s\n", error.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CaptureSettings settings;
  settings.show_length = show_length_ticks;
  // The text of --keys is kept as typed beside the parsed inputs, because capture_video_in_pieces
  // is handed the text.
  std::string keys;
  // The video in pieces at once, on every core but one left for the sound
  // and the joins.
  int jobs = int(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so the loop does not
    // read it as an option. Each call uses up one argument, so a branch must call it just once.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) bad_usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--frames") {
      settings.frames_dir = value();
    } else if (arg == "--at") {
      std::string list = value();
      size_t start = 0;
      // With <= an empty item after a final comma still reaches the parser instead of being
      // dropped. For "10,20" the items start at 0 and 3, and start then becomes 6, past the size
      // of 5, which ends the loop. Ticks are appended, so a second --at adds to the first.
      while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        uint32_t tick;
        if (!capture_parse_tick(list.substr(start, end - start), tick)) bad_usage("bad tick list: " + list);
        settings.at_ticks.push_back(tick);
        start = end + 1;
      }
    } else if (arg == "--every") {
      // Zero is refused because the check after the loop reads it as --every not being given.
      if (!capture_parse_tick(value(), settings.every) || settings.every == 0)
        bad_usage("--every needs a positive tick count");
    } else if (arg == "--wav") {
      settings.wav_path = value();
    } else if (arg == "--changes") {
      settings.changes_path = value();
    } else if (arg == "--video") {
      settings.video_path = value();
    } else if (arg == "--video-size") {
      std::string error;
      if (!capture_parse_video_size(value(), settings.video_width, settings.video_height, error))
        bad_usage(error);
    } else if (arg == "--video-preset") {
      settings.video_preset = value();
      if (!capture_video_preset_known(settings.video_preset))
        bad_usage(
            "--video-preset takes one of ultrafast, superfast, veryfast (the default), faster, fast, "
            "medium, slow, slower, veryslow; not " +
            settings.video_preset);
    } else if (arg == "--jobs") {
      uint32_t n = 0;
      const std::string text = value();
      // capture_parse_tick serves here as a plain number parser; the upper bound also keeps the
      // conversion to int in range.
      if (!capture_parse_tick(text, n) || n < 1 || n > 256)
        bad_usage("--jobs takes 1 to 256 processes, not " + text);
      jobs = int(n);
    } else if (arg == "--piece") {
      // Stops this process from dividing the work again: with it set, the job count is ignored
      // below and the show runs here. The usage text does not list the three piece options.
      settings.piece = true;
    } else if (arg == "--piece-threads") {
      uint32_t n = 0;
      // Zero is accepted here, unlike for --jobs.
      if (!capture_parse_tick(value(), n) || n > 256) bad_usage("--piece-threads needs a thread count");
      settings.piece_threads = int(n);
    } else if (arg == "--piece-end") {
      if (!capture_parse_tick(value(), settings.piece_end) || !settings.piece_end)
        bad_usage("--piece-end needs a positive show tick");
    } else if (arg == "--video-exact") {
      settings.exact_path = value();
    } else if (arg == "--video-fps") {
      std::string error;
      if (!capture_parse_video_fps(value(), settings.video_fps, error)) bad_usage(error);
    } else if (arg == "--keys") {
      std::string bad_item;
      keys = value();
      if (!capture_parse_keys(keys, settings.inputs, bad_item)) bad_usage("bad --keys item: " + bad_item);
    } else if (arg == "--start") {
      std::string error;
      if (!parse_show_time(value(), settings.start, error)) bad_usage(error);
    } else if (arg == "--chapters") {
      // Returns at once, so options before this one have been checked and those after it are not
      // read; --version and --help do the same.
      print_chapters(stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("%s %s\n", show_name, show_version);
      return 0;
    } else if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else {
      bad_usage("unknown option " + arg);
    }
  }
  // Checked after the loop so that the order does not matter: --at 100 may come before --frames.
  if ((!settings.at_ticks.empty() || settings.every) && settings.frames_dir.empty())
    bad_usage("--at and --every need --frames DIR");

  std::string error;
  // The count asked for is only a request; the one returned here decides, and with 1 the show runs
  // in this process.
  if (!settings.piece) jobs = capture_pieces_count(settings, jobs);
  if (jobs > 1 && !settings.piece) {
    // On Linux this path leads to the running program's own file, however the command was typed
    // and whatever the current directory is.
    if (!capture_video_in_pieces("/proc/self/exe", settings, keys, jobs, error)) {
      std::fprintf(stderr, "zds-capture: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (!capture_configure(settings, error)) {
    std::fprintf(stderr, "zds-capture: %s\n", error.c_str());
    return 1;
  }
  // A close ends the show through its normal shut-down, which leaves the
  // program from inside the show: the outputs are finished on the way out.
  set_fatal_exit_hook(finish_on_quit);
  show_main();
  // From here main finishes the outputs itself; with the hook still set, an exit with status 0
  // during that work could finish them a second time.
  set_fatal_exit_hook(nullptr);
  if (!capture_finish(error)) {
    std::fprintf(stderr, "zds-capture: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
