// What the show has set up by the time its scenes load: the aligned blocks,
// the 320 x 200 screen drawn through the frame buffer, the tick rate the
// music starts and the show's font. For the scenes' tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/font.h"
#include "content/pictures/standard_font.h"
#include "core/clock.h"
#include "core/memory.h"
#include "video/video.h"

inline void set_up_show_screen() {
  init_aligned_buffer();
  set_video_mode(320, 200, 8);
  set_draw_target(screen_width, screen_height, frame_buffer, nullptr);
  ticks_per_second = 100;  // as music_start_up sets it
  const std::vector<uint8_t> font_file = build_standard_font();
  load_font_from_memory("standard.aft", font_file.data(), font_file.size());
}
