// The live machine's pure pieces: where the picture goes in the window, the
// played-sound clock that drives the 100 Hz timer, and the scan codes.

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "platform/audio_clock.h"
#include "platform/control.h"
#include "platform/display_layout.h"
#include "platform/keymap.h"

namespace {

// ---------------------------------------------------------------- window layout

using display_layout::fit;
using display_layout::Layout;

struct LayoutCase {
  int width, height;
  Layout expected;
};

TEST(DisplayLayout, FourThreeLetterboxAtTheLargestWholeScale) {
  const LayoutCase cases[] = {
      {1920, 1080, {{240, 0, 1440, 1080}, 4}},
      {1280, 720, {{160, 0, 960, 720}, 3}},
      {1024, 768, {{0, 0, 1024, 768}, 3}},
      {3840, 2160, {{480, 0, 2880, 2160}, 9}},
      {640, 480, {{0, 0, 640, 480}, 2}},
      {960, 720, {{0, 0, 960, 720}, 3}},
      {1366, 768, {{171, 0, 1024, 768}, 3}},   // 4h / 3 rounded
      {200, 100, {{33, 0, 133, 100}, 1}},      // smaller than the picture: still k = 1
      {5000, 600, {{2100, 0, 800, 600}, 2}},   // very wide
      {640, 2000, {{0, 760, 640, 480}, 2}},    // very tall
      {1000, 1000, {{0, 125, 1000, 750}, 3}},  // 3w / 4 rounded
      {0, 720, {{0, 0, 0, 0}, 1}},
  };
  for (const LayoutCase& c : cases)
    EXPECT_EQ(fit(c.width, c.height), c.expected) << c.width << " x " << c.height;
}

TEST(DisplayLayout, EverySizeIsCentredInsideTheOutputAndFillsOneSide) {
  for (int width = 1; width <= 2000; width += 7) {
    for (int height = 1; height <= 2000; height += 11) {
      Layout l = fit(width, height);
      const auto& r = l.destination;
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= width && r.y + r.h <= height);
      ASSERT_LE(std::abs((width - r.w) - 2 * r.x), 1);
      ASSERT_LE(std::abs((height - r.h) - 2 * r.y), 1);
      ASSERT_TRUE(r.w == width || r.h == height);
      ASSERT_LE(std::abs(3 * r.w - 4 * r.h), 3);  // 4:3 to the nearest pixel
      bool next_fits = 320 * (l.scale + 1) <= r.w && 200 * (l.scale + 1) <= r.h;
      ASSERT_FALSE(next_fits);
      ASSERT_TRUE(l.scale == 1 || (320 * l.scale <= r.w && 200 * l.scale <= r.h));
    }
  }
}

// ---------------------------------------------------------------- audio clock

constexpr int rate = 44100;
constexpr int64_t buffer = 512;    // frames per device callback
constexpr int64_t latency = 1024;  // the device buffer and the one being filled
constexpr int64_t ns = 1'000'000'000;

struct Callback {
  int64_t when;
  int64_t frames;
};

// Callback k is due when the device has played k buffers since the first.
int64_t due(int64_t k) { return (k * buffer * ns + rate / 2) / rate; }

// Where a device that calls back exactly on time is heard at `t`.
int64_t ideal_position(int64_t t) { return std::max<int64_t>(0, t * rate / ns - latency); }

struct Scenario {
  const char* name;
  std::vector<Callback> callbacks;
  int64_t tolerance;  // frames the position may stray from the ideal at any whole second
};

constexpr int64_t run_seconds = 60;
constexpr int64_t callbacks_per_run = run_seconds * rate / buffer;

std::vector<Scenario> scenarios() {
  std::vector<Scenario> list;

  Scenario steady{"steady", {}, 1};
  for (int64_t k = 0; k < callbacks_per_run; ++k) steady.callbacks.push_back({due(k), buffer});
  list.push_back(steady);

  // Up to 2 ms early or late, as a busy desktop schedules the audio thread.
  Scenario jittered{"jittered", {}, 2 * rate / 1000 + 2};
  uint64_t seed = 1997;
  for (int64_t k = 0; k < callbacks_per_run; ++k) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    int64_t jitter = int64_t((seed >> 33) % 4'000'001) - 2'000'000;
    jittered.callbacks.push_back({std::max<int64_t>(0, due(k) + jitter), buffer});
  }
  list.push_back(jittered);

  // Two buffers at a time, as some sound servers ask: a buffer further ahead.
  Scenario paired{"paired", {}, buffer + 1};
  for (int64_t k = 0; k < callbacks_per_run; ++k)
    paired.callbacks.push_back({k % 2 ? due(k - 1) + 200'000 : due(k), buffer});
  list.push_back(paired);

  // Callbacks 100 to 108 held up (about 93 ms), then all at once.
  Scenario stalled{"stalled", {}, 1};
  for (int64_t k = 0; k < callbacks_per_run; ++k) {
    int64_t when = k >= 100 && k <= 108 ? due(108) + (k - 100) * 100'000 : due(k);
    stalled.callbacks.push_back({when, buffer});
  }
  list.push_back(stalled);
  return list;
}

// Feeds the callbacks to the clock in time order and asks for the position
// every `step` ns from 0 to `end`.
template <class Look>
void play(const std::vector<Callback>& callbacks, int64_t step, int64_t end, AudioClock& clock, Look look) {
  size_t next = 0;
  for (int64_t t = 0; t <= end; t += step) {
    while (next < callbacks.size() && callbacks[next].when <= t) {
      clock.rendered(callbacks[next].frames, callbacks[next].when);
      ++next;
    }
    look(t, clock.position(t));
  }
}

TEST(AudioClock, FollowsThePlayedSoundNeverAheadNeverBack) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    AudioClock clock(rate, latency);
    int64_t last = 0;
    int64_t worst_drift = 0;
    play(s.callbacks, 100'000, (run_seconds + 1) * ns, clock, [&](int64_t t, int64_t position) {
      ASSERT_GE(position, last) << "at " << t;
      ASSERT_LE(position, clock.frames_rendered()) << "at " << t;
      last = position;
      if (t % ns == 0 && t <= run_seconds * ns)
        worst_drift = std::max(worst_drift, std::abs(position - ideal_position(t)));
    });
    // 100 ticks of 441 frames to every 44,100 frames played, all the way.
    EXPECT_LE(worst_drift, s.tolerance);
    // And once the sound has run out, everything rendered has been heard.
    EXPECT_EQ(last, callbacks_per_run * buffer);
  }
}

TEST(AudioClock, TicksComeEvenlyBetweenCallbacks) {
  AudioClock clock(rate, latency);
  std::vector<int64_t> tick_times;
  play(scenarios()[0].callbacks, 10'000, 2 * ns, clock, [&](int64_t t, int64_t position) {
    if (position / 441 > int64_t(tick_times.size())) tick_times.push_back(t);
  });
  ASSERT_GT(tick_times.size(), 150u);
  for (size_t i = 1; i < tick_times.size(); ++i)
    ASSERT_NEAR(double(tick_times[i] - tick_times[i - 1]), 10e6, 50e3) << "tick " << i;
}

TEST(AudioClock, StallHoldsAtTheRenderedSoundThenCatchesUp) {
  const Scenario s = scenarios()[3];
  AudioClock clock(rate, latency);
  play(s.callbacks, 100'000, due(120), clock, [&](int64_t t, int64_t position) {
    if (t >= due(103) && t < due(108)) {
      ASSERT_EQ(position, 100 * buffer) << "at " << t;
    }
    if (t >= due(110)) {
      ASSERT_NEAR(double(position), double(ideal_position(t)), 1.0) << "at " << t;
    }
  });
}

TEST(AudioClock, PredictsWhenAFrameIsReached) {
  AudioClock clock(rate, latency);
  EXPECT_EQ(clock.time_of(1), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(clock.position(5 * ns), 0);

  const int64_t start = 5 * ns;
  clock.rendered(buffer, start);
  clock.rendered(buffer, start);  // the first two buffers at once: heard from frame 0
  for (int64_t frame = 1; frame <= 2 * buffer; frame += 37) {
    int64_t t = clock.time_of(frame);
    ASSERT_LT(clock.position(t - 1), frame);
    ASSERT_EQ(clock.position(t), frame);
  }
  EXPECT_EQ(clock.time_of(1), std::numeric_limits<int64_t>::min());
}

// ---------------------------------------------------------------- scan codes

struct KeyCase {
  SDL_Scancode key;
  keymap::ScanSequence make, release;
};

TEST(Keymap, SetOneCodesAsTheKeyboardSendsThem) {
  const KeyCase cases[] = {
      {SDL_SCANCODE_ESCAPE, {{0x01}, 1}, {{0x81}, 1}},
      {SDL_SCANCODE_KP_PLUS, {{0x4E}, 1}, {{0xCE}, 1}},
      {SDL_SCANCODE_KP_MINUS, {{0x4A}, 1}, {{0xCA}, 1}},
      {SDL_SCANCODE_MINUS, {{0x0C}, 1}, {{0x8C}, 1}},
      {SDL_SCANCODE_EQUALS, {{0x0D}, 1}, {{0x8D}, 1}},
      {SDL_SCANCODE_A, {{0x1E}, 1}, {{0x9E}, 1}},
      {SDL_SCANCODE_F12, {{0x58}, 1}, {{0xD8}, 1}},
      {SDL_SCANCODE_UP, {{0xE0, 0x48}, 2}, {{0xE0, 0xC8}, 2}},
      {SDL_SCANCODE_KP_ENTER, {{0xE0, 0x1C}, 2}, {{0xE0, 0x9C}, 2}},
      {SDL_SCANCODE_RCTRL, {{0xE0, 0x1D}, 2}, {{0xE0, 0x9D}, 2}},
      {SDL_SCANCODE_F13, {}, {}},  // not on a PC keyboard: nothing
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    EXPECT_EQ(keymap::make_code(c.key), c.make);
    EXPECT_EQ(keymap::break_code(c.key), c.release);
  }
}

TEST(Keymap, NoTwoKeysSendTheSameCode) {
  std::set<std::vector<uint8_t>> seen;
  int keys = 0;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    keymap::ScanSequence make = keymap::make_code(SDL_Scancode(k));
    if (make.length == 0) continue;
    ++keys;
    EXPECT_LT(make.bytes[make.length - 1], 0x80) << "scan code " << k;
    EXPECT_TRUE(seen.insert({make.bytes, make.bytes + make.length}).second) << "scan code " << k;
  }
  EXPECT_EQ(keys, 83 + 2 + 14);  // the XT's 83 keys, F11 and F12, and 14 behind 0xE0
}

// ---------------------------------------------------------------- playback controls

// Where each control key goes from a tick, with chapters at 0, 2000 and
// 5000 in a show of 9000 ticks: clamped to the show, and a chapter key
// within two seconds of a chapter's start goes to the one before.
TEST(Control, KeysSeekByTimeAndByChapterWithinTheShow) {
  const uint32_t chapters[] = {0, 2000, 5000};
  platform_set_chapters(chapters, 3, 9000);
  struct Case {
    Control key;
    uint32_t from, to;
  };
  const Case cases[] = {
      {Control::back, 3000, 2500},        {Control::back, 300, 0},
      {Control::forward, 3000, 3500},     {Control::forward, 8800, 8999},
      {Control::back_far, 4000, 1000},    {Control::back_far, 2999, 0},
      {Control::forward_far, 1000, 4000}, {Control::forward_far, 7000, 8999},
      {Control::previous, 4000, 2000},    {Control::previous, 2150, 0},
      {Control::previous, 2250, 2000},    {Control::previous, 100, 0},
      {Control::next, 0, 2000},           {Control::next, 2000, 5000},
      {Control::next, 6000, 6000},        {Control::home, 7000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(control::target_of(c.key, c.from), c.to) << "key " << int(c.key) << " from " << c.from;
}

// A seek forward runs ahead until its tick, drawing everything only for the
// last few ticks; a seek back falls through (drawing nothing) and starts again.
TEST(Control, SeeksRunAheadOrStartAgain) {
  const uint32_t chapters[] = {0};
  platform_set_chapters(chapters, 1, 9000);
  EXPECT_FALSE(control::seek(3000, 3000));
  ASSERT_TRUE(control::seek(3000, 3500));
  EXPECT_EQ(platform_drawing(), Drawing::kept);
  EXPECT_EQ(platform_seek_ticks_left(), 500u);
  control::reached(3500 - control::lead_ticks);
  EXPECT_EQ(platform_drawing(), Drawing::all);
  EXPECT_FALSE(platform_start_again());
  control::reached(3500);
  EXPECT_EQ(control::phase(), control::Phase::playing);
  EXPECT_EQ(platform_seek_ticks_left(), 0u);

  ASSERT_TRUE(control::seek(3600, 1200));
  EXPECT_EQ(platform_drawing(), Drawing::none);
  EXPECT_TRUE(platform_start_again());
  EXPECT_EQ(control::phase(), control::Phase::ahead);
  control::reached(1200);
  EXPECT_EQ(control::phase(), control::Phase::playing);
}

TEST(Keymap, ControlsOnTheKeysTheShowLeavesUnused) {
  struct Case {
    SDL_Scancode key;
    bool shift;
    Control control;
  };
  const Case cases[] = {
      {SDL_SCANCODE_LEFT, false, Control::back},       {SDL_SCANCODE_LEFT, true, Control::back_far},
      {SDL_SCANCODE_RIGHT, false, Control::forward},   {SDL_SCANCODE_RIGHT, true, Control::forward_far},
      {SDL_SCANCODE_PAGEUP, false, Control::previous}, {SDL_SCANCODE_LEFTBRACKET, false, Control::previous},
      {SDL_SCANCODE_PAGEDOWN, false, Control::next},   {SDL_SCANCODE_RIGHTBRACKET, false, Control::next},
      {SDL_SCANCODE_HOME, false, Control::home},
  };
  for (const Case& c : cases) {
    Control got{};
    EXPECT_TRUE(keymap::control_key(c.key, c.shift, got)) << c.key;
    EXPECT_EQ(got, c.control) << c.key;
  }
  Control got{};
  for (SDL_Scancode key :
       {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_SPACE})
    EXPECT_FALSE(keymap::control_key(key, false, got)) << key;
}

}  // namespace
