// GIF output through giflib's encoder, into memory.
#include "content/kit/gif_writer.h"

#include <gif_lib.h>

#include <stdexcept>
#include <string>

namespace {

// UserData is the pointer given to EGifOpen, here the out vector of write_gif. Returning count
// tells giflib that every byte was taken.
int write_to_vector(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

// The exponent of a power of two from 2 to 256: 16 gives 4, 256 gives 8. Other sizes, such as 1 or
// 100, give 0, which write_gif rejects.
int palette_bits(size_t colours) {
  for (int k = 1; k <= 8; ++k)
    if (colours == (size_t{1} << k)) return k;
  return 0;
}

void check(int result, GifFileType* gif, const char* step) {
  if (result == GIF_OK) return;
  throw std::runtime_error(std::string("giflib: ") + step + ": " + GifErrorString(gif->Error));
}

}  // namespace

std::vector<uint8_t> write_gif(const IndexedPicture& picture) {
  const int bits = palette_bits(picture.palette.size());
  // GIF stores width and height in 16 bits. All the checks come before giflib is opened, so they
  // can throw with nothing to release.
  if (picture.width <= 0 || picture.height <= 0 || picture.width > 65535 || picture.height > 65535)
    throw std::invalid_argument("GIF picture size out of range");
  if (picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
    throw std::invalid_argument("GIF pixel count does not match width x height");
  if (bits == 0) throw std::invalid_argument("GIF palette size must be a power of two from 2 to 256");
  for (uint8_t p : picture.pixels)
    if (p >= picture.palette.size()) throw std::invalid_argument("GIF pixel past the palette");

  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write_to_vector, &error);
  if (gif == nullptr) throw std::runtime_error(std::string("giflib: open: ") + GifErrorString(error));

  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  if (map == nullptr) {
    EGifCloseFile(gif, &error);
    throw std::runtime_error("giflib: no memory for the colour map");
  }
  // ColorCount is 1 << bits, which equals the palette's size, so the index stays in range.
  for (int i = 0; i < map->ColorCount; ++i) {
    const Rgb& c = picture.palette[static_cast<size_t>(i)];
    map->Colors[i] = GifColorType{c.r, c.g, c.b};
  }

  try {
    // The loader takes either signature; 87a says plainly that nothing but
    // the image follows the colour table.
    EGifSetGifVersion(gif, false);
    // giflib wants this order: screen with the global colours, image, then lines.
    check(EGifPutScreenDesc(gif, picture.width, picture.height, bits, 0, map), gif, "screen");
    check(EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr), gif, "image");
    // EGifPutLine takes a writable line and the picture is const, so each row is copied here
    // first.
    std::vector<GifPixelType> row(static_cast<size_t>(picture.width));
    for (int y = 0; y < picture.height; ++y) {
      const uint8_t* src =
          picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
      row.assign(src, src + picture.width);
      check(EGifPutLine(gif, row.data(), picture.width), gif, "line");
    }
  } catch (...) {
    // giflib keeps its own copy of the map, so this one must be freed on both paths.
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    throw;
  }
  GifFreeMapObject(map);
  // Closing writes the end of the file through write_to_vector, so out is complete only after
  // this.
  if (EGifCloseFile(gif, &error) != GIF_OK)
    throw std::runtime_error(std::string("giflib: close: ") + GifErrorString(error));
  return out;
}
