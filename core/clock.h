// The tick clock, the music and the keyboard.
//
// The music is the show's clock: its player calls on_timer_tick 100 times a
// second, locked to the sound actually played, and every scene measures its
// segments on these counters. A segment of D ticks draws while
// scene_ticks < D, then subtracts D, so overshoot carries into the next
// segment and the picture never drifts from the music.
#pragma once

#include <atomic>
#include <cstdint>

// TickClock. The counters are the only state shared with the timer and the
// keyboard: they are only ever incremented there, and the main program's
// read and its subtract of a segment's duration are atomic.
extern std::atomic<uint32_t> scene_ticks;
extern std::atomic<uint32_t> aux_ticks;
extern uint32_t ticks_per_second;  // 100, set by music_start_up

// Music state.
extern uint8_t music_volume;  // 0..63, 32 after music_start_up

// Keyboard state: one byte per set-1 scan code, 1 while held.
extern uint8_t key_down[128];
extern uint8_t last_scan_code;

// Ends a segment of `duration` ticks: scene_ticks -= duration, in one step
// that no tick can fall into, so its overshoot shortens the next segment.
void end_segment(uint32_t duration);
// Returns once scene_ticks >= ticks (the machine idles meanwhile).
void wait_for_ticks(uint32_t ticks);

// The timer callback: one tick on both counters.
void on_timer_tick();

void music_start_up();
void music_load(const char* file_name);
void music_play();  // starts the module and sets both counters to 0
void music_restart();  // the module stopped and played again from its start, both counters 0
// The shut-down steps skip what was never started; during the fatal-error
// path a failing step is passed over instead of raising a second error.
void music_stop();
void music_release();
void music_close();
void music_set_start_volume(uint8_t volume);  // 0..63: music_volume from music_start_up on (32 unless set)
void music_set_volume();  // passes music_volume to the player
void music_silence();     // the player's volume to 0; music_volume is kept

void install_keyboard();
void remove_keyboard();
// The keyboard interrupt: one scan code from the keyboard, make or break.
void keyboard_interrupt(uint8_t scan_code);
