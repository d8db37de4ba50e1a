// The picture loader: GIFs against giflib's own decoder, code streams giflib
// never writes, both PCX forms, the texture formats, the DAC upload, and
// every malformed file ending in the fatal error.

#include "assets/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/platform.h"
#include "tests/fatal_capture.h"
#include "tests/picture_files.h"
#include "video/video.h"

namespace {

// The whole message is compared, so the name must be spelled just as it was passed to the loader,
// backslashes included.
std::string pix_error(const char* name) {
  return std::string("Garrow Error : PIX internal error, file : ") + name + "\n\n";
}

// The sizes start at -1, so a load that never stores them can't pass for a picture of size 0.
struct Loaded {
  int32_t width = -1, height = -1;
  Bytes pixels;
};

// Loads a file from memory into a large buffer and keeps the picture's
// width x height bytes (0xEE where the stream left them alone); a fatal
// error fails the test.
Loaded load(const Bytes& file) {
  Loaded r;
  // 262,144 bytes is more than any picture loaded through here needs (the largest is 256 x 256),
  // so the room never decides the outcome.
  r.pixels.assign(1 << 18, 0xEE);
  std::optional<std::string> fatal = fatal_message_of([&] {
    load_image_from_memory("test.gif", file.data(), file.size(), r.pixels.data(), r.pixels.size(), false,
                           &r.width, &r.height);
  });
  // The streamed part runs only when the expectation fails, so *fatal is not read while it is
  // empty.
  EXPECT_FALSE(fatal) << *fatal;
  // After a fatal error both sizes can still be -1, and size_t(-1) * size_t(-1) is 1, so the empty
  // result has to be chosen explicitly.
  r.pixels.resize(fatal ? 0 : size_t(r.width) * size_t(r.height));
  return r;
}

// The palette the loader should leave behind: each component loses its low two bits (255 becomes
// 63), and entries past the file's table are black. Takes at most 768 bytes.
Bytes six_bit(const Bytes& rgb) {
  Bytes p(768, 0);
  for (size_t i = 0; i < rgb.size(); ++i) p[i] = rgb[i] >> 2;
  return p;
}

// Takes a copy, because loaded_palette is a global that the next load overwrites. Call it right
// after the load being checked.
Bytes loaded_palette_bytes() { return Bytes(loaded_palette, loaded_palette + 768); }

// ---------------------------------------------------------------- against giflib

struct OracleCase {
  int width, height, colours;
  PictureKind kind;
};

void PrintTo(const OracleCase& c, std::ostream* os) {
  // Indexed by the enum's value, so the names must stay in the order of PictureKind.
  const char* kinds[] = {"noise", "gradient", "flat", "stripes"};
  *os << c.width << "x" << c.height << " " << c.colours << " colours " << kinds[int(c.kind)];
}

class AgainstGiflib : public testing::TestWithParam<OracleCase> {};

// The file goes from giflib's encoder to both decoders. giflib's result is first held against the
// source picture, so a fault in the encoding or the reference stops the test before the loader is
// judged.
TEST_P(AgainstGiflib, SamePixelsAndPaletteAsGiflib) {
  const OracleCase& c = GetParam();
  // The seed comes from width and colours alone, so each case makes the same picture on every run.
  // The coverage test below repeats this formula.
  Picture picture = make_picture(c.width, c.height, c.colours, c.kind, uint32_t(c.width * 7919 + c.colours));
  Bytes file = giflib_write(picture);
  ASSERT_FALSE(file.empty());
  GiflibResult reference = giflib_read(file);
  ASSERT_TRUE(reference.ok);
  ASSERT_EQ(reference.pixels, picture.pixels) << "giflib round trip";

  Loaded ours = load(file);
  EXPECT_EQ(ours.width, c.width);
  EXPECT_EQ(ours.height, c.height);
  EXPECT_EQ(ours.pixels, reference.pixels);
  EXPECT_EQ(loaded_palette_bytes(), six_bit(reference.rgb));
}

// Nine sizes, eight colour counts and four kinds give 288 cases. The counts double from 2 to 256
// because giflib makes colour maps only in powers of two.
std::vector<OracleCase> oracle_cases() {
  std::vector<OracleCase> cases;
  const int sizes[][2] = {{1, 1},   {2, 3},    {7, 5},     {16, 16},  {31, 17},
                          {64, 64}, {100, 37}, {320, 200}, {256, 256}};
  for (auto [w, h] : sizes) {
    for (int colours = 2; colours <= 256; colours *= 2) {
      for (PictureKind kind :
           {PictureKind::noise, PictureKind::gradient, PictureKind::flat, PictureKind::stripes}) {
        cases.push_back({w, h, colours, kind});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pictures, AgainstGiflib, testing::ValuesIn(oracle_cases()));

// The oracle cases above must reach the full code table and its clear code
// at every minimum code size giflib writes (2 for two colours to 8 for 256).
TEST(AgainstGiflibCoverage, NoisyPicturesFillTheTableAndClearItAtEveryCodeSize) {
  for (int colours = 2; colours <= 256; colours *= 2) {
    // Must stay the same picture and seed as the 320 x 200 noise case above; otherwise this would
    // measure a file that the loader is never given.
    Picture picture = make_picture(320, 200, colours, PictureKind::noise, uint32_t(320 * 7919 + colours));
    Bytes file = giflib_write(picture);
    CodeTableUse use = code_table_use(file);
    EXPECT_GE(use.full_clears, 1) << colours << " colours";
    // The count runs from 2^m + 2, so it includes the literals and the clear and end codes. 4,096
    // is the most it can reach.
    EXPECT_GE(use.most_entries, 4094) << colours << " colours";
  }
}

// ---------------------------------------------------------------- hand-made code streams

struct StreamCase {
  const char* what;
  int min_code_size;
  // Held by value with its bits still unpacked; the test calls blocks() on it.
  CodeStream stream;
  Bytes expected;     // the picture: 0xEE where the stream wrote nothing
  int width, height;  // the picture's size (pixels in the stream may be fewer)
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }

// Literals 0,1,2,3,... until the table holds all 4,096 entries, then more
// codes at 12 bits that add nothing (the clear is deferred), a reference to
// the last entry, and a clear that starts over.
CodeStream deferred_clear_stream() {
  CodeStream s(2);
  // The count starts at 6 and the first literal adds nothing, so the loop below sends 4,091
  // literals before it reaches 4,096.
  s.clear();
  int literal = 0;
  while (s.next_free() < 4096) s.code(literal++ % 4);
  // next_free() stays at 4,096 and the size at 12 bits from here until the clear.
  for (int i = 0; i < 20; ++i) s.code(i % 4);
  // An entry n holds the two literals (n - 6) % 4 and (n - 5) % 4, so 4095 gives "1 2", 4000 gives
  // "2 3" and 6 gives "0 1".
  s.code(4095).code(4000).code(6);
  // The clear goes out in 12 bits and the codes after it in 3. Code 6 is now the next free code
  // again and gives "2 2" instead of the old "0 1".
  s.clear().code(2).code(6).code(3).end();
  return s;
}

Bytes decoded_by_giflib(const Bytes& file) {
  GiflibResult r = giflib_read(file);
  EXPECT_TRUE(r.ok) << "giflib refused the stream";
  return r.pixels;
}

// How many pixels a stream gives, from a 65,535 x 1 picture.
int pixels_in(const Bytes& data) {
  // 65,535 is the widest a GIF can state. Pixels that the stream doesn't reach keep 0xEE, and the
  // search from the back stops at the last one written; base() points just past it, so the
  // difference is the count. It works because a stream with minimum size 2 writes values of 0 to 3
  // here. The deferred clear stream gives 4,091 + 20 + 6 + 4 = 4,121.
  Loaded probe = load(gif_around(65535, 1, 2, 2, data));
  return int(
      std::find_if(probe.pixels.rbegin(), probe.pixels.rend(), [](uint8_t v) { return v != 0xEE; }).base() -
      probe.pixels.begin());
}

// Expected pixels are worked out by hand from the table rules, not taken from a decoder. code()
// picks the size the decoder expects; the cases with raw() set the sizes themselves, because raw()
// doesn't track the table.
std::vector<StreamCase> stream_cases() {
  std::vector<StreamCase> c;
  c.push_back(
      {"first code a clear code", 2, CodeStream(2).clear().code(1).code(2).code(3).end(), {1, 2, 3}, 3, 1});
  // Code 6 is the next free code: the previous string "1" and its own first character.
  c.push_back({"code equal to the next free code",
               2,
               CodeStream(2).clear().code(1).code(6).code(7).end(),
               {1, 1, 1, 1, 1, 1},
               6,
               1});
  // The first free code is 10 here. Code 2 makes entry 10, "5 2", and code 10 makes entry 11, "2
  // 5", so the stream gives 5, 2, "5 2", "2 5".
  c.push_back({"codes after the first built on it",
               3,
               CodeStream(3).clear().code(5).code(2).code(10).code(11).end(),
               {5, 2, 5, 2, 2, 5},
               6,
               1});
  // After a clear code nothing is in the table yet: the first code at or above
  // the first free code stands for colour 0.
  c.push_back({"first code after clear at the first free code",
               2,
               CodeStream(2).clear().raw(6, 3).raw(1, 3).raw(5, 3),
               {0, 1},
               2,
               1});
  // 7 stands for colour 0, and 2 then makes entry 6, "0 2". Code 6 brings the count to 8, so the
  // next read takes 4 bits: the three bits of the end code and the zero that pads the second byte,
  // which is still 5.
  c.push_back({"first code after clear above the first free code",
               2,
               CodeStream(2).raw(4, 3).raw(7, 3).raw(2, 3).raw(6, 3).raw(5, 3),
               {0, 2, 0, 2},
               4,
               1});
  // Nothing comes between the clears, so all of them are 3 bits wide.
  c.push_back(
      {"clear codes in a row", 2, CodeStream(2).clear().clear().clear().code(3).code(3).end(), {3, 3}, 2, 1});
  // Colour indices 256..511 of a 9-bit stream keep their low eight bits.
  c.push_back({"minimum code size 9",
               9,
               CodeStream(9).clear().code(65).code(300).code(514).end(),
               {65, 44, 65, 44},
               4,
               1});
  // Without a clear code first, the first code already makes entry 6, from
  // old code 0: entry 6 is "0 1".
  c.push_back({"no clear code first", 2, CodeStream(2).code(1).code(6).end(), {1, 0, 1}, 3, 1});
  // The picture is 0 x 0, so the check is that the load returns at all.
  c.push_back({"end code right after clear", 2, CodeStream(2).clear().end(), {}, 0, 0});
  // A stream that ends early with an end code is accepted, and the pixels it doesn't reach are
  // left alone.
  c.push_back({"stream of fewer pixels than the picture",
               2,
               CodeStream(2).clear().code(2).end(),
               {2, 0xEE, 0xEE},
               3,
               1});
  return c;
}

class CodeStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(CodeStreams, DecodeAsTheTableRulesSay) {
  const StreamCase& c = GetParam();
  // The colour table has four entries even for streams with larger indices. The test compares
  // indices, not colours, so its size doesn't matter.
  Bytes file = gif_around(c.width, c.height, 2, c.min_code_size, c.stream.blocks());
  Loaded ours = load(file);
  EXPECT_EQ(ours.pixels, c.expected);
}

INSTANTIATE_TEST_SUITE_P(HandMade, CodeStreams, testing::ValuesIn(stream_cases()));

// giflib agrees with the hand-made streams that it accepts.
TEST(CodeStreamsAgainstGiflib, FirstClearNextFreeCodeAndADeferredClearAtAFullTable) {
  struct Case {
    const char* what;
    CodeStream stream;
    // 0 means the width is measured with pixels_in().
    int width;
  };
  CodeStream deferred = deferred_clear_stream();
  for (const Case& c :
       {Case{"first code a clear code", CodeStream(2).clear().code(1).code(2).code(3).end(), 3},
        Case{"next free code", CodeStream(2).clear().code(1).code(6).code(7).end(), 6},
        Case{"deferred clear", deferred, 0}}) {
    Bytes data = c.stream.blocks();
    // giflib wants exactly the picture's pixels.
    int width = c.width ? c.width : pixels_in(data);
    Bytes file = gif_around(width, 1, 2, 2, data);
    // giflib refuses a stream that runs short of the picture, so a wrong width shows up as a
    // failure in decoded_by_giflib.
    EXPECT_EQ(load(file).pixels, decoded_by_giflib(file)) << c.what;
  }
}

// ---------------------------------------------------------------- palette and upload

// The DAC as the show's video code and the display see it.
void fill_dac(uint8_t value) {
  // The value has to be a 6-bit one, 0..63, like the palette the loader keeps.
  Bytes p(768, value);
  upload_palette(p.data());
}

TEST(Palette, SixteenColourTableLeavesTheRestBlackAndUploadWritesAll256) {
  Picture picture = make_picture(8, 8, 16, PictureKind::stripes);
  Bytes file = giflib_write(picture);
  // Palette and DAC start with different non-black values, so entries 16..255 come out black only
  // if the load clears them and the upload writes them.
  std::memset(loaded_palette, 0x3F, sizeof loaded_palette);
  fill_dac(0x2A);
  Bytes pixels(64);
  load_image_from_memory("p.gif", file.data(), file.size(), pixels.data(), pixels.size(), true, nullptr,
                         nullptr);
  // 48 bytes from the picture's 16 colours, then 720 zeros.
  Bytes expected = six_bit(picture.rgb);
  EXPECT_EQ(loaded_palette_bytes(), expected);
  EXPECT_EQ(Bytes(capture_palette(), capture_palette() + 768), expected)
      << "entries 16..255 black in the DAC";

  // The DAC is refilled because the first load changed it; the same file without the upload flag
  // must leave it at 0x2A.
  fill_dac(0x2A);
  load_image_from_memory("p.gif", file.data(), file.size(), pixels.data(), pixels.size(), false, nullptr,
                         nullptr);
  EXPECT_EQ(Bytes(capture_palette(), capture_palette() + 768), Bytes(768, 0x2A))
      << "no upload, DAC untouched";
}

TEST(Palette, NoDestinationGivesSizeAndPaletteWithoutReadingTheImage) {
  Picture picture = make_picture(37, 11, 4, PictureKind::noise);
  Bytes file = giflib_write(picture);
  // 13 bytes of header, 4 x 3 of colour table, then the separator and four 16-bit fields: 34
  // bytes. The file stops there, so a loader that read one byte more would run off the end and
  // report an error.
  const size_t descriptor_end = 13 + 12 + 9;  // up to the height, before the packed byte
  Bytes head(file.begin(), file.begin() + long(descriptor_end));
  int32_t w = 0, h = 0;
  std::optional<std::string> fatal = fatal_message_of(
      [&] { load_image_from_memory("p.gif", head.data(), head.size(), nullptr, 0, false, &w, &h); });
  EXPECT_FALSE(fatal) << *fatal;
  EXPECT_EQ(w, 37);
  EXPECT_EQ(h, 11);
  EXPECT_EQ(loaded_palette_bytes(), six_bit(picture.rgb));
}

// ---------------------------------------------------------------- PCX

TEST(Pcx, BothFormsDecodeToTheirPicturesAndPalettes) {
  // Each case keeps its source picture beside the encoded file, so size, pixels and palette are
  // all checked against what went in.
  struct Case {
    const char* what;
    Picture picture;
    Bytes file;
    Bytes palette;  // 6-bit
  };
  // With the window at (5, 7) the header holds xmin 5 and xmax 41, so a width taken from xmax
  // alone would be wrong.
  Picture p256 = make_picture(37, 13, 256, PictureKind::gradient);
  // 21 pixels take 3 bytes a plane, with three unused bits at the end that must not become pixels.
  Picture p16 = make_picture(21, 9, 16, PictureKind::noise);
  // Each row is 200 pixels of index 255, written as runs of 63, 63, 63 and 11. The value itself is
  // above 191 and must not be read as a run count.
  Picture long_runs = make_picture(200, 3, 256, PictureKind::flat);  // runs of 63 and the rest
  for (const Case& c :
       {Case{"256 colours", p256, pcx_256(p256, 5, 7), six_bit(p256.rgb)},
        Case{"16 colours, rows not a multiple of 8", p16, pcx_16(p16, 3, 0), six_bit(p16.rgb)},
        Case{"256 colours, long runs", long_runs, pcx_256(long_runs), six_bit(long_runs.rgb)}}) {
    Loaded ours = load(c.file);
    EXPECT_EQ(ours.width, c.picture.width) << c.what;
    EXPECT_EQ(ours.height, c.picture.height) << c.what;
    EXPECT_EQ(ours.pixels, c.picture.pixels) << c.what;
    EXPECT_EQ(loaded_palette_bytes(), c.palette) << c.what;
  }
}

// A run that goes past the end of a row is cut there; the next row starts
// with the next byte of the file.
TEST(Pcx, RunPastTheRowEndIsDropped) {
  Picture p = make_picture(4, 2, 256, PictureKind::flat);
  Bytes file = pcx_256(p);
  // Keeps the header, which still says 4 x 2, and drops the encoded rows.
  file.resize(128);
  // 0xC9 is 192 + 9: four 7s fill row 0 and the other five are lost. 0xC1 is a run of one, needed
  // because 200 by itself would read as a count.
  file.insert(file.end(), {0xC9, 7, 1, 2, 0xC1, 200, 4});  // row 0: a run of 9; row 1: 1, 2, 200, 4
  file.push_back(12);
  file.insert(file.end(), 768, 0);
  EXPECT_EQ(load(file).pixels, (Bytes{7, 7, 7, 7, 1, 2, 200, 4}));
}

TEST(Pcx, UploadOnlyFor256Colours) {
  Picture p256 = make_picture(4, 4, 256, PictureKind::noise);
  Picture p16 = make_picture(4, 4, 16, PictureKind::noise);
  Bytes pixels(16);
  // Both loads ask for the upload, but the 16-colour form must leave the DAC alone.
  for (auto [file, uploads] : {std::pair{pcx_256(p256), true}, std::pair{pcx_16(p16), false}}) {
    // Refilled for each file, so that the upload of the first can't show up in the check of the
    // second.
    fill_dac(0x2A);
    load_image_from_memory("p.pcx", file.data(), file.size(), pixels.data(), pixels.size(), true, nullptr,
                           nullptr);
    Bytes dac(capture_palette(), capture_palette() + 768);
    EXPECT_EQ(dac, uploads ? loaded_palette_bytes() : Bytes(768, 0x2A));
  }
}

// ---------------------------------------------------------------- malformed files

struct BadCase {
  const char* what;
  Bytes file;
  size_t room;  // destination bytes (0: no destination)
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

// Takes the bytes by value, so the file shared by the cases stays as it was. `at` must lie inside
// it.
Bytes with(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

// For shortening only: a size beyond the end would append zeros.
Bytes cut(Bytes b, size_t size) {
  b.resize(size);
  return b;
}

// The loaded picture's standard file: 16 x 16, 16 colours, 4-bit codes.
Bytes standard_gif() { return giflib_write(make_picture(16, 16, 16, PictureKind::noise)); }
// Offset 71: the header, 16 colours of 3 bytes and the ten bytes of image descriptor come before
// it.
constexpr size_t standard_min_code_size_at = 13 + 48 + 10;

// Only the header's claim changes; the data stays that of an 8-bit picture in one plane.
Bytes pcx_with(int bits, int planes) {
  Bytes f = pcx_256(make_picture(8, 8, 256, PictureKind::noise));
  f[3] = uint8_t(bits);
  f[65] = uint8_t(planes);
  return f;
}

std::vector<BadCase> bad_cases() {
  Bytes gif = standard_gif();
  // Four pixels for a 4 x 1 picture, so the missing end code is all that is wrong.
  Bytes literals = CodeStream(2).clear().code(1).code(2).code(3).code(0).blocks();
  Bytes pcx = pcx_256(make_picture(10, 10, 256, PictureKind::noise));
  // The length byte promises 200 bytes and ten follow.
  Bytes long_block = {200, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // In the standard GIF the colour table takes bytes 13 to 60 and the image descriptor 61 to 70,
  // so cuts at 40 and 66 land inside them. Cutting three bytes off the end removes the trailer,
  // the block terminator and the last data byte. Rooms of 255 and 99 are one byte short of 16 x 16
  // and 10 x 10. The PCX window cases put xmin at 20 against xmax 9, and ymin at 5 against ymax 2.
  return {
      {"empty file", {}, 256},
      {"GIF signature only", cut(gif, 3), 256},
      {"cut in the screen descriptor", cut(gif, 10), 256},
      {"cut in the colour table", cut(gif, 40), 256},
      {"cut in the image descriptor", cut(gif, 66), 256},
      {"cut before the minimum code size", cut(gif, standard_min_code_size_at), 256},
      {"cut after the minimum code size", cut(gif, standard_min_code_size_at + 1), 256},
      {"cut in the first sub-block", cut(gif, standard_min_code_size_at + 10), 256},
      {"cut before the end code", cut(gif, gif.size() - 3), 256},
      {"minimum code size 1", with(gif, standard_min_code_size_at, 1), 256},
      {"minimum code size 10", with(gif, standard_min_code_size_at, 10), 256},
      {"minimum code size 0", with(gif, standard_min_code_size_at, 0), 256},
      {"code stream without an end code, then the terminator", gif_around(4, 1, 2, 2, literals), 4},
      {"code stream without an end code or terminator",
       cut(gif_around(4, 1, 2, 2, literals), 13 + 12 + 11 + literals.size() - 1), 4},
      {"clear codes only, no end code",
       gif_around(1, 1, 2, 2, CodeStream(2).clear().clear().clear().blocks()), 1},
      {"sub-block past the end of the file", gif_around(4, 4, 2, 2, long_block), 16},
      {"picture larger than the destination", gif, 255},
      {"more pixels than the picture",
       gif_around(1, 1, 2, 2, CodeStream(2).clear().code(1).code(1).end().blocks()), 16},
      {"string longer than the picture",
       gif_around(2, 1, 2, 2, CodeStream(2).clear().code(1).code(6).end().blocks()), 16},
      // Entry 7 is made from the not yet defined code 7 itself: its string never ends.
      {"entry that refers to itself",
       gif_around(100, 100, 2, 2, CodeStream(2).clear().code(0).code(7).code(7).code(7).end().blocks()),
       10000},
      {"neither GIF nor PCX", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, 256},
      {"PCX header cut short", cut(pcx, 100), 256},
      {"PCX manufacturer not 10", with(pcx, 0, 11), 256},
      {"PCX version not 5", with(pcx, 1, 3), 256},
      {"PCX not run-length encoded", with(pcx, 2, 0), 256},
      {"PCX 8 bits in 3 planes", pcx_with(8, 3), 256},
      {"PCX 1 bit in 1 plane", pcx_with(1, 1), 256},
      {"PCX 4 bits in 1 plane", pcx_with(4, 1), 256},
      {"PCX 2 bits in 4 planes", pcx_with(2, 4), 256},
      {"PCX without destination", pcx, 0},
      {"PCX window larger than the destination", pcx, 99},
      {"PCX xmax below xmin", with(pcx, 4, 20), 256},
      {"PCX ymax below ymin", with(with(pcx, 6, 5), 10, 2), 256},
      {"PCX pixel data cut short",
       [&] {
         // Twelve bytes of pixel data remain, but the marker and palette are complete, so it is
         // the pixels that run out.
         Bytes f(pcx.begin(), pcx.begin() + 140);
         f.push_back(12);
         f.insert(f.end(), 768, 0);
         return f;
       }(),
       256},
      {"PCX shorter than its palette", cut(pcx, 128 + 700), 256},
  };
}

class MalformedFiles : public testing::TestWithParam<BadCase> {};

TEST_P(MalformedFiles, EndInThePixErrorAndStayInsideTheBuffer) {
  const BadCase& c = GetParam();
  // Exactly the bytes given, so AddressSanitizer sees any read past them.
  std::unique_ptr<uint8_t[]> file(new uint8_t[c.file.size()]);
  std::copy(c.file.begin(), c.file.end(), file.get());
  // Also allocated to the exact size, so a write past the room is caught as well. A room of 0
  // passes a null destination.
  std::unique_ptr<uint8_t[]> room(c.room ? new uint8_t[c.room] : nullptr);
  std::optional<std::string> fatal = fatal_message_of([&] {
    load_image_from_memory("textures\\bad.gif", file.get(), c.file.size(), room.get(), c.room, false, nullptr,
                           nullptr);
  });
  // "(returned)" stands for a load that came back without a fatal error; it can't equal the
  // expected message, so it fails the test and shows why.
  EXPECT_EQ(fatal.value_or("(returned)"), pix_error("textures\\bad.gif"));
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedFiles, testing::ValuesIn(bad_cases()));

// Wherever a GIF is cut before the end of its image data, the load is fatal;
// without only the terminator and trailer it still loads.
TEST(CutFiles, EveryCutBeforeTheImageDataEndsIsFatal) {
  Bytes gif = standard_gif();
  // Any shorter cut loses at least the last data byte, which the end code needs.
  const size_t data_end = gif.size() - 2;  // the block terminator and the trailer follow
  Bytes pixels(256);
  for (size_t size = 0; size < data_end; ++size) {
    // A fresh buffer of exactly `size` bytes for each cut, so a read past the cut is outside the
    // allocation.
    std::unique_ptr<uint8_t[]> file(new uint8_t[size]);
    std::copy(gif.begin(), gif.begin() + long(size), file.get());
    std::optional<std::string> fatal = fatal_message_of([&] {
      load_image_from_memory("cut.gif", file.get(), size, pixels.data(), pixels.size(), false, nullptr,
                             nullptr);
    });
    EXPECT_EQ(fatal.value_or("(returned)"), pix_error("cut.gif")) << "cut at " << size;
  }
  EXPECT_EQ(load(cut(gif, data_end)).pixels, giflib_read(gif).pixels);
}

// ---------------------------------------------------------------- files and textures

class DataDir : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char name[] = "/tmp/zds_picture_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    std::filesystem::create_directory(dir_ / "textures");
    // The old directory has to be saved before the new one is set, as TearDown puts it back for
    // the tests that follow.
    old_dir_ = platform_data_dir();
    platform_set_data_dir(dir_.string());
  }
  void TearDown() override {
    platform_set_data_dir(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  // Stores under textures/ in the temporary directory. The assertion leaves only this helper, not
  // the test that called it.
  void write(const char* name, const Bytes& bytes) {
    std::FILE* f = std::fopen((dir_ / "textures" / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::filesystem::path dir_;
  std::string old_dir_;
};

TEST_F(DataDir, LoadImageReadsTheDataFileByItsDosName) {
  Picture picture = make_picture(64, 48, 256, PictureKind::gradient);
  write("logo.gif", giflib_write(picture));
  Bytes pixels(64 * 48);
  int32_t w = 0, h = 0;
  // The file on disk is textures/logo.gif, so the loader has to turn the backslash and the
  // capitals into that path. The buffer has exactly 64 x 48 bytes.
  load_image("TEXTURES\\LOGO.GIF", pixels.data(), pixels.size(), false, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(pixels, picture.pixels);
}

TEST_F(DataDir, MissingFileIsUnableToLoad) {
  Bytes pixels(16);
  // The plus turns each lambda into a plain function pointer, which gives both the same type so
  // that they can share one list.
  for (auto call : {+[](uint8_t* p) { load_image("textures\\nothere.gif", p, 16, false, nullptr, nullptr); },
                    +[](uint8_t* p) { load_texture_image("textures\\nothere.gif", p, 16, false, 1); }}) {
    EXPECT_EQ(fatal_message_of([&] { call(pixels.data()); }).value_or("(returned)"),
              "Garrow Error : Unable to load file : textures\\nothere.gif\n\n");
  }
}

TEST_F(DataDir, TextureFormats) {
  Picture picture = make_picture(256, 256, 256, PictureKind::gradient);
  write("wall.gif", giflib_write(picture));
  Bytes indices(65536);
  // The plain loader gives the indices and palette from which the expected texels are built; it is
  // tested by itself above.
  load_image("textures\\wall.gif", indices.data(), indices.size(), false, nullptr, nullptr);
  Bytes palette = loaded_palette_bytes();

  // The format number is also the number of bytes a pixel takes, so the buffer is filled exactly.
  for (int format = 1; format <= 4; ++format) {
    Bytes out(65536 * size_t(format), 0xEE);
    load_texture_image("textures\\wall.gif", out.data(), out.size(), false, format);
    Bytes expected;
    for (uint8_t i : indices) {
      uint8_t r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
      if (format == 1) expected.push_back(i);
      if (format == 2) {
        // Five bits of red, six of green, five of blue, low byte first. Components of 63, 32 and
        // 10 give 31 << 11 | 32 << 5 | 5 = 0xFC05, stored as 05 FC.
        uint16_t v = uint16_t((r >> 1) << 11 | g << 5 | (b >> 1));
        expected.insert(expected.end(), {uint8_t(v), uint8_t(v >> 8)});
      }
      // Blue comes first, and 6-bit components are shifted up without filling the low bits, so 63
      // becomes 252. Format 4 adds a zero byte.
      if (format >= 3) expected.insert(expected.end(), {uint8_t(b << 2), uint8_t(g << 2), uint8_t(r << 2)});
      if (format == 4) expected.push_back(0);
    }
    EXPECT_EQ(out, expected) << "format " << format;
  }
  // Other format numbers must return normally: no fatal error is caught here, and the 16 bytes
  // must stay untouched.
  for (int format : {0, 5, -1}) {
    Bytes out(16, 0xEE);
    load_texture_image("textures\\wall.gif", out.data(), out.size(), false, format);
    EXPECT_EQ(out, Bytes(16, 0xEE)) << "format " << format << " writes nothing";
  }
}

TEST_F(DataDir, TextureRefusals) {
  write("big.gif", giflib_write(make_picture(320, 205, 16, PictureKind::gradient)));  // 65,600 pixels
  write("small.gif", giflib_write(make_picture(16, 16, 16, PictureKind::gradient)));
  // Room for 262,144 bytes, so big.gif is refused for having more than 65,536 pixels and not for
  // want of space.
  Bytes out(65536 * 4);
  EXPECT_EQ(fatal_message_of([&] {
              load_texture_image("textures\\big.gif", out.data(), out.size(), false, 1);
            }).value_or("(returned)"),
            pix_error("textures\\big.gif"));
  // Format 3 needs 16 x 16 x 3 = 768 bytes, and the room given is 767.
  EXPECT_EQ(fatal_message_of([&] {
              load_texture_image("textures\\small.gif", out.data(), 16 * 16 * 3 - 1, false, 3);
            }).value_or("(returned)"),
            pix_error("textures\\small.gif"));
}

}  // namespace
