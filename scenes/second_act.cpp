// The second act: the villain's two shots and the tunnel chase.

#include "scenes/second_act.h"

#include <cstring>

#include "assets/font.h"
#include "core/clock.h"
#include "core/memory.h"
#include "engine/playback.h"
#include "engine/scene_file.h"
#include "video/colour_table.h"
#include "video/video.h"

BadguyScene badguy_scene_state;
HitcarScene hitcar_scene_state;

// ---------------------------------------------------------------- badguy

void badguy_setup() {
  // Order matters twice here: story_load copies the first file's palette before the second load,
  // and panel1 is looked up while the first scene is still the one searched.
  BadguyScene& s = badguy_scene_state;
  story_load(s.story, "scene - badguy", "scenes\\baddy.3ds");
  s.panel1 = story_background_mesh("panel,prs");
  // The lookup searches the scene loaded last: now the second shot.
  s.scene2 = load_scene("scenes\\baddy2.3ds", story_sprite_half_size);
  s.panel2 = story_background_mesh("panel,prs");
}

const Caption badguy_captions[1] = {
    {story_start, story_end, "     The Power Must Remain Mine", nullptr, 68},
};
const Caption badguy_captions2[1] = {
    {story_start, story_end, "      He Will Never Make It", nullptr, 68},
};

void badguy_frame_steps() {
  BadguyScene& s = badguy_scene_state;
  if (s.story.fade_pending) story_fade_step(s.story, s.story.fade_pending);
}

// Both flags drive the same fade over the shared palettes; a separate one is needed because
// story_fade_step clears the flag it is given once the first shot's fade is over.
void badguy_frame_steps2() {
  BadguyScene& s = badguy_scene_state;
  if (s.fade2_pending) story_fade_step(s.story, s.fade2_pending);
}

namespace {

void draw_badguy_shot(const Mesh& panel, const Caption (&captions)[1]) {
  clear_frame(frame_buffer);
  // The panel goes down first, without depth sorting, so the listed faces and then the text land
  // over it.
  draw_mesh_direct(panel);
  // The first matching rule wins, so a face carrying both flags is drawn by the textured filler.
  draw_listed_faces({{render_plain, Rasteriser::textured}, {render_perspective, Rasteriser::perspective}});
  draw_captions(captions);
  present_frame(frame_buffer);
}

}  // namespace

void badguy_draw() { draw_badguy_shot(*badguy_scene_state.panel1, badguy_captions); }

void badguy_draw2() { draw_badguy_shot(*badguy_scene_state.panel2, badguy_captions2); }

void badguy_run() {
  BadguyScene& s = badguy_scene_state;
  set_current_scene(*s.story.scene);  // the palette comes with the fade from white
  play_story(uint32_t(ticks_per_second * 5.75), badguy_frame_steps, badguy_draw);
  // Only the work palette turns white; scene_palette must survive, because the second shot uses
  // it.
  white_out(s.story.fade_palette);
}

void badguy_run2() {
  BadguyScene& s = badguy_scene_state;
  // story.scene is the first shot, so the second is made current from scene2 before play_story
  // reads its frame range.
  set_current_scene(*s.scene2);
  upload_palette(s.story.scene_palette);
  play_story(uint32_t(ticks_per_second * 5.75), badguy_frame_steps2, badguy_draw2);
  white_out(s.story.fade_palette);
}

// ---------------------------------------------------------------- hitcar

void hitcar_setup() {
  HitcarScene& s = hitcar_scene_state;
  story_load(s.story, "scene - hitcar", "scenes\\hitcar.3ds", hitcar_sprite_half_size);
  loader_log("addative table");
  s.add_table = take_aligned_block();
  build_additive_table(s.add_table);  // from loaded_palette: still the scene's
  loader_log("searching cameras");
  s.cuts[0].camera = story_camera("Camera02");
  s.cuts[1].camera = story_camera("Camera03");
  s.tunnel = story_background_mesh("Tun,prs");
  s.floor = story_background_mesh("Floor,prs");
}

const Caption hitcar_captions[1] = {
    {385, 520, "      Oh No, Somebody Is Trying", "            To Stop Me!", 74},
};

void hitcar_frame_steps() {
  HitcarScene& s = hitcar_scene_state;
  if (s.story.fade_pending) story_fade_step(s.story, s.story.fade_pending);
  // Every cut is tested each frame. If a slow frame jumps from 498 to 550, both fire in array
  // order and the second camera stays.
  for (CameraCut& cut : s.cuts) story_cut(cut);
}

void hitcar_draw() {
  HitcarScene& s = hitcar_scene_state;
  clear_frame(frame_buffer);
  // draw_mesh_direct keeps no depth order, so this sequence decides what covers what: the tunnel
  // goes over the floor, the listed faces over both.
  draw_mesh_direct(*s.floor);
  draw_mesh_direct(*s.tunnel);
  // The lights' faces are drawn as their flare, added to what lies beneath.
  draw_listed_faces({{render_perspective, Rasteriser::perspective},
                     {render_plain, Rasteriser::textured},
                     {face_light_sprite, Rasteriser::sprite}});
  draw_captions(hitcar_captions);
  present_frame(frame_buffer);
}

void hitcar_run() {
  HitcarScene& s = hitcar_scene_state;
  set_current_scene(*s.story.scene);
  upload_palette(s.story.scene_palette);
  // The sprite filler mixes through the draw target's table; it stays so.
  set_draw_target(screen_width, screen_height, frame_buffer, s.add_table);
  play_story(24 * ticks_per_second, hitcar_frame_steps, hitcar_draw);
  // This overwrites the scene's own palette with white, so nothing may rely on its colours after
  // the run.
  white_out(s.story.scene_palette);
}
