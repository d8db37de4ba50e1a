// zds-icon: the desktop icon from one of the show's pictures, a square of it
// scaled down with a box filter. Each output pixel is the plain mean of the
// whole source pixels its box reaches (3 or 4 a side for 200 to 64), down the
// columns first and then along the rows, kept at 16 bits between the two
// passes, the way common image tools resize; so the icon is the same, value
// for value, as one made by them.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "zds-icon: %s\n", why.c_str());
  std::exit(1);
}

int number(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end || value < 0 || value > 4096) fail(std::string("bad number: ") + text);
  return int(value);
}

// Pixels of 16-bit RGB samples, `width` to a row.
struct Plane {
  int width, height;
  std::vector<double> rgb;
  double& at(int x, int y, int c) { return rgb[(size_t(y) * width + x) * 3 + c]; }
};

// One pass along columns (`vertical`) or rows, from `in`'s length to `out`'s:
// the box is half a source pixel widened by the reduction, and each source
// pixel whose place falls in it counts the same.
void box_pass(Plane& in, Plane& out, bool vertical) {
  int in_len = vertical ? in.height : in.width, out_len = vertical ? out.height : out.width;
  int lines = vertical ? in.width : in.height;
  double factor = double(out_len) / in_len;
  double support = std::max(std::max(1.0 / factor + 1e-12, 1.0) * 0.5, 0.5);
  for (int o = 0; o < out_len; ++o) {
    double centre = (o + 0.5) / factor + 1e-12;
    int start = int(std::max(centre - support + 0.5, 0.0));
    int stop = int(std::min(centre + support + 0.5, double(in_len)));
    for (int line = 0; line < lines; ++line)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int i = start; i < stop; ++i) sum += vertical ? in.at(line, i, c) : in.at(i, line, c);
        double mean = std::clamp(sum / (stop - start), 0.0, 65535.0);
        (vertical ? out.at(line, o, c) : out.at(o, line, c)) = std::floor(mean + 0.5);
      }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7)
    fail("usage: zds-icon IN.png X Y SIDE SIZE OUT.png (the SIDE square at X,Y, scaled to SIZE)");
  int x0 = number(argv[2]), y0 = number(argv[3]), side = number(argv[4]), size = number(argv[5]);
  if (side == 0 || size == 0 || size > side)
    fail("the icon must be a non-empty square no larger than the crop");

  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, argv[1])) fail(std::string(argv[1]) + ": " + in.message);
  in.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(in));
  if (!png_image_finish_read(&in, nullptr, rgb.data(), 0, nullptr))
    fail(std::string(argv[1]) + ": " + in.message);
  if (x0 + side > int(in.width) || y0 + side > int(in.height))
    fail(std::string(argv[1]) + " is " + std::to_string(in.width) + " x " + std::to_string(in.height) +
         ", too small for the square");

  // The square at 16 bits a channel, as 8-bit values widen (v * 257).
  Plane square{side, side, std::vector<double>(size_t(side) * side * 3)};
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (int c = 0; c < 3; ++c)
        square.at(x, y, c) = 257.0 * rgb[(size_t(y0 + y) * in.width + x0 + x) * 3 + c];
  Plane rows{side, size, std::vector<double>(size_t(side) * size * 3)};
  Plane icon{size, size, std::vector<double>(size_t(size) * size * 3)};
  box_pass(square, rows, true);
  box_pass(rows, icon, false);

  std::vector<png_byte> rgba(size_t(size) * size * 4, 255);
  for (size_t p = 0; p < size_t(size) * size; ++p)
    for (int c = 0; c < 3; ++c) {
      unsigned q = unsigned(icon.rgb[p * 3 + c]);
      rgba[p * 4 + c] = png_byte(((q + 128) - ((q + 128) >> 8)) >> 8);  // back to 8 bits, rounded
    }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = png_uint_32(size);
  out.height = png_uint_32(size);
  out.format = PNG_FORMAT_RGBA;
  out.flags = PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB;  // no colour chunks, the bare pixels
  if (!png_image_write_to_file(&out, argv[6], 0, rgba.data(), 0, nullptr))
    fail(std::string(argv[6]) + ": " + out.message);
  return 0;
}
