// The PC keyboard as the show's keyboard interrupt saw it: SDL's physical
// key positions turned into the set-1 scan codes a real AT keyboard sends
// (through the 8042's translation). Extended keys come as the prefix byte
// 0xE0 followed by their code, exactly as on the wire.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

#include "platform/platform.h"

namespace keymap {

struct ScanSequence {
  uint8_t bytes[2] = {};
  uint8_t length = 0;  // 0: a key the PC keyboard does not have
  bool operator==(const ScanSequence&) const = default;
};

// What the keyboard sends when the key goes down (and again at each repeat).
ScanSequence make_code(SDL_Scancode key);

// What it sends when the key comes up: the make code with bit 7 set, the
// 0xE0 prefix unchanged.
ScanSequence break_code(SDL_Scancode key);

// The playback control on a key the show leaves unused: Left and Right (30 s
// with Shift), Page Up and Page Down or '[' and ']', Home. False for others.
bool control_key(SDL_Scancode key, bool shift, Control& out);

}  // namespace keymap
