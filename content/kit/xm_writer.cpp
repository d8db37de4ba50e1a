/*
 * Turns a module description into the bytes of an XM file in a single forward pass. write_xm
 * passes one growing buffer to the header writer, then through the patterns, then through the
 * instruments, whose writer also emits their sample headers and sample data. Sizes are known
 * before the bytes they describe, so nothing is patched afterwards. Checks run through require,
 * often when earlier bytes are already in the buffer; the exception discards that buffer, so a
 * caller never receives a partial file.
 */
#include "content/kit/xm_writer.h"

#include <stdexcept>
#include <utility>

#include "content/kit/little_endian.h"

namespace {

// The size field counts itself: 4 bytes, eight 16-bit fields (16) and 256 order bytes make 276.
constexpr size_t header_size = 276;  // from the header size field to the end of the orders
constexpr size_t pattern_header_size = 9;
constexpr size_t instrument_header_size = 263;  // with samples; 29 without
constexpr size_t sample_header_size = 40;
constexpr int envelope_points = 12;

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument("xm: " + what);
}

// Everything in the file is little-endian, whatever the machine.
class Bytes : public LittleEndianBytes {
 public:
  // A fixed-size text field, padded with zeros.
  void text(const std::string& s, size_t size, const char* field) {
    // Must come before the padding: a longer string would make size - s.size() wrap to a huge
    // count.
    require(s.size() <= size,
            std::string(field) + " \"" + s + "\" is longer than " + std::to_string(size) + " characters");
    out_.insert(out_.end(), s.begin(), s.end());
    zeros(size - s.size());
  }
  void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  void append(const std::vector<uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }
};

void write_header(Bytes& b, const XmModule& m) {
  require(m.channels >= 1 && m.channels <= 32, "channel count out of range");
  require(m.tempo >= 1 && m.tempo <= 31, "tempo out of range");
  require(m.bpm >= 32 && m.bpm <= 255, "BPM out of range");
  require(!m.orders.empty() && m.orders.size() <= 256, "order table must have 1..256 entries");
  require(m.restart >= 0 && static_cast<size_t>(m.restart) < m.orders.size(),
          "restart position past the order table");
  require(!m.patterns.empty() && m.patterns.size() <= 256, "a module has 1..256 patterns");
  require(m.instruments.size() <= 128, "too many instruments");
  // Orders are 0-based, so with 3 patterns the highest order accepted is 2.
  for (uint8_t order : m.orders) require(order < m.patterns.size(), "order names a missing pattern");

  static const std::string signature = "Extended Module: ";
  b.text(signature, signature.size(), "signature");
  b.text(m.name, 20, "module name");
  b.u8(0x1A);
  b.text(m.tracker, 20, "tracker name");
  b.u16(0x0104);
  b.u32(header_size);
  b.u16(static_cast<unsigned>(m.orders.size()));
  b.u16(static_cast<unsigned>(m.restart));
  b.u16(static_cast<unsigned>(m.channels));
  b.u16(static_cast<unsigned>(m.patterns.size()));
  b.u16(static_cast<unsigned>(m.instruments.size()));
  b.u16(m.linear_frequencies ? 1 : 0);
  b.u16(static_cast<unsigned>(m.tempo));
  b.u16(static_cast<unsigned>(m.bpm));
  for (uint8_t order : m.orders) b.u8(order);
  // The table takes 256 bytes however short the song is, which keeps header_size constant.
  b.zeros(256 - m.orders.size());
}

void write_pattern(Bytes& b, const XmPattern& p, int channels) {
  require(p.channels == channels, "pattern has a different channel count than the module");
  require(p.rows >= 1 && p.rows <= 256, "pattern rows out of range");
  // The cells are a public vector that can drift from rows and channels; the file stores no cell
  // count, so a mismatch would misalign every later row.
  require(p.cells.size() == static_cast<size_t>(p.rows * p.channels), "pattern cell count");

  std::vector<uint8_t> packed;
  for (const XmCell& cell : p.cells) xm_pack_cell(cell, packed);
  // The size field has 16 bits. A packed cell takes at most 5 bytes, so 256 rows of 32 channels
  // need at most 40960.
  require(packed.size() <= 0xFFFF, "pattern too large once packed");

  b.u32(pattern_header_size);
  b.u8(0);  // packing type
  b.u16(static_cast<unsigned>(p.rows));
  b.u16(static_cast<unsigned>(packed.size()));
  b.append(packed);
}

// Fills 48 bytes whatever the envelope holds: 3 points give 12 bytes and 36 zeros, and no envelope
// gives 48 zeros. The point count is stored apart, by write_instrument.
void write_envelope(Bytes& b, const std::optional<XmEnvelope>& env) {
  size_t count = env ? env->points.size() : 0;
  require(count <= envelope_points, "envelope has more than 12 points");
  for (size_t i = 0; i < count; ++i) {
    const XmEnvelopePoint& p = env->points[i];
    require(p.value <= 64, "envelope value above 64");
    require(i == 0 || p.tick > env->points[i - 1].tick, "envelope ticks must increase");
    b.u16(p.tick);
    b.u16(p.value);
  }
  b.zeros((envelope_points - count) * 4);
}

// Number of points, sustain point, loop start, loop end and the type flags.
struct EnvelopeFields {
  uint8_t points = 0, sustain = 0, loop_start = 0, loop_end = 0, type = 0;
};

// Builds the type flags as a sum of bits: 1 enabled, 2 sustain, 4 loop. Six points looping from 1
// to 5 without sustain give type 5. Call it after write_envelope, whose limit of 12 points keeps
// the cast of the count from truncating.
EnvelopeFields envelope_fields(const std::optional<XmEnvelope>& env) {
  EnvelopeFields f;
  if (!env) return f;
  require(!env->points.empty(), "an envelope needs at least one point");
  f.points = static_cast<uint8_t>(env->points.size());
  f.type = 1;
  if (env->sustain) {
    require(*env->sustain < f.points, "envelope sustain point out of range");
    f.sustain = *env->sustain;
    f.type |= 2;
  }
  require(env->loop_start.has_value() == env->loop_end.has_value(),
          "envelope loop needs both a start and an end");
  if (env->loop_start) {
    require(*env->loop_start <= *env->loop_end && *env->loop_end < f.points, "envelope loop out of range");
    f.loop_start = *env->loop_start;
    f.loop_end = *env->loop_end;
    f.type |= 4;
  }
  return f;
}

void write_sample_header(Bytes& b, const XmSample& s) {
  const uint32_t bytes_per_frame = s.sixteen_bit ? 2 : 1;
  const uint32_t frames = static_cast<uint32_t>(s.data.size());
  uint32_t loop_start = 0, loop_length = 0;
  if (s.loop != XmLoop::none) {
    // Testing the start first keeps the subtraction from wrapping, and subtracting avoids the
    // overflow that start + length could have. With 12288 frames, a loop of 256 from 12032 just
    // fits.
    require(s.loop_length > 0 && s.loop_start < frames && s.loop_length <= frames - s.loop_start,
            "sample \"" + s.name + "\" loops outside its data");
    loop_start = s.loop_start;
    loop_length = s.loop_length;
  }
  require(s.volume <= 64, "sample volume above 64");

  // Lengths and loop positions go from frames to bytes here: 12288 frames at 16 bits are stored as
  // 24576.
  b.u32(frames * bytes_per_frame);
  b.u32(loop_start * bytes_per_frame);
  b.u32(loop_length * bytes_per_frame);
  b.u8(s.volume);
  b.u8(static_cast<uint8_t>(s.finetune));
  // The loop kind sits in the low bits and 0x10 marks 16-bit data, so a 16-bit forward loop gives
  // 0x11.
  b.u8(static_cast<unsigned>(s.loop) | (s.sixteen_bit ? 0x10 : 0));
  b.u8(s.panning);
  b.u8(static_cast<uint8_t>(s.relative_note));
  b.u8(0);  // reserved
  b.text(s.name, 22, "sample name");
}

void write_instrument(Bytes& b, const XmInstrument& ins) {
  require(ins.samples.size() <= 16, "instrument \"" + ins.name + "\" has more than 16 samples");
  const size_t start = b.vector().size();
  const bool has_samples = !ins.samples.empty();

  b.u32(has_samples ? instrument_header_size : 29);
  b.text(ins.name, 22, "instrument name");
  b.u8(0);  // type
  b.u16(static_cast<unsigned>(ins.samples.size()));
  // Without samples the header ends here at 29 bytes (4 + 22 + 1 + 2); keymap, envelopes and
  // vibrato are neither checked nor written.
  if (!has_samples) return;

  b.u32(sample_header_size);
  for (uint8_t s : ins.keymap) {
    require(s < ins.samples.size(), "keymap names a missing sample");
    b.u8(s);
  }
  write_envelope(b, ins.volume_envelope);
  write_envelope(b, ins.panning_envelope);
  const EnvelopeFields vol = envelope_fields(ins.volume_envelope);
  const EnvelopeFields pan = envelope_fields(ins.panning_envelope);
  b.u8(vol.points);
  b.u8(pan.points);
  for (const EnvelopeFields& f : {vol, pan}) {
    b.u8(f.sustain);
    b.u8(f.loop_start);
    b.u8(f.loop_end);
  }
  b.u8(vol.type);
  b.u8(pan.type);
  const XmVibrato& v = ins.vibrato;
  require(static_cast<unsigned>(v.type) <= 3, "vibrato type out of range");
  require(v.depth <= 15 && v.rate <= 63,
          "instrument \"" + ins.name + "\" vibrato depth or rate out of range");
  b.u8(static_cast<unsigned>(v.type));
  b.u8(v.sweep);
  b.u8(v.depth);
  b.u8(v.rate);
  require(ins.fadeout <= 0xFFF, "instrument \"" + ins.name + "\" fadeout above 4095");
  b.u16(ins.fadeout);
  // Measured from this instrument's own start, since the buffer already holds everything before
  // it. The fields so far take 241 bytes, leaving 22 zeros.
  b.zeros(start + instrument_header_size - b.vector().size());  // reserved

  // All the headers come before any data, so these loops cannot be merged; both follow the order
  // the keymap indexes.
  for (const XmSample& s : ins.samples) write_sample_header(b, s);
  for (const XmSample& s : ins.samples) b.append(xm_delta_encode(s));
}

}  // namespace

// Bit i of the flag byte says that field i follows. Note 49 with volume 0x50 packs to 0x85, 0x31,
// 0x50, and an empty cell to 0x80 alone. In the plain form the note comes first, and its clear top
// bit (notes end at 97) tells a reader that no flag byte is there.
void xm_pack_cell(const XmCell& c, std::vector<uint8_t>& out) {
  const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
  uint8_t flags = 0x80;
  for (int i = 0; i < 5; ++i)
    if (fields[i] != 0) flags |= static_cast<uint8_t>(1 << i);
  if (flags == 0x9F) {  // everything present: the plain form is a byte shorter
    out.insert(out.end(), fields, fields + 5);
    return;
  }
  out.push_back(flags);
  for (int i = 0; i < 5; ++i)
    if (fields[i] != 0) out.push_back(fields[i]);
}

// The running value starts at 0, so the first value is stored whole: 100, 130, 90 become 100, 30,
// -40. In 8 bits, 127 followed by -128 gives -255, whose low byte is 1, and adding 1 to 127 wraps
// back to -128.
std::vector<uint8_t> xm_delta_encode(const XmSample& s) {
  std::vector<uint8_t> out;
  out.reserve(s.data.size() * (s.sixteen_bit ? 2 : 1));
  int16_t previous = 0;
  for (int16_t v : s.data) {
    // Differences wrap around, as the player's running sum does.
    const uint16_t delta = static_cast<uint16_t>(v - previous);
    if (s.sixteen_bit) {
      out.push_back(static_cast<uint8_t>(delta & 0xFF));
      out.push_back(static_cast<uint8_t>(delta >> 8));
    } else {
      require(v >= -128 && v <= 127, "8-bit sample \"" + s.name + "\" holds a value out of range");
      out.push_back(static_cast<uint8_t>(delta & 0xFF));
    }
    previous = v;
  }
  return out;
}

std::vector<uint8_t> write_xm(const XmModule& module) {
  Bytes b;
  write_header(b, module);
  for (const XmPattern& p : module.patterns) write_pattern(b, p, module.channels);
  for (const XmInstrument& ins : module.instruments) write_instrument(b, ins);
  return std::move(b.vector());
}
