// The playback controls: seeks, starts part-way and chapters.

#include "platform/control.h"

#include <algorithm>
#include <vector>

namespace control {
namespace {

// Keeps the one playback state and moves it between playing, running ahead and unwinding. seek
// compares the wanted tick with the present one: a later tick is reached by running ahead until
// `reached` reports it. An earlier tick cannot be reached directly, so the show unwinds,
// platform_start_again puts the clock back to 0, and the run ahead starts from there.
// platform_drawing and platform_seek_ticks_left only read this state.
struct State {
  Phase phase = Phase::playing;
  uint32_t target = 0;
  uint32_t now = 0;
  std::vector<uint32_t> chapters{0};
  uint32_t show_length = 0;  // 0: unknown, seeks are not clamped
  void (*start_again_hook)() = nullptr;
};
State state;

uint32_t clamp(uint32_t tick) {
  // The last tick is one less than the length: in a show of 1000 ticks, 1200 becomes 999.
  return state.show_length && tick >= state.show_length ? state.show_length - 1 : tick;
}

}  // namespace

Phase phase() { return state.phase; }
uint32_t target() { return state.target; }
uint32_t show_length() { return state.show_length; }

bool seek(uint32_t now, uint32_t tick) {
  tick = clamp(tick);
  if (state.phase == Phase::unwinding) {
    state.target = tick;  // on its way back already: a new place to come back to
    return true;
  }
  // Running ahead, the machine's tick is short of where the viewer is.
  if (state.phase == Phase::ahead) now = state.target;
  if (tick == now) return false;
  state.target = tick;
  state.phase = tick > now ? Phase::ahead : Phase::unwinding;
  state.now = now;
  return true;
}

uint32_t target_of(Control key, uint32_t now) {
  if (state.phase != Phase::playing) now = state.target;  // keys stack on a seek under way
  const std::vector<uint32_t>& c = state.chapters;
  switch (key) {
    case Control::back:
      return now > 500 ? now - 500 : 0;
    case Control::forward:
      return clamp(now + 500);
    case Control::back_far:
      return now > 3000 ? now - 3000 : 0;
    case Control::forward_far:
      return clamp(now + 3000);
    case Control::previous: {
      // Within two seconds of a chapter's start, the one before it.
      const uint32_t from = now > 200 ? now - 200 : 0;
      // The ticks must be in rising order for this search. With chapters at 0 and 1000, tick 1150
      // looks from 950 and gives 0, while 1300 looks from 1100 and gives 1000.
      auto it = std::upper_bound(c.begin(), c.end(), from);
      return it == c.begin() ? 0 : *(it - 1);
    }
    case Control::next: {
      auto it = std::upper_bound(c.begin(), c.end(), now);
      return it == c.end() ? now : *it;
    }
    case Control::home:
      return 0;
  }
  return now;
}

void reached(uint32_t now) {
  state.now = now;
  if (state.phase == Phase::ahead && now >= state.target) state.phase = Phase::playing;
}

void set_start_again_hook(void (*hook)()) { state.start_again_hook = hook; }

}  // namespace control

Drawing platform_drawing() {
  using control::state;
  switch (state.phase) {
    case control::Phase::playing:
      return Drawing::all;
    case control::Phase::unwinding:
      return Drawing::none;
    case control::Phase::ahead:
      break;
  }
  // For a target of 1000, drawing in full starts at tick 980.
  return state.now + control::lead_ticks >= state.target ? Drawing::all : Drawing::kept;
}

uint32_t platform_seek_ticks_left() {
  using control::state;
  // The comparison keeps the unsigned difference from wrapping once the target is passed.
  return state.phase == control::Phase::ahead && state.target > state.now ? state.target - state.now : 0;
}

void platform_set_chapters(const uint32_t* ticks, size_t count, uint32_t show_length) {
  control::state.chapters.assign(ticks, ticks + count);
  if (control::state.chapters.empty()) control::state.chapters.push_back(0);
  control::state.show_length = show_length;
}

void platform_start_at(uint32_t tick) {
  // Clamped only if platform_set_chapters has already given a length.
  control::state.target = control::clamp(tick);
  control::state.now = 0;
  control::state.phase = control::state.target ? control::Phase::ahead : control::Phase::playing;
}

bool platform_start_again() {
  using control::state;
  if (state.phase != control::Phase::unwinding) return false;
  // The hook runs while the phase is still unwinding and before the tick goes back to 0.
  if (state.start_again_hook) state.start_again_hook();
  state.now = 0;
  state.phase = state.target > 0 ? control::Phase::ahead : control::Phase::playing;
  return true;
}
