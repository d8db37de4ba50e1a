// loader_picture_check LOADING.GIF LOADER.PNG [PALETTE.GIF]: the loader
// screen as the capture wrote it must be the background picture, as giflib
// decodes it and shown through its 6-bit palette, everywhere outside the log
// area; inside it, the log lines stand in colour 28 over their black
// shadows. With PALETTE.GIF the screen shows that picture's palette instead:
// a set-up that puts a palette up while the loader is still shown.

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/dac.h"

namespace {

bool in_log_area(int x, int y) { return x >= 30 && x <= 301 && y >= 46 && y <= 173; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s LOADING.GIF LOADER.PNG [PALETTE.GIF]\n", argv[0]);
    return 2;
  }
  int error = 0;
  auto open = [&](const char* name) {
    GifFileType* gif = DGifOpenFileName(name, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !gif->SColorMap) {
      std::fprintf(stderr, "giflib cannot read %s\n", name);
      return static_cast<GifFileType*>(nullptr);
    }
    return gif;
  };
  GifFileType* gif = open(argv[1]);
  GifFileType* palette_gif = argc == 4 ? open(argv[3]) : gif;
  if (!gif || !palette_gif) return 1;
  const int width = gif->SWidth, height = gif->SHeight;
  const GifByteType* indices = gif->SavedImages[0].RasterBits;
  const ColorMapObject* map = palette_gif->SColorMap;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[2])) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return 1;
  if (int(image.width) != width || int(image.height) != height) {
    std::fprintf(stderr, "sizes differ: %dx%d against %ux%u\n", width, height, image.width, image.height);
    return 1;
  }

  auto shown = [&](int k, int c) {  // component c of palette entry k on screen
    const GifColorType& colour = map->Colors[k < map->ColorCount ? k : 0];
    const uint8_t full = c == 0 ? colour.Red : c == 1 ? colour.Green : colour.Blue;
    return k < map->ColorCount ? dac_to_8bit(uint8_t(full >> 2)) : 0;
  };
  long outside_wrong = 0, text_pixels = 0, shadow_pixels = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const png_byte* got = &rgb[size_t(3 * (y * width + x))];
      const int k = indices[y * width + x];
      const bool background = got[0] == shown(k, 0) && got[1] == shown(k, 1) && got[2] == shown(k, 2);
      if (!in_log_area(x, y)) {
        outside_wrong += !background;
      } else if (!background) {
        text_pixels += got[0] == shown(28, 0) && got[1] == shown(28, 1) && got[2] == shown(28, 2);
        shadow_pixels += got[0] == 0 && got[1] == 0 && got[2] == 0;
      }
    }
  }
  std::printf("outside the log area: %ld pixels differ; in it: %ld text and %ld shadow pixels\n",
              outside_wrong, text_pixels, shadow_pixels);
  if (palette_gif != gif) DGifCloseFile(palette_gif, &error);
  DGifCloseFile(gif, &error);
  return outside_wrong == 0 && text_pixels > 500 && shadow_pixels > 300 ? 0 : 1;
}
