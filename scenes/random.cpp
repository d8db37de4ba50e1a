/*
 * Steps one shared generator state; from 1, the first draw gives 16838.
 */
#include "scenes/random.h"

uint32_t random_state = 1;

uint32_t next_random() {
  random_state = random_state * 1103515245u + 12345u;
  return (random_state >> 16) & 0x7FFF;
}
