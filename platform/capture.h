// The capture machine: the show on a deterministic virtual clock, with no
// window and no sound device, as fast as the host allows.
//
// Virtual time moves only at display refreshes, at VGA's 320 x 200 rate of
// 25,175,000 / 359,200 Hz: at each retrace wait, at each presented frame
// (unless a retrace wait has already moved it since the previous one), and
// in every loop that waits on the tick clock. Ticks come at exactly 100 per
// second of virtual time and the module is rendered in lockstep with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// One scripted input: at show tick `tick`, a key goes down (or repeats) or
// comes up, or the window is closed, or a playback control acts, or the show
// pauses. Keys are named as on the command line: "esc", "kp+", "kp-", "plus",
// "minus"; the controls "left", "right", "shift+left", "shift+right", "pgup",
// "pgdn", "home".
struct CaptureInput {
  enum class Kind : uint8_t { make, release, close, control, pause };
  uint32_t tick;
  Kind kind;
  std::string key;         // empty for close and pause
  Control control{};       // for control
  uint32_t refreshes = 0;  // for pause: how many refreshes it holds
  // A held key's make code, or a held control: it comes again every 3 ticks
  // (the keyboard's repeat) while before this tick. 0: once.
  uint32_t until = 0;
};

// The inputs of a script as the show reaches them, one at a time: a held
// key's repeats are made as their ticks come, so a long hold costs no more
// than a short one. Those of one tick come in the list's order.
class CaptureInputQueue {
 public:
  CaptureInputQueue() = default;
  // The inputs at or after show tick `from`.
  CaptureInputQueue(const std::vector<CaptureInput>& inputs, uint32_t from);
  // The next input due by show tick `now`, taken off the queue (`until` is
  // 0 in it), or false when none is due.
  bool next(uint32_t now, CaptureInput& out);
  bool empty() const { return due_.empty(); }

 private:
  struct Due {
    uint32_t tick;
    uint32_t index;  // into inputs_, the list's order
  };
  // The heap's order: the soonest tick first, then the list's order.
  static bool later(const Due& a, const Due& b) { return a.tick != b.tick ? a.tick > b.tick : a.index > b.index; }
  std::vector<CaptureInput> inputs_;
  std::vector<Due> due_;  // a heap, soonest first
};

// A show tick as the command line gives it: 1 to 9 decimal digits.
bool capture_parse_tick(const std::string& text, uint32_t& out);

// Reads a --video-size value ("WxH"): 4:3 and at least 320 x 240, else
// false with the reason.
bool capture_parse_video_size(const std::string& text, int& width, int& height, std::string& error);
// Reads a --video-fps value: a whole rate of 1 to 120 refreshes a second,
// or "vga" (0: VGA's own 70.086), else false with the reason.
bool capture_parse_video_fps(const std::string& text, uint32_t& fps, std::string& error);
// The encoder's speed presets, fastest first.
bool capture_video_preset_known(const std::string& name);

// Reads a --keys list, comma-separated items:
//   KEY@T      the key pressed and released at show tick T
//   KEY@T1-T2  held from T1 to T2: its make code at T1 and again every 3 ticks
//              (the keyboard's repeat), its break code at T2
//   close@T    the window closed at show tick T
//   CONTROL@T, CONTROL@T1-T2   a control, once or at every repeat of the held key
//   pause@T/R  the show paused at show tick T for R refreshes, then going on
// into inputs in the list's order, one for each item (and one more for a held
// key's break code); CaptureInputQueue plays them in tick order. Ticks past
// the show's end are accepted and never reached. False with the item that is
// not one of these.
bool capture_parse_keys(const std::string& list, std::vector<CaptureInput>& inputs, std::string& bad_item);

struct CaptureSettings {
  std::string frames_dir;                       // pictures go here (empty: none)
  std::vector<uint32_t> at_ticks;               // show ticks to picture, ascending
  uint32_t every = 0;                           // or a picture every N show ticks
  std::string wav_path;                         // the sound track (empty: none)
  std::string changes_path;                     // a line per refresh of what changed (empty: none)
  std::string video_path;                       // the whole show through ffmpeg (empty: none)
  int video_width = 1600, video_height = 1200;  // 4:3, at least 320 x 240
  std::string video_preset = "veryfast";        // the encoder's speed
  std::string exact_path;                       // the lossless 320 x 200 archive, Matroska (empty: none)
  // A piece of a video made in pieces: the video alone, no sound, ending
  // before the first refresh at show tick piece_end (0: at the show's own
  // end or close), its progress as "piece TICK" lines.
  bool piece = false;
  uint32_t piece_end = 0;
  int piece_threads = 0;             // the piece's encoder threads (0: the encoder's choice)
  uint32_t video_fps = 0;            // refreshes a second of the virtual display (0: VGA's)
  uint32_t start = 0;                // --start: the show tick the capture begins at
  uint32_t show_length = 0;          // show ticks the whole show takes, for the video's progress (0: unknown)
  bool report = true;                // the run lines on stderr
  std::vector<CaptureInput> inputs;  // --keys, in the list's order
};

// Where a capture ends: the show's end or its first close, whichever comes
// first (0: neither is known).
uint32_t capture_end_tick(const CaptureSettings& settings);

// Before the show starts. Returns false with a reason when an output cannot
// be opened (an unwritable directory, no ffmpeg for the video).
bool capture_configure(const CaptureSettings& settings, std::string& error_out);

// After the show: closes the outputs (the video is muxed with its sound) and
// prints "rendered N frames in S s (F frames/s)". False with a reason when
// an output could not be finished.
bool capture_finish(std::string& error_out);

// The refresh a given count of refreshes ends at, in ticks of 10 ms since the
// clock started: refresh n lies at n x 359,200 / 25,175,000 s.
uint64_t capture_ticks_at_refresh(uint64_t refresh);
// The same on a display of `fps` refreshes a second (0: VGA's).
uint64_t capture_ticks_at_refresh(uint64_t refresh, uint32_t fps);

uint64_t capture_refreshes();   // refreshes since the machine started
uint32_t capture_show_ticks();  // ticks since the module started playing

// ---------------------------------------------------------------- for tests

// A key event as the keyboard would send it (set-1 scan code).
void capture_key_event(uint8_t scan_code);
// The window's close button.
void capture_close_window();

// Kit operations called so far, by name ("init", "load", "timer", "play",
// "stop", "free", "remove_timer", "close", "volume", ...).
const std::vector<std::string>& capture_kit_log();
// Makes a kit operation fail from now on; last_error is what the kit reports.
void capture_fail_kit_operation(const std::string& name, int last_error = 1);
// The palette the display shows now: 768 bytes of 6-bit components.
const uint8_t* capture_palette();
