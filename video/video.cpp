// The screen description, the frame buffers and the whole-frame operations.

#include "video/video.h"

#include <cstring>
#include <new>
#include <string>

#include "core/fatal.h"
#include "platform/platform.h"

// Holds the screen state that the drawing code shares and moves whole frames to the display. A
// mode change picks the linear VESA mode or mode 13h, then derives the sizes, centre, row table
// and two off-screen buffers from the mode obtained. Clearing, presenting and palette uploads rely
// on that state, so a mode must be set before frames are cleared or presented.
uint8_t* screen_pixels = nullptr;
int32_t screen_width = 0;
int32_t screen_height = 0;
int32_t bytes_per_pixel = 0;
int32_t frame_size = 0;
float centre_x = 0;
float centre_y = 0;
uint8_t use_vga_fallback = 0;

FrameBuffer frame_buffer = nullptr;
FrameBuffer back_buffer = nullptr;
uint32_t* row_offsets = nullptr;

uint8_t loaded_palette[768];
DrawTarget draw_target{};

namespace {

bool graphics_mode = false;
uint8_t dac[768];  // what the DAC holds

void set_bios_mode(uint16_t mode) {
  RealModeRegs regs;
  regs.eax = mode;
  dpmi_real_mode_interrupt(0x10, regs);
}

}  // namespace

void video_init() {
  std::optional<VbeControllerInfo> info = vbe_read_controller_info();
  // The signed cast makes a version of 0x8000 or more negative, so it also counts as below 2.0.
  if (!info || int16_t(info->version) < 0x0200) use_vga_fallback = 1;

  // A PC always had a screen; a desktop may not.
  std::string reason;
  if (!platform_display_available(reason)) {
    std::string message = "No display available: " + reason;
    fatal_error(message.c_str());
  }
}

void set_video_mode(int32_t width, int32_t height, int32_t bits_per_pixel) {
  // Compares with the mode obtained, not the one last asked for: after a fallback to 320 x 200,
  // repeating a 640 x 480 request runs the whole change again.
  if (width == screen_width && height == screen_height && bits_per_pixel / 8 == bytes_per_pixel) return;
  // Must come first, because vbe_open_mode refuses while a mode is still open.
  vbe_close_mode();

  std::optional<VesaMode> mode;
  if (!use_vga_fallback) {
    mode = vbe_open_mode(uint32_t(width), uint32_t(height), uint32_t(bits_per_pixel));
    // Stays set, so later mode changes go straight to mode 13h.
    if (!mode) use_vga_fallback = 1;
  }
  if (use_vga_fallback) {
    screen_pixels = vga_memory();
    set_bios_mode(0x13);
    width = 320;  // mode 13h, whatever was asked
    height = 200;
    bits_per_pixel = 8;
  } else {
    screen_pixels = mode->linear_address;
  }
  graphics_mode = true;

  screen_height = height;
  screen_width = width;
  bytes_per_pixel = bits_per_pixel / 8;
  centre_x = float(width * 0.5 - 0.5);
  centre_y = float(height * 0.5 - 0.5);
  frame_size = width * height * bytes_per_pixel;

  // Pointers taken from the old table and buffers dangle from here on; the new buffers start
  // uninitialised.
  delete[] row_offsets;
  row_offsets = new (std::nothrow) uint32_t[size_t(screen_height)];
  delete[] frame_buffer;
  frame_buffer = new (std::nothrow) uint8_t[size_t(frame_size)];
  delete[] back_buffer;
  back_buffer = new (std::nothrow) uint8_t[size_t(frame_size)];
  if (!row_offsets || !frame_buffer || !back_buffer) fatal_error("Not enough memory for the frame buffers.");
  for (int32_t y = 0; y < screen_height; ++y) row_offsets[y] = uint32_t(y * screen_width);
}

void video_shut_down() {
  vbe_close_mode();
  set_bios_mode(0x03);
  graphics_mode = false;
}

bool video_started() { return graphics_mode; }

void upload_palette(const uint8_t* palette) {
  // The DAC keeps six bits of each component.
  for (int i = 0; i < 768; ++i) dac[i] = palette[i] & 63;
  platform_set_palette(dac);
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  // Index 255 gives offset 765, so the triple always fits; the whole palette is then sent again.
  uint8_t* entry = dac + 3 * index;
  entry[0] = red & 63;
  entry[1] = green & 63;
  entry[2] = blue & 63;
  platform_set_palette(dac);
}

void clear_frame(uint8_t* buffer) {
  std::memset(buffer, 0, size_t(frame_size));
  // Clearing visible memory changes the picture at once, so it is reported like a presented frame.
  if (buffer == screen_pixels) platform_frame_presented();
}

void present_frame(const uint8_t* buffer) {
  std::memcpy(screen_pixels, buffer, size_t(frame_size));
  platform_frame_presented();
}

void wait_vertical_retrace() { platform_wait_retrace(); }

void set_draw_target(int32_t stride, int32_t rows, uint8_t* pixels, const uint8_t* table) {
  if (rows < 1) rows = 1;
  if (rows > 1024) rows = 1024;  // the table's size
  draw_target.blend_table = table;
  draw_target.pixels = pixels;
  // With stride 320, row 2 starts at 640. Entries past the clamped row count keep their earlier
  // values.
  for (int32_t y = 0; y < rows; ++y) draw_target.row_offsets[y] = uint32_t(y * stride);
}
