// The scene target's starting corpus: the content tool's sample scenes (the
// large one as well) and the hand-made small scene with one of everything.

#include <cstdio>
#include <string>
#include <vector>

#include "content/scene_samples.h"
#include "tests/scene_chunks.h"

namespace {

bool save(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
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
  for (const SceneSample& s : scene_samples()) ok &= save(dir, s.name + ".3ds", s.bytes);
  ok &= save(dir, "small.3ds", small_scene());
  if (!ok) std::fprintf(stderr, "cannot write the seeds into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
