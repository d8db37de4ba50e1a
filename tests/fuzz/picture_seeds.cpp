// The picture target's starting corpus: a small GIF of each minimum code size
// giflib writes (2 to 8), one that fills the code table, a 9-bit stream, and
// both PCX forms; seed_main adds every picture of the show.

#include <string>

#include "tests/fuzz/seed_files.h"
#include "tests/picture_files.h"

void write_seeds(SeedDirectory& seeds) {
  // 2 and 4 colours both give code size 2; 256 colours give 8.
  for (int bits = 1; bits <= 8; ++bits) {
    Picture p =
        make_picture(8, 6, 1 << bits, bits % 2 ? PictureKind::noise : PictureKind::gradient, uint32_t(bits));
    seeds.save("gif_" + std::to_string(1 << bits) + "_colours.gif", giflib_write(p));
  }
  seeds.save("gif_table_full.gif", giflib_write(make_picture(80, 60, 256, PictureKind::noise)));
  seeds.save("gif_code_size_9.gif",
             gif_around(4, 1, 2, 9, CodeStream(9).clear().code(65).code(300).code(514).end().blocks()));
  seeds.save("pcx_256.pcx", pcx_256(make_picture(9, 5, 256, PictureKind::gradient)));
  seeds.save("pcx_16.pcx", pcx_16(make_picture(11, 4, 16, PictureKind::noise)));
}
