// The bytes of a data file being written: numbers little-endian, whatever the
// machine. The module and scene writers build their files on it.

#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class LittleEndianBytes {
 public:
  void u8(unsigned v) { out_.push_back(static_cast<uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    u32(v);
  }

  std::vector<uint8_t>& vector() { return out_; }

 protected:
  std::vector<uint8_t> out_;
};
