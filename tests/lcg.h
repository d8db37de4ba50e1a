// The tests' and benchmarks' source of chance: a 15-bit linear congruential
// generator, the same sequence on every machine, so a random case that
// fails fails again.
#pragma once

#include <cstdint>

inline uint32_t lcg(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 16) & 0x7FFF;
}
