// The check scene's chosen frames, drawn through the engine and every face
// entry point, against the hashes of pictures looked at and kept. A hash
// changes only on purpose, with the reason in the commit that changes it.
//
// ZDS_RASTER_FRAMES=DIR writes each chosen frame to DIR as a PNG and prints
// its hash, to look at a change before taking its new hashes.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/playback.h"
#include "raster/faces.h"
#include "tests/raster_check.h"

namespace {

// frame -> FNV-1a of its 64,000 pixels.
const std::map<uint16_t, uint64_t> golden = {
    {0, 0xb12c1418bbad63e5ull},    // from the south door
    {40, 0xe838d86a2d4361daull},   // sweeping east, the banner's back
    {55, 0xf7bdeed1683366ceull},   // skimming the crate's lid
    {72, 0x34739612291d1a79ull},   // through the glass pane
    {95, 0x3a867417136ac12aull},   // looking back at the lamp, rolled
    {128, 0xad2c1749be26d652ull},  // into the orb
    {150, 0x52b1ceda14100567ull},  // out of the orb
    {180, 0x1376107f8680bb6cull},  // past the pillar, the lamp above its beam
    {205, 0x700ab90cdeceb0a8ull},  // face to face with the west wall
    {230, 0xbd26020aea25bd79ull},  // standing in the beam
};

TEST(RasterRegression, ChosenFramesMatchTheirPictures) {
  RasterCheck check;
  const char* dump = std::getenv("ZDS_RASTER_FRAMES");
  ASSERT_FALSE(check.content().frames.empty());
  const uint16_t last = check.content().frames.back().frame;
  int compared = 0;
  for (uint16_t f = 0; f <= last; ++f) {
    check.animate(float(f));
    const auto chosen = golden.find(f);
    bool listed = false;
    for (const CheckFrame& c : check.content().frames) listed |= c.frame == f;
    if (!listed && chosen == golden.end()) continue;
    EXPECT_NE(chosen, golden.end()) << "frame " << f << " has no hash";
    check.draw();
    const uint64_t hash = frame_hash(check.pixels());
    if (dump) {
      write_frame_png(std::string(dump) + "/rastest_" + std::to_string(f) + ".png", check.pixels(),
                      check.palette());
      std::printf("    {%u, 0x%016" PRIx64 "ull},  // %u faces listed\n", unsigned(f), hash,
                  check.faces_listed());
    }
    if (chosen != golden.end()) {
      EXPECT_EQ(hash, chosen->second) << "frame " << f;
      ++compared;
    }
  }
  EXPECT_EQ(compared, int(golden.size()));
}

}  // namespace
