// The screen: a VESA 2.0 mode with a linear frame buffer, or VGA mode 13h;
// the off-screen frame buffer every scene draws into, its row table, the
// palette (256 triples of 6-bit components) and the rasterisers' target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// One palette index per pixel, rows of screen_width bytes, no padding.
using FrameBuffer = uint8_t*;
// 768 bytes: red, green, blue of entry 0, then entry 1, ...; each 0..63.
using Palette = uint8_t*;

// The screen description, written by set_video_mode.
extern uint8_t* screen_pixels;  // the visible screen memory
extern int32_t screen_width;
extern int32_t screen_height;
extern int32_t bytes_per_pixel;
extern int32_t frame_size;  // screen_width x screen_height x bytes_per_pixel
extern float centre_x;      // the projection centre: 159.5 for 320 wide
extern float centre_y;      // 99.5 for 200 high
extern uint8_t use_vga_fallback;

extern FrameBuffer frame_buffer;
extern FrameBuffer back_buffer;
// One byte offset per frame row: entry y = y x screen_width.
extern uint32_t* row_offsets;

// The palette of the picture loaded last, written by the picture loader; the
// colour tables are built from it. 256 triples of 0..63.
extern uint8_t loaded_palette[768];

// The picture the fillers draw into.
struct DrawTarget {
  uint8_t* pixels;
  uint32_t row_offsets[1024];  // entry y = y x stride for the first `rows`
  const uint8_t* blend_table;  // a ColourTable for the sprite filler, or none
};
extern DrawTarget draw_target;

// The VESA controller information, with the data its far pointers lead to
// copied into `area` (mode list, then the OEM, vendor, product and revision
// strings) and the pointers turned into places in the area (kept as offsets,
// so the record can be copied).
struct VbeControllerInfo {
  uint8_t block[512];
  uint8_t area[1024];
  uint16_t version;  // from offset 4, possibly lowered for VORTEX cards
  uint16_t mode_list_at, oem_at, vendor_at, product_at, revision_at;

  uint16_t mode(size_t i) const {  // the i-th mode number; 0xFFFF ends the list
    size_t at = mode_list_at + 2 * i;
    return at + 1 < sizeof area ? uint16_t(area[at] | area[at + 1] << 8) : 0xFFFF;
  }
  const char* oem() const { return reinterpret_cast<const char*>(area + oem_at); }
  const char* vendor() const { return reinterpret_cast<const char*>(area + vendor_at); }
  const char* product() const { return reinterpret_cast<const char*>(area + product_at); }
  const char* revision() const { return reinterpret_cast<const char*>(area + revision_at); }
};

struct VesaMode {
  uint32_t number, width, height, bits_per_pixel, bytes_per_pixel;
  uint8_t* linear_address;
  bool open;
};

void video_init();
void set_video_mode(int32_t width, int32_t height, int32_t bits_per_pixel);
void video_shut_down();
bool video_started();  // a graphics mode has been set and not yet left

void upload_palette(const uint8_t* palette);
// One DAC entry (the VGA's ports 0x3C8 and 0x3C9): components masked to 6 bits.
void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void clear_frame(uint8_t* buffer);
void present_frame(const uint8_t* buffer);
void wait_vertical_retrace();
void set_draw_target(int32_t stride, int32_t rows, uint8_t* pixels, const uint8_t* table);

std::optional<VbeControllerInfo> vbe_read_controller_info();
std::optional<VesaMode> vbe_open_mode(uint32_t width, uint32_t height, uint32_t bits);
void vbe_close_mode();
