// The first act: "create" with the logo, "steal" and "meeting".

#include "scenes/first_act.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "assets/font.h"
#include "assets/picture.h"
#include "core/clock.h"
#include "core/memory.h"
#include "engine/playback.h"
#include "engine/scene_file.h"
#include "video/colour_table.h"
#include "video/video.h"

// Prepares and plays three story scenes, each with a set-up that loads it and a run that needs
// that set-up done first. The run makes the scene current and hands play_story a length and the
// callbacks for a frame; as those take no arguments, the meshes, cuts and tables found at set-up
// reach them through these three records. A frame is built in frame_buffer from the back:
// background meshes, then the listed faces, then any captions, and is presented last.
CreateScene create_scene_state;
StealScene steal_scene_state;
MeetingScene meeting_scene_state;

// ---------------------------------------------------------------- create

void create_setup() {
  CreateScene& s = create_scene_state;
  story_load(s.story, "scene - create", "scenes\\creat.3ds");
  loader_log("xtra flat");
  s.side_texture = take_aligned_block();
  load_image("textures\\zephr2.gif", s.side_texture, aligned_block_size, false, nullptr, nullptr);
  // The faces whose normal (the engine's, which points into the mesh) has a
  // z below 0.5 show the side picture: the emblem's front and sides; the
  // back keeps its material.
  Mesh* emblem = find_mesh("Zephra");
  // Only the face's own texture pointer changes, so other faces of the same material are
  // untouched. A z of exactly 0.5 keeps the material.
  for (uint32_t i = 0; i < emblem->face_count; ++i)
    if (emblem->faces[i].normal.z < 0.5f) emblem->faces[i].texture = s.side_texture;
  s.dome = story_background_mesh("objct-prs");
}

void create_draw() {
  clear_frame(frame_buffer);
  draw_mesh_direct(*create_scene_state.dome);
  draw_listed_faces({{render_plain, Rasteriser::textured}, {render_perspective, Rasteriser::perspective}});
  present_frame(frame_buffer);
}

namespace {

// The logo: a second of black, the picture decoded straight into the
// screen under that black palette, two seconds of fade-in, five of hold,
// then white.
void play_logo(uint8_t* fade_palette) {
  clear_frame(screen_pixels);
  std::memset(fade_palette, 0, 768);
  upload_palette(fade_palette);
  // The palette goes to loaded_palette but not to the screen, so the picture stays black until the
  // fade below scales it in.
  load_image("textures\\logo.gif", screen_pixels, size_t(frame_size), false, nullptr, nullptr);

  wait_for_ticks(ticks_per_second);
  // The fade takes scene_ticks as the time since it began, so the second just waited has to be
  // closed off first.
  end_segment(ticks_per_second);

  const uint32_t fade = 2 * ticks_per_second;
  for (uint32_t ticks; (ticks = scene_ticks.load()) < fade;) {
    // Multiplying before dividing matters: an entry of 40 halfway through gives 20, while ticks /
    // fade alone would be 0 for the whole fade.
    for (int i = 0; i < 768; ++i) fade_palette[i] = uint8_t(loaded_palette[i] * ticks / fade);
    wait_vertical_retrace();
    upload_palette(fade_palette);
  }
  end_segment(fade);
  // The loop ends before ticks reaches fade, so no step has shown the full colours; this upload
  // does.
  wait_vertical_retrace();
  upload_palette(loaded_palette);

  wait_for_ticks(5 * ticks_per_second);
  end_segment(5 * ticks_per_second);
  white_out(fade_palette);
}

}  // namespace

void create_run() {
  CreateScene& s = create_scene_state;
  set_current_scene(*s.story.scene);
  upload_palette(s.story.scene_palette);
  play_story(20 * ticks_per_second, nullptr, create_draw);
  play_logo(s.story.fade_palette);
}

// ---------------------------------------------------------------- steal

void steal_setup() {
  StealScene& s = steal_scene_state;
  story_load(s.story, "scene - steal", "scenes\\firsts.3ds");
  loader_log("searching cameras");
  s.cuts[0].camera = story_camera("Camera02");
  s.cuts[1].camera = story_camera("Camera03");
  loader_log("searching objects");
  const char* const background[] = {"Room", "WallsX", "Ceilig,Prs", "Floor"};
  for (int i = 0; i < 4; ++i) s.background[i] = story_background_mesh(background[i]);
  s.altar = find_mesh("pyr-cul");
  loader_log("transparecy table");
  // The blended span driver looks up texel x 256 + pixel under it, which takes 64 KiB on a 64 KiB
  // boundary.
  s.glass_table = take_aligned_block();
  build_weighted_table(0.15f, 0.85f, s.glass_table);
}

namespace {

// One step of the flash: from white back to the scene's palette over a
// second from its start.
void steal_flash_step(StealScene& s) {
  // Read once, so the test and the subtraction agree and the elapsed time passed on stays below a
  // second.
  const uint32_t ticks = scene_ticks.load();
  if (s.flash_start + ticks_per_second > ticks) {
    show_white_fade(s.story, ticks - s.flash_start);
  } else {
    wait_vertical_retrace();
    upload_palette(s.story.scene_palette);
    s.flash_running = 0;
  }
}

}  // namespace

const Caption steal_captions[3] = {
    {story_start, 170, "An Energy Source Lies Within the Gem", nullptr, 111},
    {170, 340, "       The Gem Gives Life,", "        To Good And Evil", 111},
    {340, story_end, "Uh, Seems Like It Is About To Change.", nullptr, 111},
};

void steal_frame_steps() {
  StealScene& s = steal_scene_state;
  if (s.story.fade_pending) story_fade_step(s.story);
  // The cuts come before the flash test, so the flash can start in the very frame that changes the
  // camera. The altar's bit is set by the cut, but steal_draw tests frame 170 by itself: move one
  // and check the other.
  if (story_cut(s.cuts[0])) s.altar->state |= mesh_drawn_by_scene;
  story_cut(s.cuts[1]);
  // The flash starts in the frame of the first cut, timed from the tick
  // count read then.
  if (s.flash_pending && !s.cuts[0].pending) {
    // Cleared so that the flash starts once, though the cut stays done in all later frames.
    s.flash_pending = 0;
    s.flash_running = 1;
    s.flash_start = scene_ticks.load();
  }
  if (s.flash_running) steal_flash_step(s);
}

void steal_draw() {
  StealScene& s = steal_scene_state;
  // No clear: the temple fills the screen.
  for (Mesh* mesh : s.background) draw_mesh_direct(*mesh);
  if (engine.current_frame > 170) draw_mesh_direct(*s.altar);
  // Blended faces mix with the pixels under them, so the temple and altar must already be in
  // frame_buffer.
  draw_listed_faces({{render_spc | render_sp2, Rasteriser::perspective_blend, s.glass_table},
                     {0, Rasteriser::perspective}});
  draw_captions(steal_captions);
  present_frame(frame_buffer);
}

void steal_run() {
  StealScene& s = steal_scene_state;
  set_current_scene(*s.story.scene);  // the palette comes with the fade from white
  play_story(17 * ticks_per_second, steal_frame_steps, steal_draw);
  clear_frame(screen_pixels);
}

// ---------------------------------------------------------------- meeting

int shade_brightening(int level) { return level < 60 ? level / 2 : 11 * (level - 60) + 30; }

void build_shade_table(const uint8_t* palette, uint8_t* table) {
  const auto nearest = std::make_unique<NearestColour>(palette);
  for (int c = 0; c < 256; ++c) {
    const uint8_t* rgb = palette + 3 * c;
    // A row is 256 entries wide but only its first 64 are written, so a level above 63 would read
    // entries not set here.
    for (int level = 0; level < 64; ++level) {
      const int b = shade_brightening(level);
      // The same amount is added to each component and capped at 63: level 40 adds 20, so 30
      // becomes 50 and 50 becomes 63. Level 63 adds 63, which makes every colour white before the
      // nearest match is sought.
      table[c * 256 + level] =
          (*nearest)(std::min(rgb[0] + b, 63), std::min(rgb[1] + b, 63), std::min(rgb[2] + b, 63));
    }
  }
}

void update_cone(Mesh& cone) {
  for (uint32_t i = 0; i < cone.vertex_count; ++i) {
    Vertex& v = cone.vertices[i];
    // Undoes v = 8192 - 256 x file_v: 8064 gives 0.5 and so u = 50, 8192 gives 0 and so u = 0. v
    // itself is left alone, so a second call gives the same result.
    const float file_v = (v.v - 8192.0f) / -256.0f;
    v.u = file_v >= 0.5f ? 50.0f : 0.0f;
  }
}

void meeting_setup() {
  MeetingScene& s = meeting_scene_state;
  story_load(s.story, "scene - meeting", "scenes\\seconds.3ds");
  loader_log("searching cameras");
  s.cuts[0].camera = story_camera("Camera02");
  s.cuts[1].camera = story_camera("Camera03");
  s.cuts[2].camera = story_camera("Camera04");
  loader_log("searching objects");
  const char* const background[] = {"Ceil-prs", "Floot-prs", "WallsX,prs", "Wallsy,prs", "DoorX,prs"};
  Mesh* found[5];
  for (int i = 0; i < 5; ++i) found[i] = story_background_mesh(background[i]);
  // Drawn walls first, then the door, the floor and the ceiling.
  const int order[] = {2, 3, 4, 1, 0};
  // meeting_draw follows this order, so background[0] is found[2], a wall, and the ceiling,
  // found[0], is drawn last over what it overlaps.
  for (int i = 0; i < 5; ++i) s.background[i] = found[order[i]];
  s.cone = find_mesh("cul-spc");
  loader_log("shade table");
  s.shade_table = take_aligned_block();
  // The entries are indices into this palette, the one meeting_run uploads; another palette needs
  // another table.
  build_shade_table(s.story.scene_palette, s.shade_table);
  loader_log("update cone");
  update_cone(*s.cone);
}

void meeting_frame_steps() {
  for (CameraCut& cut : meeting_scene_state.cuts) story_cut(cut);
}

const Caption meeting_captions[4] = {
    {story_start, 219, " The Gem Is Gone, We Are Doomed!", nullptr, 107},
    {221, 282, "   We Have Only One Option Left...", nullptr, 107},
    {283, 345, "           Call Orsk", nullptr, 107},
    {500, story_end, "     I Will Reclaim Our Power.", nullptr, 41},
};

void meeting_draw() {
  MeetingScene& s = meeting_scene_state;
  // Until the view leaves the hall, the hall covers the screen.
  if (engine.current_frame > 370) clear_frame(frame_buffer);
  for (Mesh* mesh : s.background) draw_mesh_direct(*mesh);
  draw_listed_faces({{render_spc, Rasteriser::shade_blend, s.shade_table},
                     {render_plain, Rasteriser::textured},
                     {render_perspective, Rasteriser::perspective}});
  draw_captions(meeting_captions);
  present_frame(frame_buffer);
}

void meeting_run() {
  MeetingScene& s = meeting_scene_state;
  set_current_scene(*s.story.scene);
  // No frame step here fades the palette in, so it has to be up before the first frame.
  upload_palette(s.story.scene_palette);
  play_story(uint32_t(ticks_per_second * 27.8), meeting_frame_steps, meeting_draw);
  white_out(s.story.scene_palette);
}
