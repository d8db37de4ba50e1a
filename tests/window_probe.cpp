// A test card in the live window: the spine's start-up, then quadrants of
// four colours on the tick clock until the given number of seconds has
// passed or the window is closed (which ends through the normal shut-down).

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "platform/platform.h"
#include "show/sequence.h"
#include "video/video.h"

int main(int argc, char** argv) {
  uint32_t seconds = argc > 1 ? uint32_t(std::atoi(argv[1])) : 30;
  start_up();
  set_video_mode(320, 200, 8);

  uint8_t palette[768] = {};
  const uint8_t colours[5][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}};
  std::memcpy(palette, colours, sizeof colours);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame_buffer[y * 320 + x] = uint8_t(1 + (x >= 160) + 2 * (y >= 100));
  upload_palette(palette);
  present_frame(frame_buffer);

  music_play();
  while (scene_ticks < seconds * ticks_per_second) {
    wait_vertical_retrace();
    present_frame(frame_buffer);
  }
  shut_down();
  std::printf("\nprobe ran out of time\n");
  return 0;
}
