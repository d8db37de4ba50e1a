// The module player behind the music kit: libxmp rendering the show's XM
// module at a fixed rate, interpolation and stereo mix, the same live and in
// capture. Not thread-safe: exactly one thread (the audio thread live, the
// main thread in capture) calls these.
#pragma once

#include <cstdint>
#include <string>

namespace module_player {

constexpr int sample_rate = 44100;    // frames per second
constexpr int frames_per_tick = 441;  // 44,100 / 100 ticks per second
constexpr int channels = 2;           // interleaved signed 16-bit stereo

bool create();  // the libxmp context
void destroy();

// Loads the file at `path` (already resolved). Refuses anything that does not
// start with the XM signature "Extended Module: ", since libxmp would also
// take dozens of other formats, and a module cut short of what its headers
// promise, which libxmp would play with the rest silent.
// Read as every data file is read: a regular file, at most platform_data_limit.
bool load(const std::string& path);

// True when the last load failed because the file was over the limit.
bool last_load_too_large();

// Starts the module from its first position. Seeds the C library's random
// generator with a fixed value first, so every render is the same, and
// applies the master volume again (libxmp resets it at every start).
bool start();

// 0..63, mapped to libxmp's 0..100 through one table.
void set_volume(uint8_t volume);

// Fills `frames` stereo frames: the module while playing, silence otherwise.
void render(int16_t* out, int frames);

// Frames rendered since the module started.
int64_t frames_played();
// Renders and discards the module up to frame `frame` since its start, so
// that it goes on from there to the sample (a seek: libxmp's own seek lands
// on a row with its channels reset, which sounds otherwise).
void skip_to(int64_t frame);

bool stop();
bool release();

}  // namespace module_player
