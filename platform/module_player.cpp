// libxmp playing the show's module. Rate, interpolation and stereo mix are
// fixed here, once, so the live show and its capture sound the same.

#include "platform/module_player.h"

#include "platform/platform.h"

#ifdef __EMSCRIPTEN__
// Built for WebAssembly, xmp.h includes this inside its extern "C", where
// the C++ parts of it cannot go: included first, it is skipped there.
#include <emscripten.h>
#endif
#include <xmp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace module_player {
namespace {

constexpr char xm_signature[] = "Extended Module: ";
constexpr unsigned random_seed = 1997;  // libxmp's random waveforms draw on rand()
constexpr int stereo_mix = 70;          // percent of full separation
constexpr int interpolation = XMP_INTERP_LINEAR;

struct State {
  xmp_context context = nullptr;
  bool loaded = false;
  bool playing = false;
  bool too_large = false;  // why the last load failed, when it did
  std::atomic<uint8_t> volume{32};
  int applied_volume = -1;
  int64_t frames_played = 0;
};
State state;

// The kit's master volume 0..63 onto libxmp's module volume 0..100.
constexpr std::array<uint8_t, 64> volume_table = [] {
  std::array<uint8_t, 64> t{};
  for (int v = 0; v < 64; ++v) t[v] = uint8_t((v * 100 + 31) / 63);
  return t;
}();

void apply_volume() {
  int wanted = volume_table[state.volume.load() & 63];
  if (wanted == state.applied_volume) return;
  xmp_set_player(state.context, XMP_PLAYER_VOLUME, wanted);
  state.applied_volume = wanted;
}

uint32_t u16_at(const std::vector<uint8_t>& b, uint64_t at) { return uint32_t(b[at] | b[at + 1] << 8); }
uint32_t u32_at(const std::vector<uint8_t>& b, uint64_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// True when the module holds everything its headers promise: every pattern,
// every instrument and all of their sample data. libxmp plays a module cut
// short as if the rest were silence; the kit refused it, and so does this.
bool whole_xm(const std::vector<uint8_t>& b) {
  const uint64_t size = b.size();
  auto fits = [&](uint64_t at, uint64_t count) { return at <= size && count <= size - at; };
  if (!fits(0, 80)) return false;
  const uint32_t patterns = u16_at(b, 70), instruments = u16_at(b, 72);
  uint64_t at = 60 + uint64_t(u32_at(b, 60));
  for (uint32_t p = 0; p < patterns; ++p) {
    if (!fits(at, 9)) return false;
    const uint32_t header = u32_at(b, at);
    if (header < 9) return false;
    at += header + uint64_t(u16_at(b, at + 7));
  }
  for (uint32_t i = 0; i < instruments; ++i) {
    if (!fits(at, 29)) return false;
    const uint32_t header = u32_at(b, at), samples = u16_at(b, at + 27);
    if (header < 29) return false;
    if (samples == 0) {
      at += header;
      continue;
    }
    if (!fits(at, 33)) return false;
    const uint32_t sample_header = u32_at(b, at + 29);
    if (sample_header < 4) return false;
    uint64_t data = 0;
    at += header;
    for (uint32_t n = 0; n < samples; ++n, at += sample_header) {
      if (!fits(at, 4)) return false;
      data += u32_at(b, at);
    }
    at += data;
  }
  return at <= size;
}

// libxmp's own words for why it refused a module.
std::string player_error_text(int code) {
  switch (code) {
    case XMP_ERROR_FORMAT:
      return "unrecognised format";
    case XMP_ERROR_LOAD:
      return "error loading the module";
    case XMP_ERROR_DEPACK:
      return "error unpacking the module";
    case XMP_ERROR_SYSTEM:
      return std::strerror(errno);
    case XMP_ERROR_INVALID:
      return "invalid parameter";
    default:
      return "internal error " + std::to_string(code);
  }
}

}  // namespace

bool create() {
  if (state.context) return true;
  state.context = xmp_create_context();
  return state.context != nullptr;
}

void destroy() {
  if (!state.context) return;
  if (state.playing) stop();
  if (state.loaded) release();
  xmp_free_context(state.context);
  state.context = nullptr;
}

bool load(const std::string& path) {
  state.too_large = false;
  if (!state.context || state.loaded) return false;
  // The module is a data file like the others: a regular file, within the limit.
  std::vector<uint8_t> bytes;
  const DataRead read = platform_read_file(path, bytes);
  state.too_large = read == DataRead::too_large;
  size_t sig = sizeof xm_signature - 1;
  if (read != DataRead::ok) return false;
  if (bytes.size() < sig || std::memcmp(bytes.data(), xm_signature, sig) != 0) {
    platform_note_data_problem(path, bytes.empty() ? "is empty" : "is not an XM module");
    return false;
  }
  if (!whole_xm(bytes)) {
    platform_note_data_problem(
        path, "is cut short at byte " + std::to_string(bytes.size()) + " (its headers promise more)");
    return false;
  }
  const int loaded = xmp_load_module_from_memory(state.context, bytes.data(), long(bytes.size()));
  if (loaded != 0) {
    platform_note_data_problem(path, "is refused by the player: " + player_error_text(-loaded));
    return false;
  }
  state.loaded = true;
  return true;
}

bool last_load_too_large() { return state.too_large; }

bool start() {
  if (!state.loaded || state.playing) return false;
  std::srand(random_seed);
  if (xmp_start_player(state.context, sample_rate, 0) != 0) return false;
  xmp_set_player(state.context, XMP_PLAYER_INTERP, interpolation);
  xmp_set_player(state.context, XMP_PLAYER_MIX, stereo_mix);
  state.applied_volume = -1;  // libxmp has just reset it
  apply_volume();
  state.playing = true;
  state.frames_played = 0;
  return true;
}

void set_volume(uint8_t volume) { state.volume.store(volume > 63 ? 63 : volume); }

void render(int16_t* out, int frames) {
  if (!state.playing) {
    std::memset(out, 0, size_t(frames) * channels * sizeof(int16_t));
    return;
  }
  apply_volume();
  state.frames_played += frames;
  // loop = 0: the module loops for ever, as the kit played it.
  if (xmp_play_buffer(state.context, out, frames * channels * int(sizeof(int16_t)), 0) != 0)
    std::memset(out, 0, size_t(frames) * channels * sizeof(int16_t));
}

int64_t frames_played() { return state.frames_played; }

void skip_to(int64_t frame) {
  int16_t scratch[frames_per_tick * channels * 10];
  while (state.playing && state.frames_played < frame) {
    const int64_t left = frame - state.frames_played;
    render(scratch, int(std::min<int64_t>(left, frames_per_tick * 10)));
  }
}

bool stop() {
  if (!state.playing) return false;
  xmp_end_player(state.context);
  state.playing = false;
  return true;
}

bool release() {
  if (!state.loaded || state.playing) return false;
  xmp_release_module(state.context);
  state.loaded = false;
  return true;
}

}  // namespace module_player

// Both machines' kits load through the module player, so both ask it.
bool kit_module_too_large() { return module_player::last_load_too_large(); }
