// The show's bitmap font (".aft"), text drawing and the loader screen.
//
// An ".aft" file is three bytes (cell width W, cell height H, bits per pixel
// B), then the glyphs of codes 0 to 127 packed 8 / B pixels a byte, least
// significant bits first, then 128 advance widths.

#include "assets/font.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/picture.h"
#include "core/fatal.h"
#include "platform/platform.h"
#include "video/video.h"

Font font{};

namespace {

[[noreturn]] void font_error(const char* what, const char* file_name, const std::string& reason = "") {
  std::string message = std::string(what) + file_name;
  fatal_error(message.c_str(), reason);
}

// The path the font being read came from (empty when it came from memory).
std::string font_path;

// The file ends before what its header promises.
[[noreturn]] void font_cut_short(const char* file_name, size_t size) {
  font_error("Font file too short : ", file_name,
             (font_path.empty() ? std::string(file_name) : font_path) + ": " +
                 (size == 0 ? "is empty" : "is cut short at byte " + std::to_string(size)));
}

// The last eight loader lines, the oldest first, each at most 29 characters.
constexpr int loader_line_count = 8;
constexpr int loader_line_size = 30;
char (*loader_lines)[loader_line_size] = nullptr;

}  // namespace

void load_font_from_memory(const char* file_name, const uint8_t* data, size_t size) {
  if (size < 3) font_cut_short(file_name, size);
  const uint8_t width = data[0], height = data[1], bits = data[2];
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
    font_error("Font file has an unknown pixel depth : ", file_name);
  const uint32_t per_byte = 8 / bits;
  const uint32_t pixels = uint32_t(width) * height * 128;
  const uint32_t glyph_bytes = pixels / per_byte;
  if (size < 3 + size_t(glyph_bytes) + 128) font_cut_short(file_name, size);

  font.cell_width = width;
  font.cell_height = height;
  font.bits_per_pixel = bits;
  font.glyph_size = uint16_t(width * height);
  delete[] font.glyph_pixels;  // a second font replaces the first
  delete[] font.glyph_widths;
  font.glyph_pixels = new uint8_t[pixels + 1];  // + 1: never a zero-sized cell table
  font.glyph_widths = new uint8_t[128];

  const uint8_t* in = data + 3;
  const uint8_t mask = uint8_t((1u << bits) - 1);
  for (uint32_t at = 0; at < pixels; at += per_byte) {
    const uint8_t byte = *in++;
    for (uint32_t j = 0; j < per_byte; ++j) font.glyph_pixels[at + j] = (byte >> (j * bits)) & mask;
  }
  std::memcpy(font.glyph_widths, in, 128);
  // The space is drawn one column narrower than its entry.
  font.glyph_widths[32] = uint8_t(font.glyph_widths[32] - 1);
}

void load_font(const char* file_name) {
  std::vector<uint8_t> bytes;
  DataRead read;
  if (!platform_read_data(file_name, bytes, &read)) {
    if (read == DataRead::too_large) {
      const std::string message =
          std::string("Unable to load file : ") + file_name + " is larger than " PLATFORM_DATA_LIMIT_TEXT;
      fatal_error(message.c_str());
    }
    const std::string message = std::string("Unable to load file : ") + file_name;
    fatal_error(message.c_str(), platform_data_problem());
  }
  font_path = platform_last_data_path();
  load_font_from_memory(file_name, bytes.data(), bytes.size());
  font_path.clear();
}

namespace {

// One glyph whose every row lies inside the picture, with no test a pixel.
// An 8-column cell goes a row at a time: the row's eight picture bytes are
// read, the glyph's pixels (those left of its advance) put in, and written
// back; an empty row is left alone.
void draw_glyph_inside(uint8_t* at, const uint8_t* glyph, int columns, uint8_t colour) {
  const int height = font.cell_height, width = font.cell_width;
  if (width == 8) {
    const __m128i shown = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8, 8, 8, 8, 8),
                                         _mm_set1_epi8(int8_t(columns)));
    const __m128i paint = _mm_set1_epi8(int8_t(colour));
    for (int r = 0; r < height; ++r, at += screen_width, glyph += 8) {
      const __m128i set = _mm_andnot_si128(
          _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyph)), _mm_setzero_si128()),
          shown);
      if (_mm_movemask_epi8(set) == 0) continue;
      const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at),
                       _mm_or_si128(_mm_and_si128(set, paint), _mm_andnot_si128(set, old)));
    }
    return;
  }
  for (int r = 0; r < height; ++r, at += screen_width, glyph += width)
    for (int k = 0; k < columns; ++k)
      if (glyph[k]) at[k] = colour;
}

}  // namespace

void draw_text(uint8_t* buffer, int32_t x, int32_t y, const char* text, uint8_t colour) {
  if (!font.glyph_pixels) return;
  // Positions are the caller's to choose; a pixel that would fall outside
  // the picture is simply not drawn.
  const int64_t picture = int64_t(screen_width) * screen_height;
  // How far past a row's first pixel the fast path touches: a whole 8-byte
  // row for 8-column cells.
  const int64_t reach = font.cell_width == 8 ? 8 : font.cell_width;
  auto code = [](char c) { return uint8_t(c) < 128 ? uint8_t(c) : 0; };  // no glyphs above 127
  for (const char* c = text; *c; ++c) {
    const uint8_t ch = code(*c);
    const uint8_t advance = font.glyph_widths[ch];
    const uint8_t* glyph = font.glyph_pixels + ch * font.glyph_size;
    const int columns = std::min<int>(advance, font.cell_width);
    const int64_t first = int64_t(y) * screen_width + x;
    const int64_t last = first + int64_t(font.cell_height - 1) * screen_width;
    if (columns > 0 && font.cell_height > 0 && first >= 0 && last + reach <= picture) {
      draw_glyph_inside(buffer + first, glyph, columns, colour);
    } else {
      for (int r = 0; r < font.cell_height; ++r) {
        const int64_t row = int64_t(y + r) * screen_width + x;
        for (int k = 0; k < columns; ++k) {
          const int64_t at = row + k;
          if (glyph[r * font.cell_width + k] && at >= 0 && at < picture) buffer[at] = colour;
        }
      }
    }
    x += advance + 2;
    // The next character (or the terminating NUL) must fit before the last
    // column; otherwise the text goes on at the left edge, one line lower.
    if (x + font.glyph_widths[code(c[1])] > screen_width - 1) {
      y += font.cell_height + 2;
      x = 0;
    }
  }
}

void draw_text_shadowed(uint8_t* buffer, int32_t x, int32_t y, const char* text, uint8_t colour) {
  draw_text(buffer, x + 1, y + 1, text, 0);
  draw_text(buffer, x, y + 1, text, 0);
  draw_text(buffer, x, y, text, colour);
}

void show_loader_screen() {
  if (!loader_lines) loader_lines = new char[loader_line_count][loader_line_size];
  std::memset(loader_lines, 0, loader_line_count * loader_line_size);
  clear_frame(screen_pixels);
  // The background stays in back_buffer; its palette goes straight to the DAC.
  load_image("textures\\loading.gif", back_buffer, size_t(frame_size), true, nullptr, nullptr);
  loader_log("loader initialized");
}

void loader_log(const char* message) {
  if (!loader_lines) return;
  for (int i = 0; i + 1 < loader_line_count; ++i)
    std::memcpy(loader_lines[i], loader_lines[i + 1], loader_line_size);
  char* newest = loader_lines[loader_line_count - 1];
  std::strncpy(newest, message, loader_line_size - 1);
  newest[loader_line_size - 1] = 0;

  std::memcpy(frame_buffer, back_buffer, size_t(frame_size));  // one 320 x 200 picture
  for (int i = 0; i < loader_line_count; ++i)
    draw_text_shadowed(frame_buffer, 30, 46 + 16 * i, loader_lines[i], 28);
  present_frame(frame_buffer);
}
