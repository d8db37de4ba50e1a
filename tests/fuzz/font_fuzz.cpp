// The font reader and text drawing on any bytes: a font loads or ends in the
// fatal error, and drawing with what loaded never writes outside the picture.

#include <cstddef>
#include <cstdint>

#include "assets/font.h"
#include "tests/fuzz/fuzz_fatal.h"
#include "video/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  catch_fatal_exits();
  static const bool screen = [] {
    video_init();
    set_video_mode(320, 200, 8);
    return true;
  }();
  (void)screen;
  try {
    load_font_from_memory("textures\\standard.aft", data, size);
  } catch (const FuzzFatalExit&) {
    return 0;
  }
  // Every character once, where the loader lines stand and again at the
  // picture's last corner, where wrapping runs off the bottom.
  static char text[128];
  for (int c = 1; c < 128; ++c) text[c - 1] = char(c);
  draw_text_shadowed(frame_buffer, 30, 46, text, 28);
  draw_text(frame_buffer, 315, 195, text, 7);
  draw_text(frame_buffer, -5, -3, "\x7f\x80\xff wide", 7);
  return 0;
}
