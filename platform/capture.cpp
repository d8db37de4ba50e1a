// The capture machine: display, keyboard and music kit on a virtual clock.
// Everything runs on the one thread of the show, so every render of the same
// show ticks gives the same pictures and the same sound.

#include "platform/capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/capture_output.h"
#include "platform/control.h"
#include "platform/keymap.h"
#include "platform/module_player.h"
#include "platform/platform.h"
#include "platform/vga_timing.h"

namespace {

constexpr int width = 320, height = 200;
// Whole pixels to 4:3 (pixels 5:6, as on a CRT): 1600 x 1200.
constexpr const char* video_presets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                         "medium",    "slow",      "slower",   "veryslow"};

struct Machine {
  CaptureSettings settings;
  uint64_t refreshes = 0;        // every refresh, a pause's too
  uint64_t clock_refreshes = 0;  // the refreshes the tick clock counts: a pause's are not
  bool retrace_since_present = false;
  // The clock as the music first started, for a show that starts again.
  uint64_t play_clock_refreshes = 0;
  bool play_retrace_since_present = false;
  uint8_t palette[768] = {};

  // Music kit.
  TimerCallback timer = nullptr;
  bool show_started = false;  // the module has been started
  uint32_t show_ticks = 0;
  std::vector<std::string> kit_log;
  std::set<std::string> failing;
  int last_error = 0;

  KeyHandler key_handler = nullptr;
  QuitHandler quit_handler = nullptr;
  CaptureInputQueue inputs;  // settings.inputs still to come

  // Outputs.
  size_t next_at = 0;       // index into settings.at_ticks
  uint32_t next_every = 0;  // the next show tick of --every
  WavWriter wav;            // --wav, or the video's sound track
  VideoEncoder video;
  VideoEncoder exact;  // --video-exact
  std::string video_temp, exact_temp, audio_temp;
  std::vector<uint8_t> rgb = std::vector<uint8_t>(width * height * 3);
  std::vector<int16_t> audio = std::vector<int16_t>(module_player::frames_per_tick * 2);
  uint64_t video_frames = 0;
  std::FILE* changes = nullptr;  // --changes
  ChangeMeter change_meter;
  bool progress_on_terminal = false;  // the video's progress line redrawn in place
  bool progress_shown = false;        // that line is on screen now
  uint32_t progress_tenths = 0;       // tenths of the capture reported, off a terminal
  uint32_t progress_end = 0;          // the show tick the capture ends at (0: unknown)
  // Refreshes the video leaves out: those before the music starts (the
  // loading screen) and after it stops.
  uint64_t refreshes_before_music = 0, refreshes_after_music = 0;
  uint64_t refreshes_unseen = 0;  // run ahead to a seek, or paused
  bool music_has_played = false;
  bool output_failed = false;
  std::string output_error;
  bool piece_ended = false;  // a piece's video has reached its end

  // The seek report: where the last seek started and when.
  uint32_t seek_from = 0;
  std::chrono::steady_clock::time_point seek_started;

  // The run report.
  uint32_t run_first_tick = 0;
  uint64_t run_first_refresh = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

Machine& m() {
  static Machine machine;
  return machine;
}

void report_seek();

bool kit_op(const char* name) {
  Machine& s = m();
  s.kit_log.emplace_back(name);
  return s.failing.count(name) == 0;
}

// What the system said of the last call that failed, after `what`.
std::string with_reason(const std::string& what) {
  const int error = errno;
  return error ? what + ": " + std::strerror(error) : what;
}

// The first output that fails ends the show there, through its normal
// shut-down, as a close would; the capture then leaves with exit code 1.
void output_failed(const std::string& what) {
  Machine& s = m();
  if (s.output_failed) return;
  s.output_error = what;
  s.output_failed = true;
  if (s.quit_handler) s.quit_handler();
}

// The picture the display shows now: screen memory through the palette.
const uint8_t* displayed_rgb() {
  Machine& s = m();
  expand_to_rgb(vga_memory(), s.palette, width, height, s.rgb.data());
  return s.rgb.data();
}

void write_picture(const std::string& name) {
  Machine& s = m();
  if (s.output_failed) return;
  std::string error;
  if (!write_png_rgb(s.settings.frames_dir + "/" + name, displayed_rgb(), width, height, error))
    output_failed(error);
}

// The picture shown now, named for the show tick asked for.
void write_tick_picture(uint32_t tick) {
  char name[32];
  std::snprintf(name, sizeof name, "%07u.png", tick);
  write_picture(name);
}

// Every tick asked for that this refresh reaches gets this refresh's picture.
void snapshot_pictures() {
  Machine& s = m();
  if (s.settings.frames_dir.empty() || !s.show_started) return;
  while (!s.output_failed && s.next_at < s.settings.at_ticks.size() &&
         s.settings.at_ticks[s.next_at] <= s.show_ticks)
    write_tick_picture(s.settings.at_ticks[s.next_at++]);
  while (!s.output_failed && s.settings.every && s.next_every <= s.show_ticks) {
    write_tick_picture(s.next_every);
    s.next_every += s.settings.every;
  }
}

// One tick of the clock: the module renders its 441 frames, then the timer
// callback runs, as the kit's timer followed the sound. The module is mixed
// only when a sound track is wanted (--wav, --video): nothing the show draws
// depends on it, so a capture of pictures alone skips the mixing.
void tick() {
  Machine& s = m();
  if (!s.timer) return;
  if (s.show_started) {
    // Running ahead the module still plays, unheard, so that the sound goes
    // on from the seek's tick to the sample.
    const control::Phase phase = control::phase();
    if (s.wav.is_open() && phase != control::Phase::unwinding && !s.output_failed) {
      module_player::render(s.audio.data(), module_player::frames_per_tick);
      if (phase == control::Phase::playing && !s.wav.write(s.audio.data(), module_player::frames_per_tick))
        output_failed(s.wav.error());
    }
    s.show_ticks++;
    const bool seeking = phase == control::Phase::ahead;
    control::reached(s.show_ticks);
    if (seeking && control::phase() == control::Phase::playing) report_seek();
  }
  s.timer();
}

// The keys a scripted input names, where they sit on the PC keyboard.
struct NamedKey {
  const char* name;
  SDL_Scancode key;
};
constexpr NamedKey named_keys[] = {
    {"esc", SDL_SCANCODE_ESCAPE},  {"kp+", SDL_SCANCODE_KP_PLUS}, {"kp-", SDL_SCANCODE_KP_MINUS},
    {"plus", SDL_SCANCODE_EQUALS},  // the main keyboard's "+" shares the "=" key
    {"minus", SDL_SCANCODE_MINUS},
};
const NamedKey* find_key(const std::string& name) {
  for (const NamedKey& k : named_keys)
    if (name == k.name) return &k;
  return nullptr;
}

// The playback controls a scripted input names, as the live keys give them.
struct NamedControl {
  const char* name;
  Control control;
};
constexpr NamedControl named_controls[] = {
    {"left", Control::back},           {"right", Control::forward},
    {"shift+left", Control::back_far}, {"shift+right", Control::forward_far},
    {"pgup", Control::previous},       {"pgdn", Control::next},
    {"home", Control::home},
};
const NamedControl* find_control(const std::string& name) {
  for (const NamedControl& c : named_controls)
    if (name == c.name) return &c;
  return nullptr;
}

// After a seek the pictures asked for go on from its tick: those it passes
// over are not taken, and those it goes back over are taken again.
void pictures_from(uint32_t tick) {
  Machine& s = m();
  const std::vector<uint32_t>& at = s.settings.at_ticks;
  s.next_at = size_t(std::lower_bound(at.begin(), at.end(), tick) - at.begin());
  if (s.settings.every) s.next_every = (tick + s.settings.every - 1) / s.settings.every * s.settings.every;
}

void measure_change();
void start_again();
void clear_progress();

// A seek (or a start part-way) has landed: what it cost, on stderr.
void report_seek() {
  Machine& s = m();
  if (!s.settings.report) return;
  const double spent =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - s.seek_started).count();
  clear_progress();
  std::fprintf(stderr, "seek from tick %u to tick %u took %.3f s\n", s.seek_from, s.show_ticks, spent);
}

// The scripted inputs whose tick the show has reached, as the live machine
// sends key events: the key's bytes on the wire, one by one, to the handler.
// An input is taken off the list before it is sent, so a handler that ends
// the show (a close) never sees it twice.
void deliver_inputs() {
  Machine& s = m();
  // Inputs wait while the show runs ahead to a seek: they come at the show
  // ticks the viewer sees.
  CaptureInput input;
  while (s.show_started && control::phase() == control::Phase::playing && s.inputs.next(s.show_ticks, input)) {
    if (input.kind == CaptureInput::Kind::control) {
      // From the tick the script names, which the refresh may have passed by a tick.
      if (control::seek(s.show_ticks, control::target_of(input.control, input.tick))) {
        pictures_from(control::target());
        s.seek_from = s.show_ticks;
        s.seek_started = std::chrono::steady_clock::now();
      }
      continue;
    }
    if (input.kind == CaptureInput::Kind::pause) {
      // Paused, the picture holds and no time passes: refreshes go by with
      // no ticks, no sound and nothing in the video; --changes has their lines.
      for (uint32_t r = 0; r < input.refreshes; ++r) {
        s.refreshes++;
        s.refreshes_unseen++;
        measure_change();
      }
      continue;
    }
    if (input.kind == CaptureInput::Kind::close) {
      clear_progress();
      if (s.settings.report)
        std::fprintf(stderr, "close at show tick %u, refresh %llu\n", s.show_ticks,
                     (unsigned long long)s.refreshes);
      if (s.quit_handler) s.quit_handler();
      continue;
    }
    const NamedKey* named = find_key(input.key);
    if (!named || !s.key_handler) continue;
    const keymap::ScanSequence bytes = input.kind == CaptureInput::Kind::make
                                           ? keymap::make_code(named->key)
                                           : keymap::break_code(named->key);
    for (uint8_t i = 0; i < bytes.length; ++i) s.key_handler(bytes.bytes[i]);
  }
}

// The video's progress: on a terminal one line redrawn in place, with the
// share done of the show the capture covers (to its end, or to a close),
// the time spent and an estimate of the time left; elsewhere a line of its
// own at every tenth.
void show_progress() {
  Machine& s = m();
  if (s.settings.piece) {
    std::fprintf(stderr, "piece %u\n", s.show_ticks);
    return;
  }
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count();
  const uint32_t length = s.progress_end;
  const double done = length ? std::min(1.0, double(s.show_ticks) / length) : 0;
  char line[160];
  if (length && done > 0)
    std::snprintf(line, sizeof line, "video: %3.0f%% (%u.%02u of %u.%02u s of show), %s spent, about %s left",
                  100 * done, s.show_ticks / 100, s.show_ticks % 100, length / 100, length % 100,
                  duration_text(spent).c_str(), duration_text(spent / done - spent).c_str());
  else
    std::snprintf(line, sizeof line, "video: %llu frames, %u.%02u s of show, %s spent",
                  (unsigned long long)s.video_frames, s.show_ticks / 100, s.show_ticks % 100,
                  duration_text(spent).c_str());
  if (s.progress_on_terminal) {
    std::fprintf(stderr, "\r\033[K%s", line);
    s.progress_shown = true;
  } else if (length && uint32_t(done * 10) > s.progress_tenths) {
    s.progress_tenths = uint32_t(done * 10);
    std::fprintf(stderr, "%s\n", line);
  }
}

// Why the video has fewer frames than the capture renders: it starts with
// the music, so the loading screen before it is not in it, nor what follows
// the music's stop, nor the refreshes of running ahead to a seek or paused.
std::string left_out_text(uint64_t before, uint64_t after, uint64_t unseen) {
  std::string text;
  if (before) text = "the " + std::to_string(before) + " refreshes before the music starts";
  if (after) text += (before ? " and the " : "the ") + std::to_string(after) + " after it stops";
  if (unseen)
    text += (text.empty() ? "the " : " and the ") + std::to_string(unseen) + " run ahead to a seek or paused";
  return text.empty() ? text : " (" + text + " are not in it)";
}

// Clears the progress line, so that a report line stands on its own.
void clear_progress() {
  Machine& s = m();
  if (!s.progress_shown) return;
  std::fputs("\r\033[K", stderr);
  s.progress_shown = false;
}

// One display refresh: the ticks that fall before it, then what it shows,
// then the scripted inputs it reaches.
void measure_change() {
  Machine& s = m();
  if (!s.show_started || !s.changes || s.output_failed) return;
  const RefreshChange change = s.change_meter.measure(vga_memory(), s.palette, width, height);
  errno = 0;
  if (std::fputs(change_line(s.refreshes, s.show_ticks, change).c_str(), s.changes) < 0)
    output_failed(with_reason("cannot write " + s.settings.changes_path));
}

void refresh() {
  Machine& s = m();
  const uint32_t fps = s.settings.video_fps;
  uint64_t before = capture_ticks_at_refresh(s.clock_refreshes, fps);
  s.refreshes++;
  s.clock_refreshes++;
  uint64_t after = capture_ticks_at_refresh(s.clock_refreshes, fps);
  for (uint64_t t = before; t < after; ++t) tick();
  if (control::phase() == control::Phase::unwinding) {
    // Falling through to the end to start again: Esc held, as the keyboard sends it.
    const keymap::ScanSequence esc = keymap::make_code(SDL_SCANCODE_ESCAPE);
    for (uint8_t i = 0; i < esc.length && s.key_handler; ++i) s.key_handler(esc.bytes[i]);
  }
  // Nothing is shown while the show runs ahead.
  const bool shown = control::phase() == control::Phase::playing;
  if (shown) snapshot_pictures();
  if (shown) measure_change();
  const bool to_video = !s.settings.video_path.empty(), to_exact = !s.settings.exact_path.empty();
  if (shown && s.show_started && s.settings.piece_end && s.show_ticks >= s.settings.piece_end &&
      !s.piece_ended) {
    // The next piece starts with this refresh.
    s.piece_ended = true;
    if (s.quit_handler) s.quit_handler();
  }
  if (shown && s.show_started && (to_video || to_exact) && !s.piece_ended && !s.output_failed) {
    const uint8_t* rgb = displayed_rgb();
    errno = 0;
    if (to_video && !s.video.write_frame(rgb))
      output_failed(with_reason("ffmpeg stopped taking the video " + s.settings.video_path));
    errno = 0;
    if (to_exact && !s.exact.write_frame(rgb))
      output_failed(with_reason("ffmpeg stopped taking the exact video " + s.settings.exact_path));
    s.video_frames++;
    if (s.video_frames % 64 == 0) show_progress();
  }
  if (!s.show_started) ++(s.music_has_played ? s.refreshes_after_music : s.refreshes_before_music);
  if (s.show_started && !shown) ++s.refreshes_unseen;
  deliver_inputs();
}

bool make_dir(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    return S_ISDIR(st.st_mode);
  }
  return mkdir(dir.c_str(), 0777) == 0;
}

// Whether a file can be made in `dir`: tried with one that is removed again,
// before the show starts rather than at its first picture.
bool can_write_in(const std::string& dir) {
  const std::string probe = dir + "/.zds-capture-probe";
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f) return false;
  const bool closed = std::fclose(f) == 0;
  std::remove(probe.c_str());
  return closed;
}

// Whether `path` can be written, before the show starts: the file is
// opened for writing (created, and removed again, when it is not there).
bool can_write_file(const std::string& path) {
  struct stat st {};
  const bool existed = stat(path.c_str(), &st) == 0;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0666);
  if (fd < 0) return false;
  close(fd);
  if (!existed) unlink(path.c_str());
  return true;
}

// The exact archive's encoder, its sound track beside it unless --wav
// writes one (as --video's does, when there is one too).
bool open_exact(const std::string& rate, std::string& error_out) {
  Machine& s = m();
  const std::string& path = s.settings.exact_path;
  errno = 0;
  if (!can_write_file(path)) {
    error_out = with_reason("cannot write the exact video " + path);
    return false;
  }
  if (!VideoEncoder::ffmpeg_available()) {
    error_out = "--video-exact needs ffmpeg, which is not on the PATH (apt-get install ffmpeg)";
    return false;
  }
  s.progress_on_terminal = isatty(STDERR_FILENO);
  s.exact_temp = path + ".video.tmp.mkv";
  if (s.audio_temp.empty())
    s.audio_temp = s.settings.wav_path.empty() ? path + ".sound.tmp.wav" : s.settings.wav_path;
  if (!s.exact.open_exact(s.exact_temp, width, height, rate)) {
    error_out = "cannot start ffmpeg";
    return false;
  }
  return true;
}

// Closes the exact archive's encoder and adds its sound; no unfinished
// archive is left behind.
void finish_exact() {
  Machine& s = m();
  if (!s.exact.close())
    output_failed("ffmpeg could not encode the exact video " + s.settings.exact_path);
  else if (!s.output_failed && !VideoEncoder::mux_exact(s.exact_temp, s.audio_temp, s.settings.exact_path))
    output_failed("ffmpeg could not add the sound to the exact video " + s.settings.exact_path);
  if (s.output_failed) remove_made_file(s.settings.exact_path);
  remove_made_file(s.exact_temp);
}

}  // namespace

bool capture_parse_tick(const std::string& text, uint32_t& out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = uint32_t(std::stoul(text));
  return true;
}

bool capture_parse_video_size(const std::string& text, int& width, int& height, std::string& error) {
  const size_t x = text.find('x');
  uint32_t w = 0, h = 0;
  if (x == std::string::npos || !capture_parse_tick(text.substr(0, x), w) ||
      !capture_parse_tick(text.substr(x + 1), h)) {
    error = "--video-size takes WIDTHxHEIGHT, not " + text;
    return false;
  }
  if (uint64_t(w) * 3 != uint64_t(h) * 4) {
    error = "--video-size " + text + " is not 4:3 (the show's picture is 4:3)";
    return false;
  }
  if (w < 320 || h < 240) {
    error = "--video-size " + text + " is smaller than 320x240";
    return false;
  }
  if (w > 7680) {
    error = "--video-size " + text + " is larger than 7680x5760";
    return false;
  }
  width = int(w);
  height = int(h);
  return true;
}

bool capture_parse_video_fps(const std::string& text, uint32_t& fps, std::string& error) {
  uint32_t n = 0;
  if (text == "vga") {
    fps = 0;
    return true;
  }
  if (!capture_parse_tick(text, n) || n < 1 || n > 120) {
    error = "--video-fps takes a whole rate of 1 to 120 frames a second, or vga (70.086), not " + text;
    return false;
  }
  fps = n;
  return true;
}

bool capture_video_preset_known(const std::string& name) {
  for (const char* p : video_presets)
    if (name == p) return true;
  return false;
}

bool capture_parse_keys(const std::string& list, std::vector<CaptureInput>& inputs, std::string& bad_item) {
  std::vector<CaptureInput> parsed;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    start = end + 1;
    bad_item = item;
    const size_t at = item.find('@');
    if (at == std::string::npos) return false;
    const std::string name = item.substr(0, at), when = item.substr(at + 1);
    if (name == "pause") {
      const size_t slash = when.find('/');
      uint32_t tick = 0, count = 0;
      if (slash == std::string::npos || !capture_parse_tick(when.substr(0, slash), tick) ||
          !capture_parse_tick(when.substr(slash + 1), count) || count == 0)
        return false;
      CaptureInput input{tick, CaptureInput::Kind::pause, ""};
      input.refreshes = count;
      parsed.push_back(input);
      continue;
    }
    const size_t dash = when.find('-');
    uint32_t from = 0, to = 0;
    if (!capture_parse_tick(when.substr(0, dash), from)) return false;
    if (dash != std::string::npos && (!capture_parse_tick(when.substr(dash + 1), to) || to <= from))
      return false;
    if (name == "close") {
      if (dash != std::string::npos) return false;
      parsed.push_back({from, CaptureInput::Kind::close, ""});
    } else if (const NamedControl* c = find_control(name)) {
      CaptureInput input{from, CaptureInput::Kind::control, name};
      input.control = c->control;
      if (dash != std::string::npos) input.until = to;
      parsed.push_back(input);
    } else if (!find_key(name)) {
      return false;
    } else if (dash == std::string::npos) {
      parsed.push_back({from, CaptureInput::Kind::make, name});
      parsed.push_back({from, CaptureInput::Kind::release, name});
    } else {
      CaptureInput input{from, CaptureInput::Kind::make, name};
      input.until = to;
      parsed.push_back(input);
      parsed.push_back({to, CaptureInput::Kind::release, name});
    }
  }
  inputs = std::move(parsed);
  bad_item.clear();
  return true;
}

CaptureInputQueue::CaptureInputQueue(const std::vector<CaptureInput>& inputs, uint32_t from) : inputs_(inputs) {
  for (uint32_t i = 0; i < inputs_.size(); ++i) {
    const CaptureInput& input = inputs_[i];
    uint32_t tick = input.tick;
    if (tick < from) {
      // A hold begun before the capture starts goes on at its next repeat.
      if (!input.until) continue;
      tick += (from - tick + 2) / 3 * 3;
      if (tick >= input.until) continue;
    }
    due_.push_back({tick, i});
  }
  std::make_heap(due_.begin(), due_.end(), later);
}

bool CaptureInputQueue::next(uint32_t now, CaptureInput& out) {
  if (due_.empty() || due_.front().tick > now) return false;
  std::pop_heap(due_.begin(), due_.end(), later);
  const Due due = due_.back();
  due_.pop_back();
  out = inputs_[due.index];
  out.tick = due.tick;
  out.until = 0;
  const CaptureInput& input = inputs_[due.index];
  if (input.until && input.until - due.tick > 3) {
    due_.push_back({due.tick + 3, due.index});
    std::push_heap(due_.begin(), due_.end(), later);
  }
  return true;
}

uint64_t capture_ticks_at_refresh(uint64_t refresh) { return ticks_at_refresh(refresh); }

uint64_t capture_ticks_at_refresh(uint64_t refresh, uint32_t fps) {
  return fps ? refresh * 100 / fps : ticks_at_refresh(refresh);
}

uint64_t capture_refreshes() { return m().refreshes; }
uint32_t capture_show_ticks() { return m().show_ticks; }

uint32_t capture_end_tick(const CaptureSettings& settings) {
  uint32_t end = settings.show_length;
  for (const CaptureInput& input : settings.inputs)
    if (input.kind == CaptureInput::Kind::close && (!end || input.tick < end)) end = input.tick;
  return end;
}

bool capture_configure(const CaptureSettings& settings, std::string& error_out) {
  Machine& s = m();
  s.settings = settings;
  std::sort(s.settings.at_ticks.begin(), s.settings.at_ticks.end());
  // A start part-way: the inputs and pictures before it are not for this capture.
  control::set_start_again_hook(start_again);
  platform_start_at(settings.start);
  s.inputs = CaptureInputQueue(settings.inputs, settings.start);
  pictures_from(settings.start);
  s.progress_end = capture_end_tick(settings);
  s.progress_tenths = 0;
  s.refreshes_before_music = s.refreshes_after_music = s.refreshes_unseen = 0;
  s.audio_temp.clear();
  s.piece_ended = false;
  if (settings.piece_end) s.progress_end = settings.piece_end;
  errno = 0;
  if (!settings.frames_dir.empty() && !make_dir(settings.frames_dir)) {
    error_out = with_reason("cannot make the picture directory " + settings.frames_dir);
    return false;
  }
  if (!settings.frames_dir.empty() && !can_write_in(settings.frames_dir)) {
    error_out = with_reason("cannot write in the picture directory " + settings.frames_dir);
    return false;
  }
  const std::string rate = settings.video_fps
                               ? std::to_string(settings.video_fps)
                               : std::to_string(dot_clock_hz) + "/" + std::to_string(dots_per_refresh);
  if (!settings.video_path.empty()) {
    // The video's own name, not the working files ffmpeg writes beside it.
    errno = 0;
    if (!can_write_file(settings.video_path)) {
      error_out = with_reason("cannot write the video " + settings.video_path);
      return false;
    }
    if (!VideoEncoder::ffmpeg_available()) {
      error_out = "--video needs ffmpeg, which is not on the PATH (apt-get install ffmpeg)";
      return false;
    }
    s.progress_on_terminal = isatty(STDERR_FILENO);
    s.video_temp = settings.video_path + ".video.tmp.mp4";
    s.audio_temp = settings.wav_path.empty() ? settings.video_path + ".sound.tmp.wav" : settings.wav_path;
    if (settings.piece) s.audio_temp.clear();  // the whole video's sound is made once
    s.video.set_threads(settings.piece_threads);
    if (!s.video.open(s.video_temp, width, height, settings.video_width, settings.video_height, rate,
                      settings.video_preset)) {
      error_out = "cannot start ffmpeg";
      return false;
    }
  }
  if (!settings.exact_path.empty() && !open_exact(rate, error_out)) return false;
  errno = 0;
  if (!settings.changes_path.empty()) {
    s.changes = std::fopen(settings.changes_path.c_str(), "w");
    if (!s.changes) {
      error_out = with_reason("cannot write " + settings.changes_path);
      return false;
    }
    std::fputs("# refresh tick changed far black brightness\n", s.changes);
  }
  std::string wav = !settings.wav_path.empty() ? settings.wav_path : s.audio_temp;
  errno = 0;
  if (!wav.empty() && !s.wav.open(wav, module_player::sample_rate)) {
    error_out = s.wav.error();
    return false;
  }
  return true;
}

bool capture_finish(std::string& error_out) {
  Machine& s = m();
  if (!s.wav.close()) output_failed(s.wav.error());
  if (s.changes) {
    errno = 0;
    if (std::fclose(s.changes) != 0) output_failed(with_reason("cannot write " + s.settings.changes_path));
    s.changes = nullptr;
  }
  const bool to_video = !s.settings.video_path.empty(), to_exact = !s.settings.exact_path.empty();
  if (to_video || to_exact) {
    if (s.video_frames == 0 && !s.output_failed) {  // a video has at least one picture
      if (to_video) s.video.write_frame(displayed_rgb());
      if (to_exact) s.exact.write_frame(displayed_rgb());
    }
    clear_progress();
  }
  if (to_exact) finish_exact();
  if (to_video) {
    std::string error;
    if (!s.video.close()) {
      output_failed("ffmpeg could not encode the video " + s.settings.video_path);
    } else if (s.output_failed) {
      // Another output failed: the show was cut short, so no video is made.
    } else if (s.settings.piece && !VideoEncoder::check_video(s.video_temp, s.video.frames_sent(), error)) {
      output_failed(error);
    } else if (s.settings.piece) {
      errno = 0;
      if (std::rename(s.video_temp.c_str(), s.settings.video_path.c_str()) != 0)
        output_failed(with_reason("cannot write " + s.settings.video_path));
    } else if (!VideoEncoder::mux(s.video_temp, s.audio_temp, s.settings.video_path)) {
      output_failed("ffmpeg could not add the sound to the video " + s.settings.video_path);
    } else if (!VideoEncoder::check_video(s.settings.video_path, s.video.frames_sent(), error)) {
      output_failed(error);
    }
    if (s.output_failed) remove_made_file(s.settings.video_path);  // no unfinished video is left
    remove_made_file(s.video_temp);
  }
  if ((to_video || to_exact) && s.settings.wav_path.empty() && !s.audio_temp.empty())
    remove_made_file(s.audio_temp);
  if ((to_video || to_exact) && !s.output_failed)
    std::fprintf(
        stderr, "video: %llu frames, %u.%02u s of show%s\n", (unsigned long long)s.video_frames,
        s.show_ticks / 100, s.show_ticks % 100,
        left_out_text(s.refreshes_before_music, s.refreshes_after_music, s.refreshes_unseen).c_str());
  const bool ok = !s.output_failed;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count();
  std::fprintf(stderr, "rendered %llu frames in %.1f s (%.0f frames/s)\n", (unsigned long long)s.refreshes,
               seconds, seconds > 0 ? double(s.refreshes) / seconds : 0.0);
  if (!ok) error_out = s.output_error.empty() ? "an output could not be written" : s.output_error;
  return ok;
}

void capture_key_event(uint8_t scan_code) {
  if (m().key_handler) m().key_handler(scan_code);
}

void capture_close_window() {
  if (m().quit_handler) m().quit_handler();
}

const std::vector<std::string>& capture_kit_log() { return m().kit_log; }

void capture_fail_kit_operation(const std::string& name, int last_error) {
  m().failing.insert(name);
  m().last_error = last_error;
}

// ---------------------------------------------------------------- display

void platform_display_graphics(bool) {}

bool platform_display_available(std::string&) { return true; }

void platform_set_palette(const uint8_t* palette768) { std::memcpy(m().palette, palette768, 768); }

const uint8_t* capture_palette() { return m().palette; }

void platform_frame_presented() {
  Machine& s = m();
  if (!s.retrace_since_present) refresh();
  s.retrace_since_present = false;
}

void platform_wait_retrace() {
  refresh();
  m().retrace_since_present = true;
}

void platform_idle() { refresh(); }

void platform_set_options(const PlatformOptions&) {}  // nothing to open either way

void platform_set_key_handler(KeyHandler handler) { m().key_handler = handler; }
void platform_set_quit_handler(QuitHandler handler) { m().quit_handler = handler; }
void platform_set_fatal_handler(FatalHandler) {}  // the capture's display cannot fail

// ---------------------------------------------------------------- music kit

void kit_make_stdout_unbuffered() { std::setvbuf(stdout, nullptr, _IONBF, 0); }
void kit_reset_config() { m().kit_log.emplace_back("reset_config"); }
bool kit_detect_sound_card() { return kit_op("detect"); }  // the capture's own virtual card
bool kit_interactive_setup() { return kit_op("setup"); }
int kit_last_error() { return m().last_error; }
bool kit_init() { return kit_op("init") && module_player::create(); }

bool kit_load_module(const char* dos_name) {
  if (!kit_op("load")) return false;
  std::string path;
  return platform_resolve_data_name(dos_name, path) && module_player::load(path);
}

bool kit_install_timer(TimerCallback callback) {
  if (!kit_op("timer")) return false;
  m().timer = callback;
  return true;
}

bool kit_play_module() {
  if (!kit_op("play") || !module_player::start()) return false;
  Machine& s = m();
  if (!s.music_has_played) s.seek_started = std::chrono::steady_clock::now();  // a start part-way's cost
  if (!s.music_has_played) {
    s.play_clock_refreshes = s.clock_refreshes;
    s.play_retrace_since_present = s.retrace_since_present;
  }
  m().show_started = true;
  m().music_has_played = true;
  m().show_ticks = 0;
  return true;
}

void kit_set_master_volume(uint8_t volume) {
  m().kit_log.emplace_back("volume " + std::to_string(volume));
  module_player::set_volume(volume);
}

bool kit_stop_module() {
  if (!kit_op("stop") || !module_player::stop()) return false;
  m().show_started = false;
  return true;
}
bool kit_free_module() { return kit_op("free") && module_player::release(); }

bool kit_remove_timer() {
  if (!kit_op("remove_timer")) return false;
  m().timer = nullptr;
  return true;
}

bool kit_close() {
  if (!kit_op("close")) return false;
  module_player::destroy();
  return true;
}

// ---------------------------------------------------------------- show events

namespace {

// The show starts again after a seek back.
void start_again() {
  Machine& s = m();
  const keymap::ScanSequence esc = keymap::break_code(SDL_SCANCODE_ESCAPE);
  for (uint8_t i = 0; i < esc.length && s.key_handler; ++i) s.key_handler(esc.bytes[i]);
  // The clock as it stood when the music first started, so that every
  // frame falls at the refresh it fell at then.
  s.clock_refreshes = s.play_clock_refreshes;
  s.retrace_since_present = s.play_retrace_since_present;
  pictures_from(control::target());
}

}  // namespace

void platform_loading_finished() {
  Machine& s = m();
  if (!s.settings.frames_dir.empty()) write_picture("loader.png");
}

void platform_run_begin(const char*) {
  Machine& s = m();
  s.run_first_tick = s.show_ticks;
  s.run_first_refresh = s.refreshes;
}

void platform_run_end(const char* name) {
  Machine& s = m();
  if (!s.settings.report) return;
  const bool redraw = s.progress_shown;
  clear_progress();
  std::fprintf(stderr, "run %s ticks %u-%u frames %llu\n", name, s.run_first_tick, s.show_ticks,
               (unsigned long long)(s.refreshes - s.run_first_refresh));
  if (redraw) show_progress();
}
