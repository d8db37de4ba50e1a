// The scene target's starting corpus: the content tool's sample scenes (the
// large one as well) and the hand-made small scene with one of everything;
// seed_main adds every scene of the show.

#include <string>
#include <vector>

#include "content/samples/scene_samples.h"
#include "tests/fuzz/seed_files.h"
#include "tests/scene_chunks.h"

void write_seeds(SeedDirectory& seeds) {
  for (const SceneSample& s : scene_samples()) seeds.save(s.name + ".3ds", s.bytes);
  seeds.save("small.3ds", small_scene());
}
