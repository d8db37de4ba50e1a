// The picture loader on any bytes: it loads them or ends in the fatal error,
// and never reads outside the input or writes outside the picture buffer.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "assets/picture.h"
#include "tests/fuzz/fuzz_fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  catch_fatal_exits();
  // The largest buffer the show loads into: one 64 KiB block.
  constexpr size_t room = 65536;
  std::unique_ptr<uint8_t[]> picture(new uint8_t[room]);
  int32_t width = 0, height = 0;
  try {
    load_image_from_memory("fuzz.gif", data, size, picture.get(), room, true, &width, &height);
  } catch (const FuzzFatalExit&) {
  }
  try {
    load_image_from_memory("fuzz.gif", data, size, nullptr, 0, false, &width, &height);
  } catch (const FuzzFatalExit&) {
  }
  return 0;
}
