// The show's song, heard the way the show hears it: rendered by libxmp at
// 44.1 kHz with linear interpolation, stereo mix 70 and the volume the module
// player sets for the starting kit volume 32 (and checked to be just what the
// module player plays). Checked against the show's
// timeline, for clipping, for gaps and for even loudness; then its
// instruments, and a second player (openmpt123) for agreement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content/kit/xm_writer.h"
#include "content/music/instruments.h"
#include "content/music/song.h"
#include "platform/module_player.h"

namespace fs = std::filesystem;

namespace {

constexpr int mix_rate = 44100;
constexpr int show_volume = (32 * 100 + 31) / 63;  // the module player's table at kit volume 32

// Where each segment of the show begins, in seconds of music.
struct Segment {
  const char* section;
  double start;
};
constexpr Segment timeline[] = {
    {"create", 0.0},     {"logo", 20.0},    {"steal", 28.0},       {"meeting", 45.0},  {"wobbler 1", 72.8},
    {"villain", 78.5},   {"chase", 84.25},  {"wobbler 2", 108.25}, {"bridge", 123.25}, {"villain 2", 138.25},
    {"bridge 2", 144.0}, {"return", 154.0}, {"wobbler 3", 183.0},  {"ride", 193.5},    {"shadows", 349.5},
};
constexpr double show_end = 384.5;  // the shadows scene ends here; the music may fade after

// One pass of the song through libxmp, once for all the tests below.
struct Render {
  std::vector<int16_t> pcm;         // interleaved stereo
  std::vector<double> order_start;  // seconds of audio before each order position first plays
  int total_time_ms = 0;
  bool ok = false;

  double seconds() const { return static_cast<double>(pcm.size()) / 2 / mix_rate; }
};

const Render& render() {
  static const Render r = [] {
    Render out;
    const Song song = build_song();
    const std::vector<uint8_t> bytes = write_xm(song.module);
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) != 0) {
      xmp_free_context(ctx);
      return out;
    }
    std::srand(1997);
    xmp_start_player(ctx, mix_rate, 0);
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_set_player(ctx, XMP_PLAYER_MIX, 70);
    xmp_set_player(ctx, XMP_PLAYER_VOLUME, show_volume);
    out.order_start.assign(song.module.orders.size(), -1.0);
    xmp_frame_info fi{};
    out.ok = true;
    while (xmp_play_frame(ctx) == 0) {
      xmp_get_frame_info(ctx, &fi);
      if (fi.loop_count > 0) break;  // back at the restart position: one pass heard
      if (fi.pos < 0 || fi.pos >= static_cast<int>(out.order_start.size())) {
        out.ok = false;
        break;
      }
      if (out.order_start[static_cast<size_t>(fi.pos)] < 0)
        out.order_start[static_cast<size_t>(fi.pos)] = out.seconds();
      const int16_t* b = static_cast<const int16_t*>(fi.buffer);
      out.pcm.insert(out.pcm.end(), b, b + fi.buffer_size / 2);
      if (out.seconds() > 600) {  // a song that never comes back to its start
        out.ok = false;
        break;
      }
    }
    out.total_time_ms = fi.total_time;
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return out;
  }();
  return r;
}

double rms_dbfs(const std::vector<int16_t>& pcm, double from, double to) {
  const size_t a = static_cast<size_t>(from * mix_rate) * 2,
               b = std::min(pcm.size(), static_cast<size_t>(to * mix_rate) * 2);
  double sum = 0.0;
  for (size_t i = a; i < b; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
  return 10.0 * std::log10(sum / std::max<size_t>(b - a, 1) / (32768.0 * 32768.0) + 1e-30);
}

TEST(Song, PlaysOncePastTheEndOfTheShow) {
  const Render& r = render();
  ASSERT_TRUE(r.ok);
  EXPECT_GE(r.seconds(), 385.0);
  EXPECT_LE(r.seconds(), 420.0);
  EXPECT_GE(r.total_time_ms, 385000);
  for (size_t i = 0; i < r.order_start.size(); ++i)
    EXPECT_GE(r.order_start[i], 0.0) << "order " << i << " never played";
}

// The checks below measure the render above; it must be what the show's own
// module player plays for kit volume 32, frame for frame.
TEST(Song, IsWhatTheShowsPlayerPlays) {
  const Render& r = render();
  ASSERT_TRUE(r.ok);
  const fs::path dir = fs::path(testing::TempDir()) / ("music_test_player_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "ducksin.xm";
  {
    const std::vector<uint8_t> bytes = write_xm(build_song().module);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_TRUE(module_player::create());
  ASSERT_TRUE(module_player::load(file.string()));
  fs::remove_all(dir);
  module_player::set_volume(32);
  ASSERT_TRUE(module_player::start());
  std::vector<int16_t> tick(module_player::frames_per_tick * module_player::channels);
  size_t first_difference = r.pcm.size();
  for (size_t at = 0; at < r.pcm.size() && first_difference == r.pcm.size(); at += tick.size()) {
    module_player::render(tick.data(), module_player::frames_per_tick);
    for (size_t i = 0; i < tick.size() && at + i < r.pcm.size(); ++i)
      if (tick[i] != r.pcm[at + i]) {
        first_difference = at + i;
        break;
      }
  }
  module_player::stop();
  module_player::release();
  module_player::destroy();
  EXPECT_EQ(first_difference, r.pcm.size())
      << "the players part at " << static_cast<double>(first_difference) / 2 / mix_rate << " s";
}

// The show's module with its last `cut` bytes gone.
bool write_cut_song(const fs::path& p, size_t cut) {
  static const std::vector<uint8_t> song = write_xm(build_song().module);
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size() - cut));
  return cut < song.size();
}

// The module is read as every data file is: only a regular file, and none
// over the limit. A device that never ends or a FIFO with no writer would
// otherwise take all memory or wait for ever; each is refused before a byte.
// A module cut short is refused too, though libxmp would play what is left.
TEST(ModulePlayer, RefusesWhatIsNotAModuleFile) {
  const fs::path dir = fs::path(testing::TempDir()) / ("music_test_refused_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* name;
    bool (*make)(const fs::path&);
    bool too_large;
  };
  const Case cases[] = {
      {"link to /dev/zero", [](const fs::path& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, false},
      {"link to /dev/urandom", [](const fs::path& p) { return ::symlink("/dev/urandom", p.c_str()) == 0; },
       false},
      {"FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, false},
      {"directory", [](const fs::path& p) { return fs::create_directory(p); }, false},
      {"sparse file past the limit",
       [](const fs::path& p) {
         // The XM signature first, so only the size refuses it.
         std::ofstream(p, std::ios::binary) << "Extended Module: ";
         return ::truncate(p.c_str(), off_t(64) << 20 | 1) == 0;
       },
       true},
      {"one byte of sample data short", [](const fs::path& p) { return write_cut_song(p, 1); }, false},
      {"half a module", [](const fs::path& p) { return write_cut_song(p, 1000000); }, false},
  };
  ASSERT_TRUE(module_player::create());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / ("ducksin" + std::to_string(n++) + ".xm");
    ASSERT_TRUE(c.make(file));
    EXPECT_FALSE(module_player::load(file.string()));
    EXPECT_EQ(module_player::last_load_too_large(), c.too_large);
  }
  module_player::destroy();
  fs::remove_all(dir);
}

TEST(Song, SectionsBeginWithTheirSegments) {
  const Render& r = render();
  ASSERT_TRUE(r.ok);
  const Song song = build_song();
  ASSERT_EQ(song.sections.size(), std::size(timeline));
  for (size_t i = 0; i < song.sections.size(); ++i) {
    const SongSection& s = song.sections[i];
    EXPECT_EQ(s.name, timeline[i].section);
    ASSERT_LT(static_cast<size_t>(s.first_order), r.order_start.size());
    const double heard = r.order_start[static_cast<size_t>(s.first_order)];
    EXPECT_NEAR(heard, timeline[i].start, 0.25) << s.name << " begins at order " << s.first_order;
    if (i > 0) {
      EXPECT_GT(s.first_order, song.sections[i - 1].first_order);
    }
  }
}

TEST(Song, NeverClips) {
  const Render& r = render();
  ASSERT_TRUE(r.ok);
  int peak = 0;
  for (int16_t v : r.pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
  // Headroom for the volume keys too: at kit volume 63 the mix is about 6 dB louder.
  EXPECT_LT(peak, 32767 / 2) << "peak " << 20.0 * std::log10(peak / 32768.0) << " dBFS";
  EXPECT_GT(peak, 32767 / 16) << "hardly audible";
}

TEST(Song, HasNoGapUntilTheShowEnds) {
  const Render& r = render();
  ASSERT_TRUE(r.ok);
  // Windows of 50 ms below -60 dBFS; no more than a second of them in a row.
  constexpr double window = 0.05;
  int quiet_run = 0;
  for (double t = 0.0; t + window <= std::min(show_end, r.seconds()); t += window) {
    quiet_run = rms_dbfs(r.pcm, t, t + window) < -60.0 ? quiet_run + 1 : 0;
    ASSERT_LE(quiet_run * window, 1.0) << "silence before " << t << " s";
  }
}

TEST(Song, KeepsAnEvenLoudness) {
  const Render& r = render();
  ASSERT_TRUE(r.ok);
  std::vector<double> levels;
  for (size_t i = 0; i < std::size(timeline); ++i) {
    const double from = timeline[i].start;
    // The last section is measured before its fade.
    const double to = i + 1 < std::size(timeline) ? timeline[i + 1].start : show_end - 8.0;
    levels.push_back(rms_dbfs(r.pcm, from, to));
  }
  std::vector<double> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (size_t i = 0; i < levels.size(); ++i)
    EXPECT_NEAR(levels[i], median, 3.0) << timeline[i].section << " against the median " << median << " dBFS";
}

TEST(Song, EveryRenderIsTheSame) {
  const std::vector<uint8_t> a = write_xm(build_song().module), b = write_xm(build_song().module);
  EXPECT_EQ(a, b);
  // No effect may draw on a random waveform: E4x / E7x choose vibrato and
  // tremolo waveforms, 3 is random (with or without retrigger).
  const XmModule m = build_song().module;
  for (size_t p = 0; p < m.patterns.size(); ++p)
    for (const XmCell& c : m.patterns[p].cells)
      if (c.effect == 0x0E && (c.param >> 4 == 4 || c.param >> 4 == 7)) {
        EXPECT_NE(c.param & 3, 3) << "pattern " << p;
      }
}

// A note of an instrument that holds until released (a sustain point or a
// loop in its volume envelope) must be released: drones and wind within
// sixteen bars, everything else within four. A forgotten release at a
// section's end would ring on under the sections after it.
TEST(Song, SustainedNotesAreReleased) {
  const XmModule m = build_song().module;
  auto holds = [&](int ins) {
    if (ins < 1 || ins > static_cast<int>(m.instruments.size())) return false;
    const std::optional<XmEnvelope>& env = m.instruments[static_cast<size_t>(ins - 1)].volume_envelope;
    return env && (env->sustain || env->loop_start);
  };
  struct Held {
    int instrument = 0;
    long from_row = -1;
  };
  std::vector<Held> held(static_cast<size_t>(m.channels));
  long row = 0;
  auto end_note = [&](int ch, long at) {
    Held& h = held[static_cast<size_t>(ch)];
    if (h.from_row < 0) return;
    const long limit = (h.instrument == ins_drone || h.instrument == ins_wind) ? 256 : 64;
    EXPECT_LE(at - h.from_row, limit) << "channel " << ch << ", instrument " << h.instrument << ", from row "
                                      << h.from_row << " of the song";
    h.from_row = -1;
  };
  for (uint8_t order : m.orders) {
    const XmPattern& p = m.patterns[order];
    for (int r = 0; r < p.rows; ++r, ++row) {
      for (int ch = 0; ch < m.channels; ++ch) {
        const XmCell& c = p.at(r, ch);
        if (c.note == xm_no_note) continue;
        end_note(ch, row);
        if (c.note != xm_key_off && holds(c.instrument)) held[static_cast<size_t>(ch)] = {c.instrument, row};
      }
    }
  }
  for (int ch = 0; ch < m.channels; ++ch) {
    EXPECT_LT(held[static_cast<size_t>(ch)].from_row, 0) << "channel " << ch << " still sounds at the end";
  }
}

TEST(Instruments, LoopsJoinAndOneShotsStartAndEndAtRest) {
  const std::vector<XmInstrument> all = song_instruments();
  ASSERT_EQ(all.size(), static_cast<size_t>(ins_count));
  for (const XmInstrument& ins : all) {
    ASSERT_FALSE(ins.samples.empty()) << ins.name;
    for (const XmSample& s : ins.samples) {
      SCOPED_TRACE(ins.name + " / " + s.name);
      ASSERT_GT(s.data.size(), 256u);
      EXPECT_LE(std::abs(s.data.front()), 400) << "the note would start with a click";
      if (s.loop == XmLoop::none) {
        EXPECT_LE(std::abs(s.data.back()), 400) << "the sound stops with a click";
        continue;
      }
      // Across the seam the wave moves no further than it does inside the loop.
      const size_t start = s.loop_start, end = s.loop_start + s.loop_length;
      int largest_step = 0;
      for (size_t i = start + 1; i < end; ++i)
        largest_step = std::max(largest_step, std::abs(s.data[i] - s.data[i - 1]));
      EXPECT_LE(std::abs(s.data[start] - s.data[end - 1]), largest_step);
      // A sustained note must be released, not cut: an envelope with a sustain or a loop.
      ASSERT_TRUE(ins.volume_envelope.has_value());
      EXPECT_TRUE(ins.volume_envelope->sustain || ins.volume_envelope->loop_start ||
                  ins.volume_envelope->points.back().value == 0);
    }
  }
}

// Pitch: A-4 of a tuned instrument sounds at 440 Hz. The period of the loop
// in frames is the first peak of its autocorrelation that comes close to the
// highest; relative note and finetune give the playback rate.
TEST(Instruments, TonalInstrumentsAreInTune) {
  const std::vector<XmInstrument> all = song_instruments();
  for (uint8_t id : {ins_bass, ins_pad, ins_choir, ins_drone, ins_lead, ins_pluck}) {
    const XmInstrument& ins = all[id - 1];
    const XmSample& s = ins.samples[ins.keymap[xm_note(4, 9) - 1]];
    SCOPED_TRACE(ins.name);
    ASSERT_NE(s.loop, XmLoop::none);
    const size_t start = s.loop_start, n = s.loop_length;
    auto correlation = [&](size_t lag) {
      double sum = 0.0;
      for (size_t i = 0; i < n; i += 4)
        sum += static_cast<double>(s.data[start + i]) * s.data[start + (i + lag) % n];
      return sum;
    };
    std::vector<double> c(1026, 0.0);
    double highest = 0.0;
    for (size_t lag = 32; lag < c.size(); ++lag) highest = std::max(highest, c[lag] = correlation(lag));
    size_t period = 32;
    while (period + 1 < c.size() && c[period] < 0.97 * highest) ++period;
    while (period + 1 < c.size() && c[period + 1] > c[period]) ++period;
    ASSERT_LT(period + 1, c.size()) << "no period found";
    const double rate = 8363.0 * std::pow(2.0, (9 + s.relative_note + s.finetune / 128.0) / 12.0);
    EXPECT_NEAR(rate / static_cast<double>(period), 440.0, 3.0);
  }
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && fs::exists(fs::path(dir) / program)) return true;
  return false;
}

std::string run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) out += "\n(exit status not 0)";
  return out;
}

TEST(Song, OpenMptPlaysItToTheEnd) {
  if (!on_path("openmpt123")) GTEST_SKIP() << "openmpt123 is not installed";
  const fs::path dir = fs::path(testing::TempDir()) / ("music_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "ducksin.xm";
  {
    const std::vector<uint8_t> bytes = write_xm(build_song().module);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string info = run("openmpt123 --info '" + file.string() + "' 2>&1");
  // "Duration...: 06:28.424"
  const size_t field = info.find("Duration");
  const size_t colon = info.find(": ", field);
  int minutes = 0;
  double seconds = 0.0;
  ASSERT_TRUE(field != std::string::npos && colon != std::string::npos &&
              std::sscanf(info.c_str() + colon + 2, "%d:%lf", &minutes, &seconds) == 2)
      << info;
  const double duration = minutes * 60 + seconds;
  EXPECT_GE(duration, 385.0);
  EXPECT_NEAR(duration, render().seconds(), 1.0) << "the two players disagree on the song's length";

  // Render it: it must play to its end, and never clip.
  const std::string pcm = run("openmpt123 --quiet --batch --stdout --no-float --samplerate 44100 '" +
                              file.string() + "' 2>/dev/null");
  fs::remove_all(dir);
  ASSERT_EQ(pcm.find("(exit status not 0)"), std::string::npos);
  const size_t values = pcm.size() / 2;
  EXPECT_NEAR(static_cast<double>(values) / 2 / mix_rate, duration, 0.5);
  int peak = 0;
  for (size_t i = 0; i < values; ++i) {
    int16_t v;
    std::memcpy(&v, pcm.data() + 2 * i, 2);
    peak = std::max(peak, std::abs(static_cast<int>(v)));
  }
  EXPECT_LT(peak, 32767);
  EXPECT_GT(peak, 1000);
}

// The show stops the music at its end, but a player left running comes
// round to the start again, and openmpt123 (like the original tracker) keeps
// the global volume the close faded away: the song must restore it.
TEST(Song, ComesRoundAgainAudible) {
  if (!on_path("openmpt123")) GTEST_SKIP() << "openmpt123 is not installed";
  const fs::path dir = fs::path(testing::TempDir()) / ("music_test_again_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "ducksin.xm";
  {
    const std::vector<uint8_t> bytes = write_xm(build_song().module);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // From a few seconds before the end, into the second pass.
  const double from = render().seconds() - 8.0;
  const std::string command =
      "openmpt123 --quiet --batch --stdout --no-float --samplerate 44100 --repeat 1 --seek " +
      std::to_string(from) + " '" + file.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<int16_t> pcm(static_cast<size_t>(mix_rate) * 2 * 24);
  const size_t got = std::fread(pcm.data(), sizeof pcm[0], pcm.size(), pipe);
  pclose(pipe);  // openmpt123 is cut short here
  fs::remove_all(dir);
  pcm.resize(got);
  ASSERT_GE(pcm.size(), static_cast<size_t>(mix_rate) * 2 * 20)
      << "openmpt123 stopped at the end of the song";
  EXPECT_GT(rms_dbfs(pcm, 12.0, 20.0), -40.0) << "the second pass is silent";
}

}  // namespace
