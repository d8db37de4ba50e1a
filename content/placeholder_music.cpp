#include "content/placeholder_music.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int rows = 64;
constexpr int rows_per_chord = 16;
constexpr int channels = 4;
constexpr int arp = 0, echo = 1, bass = 2, chord = 3;
constexpr int echo_delay = 3;  // rows
constexpr uint8_t instrument = 1;

// One cycle of 256 frames, so the loop is the whole sample and joins itself
// without a step. Played 36 semitones up, C-4 sounds at 8363 * 8 / 256 Hz,
// a couple of cents under middle C.
constexpr int cycle = 256;
constexpr int8_t cycle_tuning = 36;

// A square with its edges rounded off: the first odd harmonics, falling fast.
XmSample soft_square() {
  XmSample s;
  s.name = "soft square";
  s.sixteen_bit = true;
  s.data.resize(cycle);
  constexpr double harmonics[][2] = {{1, 1.0}, {3, 0.30}, {5, 0.12}, {7, 0.05}};
  constexpr double peak = 24000.0;
  double max = 0.0;
  std::vector<double> wave(cycle);
  for (int i = 0; i < cycle; ++i) {
    const double x = 2.0 * std::numbers::pi * i / cycle;
    for (const auto& h : harmonics) wave[i] += h[1] * std::sin(h[0] * x);
    max = std::max(max, std::abs(wave[i]));
  }
  for (int i = 0; i < cycle; ++i) s.data[i] = static_cast<int16_t>(std::lround(wave[i] / max * peak));
  s.loop = XmLoop::forward;
  s.loop_start = 0;
  s.loop_length = cycle;
  s.relative_note = cycle_tuning;
  return s;
}

XmInstrument pluck() {
  XmInstrument ins;
  ins.name = "pluck";
  ins.samples.push_back(soft_square());
  // A quick fall, then a long tail down to nothing (ticks of 1/60 s).
  ins.volume_envelope = XmEnvelope{{{0, 64}, {3, 52}, {12, 32}, {30, 16}, {60, 6}, {120, 0}}, {}, {}, {}};
  return ins;
}

struct Chord {
  uint8_t tones[4];  // root, third, fifth, octave
};

// A minor, F, C, G: four bars of 16 rows.
const Chord progression[] = {
    {{xm_note(3, 9), xm_note(4, 0), xm_note(4, 4), xm_note(4, 9)}},
    {{xm_note(3, 5), xm_note(3, 9), xm_note(4, 0), xm_note(4, 5)}},
    {{xm_note(4, 0), xm_note(4, 4), xm_note(4, 7), xm_note(5, 0)}},
    {{xm_note(3, 7), xm_note(3, 11), xm_note(4, 2), xm_note(4, 7)}},
};

// Which chord tone the arpeggio plays on each row of a bar.
constexpr int arp_steps[rows_per_chord] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 1, 2, 1};

uint8_t arp_note(int row) {
  const Chord& c = progression[row / rows_per_chord];
  return c.tones[arp_steps[row % rows_per_chord]];
}

XmCell play(int note, int volume) {
  return {static_cast<uint8_t>(note), instrument, xm_volume(volume), 0, 0};
}

XmPattern the_pattern() {
  XmPattern p(rows, channels);
  for (int row = 0; row < rows; ++row) {
    const Chord& c = progression[row / rows_per_chord];
    const int in_bar = row % rows_per_chord;

    p.at(row, arp) = play(arp_note(row), in_bar % 4 == 0 ? 40 : 32);
    // The echo answers an octave up; across the loop it picks up the end
    // of the last bar, so the joint sounds like any other bar line.
    p.at(row, echo) = play(arp_note((row - echo_delay + rows) % rows) + 12, 14);
    if (in_bar == 0 || in_bar == 8) p.at(row, bass) = play(c.tones[0] - 12, 48);
    if (in_bar == 12) p.at(row, bass) = play(c.tones[2] - 12, 36);
    if (in_bar == 0) p.at(row, chord) = play(c.tones[1], 20);
  }
  // Spread the voices with "set panning" on the first row.
  const uint8_t pan[channels] = {0x50, 0xB0, 0x80, 0x90};
  for (int ch = 0; ch < channels; ++ch) {
    p.at(0, ch).effect = 0x08;
    p.at(0, ch).param = pan[ch];
  }
  return p;
}

}  // namespace

XmModule build_placeholder_music() {
  XmModule m;
  m.name = "ducksin placeholder";
  m.channels = channels;
  m.tempo = 6;
  m.bpm = 150;  // 6 ticks of 1/60 s: a row every 0.1 s, 6.4 s for the pattern
  m.linear_frequencies = true;
  m.orders = {0};
  m.restart = 0;
  m.patterns.push_back(the_pattern());
  m.instruments.push_back(pluck());
  return m;
}
