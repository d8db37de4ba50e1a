// The show's one bitmap font, text drawing with wrapping at the right edge
// of the screen, and the loader screen with its scrolling log.
#pragma once

#include <cstddef>
#include <cstdint>

// A proportional font of 128 glyphs, each cell_width x cell_height pixels of
// one byte each (non-zero: drawn).
struct Font {
  uint8_t cell_width;
  uint8_t cell_height;
  uint8_t bits_per_pixel;
  uint16_t glyph_size;    // cell_width x cell_height
  uint8_t* glyph_pixels;  // glyph c at c x glyph_size, row r at + r x cell_width
  uint8_t* glyph_widths;  // 128 advance widths; the space one narrower than the file's
};
extern Font font;

// Reads an ".aft" font. A missing, short or malformed file is fatal.
void load_font(const char* file_name);
// The same reader on a file already in memory; `file_name` names it in messages.
void load_font_from_memory(const char* file_name, const uint8_t* data, size_t size);

// Draws `text` at column x, row y of `buffer` (rows of screen_width bytes,
// through row_offsets), wrapping to column 0 at the right edge.
void draw_text(uint8_t* buffer, int32_t x, int32_t y, const char* text, uint8_t colour);
// The same, over a one-pixel shadow in index 0 below and below-right.
void draw_text_shadowed(uint8_t* buffer, int32_t x, int32_t y, const char* text, uint8_t colour);

// The loader screen: textures\loading.gif with the last eight log lines.
void show_loader_screen();
void loader_log(const char* message);
