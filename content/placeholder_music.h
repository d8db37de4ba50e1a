// Stand-in for the show's music until the real song is written: one pattern
// of a four-chord arpeggio on a single synthesised instrument, looping forever.
#pragma once

#include "content/xm_writer.h"

XmModule build_placeholder_music();
