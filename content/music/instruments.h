// The show's instruments, synthesised at build time: drums, bass, pads,
// leads, plucked arpeggio and bells. Every sound is computed from sines and a
// fixed noise sequence, so the module comes out the same on every build.
#pragma once

#include <cstdint>
#include <vector>

#include "content/kit/xm_writer.h"

// Instrument numbers as the pattern data names them (1-based, in the order
// song_instruments() returns them).
enum SongInstrument : uint8_t {
  ins_kick = 1,
  ins_snare,
  ins_hat,
  ins_open_hat,
  ins_tom,
  ins_crash,
  ins_swell,  // a cymbal played backwards, rising into a hit
  ins_bass,
  ins_pad,
  ins_choir,
  ins_wind,
  ins_drone,
  ins_lead,
  ins_pluck,
  ins_bell,
  ins_count = ins_bell
};

// Drums sound as recorded when played at this note.
constexpr uint8_t drum_note = xm_note(4, 0);

std::vector<XmInstrument> song_instruments();
