// The ".aft" font reader, text drawing with its spacing and wrap rule, and
// the shadowed variant.

#include "assets/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "platform/platform.h"
#include "video/video.h"

namespace {

struct FatalExit {
  int code;
};

class FontTest : public testing::Test {
 protected:
  void SetUp() override {
    set_fatal_exit_hook([](int code) { throw FatalExit{code}; });
    video_init();
    set_video_mode(320, 200, 8);
    picture.assign(size_t(frame_size), 0);
  }
  void TearDown() override { set_fatal_exit_hook(nullptr); }

  // The fatal message for loading `bytes` as a font, or "" when it loads.
  std::string load_error(const std::vector<uint8_t>& bytes) {
    testing::internal::CaptureStderr();
    try {
      load_font_from_memory("textures\\standard.aft", bytes.data(), bytes.size());
    } catch (const FatalExit& e) {
      EXPECT_EQ(e.code, 1);
      return testing::internal::GetCapturedStderr();
    }
    testing::internal::GetCapturedStderr();
    return "";
  }

  uint8_t at(int x, int y) const { return picture[size_t(y * screen_width + x)]; }

  std::vector<uint8_t> picture;
};

// A font file of cells w x h at one bit a pixel in which every glyph is a
// solid block `ink` columns wide, with the given advance widths.
std::vector<uint8_t> block_font(uint8_t w, uint8_t h, uint8_t ink, const uint8_t (&widths)[128]) {
  std::vector<uint8_t> file = {w, h, 1};
  std::vector<uint8_t> pixels(size_t(w) * h * 128);
  for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = (p % w) < ink;
  for (size_t p = 0; p < pixels.size(); p += 8) {
    uint8_t byte = 0;
    for (int j = 0; j < 8; ++j) byte |= uint8_t(pixels[p + j] << j);
    file.push_back(byte);
  }
  file.insert(file.end(), widths, widths + 128);
  return file;
}

std::vector<uint8_t> uniform_block_font(uint8_t width) {
  uint8_t widths[128];
  std::memset(widths, width, sizeof widths);
  return block_font(8, 10, 8, widths);
}

struct PackingCase {
  uint8_t bits;
  uint8_t byte;
  std::vector<uint8_t> pixels;  // the byte's pixels, first to last
};

TEST_F(FontTest, PixelsComeFromTheLowBitsFirst) {
  const PackingCase cases[] = {
      {1, 0x01, {1, 0, 0, 0, 0, 0, 0, 0}},
      {1, 0x80, {0, 0, 0, 0, 0, 0, 0, 1}},
      {2, 0xE4, {0, 1, 2, 3}},
      {4, 0x5A, {10, 5}},
      {8, 0x7F, {127}},
  };
  for (const PackingCase& c : cases) {
    // A 8 x 1 cell: the first glyph's row is the first 8 / bits bytes.
    const size_t per_byte = 8 / c.bits;
    std::vector<uint8_t> file = {8, 1, c.bits};
    file.resize(3 + 8 * 128 / per_byte + 128, 0);
    file[3] = c.byte;
    ASSERT_EQ(load_error(file), "") << "bits " << int(c.bits);
    EXPECT_EQ(std::vector<uint8_t>(font.glyph_pixels, font.glyph_pixels + per_byte), c.pixels)
        << "bits " << int(c.bits);
  }
}

TEST_F(FontTest, SpaceIsOneNarrowerThanItsTableEntry) {
  uint8_t widths[128] = {};
  widths[32] = 4;
  widths[int('A')] = 4;
  ASSERT_EQ(load_error(block_font(8, 10, 8, widths)), "");
  EXPECT_EQ(font.glyph_widths[32], 3);
  EXPECT_EQ(font.glyph_widths[int('A')], 4);
  EXPECT_EQ(font.glyph_size, 80);
}

TEST_F(FontTest, MalformedFilesAreFatalAndNameTheFile) {
  const std::vector<uint8_t> good = uniform_block_font(5);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
    std::string reason;  // the line before the message
  };
  const std::string cut = "textures\\standard.aft: is cut short at byte ";
  const Case cases[] = {
      {"empty", {}, "Font file too short : ", "textures\\standard.aft: is empty\n"},
      {"header only", {8, 10}, "Font file too short : ", cut + "2\n"},
      {"widths cut short", std::vector<uint8_t>(good.begin(), good.end() - 1),
       "Font file too short : ", cut + std::to_string(good.size() - 1) + "\n"},
      {"glyphs cut short", std::vector<uint8_t>(good.begin(), good.begin() + 500),
       "Font file too short : ", cut + "500\n"},
      {"no bits per pixel", {8, 10, 0, 0, 0, 0}, "Font file has an unknown pixel depth : ", ""},
      {"nine bits per pixel", {8, 10, 9, 0, 0, 0}, "Font file has an unknown pixel depth : ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_error(c.bytes), c.reason + "Garrow Error : " + c.message + "textures\\standard.aft\n\n")
        << c.what;
  }
}

TEST_F(FontTest, EveryCharacterIsFollowedByTwoBlankColumns) {
  uint8_t widths[128] = {};
  widths[int('A')] = 3;
  widths[32] = 4;  // drawn 3 wide
  // Glyph pixels of any non-zero value are drawn in the one colour.
  std::vector<uint8_t> file = block_font(8, 10, 8, widths);
  ASSERT_EQ(load_error(file), "");
  font.glyph_pixels['A' * 80 + 1] = 0;  // a hole in the top row stays transparent
  picture.assign(picture.size(), 9);
  draw_text(picture.data(), 10, 20, "A A", 5);
  // "A" at 10..12, two blank columns, the space's 3 columns, two more, "A" at 20..22.
  std::string row;
  for (int x = 8; x < 25; ++x) row += char('0' + at(x, 21));
  EXPECT_EQ(row, "99555995559955599");
  EXPECT_EQ(at(11, 20), 9) << "a zero glyph pixel leaves the picture";
  EXPECT_EQ(at(10, 29), 5);
  EXPECT_EQ(at(10, 30), 9) << "the cell is 10 rows high";
}

TEST_F(FontTest, WrapUsesTheNextCharactersWidthAndReturnsToColumnZero) {
  ASSERT_EQ(load_error(uniform_block_font(6)), "");  // every character advances 8
  // Started at 300: the first character always stands where it was asked;
  // the second would start at 308 and end at 314 < 319, the third at 316
  // and 322 >= 320: it goes to column 0 of row 20 + 12.
  draw_text(picture.data(), 300, 20, "abc", 7);
  EXPECT_EQ(at(300, 20), 7);
  EXPECT_EQ(at(308, 20), 7);
  EXPECT_EQ(at(313, 20), 7);
  EXPECT_EQ(at(316, 20), 0);
  EXPECT_EQ(at(0, 32), 7);
  EXPECT_EQ(at(5, 32), 7);
  EXPECT_EQ(at(6, 32), 0);
}

TEST_F(FontTest, NothingIsWrittenOutsideThePicture) {
  ASSERT_EQ(load_error(uniform_block_font(6)), "");
  // Rows 195.. run off the bottom and the wrapped line lies beyond it.
  std::vector<uint8_t> guarded(picture.size() + 64, 0xAA);
  draw_text(guarded.data(), 310, 195, "xyzw", 3);
  for (size_t p = picture.size(); p < guarded.size(); ++p) ASSERT_EQ(guarded[p], 0xAA) << p;
  EXPECT_EQ(guarded[size_t(199 * 320 + 310)], 3);
  // Rows above the top: only the rows from 0 down are drawn, nothing before.
  std::vector<uint8_t> above(picture.size() + 64, 0xAA);
  draw_text(above.data() + 64, 0, -3, "x", 3);
  for (size_t p = 0; p < 64; ++p) ASSERT_EQ(above[p], 0xAA) << p;
  EXPECT_EQ(above[64], 3);
}

TEST_F(FontTest, ShadowFallsBelowAndBelowRight) {
  uint8_t widths[128] = {};
  widths[int('i')] = 1;
  std::vector<uint8_t> file = block_font(8, 1, 1, widths);  // one pixel glyph
  ASSERT_EQ(load_error(file), "");
  picture.assign(picture.size(), 9);
  draw_text_shadowed(picture.data(), 50, 60, "i", 28);
  EXPECT_EQ(at(50, 60), 28);
  EXPECT_EQ(at(50, 61), 0);
  EXPECT_EQ(at(51, 61), 0);
  EXPECT_EQ(at(51, 60), 9);
  EXPECT_EQ(at(49, 61), 9);
}

}  // namespace
