#include "content/music/song.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/music/instruments.h"

namespace {

constexpr int steps_per_bar = 16;  // a row is a sixteenth note
constexpr int pad_sets = 3;

// The voices. Pads take three sets of three channels in turn, so a chord
// rings out under the next two instead of being cut off.
enum Channel : int {
  ch_kick,
  ch_snare,
  ch_hat,
  ch_tom,
  ch_crash,
  ch_fx,
  ch_bass,
  ch_pad,  // pad_sets x 3 channels
  ch_lead = ch_pad + pad_sets * 3,
  ch_echo,
  ch_arp,
  ch_bell,
  ch_bell_echo,
  ch_drone,
  ch_wind,
  ch_speed,  // tempo and global volume effects only
  ch_bpm,
  channel_count
};

constexpr uint8_t fx_panning = 0x08;
constexpr uint8_t fx_speed_or_bpm = 0x0F;
// The three voices of a chord spread left, middle and right; echoes answer
// from the right.
constexpr uint8_t chord_panning[3] = {0x58, 0x80, 0xA8};
constexpr uint8_t echo_panning = 0xB8;
constexpr uint8_t fx_global_volume = 0x10;
constexpr uint8_t fx_global_volume_slide = 0x11;

// The balance of the voices: the tune stands above three-note chords and
// the bass.
double mix(int ch) {
  if (ch == ch_lead || ch == ch_echo) return 1.4;
  if (ch >= ch_pad && ch < ch_lead) return 0.75;
  if (ch == ch_bass) return 0.8;
  return 1.0;
}

// "C#4", "Bb2", "E5": the note number of the pattern data.
uint8_t pitch(const std::string& name) {
  static const int semis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::logic_error("bad note " + name);
  int semitone = semis[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#')
    ++semitone, ++i;
  else if (name[i] == 'b')
    --semitone, ++i;
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '7') throw std::logic_error("bad note " + name);
  const int n = 1 + (name[i] - '0') * 12 + semitone;
  if (n < 1 || n > 96) throw std::logic_error("note out of range " + name);
  return static_cast<uint8_t>(n);
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;)
    if (w != "|") out.push_back(w);
  return out;
}

// The same notes an octave higher: "D3 F3 A3" -> "D4 F4 A4".
std::string octave_up(const std::string& notes) {
  std::string out;
  for (const std::string& w : words(notes)) {
    std::string n = w;
    n.back() = static_cast<char>(n.back() + 1);
    out += (out.empty() ? "" : " ") + n;
  }
  return out;
}

struct Bar {
  XmPattern pattern{steps_per_bar, channel_count};
  int speed = 6;
  int bpm = 125;
  // A tick lasts 2.5 / BPM seconds; the show's player mixes whole frames at
  // 44.1 kHz per tick and drops the fraction, and its clock is that audio.
  double seconds() const {
    constexpr double mix_rate = 44100.0;
    return steps_per_bar * speed * std::floor(mix_rate * 2.5 / bpm) / mix_rate;
  }
};

// Places notes section by section. Positions are sixteenth-note steps from
// the start of the current section.
class Composer {
 public:
  // Opens a section of `bars` bars; the section before it is first fitted
  // to end exactly where this one must begin.
  void section(const std::string& name, double start, int speed, int bpm, int bars, double gain) {
    fit_to(start);
    SongSection s;
    s.name = name;
    s.first_order = static_cast<int>(bars_.size());
    s.start = start;  // corrected in fit_to once the real timing is known
    s.speed = speed;
    s.bpm = bpm;
    s.bars = bars;
    sections_.push_back(s);
    first_bar_ = static_cast<int>(bars_.size());
    bar_count_ = bars;
    gain_ = gain;
    for (int i = 0; i < bars; ++i) {
      Bar b;
      b.speed = speed;
      b.bpm = bpm;
      bars_.push_back(b);
    }
    std::vector<LaterOff> offs;
    offs.swap(later_offs_);
    for (const LaterOff& o : offs) off(o.channel, o.step);
    // Bass and melody never carry over into a new section; drones and wind may.
    for (int ch : {ch_bass, ch_lead, ch_echo}) off(ch, 0);
  }

  int steps() const { return bar_count_ * steps_per_bar; }

  void note(int ch, int step, uint8_t ins, uint8_t note, double volume, uint8_t effect = 0,
            uint8_t param = 0) {
    XmCell* c = cell(ch, step);
    if (!c) return;
    if (c->note != xm_no_note && c->note != xm_key_off)
      throw std::logic_error(sections_.back().name + ": two notes at step " + std::to_string(step) +
                             " on channel " + std::to_string(ch));
    c->note = note;
    c->instrument = ins;
    c->volume = xm_volume(std::clamp(static_cast<int>(std::lround(volume * gain_ * mix(ch) * 64.0)), 1, 64));
    if (effect || param) c->effect = effect, c->param = param;
  }

  // Releases the channel's note. A release past the end of the section
  // waits for the next one to open, so no note outlives its section by
  // accident.
  void off(int ch, int step) {
    if (step >= steps()) {
      later_offs_.push_back({ch, step - steps()});
      return;
    }
    XmCell* c = cell(ch, step);
    if (c && c->note == xm_no_note) c->note = xm_key_off;
  }

  // One bar of a drum part: X x o . are hits from loud to soft, - is a rest.
  void drums(int ch, uint8_t ins, int bar, const char* hits, double volume, uint8_t at = drum_note) {
    const std::string h(hits);
    if (h.size() != steps_per_bar)
      throw std::logic_error(std::string("drum bar of the wrong length: ") + hits);
    for (int i = 0; i < steps_per_bar; ++i) {
      const double level = h[i] == 'X'   ? 1.0
                           : h[i] == 'x' ? 0.75
                           : h[i] == 'o' ? 0.5
                           : h[i] == '.' ? 0.3
                                         : 0.0;
      if (level > 0) note(ch, bar * steps_per_bar + i, ins, at, volume * level);
    }
  }
  void drums(int ch, uint8_t ins, int from_bar, int to_bar, const char* hits, double volume) {
    for (int b = from_bar; b < to_bar; ++b) drums(ch, ins, b, hits, volume);
  }

  // A chord of up to three notes on the next pad set; the set that played
  // before is released at the same step and fades while the chord sounds.
  void chord(int step, const std::string& notes, double volume, uint8_t ins = ins_pad) {
    const std::vector<std::string> n = words(notes);
    if (n.size() > 3) throw std::logic_error("chord of more than three notes: " + notes);
    release_chord(step);
    pad_set_ = (pad_set_ + 1) % pad_sets;
    for (size_t i = 0; i < n.size(); ++i)
      note(ch_pad + pad_set_ * 3 + static_cast<int>(i), step, ins, pitch(n[i]), volume, fx_panning,
           chord_panning[i]);
    pad_playing_ = true;
  }
  void release_chord(int step) {
    if (!pad_playing_) return;
    for (int i = 0; i < 3; ++i) off(ch_pad + pad_set_ * 3 + i, step);
    pad_playing_ = false;
  }

  // A melody: "D4:4 A4:4 r:2 ..." (note or rest r, length in steps). A note
  // is released where a rest follows or the line ends. With `echo`, a quieter
  // copy follows three steps later on the echo channel.
  int line(int ch, uint8_t ins, int step, const std::string& melody, double volume, int transpose = 0,
           int echo_channel = -1) {
    const std::vector<std::string> tokens = words(melody);
    int at = step;
    for (size_t i = 0; i < tokens.size(); ++i) {
      const size_t colon = tokens[i].find(':');
      if (colon == std::string::npos) throw std::logic_error("melody token without length: " + tokens[i]);
      const std::string name = tokens[i].substr(0, colon);
      const int length = std::stoi(tokens[i].substr(colon + 1));
      if (name != "r") {
        const int n = pitch(name) + transpose;
        if (n < 1 || n > 96) throw std::logic_error("melody transposed off the keyboard: " + melody);
        note(ch, at, ins, static_cast<uint8_t>(n), volume);
        const bool rest_follows = i + 1 == tokens.size() || tokens[i + 1][0] == 'r';
        if (rest_follows) off(ch, at + length);
        if (echo_channel >= 0) {
          if (at + 3 < steps())
            note(echo_channel, at + 3, ins, static_cast<uint8_t>(n), volume * 0.4, fx_panning, echo_panning);
          if (rest_follows) off(echo_channel, at + length + 3);
        }
      }
      at += length;
    }
    return at;
  }

  // Plucked arpeggio over `notes`, one every `stride` steps.
  void arp(int step, int count, const std::string& notes, double volume, int stride = 1, int ch = ch_arp,
           uint8_t ins = ins_pluck) {
    const std::vector<std::string> n = words(notes);
    for (int i = 0; i < count; ++i) {
      const int at = step + i * stride;
      const double accent = (at % 4 == 0) ? 1.0 : 0.8;
      note(ch, at, ins, pitch(n[static_cast<size_t>(i) % n.size()]), volume * accent);
    }
  }

  // A global volume slide down from `from_bar` to the end, on one row in `every`.
  void fade_out(int from_bar, int every) {
    for (int s = from_bar * steps_per_bar; s < steps(); s += every) {
      XmCell* c = cell(ch_speed, s);
      if (s % steps_per_bar == 0) c = cell(ch_speed, s + 1);  // row 0 carries the speed
      c->effect = fx_global_volume_slide;
      c->param = 0x01;
    }
  }

  Song finish() {
    fit_to(-1.0);
    Song song;
    XmModule& m = song.module;
    m.name = "ducksin";
    m.channels = channel_count;
    m.tempo = bars_.front().speed;
    m.bpm = bars_.front().bpm;
    m.linear_frequencies = true;
    m.instruments = song_instruments();
    // Every bar states its own speed and BPM, so identical bars become one
    // pattern wherever they stand.
    std::map<std::vector<uint8_t>, uint8_t> seen;
    for (Bar& b : bars_) {
      b.pattern.at(0, ch_speed).effect = fx_speed_or_bpm;
      b.pattern.at(0, ch_speed).param = static_cast<uint8_t>(b.speed);
      b.pattern.at(0, ch_bpm).effect = fx_speed_or_bpm;
      b.pattern.at(0, ch_bpm).param = static_cast<uint8_t>(b.bpm);
      std::vector<uint8_t> key;
      for (const XmCell& c : b.pattern.cells) xm_pack_cell(c, key);
      auto [it, added] = seen.emplace(key, static_cast<uint8_t>(m.patterns.size()));
      if (added) {
        if (m.patterns.size() == 256) throw std::logic_error("more than 256 different bars");
        m.patterns.push_back(b.pattern);
      }
      m.orders.push_back(it->second);
    }
    if (m.orders.size() > 256) throw std::logic_error("song longer than 256 bars");
    m.restart = 0;
    // The close fades the global volume away; coming round again, the song
    // starts at full volume.
    XmPattern& first = m.patterns[m.orders.front()];
    first.at(1, ch_speed).effect = fx_global_volume;
    first.at(1, ch_speed).param = 0x40;
    song.sections = sections_;
    return song;
  }

 private:
  XmCell* cell(int ch, int step) {
    if (step < 0 || step >= steps()) {
      if (ch == ch_echo || ch == ch_bell_echo) return nullptr;  // echoes may fall off the end
      throw std::logic_error(sections_.back().name + ": step " + std::to_string(step) +
                             " outside the section");
    }
    Bar& b = bars_[static_cast<size_t>(first_bar_ + step / steps_per_bar)];
    return &b.pattern.at(step % steps_per_bar, ch);
  }

  double elapsed(size_t bars) const {
    double t = 0.0;
    for (size_t i = 0; i < bars; ++i) t += bars_[i].seconds();
    return t;
  }

  // Nudges the BPM of the open section's last bars by a step at a time
  // until the section ends at `target` (a few milliseconds' grace), and
  // records where every section really starts.
  void fit_to(double target) {
    if (!sections_.empty() && target >= 0.0) {
      const int last = first_bar_ + bar_count_ - 1;
      const int reach = std::min(bar_count_, 8);
      for (int round = 0; round < 6; ++round) {
        bool moved = false;
        for (int k = 0; k < reach; ++k) {
          Bar& b = bars_[static_cast<size_t>(last - k)];
          const double error = elapsed(bars_.size()) - target;
          if (std::abs(error) < 0.003) break;
          const int step = error > 0 ? 1 : -1;  // too long: play faster
          const double before = std::abs(error);
          b.bpm += step;
          if (std::abs(elapsed(bars_.size()) - target) >= before) {
            b.bpm -= step;
          } else {
            moved = true;
          }
        }
        if (!moved) break;
      }
      const double error = elapsed(bars_.size()) - target;
      if (std::abs(error) > 0.05)
        throw std::logic_error(sections_.back().name + " ends " + std::to_string(error) +
                               " s away from where the next section must begin");
    }
    for (SongSection& s : sections_) s.start = elapsed(static_cast<size_t>(s.first_order));
  }

  struct LaterOff {
    int channel;
    int step;  // from the start of the next section
  };

  std::vector<Bar> bars_;
  std::vector<SongSection> sections_;
  std::vector<LaterOff> later_offs_;
  int first_bar_ = 0;
  int bar_count_ = 0;
  double gain_ = 1.0;
  int pad_set_ = 0;
  bool pad_playing_ = false;
};

int at(int bar, int step = 0) { return bar * steps_per_bar + step; }

// ---- the motifs

// The Gem: a rising figure that turns back on itself (two bars).
const char* const gem_motif = "A4:2 D5:2 E5:2 F5:6 E5:2 C5:2 D5:8 r:8";
const char* const gem_motif_answer = "Bb4:2 D5:2 F5:2 G5:6 F5:2 D5:2 E5:8 r:8";
const char* const gem_motif_major = "A4:2 D5:2 E5:2 F#5:6 E5:2 C#5:2 D5:8 r:8";

// Orsk, the hero: a leap of a fifth and an octave, then a stepwise fall (four bars).
const char* const hero_minor = "D4:4 A4:4 D5:8 | C5:4 Bb4:2 A4:2 G4:8 | A4:4 F4:4 G4:4 E4:4 | D4:12 r:4";
const char* const hero_major = "D4:4 A4:4 D5:8 | C#5:4 B4:2 A4:2 G4:8 | A4:4 F#4:4 G4:4 E4:4 | D4:16";
const char* const hero_major_answer =
    "F#4:4 G4:4 A4:8 | B4:4 A4:2 G4:2 F#4:8 | G4:4 A4:4 B4:4 C#5:4 | D5:12 r:4";

// Melquor, the villain: low and chromatic, circling D with a tritone below (three bars).
const char* const villain_theme = "D3:4 Eb3:4 D3:4 C#3:4 | D3:2 F3:2 E3:2 Eb3:2 D3:8 | Ab2:8 G2:4 C#3:4";

// ---- the sections, in show order

void create(Composer& c) {
  c.section("create", 0.0, 6, 96, 8, 1.45);
  c.note(ch_drone, 0, ins_drone, pitch("D2"), 0.55);
  c.note(ch_wind, 0, ins_wind, pitch("C4"), 0.35);
  c.chord(at(0), "D3 A3 E4", 0.6);
  c.chord(at(2), "Bb2 F3 A3", 0.6);
  c.chord(at(4), "G2 D3 Bb3", 0.6);
  c.chord(at(6), "A2 D3 E4", 0.6);
  c.chord(at(7), "A2 C#4 E4", 0.65);
  c.line(ch_bell, ins_bell, at(1), gem_motif, 0.55, 0, ch_bell_echo);
  c.line(ch_bell, ins_bell, at(5), gem_motif_answer, 0.55, 0, ch_bell_echo);
  c.arp(at(3), 8, "D4 F4 A4 C5", 0.3, 2);
  c.arp(at(4), 8, "D4 G4 Bb4 D5", 0.3, 2);
  c.arp(at(6, 8), 8, "A3 D4 E4 A4 D5 E5", 0.3, 1);
  c.arp(at(7), 16, "A3 E4 A4 C#5 E5 A5", 0.3, 1);
  // Into the logo: a cymbal played backwards, slowed to last the bar.
  c.note(ch_fx, at(7), ins_swell, pitch("G#3"), 0.7);
}

void logo(Composer& c) {
  c.section("logo", 20.0, 6, 120, 4, 1.0);
  // The hit as the logo comes up.
  c.note(ch_kick, 0, ins_kick, drum_note, 1.0);
  c.note(ch_snare, 0, ins_snare, drum_note, 0.8);
  c.note(ch_crash, 0, ins_crash, drum_note, 1.0);
  c.note(ch_tom, 0, ins_tom, pitch("D3"), 0.8);
  c.note(ch_bass, 0, ins_bass, pitch("D2"), 0.9);
  c.off(ch_bass, at(2));
  c.note(ch_drone, 0, ins_drone, pitch("D2"), 0.55);
  c.chord(0, "D3 A3 F4", 0.8);
  c.line(ch_lead, ins_lead, 0, "D5:6 r:2 A4:2 D5:2 F5:4 | E5:16", 0.55, 0, ch_echo);
  c.line(ch_bell, ins_bell, at(1), gem_motif, 0.5, 12, ch_bell_echo);
  c.chord(at(2), "Bb2 F3 D4", 0.7);
  c.chord(at(3), "C3 G3 E4", 0.7);
  c.note(ch_tom, at(2), ins_tom, pitch("Bb2"), 0.4);
  c.note(ch_tom, at(3), ins_tom, pitch("C3"), 0.4);
  c.note(ch_tom, at(3, 12), ins_tom, pitch("C3"), 0.3);
}

void steal(Composer& c) {
  c.section("steal", 28.0, 6, 127, 9, 1.0);
  c.release_chord(0);
  c.note(ch_drone, 0, ins_drone, pitch("D1"), 0.7);
  c.note(ch_wind, 0, ins_wind, pitch("A3"), 0.3);
  c.chord(0, "D3 A3", 0.35, ins_choir);
  // A slow heartbeat while the Gem glows.
  c.drums(ch_kick, ins_kick, 0, 3, "X--o----X--o----", 0.55);
  c.line(ch_bell, ins_bell, at(0, 4), "D6:6 A5:10 | F5:6 E5:10 | D5:16", 0.35, 0, ch_bell_echo);
  // The theft: a crash and a dissonant stab; the heart races.
  c.note(ch_crash, at(3), ins_crash, drum_note, 1.0);
  c.note(ch_snare, at(3), ins_snare, drum_note, 0.9);
  c.note(ch_tom, at(3), ins_tom, pitch("D3"), 0.8);
  c.chord(at(3), "D3 Eb3 Ab3", 0.8);
  c.note(ch_lead, at(3), ins_lead, pitch("Ab4"), 0.45);
  c.off(ch_lead, at(3, 8));
  c.drums(ch_kick, ins_kick, 3, 6, "X--oX--oX--oX--o", 0.7);
  c.line(ch_bass, ins_bass, at(3, 8), "D2:4 D2:4 | Eb2:4 D2:4 r:8 | D2:4 D2:4 Eb2:4 D2:4", 0.7);
  c.drums(ch_hat, ins_hat, 4, 6, "--o---o---o---o-", 0.4);
  // The temple begins to change: the harmony climbs by semitones.
  c.chord(at(6), "D3 F3 Bb3", 0.6);
  c.chord(at(7), "Eb3 Gb3 B3", 0.65);
  c.chord(at(8), "E3 G3 C4", 0.7);
  c.drums(ch_kick, ins_kick, 6, 9, "X---X---X---X---", 0.75);
  c.line(ch_bass, ins_bass, at(6), "D2:8 D2:8 | Eb2:8 Eb2:8 | E2:8 E2:4 F2:4", 0.7);
  c.drums(ch_hat, ins_hat, 6, 9, "x-o-x-o-x-o-x-o-", 0.45);
  c.line(ch_lead, ins_lead, at(6), "A4:8 Bb4:8 | B4:8 C5:8 | C#5:16", 0.4, 0, ch_echo);
  // Fill into the hall.
  for (int i = 0; i < 8; ++i) {
    static const char* const fall[] = {"A3", "A3", "G3", "G3", "E3", "E3", "D3", "C3"};
    c.note(ch_tom, at(8, 8 + i), ins_tom, pitch(fall[i]), 0.5 + 0.05 * i);
  }
  c.drums(ch_snare, ins_snare, 8, "----x-------.oxX", 0.7);
}

void meeting(Composer& c) {
  c.section("meeting", 45.0, 5, 72, 10, 1.2);
  c.off(ch_wind, 0);
  c.note(ch_crash, 0, ins_crash, drum_note, 0.6);
  c.note(ch_drone, 0, ins_drone, pitch("D2"), 0.45);
  static const char* const chords[] = {"D3 F3 A3",  "D3 F3 Bb3", "D3 G3 Bb3", "C#3 E3 A3", "D3 F3 A3",
                                       "D3 G3 Bb3", "D3 F3 A3",  "D3 G3 Bb3", "C3 F3 A3",  "D3 F3 A3"};
  static const char* const roots[] = {"D2", "Bb1", "G1", "A1", "D2", "G1", "D2", "G1", "F1", "D2"};
  for (int b = 0; b < 10; ++b) {
    if (b == 8) {
      c.chord(at(8), chords[8], 0.7, ins_choir);
      c.chord(at(8, 8), "C#3 E3 G3", 0.7, ins_choir);
    } else {
      c.chord(at(b), chords[b], 0.7, ins_choir);
    }
    c.note(ch_bass, at(b), ins_bass, pitch(roots[b]), 0.7);
    c.off(ch_bass, at(b, 14));
    // Muffled drums of the hall, like a funeral march.
    c.note(ch_tom, at(b), ins_tom, pitch("D3"), 0.45);
    c.note(ch_tom, at(b, 8), ins_tom, pitch("A2"), 0.35);
  }
  c.note(ch_bass, at(8, 8), ins_bass, pitch("A1"), 0.7);
  // The elders lament on the pluck, then the call goes out.
  c.line(ch_arp, ins_pluck, at(0, 8), "A4:4 F4:4 | D4:8 E4:4 F4:4 | G4:8 F4:4 E4:4 | E4:16", 0.4);
  c.line(ch_bell, ins_bell, at(3, 6), "A5:4 D6:6 A5:6 | F5:8 E5:8", 0.45, 0, ch_bell_echo);
  // The door opens onto the night.
  c.note(ch_wind, at(4, 2), ins_wind, pitch("D4"), 0.4);
  c.note(ch_fx, at(4, 2), ins_crash, drum_note, 0.35);
  c.off(ch_wind, at(6));
  // Orsk: the hero's motif is heard for the first time.
  c.line(ch_lead, ins_lead, at(6), hero_minor, 0.6, 0, ch_echo);
  c.arp(at(6), 8, "D4 F4 A4 F4", 0.25, 2);
  c.arp(at(7), 8, "D4 G4 Bb4 G4", 0.25, 2);
  c.arp(at(8), 4, "C4 F4 A4 F4", 0.25, 2);
  c.arp(at(8, 8), 4, "C#4 E4 G4 E4", 0.25, 2);
  c.arp(at(9), 8, "D4 F4 A4 F4", 0.25, 2);
  c.drums(ch_snare, ins_snare, 9, "--------..oo.oxX", 0.6);
}

void wobbler_one(Composer& c) {
  c.section("wobbler 1", 72.8, 6, 126, 3, 1.0);
  c.release_chord(0);
  c.off(ch_drone, 0);
  c.note(ch_crash, 0, ins_crash, drum_note, 0.8);
  c.drums(ch_kick, ins_kick, 0, 3, "X---x---X---x-x-", 0.9);
  c.drums(ch_snare, ins_snare, 0, 2, "----X-------X---", 0.75);
  c.drums(ch_snare, ins_snare, 2, "----X-------XxXX", 0.75);
  c.drums(ch_hat, ins_hat, 0, 3, "x-o-x-o-x-o-x-oo", 0.5);
  c.line(ch_bass, ins_bass, 0,
         "D2:2 D2:2 D3:2 D2:2 r:2 D2:2 C3:2 D3:2 | D2:2 D2:2 D3:2 D2:2 r:2 F2:2 E2:2 D2:2 "
         "| Bb1:2 Bb1:2 Bb2:2 Bb1:2 C2:2 C2:2 C3:2 C#2:2",
         0.8);
  c.chord(0, "D3 A3 F4", 0.45);
  c.chord(at(2), "Bb2 F3 D4", 0.45);
  c.chord(at(2, 8), "C3 G3 E4", 0.45);
  c.arp(0, 32, "D4 F4 A4 D5 A4 F4", 0.35);
  c.arp(at(2), 8, "Bb3 D4 F4 Bb4", 0.35);
  c.arp(at(2, 8), 8, "C4 E4 G4 C5", 0.35);
}

void villain(Composer& c, const std::string& name, double start, bool again) {
  c.section(name, start, 6, 125, 3, 1.0);
  c.off(ch_wind, 0);
  c.release_chord(0);
  c.note(ch_crash, 0, ins_crash, drum_note, 0.7);
  c.note(ch_drone, 0, ins_drone, pitch("D1"), 0.6);
  c.chord(0, "D3 Ab3", 0.6, ins_choir);
  c.line(ch_bass, ins_bass, 0, villain_theme, 0.9, -12);
  c.line(ch_lead, ins_lead, 0, villain_theme, 0.5, again ? 12 : 0, ch_echo);
  c.drums(ch_kick, ins_kick, 0, 3, "X-----x-X-------", 0.9);
  c.drums(ch_snare, ins_snare, 0, 2, "--------X-------", 0.8);
  c.drums(ch_snare, ins_snare, 2, "--------X---xxXX", 0.8);
  c.drums(ch_hat, ins_hat, 0, 3, again ? "x.x.x.x.x.x.x.x." : "x---x---x---x---", 0.4);
  if (again) c.line(ch_bell, ins_bell, 0, "D5:4 Eb5:4 D5:4 C#5:4 | D5:16", 0.3);
  for (int i = 0; i < 4; ++i) c.note(ch_tom, at(2, 12 + i), ins_tom, pitch(i < 2 ? "G3" : "D3"), 0.6);
}

// Four-bar chord loops: the roots for the bass and three pad notes.
struct Changes {
  const char* roots[4];
  const char* pads[4];
};

// Eighth-note octave bass under one bar.
void driving_bass(Composer& c, int bar, const char* root, double volume, bool syncopated = false) {
  const uint8_t r = pitch(root);
  for (int i = 0; i < 8; ++i) {
    if (syncopated && (i == 3 || i == 7)) continue;
    c.note(ch_bass, at(bar, 2 * i), ins_bass, static_cast<uint8_t>(i % 2 ? r + 12 : r),
           volume * (i % 2 ? 0.75 : 1.0));
  }
}

void chase(Composer& c) {
  c.section("chase", 84.25, 6, 160, 16, 1.0);
  c.release_chord(0);
  c.off(ch_drone, 0);
  const Changes run = {{"D2", "D2", "Bb1", "C2"}, {"D3 F3 A3", "D3 F3 A3", "D3 F3 Bb3", "E3 G3 C4"}};
  const Changes flight = {{"D2", "G1", "F1", "D2"}, {"D3 F3 A3", "D3 G3 Bb3", "C3 F3 A3", "D3 F3 A3"}};
  for (int b = 0; b < 16; ++b) {
    const bool last_of_four = b % 4 == 3;
    c.drums(ch_kick, ins_kick, b, "X---X---X---X-x-", 0.95);
    c.drums(ch_snare, ins_snare, b, last_of_four ? "----X-----.-XxXX" : "----X--.----X---", 0.8);
    c.drums(ch_hat, ins_hat, b, "xoxoXoxoxoxoXoxo", 0.45);
    if (b == 8) c.chord(at(b), "D3 Ab3 D4", 0.5);
    if (b == 10) c.chord(at(b), "Eb3 A3 Eb4", 0.5);
    // There the villain sees his pursuer: his theme takes over the bass.
    if (b >= 8 && b < 12) continue;
    const Changes& ch = b < 12 ? run : flight;
    driving_bass(c, b, ch.roots[b % 4], 0.85);
    if (b % 4 != 1 || b >= 12) c.chord(at(b), ch.pads[b % 4], 0.45);
  }
  c.note(ch_crash, 0, ins_crash, drum_note, 0.9);
  c.note(ch_crash, at(4), ins_crash, drum_note, 0.7);
  for (int b = 0; b < 8; ++b) c.arp(at(b), 16, octave_up(run.pads[b % 4]), 0.3);
  // The hero in pursuit: his motif doubled in speed.
  c.line(ch_lead, ins_lead, at(4),
         "D5:2 A5:2 D6:4 C6:2 Bb5:1 A5:1 G5:4 | A5:2 F5:2 G5:2 E5:2 D5:8 "
         "| D5:2 A5:2 D6:4 C6:2 Bb5:1 A5:1 G5:4 | A5:4 Bb5:4 C6:4 r:4",
         0.5, -12, ch_echo);
  // The villain's theme, twice, over a chromatic pedal.
  c.line(ch_bass, ins_bass, at(8), villain_theme, 0.9, -12);
  c.line(ch_bass, ins_bass, at(11), "D3:2 D3:2 Eb3:2 D3:2 C#3:2 D3:2 F3:2 E3:2", 0.9, -12);
  c.line(ch_lead, ins_lead, at(8), villain_theme, 0.45, 12, ch_echo);
  c.note(ch_crash, at(8), ins_crash, drum_note, 0.7);
  // Out of the tunnel: a crash and the hero's motif in full flight.
  c.note(ch_crash, at(12), ins_crash, drum_note, 1.0);
  c.line(ch_lead, ins_lead, at(12), hero_minor, 0.55, 12, ch_echo);
  for (int b = 12; b < 16; ++b) c.arp(at(b), 16, octave_up(octave_up(flight.pads[b % 4])), 0.3);
  for (int i = 0; i < 8; ++i) {
    static const char* const fall[] = {"A3", "G3", "F3", "E3", "D3", "C3", "A2", "A2"};
    c.note(ch_tom, at(15, 8 + i), ins_tom, pitch(fall[i]), 0.6);
  }
}

void wobbler_two(Composer& c) {
  c.section("wobbler 2", 108.25, 6, 128, 8, 1.25);
  c.release_chord(0);
  c.note(ch_crash, 0, ins_crash, drum_note, 0.8);
  // Breakdown: the drums fall away, the harmony opens out.
  static const char* const pads[] = {"Bb2 F3 D4", "F2 C3 A3", "G2 D3 Bb3", "A2 E3 C#4",
                                     "Bb2 F3 D4", "C3 G3 E4", "D3 A3 F4",  "A2 E3 C#4"};
  static const char* const roots[] = {"Bb1", "F1", "G1", "A1", "Bb1", "C2", "D2", "A1"};
  static const char* const arps[] = {"Bb3 D4 F4 Bb4", "F3 A3 C4 F4", "G3 Bb3 D4 G4", "A3 C#4 E4 A4",
                                     "Bb4 D5 F5 Bb5", "C5 E5 G5 C6", "D5 F5 A5 D6",  "A4 C#5 E5 A5"};
  for (int b = 0; b < 8; ++b) {
    c.chord(at(b), pads[b], 0.6);
    if (b < 5) c.note(ch_bass, at(b), ins_bass, pitch(roots[b]), 0.7);
    if (b < 4) c.off(ch_bass, at(b, 12));
    c.arp(at(b), 16, arps[b], b < 4 ? 0.35 : 0.45);
  }
  c.drums(ch_hat, ins_hat, 0, 4, "--o---o---o---o-", 0.35);
  c.line(ch_bell, ins_bell, at(1), gem_motif, 0.4, 0, ch_bell_echo);
  // The build: four on the floor and a snare roll that doubles each bar.
  c.drums(ch_kick, ins_kick, 4, 8, "X---X---X---X---", 0.85);
  for (int b = 5; b < 8; ++b) driving_bass(c, b, roots[b], 0.6);
  c.drums(ch_snare, ins_snare, 4, "X---X---X---X---", 0.45);
  c.drums(ch_snare, ins_snare, 5, "X-X-X-X-X-X-X-X-", 0.55);
  c.drums(ch_snare, ins_snare, 6, "xxxxxxxxxxxxxxxx", 0.6);
  c.drums(ch_snare, ins_snare, 7, "xxxxxxxxXXXXXXXX", 0.75);
  c.drums(ch_hat, ins_hat, 4, 8, "x-x-x-x-x-x-x-x-", 0.45);
  c.note(ch_fx, at(7), ins_swell, pitch("C#4"), 0.7);
  c.line(ch_lead, ins_lead, at(6), "D5:8 E5:8 | C#5:8 E5:4 G#5:4", 0.45, 0, ch_echo);
}

void bridge_one(Composer& c) {
  c.section("bridge", 123.25, 6, 80, 5, 1.6);
  c.release_chord(0);
  c.note(ch_crash, 0, ins_crash, drum_note, 0.7);
  c.note(ch_wind, 0, ins_wind, pitch("C4"), 0.6);
  c.note(ch_drone, 0, ins_drone, pitch("D2"), 0.5);
  c.chord(0, "D3 A3", 0.45, ins_choir);
  c.chord(at(1), "D3 Eb3 A3", 0.45, ins_choir);
  c.chord(at(2), "D3 A3", 0.45, ins_choir);
  c.chord(at(3), "D3 Eb3 Bb3", 0.5, ins_choir);
  c.chord(at(4), "D3 G3 Bb3", 0.5, ins_choir);
  // Far below, a slow pulse; above, single bells like drops into the chasm.
  for (int b = 0; b < 5; ++b) {
    c.note(ch_tom, at(b), ins_tom, pitch("D3"), 0.35);
    c.note(ch_tom, at(b, 10), ins_tom, pitch("D3"), 0.25);
  }
  c.line(ch_bell, ins_bell, at(0, 8), "A5:8 | r:8 D6:8 | r:16 | Eb6:8 D6:8", 0.35, 0, ch_bell_echo);
  // He steps onto the planks.
  c.line(ch_arp, ins_pluck, at(3, 4), "D3:4 D3:4 Eb3:4 | D3:4 D3:4 Eb3:4 E3:4", 0.45);
  c.drums(ch_hat, ins_hat, 3, 5, "--.---.---.---.-", 0.35);
  // The villain is watching: a roll on the toms hands over to him.
  for (int i = 0; i < 4; ++i)
    c.note(ch_tom, at(4, 12 + i), ins_tom, pitch(i < 2 ? "A3" : "E3"), 0.35 + 0.1 * i);
}

void bridge_two(Composer& c) {
  c.section("bridge 2", 144.0, 6, 120, 5, 1.0);
  c.release_chord(0);
  c.note(ch_wind, 0, ins_wind, pitch("D4"), 0.45);
  static const char* const pads[] = {"D3 F3 A3", "Eb3 G3 Bb3", "E3 G3 B3", "F3 A3 C4", "F#3 A3 C4"};
  static const char* const roots[] = {"D2", "Eb2", "E2", "F2", "F#2"};
  for (int b = 0; b < 5; ++b) {
    c.chord(at(b), pads[b], 0.5 + 0.04 * b);
    driving_bass(c, b, roots[b], 0.55 + 0.06 * b, true);
    c.arp(at(b), 16, pads[b], 0.3 + 0.03 * b);
  }
  c.drums(ch_kick, ins_kick, 2, 5, "X---X---X---X---", 0.8);
  c.drums(ch_hat, ins_hat, 1, 5, "x-x-x-x-x-x-x-x-", 0.4);
  c.drums(ch_snare, ins_snare, 3, "--------X-X-X-X-", 0.5);
  c.drums(ch_snare, ins_snare, 4, "xxxxxxxxXXXXXXXX", 0.7);
  c.line(ch_lead, ins_lead, at(1), "A4:16 | B4:16 | C5:16 | C5:8 D5:4 Eb5:4", 0.45, 0, ch_echo);
  c.note(ch_fx, at(4), ins_swell, pitch("C4"), 0.75);
}

void the_return(Composer& c) {
  c.section("return", 154.0, 6, 131, 16, 1.0);
  c.off(ch_drone, 0);
  c.release_chord(0);
  c.off(ch_wind, 0);
  c.note(ch_crash, 0, ins_crash, drum_note, 0.8);
  // Orsk enters the lair and climbs the ramp.
  static const char* const pads[] = {"D3 F3 A3", "D3 G3 Bb3", "C3 F3 A3",
                                     "D3 F3 A3", "D3 F3 A3",  "D3 F3 Bb3"};
  static const char* const roots[] = {"D2", "G1", "F1", "D2", "D2", "Bb1"};
  for (int b = 0; b < 6; ++b) {
    c.chord(at(b), pads[b], 0.5);
    c.note(ch_bass, at(b), ins_bass, pitch(roots[b]), 0.7);
    c.note(ch_bass, at(b, 10), ins_bass, pitch(roots[b]), 0.55);
    c.drums(ch_hat, ins_hat, b, "x-o-x-o-x-o-x-o-", 0.4);
    c.drums(ch_kick, ins_kick, b, "X-------X-----x-", 0.75);
  }
  for (int b = 0; b < 6; ++b) c.arp(at(b), 16, octave_up(pads[b]), 0.3);
  c.line(ch_lead, ins_lead, 0, hero_minor, 0.5, 0, ch_echo);
  // He finds the Gem: its motif rings out on the bells.
  c.line(ch_bell, ins_bell, at(4, 6), gem_motif, 0.55, 12, ch_bell_echo);
  // The villain steps out of the dark.
  c.release_chord(at(6));
  c.chord(at(6), "D3 Ab3 D4", 0.6, ins_choir);
  c.line(ch_bass, ins_bass, at(6), "D3:4 Eb3:4 D3:4 C#3:4 | D3:2 F3:2 E3:2 Eb3:2 D3:4 C#3:4", 0.9, -12);
  c.line(ch_lead, ins_lead, at(6), "D3:4 Eb3:4 D3:4 C#3:4 | D3:2 F3:2 E3:2 Eb3:2 D3:4 r:4", 0.5, 12, ch_echo);
  c.drums(ch_kick, ins_kick, 6, "X-----x-X-------", 0.9);
  c.drums(ch_kick, ins_kick, 7, "X-----x-X-x-X-x-", 0.9);
  c.drums(ch_snare, ins_snare, 6, "--------X-------", 0.8);
  c.drums(ch_snare, ins_snare, 7, "--------X-.xXxXX", 0.8);
  // "Never!": the Gem's light floods the room, and the hero's theme in full, in major.
  c.note(ch_crash, at(8), ins_crash, drum_note, 1.0);
  c.note(ch_fx, at(8), ins_crash, drum_note, 0.6);
  c.line(ch_lead, ins_lead, at(8), hero_major, 0.6, 12, ch_echo);
  c.line(ch_lead, ins_lead, at(12), hero_major_answer, 0.6, 12, ch_echo);
  c.line(ch_bell, ins_bell, at(8), hero_major, 0.3, 12);
  static const char* const major_pads[] = {"D3 F#3 A3", "C#3 E3 G3", "D3 F#3 A3", "D3 F#3 A3",
                                           "D3 F#3 A3", "D3 G3 B3",  "E3 G3 B3",  "D3 F#3 A3"};
  static const char* const major_roots[] = {"D2", "A1", "D2", "D2", "D2", "G1", "E2", "D2"};
  for (int b = 8; b < 16; ++b) {
    const int k = b - 8;
    c.arp(at(b), 16, octave_up(octave_up(major_pads[k])), 0.28);
    c.chord(at(b), major_pads[k], 0.55);
    if (b == 10 || b == 14) c.chord(at(b, 8), "C#3 E3 A3", 0.55);
    driving_bass(c, b, major_roots[k], 0.8);
    c.drums(ch_kick, ins_kick, b, "X---X---X---X---", 0.9);
    c.drums(ch_snare, ins_snare, b, b == 15 ? "----X-------XxXX" : "----X-------X---", 0.8);
    c.drums(ch_hat, ins_hat, b, "xoxoxoxoxoxoxoxo", 0.45);
  }
  c.note(ch_crash, at(12), ins_crash, drum_note, 0.7);
}

void wobbler_three(Composer& c) {
  c.section("wobbler 3", 183.0, 6, 137, 6, 1.0);
  c.release_chord(0);
  c.note(ch_crash, 0, ins_crash, drum_note, 0.9);
  static const char* const pads[] = {"D3 F#3 A3", "D3 G3 B3", "C#3 E3 A3",
                                     "D3 F#3 A3", "D3 G3 B3", "C#3 E3 A3"};
  static const char* const roots[] = {"D2", "G1", "A1", "D2", "G1", "A1"};
  for (int b = 0; b < 6; ++b) {
    c.chord(at(b), pads[b], 0.5);
    c.arp(at(b), 16, octave_up(octave_up(pads[b])), 0.28);
    driving_bass(c, b, roots[b], 0.8);
    c.drums(ch_kick, ins_kick, b, "X---X---X---X---", 0.9);
    c.drums(ch_snare, ins_snare, b, b == 5 ? "----X---XxXxXXXX" : "----X-------X---", 0.8);
    c.drums(ch_hat, ins_open_hat, b, "--x---x---x---x-", 0.45);
  }
  // Fanfare on the hero's opening leap.
  c.line(ch_lead, ins_lead, 0,
         "D5:4 A5:4 D6:8 | B5:4 A5:4 G5:8 | A5:4 E5:4 C#6:8 | D6:4 A5:4 D6:8 | B5:4 D6:4 G6:8 | "
         "E6:4 C#6:4 A5:8",
         0.55, 0, ch_echo);
}

// The ride: a groove over a four-bar loop, varied every sixteen bars.
void ride(Composer& c) {
  c.section("ride", 193.5, 6, 140, 91, 1.1);
  c.release_chord(0);
  c.note(ch_crash, 0, ins_crash, drum_note, 0.8);
  const Changes minor = {{"D2", "Bb1", "F1", "C2"}, {"D3 F3 A3", "D3 F3 Bb3", "C3 F3 A3", "C3 E3 G3"}};
  const Changes tense = {{"D2", "Bb1", "C2", "D2"}, {"D3 F3 A3", "D3 F3 Bb3", "E3 G3 C4", "D3 F3 A3"}};
  const Changes low = {{"G1", "D2", "Bb1", "A1"}, {"D3 G3 Bb3", "D3 F3 A3", "D3 F3 Bb3", "C#3 E3 A3"}};
  const Changes bright = {{"D2", "A1", "G1", "D2"}, {"D3 F#3 A3", "C#3 E3 A3", "D3 G3 B3", "D3 F#3 A3"}};

  // Intro: four bars of drums and bass rising out of the celebration.
  for (int b = 0; b < 4; ++b) {
    c.drums(ch_kick, ins_kick, b, "X---X---X---X---", 0.9);
    c.drums(ch_hat, ins_hat, b, "--x---x---x---x-", 0.45);
    driving_bass(c, b, "D2", 0.7);
  }
  c.drums(ch_snare, ins_snare, 3, "----X-----X-XxXX", 0.75);
  c.chord(0, "D3 A3 D4", 0.4);

  struct Variation {
    const Changes* changes;
    const char* kick;
    const char* snare;
    const char* hats;
    uint8_t hat_ins;
  };
  const Variation variations[] = {
      {&minor, "X---X---X---X---", "----X-------X---", "--x---x---x---x-", ins_open_hat},
      {&tense, "X---X---X---X---", "----X--.----X-.-", "xoxoxoxoxoxoxoxo", ins_hat},
      {&low, "X-----X-X---X---", "----X-------X--.", "x-xox-xox-xox-xo", ins_hat},
      {&minor, "X---X---X---X---", "----X-------X---", "--x---x---x---x-", ins_open_hat},
      {&bright, "X---X---X-x-X---", "----X--.----X---", "xoxoxoxoxoxoxoxo", ins_hat},
  };
  for (int v = 0; v < 5; ++v) {
    const Variation& var = variations[v];
    const int first = 4 + 16 * v;
    c.note(ch_crash, at(first), ins_crash, drum_note, 0.85);
    for (int k = 0; k < 16; ++k) {
      const int b = first + k;
      const bool breakdown = v == 3 && k < 8;
      const char* root = var.changes->roots[k % 4];
      c.chord(at(b), var.changes->pads[k % 4], breakdown ? 0.6 : 0.45);
      if (breakdown) {
        c.note(ch_bass, at(b), ins_bass, pitch(root), 0.7);
        c.off(ch_bass, at(b, 12));
        c.drums(ch_hat, ins_hat, b, "--o---o---o---o-", 0.35);
        continue;
      }
      driving_bass(c, b, root, 0.8, v == 2);
      c.drums(ch_kick, ins_kick, b, var.kick, 0.9);
      // The last bar of every variation fills into the next.
      c.drums(ch_snare, ins_snare, b, k == 15 ? "----X-----X.XxXX" : var.snare, 0.75);
      c.drums(ch_hat, var.hat_ins, b, var.hats, 0.45);
    }
    // The pluck spells out each bar's chord, one or two octaves above the pads.
    auto arpeggios = [&](int from, int bars, double volume, bool high) {
      for (int k = from; k < from + bars; ++k) {
        const std::string chord = octave_up(var.changes->pads[k % 4]);
        c.arp(at(first + k), 16, high ? octave_up(chord) : chord, volume);
      }
    };
    // What carries the tune in each variation.
    switch (v) {
      case 0:
        arpeggios(8, 8, 0.22, false);
        break;
      case 1:
        arpeggios(0, 16, 0.25, true);
        c.line(ch_lead, ins_lead, at(first), hero_minor, 0.5, 12, ch_echo);
        c.line(ch_lead, ins_lead, at(first + 8),
               "D5:4 A5:4 D6:8 | C6:4 Bb5:2 A5:2 G5:8 | E5:4 G5:4 C6:4 E6:4 | "
               "D6:12 r:4",
               0.5, 0, ch_echo);
        break;
      case 2:
        c.line(ch_bell, ins_bell, at(first), gem_motif, 0.5, 12, ch_bell_echo);
        c.line(ch_bell, ins_bell, at(first + 4), gem_motif_answer, 0.5, 12, ch_bell_echo);
        c.line(ch_bell, ins_bell, at(first + 8), gem_motif, 0.5, 12, ch_bell_echo);
        c.line(ch_bell, ins_bell, at(first + 12), gem_motif_answer, 0.5, 12, ch_bell_echo);
        c.line(ch_lead, ins_lead, at(first + 8),
               "G4:16 | A4:16 | Bb4:16 | A4:16 | G4:8 Bb4:8 | A4:8 F4:8 | "
               "F4:8 D5:8 | C#5:16",
               0.4, 0, ch_echo);
        break;
      case 3:
        // Half the variation stands still, then builds again.
        arpeggios(0, 8, 0.3, true);
        c.line(ch_lead, ins_lead, at(first),
               "A4:8 D5:8 | F5:16 | A5:8 C6:8 | G5:16 | A4:8 D5:8 | F5:8 D5:8 | "
               "G5:8 E5:8 | E5:16",
               0.45, 0, ch_echo);
        arpeggios(8, 8, 0.28, false);
        break;
      case 4:
        c.line(ch_lead, ins_lead, at(first), hero_major, 0.55, 12, ch_echo);
        c.line(ch_lead, ins_lead, at(first + 4), hero_major_answer, 0.55, 12, ch_echo);
        c.line(ch_lead, ins_lead, at(first + 8), hero_major, 0.55, 12, ch_echo);
        c.line(ch_lead, ins_lead, at(first + 12), hero_major_answer, 0.55, 12, ch_echo);
        arpeggios(0, 16, 0.22, true);
        c.line(ch_bell, ins_bell, at(first + 11), gem_motif_major, 0.35, 12, ch_bell_echo);
        break;
    }
  }
  // Outro: the drums leave one by one and the harmony settles back to D minor.
  const int outro = 84;
  static const char* const pads[] = {"D3 F3 A3",  "D3 F3 Bb3", "C3 F3 A3", "D3 F3 A3",
                                     "D3 F3 Bb3", "D3 G3 Bb3", "C#3 E3 A3"};
  static const char* const roots[] = {"D2", "Bb1", "F1", "D2", "Bb1", "G1", "A1"};
  c.note(ch_crash, at(outro), ins_crash, drum_note, 0.8);
  for (int k = 0; k < 7; ++k) {
    const int b = outro + k;
    c.chord(at(b), pads[k], 0.55);
    c.note(ch_bass, at(b), ins_bass, pitch(roots[k]), 0.7);
    c.off(ch_bass, at(b, 14));
    if (k < 4) c.drums(ch_kick, ins_kick, b, "X---X---X---X---", 0.8 - 0.1 * k);
    if (k < 5) c.drums(ch_hat, ins_hat, b, "--x---x---x---x-", 0.4);
    c.arp(at(b), 16, octave_up(pads[k]), 0.3);
  }
  c.line(ch_lead, ins_lead, at(outro), hero_minor, 0.45, 0, ch_echo);
}

void shadows(Composer& c) {
  c.section("shadows", 349.5, 6, 80, 13, 1.45);
  c.release_chord(0);
  c.note(ch_drone, 0, ins_drone, pitch("D2"), 0.45);
  c.note(ch_wind, 0, ins_wind, pitch("A3"), 0.25);
  static const char* const pads[] = {"D3 A3 E4",  "Bb2 F3 A3", "G2 D3 Bb3", "A2 D3 E4", "D3 A3 F4",
                                     "Bb2 F3 D4", "G2 D3 Bb3", "A2 C#4 E4", "D3 F#3 A3"};
  for (int b = 0; b < 8; ++b) c.chord(at(b), pads[b], 0.6, b % 2 ? ins_pad : ins_choir);
  c.chord(at(8), pads[8], 0.65, ins_choir);
  // The Gem's motif once more, as at the start, then in major.
  c.line(ch_bell, ins_bell, at(0, 8), gem_motif, 0.5, 0, ch_bell_echo);
  c.line(ch_bell, ins_bell, at(2, 8), gem_motif_answer, 0.5, 0, ch_bell_echo);
  c.line(ch_bell, ins_bell, at(4, 8), gem_motif, 0.5, 12, ch_bell_echo);
  c.line(ch_lead, ins_lead, at(6), "D5:8 Bb4:8 | C#5:16", 0.35, 0, ch_echo);
  c.line(ch_bell, ins_bell, at(8), gem_motif_major, 0.5, 0, ch_bell_echo);
  for (int b = 0; b < 8; ++b) c.arp(at(b), 8, octave_up(pads[b]), 0.22, 2);
  c.arp(at(8), 40, "D4 F#4 A4 D5 F#5", 0.22, 2);
  c.line(ch_bass, ins_bass, 0, "D2:16 | Bb1:16 | G1:16 | A1:16 | D2:16 | Bb1:16 | G1:16 | A1:16 | D2:32 r:16",
         0.5);
  // Let it go: the music fades over the last four bars and the voices are released.
  c.fade_out(9, 4);
  c.release_chord(at(11, 8));
  c.off(ch_drone, at(11, 8));
  c.off(ch_wind, at(11, 8));
}

}  // namespace

Song build_song() {
  Composer c;
  create(c);
  logo(c);
  steal(c);
  meeting(c);
  wobbler_one(c);
  villain(c, "villain", 78.5, false);
  chase(c);
  wobbler_two(c);
  bridge_one(c);
  villain(c, "villain 2", 138.25, true);
  bridge_two(c);
  the_return(c);
  wobbler_three(c);
  ride(c);
  shadows(c);
  return c.finish();
}
