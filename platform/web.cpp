// The web machine: a canvas stands in for the VGA, the page's key events for
// the keyboard controller, WebAudio for the sound card, and the kit's 100 Hz
// timer follows the sound actually heard. Or, on the virtual clock, the
// capture machine's refresh-by-refresh time, in the page or under node.
//
// One thread: the page's script calls in only to queue a key or to render a
// sound buffer, and the show takes the queued keys and the due ticks at its
// next refresh or idle call, as the live machine takes SDL's events.

#include "platform/web.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control.h"
#include "platform/dac.h"
#include "platform/keymap.h"
#include "platform/module_player.h"
#include "platform/platform.h"
#include "platform/vga_timing.h"

// The page's side, in web_library.js.
extern "C" {
char* zds_web_query();          // the settings (malloc'ed)
double zds_web_now();           // milliseconds on the page's monotonic clock
void zds_web_wait_frame();      // until the next animation frame
void zds_web_yield();           // the browser's turn, back at once
void zds_web_sleep(double ms);  // the browser's turn, back after ms
void zds_web_draw(const uint8_t* rgba);
void zds_web_graphics(int on);
int zds_web_audio_open(int buffer_frames, int sample_rate);  // 1: the page plays sound
double zds_web_audio_position();                             // frames heard so far
void zds_web_audio_close();
void zds_web_audio_flush();  // the blocks the player holds dropped: silence at once
void zds_web_stop(uint32_t tick, double refresh, const uint8_t* rgba);
void zds_web_run(const char* name, int begins);
void zds_web_report(const char* line);
}

namespace {

constexpr int width = 320, height = 200;
constexpr int audio_buffer_frames = 2048;  // about 46 ms a callback
// The virtual clock gives the page its turn after this much of its own work.
constexpr double virtual_slice_ms = 16;

enum class ClockKind { audio, silent, virtual_refreshes };

// A playback control from the page: Space, a control key, or the seek bar.
struct Action {
  enum class Kind : uint8_t { pause, control, tick } kind;
  Control control;
  uint32_t tick;
};

struct Machine {
  bool configured = false;
  ClockKind clock = ClockKind::audio;
  std::vector<uint32_t> at_ticks;  // ascending
  size_t next_at = 0;
  bool close_set = false;
  uint32_t close_tick = 0;
  bool closed = false;

  // Display.
  bool graphics = false;
  uint32_t colours[256] = {};  // the DAC as the canvas's RGBA bytes
  std::vector<uint32_t> rgba = std::vector<uint32_t>(width * height);
  bool pending = false;
  bool retrace_since_present = false;

  // Keyboard.
  KeyHandler key_handler = nullptr;
  QuitHandler quit_handler = nullptr;
  std::vector<uint8_t> keys;  // scan codes queued by the page
  bool quitting = false;

  // Music kit.
  TimerCallback timer = nullptr;
  bool player_created = false;
  bool sound = false;         // the page plays the module
  bool show_started = false;  // the module has been started
  uint32_t show_ticks = 0;
  int last_error = 0;
  uint8_t volume = 0;     // the master volume the show last set
  double timer_base = 0;  // frames heard (audio) or ms (silent) when the timer went in
  uint64_t delivered = 0;
  std::vector<int16_t> audio = std::vector<int16_t>(audio_buffer_frames * module_player::channels);

  uint64_t refreshes = 0;  // (the real clocks count the ones they drew)

  // Playback controls.
  std::vector<Action> actions;  // queued by the page, taken with the keys
  bool shift_left = false, shift_right = false, space_down = false;
  bool paused = false;
  bool held = false;             // the real clocks: the sound silent, the ticks held
  uint64_t rendered_frames = 0;  // the sound's frames handed to the page
  uint64_t ahead_refreshes = 0;  // the real clocks' clock of running ahead
  bool music_has_played = false;
  uint64_t play_refreshes = 0;  // the virtual clock as the music first found it
  bool play_retrace_since_present = false;
  uint32_t seek_from = 0;
  double seek_started = 0;

  // Virtual clock.
  double slice_start = 0;
  double started = 0;
  double away_ms = 0;  // time spent in the page's turns and at stops
};

Machine& m() {
  static Machine machine;
  return machine;
}

[[noreturn]] void bad_setting(const std::string& what) {
  std::fprintf(stderr, "zds: bad page setting %s (clock=audio|silent|virtual, at=T1,T2,..., close=T)\n",
               what.c_str());
  std::exit(2);
}

bool parse_tick(std::string_view text, uint32_t& out) {
  if (text.empty() || text.size() > 9) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + uint32_t(c - '0');
  }
  return true;
}

// The query's settings, once, before the show asks the machine anything.
void configure() {
  Machine& s = m();
  if (s.configured) return;
  s.configured = true;
  kit_make_stdout_unbuffered();
  char* raw = zds_web_query();
  const std::string query = raw ? raw : "";
  std::free(raw);
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (key == "clock") {
      if (value == "audio")
        s.clock = ClockKind::audio;
      else if (value == "silent")
        s.clock = ClockKind::silent;
      else if (value == "virtual")
        s.clock = ClockKind::virtual_refreshes;
      else
        bad_setting(item);
    } else if (key == "at") {
      size_t from = 0;
      while (from <= value.size()) {
        size_t comma = value.find(',', from);
        if (comma == std::string::npos) comma = value.size();
        uint32_t tick;
        if (!parse_tick(std::string_view(value).substr(from, comma - from), tick)) bad_setting(item);
        s.at_ticks.push_back(tick);
        from = comma + 1;
      }
      std::sort(s.at_ticks.begin(), s.at_ticks.end());
    } else if (key == "close") {
      if (!parse_tick(value, s.close_tick)) bad_setting(item);
      s.close_set = true;
    } else {
      bad_setting(item);
    }
  }
  if (!s.at_ticks.empty() && s.clock != ClockKind::virtual_refreshes)
    bad_setting("at= without clock=virtual");
  s.started = s.slice_start = zds_web_now();
}

bool virtual_clock() {
  configure();
  return m().clock == ClockKind::virtual_refreshes;
}

// The screen memory through the DAC.
const uint8_t* picture() {
  Machine& s = m();
  const uint8_t* src = vga_memory();
  for (int i = 0; i < width * height; ++i) s.rgba[i] = s.colours[src[i]];
  return reinterpret_cast<const uint8_t*>(s.rgba.data());
}

void quit() {
  Machine& s = m();
  if (s.quitting) return;
  s.quitting = true;
  if (s.quit_handler) s.quit_handler();  // returns only when the show is already ending
}

// The keys the page queued, byte by byte, to the show's keyboard handler.
void apply(const Action& action);

void deliver_keys() {
  Machine& s = m();
  if (!s.actions.empty()) {
    std::vector<Action> actions;
    actions.swap(s.actions);
    for (const Action& a : actions) apply(a);
  }
  if (s.keys.empty()) return;
  std::vector<uint8_t> keys;
  keys.swap(s.keys);
  for (uint8_t code : keys)
    if (s.key_handler) s.key_handler(code);
}

// ---------------------------------------------------------------- playback controls

// The real clocks' ticks held (the sound plays silence) or let go: the ticks
// go on from where they stood, the sound's from the first frame of music
// rendered after the hold, so that they stay with the music heard.
void hold(bool on) {
  Machine& s = m();
  if (s.clock == ClockKind::virtual_refreshes || s.held == on) return;
  s.held = on;
  if (on) {
    if (s.sound) zds_web_audio_flush();
    return;
  }
  const double per_tick = s.sound ? module_player::frames_per_tick : 10.0;
  s.timer_base = (s.sound ? double(s.rendered_frames) : zds_web_now()) - double(s.delivered) * per_tick;
}

void send_keys(const keymap::ScanSequence& sequence) {
  Machine& s = m();
  for (uint8_t i = 0; i < sequence.length && s.key_handler; ++i) s.key_handler(sequence.bytes[i]);
}

// A control at the show's tick now. The loading phase plays as ever.
void apply(const Action& action) {
  Machine& s = m();
  if (!s.show_started || s.quitting) return;
  if (action.kind == Action::Kind::pause) {
    if (control::phase() == control::Phase::playing) s.paused = !s.paused;
  } else {
    const uint32_t now = s.show_ticks;
    const uint32_t tick =
        action.kind == Action::Kind::tick ? action.tick : control::target_of(action.control, now);
    s.paused = false;
    if (control::seek(now, tick)) {
      s.seek_from = now;
      s.seek_started = zds_web_now();
    }
  }
  hold(s.paused || control::phase() != control::Phase::playing);
}

// A seek (or a start part-way) has landed: the stops go on from its tick
// (those it passes over are not made, those it goes back over are made
// again), and what it cost is reported.
void landed() {
  Machine& s = m();
  const uint32_t tick = control::target();
  s.next_at = size_t(std::lower_bound(s.at_ticks.begin(), s.at_ticks.end(), tick) - s.at_ticks.begin());
  char line[128];
  std::snprintf(line, sizeof line, "seek from tick %u to tick %u took %.1f ms", s.seek_from, tick,
                zds_web_now() - s.seek_started);
  zds_web_report(line);
  if (s.sound) module_player::skip_to(int64_t(tick) * module_player::frames_per_tick);
  hold(s.paused);
}

// After a refresh's ticks: Esc held while the show falls through to its end
// to start again; the music, unheard, kept up with a run ahead.
void follow_controls() {
  Machine& s = m();
  if (!s.show_started) return;
  const control::Phase phase = control::phase();
  if (phase == control::Phase::unwinding) {
    send_keys(keymap::make_code(SDL_SCANCODE_ESCAPE));
    return;
  }
  control::reached(s.show_ticks);
  if (phase != control::Phase::ahead) return;
  if (s.sound)
    module_player::skip_to(int64_t(std::min(s.show_ticks, control::target())) *
                           module_player::frames_per_tick);
  if (control::phase() == control::Phase::playing) landed();
}

// The show starts again after a seek back: Esc let go, and on the virtual
// clock the refreshes as the music first found them, so that every frame
// falls at the refresh it fell at then.
void start_again() {
  Machine& s = m();
  send_keys(keymap::break_code(SDL_SCANCODE_ESCAPE));
  s.ahead_refreshes = 0;
  if (s.clock == ClockKind::virtual_refreshes) {
    s.refreshes = s.play_refreshes;
    s.retrace_since_present = s.play_retrace_since_present;
  }
  if (control::target() == 0) landed();  // a seek to the start lands here: nothing to run ahead
}

// ---------------------------------------------------------------- the virtual clock

void virtual_tick() {
  Machine& s = m();
  if (!s.timer) return;
  if (s.show_started) s.show_ticks++;
  s.timer();
}

// The page's turn now and then: the show itself never waits here.
void virtual_give_turn() {
  Machine& s = m();
  const double now = zds_web_now();
  if (now - s.slice_start < virtual_slice_ms) return;
  if (s.graphics && control::phase() == control::Phase::playing) zds_web_draw(picture());
  zds_web_yield();
  s.slice_start = zds_web_now();
  s.away_ms += s.slice_start - now;
}

// One refresh: the ticks before it, the stops it reaches, then the close.
void virtual_refresh() {
  Machine& s = m();
  // Paused, no time passes: the picture holds until the page's next key.
  if (s.paused && s.graphics) zds_web_draw(picture());
  while (s.paused && !s.quitting) {
    zds_web_wait_frame();
    deliver_keys();
  }
  const uint64_t before = ticks_at_refresh(s.refreshes);
  s.refreshes++;
  const uint64_t after = ticks_at_refresh(s.refreshes);
  for (uint64_t t = before; t < after; ++t) virtual_tick();
  follow_controls();
  while (s.show_started && control::phase() == control::Phase::playing && s.next_at < s.at_ticks.size() &&
         s.at_ticks[s.next_at] <= s.show_ticks) {
    const uint32_t tick = s.at_ticks[s.next_at++];
    const double before_stop = zds_web_now();
    char line[128];
    std::snprintf(line, sizeof line, "stop at tick %u: refresh %llu, %.1f ms of show work", tick,
                  (unsigned long long)s.refreshes, before_stop - s.started - s.away_ms);
    zds_web_report(line);
    zds_web_stop(tick, double(s.refreshes), picture());
    s.away_ms += zds_web_now() - before_stop;
  }
  deliver_keys();
  if (s.show_started && s.close_set && !s.closed && s.show_ticks >= s.close_tick) {
    s.closed = true;
    quit();
  }
  virtual_give_turn();
}

// ---------------------------------------------------------------- the real clocks

// The ticks due by the sound heard (or, silent, by the page's clock) since
// the timer went in, each one a call of the timer.
void deliver_ticks() {
  Machine& s = m();
  if (!s.timer || s.held) return;
  const double elapsed = s.sound ? zds_web_audio_position() - s.timer_base : zds_web_now() - s.timer_base;
  const double per_tick = s.sound ? module_player::frames_per_tick : 10.0;
  while (elapsed >= double(s.delivered + 1) * per_tick) {
    s.delivered++;
    if (s.show_started) s.show_ticks++;
    s.timer();
    if (!s.timer) return;  // removed by a shut-down inside the callback
  }
}

void pump() {
  deliver_keys();
  deliver_ticks();
  Machine& s = m();
  if (s.show_started && s.close_set && !s.closed && s.show_ticks >= s.close_tick) {
    s.closed = true;
    quit();
  }
}

// One refresh of running ahead, on the virtual refresh clock, nothing shown;
// the page gets its turn now and then.
void run_ahead_refresh() {
  Machine& s = m();
  const uint64_t before = ticks_at_refresh(s.ahead_refreshes++);
  const uint64_t after = ticks_at_refresh(s.ahead_refreshes);
  for (uint64_t t = before; t < after && s.timer; ++t) {
    if (s.show_started) s.show_ticks++;
    s.timer();
  }
  follow_controls();
  const double now = zds_web_now();
  if (now - s.slice_start >= virtual_slice_ms) {
    zds_web_yield();
    s.slice_start = zds_web_now();
  }
  deliver_keys();
}

void refresh();

// The controls' part of every refresh on the real clocks: true when it took
// the refresh's place (running ahead). Paused, it returns only once the
// pause ends; the page keeps its picture and answers meanwhile.
bool controlled() {
  Machine& s = m();
  if (s.paused) {
    if (s.graphics) zds_web_draw(picture());
    while (s.paused && !s.quitting) {
      zds_web_wait_frame();
      pump();
    }
  }
  if (!s.show_started || control::phase() == control::Phase::playing) return false;
  run_ahead_refresh();
  return true;
}

// One refresh showing the screen memory and the DAC as they are now: drawn
// into the canvas, which the browser shows at its next frame.
void refresh() {
  Machine& s = m();
  if (s.graphics) zds_web_draw(picture());
  zds_web_wait_frame();
  s.refreshes++;
  s.pending = false;
}

}  // namespace

// ---------------------------------------------------------------- the page's calls

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key(const char* code, int down);
EMSCRIPTEN_KEEPALIVE const int16_t* web_render_audio(int frames);
EMSCRIPTEN_KEEPALIVE uint32_t web_show_tick() { return m().show_ticks; }
EMSCRIPTEN_KEEPALIVE uint32_t web_refreshes() { return uint32_t(m().refreshes); }
EMSCRIPTEN_KEEPALIVE uint32_t web_volume() { return m().volume; }
EMSCRIPTEN_KEEPALIVE void web_seek(uint32_t tick) { m().actions.push_back({Action::Kind::tick, {}, tick}); }
EMSCRIPTEN_KEEPALIVE void web_pause() { m().actions.push_back({Action::Kind::pause, {}, 0}); }
EMSCRIPTEN_KEEPALIVE int web_paused() { return m().paused ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE uint32_t web_seek_target() {
  return m().show_started && control::phase() != control::Phase::playing ? control::target() + 1 : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t web_show_length() { return control::show_length(); }

}  // extern "C"

namespace {

// KeyboardEvent.code names the key's position, as SDL's scan codes do.
struct PageKey {
  const char* code;
  SDL_Scancode key;
};
constexpr PageKey page_keys[] = {
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Digit1", SDL_SCANCODE_1},
    {"Digit2", SDL_SCANCODE_2},
    {"Digit3", SDL_SCANCODE_3},
    {"Digit4", SDL_SCANCODE_4},
    {"Digit5", SDL_SCANCODE_5},
    {"Digit6", SDL_SCANCODE_6},
    {"Digit7", SDL_SCANCODE_7},
    {"Digit8", SDL_SCANCODE_8},
    {"Digit9", SDL_SCANCODE_9},
    {"Digit0", SDL_SCANCODE_0},
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Tab", SDL_SCANCODE_TAB},
    {"KeyQ", SDL_SCANCODE_Q},
    {"KeyW", SDL_SCANCODE_W},
    {"KeyE", SDL_SCANCODE_E},
    {"KeyR", SDL_SCANCODE_R},
    {"KeyT", SDL_SCANCODE_T},
    {"KeyY", SDL_SCANCODE_Y},
    {"KeyU", SDL_SCANCODE_U},
    {"KeyI", SDL_SCANCODE_I},
    {"KeyO", SDL_SCANCODE_O},
    {"KeyP", SDL_SCANCODE_P},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {"Enter", SDL_SCANCODE_RETURN},
    {"ControlLeft", SDL_SCANCODE_LCTRL},
    {"KeyA", SDL_SCANCODE_A},
    {"KeyS", SDL_SCANCODE_S},
    {"KeyD", SDL_SCANCODE_D},
    {"KeyF", SDL_SCANCODE_F},
    {"KeyG", SDL_SCANCODE_G},
    {"KeyH", SDL_SCANCODE_H},
    {"KeyJ", SDL_SCANCODE_J},
    {"KeyK", SDL_SCANCODE_K},
    {"KeyL", SDL_SCANCODE_L},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backquote", SDL_SCANCODE_GRAVE},
    {"ShiftLeft", SDL_SCANCODE_LSHIFT},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"KeyZ", SDL_SCANCODE_Z},
    {"KeyX", SDL_SCANCODE_X},
    {"KeyC", SDL_SCANCODE_C},
    {"KeyV", SDL_SCANCODE_V},
    {"KeyB", SDL_SCANCODE_B},
    {"KeyN", SDL_SCANCODE_N},
    {"KeyM", SDL_SCANCODE_M},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
    {"ShiftRight", SDL_SCANCODE_RSHIFT},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
    {"AltLeft", SDL_SCANCODE_LALT},
    {"Space", SDL_SCANCODE_SPACE},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK},
    {"F1", SDL_SCANCODE_F1},
    {"F2", SDL_SCANCODE_F2},
    {"F3", SDL_SCANCODE_F3},
    {"F4", SDL_SCANCODE_F4},
    {"F5", SDL_SCANCODE_F5},
    {"F6", SDL_SCANCODE_F6},
    {"F7", SDL_SCANCODE_F7},
    {"F8", SDL_SCANCODE_F8},
    {"F9", SDL_SCANCODE_F9},
    {"F10", SDL_SCANCODE_F10},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK},
    {"Numpad7", SDL_SCANCODE_KP_7},
    {"Numpad8", SDL_SCANCODE_KP_8},
    {"Numpad9", SDL_SCANCODE_KP_9},
    {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"Numpad4", SDL_SCANCODE_KP_4},
    {"Numpad5", SDL_SCANCODE_KP_5},
    {"Numpad6", SDL_SCANCODE_KP_6},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
    {"Numpad1", SDL_SCANCODE_KP_1},
    {"Numpad2", SDL_SCANCODE_KP_2},
    {"Numpad3", SDL_SCANCODE_KP_3},
    {"Numpad0", SDL_SCANCODE_KP_0},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
    {"F11", SDL_SCANCODE_F11},
    {"F12", SDL_SCANCODE_F12},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"ControlRight", SDL_SCANCODE_RCTRL},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"AltRight", SDL_SCANCODE_RALT},
    {"Home", SDL_SCANCODE_HOME},
    {"ArrowUp", SDL_SCANCODE_UP},
    {"PageUp", SDL_SCANCODE_PAGEUP},
    {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"End", SDL_SCANCODE_END},
    {"ArrowDown", SDL_SCANCODE_DOWN},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"Insert", SDL_SCANCODE_INSERT},
    {"Delete", SDL_SCANCODE_DELETE},
};

}  // namespace

void web_key(const char* code, int down) {
  if (!code) return;
  for (const PageKey& k : page_keys) {
    if (std::strcmp(code, k.code) != 0) continue;
    Machine& s = m();
    // The controls, on keys the show leaves unused; the show hears them as ever.
    if (k.key == SDL_SCANCODE_LSHIFT) s.shift_left = down;
    if (k.key == SDL_SCANCODE_RSHIFT) s.shift_right = down;
    Control control;
    if (k.key == SDL_SCANCODE_SPACE) {
      if (down && !s.space_down) s.actions.push_back({Action::Kind::pause, {}, 0});
      s.space_down = down;
    } else if (down && keymap::control_key(k.key, s.shift_left || s.shift_right, control)) {
      s.actions.push_back({Action::Kind::control, control, 0});
    }
    const keymap::ScanSequence bytes = down ? keymap::make_code(k.key) : keymap::break_code(k.key);
    s.keys.insert(s.keys.end(), bytes.bytes, bytes.bytes + bytes.length);
    return;
  }
}

const int16_t* web_render_audio(int frames) {
  Machine& s = m();
  frames = std::min(std::max(frames, 0), audio_buffer_frames);
  s.rendered_frames += uint64_t(frames);
  if (s.player_created && !s.held)
    module_player::render(s.audio.data(), frames);
  else
    std::memset(s.audio.data(), 0, s.audio.size() * sizeof(int16_t));
  return s.audio.data();
}

// ---------------------------------------------------------------- display

void platform_display_graphics(bool on) {
  Machine& s = m();
  s.graphics = on;
  s.pending = on;
  s.retrace_since_present = false;
  zds_web_graphics(on ? 1 : 0);
}

bool platform_display_available(std::string&) { return true; }  // the page has its canvas

void platform_set_palette(const uint8_t* palette768) {
  Machine& s = m();
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = palette768 + i * 3;
    s.colours[i] = 0xFF000000u | uint32_t(dac_to_8bit(c[2])) << 16 | uint32_t(dac_to_8bit(c[1])) << 8 |
                   dac_to_8bit(c[0]);
  }
  s.pending = true;
}

// The bookkeeping of the other machines: a frame presented right after a
// retrace wait is only marked pending (the show was just told "the refresh
// is now"); the next retrace wait, idle call or present shows it.
void platform_frame_presented() {
  Machine& s = m();
  if (virtual_clock()) {
    if (!s.retrace_since_present) virtual_refresh();
    s.retrace_since_present = false;
    return;
  }
  if (controlled()) return;
  pump();
  if (s.retrace_since_present) {
    s.retrace_since_present = false;
    s.pending = true;
    return;
  }
  refresh();
}

void platform_wait_retrace() {
  Machine& s = m();
  if (virtual_clock()) {
    virtual_refresh();
  } else {
    if (controlled()) return;
    pump();
    refresh();
  }
  s.retrace_since_present = true;
}

void platform_idle() {
  Machine& s = m();
  if (virtual_clock()) {
    virtual_refresh();
    return;
  }
  if (controlled()) return;
  pump();
  if (s.pending && s.graphics)
    refresh();
  else
    zds_web_sleep(1);
}

void platform_set_options(const PlatformOptions&) {  // the page's settings instead
  configure();
  control::set_start_again_hook(start_again);
}

void platform_set_key_handler(KeyHandler handler) { m().key_handler = handler; }
void platform_set_quit_handler(QuitHandler handler) { m().quit_handler = handler; }
void platform_set_fatal_handler(FatalHandler) {}  // the canvas cannot fail to open

// ---------------------------------------------------------------- music kit

// The page takes the console byte by byte (not as a terminal, which a C
// library buffers by lines), so the show's lines come unbuffered from the
// first on, in order with the error stream.
void kit_make_stdout_unbuffered() {
  std::fflush(stdout);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}
void kit_reset_config() { m().last_error = 0; }

bool kit_detect_sound_card() {
  Machine& s = m();
  configure();
  if (s.clock != ClockKind::audio) return false;
  s.sound = zds_web_audio_open(audio_buffer_frames, module_player::sample_rate) != 0;
  return s.sound;
}

bool kit_interactive_setup() {
  if (m().clock == ClockKind::audio)
    std::fputs("This page cannot play sound: the show plays silently, on its own clock.\n", stderr);
  return true;
}

int kit_last_error() { return m().last_error; }

bool kit_init() {
  Machine& s = m();
  if (!module_player::create()) {
    s.last_error = 1;
    return false;
  }
  s.player_created = true;
  return true;
}

bool kit_load_module(const char* dos_name) {
  std::string path;
  if (platform_resolve_data_name(dos_name, path) && module_player::load(path)) return true;
  m().last_error = 2;
  return false;
}

bool kit_install_timer(TimerCallback callback) {
  Machine& s = m();
  if (!callback || s.timer) {
    s.last_error = 3;
    return false;
  }
  s.timer = callback;
  s.delivered = 0;
  if (!virtual_clock()) s.timer_base = s.sound ? zds_web_audio_position() : zds_web_now();
  return true;
}

bool kit_play_module() {
  Machine& s = m();
  if (!module_player::start()) {
    s.last_error = 4;
    return false;
  }
  s.show_started = true;
  s.show_ticks = 0;
  if (!s.music_has_played) {
    s.music_has_played = true;
    s.play_refreshes = s.refreshes;
    s.play_retrace_since_present = s.retrace_since_present;
    s.seek_started = zds_web_now();  // a start part-way's cost from here
  }
  hold(s.paused || control::phase() != control::Phase::playing);
  return true;
}

void kit_set_master_volume(uint8_t volume) {
  m().volume = volume;
  module_player::set_volume(volume);
}

bool kit_stop_module() {
  Machine& s = m();
  s.show_started = false;
  if (module_player::stop()) return true;
  s.last_error = 5;
  return false;
}

bool kit_free_module() {
  if (module_player::release()) return true;
  m().last_error = 6;
  return false;
}

bool kit_remove_timer() {
  Machine& s = m();
  if (!s.timer) {
    s.last_error = 7;
    return false;
  }
  s.timer = nullptr;
  return true;
}

bool kit_close() {
  Machine& s = m();
  s.timer = nullptr;
  if (s.sound) zds_web_audio_close();
  s.sound = false;
  if (s.player_created) module_player::destroy();
  s.player_created = false;
  return true;
}

// ---------------------------------------------------------------- show events

void platform_loading_finished() {}

void platform_run_begin(const char* name) { zds_web_run(name, 1); }

void platform_run_end(const char* name) {
  Machine& s = m();
  zds_web_run(name, 0);
  if (s.clock != ClockKind::virtual_refreshes) return;
  char line[160];
  std::snprintf(line, sizeof line, "run %s ends at tick %u, refresh %llu", name, s.show_ticks,
                (unsigned long long)s.refreshes);
  zds_web_report(line);
}
