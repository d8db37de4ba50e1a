// The common main of the seed programs: the target's own seeds, then the
// show's data files of the target's kinds (ZDS_SEED_DATA, names under
// ZDS_DATA_DIR separated by commas), each as the content tool wrote it.

#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_files.h"

void SeedDirectory::save(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir_ + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) written = false;
  ok_ = ok_ && written;
}

namespace {

bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool read = !std::ferror(f);
  std::fclose(f);
  return read;
}

// scenes/cred.3ds is saved as data_scenes_cred.3ds.
bool save_data_files(SeedDirectory& seeds) {
  bool all = true;
  const std::string list = ZDS_SEED_DATA;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    start = end + 1;
    std::vector<uint8_t> bytes;
    if (!read_file(std::string(ZDS_DATA_DIR) + "/" + name, bytes)) {
      std::fprintf(stderr, "cannot read the data file %s/%s\n", ZDS_DATA_DIR, name.c_str());
      all = false;
      continue;
    }
    std::string seed = "data_" + name;
    for (char& c : seed) c = c == '/' ? '_' : c;
    seeds.save(seed, bytes);
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  SeedDirectory seeds(argv[1]);
  write_seeds(seeds);
  const bool data = save_data_files(seeds);
  if (!seeds.ok()) std::fprintf(stderr, "cannot write the seeds into %s\n", seeds.dir().c_str());
  return seeds.ok() && data ? 0 : 1;
}
