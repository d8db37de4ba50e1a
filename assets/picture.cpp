// The picture loader. A file is read whole into memory and decoded from
// there: every read goes through a cursor that knows where the file ends, and
// every write through a pointer that knows where the picture ends, so a file
// that is cut short or lies about its size ends in the fatal error instead of
// running past either.

#include "assets/picture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "platform/platform.h"
#include "video/video.h"

namespace {

[[noreturn]] void fail(const char* text, const char* file_name, const std::string& reason = "") {
  std::string message = std::string(text) + file_name;
  fatal_error(message.c_str(), reason);
}
[[noreturn]] void fail_too_large(const char* text, const char* file_name) {
  std::string message = std::string(text) + file_name + " is larger than " PLATFORM_DATA_LIMIT_TEXT;
  fatal_error(message.c_str());
}
[[noreturn]] void unable_to_load(const char* file_name) {
  fail("Unable to load file : ", file_name, platform_data_problem());
}
[[noreturn]] void pix_error(const char* file_name, const std::string& reason = "") {
  fail("PIX internal error, file : ", file_name, reason);
}

// The path the picture being decoded was read from (its name when it came
// from memory), for the reason behind a failure.
std::string source_path;

// The file's bytes with a read position; every read past the end is fatal.
struct FileCursor {
  const uint8_t* at;
  const uint8_t* end;
  const char* file_name;
  const uint8_t* start;

  size_t left() const { return size_t(end - at); }
  [[noreturn]] void cut_short() const {
    const std::string& path = source_path.empty() ? std::string(file_name) : source_path;
    pix_error(
        file_name,
        path + ": " + (end == start ? "is empty" : "is cut short at byte " + std::to_string(end - start)));
  }
  const uint8_t* take(size_t count) {
    if (left() < count) cut_short();
    const uint8_t* bytes = at;
    at += count;
    return bytes;
  }
  uint8_t byte() { return *take(1); }
  uint16_t word() {  // little-endian
    const uint8_t* b = take(2);
    return uint16_t(b[0] | b[1] << 8);
  }
};

uint16_t word_at(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

void upload_loaded_palette() {
  for (int i = 0; i < 256; ++i) {
    set_dac_entry(uint8_t(i), loaded_palette[3 * i], loaded_palette[3 * i + 1], loaded_palette[3 * i + 2]);
  }
}

// ---------------------------------------------------------------- GIF

constexpr int max_code_bits = 12;
constexpr int table_size = 4097;  // codes 0..4095 and one spare, as the tables always had

// (1 << n) - 1 for n = 0..12.
constexpr uint16_t code_masks[max_code_bits + 1] = {0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095};

// The variable-length codes of the image data, least significant bit first,
// across the data sub-blocks. A sub-block that runs past the end of the file,
// or the block terminator before the end code, is fatal.
struct CodeReader {
  FileCursor& file;
  const uint8_t* block_end;  // end of the current sub-block's bytes in the file
  uint32_t bits = 0;         // not yet consumed, lowest first
  int bit_count = 0;

  explicit CodeReader(FileCursor& f) : file(f), block_end(f.at) {}

  uint8_t next_byte() {
    if (file.at == block_end) {
      uint8_t length = file.byte();
      if (length == 0) pix_error(file.file_name);  // the image data ended before its end code
      if (file.left() < length) file.cut_short();  // the sub-block runs past the end of the file
      block_end = file.at + length;
    }
    return *file.at++;
  }

  int read(int size) {
    while (bit_count < size) {
      bits |= uint32_t(next_byte()) << bit_count;
      bit_count += 8;
    }
    int code = int(bits & code_masks[size]);
    bits >>= size;
    bit_count -= size;
    return code;
  }
};

struct LzwTables {
  uint16_t prefix[table_size];
  uint8_t suffix[table_size];
  uint8_t stack[table_size];
};

// Decodes the code stream into [out, out_end). The end code stops it; a
// stream with fewer pixels leaves the rest of the picture as it was, one
// with more is fatal.
void decode_lzw(CodeReader& codes, int min_code_size, uint8_t* out, uint8_t* out_end, LzwTables& t) {
  const char* file_name = codes.file.file_name;
  const int clear_code = 1 << min_code_size;
  const int end_code = clear_code + 1;
  const int first_free = clear_code + 2;
  int code_size = min_code_size + 1;
  int limit = 1 << code_size;
  int next_free = first_free;
  int old_code = 0;
  uint8_t first_char = 0;
  uint8_t* const stack_last = t.stack + table_size - 1;  // room for the final push

  for (;;) {
    int code = codes.read(code_size);
    if (code == end_code) return;
    if (code == clear_code) {
      code_size = min_code_size + 1;
      next_free = first_free;
      limit = 1 << code_size;
      do code = codes.read(code_size);
      while (code == clear_code);
      if (code == end_code) return;
      if (code >= next_free) code = 0;  // nothing to refer to yet
      if (out == out_end) pix_error(file_name);
      *out++ = uint8_t(code);
      old_code = code;
      first_char = uint8_t(code);
      continue;
    }

    const int read_code = code;
    uint8_t* sp = t.stack;
    if (code >= next_free) {  // not in the table yet: the old string and its own first character
      *sp++ = first_char;
      code = old_code;
    }
    while (code >= first_free) {
      if (sp == stack_last) pix_error(file_name);  // only a table that loops gets this long
      *sp++ = t.suffix[code];
      code = t.prefix[code];
    }
    *sp++ = uint8_t(code);
    if (next_free < limit) {
      first_char = uint8_t(code);
      t.suffix[next_free] = uint8_t(code);
      t.prefix[next_free] = uint16_t(old_code);
      old_code = read_code;
      ++next_free;
    }
    // A full table keeps the old code and first character: nothing more is added until a clear code.
    if (next_free >= limit && code_size < max_code_bits) {
      ++code_size;
      limit *= 2;
    }
    size_t length = size_t(sp - t.stack);
    if (size_t(out_end - out) < length) pix_error(file_name);
    while (sp > t.stack) *out++ = *--sp;
  }
}

// False when the file does not start with "GIF".
bool load_gif(FileCursor file, uint8_t* destination, size_t destination_size, bool upload, int32_t* width_out,
              int32_t* height_out) {
  if (file.left() < 3 || std::memcmp(file.at, "GIF", 3) != 0) return false;
  file.take(6);
  const uint8_t* screen = file.take(7);
  // The global table's presence bit is not looked at: the show's pictures all have one.
  size_t colour_bytes = 3u << ((screen[4] & 7) + 1);
  const uint8_t* colours = file.take(colour_bytes);
  std::memset(loaded_palette, 0, sizeof loaded_palette);
  for (size_t i = 0; i < colour_bytes; ++i) loaded_palette[i] = colours[i] >> 2;  // 8-bit to the DAC's 6
  if (upload) upload_loaded_palette();

  file.take(5);  // separator, left, top
  int32_t width = file.word();
  int32_t height = file.word();
  if (width_out) *width_out = width;
  if (height_out) *height_out = height;
  if (!destination) return true;

  file.byte();  // packed byte: no local table, no interlace
  int min_code_size = file.byte();
  if (min_code_size < 2 || min_code_size > 9) pix_error(file.file_name);
  // The picture must fit the buffer it is loaded into.
  size_t pixels = size_t(width) * size_t(height);
  if (pixels > destination_size) pix_error(file.file_name);

  auto tables = std::make_unique<LzwTables>();
  CodeReader codes(file);
  decode_lzw(codes, min_code_size, destination, destination + pixels, *tables);
  return true;
}

// ---------------------------------------------------------------- PCX

void load_pcx(FileCursor file, uint8_t* destination, size_t destination_size, bool upload, int32_t* width_out,
              int32_t* height_out) {
  const char* file_name = file.file_name;
  const uint8_t* file_start = file.at;
  const uint8_t* header = file.take(128);
  const int bits_per_pixel = header[3];
  const int planes = header[65];
  if (header[0] != 10 || header[1] != 5 || header[2] != 1 || (bits_per_pixel == 8 && planes != 1)) {
    pix_error(file_name);
  }
  int32_t width = int32_t(word_at(header + 8)) - word_at(header + 4) + 1;
  int32_t height = int32_t(word_at(header + 10)) - word_at(header + 6) + 1;
  if (width_out) *width_out = width;
  if (height_out) *height_out = height;

  const uint8_t* data_end = file.end;
  if (bits_per_pixel == 1 && planes == 4) {
    std::memset(loaded_palette, 0, sizeof loaded_palette);
    for (int i = 0; i < 48; ++i) loaded_palette[i] = header[16 + i] >> 2;
  } else if (bits_per_pixel == 8 && planes == 1) {
    // The 256 colours are the file's last 768 bytes, after the pixel data.
    if (file.left() < 768) pix_error(file_name);
    data_end = file.end - 768;
    for (int i = 0; i < 768; ++i) loaded_palette[i] = data_end[i] >> 2;
    if (upload) upload_loaded_palette();
  } else {
    pix_error(file_name);
  }
  if (!destination) pix_error(file_name);
  if (width <= 0 || height <= 0 || size_t(width) * size_t(height) > destination_size) pix_error(file_name);

  FileCursor data{file_start + 128, data_end, file_name, file.start};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = destination + size_t(y) * size_t(width);
    std::memset(row, 0, size_t(width));
    for (int plane = 0; plane < planes; ++plane) {
      int32_t count = 0;
      while (count < width) {
        uint8_t b = data.byte();
        int run = 1;
        if (b >= 192) {
          run = b & 63;
          b = data.byte();
        }
        for (; run > 0 && count < width; --run) {
          if (bits_per_pixel == 8) {
            row[count++] = b;
          } else {
            // Eight pixels, one bit of this plane each; the bits past the row's end are dropped.
            for (int bit = 7; bit >= 0 && count < width; --bit)
              row[count++] |= uint8_t(((b >> bit) & 1) << plane);
            count = (count + 7) & ~7;
          }
        }
      }
    }
  }
}

}  // namespace

void load_image_from_memory(const char* file_name, const uint8_t* data, size_t size, uint8_t* destination,
                            size_t destination_size, bool upload, int32_t* width_out, int32_t* height_out) {
  FileCursor file{data, data + size, file_name, data};
  if (!load_gif(file, destination, destination_size, upload, width_out, height_out)) {
    load_pcx(file, destination, destination_size, upload, width_out, height_out);
  }
}

void load_image(const char* file_name, uint8_t* destination, size_t destination_size, bool upload,
                int32_t* width_out, int32_t* height_out) {
  std::vector<uint8_t> bytes;
  DataRead read;
  if (!platform_read_data(file_name, bytes, &read)) {
    if (read == DataRead::too_large) fail_too_large("Unable to load file : ", file_name);
    unable_to_load(file_name);
  }
  source_path = platform_last_data_path();
  load_image_from_memory(file_name, bytes.data(), bytes.size(), destination, destination_size, upload,
                         width_out, height_out);
  source_path.clear();
}

void load_texture_image(const char* file_name, uint8_t* destination, size_t destination_size, bool upload,
                        int32_t pixel_format) {
  constexpr size_t scratch_size = 65536;
  std::vector<uint8_t> scratch(scratch_size);
  int32_t width = 0, height = 0;
  load_image(file_name, scratch.data(), scratch_size, upload, &width, &height);
  if (pixel_format < 1 || pixel_format > 4) return;
  size_t count = size_t(width) * size_t(height);
  if (!destination || count * size_t(pixel_format) > destination_size) pix_error(file_name);

  uint8_t* out = destination;
  for (size_t p = 0; p < count; ++p) {
    const uint8_t index = scratch[p];
    const uint8_t r = loaded_palette[3 * index], g = loaded_palette[3 * index + 1],
                  b = loaded_palette[3 * index + 2];
    switch (pixel_format) {
      case 1:
        *out++ = index;
        break;
      case 2: {  // 5-6-5 from the 6-bit components, low byte first
        uint16_t v = uint16_t((r >> 1) << 11 | g << 5 | (b >> 1));
        *out++ = uint8_t(v);
        *out++ = uint8_t(v >> 8);
        break;
      }
      case 3:
      case 4:
        *out++ = uint8_t(b << 2);
        *out++ = uint8_t(g << 2);
        *out++ = uint8_t(r << 2);
        if (pixel_format == 4) *out++ = 0;
        break;
    }
  }
}
