// The content tool's picture kit: GIFs that giflib's own decoder reads back
// to the same pixels and palette in the subset the show's loader takes,
// noise that tiles, palettes that keep their fixed entries, quantisation,
// the show's font, its loader picture, the wobbler's three tiles and the
// ride's track and sky.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/kit/gif_writer.h"
#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"
#include "content/pictures/loading_picture.h"
#include "content/pictures/ride_pictures.h"
#include "content/pictures/standard_font.h"
#include "content/pictures/wobbler_pictures.h"

namespace {

// ---- GIF writer ----

struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

int read_memory(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(count), reader->bytes->size() - reader->at);
  std::memcpy(out, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

IndexedPicture random_picture(int width, int height, int palette_bits, uint32_t seed) {
  Random random(seed);
  IndexedPicture p;
  p.width = width;
  p.height = height;
  for (int i = 0; i < 1 << palette_bits; ++i)
    p.palette.push_back({static_cast<uint8_t>(random.next()), static_cast<uint8_t>(random.next()),
                         static_cast<uint8_t>(random.next())});
  // Runs as well as noise, so the coder meets both repeats and table growth.
  for (int i = 0; i < width * height; ++i)
    p.pixels.push_back(static_cast<uint8_t>((i / 7 % 3 == 0 ? i / 7 : random.next()) % (1u << palette_bits)));
  return p;
}

struct GifCase {
  int width, height, palette_bits;
};

class GifRoundTrip : public testing::TestWithParam<GifCase> {};

TEST_P(GifRoundTrip, DecodesToTheSamePicture) {
  const GifCase c = GetParam();
  const IndexedPicture picture = random_picture(c.width, c.height, c.palette_bits, 77 + c.palette_bits);
  const std::vector<uint8_t> file = write_gif(picture);

  // The bytes the show's loader walks: signature, screen descriptor with a
  // global table of 2^k entries, then straight to the image descriptor (no
  // 0x21 extension), no local table, not interlaced, the code size giflib
  // picks from the table, and the trailer right after the one image.
  const size_t colours = size_t{1} << c.palette_bits;
  const std::string signature(file.begin(), file.begin() + 6);
  EXPECT_TRUE(signature == "GIF87a" || signature == "GIF89a") << signature;
  ASSERT_GT(file.size(), 13 + 3 * colours + 11);
  EXPECT_EQ(file[10], 0x80 | (c.palette_bits - 1) << 4 | (c.palette_bits - 1));
  const size_t image = 13 + 3 * colours;
  EXPECT_EQ(file[image], 0x2C) << "something stands between the colour table and the image";
  EXPECT_EQ(file[image + 9] & 0xC0, 0) << "local colour table or interlace flag set";
  EXPECT_EQ(file[image + 10], std::max(2, c.palette_bits));
  EXPECT_EQ(file.back(), 0x3B);

  MemoryReader reader{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read_memory, &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(reader.at, file.size()) << "bytes after the trailer";
  EXPECT_EQ(gif->SWidth, c.width);
  EXPECT_EQ(gif->SHeight, c.height);
  ASSERT_EQ(gif->ImageCount, 1);
  EXPECT_EQ(gif->ExtensionBlockCount, 0);
  const SavedImage& saved = gif->SavedImages[0];
  EXPECT_EQ(saved.ExtensionBlockCount, 0);
  EXPECT_EQ(saved.ImageDesc.ColorMap, nullptr);
  EXPECT_FALSE(saved.ImageDesc.Interlace);
  EXPECT_EQ(saved.ImageDesc.Left, 0);
  EXPECT_EQ(saved.ImageDesc.Top, 0);
  ASSERT_EQ(saved.ImageDesc.Width, c.width);
  ASSERT_EQ(saved.ImageDesc.Height, c.height);
  ASSERT_NE(gif->SColorMap, nullptr);
  ASSERT_EQ(gif->SColorMap->ColorCount, static_cast<int>(colours));
  for (size_t i = 0; i < colours; ++i) {
    const GifColorType& g = gif->SColorMap->Colors[i];
    EXPECT_EQ((Rgb{g.Red, g.Green, g.Blue}), picture.palette[i]) << "colour " << i;
  }
  EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), saved.RasterBits));
  DGifCloseFile(gif, &error);
}

INSTANTIATE_TEST_SUITE_P(TableSizes, GifRoundTrip,
                         testing::Values(GifCase{1, 1, 1}, GifCase{17, 5, 2}, GifCase{33, 64, 4},
                                         GifCase{320, 200, 8}, GifCase{256, 256, 8}, GifCase{255, 3, 7}),
                         [](const testing::TestParamInfo<GifCase>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                  "_" + std::to_string(1 << info.param.palette_bits) + "_colours";
                         });

TEST(GifWriter, RejectsPicturesTheFormatCannotHold) {
  const IndexedPicture good = random_picture(4, 4, 2, 5);
  struct Bad {
    const char* what;
    IndexedPicture picture;
  };
  std::vector<Bad> bad;
  bad.push_back({"palette of 3", good});
  bad.back().picture.palette.resize(3);
  bad.push_back({"palette of 512", good});
  bad.back().picture.palette.resize(512);
  bad.push_back({"no palette", good});
  bad.back().picture.palette.clear();
  bad.push_back({"pixel count short", good});
  bad.back().picture.pixels.pop_back();
  bad.push_back({"zero width", good});
  bad.back().picture.width = 0;
  bad.push_back({"pixel past the palette", good});
  bad.back().picture.pixels[9] = 4;
  for (const Bad& b : bad) EXPECT_THROW(write_gif(b.picture), std::invalid_argument) << b.what;
}

// ---- noise ----

TEST(TiledNoise, RepeatsOverItsPeriod) {
  for (float x : {0.0f, 0.3f, 2.75f, 6.5f})
    for (float y : {0.0f, 1.2f, 4.9f}) {
      const float n = tiled_noise(x, y, 8, 5, 3);
      EXPECT_NEAR(tiled_noise(x + 8, y, 8, 5, 3), n, 1e-4f);
      EXPECT_NEAR(tiled_noise(x, y + 5, 8, 5, 3), n, 1e-4f);
      EXPECT_NEAR(tiled_noise(x - 16, y - 10, 8, 5, 3), n, 1e-4f);
      const float v = tiled_value_noise(x, y, 8, 5, 3);
      EXPECT_NEAR(tiled_value_noise(x + 8, y - 5, 8, 5, 3), v, 1e-4f);
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 1);
    }
}

// A 256 x 256 tile of fBm: the step across the wrap (column 255 to column 0,
// row 255 to row 0) is no larger than the largest step inside the picture.
TEST(TiledNoise, FbmTileIsSeamless) {
  constexpr int n = 256;
  std::vector<float> tile(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      tile[static_cast<size_t>(y * n + x)] =
          tiled_fbm(static_cast<float>(x) / n, static_cast<float>(y) / n, 4, 5, 0.5f, 42);
  auto at = [&](int x, int y) { return tile[static_cast<size_t>(y * n + x)]; };
  float inside = 0, across = 0, low = 1e9f, high = -1e9f;
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b + 1 < n; ++b) {
      inside = std::max({inside, std::fabs(at(b + 1, a) - at(b, a)), std::fabs(at(a, b + 1) - at(a, b))});
      low = std::min(low, at(b, a));
      high = std::max(high, at(b, a));
    }
    across = std::max({across, std::fabs(at(0, a) - at(n - 1, a)), std::fabs(at(a, 0) - at(a, n - 1))});
  }
  EXPECT_LE(across, inside);
  EXPECT_GT(high - low, 0.5f) << "flat noise proves nothing";
  EXPECT_LT(inside, 0.2f) << "not smooth at this scale";
}

// ---- palettes and quantisation ----

float luminance(Rgb c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

TEST(PaletteBuilder, KeepsBlackAndTheReservedColoursAndRunsRampsAroundThem) {
  const std::vector<ReservedColour> reserved = {
      {16, {250, 240, 200}}, {17, {200, 255, 210}}, {157, {1, 2, 3}}};
  const std::vector<Ramp> ramps = {{232, 0.8f, 40}, {30, 0.9f, 100}, {0, 0, 60}};
  const std::vector<Rgb> palette = build_palette(ramps, reserved);
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[0], (Rgb{0, 0, 0}));
  for (const ReservedColour& r : reserved) EXPECT_EQ(palette[static_cast<size_t>(r.index)], r.colour);

  // The ramps fill 1..15, 18..156, 158.. in order, each dark to bright and
  // ending near white.
  std::vector<int> slots;
  for (int i = 1; i < 256; ++i)
    if (i != 16 && i != 17 && i != 157) slots.push_back(i);
  size_t next = 0;
  for (const Ramp& ramp : ramps) {
    const Rgb first = palette[static_cast<size_t>(slots[next])];
    const Rgb last = palette[static_cast<size_t>(slots[next + static_cast<size_t>(ramp.count) - 1])];
    EXPECT_LT(luminance(first), 40) << "ramp of hue " << ramp.hue;
    EXPECT_GT(std::min({last.r, last.g, last.b}), 190) << "ramp of hue " << ramp.hue;
    for (int i = 1; i < ramp.count; ++i)
      EXPECT_LE(luminance(palette[static_cast<size_t>(slots[next + static_cast<size_t>(i) - 1])]),
                luminance(palette[static_cast<size_t>(slots[next + static_cast<size_t>(i)])]) + 0.5f);
    next += static_cast<size_t>(ramp.count);
  }
  for (size_t i = next; i < slots.size(); ++i)
    EXPECT_EQ(palette[static_cast<size_t>(slots[i])], (Rgb{0, 0, 0}));
}

TEST(PaletteBuilder, RejectsSlotsItCannotGive) {
  EXPECT_THROW(build_palette({}, {{0, {1, 1, 1}}}), std::invalid_argument);
  EXPECT_THROW(build_palette({}, {{256, {1, 1, 1}}}), std::invalid_argument);
  EXPECT_THROW(build_palette({}, {{5, {1, 1, 1}}, {5, {2, 2, 2}}}), std::invalid_argument);
  EXPECT_THROW(build_palette({{0, 0, 255}}, {{5, {1, 1, 1}}}), std::invalid_argument);
  EXPECT_NO_THROW(build_palette({{0, 0, 254}}, {{5, {1, 1, 1}}}));
}

TEST(Quantise, PaletteColoursMapToThemselvesAndExcludedEntriesAreNeverChosen) {
  const std::vector<Rgb> palette =
      build_palette({{200, 0.7f, 120}, {40, 0.9f, 100}}, {{28, {255, 236, 168}}});
  Image image(256, 1);
  for (int i = 0; i < 256; ++i) image.at(i, 0) = to_colour(palette[static_cast<size_t>(i)]);
  const IndexedPicture plain = quantise(image, palette, false);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(palette[plain.pixels[static_cast<size_t>(i)]], palette[static_cast<size_t>(i)]);
  EXPECT_EQ(plain.pixels[28], 28);

  const IndexedPicture dithered = quantise(image, palette, true, {28});
  for (uint8_t p : dithered.pixels) EXPECT_NE(p, 28);
  EXPECT_EQ(dithered.palette, palette);
}

// ---- the show's font ----

// The file as the show reads it: W, H, B, glyph bits LSB first, 128 widths,
// the space drawn one narrower than its entry.
struct ReadFont {
  int w, h, b;
  std::vector<uint8_t> pixels;  // 128 x h x w
  int widths[128];
  bool ink(int code, int column, int row) const {
    return pixels[static_cast<size_t>((code * h + row) * w + column)] != 0;
  }
  // draw_text's advance: width + 2, the space one less.
  int advance(char c) const { return widths[static_cast<unsigned char>(c)] - (c == ' ') + 2; }
  // Columns from the first pen position to just past the last glyph's ink.
  int extent(const std::string& text) const {
    int x = 0;
    for (char c : text) x += advance(c);
    return x - 2;
  }
};

ReadFont read_font(const std::vector<uint8_t>& file) {
  ReadFont f{file.at(0), file.at(1), file.at(2), {}, {}};
  const int per_byte = 8 / f.b;
  const size_t glyph_bytes = static_cast<size_t>(f.w * f.h * 128 / per_byte);
  if (file.size() != 3 + glyph_bytes + 128) throw std::runtime_error("font file size");
  for (size_t i = 0; i < glyph_bytes; ++i)
    for (int j = 0; j < per_byte; ++j) f.pixels.push_back((file[3 + i] >> (j * f.b)) & ((1 << f.b) - 1));
  for (int c = 0; c < 128; ++c) f.widths[c] = file[3 + glyph_bytes + static_cast<size_t>(c)];
  return f;
}

TEST(StandardFont, LayoutAndGlyphs) {
  const std::vector<uint8_t> file = build_standard_font();
  ASSERT_EQ(file.size(), 3u + 8 * 10 * 128 / 8 + 128);
  const ReadFont f = read_font(file);
  ASSERT_EQ(f.w, 8);
  ASSERT_EQ(f.h, 10);
  ASSERT_EQ(f.b, 1);
  // Pixel 0 is bit 0: the '!' stroke stands in column 0 of its cell.
  EXPECT_EQ(file[3 + '!' * 10], 0x01);

  for (int c = 0; c < 128; ++c) {
    int right = -1, bottom = -1;
    for (int r = 0; r < f.h; ++r)
      for (int k = 0; k < f.w; ++k)
        if (f.ink(c, k, r)) right = std::max(right, k), bottom = std::max(bottom, r);
    if (c > 32 && c < 127) {
      EXPECT_GE(right, 0) << "no ink in '" << char(c) << "'";
      // The width covers the ink exactly, which starts at column 0.
      EXPECT_EQ(f.widths[c], right + 1) << "'" << char(c) << "'";
      bool left_edge = false;
      for (int r = 0; r < f.h; ++r) left_edge |= f.ink(c, 0, r);
      EXPECT_TRUE(left_edge) << "'" << char(c) << "' does not start at column 0";
      EXPECT_LT(bottom, 9) << "'" << char(c) << "' touches the last row";
    } else {
      EXPECT_EQ(right, -1) << "ink in code " << c;
      EXPECT_EQ(f.widths[c], c == ' ' ? standard_font_space_width : 0) << "code " << c;
    }
  }
  for (char c : std::string("gjpqy")) {
    bool below = false;
    for (int k = 0; k < f.w; ++k) below |= f.ink(c, k, 7) || f.ink(c, k, 8);
    EXPECT_TRUE(below) << "'" << c << "' has no descender";
  }
  for (char c : std::string("ACEHMOSWZ0123456789")) {
    for (int k = 0; k < f.w; ++k) EXPECT_FALSE(f.ink(c, k, 7)) << "'" << c << "' below the baseline";
    bool top = false;
    for (int k = 0; k < f.w; ++k) top |= f.ink(c, k, 0);
    EXPECT_TRUE(top) << "'" << c << "' not full height";
  }
}

TEST(StandardFont, CaptionsFitTheScreen) {
  const ReadFont f = read_font(build_standard_font());
  // Any 37 characters fit in 300 columns, even of the widest glyph.
  int widest = 0;
  for (int c = 32; c < 127; ++c) widest = std::max(widest, f.advance(static_cast<char>(c)));
  EXPECT_LE(37 * widest - 2, 300);
  for (const std::string caption :
       {"The Gem was stolen from the temple!!", "THE ELDERS CALL ORSK TO BRING IT BACK",
        "Hand Over The Gem, Orsk! MMWW @#%&QB"}) {
    EXPECT_LE(f.extent(caption), 300) << caption;
    EXPECT_GT(f.extent(caption), 37 * 4) << "suspiciously narrow: " << caption;
  }
  // The loader's longest line, 29 characters from column 30, ends inside
  // the panel (column 300) without wrapping.
  EXPECT_LE(30 + 29 * widest - 2, 300);
}

// ---- the loader picture ----

TEST(LoadingPicture, PanelKeepsTheLogLegible) {
  const IndexedPicture p = build_loading_picture();
  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 200);
  ASSERT_EQ(p.palette.size(), 256u);
  EXPECT_EQ(p.palette[0], (Rgb{0, 0, 0}));
  const float text = luminance(p.palette[loader_text_colour]);
  EXPECT_GT(text, 200);
  // The panel under the lines (with their shadows) is dark everywhere, and
  // no pixel of the picture is already in the text colour.
  float brightest = 0;
  for (int y = 46; y <= 172; ++y)
    for (int x = 30; x <= 300; ++x) {
      const float l = luminance(p.palette[p.pixels[static_cast<size_t>(y * 320 + x)]]);
      brightest = std::max(brightest, l);
    }
  EXPECT_LT(brightest, 50);
  EXPECT_LT(std::count(p.pixels.begin(), p.pixels.end(), loader_text_colour), 1);
  // And the rest is a picture, not a blank.
  std::vector<bool> used(256);
  for (uint8_t i : p.pixels) used[i] = true;
  EXPECT_GT(std::count(used.begin(), used.end(), true), 100);
}

// ---- the wobbler's pictures ----

// How much a picture jumps across its wrap-around edges: per axis, the mean
// brightness step from the last column (row) to the first, over the median
// of the same mean taken between each pair of neighbouring inner columns
// (rows). Pictures that tile stay near 1 (their structure puts some inner
// pairs higher, some lower); a seam joins unrelated pixels and stands out
// at two or more.
struct SeamSteps {
  double across_columns, across_rows;
};
SeamSteps seam_steps(const IndexedPicture& p) {
  const int w = p.width, h = p.height;
  auto lum = [&](int x, int y) {
    return static_cast<double>(luminance(p.palette[p.pixels[static_cast<size_t>(y * w + x)]]));
  };
  std::vector<double> columns(static_cast<size_t>(w)), rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      columns[static_cast<size_t>(x)] += std::fabs(lum((x + 1) % w, y) - lum(x, y)) / h;
      rows[static_cast<size_t>(y)] += std::fabs(lum(x, (y + 1) % h) - lum(x, y)) / w;
    }
  auto against_median = [](std::vector<double> steps) {
    const double wrap = steps.back();
    steps.pop_back();
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    return wrap / steps[steps.size() / 2];
  };
  return {against_median(columns), against_median(rows)};
}

// The picture shrunk onto five sevenths of itself: its wrap now joins
// column 182 to column 0, the seam a careless generator leaves.
IndexedPicture cropped(const IndexedPicture& p) {
  IndexedPicture c = p;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      c.pixels[static_cast<size_t>(y * p.width + x)] =
          p.pixels[static_cast<size_t>((y * 5 / 7) * p.width + x * 5 / 7)];
  return c;
}
class WobblerPictures : public testing::TestWithParam<int> {};

TEST_P(WobblerPictures, TileSeamlesslyInARichRampPaletteAndReadBackAsTheLoaderWants) {
  const WobblerPicture& entry = wobbler_pictures[GetParam()];
  const IndexedPicture p = entry.build();
  ASSERT_EQ(p.width, 256);
  ASSERT_EQ(p.height, 256);
  ASSERT_EQ(p.palette.size(), 256u);
  EXPECT_EQ(p.palette[0], (Rgb{0, 0, 0})) << "cleared screens and shadows need black at 0";

  // Seamless: the wrap steps look like any other neighbour step, and the
  // same test does see the seam of a picture that does not tile.
  const SeamSteps steps = seam_steps(p);
  EXPECT_LT(steps.across_columns, 2.0) << entry.file;
  EXPECT_LT(steps.across_rows, 2.0) << entry.file;
  const SeamSteps broken = seam_steps(cropped(p));
  EXPECT_GT(broken.across_columns, 2.0) << "the seam measure is blind";
  EXPECT_GT(broken.across_rows, 2.0) << "the seam measure is blind";

  // Many colours and a wide brightness range, from near black to near white:
  // a tenth of the picture darker than 50, a tenth brighter than 140.
  std::vector<int> used(256);
  std::vector<float> brightness;
  for (uint8_t i : p.pixels) {
    ++used[i];
    brightness.push_back(luminance(p.palette[i]));
  }
  EXPECT_GT(std::count_if(used.begin(), used.end(), [](int n) { return n > 0; }), 150) << entry.file;
  std::sort(brightness.begin(), brightness.end());
  EXPECT_LT(brightness[brightness.size() / 10], 50) << entry.file;
  EXPECT_GT(brightness[brightness.size() * 9 / 10], 140) << entry.file;
  EXPECT_GT(brightness.back(), 230) << entry.file;

  // The file: giflib reads one 256 x 256 image with the picture's pixels and
  // palette, no extension blocks; and a second build writes the same bytes.
  const std::vector<uint8_t> file = write_gif(p);
  MemoryReader reader{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read_memory, &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, 256);
  EXPECT_EQ(gif->SHeight, 256);
  ASSERT_EQ(gif->ImageCount, 1);
  EXPECT_EQ(gif->ExtensionBlockCount, 0);
  EXPECT_EQ(gif->SavedImages[0].ExtensionBlockCount, 0);
  ASSERT_EQ(gif->SavedImages[0].ImageDesc.Width, 256);
  ASSERT_EQ(gif->SavedImages[0].ImageDesc.Height, 256);
  ASSERT_NE(gif->SColorMap, nullptr);
  ASSERT_EQ(gif->SColorMap->ColorCount, 256);
  EXPECT_EQ(gif->SColorMap->Colors[0].Red + gif->SColorMap->Colors[0].Green + gif->SColorMap->Colors[0].Blue,
            0);
  EXPECT_TRUE(std::equal(p.pixels.begin(), p.pixels.end(), gif->SavedImages[0].RasterBits));
  DGifCloseFile(gif, &error);
  EXPECT_EQ(write_gif(entry.build()), file) << entry.file << " differs between two builds";
}

INSTANTIATE_TEST_SUITE_P(Runs, WobblerPictures, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return "run" + std::to_string(info.param + 1);
                         });

// ---- the ride's pictures ----

const IndexedPicture& ride_track() {
  static const IndexedPicture p = build_ride_track();
  return p;
}
const IndexedPicture& ride_sky() {
  static const IndexedPicture p = build_ride_sky();
  return p;
}
std::vector<float> sorted_luminance(const IndexedPicture& p) {
  std::vector<float> out;
  for (uint8_t i : p.pixels) out.push_back(luminance(p.palette[i]));
  std::sort(out.begin(), out.end());
  return out;
}
float percentile(const std::vector<float>& sorted, double at) {
  return sorted[static_cast<size_t>(at * static_cast<double>(sorted.size() - 1))];
}

TEST(RidePictures, TrackTilesRoundTheTubeAndTheSkyFillsTheScreen) {
  const IndexedPicture& track = ride_track();
  ASSERT_EQ(track.width, 256);
  ASSERT_EQ(track.height, 256);
  const IndexedPicture& sky = ride_sky();
  EXPECT_EQ(sky.width, 320);
  EXPECT_EQ(sky.height, 200);

  // The tube wraps the track at 256 both ways, along and round.
  const SeamSteps steps = seam_steps(track);
  EXPECT_LT(steps.across_columns, 2.0);
  EXPECT_LT(steps.across_rows, 2.0);
  const SeamSteps broken = seam_steps(cropped(track));
  EXPECT_GT(broken.across_columns, 2.0) << "the seam measure is blind";
  EXPECT_GT(broken.across_rows, 2.0) << "the seam measure is blind";

  // Lit, not flat: dark channel and ties, bright rails and bands.
  const std::vector<float> lum = sorted_luminance(track);
  EXPECT_LT(percentile(lum, 0.1), 40);
  EXPECT_GT(percentile(lum, 0.9), 150);
}

TEST(RidePictures, ShareOnePaletteAndLeaveTheTextColourToTheMessages) {
  const std::vector<Rgb> palette = ride_palette();
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[0], (Rgb{0, 0, 0})) << "the messages' shadow and cleared screens need black at 0";
  const float text = luminance(palette[ride_text_colour]);
  for (const IndexedPicture* p : {&ride_track(), &ride_sky()}) {
    EXPECT_EQ(p->palette, palette) << "the show draws the sky with the track's palette";
    EXPECT_EQ(std::count(p->pixels.begin(), p->pixels.end(), ride_text_colour), 0);
  }
  // The messages stand out over the sky's typical pixel.
  EXPECT_GT(text - percentile(sorted_luminance(ride_sky()), 0.5), 180);
}

TEST(RidePictures, SkyIsDarkWithALitPlanetAndStars) {
  const std::vector<float> lum = sorted_luminance(ride_sky());
  EXPECT_LT(percentile(lum, 0.5), 20) << "the tube and the messages need a dark sky";
  EXPECT_LT(percentile(lum, 0.8), 30);
  // Zephra's lit side covers a few hundredths of the screen, the stars and
  // the Gem reach near white.
  EXPECT_GT(percentile(lum, 0.97), 60);
  EXPECT_GT(lum.back(), 220);
}

// How the show's averaging table treats a palette: the entry for (a, b) is
// the colour nearest to their mean. Over every pair, the mean brightness
// error of that entry; and the worst colour distance of an entry halfway
// from a colour to black (a trail fading over the dark sky).
struct AveragingErrors {
  double mean_brightness, worst_to_black;
};
AveragingErrors averaging_errors(const std::vector<Rgb>& palette) {
  double brightness = 0, to_black = 0;
  int pairs = 0;
  for (size_t a = 0; a < palette.size(); ++a)
    for (size_t b = a; b < palette.size(); ++b) {
      const Rgb mean{static_cast<uint8_t>((palette[a].r + palette[b].r) / 2),
                     static_cast<uint8_t>((palette[a].g + palette[b].g) / 2),
                     static_cast<uint8_t>((palette[a].b + palette[b].b) / 2)};
      const Rgb entry = palette[static_cast<size_t>(nearest_colour(palette, mean))];
      brightness += std::fabs(luminance(entry) - luminance(mean));
      ++pairs;
      if (palette[a] == Rgb{0, 0, 0}) {
        const double dr = entry.r - mean.r, dg = entry.g - mean.g, db = entry.b - mean.b;
        to_black = std::max(to_black, std::sqrt(dr * dr + dg * dg + db * db));
      }
    }
  return {brightness / pairs, to_black};
}

struct AveragingCase {
  const char* name;
  std::vector<Rgb> palette;
  bool clean;
};

TEST(RidePalette, AveragingKeepsTrailsCleanWhereARandomPaletteDoesNot) {
  std::vector<Rgb> scattered = random_picture(1, 1, 8, 77).palette;
  scattered[0] = {0, 0, 0};
  const AveragingCase cases[] = {{"ride", ride_palette(), true}, {"random", scattered, false}};
  for (const AveragingCase& c : cases) {
    const AveragingErrors e = averaging_errors(c.palette);
    EXPECT_EQ(e.mean_brightness < 5.5, c.clean) << c.name << ": mean brightness error " << e.mean_brightness;
    EXPECT_EQ(e.worst_to_black < 35, c.clean) << c.name << ": worst fade to black " << e.worst_to_black;
  }
}

TEST(Content, SameBytesEveryTime) {
  EXPECT_EQ(build_standard_font(), build_standard_font());
  EXPECT_EQ(write_gif(build_loading_picture()), write_gif(build_loading_picture()));
  EXPECT_EQ(write_gif(build_ride_track()), write_gif(ride_track()));
  EXPECT_EQ(write_gif(build_ride_sky()), write_gif(ride_sky()));
}

}  // namespace
