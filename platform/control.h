// The playback controls' state, shared by the machines: where a seek goes,
// whether the show is running ahead to it or falling through to start
// again, and the chapters. Each machine drives its own clock from this.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace control {

enum class Phase : uint8_t {
  playing,    // the show as it plays
  ahead,      // running ahead to target(), on the virtual clock, nothing shown
  unwinding,  // falling through to the show's end to start again
};

Phase phase();
uint32_t target();
// The show's length in ticks, as the show gave it (0 before).
uint32_t show_length();

// A seek from show tick `now` to `tick` (clamped to the show): ahead when it
// lies later, unwinding when earlier. A seek to `now` itself does nothing
// (false).
bool seek(uint32_t now, uint32_t tick);
// The show tick a control key at `now` seeks to.
uint32_t target_of(Control key, uint32_t now);

// The show tick the machine's clock has reached; running ahead ends there.
void reached(uint32_t now);

// What the machine does when the show starts again after unwinding, before
// the music starts again: Esc let go, its clock put back as the music first
// found it. The show then runs ahead to the target.
void set_start_again_hook(void (*hook)());

// Ticks before a seek's end from which every frame is drawn, so the picture
// at the target is whole.
constexpr uint32_t lead_ticks = 20;

}  // namespace control
