// The show's own random numbers: a 15-bit linear congruential generator
// with one state, 1 when the program starts and never reseeded. The ride's
// tube takes the first 300 numbers and the end messages' places the rest,
// so both come out the same on every start (the C library's generator is
// never used in its place).
#pragma once

#include <cstdint>

extern uint32_t random_state;

// state = state x 1103515245 + 12345 (modulo 2^32); returns bits 16..30 of
// the new state: 0..32767.
uint32_t next_random();
