// The picture target's starting corpus: a small GIF of each minimum code size
// giflib writes (2 to 8), one that fills the code table, a 9-bit stream, and
// both PCX forms.

#include <cstdio>
#include <string>

#include "tests/picture_files.h"

namespace {

bool save(const std::string& dir, const std::string& name, const Bytes& bytes) {
  std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  // 2 and 4 colours both give code size 2; 256 colours give 8.
  for (int bits = 1; bits <= 8; ++bits) {
    Picture p =
        make_picture(8, 6, 1 << bits, bits % 2 ? PictureKind::noise : PictureKind::gradient, uint32_t(bits));
    ok &= save(dir, "gif_" + std::to_string(1 << bits) + "_colours.gif", giflib_write(p));
  }
  ok &= save(dir, "gif_table_full.gif", giflib_write(make_picture(80, 60, 256, PictureKind::noise)));
  ok &= save(dir, "gif_code_size_9.gif",
             gif_around(4, 1, 2, 9, CodeStream(9).clear().code(65).code(300).code(514).end().blocks()));
  ok &= save(dir, "pcx_256.pcx", pcx_256(make_picture(9, 5, 256, PictureKind::gradient)));
  ok &= save(dir, "pcx_16.pcx", pcx_16(make_picture(11, 4, 16, PictureKind::noise)));
  if (!ok) std::fprintf(stderr, "cannot write the seeds into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
