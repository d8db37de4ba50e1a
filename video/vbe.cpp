// VESA BIOS Extensions 2.0 through DPMI: the controller information and the
// search for a mode of the exact size and depth with a linear frame buffer.
// Every failure here means "use VGA mode 13h", never an error message.

#include <cstring>

#include "platform/platform.h"
#include "video/video.h"

namespace {

constexpr uint16_t bios_buffer_paragraphs = 32;  // 512 bytes of conventional memory
constexpr uint32_t lfb_map_size = 0x3FFFFF;      // 4 MiB less one byte
constexpr uint16_t vesa_linear_frame_buffer = 0x4000;

VesaMode vesa_mode{};

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) { return read16(p) | uint32_t(read16(p + 2)) << 16; }

// A VESA call succeeded: DPMI reported no error and AL is 4Fh.
bool vesa_call(RealModeRegs& regs) {
  return dpmi_real_mode_interrupt(0x10, regs) && (regs.eax & 0xFF) == 0x4F;
}

// A conventional-memory buffer for the BIOS, freed on every way out.
struct DosBuffer {
  uint16_t segment = 0;
  bool ok = false;
  DosBuffer() { ok = dpmi_alloc_dos_memory(bios_buffer_paragraphs, segment); }
  ~DosBuffer() {
    if (ok) dpmi_free_dos_memory(segment);
  }
  uint8_t* bytes() const { return dos_memory(segment, 0, bios_buffer_paragraphs * 16u); }
};

// Copies the controller data into the 1,024-byte area, counting what it
// needs; nothing is ever written past the area.
struct AreaWriter {
  uint8_t* area;
  size_t needed = 0;
  static constexpr size_t size = 1024;

  void put(uint8_t b) {
    if (needed < size) area[needed] = b;
    needed++;
  }
  bool full() const { return needed >= size; }

  // The byte at a real-mode far pointer (segment:offset), or none when it
  // lies outside real memory.
  static const uint8_t* at(uint32_t far, uint32_t index) {
    uint32_t offset = (far & 0xFFFF) + index;
    uint16_t segment = uint16_t(far >> 16);
    if (offset > 0xFFFF) {  // offsets wrap into the next segments
      segment = uint16_t(segment + (offset >> 4));
      offset &= 0xF;
    }
    return dos_memory(segment, uint16_t(offset), 1);
  }

  // Returns the string's place in the area.
  uint16_t string(uint32_t far) {
    uint16_t start = uint16_t(needed < size ? needed : size - 1);
    for (uint32_t i = 0; !full(); ++i) {
      const uint8_t* c = at(far, i);
      uint8_t b = c ? *c : 0;
      put(b);
      if (b == 0) break;
    }
    return start;
  }

  uint16_t mode_list(uint32_t far) {
    uint16_t start = uint16_t(needed);
    for (uint32_t i = 0; !full(); i += 2) {
      const uint8_t* lo = at(far, i);
      const uint8_t* hi = at(far, i + 1);
      uint16_t mode = lo && hi ? uint16_t(*lo | *hi << 8) : 0xFFFF;
      put(uint8_t(mode));
      put(uint8_t(mode >> 8));
      if (mode == 0xFFFF) break;
    }
    return start;
  }
};

}  // namespace

std::optional<VbeControllerInfo> vbe_read_controller_info() {
  DosBuffer buffer;
  if (!buffer.ok) return std::nullopt;
  uint8_t* block = buffer.bytes();
  if (!block) return std::nullopt;
  std::memcpy(block, "VBE2", 4);  // ask for the VBE 2.0 form of the block

  RealModeRegs regs;
  regs.eax = 0x4F00;
  regs.es = buffer.segment;
  regs.edi = 0;
  if (!vesa_call(regs) || std::memcmp(block, "VESA", 4) != 0) return std::nullopt;

  VbeControllerInfo info{};
  std::memcpy(info.block, block, sizeof info.block);
  info.version = read16(info.block + 4);

  AreaWriter area{info.area};
  info.mode_list_at = area.mode_list(read32(info.block + 14));
  info.oem_at = area.string(read32(info.block + 6));
  if (info.version >= 0x0200) {
    info.vendor_at = area.string(read32(info.block + 22));
    info.product_at = area.string(read32(info.block + 26));
    info.revision_at = area.string(read32(info.block + 30));
  } else {
    uint16_t empty = uint16_t(area.needed < area.size ? area.needed : area.size - 1);
    area.put(0);
    info.vendor_at = info.product_at = info.revision_at = empty;
  }
  // The data must fit with at least one byte to spare.
  if (area.needed >= AreaWriter::size) return std::nullopt;

  // Cards of this maker claim more than they do: treat them as VBE 1.2.
  if (info.version > 0x0200 && std::strncmp(info.oem(), "VORTEX", 6) == 0) {
    info.version = 0x0102;
    info.block[4] = 0x02;
    info.block[5] = 0x01;
  }
  return info;
}

std::optional<VesaMode> vbe_open_mode(uint32_t width, uint32_t height, uint32_t bits) {
  if (vesa_mode.open) return std::nullopt;
  std::optional<VbeControllerInfo> info = vbe_read_controller_info();
  if (!info) return std::nullopt;
  DosBuffer buffer;
  if (!buffer.ok || !buffer.bytes()) return std::nullopt;

  for (size_t i = 0;; ++i) {
    uint16_t number = info->mode(i);
    if (number == 0xFFFF) return std::nullopt;  // no mode of this size and depth

    RealModeRegs regs;
    regs.eax = 0x4F01;
    regs.ecx = number;
    regs.es = buffer.segment;
    regs.edi = 0;
    if (!vesa_call(regs)) return std::nullopt;  // ends the whole search
    const uint8_t* mode_info = buffer.bytes();
    if (read16(mode_info + 18) != width || read16(mode_info + 20) != height || mode_info[25] != bits)
      continue;

    regs = RealModeRegs{};
    regs.eax = 0x4F02;
    regs.ebx = number | vesa_linear_frame_buffer;
    if (!dpmi_real_mode_interrupt(0x10, regs) || (regs.eax & 0xFF00) != 0) return std::nullopt;

    uint8_t* linear = dpmi_map_physical(read32(mode_info + 40), lfb_map_size);
    if (!linear) return std::nullopt;

    regs = RealModeRegs{};
    regs.eax = 0x4F06;  // rows follow each other at `width` bytes
    regs.ebx = 0;
    regs.ecx = width;
    dpmi_real_mode_interrupt(0x10, regs);

    vesa_mode = VesaMode{number, width, height, bits, bits / 8, linear, true};
    return vesa_mode;
  }
}

void vbe_close_mode() {
  if (!vesa_mode.open) return;
  dpmi_unmap_physical(vesa_mode.linear_address);
  vesa_mode.open = false;
}
