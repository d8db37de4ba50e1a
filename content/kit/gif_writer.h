// Writes 8-bit palette pictures as GIF files in the form the show's picture
// loader reads: one image, a global colour table, no extension blocks, not
// interlaced, no local colour table. The LZW coding is giflib's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// width x height palette indices, row after row, with a palette of 2^k
// colours (k = 1..8) in 8-bit components; every pixel indexes the palette.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::vector<Rgb> palette;
};

// The GIF file's bytes. A picture that breaks the rules above (empty, wrong
// pixel count, a palette size that is not a power of two from 2 to 256, a
// pixel past the palette) throws std::invalid_argument; a giflib failure
// throws std::runtime_error.
std::vector<uint8_t> write_gif(const IndexedPicture& picture);

// A picture file the show needs: its file name (under textures/) and the
// GIF's bytes.
struct NamedPicture {
  std::string file;
  std::vector<uint8_t> bytes;
};
