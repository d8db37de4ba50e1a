#include "content/music/instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double rate = 44100.0;  // drums and bells are computed at this rate
constexpr double full_scale = 32767.0;

// The noise of the drums: a fixed linear congruential sequence, never seeded
// from anything outside.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double next() {  // -1..1
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(static_cast<int32_t>(state_)) / 2147483648.0;
  }

 private:
  uint32_t state_;
};

// One cycle of a sine over `size` entries, for loops built from whole cycles.
class SineTable {
 public:
  explicit SineTable(uint32_t size) : size_(size), table_(size) {
    for (uint32_t i = 0; i < size; ++i) table_[i] = std::sin(2.0 * pi * i / size);
  }
  // sin(2 pi (cycles * i / size + phase / size))
  double at(uint64_t cycles, uint32_t i, uint32_t phase = 0) const {
    return table_[(cycles * i + phase) % size_];
  }
  uint32_t size() const { return size_; }

 private:
  uint32_t size_;
  std::vector<double> table_;
};

// Sets relative note and finetune so that every note sounds at its
// equal-tempered pitch (A-4 = 440 Hz), given how many frames one cycle of the
// sample's fundamental spans.
void tune(XmSample& s, double frames_per_cycle) {
  constexpr double c4_rate = 8363.0;  // frames per second of an untuned sample at C-4
  const double a4_semitones_above_c4 = 9.0;
  const double semis = 12.0 * std::log2(440.0 * frames_per_cycle / c4_rate) - a4_semitones_above_c4;
  const long steps = std::lround(semis * 128.0);  // finetune is 1/128 semitone
  long relative = steps / 128, fine = steps % 128;
  if (fine > 63) fine -= 128, ++relative;
  if (fine < -64) fine += 128, --relative;
  if (relative < -96 || relative > 95) throw std::logic_error("sample cannot be tuned");
  s.relative_note = static_cast<int8_t>(relative);
  s.finetune = static_cast<int8_t>(fine);
}

// A drum computed at `rate` plays back at that rate at C-4.
void tune_to_rate(XmSample& s) { tune(s, rate / 261.6255653); }

// Scales the wave to `peak` of full scale and stores it as 16-bit values.
XmSample make_sample(const std::string& name, const std::vector<double>& wave, double peak = 0.9) {
  double max = 1e-9;
  for (double v : wave) max = std::max(max, std::abs(v));
  XmSample s;
  s.name = name;
  s.sixteen_bit = true;
  s.data.resize(wave.size());
  for (size_t i = 0; i < wave.size(); ++i)
    s.data[i] = static_cast<int16_t>(std::lround(wave[i] / max * peak * full_scale));
  return s;
}

// A one-shot sound must start and end at rest: short ramps at both ends.
void taper(std::vector<double>& wave, double in_seconds, double out_seconds) {
  const size_t in = static_cast<size_t>(in_seconds * rate), out = static_cast<size_t>(out_seconds * rate);
  for (size_t i = 0; i < in && i < wave.size(); ++i) wave[i] *= static_cast<double>(i) / in;
  for (size_t i = 0; i < out && i < wave.size(); ++i)
    wave[wave.size() - 1 - i] *= static_cast<double>(i) / out;
}

size_t frames(double seconds) { return static_cast<size_t>(seconds * rate); }

XmInstrument one_sample(const std::string& name, XmSample s) {
  XmInstrument ins;
  ins.name = name;
  ins.samples.push_back(std::move(s));
  return ins;
}

// ---- drums: each carries its own decay, so they sound alike at any tempo

XmInstrument kick() {
  std::vector<double> w(frames(0.42));
  Noise noise(11);
  double phase = 0.0;
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = i / rate;
    const double f = 46.0 + 120.0 * std::exp(-t / 0.035);
    phase += 2.0 * pi * f / rate;
    const double body = std::sin(phase) * std::exp(-t / 0.16);
    const double click = noise.next() * 0.25 * std::exp(-t / 0.003);
    w[i] = body + click;
  }
  taper(w, 0.001, 0.02);
  XmSample s = make_sample("kick", w);
  tune_to_rate(s);
  return one_sample("kick", s);
}

// White noise through a one-pole high-pass: the brighter part of drums.
std::vector<double> bright_noise(size_t n, uint32_t seed, double cutoff_hz) {
  Noise noise(seed);
  std::vector<double> w(n);
  const double a = std::exp(-2.0 * pi * cutoff_hz / rate);
  double low = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double x = noise.next();
    low = a * low + (1.0 - a) * x;
    w[i] = x - low;
  }
  return w;
}

XmInstrument snare() {
  std::vector<double> w = bright_noise(frames(0.32), 23, 1500.0);
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = i / rate;
    const double tone = 0.8 * std::sin(2.0 * pi * 185.0 * t) * std::exp(-t / 0.045) +
                        0.35 * std::sin(2.0 * pi * 330.0 * t) * std::exp(-t / 0.03);
    w[i] = 0.9 * w[i] * std::exp(-t / 0.085) + tone;
  }
  taper(w, 0.0005, 0.03);
  XmSample s = make_sample("snare", w);
  tune_to_rate(s);
  return one_sample("snare", s);
}

// Six detuned square waves, as metal rings, over high noise.
std::vector<double> metal(double seconds, double decay, uint32_t seed) {
  static constexpr double ratios[] = {1.0, 1.342, 1.2312, 1.6532, 1.9523, 2.1523};
  std::vector<double> w = bright_noise(frames(seconds), seed, 6000.0);
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = i / rate;
    double ring = 0.0;
    for (double r : ratios) ring += std::sin(2.0 * pi * 540.0 * r * t) > 0 ? 1.0 : -1.0;
    w[i] = (0.7 * w[i] + 0.05 * ring) * std::exp(-t / decay);
  }
  // The rings are square and rich below: take the lows away again.
  std::vector<double> out(w.size());
  double low = 0.0;
  const double a = std::exp(-2.0 * pi * 4000.0 / rate);
  for (size_t i = 0; i < w.size(); ++i) {
    low = a * low + (1.0 - a) * w[i];
    out[i] = w[i] - low;
  }
  return out;
}

// Closed and open hats: the same metallic noise, held for longer in the open one.
XmInstrument hat_of(const char* name, const char* sample_name, double length, double decay, uint32_t seed,
                    double release) {
  std::vector<double> w = metal(length, decay, seed);
  taper(w, 0.0005, release);
  XmSample s = make_sample(sample_name, w);
  s.panning = 0x98;
  tune_to_rate(s);
  return one_sample(name, s);
}

XmInstrument hat() { return hat_of("closed hat", "hat", 0.09, 0.018, 37, 0.01); }
XmInstrument open_hat() { return hat_of("open hat", "open hat", 0.5, 0.13, 41, 0.05); }

// Toms are played by note; at C-4 the skin sounds at 130 Hz.
XmInstrument tom() {
  std::vector<double> w(frames(0.7));
  Noise noise(53);
  double phase = 0.0;
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = i / rate;
    const double f = 130.0 * (1.0 + 0.6 * std::exp(-t / 0.04));
    phase += 2.0 * pi * f / rate;
    w[i] = (std::sin(phase) + 0.15 * std::sin(2.0 * phase)) * std::exp(-t / 0.2) +
           0.2 * noise.next() * std::exp(-t / 0.01);
  }
  taper(w, 0.0005, 0.04);
  XmSample s = make_sample("tom", w);
  tune_to_rate(s);
  return one_sample("tom", s);
}

std::vector<double> cymbal(double seconds, uint32_t seed) {
  std::vector<double> w = metal(seconds, 0.7, seed);
  std::vector<double> wash = bright_noise(w.size(), seed + 1, 3000.0);
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = i / rate;
    w[i] = w[i] * (0.6 + 0.4 * std::exp(-t / 0.08)) + 0.5 * wash[i] * std::exp(-t / 0.5);
  }
  return w;
}

XmInstrument crash() {
  std::vector<double> w = cymbal(2.6, 61);
  taper(w, 0.0005, 0.3);
  XmSample s = make_sample("crash", w);
  s.panning = 0x90;
  tune_to_rate(s);
  return one_sample("crash", s);
}

XmInstrument swell() {
  std::vector<double> w = cymbal(2.0, 67);
  taper(w, 0.0005, 0.6);
  std::reverse(w.begin(), w.end());
  // Its loudest moment is its last; a few milliseconds let it go quietly.
  taper(w, 0.0, 0.006);
  XmSample s = make_sample("swell", w, 0.75);
  tune_to_rate(s);
  return one_sample("reverse cymbal", s);
}

// ---- tonal sounds: loops of whole cycles, so a loop joins itself exactly

constexpr uint32_t loop_frames = 65536;
constexpr uint32_t cycles_in_loop = 256;  // the fundamental; one cycle is 256 frames
constexpr double cycle_frames = static_cast<double>(loop_frames) / cycles_in_loop;

const SineTable& sine() {
  static const SineTable table(loop_frames);
  return table;
}

uint32_t random_phase(Noise& n) { return static_cast<uint32_t>((n.next() + 1.0) * 0.5 * (loop_frames - 1)); }

// A few detuned band-limited saws, each over a whole number of cycles of the
// loop: a chorus that repeats once per loop.
std::vector<double> detuned_saws(const std::vector<int>& voices, int harmonics, double rolloff, uint32_t seed,
                                 bool odd_only = false) {
  std::vector<double> w(loop_frames, 0.0);
  Noise n(seed);
  for (int cycles : voices) {
    for (int h = 1; h <= harmonics; ++h) {
      if (odd_only && h % 2 == 0) continue;
      const double amp = 1.0 / h / (1.0 + std::pow(h / rolloff, 2.0));
      const uint32_t phase = random_phase(n);
      for (uint32_t i = 0; i < loop_frames; ++i)
        w[i] += amp * sine().at(static_cast<uint64_t>(cycles) * h, i, phase);
    }
  }
  return w;
}

// A loop of whole cycles may begin anywhere in itself: begin it where the
// wave crosses zero, so the note starts without a click.
void start_at_zero_crossing(std::vector<int16_t>& w) {
  size_t best = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const int next = w[(i + 1) % w.size()];
    const bool crosses = w[i] <= 0 && next > 0;
    if (crosses && std::abs(w[i]) < std::abs(w[best])) best = i;
  }
  std::rotate(w.begin(), w.begin() + static_cast<long>(best), w.end());
}

XmSample looped(XmSample s) {
  start_at_zero_crossing(s.data);
  s.loop = XmLoop::forward;
  s.loop_start = 0;
  s.loop_length = static_cast<uint32_t>(s.data.size());
  tune(s, cycle_frames);
  return s;
}

constexpr int middle = cycles_in_loop;

XmInstrument pad() {
  XmInstrument ins;
  ins.name = "pad";
  // Low notes keep more harmonics; above C-4 a softer sample keeps the
  // chords from turning harsh.
  ins.samples.push_back(
      looped(make_sample("pad low", detuned_saws({middle - 1, middle, middle + 1}, 24, 7.0, 71), 0.8)));
  ins.samples.push_back(
      looped(make_sample("pad high", detuned_saws({middle - 1, middle, middle + 1}, 12, 4.0, 73), 0.8)));
  for (int note = 48; note < 96; ++note) ins.keymap[note] = 1;
  ins.volume_envelope = XmEnvelope{{{0, 0}, {24, 56}, {48, 64}, {120, 52}}, 3, {}, {}};
  // Released, a chord dies away within a bar (96 ticks at speed 6).
  ins.fadeout = 700;
  return ins;
}

// A hollow, breathy chord voice for the elders' hall and the close.
XmInstrument choir() {
  std::vector<double> w(loop_frames, 0.0);
  Noise n(79);
  // Harmonic weights shaped like a sung "ah" around the middle of the keyboard.
  for (int cycles : {middle - 1, middle + 1, middle}) {
    for (int h = 1; h <= 16; ++h) {
      const double f = h * 261.6;  // Hz at C-4
      const double formant = std::exp(-std::pow((f - 700.0) / 250.0, 2.0)) +
                             0.6 * std::exp(-std::pow((f - 1150.0) / 300.0, 2.0)) +
                             0.3 * std::exp(-std::pow((f - 2600.0) / 500.0, 2.0));
      const double amp = (0.15 / h + formant) / h;
      const uint32_t phase = random_phase(n);
      for (uint32_t i = 0; i < loop_frames; ++i)
        w[i] += amp * sine().at(static_cast<uint64_t>(cycles) * h, i, phase);
    }
  }
  XmInstrument ins = one_sample("choir", looped(make_sample("choir", w, 0.8)));
  ins.volume_envelope = XmEnvelope{{{0, 0}, {40, 64}, {100, 56}}, 2, {}, {}};
  ins.fadeout = 700;
  ins.vibrato = {XmVibratoType::sine, 60, 2, 6};
  return ins;
}

// Wind: noise confined to a band, made of sines that each fit the loop a
// whole number of times, so the loop never shows a seam. Gusts come from a
// looping volume envelope, and the sound drifts from side to side.
XmInstrument wind() {
  std::vector<double> w(loop_frames, 0.0);
  Noise n(83);
  // At C-4 the loop plays at 44,100 frames a second: k cycles per loop sound
  // at k * 44100 / 65536 Hz.
  for (uint32_t k = 380; k <= 1500; k += 2) {
    const double f = k * rate / loop_frames;
    const double amp = std::exp(-std::pow((f - 600.0) / 300.0, 2.0)) + 0.2;
    const uint32_t phase = random_phase(n);
    for (uint32_t i = 0; i < loop_frames; ++i) w[i] += amp * sine().at(k, i, phase);
  }
  XmSample s = make_sample("wind", w, 0.85);
  start_at_zero_crossing(s.data);
  s.loop = XmLoop::forward;
  s.loop_length = loop_frames;
  tune_to_rate(s);
  XmInstrument ins = one_sample("wind", s);
  ins.volume_envelope = XmEnvelope{{{0, 0}, {40, 48}, {90, 30}, {150, 60}, {210, 36}, {260, 48}}, {}, 1, 5};
  ins.panning_envelope = XmEnvelope{{{0, 32}, {80, 12}, {200, 52}, {280, 32}}, {}, 0, 3};
  ins.fadeout = 250;
  return ins;
}

// A low organ-like drone with a slow beat between two near unisons.
XmInstrument drone() {
  std::vector<double> w(loop_frames, 0.0);
  const int parts[][2] = {{middle, 100},        {middle + 1, 70}, {2 * middle, 45},
                          {3 * middle - 1, 25}, {4 * middle, 12}, {5 * middle + 1, 8}};
  for (const auto& p : parts)
    for (uint32_t i = 0; i < loop_frames; ++i)
      w[i] += p[1] / 100.0 * sine().at(static_cast<uint64_t>(p[0]), i);
  XmInstrument ins = one_sample("drone", looped(make_sample("drone", w, 0.9)));
  ins.volume_envelope = XmEnvelope{{{0, 0}, {60, 64}}, 1, {}, {}};
  ins.fadeout = 200;
  return ins;
}

// A sound whose brightness falls after the attack and then holds: harmonic h
// decays from full to `floor` of its weight, faster the higher it is. Built
// over `attack_cycles` cycles of 256 frames, the last of which loops.
XmSample falling_brightness(const std::string& name, int harmonics, double rolloff, int attack_cycles,
                            double floor, double speed, bool square) {
  const uint32_t period = static_cast<uint32_t>(cycle_frames);
  const uint32_t total = period * static_cast<uint32_t>(attack_cycles);
  const uint32_t settle = total - period;  // from here on the sound holds still
  std::vector<double> w(total, 0.0);
  const uint32_t scale = loop_frames / period;
  for (int h = 1; h <= harmonics; ++h) {
    if (square && h % 2 == 0) continue;
    const double base = 1.0 / h / (1.0 + std::pow(h / rolloff, 2.0));
    for (uint32_t i = 0; i < total; ++i) {
      const double x = static_cast<double>(std::min(i, settle)) / settle;  // 0..1
      const double fall = floor + (1.0 - floor) * std::exp(-x * speed * h);
      w[i] += base * fall * sine().at(static_cast<uint64_t>(h) * scale, i);
    }
  }
  XmSample s = make_sample(name, w, 0.9);
  s.loop = XmLoop::forward;
  s.loop_start = settle;
  s.loop_length = period;
  tune(s, period);
  return s;
}

XmInstrument bass() {
  XmSample s = falling_brightness("bass", 28, 8.0, 48, 0.12, 0.6, false);
  XmInstrument ins = one_sample("bass", s);
  ins.volume_envelope = XmEnvelope{{{0, 64}, {6, 56}, {30, 48}}, 2, {}, {}};
  ins.fadeout = 3000;
  return ins;
}

XmInstrument pluck() {
  XmSample s = falling_brightness("pluck", 20, 10.0, 40, 0.08, 0.9, true);
  s.panning = 0x68;
  XmInstrument ins = one_sample("pluck", s);
  ins.volume_envelope = XmEnvelope{{{0, 64}, {3, 50}, {12, 30}, {30, 14}, {60, 5}, {110, 0}}, {}, {}, {}};
  ins.fadeout = 2000;
  return ins;
}

// A brassy saw pair with a gentle delayed vibrato: the melodies.
XmInstrument lead() {
  std::vector<double> w = detuned_saws({middle, middle + 1}, 18, 6.0, 89);
  std::vector<double> sq = detuned_saws({middle}, 15, 8.0, 97, true);
  for (size_t i = 0; i < w.size(); ++i) w[i] += 0.6 * sq[i];
  XmInstrument ins = one_sample("lead", looped(make_sample("lead", w, 0.85)));
  ins.volume_envelope = XmEnvelope{{{0, 0}, {3, 64}, {12, 50}, {60, 44}}, 3, {}, {}};
  ins.fadeout = 1400;
  ins.vibrato = {XmVibratoType::sine, 40, 3, 10};
  return ins;
}

// A struck bell: inharmonic partials, each dying away at its own pace.
XmInstrument bell() {
  static constexpr double partials[][3] = {// ratio, weight, decay (s)
                                           {1.0, 1.0, 1.4},   {2.0, 0.55, 0.9},  {2.76, 0.4, 0.6},
                                           {4.07, 0.25, 0.4}, {5.4, 0.18, 0.25}, {8.93, 0.1, 0.12}};
  constexpr double fundamental = 523.2511;  // computed at C-5
  std::vector<double> w(frames(3.0), 0.0);
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = i / rate;
    for (const auto& p : partials)
      w[i] += p[1] * std::sin(2.0 * pi * fundamental * p[0] * t) * std::exp(-t / p[2]);
  }
  taper(w, 0.0005, 0.2);
  XmSample s = make_sample("bell", w, 0.9);
  s.panning = 0x70;
  tune(s, rate / fundamental);
  return one_sample("bell", s);
}

}  // namespace

std::vector<XmInstrument> song_instruments() {
  std::vector<XmInstrument> all = {kick(), snare(), hat(),  open_hat(), tom(),  crash(), swell(), bass(),
                                   pad(),  choir(), wind(), drone(),    lead(), pluck(), bell()};
  if (all.size() != ins_count) throw std::logic_error("instrument table out of step with SongInstrument");
  return all;
}
