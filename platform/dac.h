// The VGA DAC's 6-bit levels on today's 8-bit scale.
#pragma once

#include <cstdint>

// Level c (0..63, higher bits ignored as the DAC ignores them) rounded onto
// 0..255: (c x 255 + 31) / 63.
constexpr uint8_t dac_to_8bit(uint8_t c) { return uint8_t(((c & 63) * 255 + 31) / 63); }
