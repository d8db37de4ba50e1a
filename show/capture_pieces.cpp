#include "show/capture_pieces.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/capture_output.h"
#include "platform/vga_timing.h"

namespace {

struct Piece {
  uint32_t first = 0, end = 0;  // show ticks: from first up to the next piece's first
  uint32_t reached = 0;         // the tick its progress last said
  std::string path;
  pid_t child = -1;
  int err = -1;         // its stderr, read here
  std::string pending;  // a line not yet ended
  std::string said;     // what it said that is not progress
  uint64_t frames = 0;  // from its "video: N frames" line
  bool ok = false;
};

std::string show_time_arg(uint32_t tick) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%02u", tick / 100, tick % 100);
  return text;
}

// The one progress line over all pieces together, as the capture shows it.
struct Progress {
  bool terminal = isatty(STDERR_FILENO);
  bool shown = false;
  uint32_t tenths = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  void show(uint32_t done_ticks, uint32_t first, uint32_t end) {
    const uint32_t length = end - first;
    if (!length) return;
    const double done = std::min(1.0, double(done_ticks) / length);
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (done <= 0) return;
    const uint32_t at = first + done_ticks;
    char line[160];
    std::snprintf(line, sizeof line, "video: %3.0f%% (%u.%02u of %u.%02u s of show), %s spent, about %s left",
                  100 * done, at / 100, at % 100, end / 100, end % 100, duration_text(spent).c_str(),
                  duration_text(spent / done - spent).c_str());
    if (terminal) {
      std::fprintf(stderr, "\r\033[K%s", line);
      shown = true;
    } else if (uint32_t(done * 10) > tenths) {
      tenths = uint32_t(done * 10);
      std::fprintf(stderr, "%s\n", line);
    }
  }
  void clear() {
    if (shown) std::fputs("\r\033[K", stderr);
    shown = false;
  }
};

// The lines a child has written: progress counted, a piece's frames kept,
// the sound run's report passed on, anything else kept for a failure.
void take_lines(Piece& piece, bool is_sound, Progress& progress) {
  size_t nl;
  while ((nl = piece.pending.find('\n')) != std::string::npos) {
    const std::string line = piece.pending.substr(0, nl);
    piece.pending.erase(0, nl + 1);
    unsigned tick = 0;
    unsigned long long frames = 0;
    if (std::sscanf(line.c_str(), "piece %u", &tick) == 1) {
      piece.reached = std::max(piece.reached, uint32_t(tick));
    } else if (std::sscanf(line.c_str(), "video: %llu frames", &frames) == 1) {
      piece.frames = frames;
    } else if (is_sound) {
      if (line.rfind("run ", 0) == 0 || line.rfind("close at ", 0) == 0 || line.rfind("seek ", 0) == 0) {
        progress.clear();
        std::fprintf(stderr, "%s\n", line.c_str());
      } else if (line.rfind("rendered ", 0) != 0) {
        piece.said += line + "\n";
      }
    } else if (line.rfind("rendered ", 0) != 0 && line.rfind("seek ", 0) != 0 && line.rfind("run ", 0) != 0 &&
               line.rfind("close at ", 0) != 0) {
      // A failure's words: ffmpeg's own, then the piece's reason.
      piece.said += (line.rfind("zds-capture: ", 0) == 0 ? line.substr(13) : line) + "\n";
    }
  }
}

}  // namespace

bool capture_pieces_fit(const CaptureSettings& settings) {
  if (settings.video_path.empty() || !settings.frames_dir.empty() || !settings.changes_path.empty() ||
      !settings.exact_path.empty())
    return false;
  for (const CaptureInput& input : settings.inputs)
    if (input.kind != CaptureInput::Kind::close) return false;
  return true;
}

int capture_pieces_count(const CaptureSettings& settings, int jobs) {
  if (!capture_pieces_fit(settings)) return 1;
  const uint32_t end = capture_end_tick(settings), first = std::min(settings.start, end);
  // A piece of less than a second costs more to start than it saves.
  return int(std::max<uint32_t>(1, std::min<uint32_t>(uint32_t(jobs), (end - first) / 100)));
}

bool capture_video_in_pieces(const std::string& self, const CaptureSettings& settings,
                             const std::string& keys, int jobs, std::string& error) {
  const uint32_t end = capture_end_tick(settings), first = std::min(settings.start, end);
  // The video's own name is tried before anything starts, as a capture in
  // one piece does.
  struct stat st {};
  const bool existed = stat(settings.video_path.c_str(), &st) == 0;
  errno = 0;
  const int fd = open(settings.video_path.c_str(), O_WRONLY | O_CREAT, 0666);
  if (fd < 0) {
    error = "cannot write the video " + settings.video_path + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  if (!existed) unlink(settings.video_path.c_str());
  if (!VideoEncoder::ffmpeg_available()) {
    error = "--video needs ffmpeg, which is not on the PATH (apt-get install ffmpeg)";
    return false;
  }
  const std::string dir = settings.video_path + ".pieces.tmp";
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    error = "cannot make " + dir + ": " + std::strerror(errno);
    return false;
  }
  const std::string wav = settings.wav_path.empty() ? dir + "/sound.wav" : settings.wav_path;
  const std::string fps = settings.video_fps ? std::to_string(settings.video_fps) : "vga";

  // The cores shared among the pieces' encoders: each left to take all of
  // them, they spend more time trading places than encoding.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const int threads = int(std::max(1u, (cores + unsigned(jobs) - 1) / unsigned(jobs)));
  std::vector<Piece> pieces(size_t(jobs) + 1);  // the last one makes the sound
  for (int i = 0; i <= jobs; ++i) {
    Piece& p = pieces[size_t(i)];
    const bool sound = i == jobs;
    p.first = sound ? first : first + uint32_t(uint64_t(end - first) * uint32_t(i) / uint32_t(jobs));
    p.end = sound ? end : first + uint32_t(uint64_t(end - first) * uint32_t(i + 1) / uint32_t(jobs));
    p.reached = p.first;
    std::vector<std::string> args = {self};
    if (sound) {
      args.insert(args.end(), {"--wav", wav});
    } else {
      p.path = dir + "/" + std::to_string(i) + ".mp4";
      args.insert(args.end(),
                  {"--video", p.path, "--video-size",
                   std::to_string(settings.video_width) + "x" + std::to_string(settings.video_height),
                   "--video-preset", settings.video_preset, "--video-fps", fps, "--piece", "--piece-threads",
                   std::to_string(threads)});
      // The last piece ends as the whole video does: at the close, or with the music.
      if (i + 1 < jobs) args.insert(args.end(), {"--piece-end", std::to_string(p.end)});
    }
    if (p.first) args.insert(args.end(), {"--start", show_time_arg(p.first)});
    if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
    if (!spawn_child(args, ChildPipe::errors, p.child, &p.err)) {
      error = "cannot start " + self;
      for (Piece& q : pieces)
        if (q.child > 0) kill(q.child, SIGTERM);
      return false;
    }
  }

  Progress progress;
  size_t open_pipes = pieces.size();
  while (open_pipes) {
    std::vector<pollfd> fds;
    std::vector<Piece*> of;
    for (Piece& p : pieces)
      if (p.err >= 0) {
        fds.push_back({p.err, POLLIN, 0});
        of.push_back(&p);
      }
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      Piece& p = *of[k];
      char buffer[4096];
      const ssize_t n = read(p.err, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) {
        close(p.err);
        p.err = -1;
        --open_pipes;
        p.ok = wait_child(p.child);
        p.reached = p.end;
        continue;
      }
      p.pending.append(buffer, size_t(n));
      take_lines(p, &p == &pieces.back(), progress);
    }
    uint32_t done = 0;
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
      done += std::min(pieces[i].reached, pieces[i].end) - pieces[i].first;
    progress.show(done, first, end);
    for (Piece& p : pieces)
      if (p.err < 0 && !p.ok && p.child > 0) {
        // One piece failed: the others are of no use.
        for (Piece& q : pieces)
          if (q.err >= 0) kill(q.child, SIGTERM);
        p.child = -1;
      }
  }
  progress.clear();

  bool ok = true;
  uint64_t frames = 0;
  for (const Piece& p : pieces) {
    frames += p.frames;
    if (p.ok) continue;
    // A piece stopped because another failed says nothing: the reason is the other's.
    if (ok || (error.empty() && !p.said.empty()))
      error = p.said.empty() ? "" : p.said.substr(0, p.said.size() - 1);
    ok = false;
  }
  if (!ok && error.empty()) error = "a piece of the video failed";
  if (ok) {
    const std::string list = dir + "/pieces.txt";
    std::FILE* f = std::fopen(list.c_str(), "w");
    // Each piece is placed at its first frame's own time: a piece's length
    // as its file gives it is rounded to a millisecond, which would open a
    // gap at the join. The lengths are in microseconds, each the rounded
    // time of the next piece's start less that of its own, so that no
    // rounding adds up.
    const uint64_t hz_num = settings.video_fps ? settings.video_fps : dot_clock_hz;
    const uint64_t hz_den = settings.video_fps ? 1 : dots_per_refresh;
    auto micros_at = [&](uint64_t frame) { return (frame * hz_den * 2000000 / hz_num + 1) / 2; };
    uint64_t before = 0;
    for (size_t i = 0; f && i + 1 < pieces.size(); ++i) {
      const uint64_t length = micros_at(before + pieces[i].frames) - micros_at(before);
      before += pieces[i].frames;
      std::fprintf(f, "file '%zu.mp4'\nduration %llu.%06llu\n", i, (unsigned long long)(length / 1000000),
                   (unsigned long long)(length % 1000000));
    }
    if (!f || std::fclose(f) != 0) {
      ok = false;
      error = "cannot write " + list;
    } else if (!VideoEncoder::join(list, wav, settings.video_path)) {
      ok = false;
      std::remove(settings.video_path.c_str());
      error = "ffmpeg could not join the video's pieces";
    } else if (!VideoEncoder::check_video(settings.video_path, frames, error)) {
      ok = false;
      std::remove(settings.video_path.c_str());
    } else {
      std::fprintf(stderr, "video: %llu frames, %u.%02u s of show, in %d pieces\n",
                   (unsigned long long)frames, end / 100, end % 100, jobs);
    }
  }
  for (size_t i = 0; i + 1 < pieces.size(); ++i) std::remove(pieces[i].path.c_str());
  std::remove((dir + "/pieces.txt").c_str());
  if (settings.wav_path.empty()) std::remove(wav.c_str());
  rmdir(dir.c_str());
  return ok;
}
