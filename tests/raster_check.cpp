/*
 * Sets up enough of the engine to play one scene off screen. The constructor writes the scene to
 * disk, loads it back and points the engine's global screen, palette, scene and draw target at
 * this object. After that, animate() comes before draw(), which rebuilds the draw list and paints
 * it into the frame buffer. Because that state is global, the object built last is the one drawn.
 */
#include "tests/raster_check.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "assets/picture.h"
#include "core/memory.h"
#include "engine/playback.h"
#include "engine/scene_file.h"
#include "platform/capture_output.h"
#include "platform/platform.h"
#include "raster/faces.h"
#include "video/colour_table.h"
#include "video/video.h"

namespace {

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path.string());
  // The file is closed before the count is checked, so a short write does not leak the handle.
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (written != bytes.size()) throw std::runtime_error("cannot write " + path.string());
}

// The aligned blocks of every check scene come from one buffer.
void aligned_blocks_ready() {
  // The flag outlives any one RasterCheck: a later one takes further blocks without initialising
  // the buffer again.
  static bool ready = false;
  if (!ready) init_aligned_buffer();
  ready = true;
}

}  // namespace

// palette_ copies from content_, so content_ must stay declared first in the class.
RasterCheck::RasterCheck() : content_(raster_check_scene()), frame_(320 * 200), palette_(content_.palette) {
  char name[] = "/tmp/zds_raster_check_XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("cannot make a data directory");
  dir_ = name;
  std::filesystem::create_directory(dir_ / "scenes");
  std::filesystem::create_directory(dir_ / "textures");
  write_file(dir_ / "scenes" / "rastest.3ds", content_.scene.bytes);
  for (const NamedPicture& t : content_.textures) write_file(dir_ / "textures" / t.file, t.bytes);

  screen_width = 320;
  screen_height = 200;
  // Midway between columns 0 and 319; the row centre likewise lies between 0 and 199.
  centre_x = 159.5f;
  centre_y = 99.5f;
  bytes_per_pixel = 1;
  old_dir_ = platform_data_dir();
  platform_set_data_dir(dir_.string());
  aligned_blocks_ready();
  scene_ = load_scene("scenes\\rastest.3ds", raster_sprite_half_size);

  mix_table_ = take_aligned_block();
  shade_table_ = take_aligned_block();
  flare_table_ = take_aligned_block();
  std::copy(palette_.begin(), palette_.end(), loaded_palette);
  build_average_table(mix_table_);
  build_additive_table(flare_table_);
  // Entry (pixel, shade): the pixel's colour brightened by half the shade.
  NearestColour nearest(palette_.data());
  for (int c = 0; c < 256; ++c)
    for (int l = 0; l < 256; ++l) {
      const int b = l / 2;
      // With shade 50, b is 25 and a component of 20 becomes 45; with shade 100 it would be 70 and
      // is held at 63.
      shade_table_[c * 256 + l] =
          nearest(std::min(palette_[size_t(3 * c)] + b, 63), std::min(palette_[size_t(3 * c + 1)] + b, 63),
                  std::min(palette_[size_t(3 * c + 2)] + b, 63));
    }

  set_current_scene(*scene_);
  alloc_draw_list();
  set_draw_target(320, 200, frame_.data(), flare_table_);
}

RasterCheck::~RasterCheck() {
  platform_set_data_dir(old_dir_);
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void RasterCheck::animate(float frame) {
  engine.current_frame = frame;
  animate_scene();
}

void RasterCheck::draw() {
  build_draw_list();
  // Blended faces read the pixels beneath them, so leftovers of the previous frame would change
  // the result.
  std::fill(frame_.begin(), frame_.end(), 0);
  // Far to near; the first flag that matches chooses the entry point.
  for (uint32_t i = engine.draw_count; i-- > 0;) {
    // A count of 3 visits entries 2, 1, 0; a count of 0 visits none.
    const Face& face = *engine.draw_list[i];
    if (face.flags & face_light_sprite)
      draw_face_sprite(face, frame_.data());
    else if (face.flags & render_spc)
      draw_face_shade_blend(face, 0, shade_table_);
    else if (face.flags & render_sp2)
      draw_face_perspective_blend(face, 0, mix_table_);
    else if (face.flags & render_perspective)
      draw_face_perspective(face, 0);
    else if (face.flags & render_plain)
      draw_face_textured(face, 0);
  }
  // Counts listed faces, including those whose flags match no branch above.
  faces_listed_ = engine.draw_count;
}

void RasterCheck::rewind() {
  for (SceneNode* n = scene_->nodes; n; n = n->next) {
    if (!n->tracks) continue;
    for (Track* t : {n->tracks->position, n->tracks->rotation, n->tracks->scale, n->tracks->hide,
                     n->tracks->morph, n->tracks->roll, n->tracks->fov})
      if (t) t->cursor = 0;
  }
}

uint64_t frame_hash(const uint8_t* pixels) {
  uint64_t h = 14695981039346656037ull;
  // The xor comes before the multiply, which wraps modulo 2^64; swapping them changes every stored
  // hash.
  for (size_t i = 0; i < 320 * 200; ++i) h = (h ^ pixels[i]) * 1099511628211ull;
  return h;
}

bool write_frame_png(const std::string& path, const uint8_t* pixels, const uint8_t* palette) {
  std::vector<uint8_t> rgb(320 * 200 * 3);
  expand_to_rgb(pixels, palette, 320, 200, rgb.data());
  return write_png_rgb(path, rgb.data(), 320, 200);
}
