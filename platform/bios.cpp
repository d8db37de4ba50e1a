// The PC below the show's video code: one megabyte of real-mode memory, a
// DPMI host that hands out conventional-memory blocks and maps physical
// ranges, and an emulated video card answering interrupt 10h.

#include "platform/bios.h"

#include <cstring>
#include <memory>

#include "platform/platform.h"

namespace {

// The highest real-mode address, FFFF:FFFF, is linear 0xFFFF0 + 0xFFFF = 0x10FFEF, so every
// segment:offset pair starts inside this array; only a range's length can run past its end.
constexpr uint32_t real_memory_size = 0x110000;   // 1 MiB plus the high memory area
constexpr uint16_t dos_pool_segment = 0x8000;     // conventional blocks come from here
constexpr uint16_t dos_pool_paragraphs = 0x1000;  // 64 KiB of them
constexpr uint16_t rom_segment = 0xC000;          // the card's ROM: strings and mode list

struct DosBlock {
  uint16_t segment, paragraphs;
};

// Member initialisers run before the constructor body, so build_rom already finds the memory
// allocated and the default card filled in.
struct Machine {
  std::unique_ptr<uint8_t[]> real_memory{new uint8_t[real_memory_size]()};
  std::unique_ptr<uint8_t[]> video_memory{new uint8_t[vbe_card_memory]()};
  std::vector<DosBlock> dos_blocks;
  VbeCard card;
  VbeCardLog log;
  // Far pointers (segment << 16 | offset) into the ROM.
  uint32_t rom_oem = 0, rom_vendor = 0, rom_product = 0, rom_revision = 0, rom_modes = 0;

  Machine() { build_rom(); }

  // Lays the strings end to end, then the mode list as little-endian words closed by FFFFh. With
  // the default card the OEM string takes 24 + 1 bytes, so the vendor string starts at C000:0019.
  void build_rom() {
    uint8_t* rom = real_memory.get() + (uint32_t(rom_segment) << 4);
    std::memset(rom, 0, 0x10000);
    uint16_t off = 0;
    auto put_string = [&](const std::string& s) {
      uint32_t far = uint32_t(rom_segment) << 16 | off;
      // Four strings cut to 0x3000 bytes plus their terminators take at most 0xC004 bytes, which
      // leaves room for the mode list in the 64 KiB segment.
      size_t n = s.size() < 0x3000 ? s.size() : 0x3000;
      std::memcpy(rom + off, s.data(), n);
      rom[off + n] = 0;
      off = static_cast<uint16_t>(off + n + 1);
      return far;
    };
    rom_oem = put_string(card.oem);
    rom_vendor = put_string(card.vendor);
    rom_product = put_string(card.product);
    rom_revision = put_string(card.revision);
    rom_modes = uint32_t(rom_segment) << 16 | off;
    // Stopping at 0xFFF0 keeps the two terminator bytes inside the segment; modes beyond that are
    // dropped from the list.
    for (size_t i = 0; i < card.modes.size() && off < 0xFFF0; ++i) {
      rom[off] = uint8_t(card.modes[i].number);
      rom[off + 1] = uint8_t(card.modes[i].number >> 8);
      off = static_cast<uint16_t>(off + 2);
    }
    rom[off] = 0xFF;
    rom[off + 1] = 0xFF;
  }
};

Machine& machine() {
  static Machine m;
  return m;
}

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, uint16_t(v));
  put16(p + 2, uint16_t(v >> 16));
}

constexpr uint32_t vesa_ok = 0x004F;
constexpr uint32_t vesa_failed = 0x014F;  // AL = 4Fh, AH = 1: supported, but failed

void vesa_controller_info(Machine& m, RealModeRegs& r) {
  m.log.controller_info_calls++;
  if (!m.card.vesa) return;  // no VESA BIOS: AX comes back unchanged
  uint8_t* block = dos_memory(r.es, uint16_t(r.edi), 512);
  if (!block) {
    r.eax = vesa_failed;
    return;
  }
  // The caller's signature asks for the long block, so it must be read before the memset wipes it.
  // Without it only 256 bytes are written, though 512 must be addressable.
  bool vbe2 = std::memcmp(block, "VBE2", 4) == 0;
  std::memset(block, 0, vbe2 ? 512 : 256);
  std::memcpy(block, "VESA", 4);
  put16(block + 4, m.card.version);
  put32(block + 6, m.rom_oem);
  put32(block + 10, 0);  // capabilities: fixed 6-bit DAC
  put32(block + 14, m.rom_modes);
  put16(block + 18, uint16_t(vbe_card_memory >> 16));  // in 64 KiB blocks
  if (vbe2) {
    put16(block + 20, 0x0100);
    put32(block + 22, m.rom_vendor);
    put32(block + 26, m.rom_product);
    put32(block + 30, m.rom_revision);
  }
  r.eax = vesa_ok;
}

void vesa_mode_info(Machine& m, RealModeRegs& r) {
  uint16_t number = uint16_t(r.ecx);
  for (size_t i = 0; i < m.card.modes.size(); ++i) {
    const VbeCardMode& mode = m.card.modes[i];
    if (mode.number != number) continue;
    // Compares the position in the list, not the mode number; the default of -1 matches no mode.
    if (int(i) == m.card.failing_info_index) {
      r.eax = vesa_failed & 0xFF00;  // AL = 0: the call failed
      return;
    }
    uint8_t* info = dos_memory(r.es, uint16_t(r.edi), 256);
    if (!info) {
      r.eax = vesa_failed;
      return;
    }
    std::memset(info, 0, 256);
    put16(info + 0, 0x009B);  // supported, colour, graphics, linear buffer
    // Bytes per scan line, bits rounded up to whole bytes: 320 pixels at 16 bits give 640, and 15
    // bits would give the same.
    put16(info + 16, uint16_t(mode.width * ((mode.bits + 7) / 8)));
    put16(info + 18, mode.width);
    put16(info + 20, mode.height);
    info[25] = mode.bits;
    info[27] = mode.bits == 8 ? 4 : 6;  // packed pixel / direct colour
    put32(info + 40, vbe_card_phys_base);
    r.eax = vesa_ok;
    return;
  }
  r.eax = vesa_failed;
}

void vesa_set_mode(Machine& m, RealModeRegs& r) {
  uint16_t bx = uint16_t(r.ebx);
  // Logged before any check, so refused mode sets count too, and BX is kept with its flag bits.
  m.log.mode_sets++;
  m.log.last_mode_set_bx = bx;
  if (m.card.fail_mode_set) {
    r.eax = vesa_failed;
    return;
  }
  for (const VbeCardMode& mode : m.card.modes) {
    // The mask drops the flag bits above the mode number: 0x4153, mode 0x153 with the linear
    // buffer flag, matches 0x153.
    if (mode.number == (bx & 0x1FF)) {
      m.log.bios_mode = mode.number;
      platform_display_graphics(true);
      r.eax = vesa_ok;
      return;
    }
  }
  r.eax = vesa_failed;
}

}  // namespace

void platform_set_vbe_card(const VbeCard& card) {
  Machine& m = machine();
  // The card must be stored before build_rom, which reads its strings and modes from here.
  m.card = card;
  m.log = VbeCardLog{};
  m.build_rom();
}

const VbeCardLog& platform_vbe_card_log() { return machine().log; }

bool dpmi_alloc_dos_memory(uint16_t paragraphs, uint16_t& segment_out) {
  Machine& m = machine();
  if (m.card.fail_dos_memory || paragraphs == 0) return false;
  // First fit in the pool, blocks kept in address order.
  uint32_t at = dos_pool_segment;
  // Index i ends as the insertion point that keeps the list sorted. With blocks at 0x8000 and
  // 0x8040, each 0x20 long, a request for 0x20 stops at i = 1 and gets 0x8020.
  size_t i = 0;
  for (; i < m.dos_blocks.size(); ++i) {
    if (at + paragraphs <= m.dos_blocks[i].segment) break;
    at = uint32_t(m.dos_blocks[i].segment) + m.dos_blocks[i].paragraphs;
  }
  if (at + paragraphs > uint32_t(dos_pool_segment) + dos_pool_paragraphs) return false;
  m.dos_blocks.insert(m.dos_blocks.begin() + long(i), DosBlock{uint16_t(at), paragraphs});
  m.log.dos_blocks_in_use++;
  segment_out = uint16_t(at);
  return true;
}

// Blocks are found by their exact start segment; any other value is ignored. The bytes keep their
// contents.
void dpmi_free_dos_memory(uint16_t segment) {
  Machine& m = machine();
  for (size_t i = 0; i < m.dos_blocks.size(); ++i) {
    if (m.dos_blocks[i].segment == segment) {
      m.dos_blocks.erase(m.dos_blocks.begin() + long(i));
      m.log.dos_blocks_in_use--;
      return;
    }
  }
}

uint8_t* dos_memory(uint16_t segment, uint16_t offset, size_t size) {
  uint32_t linear = (uint32_t(segment) << 4) + offset;
  // Testing size first keeps the subtraction from wrapping below zero.
  if (size > real_memory_size || linear > real_memory_size - size) return nullptr;
  return machine().real_memory.get() + linear;
}

// The result is true even for calls nobody answers; success or failure shows only in EAX, which
// stays unchanged for an unknown function or a card without VESA.
bool dpmi_real_mode_interrupt(uint8_t interrupt, RealModeRegs& regs) {
  if (interrupt != 0x10) return true;  // nothing else is wired
  Machine& m = machine();
  uint16_t ax = uint16_t(regs.eax);
  switch (ax) {
    case 0x0003:
      m.log.bios_mode = 3;
      platform_display_graphics(false);
      break;
    case 0x0013:
      m.log.bios_mode = 0x13;
      platform_display_graphics(true);
      break;
    case 0x4F00:
      vesa_controller_info(m, regs);
      break;
    case 0x4F01:
      if (m.card.vesa) vesa_mode_info(m, regs);
      break;
    case 0x4F02:
      if (m.card.vesa) vesa_set_mode(m, regs);
      break;
    case 0x4F06:
      if (m.card.vesa) {
        m.log.last_scan_line = uint16_t(regs.ecx);
        regs.eax = vesa_ok;
      }
      break;
    default:
      break;
  }
  return true;
}

// Every mapping returns the same buffer and only raises the count, so unmapping one leaves the
// other pointers valid.
uint8_t* dpmi_map_physical(uint32_t physical, uint32_t size) {
  Machine& m = machine();
  if (m.card.fail_map || physical != vbe_card_phys_base || size > vbe_card_memory) return nullptr;
  m.log.mappings_in_use++;
  return m.video_memory.get();
}

void dpmi_unmap_physical(uint8_t* linear) {
  if (linear == machine().video_memory.get()) machine().log.mappings_in_use--;
}

// The same bytes as the linear frame buffer, so drawing through either pointer changes one shared
// picture.
uint8_t* vga_memory() { return machine().video_memory.get(); }
