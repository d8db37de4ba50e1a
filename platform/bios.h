// The emulated video card behind interrupt 10h: a VESA BIOS with a mode list,
// mode information, mode set and logical scan line, the VGA mode switches 3
// and 13h, and a linear frame buffer. The show's own video code drives it
// through the DPMI calls of platform.h exactly as it drove a real card.
//
// The card is a description, so other cards (no VESA, VBE 1.2, a card with
// no 320 x 200 x 8 mode, one whose OEM string starts "VORTEX") can be plugged
// in to see how the show chooses its mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VbeCardMode {
  uint16_t number;
  uint16_t width, height;
  uint8_t bits;
};

struct VbeCard {
  bool vesa = true;           // answers 4F00h at all
  uint16_t version = 0x0200;  // BCD, 0x0200 = VBE 2.0
  std::string oem = "Zephrane virtual display";
  std::string vendor = "Zephrane";
  std::string product = "Garrow frame buffer";
  std::string revision = "1.0";
  std::vector<VbeCardMode> modes = {
      {0x100, 640, 400, 8}, {0x101, 640, 480, 8}, {0x10E, 320, 200, 16}, {0x153, 320, 200, 8}};
  int failing_info_index = -1;   // 4F01h fails for the mode at this list index
  bool fail_mode_set = false;    // 4F02h answers with a non-zero status
  bool fail_map = false;         // DPMI 0800h refuses the frame buffer
  bool fail_dos_memory = false;  // DPMI 0100h has no conventional memory
};

// What the card was asked to do, for the tests.
struct VbeCardLog {
  int controller_info_calls = 0;
  int mode_sets = 0;
  uint16_t last_mode_set_bx = 0;
  uint16_t last_scan_line = 0;
  int bios_mode = 3;  // 3 text, 0x13 VGA, 0x100+ a VESA mode
  int dos_blocks_in_use = 0;
  int mappings_in_use = 0;
};

// The physical address the card reports for its linear frame buffer.
constexpr uint32_t vbe_card_phys_base = 0xE0000000u;
constexpr uint32_t vbe_card_memory = 4u << 20;

void platform_set_vbe_card(const VbeCard& card);  // also clears the log
const VbeCardLog& platform_vbe_card_log();
