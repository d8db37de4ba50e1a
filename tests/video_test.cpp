// Choosing the screen: VESA 2.0 with a linear frame buffer when the card has
// the exact mode, VGA mode 13h otherwise; the buffers and the draw target.

#include "video/video.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/bios.h"
#include "platform/platform.h"

namespace {

// Runs the mode setup against a simulated graphics card and checks the globals, buffers and card
// log it leaves behind. A test describes a card in a VbeCard, installs it with
// platform_set_vbe_card, asks for a mode and reads the outcome. The card, the open mode and the
// screen globals are shared by the tests, so those that open a mode begin here, before installing
// their own card. Closing comes first because a VESA mode left open makes the next open fail;
// zeroing the size and depth leaves no earlier mode for a new request to match.
void reset_screen() {
  vbe_close_mode();
  use_vga_fallback = 0;
  screen_width = screen_height = bytes_per_pixel = 0;
}

// Starts from the default card, which gets the VESA mode, so a case fails or passes only through
// what its change touches. The plain function pointer means the lambdas cannot capture anything.
VbeCard card_with(void (*change)(VbeCard&)) {
  VbeCard card;
  change(card);
  return card;
}

struct CardCase {
  const char* what;
  VbeCard card;
  bool vesa;  // the show gets the VESA mode, not mode 13h
};

class ModeChoice : public testing::TestWithParam<CardCase> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CardCase; failures then show the case's text instead of its raw bytes.
void PrintTo(const CardCase& c, std::ostream* os) { *os << c.what; }

TEST_P(ModeChoice, VesaOnlyWithTheExactModeOtherwiseMode13h) {
  const CardCase& c = GetParam();
  reset_screen();
  platform_set_vbe_card(c.card);
  video_init();
  set_video_mode(320, 200, 8);
  // The reference has to follow the card live: the same log is read again after video_shut_down
  // and must by then show mode 3.
  const VbeCardLog& log = platform_vbe_card_log();
  EXPECT_EQ(use_vga_fallback, c.vesa ? 0 : 1) << c.what;
  EXPECT_EQ(log.bios_mode, c.vesa ? 0x153 : 0x13) << c.what;
  if (c.vesa) {
    // 0x4153 is mode 0x153 with bit 14 (0x4000) set, which asks VBE for the linear frame buffer.
    EXPECT_EQ(log.last_mode_set_bx, 0x4153) << "linear frame buffer bit";
    EXPECT_EQ(log.last_scan_line, 320);
  }
  EXPECT_EQ(screen_pixels, vga_memory());
  EXPECT_EQ(screen_width, 320);
  EXPECT_EQ(screen_height, 200);
  EXPECT_EQ(bytes_per_pixel, 1);
  EXPECT_EQ(frame_size, 64000);
  // The centre lies midway between the first and last pixel: (320 - 1) / 2 = 159.5, and (200 - 1)
  // / 2 = 99.5 down the screen.
  EXPECT_EQ(centre_x, 159.5f);
  EXPECT_EQ(centre_y, 99.5f);
  EXPECT_EQ(log.dos_blocks_in_use, 0) << "every BIOS buffer is freed";
  video_shut_down();
  EXPECT_EQ(log.bios_mode, 3);
  EXPECT_EQ(log.mappings_in_use, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Video, ModeChoice,
    testing::Values(
        CardCase{"VBE 2.0 with 320x200x8", VbeCard{}, true},
        CardCase{"no VESA", card_with([](VbeCard& c) { c.vesa = false; }), false},
        CardCase{"VBE 1.2", card_with([](VbeCard& c) { c.version = 0x0102; }), false},
        CardCase{"no 320x200x8 mode", card_with([](VbeCard& c) {
                   // Each mode matches only in part: the first has the depth but not the height or
                   // width, the second the size but 16 bits.
                   c.modes = {{0x100, 640, 400, 8}, {0x10E, 320, 200, 16}};
                 }),
                 false},
        CardCase{"VORTEX at 3.0", card_with([](VbeCard& c) {
                   // With this OEM name the version decides: 3.0 falls back to mode 13h, while
                   // exactly 2.0 in the next case still gets VESA.
                   c.version = 0x0300;
                   c.oem = "VORTEX-9";
                 }),
                 false},
        CardCase{"VORTEX at exactly 2.0", card_with([](VbeCard& c) {
                   c.version = 0x0200;
                   c.oem = "VORTEX-9";
                 }),
                 true},
        CardCase{"controller data over 1,024 bytes",
                 card_with([](VbeCard& c) { c.product = std::string(1000, 'p'); }), false},
        CardCase{"mode info fails before the match ends the search",
                 card_with([](VbeCard& c) { c.failing_info_index = 0; }), false},
        CardCase{"mode info fails only after the match", card_with([](VbeCard& c) {
                   // The default card has four modes, so this one lands at index 4, the index that
                   // fails. The search has already met its match and never asks for it.
                   c.modes.push_back({0x154, 320, 240, 8});
                   c.failing_info_index = 4;
                 }),
                 true},
        CardCase{"mode set refused", card_with([](VbeCard& c) { c.fail_mode_set = true; }), false},
        CardCase{"frame buffer cannot be mapped", card_with([](VbeCard& c) { c.fail_map = true; }), false},
        CardCase{"no conventional memory", card_with([](VbeCard& c) { c.fail_dos_memory = true; }), false}),
    [](const testing::TestParamInfo<CardCase>& info) {
      // GoogleTest allows no spaces or punctuation in these names, so "VORTEX at 3.0" becomes
      // VORTEXat30. Two cases must not differ in punctuation alone, since names have to be unique.
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

TEST(ControllerInfo, CopiesTheModeListAndStringsIntoItsArea) {
  VbeCard card;
  card.oem = "OEM";
  card.vendor = "V";
  card.product = "P";
  card.revision = "R";
  platform_set_vbe_card(card);
  auto info = vbe_read_controller_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, 0x0200);
  for (size_t i = 0; i < card.modes.size(); ++i) EXPECT_EQ(info->mode(i), card.modes[i].number);
  // The entry after the last mode is the list's end mark, 0xFFFF.
  EXPECT_EQ(info->mode(card.modes.size()), 0xFFFF);
  EXPECT_STREQ(info->oem(), "OEM");
  EXPECT_STREQ(info->vendor(), "V");
  EXPECT_STREQ(info->product(), "P");
  EXPECT_STREQ(info->revision(), "R");
  // Mode list (4 modes + end) and strings: 10 + 4 + 2 + 2 + 2 bytes.
  EXPECT_EQ(info->oem_at, 10);
  // The strings follow the mode list in the order OEM, vendor, product, revision, each with its
  // NUL: 10 + 4 + 2 + 2 = 18.
  EXPECT_EQ(info->revision_at, 18);

  card.version = 0x0102;  // before 2.0 the three strings are one empty string
  platform_set_vbe_card(card);
  info = vbe_read_controller_info();
  ASSERT_TRUE(info);
  EXPECT_STREQ(info->vendor(), "");
  EXPECT_EQ(info->vendor_at, info->revision_at);
  platform_set_vbe_card(VbeCard{});
}

TEST(ControllerInfo, DataOfExactly1024BytesIsRefused) {
  // 4 modes + end = 10 bytes, strings "OEM", "V", "P" with NULs = 8: the
  // revision string takes the rest.
  for (size_t revision : {1004u, 1005u}) {
    VbeCard card;
    card.oem = "OEM";
    card.vendor = "V";
    card.product = "P";
    // The NUL counts too: 18 + 1004 + 1 = 1023 is accepted, 18 + 1005 + 1 = 1024 is refused.
    card.revision = std::string(revision, 'r');
    platform_set_vbe_card(card);
    // 1,023 bytes fit with one to spare; 1,024 do not.
    EXPECT_EQ(vbe_read_controller_info().has_value(), revision == 1004u) << revision;
  }
  platform_set_vbe_card(VbeCard{});
}

TEST(ControllerInfo, OnlyOneVesaModeOpenAtATime) {
  reset_screen();
  platform_set_vbe_card(VbeCard{});
  ASSERT_TRUE(vbe_open_mode(320, 200, 8));
  EXPECT_FALSE(vbe_open_mode(320, 200, 8));
  vbe_close_mode();
  EXPECT_TRUE(vbe_open_mode(320, 200, 8));
  vbe_close_mode();
}

TEST(SetVideoMode, TwiceWithTheSameSizeChangesNothing) {
  reset_screen();
  platform_set_vbe_card(VbeCard{});
  video_init();
  set_video_mode(320, 200, 8);
  uint8_t* frame = frame_buffer;
  uint8_t* back = back_buffer;
  // The fill is a marker: if the second call cleared or replaced the buffer, the last byte, 320 *
  // 200 - 1 = 63999, would no longer read 7.
  std::memset(frame_buffer, 7, size_t(frame_size));
  // Copied as a number, because the log itself moves on with later mode sets.
  int mode_sets = platform_vbe_card_log().mode_sets;
  set_video_mode(320, 200, 8);
  EXPECT_EQ(frame_buffer, frame);
  EXPECT_EQ(back_buffer, back);
  EXPECT_EQ(frame_buffer[63999], 7);
  EXPECT_EQ(platform_vbe_card_log().mode_sets, mode_sets);
  for (int y : {0, 1, 199}) EXPECT_EQ(row_offsets[y], uint32_t(y * 320));
  video_shut_down();
}

TEST(SetVideoMode, FallbackGivesMode13hWhateverWasAsked) {
  reset_screen();
  VbeCard card;
  card.vesa = false;
  platform_set_vbe_card(card);
  video_init();
  set_video_mode(640, 480, 8);
  EXPECT_EQ(screen_width, 320);
  EXPECT_EQ(screen_height, 200);
  EXPECT_EQ(platform_vbe_card_log().bios_mode, 0x13);
  video_shut_down();
  platform_set_vbe_card(VbeCard{});
}

TEST(DrawTarget, RowTableFollowsTheStride) {
  // Far smaller than the targets described below: only the pointers and the row table are checked,
  // and nothing may be drawn here.
  uint8_t pixels[4];
  uint8_t table[1] = {};
  set_draw_target(256, 1024, pixels, table);
  EXPECT_EQ(draw_target.pixels, pixels);
  EXPECT_EQ(draw_target.blend_table, table);
  EXPECT_EQ(draw_target.row_offsets[1023], 1023u * 256);
  // A second target with another stride shows that the rows are worked out anew: row 199 moves
  // from 199 * 256 = 50944 to 199 * 320 = 63680.
  set_draw_target(320, 200, pixels, nullptr);
  EXPECT_EQ(draw_target.row_offsets[199], 199u * 320);
  EXPECT_EQ(draw_target.blend_table, nullptr);
}

}  // namespace
