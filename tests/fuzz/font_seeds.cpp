// The font target's starting corpus: the show's own font and
// a small font of each pixel depth; seed_main adds the font file as the
// content tool wrote it.
#include <string>
#include <vector>

#include "content/pictures/standard_font.h"
#include "tests/fuzz/seed_files.h"

namespace {

// Cells of 2 x 2 pixels at `bits` a pixel, glyph c's bytes counting up.
std::vector<uint8_t> small_font(uint8_t bits) {
  std::vector<uint8_t> file = {2, 2, bits};
  const size_t glyph_bytes = 2 * 2 * 128 / (8 / bits);
  for (size_t i = 0; i < glyph_bytes; ++i) file.push_back(uint8_t(i * 37));
  for (int c = 0; c < 128; ++c) file.push_back(uint8_t(c % 5));
  return file;
}

}  // namespace

void write_seeds(SeedDirectory& seeds) {
  seeds.save("standard.aft", build_standard_font());
  for (uint8_t bits : {1, 2, 4, 8}) seeds.save("small" + std::to_string(bits) + ".aft", small_font(bits));
}
