// Picture files for the loader's tests, fuzz seeds and benchmark: GIFs
// written and read by giflib, GIF code streams put together code by code for
// what giflib never writes, and both PCX forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A picture of palette indices with its colour table (8-bit components).
struct Picture {
  int width = 0, height = 0;
  Bytes pixels;  // width x height, row after row
  Bytes rgb;     // 3 x colours
};

// Kinds of made-up pictures: noise over all colours (no repeats: the code
// table fills and is cleared), smooth gradients with some noise (the show's
// textures), one colour (long strings), and stripes.
enum class PictureKind { noise, gradient, flat, stripes };
Picture make_picture(int width, int height, int colours, PictureKind kind, uint32_t seed = 1);

// giflib's encoder: GIF87a, one image, a global table, no extensions.
Bytes giflib_write(const Picture& picture);

// giflib's decoder (DGifSlurp). ok is false when giflib refuses the file.
struct GiflibResult {
  bool ok = false;
  int width = 0, height = 0;
  Bytes pixels;
  Bytes rgb;  // 3 x the global table's entries
};
GiflibResult giflib_read(const Bytes& file);

// A GIF's code stream, code by code, with the code size the decoder will
// expect for each (a table that grows from 2^m + 2 and stops at 4,096
// entries). raw() puts a code in a given size, for streams that break the rule.
class CodeStream {
 public:
  explicit CodeStream(int min_code_size);
  CodeStream& clear();
  CodeStream& end();
  CodeStream& code(int c);
  CodeStream& raw(int c, int bits);
  int clear_code() const { return 1 << min_code_size_; }
  int end_code() const { return clear_code() + 1; }
  int first_free() const { return clear_code() + 2; }
  int next_free() const { return next_free_; }
  int code_size() const { return code_size_; }
  // The packed bytes in data sub-blocks of up to `block` bytes, then the
  // block terminator.
  Bytes blocks(size_t block = 255) const;

 private:
  int min_code_size_, code_size_, next_free_;
  bool after_clear_ = true;
  Bytes bytes_;
  uint32_t bits_ = 0;
  int bit_count_ = 0;
};

// The GIF around a code stream: signature, screen descriptor, a global table
// of 2^(table_bits) entries (components i, 2i, 3i), image descriptor, the
// minimum code size byte, `image_data` as given, and the trailer.
Bytes gif_around(int width, int height, int table_bits, int min_code_size, const Bytes& image_data);

// How a giflib stream uses its code table: clear codes sent when the table
// had grown to 12-bit codes, and the most entries it ever held.
struct CodeTableUse {
  int full_clears = 0;
  int most_entries = 0;
};
CodeTableUse code_table_use(const Bytes& gif);

// PCX files: 256 colours (8 bits, 1 plane, palette after the data) and 16
// colours (1 bit, 4 planes, palette in the header), run-length encoded as the
// loader reads them (rows not padded). The window starts at (x0, y0).
Bytes pcx_256(const Picture& picture, int x0 = 0, int y0 = 0);
Bytes pcx_16(const Picture& picture, int x0 = 0, int y0 = 0);
