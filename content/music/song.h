// "ducksin": the show's music, composed in code over the synthesised
// instruments. The song follows the show segment by segment; each section
// has its own tempo, chosen so that it begins at its segment's second.
#pragma once

#include <string>
#include <vector>

#include "content/kit/xm_writer.h"

struct SongSection {
  std::string name;
  int first_order = 0;  // where the section begins in the order table
  double start = 0.0;   // seconds, as the tempo effects place it
  int speed = 6;        // ticks per row of its first bar
  int bpm = 125;        // of its first bar
  int bars = 0;         // 16 rows each
};

struct Song {
  XmModule module;
  std::vector<SongSection> sections;
};

Song build_song();
