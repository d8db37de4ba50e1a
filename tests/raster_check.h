// The polygon routines' check scene, loaded the way the show loads a story
// scene (files in a data directory, textures in aligned blocks) and drawn
// the way a story scene draws: the draw list far to near, each face through
// the entry point its flags choose. Used by the regression test and by the
// frame benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "content/samples/raster_scene.h"
#include "engine/records.h"

class RasterCheck {
 public:
  // Writes the scene and its textures into a fresh data directory, loads it,
  // builds its tables and makes it the engine's current scene at frame 0.
  RasterCheck();
  ~RasterCheck();
  RasterCheck(const RasterCheck&) = delete;
  RasterCheck& operator=(const RasterCheck&) = delete;

  // The next frame of the scene: current_frame + 1 (frame 0 first), each
  // frame animated in turn, as the show plays it.
  void animate(float frame);
  // Lists and draws the animated frame into pixels().
  void draw();
  // Every track back to its first key, to play the scene again from frame 0.
  void rewind();

  const uint8_t* pixels() const { return frame_.data(); }
  const uint8_t* palette() const { return palette_.data(); }
  const RasterCheckScene& content() const { return content_; }
  uint32_t faces_listed() const { return faces_listed_; }

 private:
  RasterCheckScene content_;
  std::filesystem::path dir_;
  std::string old_dir_;
  Scene* scene_ = nullptr;
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> palette_;
  uint8_t* mix_table_ = nullptr;    // the glass: 50 % over 50 %
  uint8_t* shade_table_ = nullptr;  // the beam: pixel brightened by the shade
  uint8_t* flare_table_ = nullptr;  // the lamp: additive
  uint32_t faces_listed_ = 0;
};

// FNV-1a over the 64,000 bytes of a frame.
uint64_t frame_hash(const uint8_t* pixels);

// The frame through its palette as a PNG (for looking at).
bool write_frame_png(const std::string& path, const uint8_t* pixels, const uint8_t* palette);
