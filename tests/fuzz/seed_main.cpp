// The common main of the seed programs.

#include <cstdio>

#include "tests/fuzz/seed_files.h"

void SeedDirectory::save(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir_ + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) written = false;
  ok_ = ok_ && written;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  SeedDirectory seeds(argv[1]);
  write_seeds(seeds);
  if (!seeds.ok()) std::fprintf(stderr, "cannot write the seeds into %s\n", seeds.dir().c_str());
  return seeds.ok() ? 0 : 1;
}
