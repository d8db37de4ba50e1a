// The XM writer: the bytes of the format, and libxmp (the show's player)
// reading back everything written, for a small assorted module and the song.
#include "content/kit/xm_writer.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "content/music/song.h"

namespace {

// The bytes widen to int before the shift, so nothing is lost: 0x04 then 0x01 gives 0x0104.
// Reading with at() makes a file that is too short throw instead of reading past its end.
unsigned u16le(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
// The low half comes first. u16le returns unsigned, so moving the high half up by 16 never shifts
// into a sign bit.
uint32_t u32le(const std::vector<uint8_t>& b, size_t at) { return u16le(b, at) | u16le(b, at + 2) << 16; }
// Keeps NUL padding, because the length is given and not searched for. Unlike u16le it has no
// bounds check: at + size must lie within b.
std::string text(const std::vector<uint8_t>& b, size_t at, size_t size) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + size));
}

// Everything the writer can express, with values away from the defaults.
XmModule assorted_module() {
  XmModule m;
  m.name = "assorted";
  m.channels = 6;
  m.tempo = 3;
  m.bpm = 140;
  m.linear_frequencies = false;
  // Three orders over two patterns, so a song length mixed up with the pattern count would show.
  m.orders = {0, 1, 0};
  // The restart is an index into the orders, so with three of them 2 is the highest valid value.
  m.restart = 1;

  // Rows, then channels. The width must equal m.channels or write_xm throws; the differing row
  // counts show that each pattern carries its own.
  XmPattern a(32, 6), b(64, 6);
  a.at(0, 0) = {xm_note(4, 0), 1, xm_volume(40), 0x0C, 0x20};
  a.at(5, 3) = {xm_note(2, 7), 2, 0, 0, 0};
  // The last row and last channel of this pattern, so a cell stream that ends early or slips is
  // noticed.
  a.at(31, 5) = {xm_key_off, 0, 0, 0, 0};
  // Effect 0 with a parameter is an arpeggio, not an empty effect, so the parameter has to be kept
  // although the effect number is zero.
  b.at(10, 2) = {0, 0, xm_volume(10), 0x00, 0x37};
  m.patterns = {a, b};

  XmSample bytes;
  bytes.name = "bytes";
  // Eight-bit frames sit in the same 16-bit vector but must stay within -128..127. The step from
  // 60 to -128 is -188, which wraps to 68 as a byte delta.
  bytes.data = {0, 50, 127, 60, -128, -20, 5};
  bytes.loop = XmLoop::ping_pong;
  bytes.loop_start = 2;
  // The loop covers frames 2 to 5 and leaves frame 6 behind it, so the data is longer than the
  // part that is played.
  bytes.loop_length = 4;
  bytes.volume = 50;
  bytes.finetune = -16;
  bytes.panning = 0x40;
  bytes.relative_note = -12;
  XmSample words;
  words.name = "words";
  words.sixteen_bit = true;
  // The step from 32767 to -32768 is -65535, which wraps to 1 in 16 bits.
  words.data = {0, 1000, 32767, -32768, -5, 12345, 0};
  words.loop = XmLoop::forward;
  words.loop_start = 1;
  words.loop_length = 5;
  words.finetune = 7;
  words.relative_note = 36;

  XmInstrument one;
  one.name = "one";
  one.samples = {bytes};
  XmInstrument two;
  two.name = "two";
  two.samples = {words};
  // The sustain is an index into the points, not a tick: 1 means the point at tick 10.
  two.volume_envelope = XmEnvelope{{{0, 64}, {10, 32}, {40, 0}}, 1, {}, {}};
  // No sustain here, but a loop from point 1 to point 3, the last valid index of four points.
  two.panning_envelope = XmEnvelope{{{0, 32}, {20, 0}, {60, 64}, {80, 32}}, {}, 1, 3};
  two.vibrato = {XmVibratoType::ramp_up, 12, 9, 40};
  two.fadeout = 256;
  m.instruments = {one, two};
  return m;
}

TEST(XmWriter, HeaderCarriesTheModuleFields) {
  const XmModule m = assorted_module();
  const std::vector<uint8_t> b = write_xm(m);

  EXPECT_EQ(text(b, 0, 17), "Extended Module: ");
  EXPECT_EQ(text(b, 17, 20), std::string("assorted") + std::string(12, '\0'));
  EXPECT_EQ(b.at(37), 0x1A);
  EXPECT_EQ(text(b, 38, 20), std::string("ZDS content tool") + std::string(4, '\0'));
  EXPECT_EQ(u16le(b, 58), 0x0104u);
  // Stored low byte first, as 04 01.
  EXPECT_EQ(u32le(b, 60), 276u);
  // The header size counts from its own field at offset 60, so 60 + 276 = 336 is where the first
  // pattern starts.
  EXPECT_EQ(u16le(b, 64), 3u);  // song length
  EXPECT_EQ(u16le(b, 66), 1u);  // restart
  EXPECT_EQ(u16le(b, 68), 6u);  // channels
  EXPECT_EQ(u16le(b, 70), 2u);  // patterns
  EXPECT_EQ(u16le(b, 72), 2u);  // instruments
  EXPECT_EQ(u16le(b, 74), 0u);  // Amiga frequency table
  EXPECT_EQ(u16le(b, 76), 3u);
  EXPECT_EQ(u16le(b, 78), 140u);
  // The explicit length is needed: the literal begins with a NUL and would otherwise give an empty
  // string.
  EXPECT_EQ(text(b, 80, 3), std::string("\0\1\0", 3));
  // The order table has 256 entries whatever the song length; the 253 unused ones are zero.
  EXPECT_TRUE(std::all_of(b.begin() + 83, b.begin() + 336, [](uint8_t v) { return v == 0; }));

  // The first pattern follows the header.
  EXPECT_EQ(u32le(b, 336), 9u);
  // The row count follows the four-byte header length and one byte of packing type: 336 + 4 + 1 =
  // 341.
  EXPECT_EQ(u16le(b, 341), 32u);
}

TEST(XmWriter, PacksCells) {
  struct Case {
    const char* what;
    XmCell cell;
    std::vector<uint8_t> bytes;
  };
  // A packed cell starts with 0x80 plus one bit per stored field: 1 note, 2 instrument, 4 volume,
  // 8 effect, 16 parameter. The arpeggio is 0x80 + 4 + 16 = 0x94, with its zero effect left out. A
  // full cell needs no flag byte, since a note is below 0x80 and cannot be taken for one.
  const Case cases[] = {
      {"every field", {49, 2, 0x30, 0x0F, 0x06}, {49, 2, 0x30, 0x0F, 0x06}},
      {"only a note", {61, 0, 0, 0, 0}, {0x81, 61}},
      {"empty", {}, {0x80}},
      {"arpeggio has effect 0", {0, 0, 0x20, 0x00, 0x47}, {0x94, 0x20, 0x47}},
      {"key off with instrument", {xm_key_off, 3, 0, 0, 0}, {0x83, 97, 3}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    xm_pack_cell(c.cell, out);
    EXPECT_EQ(out, c.bytes) << c.what;
  }
}

TEST(XmWriter, DeltaCodingRoundTrips) {
  struct Case {
    bool sixteen_bit;
    std::vector<int16_t> data;
    std::vector<uint8_t> first_bytes;
  };
  // Both rows cross the wrap. In 8 bits, 127 to -128 is -255, stored as 0x01, and -128 to 1 is
  // 129, stored as 0x81. In 16 bits, 0x7FFF - 0x1234 = 0x6DCB is stored as CB 6D.
  const Case cases[] = {
      {false, {0, 127, -128, 1, -1, 0, 100}, {0x00, 0x7F, 0x01, 0x81}},
      {true, {0x1234, 32767, -32768, -1, 1, 0}, {0x34, 0x12, 0xCB, 0x6D, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    XmSample s;
    s.sixteen_bit = c.sixteen_bit;
    s.data = c.data;
    const std::vector<uint8_t> coded = xm_delta_encode(s);
    const size_t width = c.sixteen_bit ? 2 : 1;
    // Stops the test on a wrong size, because std::equal below reads coded without knowing its
    // end.
    ASSERT_EQ(coded.size(), c.data.size() * width);
    EXPECT_TRUE(std::equal(c.first_bytes.begin(), c.first_bytes.end(), coded.begin()));

    std::vector<int16_t> decoded;
    int16_t sum = 0;
    for (size_t i = 0; i < coded.size(); i += width) {
      const int delta = c.sixteen_bit ? static_cast<int16_t>(u16le(coded, i)) : static_cast<int8_t>(coded[i]);
      // Narrowing after each addition undoes the wrap of the encoder: 127 + 1 = 128 becomes -128
      // again.
      sum = c.sixteen_bit ? static_cast<int16_t>(sum + delta) : static_cast<int8_t>(sum + delta);
      decoded.push_back(sum);
    }
    EXPECT_EQ(decoded, c.data) << (c.sixteen_bit ? "16-bit" : "8-bit");
  }
}

TEST(XmWriter, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    std::function<void(XmModule&)> spoil;
  };
  // Each entry breaks one rule, mostly by the smallest step: order 2 with patterns 0 and 1,
  // restart 3 with three orders, a loop ending at 1 + 7 = 8 in seven frames.
  const Case cases[] = {
      {"long name", [](XmModule& m) { m.name = "a name over twenty characters"; }},
      {"order past the patterns", [](XmModule& m) { m.orders.push_back(2); }},
      {"restart past the orders", [](XmModule& m) { m.restart = 3; }},
      {"pattern of another width", [](XmModule& m) { m.patterns[1] = XmPattern(64, 4); }},
      {"8-bit value out of range", [](XmModule& m) { m.instruments[0].samples[0].data[1] = 200; }},
      {"loop past the data", [](XmModule& m) { m.instruments[1].samples[0].loop_length = 7; }},
      {"keymap to a missing sample", [](XmModule& m) { m.instruments[0].keymap[40] = 1; }},
      {"panning envelope value above 64",
       [](XmModule& m) { m.instruments[1].panning_envelope->points[2].value = 65; }},
      {"envelope loop end past its points",
       [](XmModule& m) { m.instruments[1].panning_envelope->loop_end = 4; }},
      {"vibrato depth above 15", [](XmModule& m) { m.instruments[1].vibrato.depth = 16; }},
      {"vibrato rate above 63", [](XmModule& m) { m.instruments[1].vibrato.rate = 64; }},
      {"fadeout above 4095", [](XmModule& m) { m.instruments[1].fadeout = 4096; }},
  };
  for (const Case& c : cases) {
    // A fresh module for each case, so faults don't add up. The unspoiled one is written without a
    // throw in the libxmp test, so the exception must come from the spoiled field.
    XmModule m = assorted_module();
    c.spoil(m);
    EXPECT_THROW(write_xm(m), std::invalid_argument) << c.what;
  }
}

// A libxmp context holding one module.
struct Xmp {
  // When loading fails, info stays zeroed and info.mod is null, so callers must check loaded
  // before they follow it.
  explicit Xmp(const std::vector<uint8_t>& bytes) : ctx(xmp_create_context()) {
    loaded = xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) == 0;
    if (loaded) xmp_get_module_info(ctx, &info);
  }
  // A module is released only if one was loaded, and before the context that holds it is freed.
  ~Xmp() {
    if (loaded) xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
  // A copy would free the same context twice.
  Xmp(const Xmp&) = delete;
  Xmp& operator=(const Xmp&) = delete;

  xmp_context ctx;
  bool loaded = false;
  xmp_module_info info{};
};

TEST(XmWriter, LibxmpReadsWhatWasWritten) {
  for (const XmModule& m : {assorted_module(), build_song().module}) {
    SCOPED_TRACE(m.name);
    Xmp xmp(write_xm(m));
    ASSERT_TRUE(xmp.loaded);
    // Points into memory held by the context, so it is valid only while xmp lives.
    const xmp_module& mod = *xmp.info.mod;
    EXPECT_STREQ(mod.name, m.name.c_str());
    EXPECT_EQ(mod.chn, m.channels);
    EXPECT_EQ(mod.pat, static_cast<int>(m.patterns.size()) + 1) << "libxmp adds one blank pattern";
    EXPECT_EQ(mod.ins, static_cast<int>(m.instruments.size()));
    EXPECT_EQ(mod.spd, m.tempo);
    EXPECT_EQ(mod.bpm, m.bpm);
    EXPECT_EQ(mod.len, static_cast<int>(m.orders.size()));
    EXPECT_EQ(mod.rst, m.restart);

    // Every cell lands on its row and channel.
    for (size_t p = 0; p < m.patterns.size(); ++p) {
      const XmPattern& pattern = m.patterns[p];
      ASSERT_EQ(mod.xxp[p]->rows, pattern.rows);
      for (int ch = 0; ch < m.channels; ++ch) {
        // A libxmp pattern holds no cells itself: its index gives, for each channel, the number of
        // a track in the module's shared list.
        const xmp_track& track = *mod.xxt[mod.xxp[p]->index[ch]];
        for (int row = 0; row < pattern.rows; ++row) {
          const XmCell& cell = pattern.at(row, ch);
          // Only the presence of a note is compared, since libxmp numbers notes and key-offs in
          // its own way.
          EXPECT_EQ(track.event[row].note != 0, cell.note != 0) << "pattern " << p << " row " << row;
          EXPECT_EQ(track.event[row].ins, cell.instrument) << "pattern " << p << " row " << row;
        }
      }
    }

    // Samples come back frame for frame, with their loops and depth.
    int total_samples = 0;
    for (size_t i = 0; i < m.instruments.size(); ++i) {
      const XmInstrument& ins = m.instruments[i];
      ASSERT_EQ(mod.xxi[i].nsm, static_cast<int>(ins.samples.size()));
      EXPECT_EQ(mod.xxi[i].rls, ins.fadeout * 2) << "libxmp keeps the fadeout doubled";
      EXPECT_EQ((mod.xxi[i].aei.flg & XMP_ENVELOPE_ON) != 0, ins.volume_envelope.has_value());
      if (ins.volume_envelope) {
        const XmEnvelope& env = *ins.volume_envelope;
        ASSERT_EQ(mod.xxi[i].aei.npt, static_cast<int>(env.points.size()));
        // libxmp keeps the points as a flat list of tick and value pairs: point 1 is at data[2]
        // and data[3].
        for (size_t k = 0; k < env.points.size(); ++k) {
          EXPECT_EQ(mod.xxi[i].aei.data[2 * k], env.points[k].tick);
          EXPECT_EQ(mod.xxi[i].aei.data[2 * k + 1], env.points[k].value);
        }
        EXPECT_EQ((mod.xxi[i].aei.flg & XMP_ENVELOPE_SUS) != 0, env.sustain.has_value());
      }
      EXPECT_EQ((mod.xxi[i].pei.flg & XMP_ENVELOPE_ON) != 0, ins.panning_envelope.has_value());
      if (ins.panning_envelope) {
        const XmEnvelope& env = *ins.panning_envelope;
        const xmp_envelope& got = mod.xxi[i].pei;
        ASSERT_EQ(got.npt, static_cast<int>(env.points.size()));
        for (size_t k = 0; k < env.points.size(); ++k) {
          EXPECT_EQ(got.data[2 * k], env.points[k].tick);
          EXPECT_EQ(got.data[2 * k + 1], env.points[k].value);
        }
        EXPECT_EQ((got.flg & XMP_ENVELOPE_LOOP) != 0, env.loop_start.has_value());
        // The loop end is read on the strength of the start alone, so an envelope must set both or
        // neither.
        if (env.loop_start) {
          EXPECT_EQ(got.lps, *env.loop_start);
          EXPECT_EQ(got.lpe, *env.loop_end);
        }
      }
      for (size_t k = 0; k < ins.samples.size(); ++k) {
        const XmSample& s = ins.samples[k];
        const xmp_subinstrument& sub = mod.xxi[i].sub[k];
        EXPECT_EQ(sub.vol, s.volume);
        EXPECT_EQ(sub.fin, s.finetune);
        EXPECT_EQ(sub.pan, s.panning);
        EXPECT_EQ(sub.xpo, s.relative_note);
        EXPECT_EQ(sub.vwf, static_cast<int>(ins.vibrato.type));
        EXPECT_EQ(sub.vde, ins.vibrato.depth * 4) << "libxmp keeps the vibrato depth in 1/64 semitone";
        EXPECT_EQ(sub.vra, ins.vibrato.rate);
        EXPECT_EQ(sub.vsw, ins.vibrato.sweep);
        // Samples of all instruments share one list in libxmp; sid leads from the instrument's own
        // entry to it.
        const xmp_sample& got = mod.xxs[sub.sid];
        ASSERT_EQ(got.len, static_cast<int>(s.data.size()));
        EXPECT_EQ((got.flg & XMP_SAMPLE_16BIT) != 0, s.sixteen_bit);
        EXPECT_EQ((got.flg & XMP_SAMPLE_LOOP) != 0, s.loop != XmLoop::none);
        // A ping-pong loop must carry this flag as well as the plain loop flag above.
        EXPECT_EQ((got.flg & XMP_SAMPLE_LOOP_BIDIR) != 0, s.loop == XmLoop::ping_pong);
        EXPECT_EQ(got.lps, static_cast<int>(s.loop_start));
        // The end is exclusive: start 2 and length 4 give 6.
        EXPECT_EQ(got.lpe, static_cast<int>(s.loop_start + s.loop_length));
        // What follows a loop is never played (libxmp writes over it).
        const size_t played = s.loop == XmLoop::none ? s.data.size() : s.loop_start + s.loop_length;
        std::vector<int16_t> frames(played);
        // got.data is raw bytes, so the sample's depth decides how f steps through it. The signed
        // 8-bit type keeps -128 from being read as 128.
        for (size_t f = 0; f < played; ++f)
          frames[f] = s.sixteen_bit ? reinterpret_cast<const int16_t*>(got.data)[f]
                                    : reinterpret_cast<const int8_t*>(got.data)[f];
        EXPECT_EQ(frames, std::vector<int16_t>(s.data.begin(), s.data.begin() + static_cast<long>(played)))
            << s.name;
        ++total_samples;
      }
    }
    // The shared list must hold exactly the samples visited above, with none added or lost.
    EXPECT_EQ(mod.smp, total_samples);
  }
}

}  // namespace
