// textures\2dtest.gif, 2dtest2.gif and 2dtest3.gif: the three 256 x 256
// pictures the wobbler swirls (run 1), waves (run 2) and pulses (run 3).
// The wobbler wraps texture coordinates at 256, so every picture tiles
// seamlessly in both directions. Each has its own palette of smooth ramps,
// dark to near white, with index 0 black, so the runs' fades from white pass
// through every shade cleanly.
#pragma once

#include "content/kit/gif_writer.h"

constexpr int wobbler_picture_size = 256;

// Run 1: an enamel and gold ornament of eight-pointed stars on a diamond
// lattice, four stars across.
IndexedPicture build_wobbler_ornament();
// Run 2: a sunlit lagoon floor, pebbles under rippling light.
IndexedPicture build_wobbler_lagoon();
// Run 3: glowing tiles, stars and rings on a violet checker.
IndexedPicture build_wobbler_tiles();

struct WobblerPicture {
  const char* file;  // under textures/
  IndexedPicture (*build)();
};
// The three pictures in the order of the runs.
extern const WobblerPicture wobbler_pictures[3];
