// Writes FastTracker 2 extended modules (XM 1.04), the format of the show's
// music. The module is described as plain records; write_xm turns them into
// the bytes of the file. Anything the format cannot hold (a name too long, an
// order pointing past the patterns, an 8-bit sample value out of range...)
// throws std::invalid_argument rather than writing a file players disagree on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Note numbers of the pattern data: 1 is C-0, 96 is B-7, 97 releases the note.
constexpr uint8_t xm_no_note = 0;
constexpr uint8_t xm_key_off = 97;
constexpr uint8_t xm_note(int octave, int semitone) {
  return static_cast<uint8_t>(1 + octave * 12 + semitone);
}
// Volume column "set volume" for 0..64 (the column's value 0 means nothing).
constexpr uint8_t xm_volume(int volume) { return static_cast<uint8_t>(0x10 + volume); }

struct XmCell {
  uint8_t note = xm_no_note;
  uint8_t instrument = 0;  // 1-based, 0 = none
  uint8_t volume = 0;      // volume column byte, 0 = none
  uint8_t effect = 0;
  uint8_t param = 0;
};

// rows x channels cells, row after row.
struct XmPattern {
  XmPattern() = default;
  XmPattern(int rows, int channels)
      : rows(rows), channels(channels), cells(static_cast<size_t>(rows * channels)) {}

  XmCell& at(int row, int channel) { return cells[static_cast<size_t>(row * channels + channel)]; }
  const XmCell& at(int row, int channel) const {
    return cells[static_cast<size_t>(row * channels + channel)];
  }

  int rows = 0;
  int channels = 0;
  std::vector<XmCell> cells;
};

enum class XmLoop : uint8_t { none = 0, forward = 1, ping_pong = 2 };

struct XmSample {
  std::string name;  // up to 22 characters
  bool sixteen_bit = false;
  // One value per frame. An 8-bit sample keeps its values in -128..127.
  std::vector<int16_t> data;
  XmLoop loop = XmLoop::none;
  uint32_t loop_start = 0;   // in frames
  uint32_t loop_length = 0;  // in frames
  uint8_t volume = 64;       // 0..64
  int8_t finetune = 0;       // -128..127, 1/128 of a semitone
  uint8_t panning = 128;     // 0 left .. 255 right
  int8_t relative_note = 0;  // semitones; 0 plays C-4 at 8363 Hz
};

struct XmEnvelopePoint {
  uint16_t tick = 0;   // ticks since the note started
  uint16_t value = 0;  // 0..64
};

struct XmEnvelope {
  std::vector<XmEnvelopePoint> points;  // 1..12, ticks increasing
  std::optional<uint8_t> sustain;       // point index
  std::optional<uint8_t> loop_start;    // point indices, both or neither
  std::optional<uint8_t> loop_end;
};

// The instrument's own vibrato, applied to every note it plays. There is no
// random waveform here: the format has none for it.
enum class XmVibratoType : uint8_t { sine = 0, square = 1, ramp_down = 2, ramp_up = 3 };

struct XmVibrato {
  XmVibratoType type = XmVibratoType::sine;
  uint8_t sweep = 0;  // ticks until the full depth is reached
  uint8_t depth = 0;  // 0..15, in 1/16 of a semitone
  uint8_t rate = 0;   // 0..63, in 1/256 of a cycle per tick
};

struct XmInstrument {
  std::string name;               // up to 22 characters
  std::vector<XmSample> samples;  // 0..16
  // Sample (0-based, into `samples`) played for each of the 96 notes.
  std::array<uint8_t, 96> keymap{};
  std::optional<XmEnvelope> volume_envelope;   // values 0..64
  std::optional<XmEnvelope> panning_envelope;  // values 0 (left) .. 32 (centre) .. 64 (right)
  XmVibrato vibrato;
  uint16_t fadeout = 0;  // volume lost per tick after key off, 0..4095
};

struct XmModule {
  std::string name;  // up to 20 characters
  std::string tracker = "ZDS content tool";
  int channels = 4;  // 1..32
  int tempo = 6;     // ticks per row, 1..31
  int bpm = 125;     // 32..255
  bool linear_frequencies = true;
  std::vector<uint8_t> orders;            // pattern numbers, 1..256 entries
  int restart = 0;                        // order the song loops back to
  std::vector<XmPattern> patterns;        // at most 256
  std::vector<XmInstrument> instruments;  // at most 128
};

std::vector<uint8_t> write_xm(const XmModule& module);

// The two encodings inside the file, open for the tests.
// Appends one cell in the packed form (a flag byte and the fields present,
// or all five bytes when every field is present).
void xm_pack_cell(const XmCell& cell, std::vector<uint8_t>& out);
// The sample's data as stored: each value minus the one before, little-endian
// for 16-bit samples.
std::vector<uint8_t> xm_delta_encode(const XmSample& sample);
