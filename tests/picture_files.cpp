/*
 * Builds picture files in memory and reads GIFs back. A Picture from make_picture becomes a file
 * through giflib_write, pcx_256 or pcx_16, and giflib_read returns the pixels and palette that
 * giflib finds in a GIF. Streams made by hand go from CodeStream through blocks(), which adds the
 * sub-block lengths, to gif_around, which adds the rest of the GIF. CodeStream::code and
 * code_table_use count table entries by the same rule and have to change together.
 */
#include "tests/picture_files.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A linear congruential generator whose 32-bit state wraps. The result is bits 16 to 30, so
// 0..32767, and the same seed gives the same pictures on each run.
uint32_t next(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 16) & 0x7FFF;
}

void put16(Bytes& b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

struct Reader {
  const Bytes& file;
  size_t at = 0;
};

int write_to_vector(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

// Near the end of the file this returns fewer bytes than asked for, which giflib takes as a read
// error.
int read_from_vector(GifFileType* gif, GifByteType* data, int size) {
  auto* in = static_cast<Reader*>(gif->UserData);
  size_t n = std::min(size_t(size), in->file.size() - in->at);
  std::memcpy(data, in->file.data() + in->at, n);
  in->at += n;
  return int(n);
}

// One scan line of one plane, run-length encoded: runs of up to 63, and a
// single byte of 192 or more as a run of one.
void pcx_encode_line(const Bytes& line, Bytes& out) {
  // 200 equal bytes of 255 become runs of 63, 63, 63 and 11: FF FF, FF FF, FF FF, CB FF.
  for (size_t i = 0; i < line.size();) {
    size_t run = 1;
    while (i + run < line.size() && line[i + run] == line[i] && run < 63) ++run;
    if (run > 1 || line[i] >= 192) out.push_back(uint8_t(192 | run));
    out.push_back(line[i]);
    i += run;
  }
}

Bytes pcx_header(const Picture& p, int x0, int y0, int bits, int planes) {
  Bytes h(128, 0);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = uint8_t(bits);
  auto at16 = [&](size_t at, int v) {
    h[at] = uint8_t(v);
    h[at + 1] = uint8_t(v >> 8);
  };
  at16(4, x0);
  at16(6, y0);
  // The window's far corner is inclusive: x0 = 5 and width 37 give xmax 41.
  at16(8, x0 + p.width - 1);
  at16(10, y0 + p.height - 1);
  h[65] = uint8_t(planes);
  at16(66, bits == 8 ? p.width : (p.width + 7) / 8);
  return h;
}

}  // namespace

Picture make_picture(int width, int height, int colours, PictureKind kind, uint32_t seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(size_t(width) * size_t(height));
  p.rgb.resize(size_t(3 * colours));
  uint32_t state = seed;
  for (int i = 0; i < colours; ++i) {  // a ramp with some colour to it, every component used
    // The max keeps a table of one colour from dividing by zero. With 16 colours red climbs in
    // steps of 17.
    p.rgb[3 * i] = uint8_t(i * 255 / std::max(colours - 1, 1));
    p.rgb[3 * i + 1] = uint8_t(next(state));
    p.rgb[3 * i + 2] = uint8_t(255 - p.rgb[3 * i]);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int v = 0;
      switch (kind) {
        case PictureKind::noise:
          v = int(next(state)) % colours;
          break;
        case PictureKind::gradient: {
          // The two waves add at most 0.25 each way, so g stays within 0..1. The noise of -2..2
          // can still leave the range, hence the clamp.
          double g = 0.5 + 0.25 * std::sin(x * 0.031 + y * 0.017) + 0.25 * std::cos(y * 0.043 - x * 0.011);
          v = int(g * (colours - 1)) + int(next(state) % 5) - 2;
          v = std::clamp(v, 0, colours - 1);
          break;
        }
        case PictureKind::flat:
          v = colours - 1;
          break;
        case PictureKind::stripes:
          v = (x / 3 + y) % colours;
          break;
      }
      p.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(v);
    }
  }
  return p;
}

Bytes giflib_write(const Picture& p) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write_to_vector, &error);
  if (!gif) return {};
  int colours = int(p.rgb.size() / 3);
  // The number of colours has to be a power of two, as GifMakeMapObject makes no other size.
  ColorMapObject* map = GifMakeMapObject(colours, nullptr);
  for (int i = 0; i < colours; ++i) {
    map->Colors[i].Red = p.rgb[3 * i];
    map->Colors[i].Green = p.rgb[3 * i + 1];
    map->Colors[i].Blue = p.rgb[3 * i + 2];
  }
  bool ok = EGifPutScreenDesc(gif, p.width, p.height, map->BitsPerPixel, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < p.height; ++y) {
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(p.pixels.data() + size_t(y) * size_t(p.width)),
                     p.width) == GIF_OK;
  }
  // giflib took its own copy of the map in EGifPutScreenDesc, so this one is still ours to free.
  GifFreeMapObject(map);
  // Closing writes the trailer, so `out` is complete only after this call.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok ? out : Bytes{};
}

GiflibResult giflib_read(const Bytes& file) {
  GiflibResult r;
  Reader in{file};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, read_from_vector, &error);
  if (!gif) return r;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1 && gif->SColorMap) {
    const SavedImage& image = gif->SavedImages[0];
    r.ok = true;
    r.width = image.ImageDesc.Width;
    r.height = image.ImageDesc.Height;
    // Copied here because DGifCloseFile frees the raster and the colour map.
    r.pixels.assign(image.RasterBits, image.RasterBits + size_t(r.width) * size_t(r.height));
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      r.rgb.insert(r.rgb.end(), {c.Red, c.Green, c.Blue});
    }
  }
  DGifCloseFile(gif, &error);
  return r;
}

CodeStream::CodeStream(int min_code_size)
    : min_code_size_(min_code_size), code_size_(min_code_size + 1), next_free_((1 << min_code_size) + 2) {}

// Codes are packed from the low bit up. Codes 4, 1, 2 at 3 bits add up to 4 + 8 + 128 = 0x8C, with
// one bit left over. The table count and code size stay as they were.
CodeStream& CodeStream::raw(int c, int bits) {
  bits_ |= uint32_t(c) << bit_count_;
  bit_count_ += bits;
  while (bit_count_ >= 8) {
    bytes_.push_back(uint8_t(bits_));
    bits_ >>= 8;
    bit_count_ -= 8;
  }
  return *this;
}

CodeStream& CodeStream::clear() {
  // The clear code still goes out at the old size; the decoder drops back to the small size after
  // reading it.
  raw(clear_code(), code_size_);
  code_size_ = min_code_size_ + 1;
  next_free_ = first_free();
  after_clear_ = true;
  return *this;
}

CodeStream& CodeStream::end() { return raw(end_code(), code_size_); }

CodeStream& CodeStream::code(int c) {
  raw(c, code_size_);
  // The decoder makes an entry for every code but the first after a clear
  // code, until the table holds 4,096; the code size grows with the table.
  if (after_clear_) {
    after_clear_ = false;
    return *this;
  }
  // With a minimum size of 2 the count starts at 6. The first code after a clear adds nothing, the
  // second makes it 7 and the third 8, so the fourth code is sent in 4 bits.
  if (next_free_ < 4096) ++next_free_;
  if (next_free_ >= (1 << code_size_) && code_size_ < 12) ++code_size_;
  return *this;
}

// Works on a copy, with the last byte padded with zero bits, so the stream can still be extended.
// `block` must be 1..255, because the length takes one byte: 300 bytes become blocks of 255 and
// 45.
Bytes CodeStream::blocks(size_t block) const {
  Bytes packed = bytes_;
  if (bit_count_ > 0) packed.push_back(uint8_t(bits_));
  Bytes out;
  for (size_t i = 0; i < packed.size(); i += block) {
    size_t n = std::min(block, packed.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), packed.begin() + long(i), packed.begin() + long(i + n));
  }
  out.push_back(0);
  return out;
}

Bytes gif_around(int width, int height, int table_bits, int min_code_size, const Bytes& image_data) {
  Bytes g = {'G', 'I', 'F', '8', '9', 'a'};
  put16(g, width);
  put16(g, height);
  g.insert(g.end(), {uint8_t(0x80 | (table_bits - 1)), 0, 0});
  for (int i = 0; i < (1 << table_bits); ++i) g.insert(g.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)});
  g.push_back(0x2C);
  put16(g, 0);
  put16(g, 0);
  put16(g, width);
  put16(g, height);
  g.push_back(0);
  g.push_back(uint8_t(min_code_size));
  g.insert(g.end(), image_data.begin(), image_data.end());
  g.push_back(0x3B);
  return g;
}

CodeTableUse code_table_use(const Bytes& gif) {
  CodeTableUse use;
  // Header, global table and image descriptor: 13 + 48 + 10 = 71 for 16 colours. This holds only
  // for a file with a global table, no extensions and no local table.
  size_t at = 13 + (3u << ((gif[10] & 7) + 1)) + 10;
  const int m = gif[at++];
  Bytes data;
  while (at < gif.size() && gif[at] != 0) {
    size_t n = gif[at++];
    data.insert(data.end(), gif.begin() + long(at), gif.begin() + long(at + n));
    at += n;
  }
  const int clear = 1 << m;
  int size = m + 1, next_free = clear + 2;
  bool after_clear = true;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0;;) {
    while (count < size && i < data.size()) {
      bits |= uint32_t(data[i++]) << count;
      count += 8;
    }
    if (count < size) break;
    int c = int(bits & ((1u << size) - 1));
    bits >>= size;
    count -= size;
    if (c == clear + 1) break;
    if (c == clear) {
      // The clear that opens a stream comes at m + 1 bits and is not counted.
      if (size == 12) ++use.full_clears;
      size = m + 1;
      next_free = clear + 2;
      after_clear = true;
      continue;
    }
    if (after_clear) {
      after_clear = false;
      continue;
    }
    if (next_free < 4096) ++next_free;
    use.most_entries = std::max(use.most_entries, next_free);
    if (next_free >= (1 << size) && size < 12) ++size;
  }
  return use;
}

Bytes pcx_256(const Picture& p, int x0, int y0) {
  Bytes f = pcx_header(p, x0, y0, 8, 1);
  for (int y = 0; y < p.height; ++y) {
    Bytes line(p.pixels.begin() + long(y) * p.width, p.pixels.begin() + long(y + 1) * p.width);
    pcx_encode_line(line, f);
  }
  // The marker byte 12 and the 768 palette bytes have to be the last 769 bytes of the file.
  // Colours the picture lacks stay black.
  f.push_back(12);
  Bytes palette(768, 0);
  std::copy(p.rgb.begin(), p.rgb.end(), palette.begin());
  f.insert(f.end(), palette.begin(), palette.end());
  return f;
}

Bytes pcx_16(const Picture& p, int x0, int y0) {
  Bytes f = pcx_header(p, x0, y0, 1, 4);
  for (size_t i = 0; i < std::min<size_t>(p.rgb.size(), 48); ++i) f[16 + i] = p.rgb[i];
  for (int y = 0; y < p.height; ++y) {
    for (int plane = 0; plane < 4; ++plane) {
      Bytes line(size_t(p.width + 7) / 8, 0);
      for (int x = 0; x < p.width; ++x) {
        // Bit `plane` of the index goes to that plane, leftmost pixel in the top bit: index 5 at x
        // = 10 sets 0x20 in byte 1 of planes 0 and 2.
        if ((p.pixels[size_t(y) * size_t(p.width) + size_t(x)] >> plane) & 1)
          line[size_t(x / 8)] |= 0x80 >> (x % 8);
      }
      pcx_encode_line(line, f);
    }
  }
  return f;
}
