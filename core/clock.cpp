// The tick clock, the music kit's operations and the keyboard handler.

#include "core/clock.h"

#include <string>

#include "core/fatal.h"
#include "platform/platform.h"

// Counts timer callbacks in two atomic counters that scenes wait on, drives the music kit, and
// turns scan codes into held-key state, volume changes and clock jumps. music_start_up, music_load
// and music_play run in that order, and each records its success in the music flags, which
// music_stop, music_release and music_close check and clear. The key handler shares the counters
// and music_volume with the music code.
std::atomic<uint32_t> scene_ticks{0};
std::atomic<uint32_t> aux_ticks{0};
uint32_t ticks_per_second = 0;

uint8_t music_volume = 0;

namespace {
uint8_t start_volume = 32;
}  // namespace

uint8_t key_down[128] = {};
uint8_t last_scan_code = 0;

namespace {

// What has been started, so that a shut-down undoes exactly that.
struct MusicState {
  bool kit_initialised = false;
  bool module_loaded = false;
  bool timer_installed = false;
  bool playing = false;
};
MusicState music;
bool keyboard_installed = false;

constexpr uint8_t scan_escape = 0x01;
constexpr uint8_t scan_keypad_minus = 0x4A;
constexpr uint8_t scan_keypad_plus = 0x4E;
constexpr uint32_t escape_jump = 1u << 24;  // +1 on each counter's top byte

// A failing shut-down step is fatal, except inside the fatal-error path.
void shut_down_step_failed(const char* message) {
  if (!fatal_error_active()) fatal_error(message);
}

}  // namespace

void on_timer_tick() {
  aux_ticks.fetch_add(1, std::memory_order_relaxed);
  scene_ticks.fetch_add(1, std::memory_order_relaxed);
}

// The count must have reached the duration first, as the subtraction is unsigned: 503 - 500 leaves
// 3 for the next segment, but 499 - 500 would wrap to 4,294,967,295.
void end_segment(uint32_t duration) { scene_ticks.fetch_sub(duration); }

void wait_for_ticks(uint32_t ticks) {
  while (scene_ticks.load() < ticks) platform_idle();
}

void music_set_start_volume(uint8_t volume) { start_volume = volume > 63 ? 63 : volume; }

void music_start_up() {
  kit_make_stdout_unbuffered();
  kit_reset_config();
  if (!kit_detect_sound_card() && !kit_interactive_setup()) {
    // Reached only when detection and setup both return false; an error code of zero is then taken
    // as the user leaving the setup.
    if (kit_last_error() != 0) fatal_error("Configuration failed.");
    fatal_error("User Exit.");
  }
  ticks_per_second = 100;
  if (!kit_init()) fatal_error("Initialization failed.");
  music.kit_initialised = true;
  music_volume = start_volume;  // sent to the player by music_play
}

void music_load(const char* file_name) {
  if (!kit_load_module(file_name)) {
    if (kit_module_too_large()) {
      const std::string message =
          std::string("Vould not load module : ") + file_name + " is larger than " PLATFORM_DATA_LIMIT_TEXT;
      fatal_error(message.c_str());
    }
    fatal_error("Vould not load module", platform_data_problem());
  }
  music.module_loaded = true;
  if (!kit_install_timer(on_timer_tick)) fatal_error("Could not initialize timer.");
  music.timer_installed = true;
}

void music_play() {
  if (!kit_play_module()) fatal_error("Could not play module.");
  music.playing = true;
  music_set_volume();
  // The timer has been installed since music_load, so ticks may already have been counted; zeroing
  // after the module starts drops them.
  scene_ticks.store(0);
  aux_ticks.store(0);
}

void music_restart() {
  if (music.playing && !kit_stop_module()) fatal_error("Could not stop module.");
  // Cleared before music_play, so a failed start leaves music_stop nothing to undo.
  music.playing = false;
  music_play();
}

void music_stop() {
  if (!music.playing) return;
  // Cleared before the call because a failure enters fatal_error, whose shut-down steps may come
  // back here; the second pass then returns at once.
  music.playing = false;
  if (!kit_stop_module()) shut_down_step_failed("Could not stop module.");
}

void music_release() {
  if (music.module_loaded) {
    music.module_loaded = false;
    if (!kit_free_module()) shut_down_step_failed("Could not free module.");
  }
  if (music.timer_installed) {
    music.timer_installed = false;
    if (!kit_remove_timer()) shut_down_step_failed("Could not remove timer.");
  }
}

void music_close() {
  if (!music.kit_initialised) return;
  music.kit_initialised = false;
  if (!kit_close()) shut_down_step_failed("Could not close Midas.");
}

void music_set_volume() { kit_set_master_volume(music_volume); }
void music_silence() { kit_set_master_volume(0); }

void install_keyboard() {
  last_scan_code = 0;
  platform_set_key_handler(keyboard_interrupt);
  keyboard_installed = true;
}

void remove_keyboard() {
  if (!keyboard_installed) return;
  platform_set_key_handler(nullptr);
  keyboard_installed = false;
}

void keyboard_interrupt(uint8_t scan_code) {
  last_scan_code = scan_code;
  // The high bit marks a release: 0x4E sets entry 78 and 0xCE (206 - 128) clears it, so the index
  // stays within 0..127.
  if (scan_code < 128)
    key_down[scan_code] = 1;
  else
    key_down[scan_code - 128] = 0;

  // These run on every event, whichever key caused it, while the key is held:
  // holding keypad "+" steps once on the press and once per repeat.
  if (key_down[scan_keypad_plus] && music_volume < 63) {
    music_volume++;
    music_set_volume();
  }
  if (key_down[scan_keypad_minus] && music_volume > 0) {
    music_volume--;
    music_set_volume();
  }
  if (key_down[scan_escape]) {
    // Each event adds 16,777,216 ticks, so wait_for_ticks(500) returns at once, and
    // end_segment(500) still leaves at least 16,776,716 to end the following segments too.
    aux_ticks.fetch_add(escape_jump);
    scene_ticks.fetch_add(escape_jump);
  }
}
