// The story scenes' shared run pattern: loading, the frame clock, fades,
// cuts, the background meshes, the draw list and the captions.

#include "scenes/story.h"

#include <cstring>
#include <string>

#include "assets/font.h"
#include "assets/picture.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "engine/math.h"
#include "engine/playback.h"
#include "engine/scene_file.h"
#include "platform/platform.h"
#include "raster/faces.h"
#include "video/video.h"

void story_load(StoryState& state, const char* log_line, const char* file_name, uint16_t sprite_half_size) {
  loader_log(log_line);
  state.scene = load_scene(file_name, sprite_half_size);
  // Copied at once because the next load replaces loaded_palette; 768 bytes are 256 colours of
  // three components.
  std::memcpy(state.scene_palette, loaded_palette, 768);
}

Camera* story_camera(const char* name) {
  // A file may give a mesh or a light the camera's name; the scene would
  // otherwise cut to a record that is not a camera.
  Camera* camera = find_world_object(name)->camera();
  if (!camera) {
    const std::string message = std::string("World object ") + name + " is not a camera";
    fatal_error(message.c_str());
  }
  return camera;
}

Mesh* story_background_mesh(const char* name) {
  Mesh* mesh = find_mesh(name);
  mesh->state |= mesh_drawn_by_scene;
  return mesh;
}

float story_frame(uint32_t ticks, uint32_t duration) {
  // Widening ticks first keeps the product with frame_count from overflowing an integer. A quarter
  // of the way through a 200-frame scene starting at 0 gives frame 50.
  const long double frame =
      static_cast<long double>(ticks) * engine.frame_count / duration + engine.first_frame;
  return static_cast<float>(frame);
}

void show_white_fade(StoryState& state, uint32_t elapsed) {
  // A component of 23 is 40 below white, so halfway through the second it shows 43. An elapsed
  // time beyond ticks_per_second would push the value past its target.
  for (int i = 0; i < 768; ++i)
    state.fade_palette[i] = uint8_t(63 - (63u - state.scene_palette[i]) * elapsed / ticks_per_second);
  wait_vertical_retrace();
  upload_palette(state.fade_palette);
}

void story_fade_step(StoryState& state, uint8_t& pending) {
  // The clock is read once, so the test and the fade use the same tick even if it advances
  // meanwhile.
  const uint32_t ticks = scene_ticks.load();
  if (ticks < ticks_per_second) {
    show_white_fade(state, ticks);
  } else {
    wait_vertical_retrace();
    upload_palette(state.scene_palette);
    pending = 0;
  }
}

void story_fade_step(StoryState& state) { story_fade_step(state, state.fade_pending); }

bool story_cut(CameraCut& cut) {
  // The comparison is strict, so a cut at 500 still waits at exactly 500.0; clearing pending then
  // keeps this cut from overriding a later camera on the following frames.
  if (!cut.pending || !(engine.current_frame > cut.frame)) return false;
  cut.pending = 0;
  set_current_camera(cut.camera);
  return true;
}

void play_story(uint32_t duration, void (*frame_steps)(), void (*draw)()) {
  while (scene_ticks.load() < duration) {
    engine.current_frame = story_frame(scene_ticks.load(), duration);
    if (frame_steps) frame_steps();
    animate_scene();
    // Running ahead to a seek, no later picture is made from this one:
    // its time passes as if it had been shown.
    if (platform_drawing() != Drawing::all) {
      platform_frame_presented();
      continue;
    }
    build_draw_list();
    draw();
  }
  end_segment(duration);
}

void white_out(uint8_t* palette) {
  // 63 is the largest 6-bit component. The palette passed in is overwritten, so a caller who still
  // needs its colours hands over the work copy.
  std::memset(palette, 63, 768);
  wait_vertical_retrace();
  upload_palette(palette);
  clear_frame(screen_pixels);
}

void draw_mesh_direct(const Mesh& mesh) {
  if (!mesh.faces) return;
  for (uint32_t i = mesh.face_count; i-- > 0;)
    if (direct_face_drawn(mesh.faces[i])) draw_face_perspective(mesh.faces[i], 0);
}

void draw_listed_faces(std::initializer_list<FaceRule> rules) {
  for (uint32_t i = engine.draw_count; i-- > 0;) {
    const Face& face = *engine.draw_list[i];
    for (const FaceRule& rule : rules) {
      // A rule for every face still leaves the lights' sprites to a rule of their own.
      if (rule.flags ? !(face.flags & rule.flags) : (face.flags & face_light_sprite) != 0) continue;
      switch (rule.rasteriser) {
        case Rasteriser::textured:
          draw_face_textured(face, 0);
          break;
        case Rasteriser::perspective:
          draw_face_perspective(face, 0);
          break;
        case Rasteriser::perspective_blend:
          draw_face_perspective_blend(face, 0, rule.table);
          break;
        case Rasteriser::shade_blend:
          draw_face_shade_blend(face, 0, rule.table);
          break;
        case Rasteriser::sprite:
          draw_face_sprite(face, frame_buffer);
          break;
      }
      // Leaves the rule loop, not the switch: a face is drawn once at most.
      break;
    }
  }
}

void draw_captions(const Caption* captions, size_t count) {
  const float f = engine.current_frame;
  for (size_t i = 0; i < count; ++i) {
    const Caption& c = captions[i];
    if (!(f > c.after && f < c.before)) continue;
    // With two lines the row field is ignored.
    if (c.line2) {
      draw_text_shadowed(frame_buffer, 20, 160, c.line1, c.colour);
      draw_text_shadowed(frame_buffer, 20, 175, c.line2, c.colour);
    } else {
      draw_text_shadowed(frame_buffer, 20, c.row, c.line1, c.colour);
    }
  }
}
