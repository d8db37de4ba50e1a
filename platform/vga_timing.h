// VGA's 320 x 200 refresh, the virtual clocks' time base (the capture
// machine's and the web page's): a 25.175 MHz dot clock over 800 x 449 dots.
#pragma once

#include <cstdint>

constexpr uint64_t dot_clock_hz = 25175000;
constexpr uint64_t dots_per_refresh = 359200;

// The 100 Hz ticks gone by at the start of refresh `refresh`, counted from 0.
constexpr uint64_t ticks_at_refresh(uint64_t refresh) {
  return refresh * dots_per_refresh * 100 / dot_clock_hz;
}
