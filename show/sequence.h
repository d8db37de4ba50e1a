// The show's running order: start-up, the loading phase, every scene in
// show order, shut-down and the closing lines. The only code that knows
// every scene; the two programs call show_main and nothing else of it.
#pragma once

#include <cstdint>

// Show ticks from the music's start to the end of the last run, as the show
// plays without keys (the capture's report lists every run's ticks).
constexpr uint32_t show_length_ticks = 38455;

// The whole show: start-up, every set-up, every run, shut-down, closing line.
void show_main();

void start_up();   // the console phase: banner, memory, video, music, keyboard
void shut_down();  // music stopped, keyboard removed, module freed, kit closed, text mode

// Closing the window or Ctrl+C: the normal shut-down and the closing line,
// then exit status 0. Returns at once when the show is already ending.
void quit_show();
