// font_seeds DIR: the font target's starting corpus: the show's own font and
// a small font of each pixel depth.
#include <cstdio>
#include <string>
#include <vector>

#include "content/standard_font.h"

namespace {

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Cells of 2 x 2 pixels at `bits` a pixel, glyph c's bytes counting up.
std::vector<uint8_t> small_font(uint8_t bits) {
  std::vector<uint8_t> file = {2, 2, bits};
  const size_t glyph_bytes = 2 * 2 * 128 / (8 / bits);
  for (size_t i = 0; i < glyph_bytes; ++i) file.push_back(uint8_t(i * 37));
  for (int c = 0; c < 128; ++c) file.push_back(uint8_t(c % 5));
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  save(dir + "/standard.aft", build_standard_font());
  for (uint8_t bits : {1, 2, 4, 8}) save(dir + "/small" + std::to_string(bits) + ".aft", small_font(bits));
  return 0;
}
