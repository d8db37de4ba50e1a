// The third act: the bridge around the villain's second shot, and the
// return to the lair.

#include "scenes/third_act.h"

#include "assets/font.h"
#include "core/clock.h"
#include "engine/playback.h"
#include "engine/scene_file.h"
#include "scenes/second_act.h"
#include "video/video.h"

// Sets up and plays two story scenes. Each set-up loads a scene file and stores the cameras and
// meshes it looks up in a global state, which the run, step and draw functions then read, so the
// set-up has to come before the run. In each frame play_story calls the steps first, for the fade
// and the cuts, and the draw routine after the animation.
BridgeScene bridge_scene_state;
ReturnScene return_scene_state;

// ---------------------------------------------------------------- bridge

void bridge_setup() {
  BridgeScene& s = bridge_scene_state;
  story_load(s.story, "scene - bridge", "scenes\\bridge.3ds");
  loader_log("searching cameras");
  s.cuts[0].camera = story_camera("Camera02");
  // Kept apart from the cuts because the start of the second range sets it directly, without
  // waiting for a frame number.
  s.camera03 = story_camera("Camera03");
  s.cuts[1].camera = story_camera("Camera04");
  // Looked up ground, near cliff, far cliff (a file missing both cliffs is
  // refused for the near one); drawn the ground first, then the far cliff,
  // then the near one over both.
  Mesh* const ground = story_background_mesh("Ground,prs");
  Mesh* const near_cliff = story_background_mesh("Cliff1,prs");
  Mesh* const far_cliff = story_background_mesh("Cliff2,prs");
  s.background[0] = ground;
  s.background[1] = far_cliff;
  s.background[2] = near_cliff;
}

const Caption bridge_captions[2] = {
    {story_start, 250, " My Destiny Lies Beyond This Bridge,", "        The Gem Enlightens.", 108},
    {bridge_second_start, 590, "        I Must Reach The Gem", nullptr, 108},
};

void bridge_frame_steps() {
  BridgeScene& s = bridge_scene_state;
  if (s.story.fade_pending) story_fade_step(s.story);
  story_cut(s.cuts[0]);
}

void bridge_frame_steps2() {
  BridgeScene& s = bridge_scene_state;
  if (s.story.fade_pending) story_fade_step(s.story);
  story_cut(s.cuts[1]);
}

void bridge_draw() {
  BridgeScene& s = bridge_scene_state;
  clear_frame(frame_buffer);
  // These meshes get no depth sorting, so the array's order decides which covers which, and the
  // listed faces are painted over them.
  for (Mesh* mesh : s.background) draw_mesh_direct(*mesh);
  draw_listed_faces({{render_plain, Rasteriser::textured}, {render_perspective, Rasteriser::perspective}});
  draw_captions(bridge_captions);
  present_frame(frame_buffer);
}

void bridge_start_second_range() {
  BridgeScene& s = bridge_scene_state;
  s.story.fade_pending = 1;
  set_current_scene(*s.story.scene);
  // engine.last_frame must be the bridge's own here, so the scene is made current before the range
  // is worked out.
  set_frame_range(bridge_second_start, float(engine.last_frame - bridge_second_start));
  set_current_camera(s.camera03);
}

void bridge_run() {
  BridgeScene& s = bridge_scene_state;
  set_current_scene(*s.story.scene);
  upload_palette(s.story.scene_palette);
  // The second argument is a length, not an end frame: halfway through the 15 seconds the
  // animation stands at first_frame + 192.5.
  set_frame_range(engine.first_frame, bridge_first_range);
  play_story(15 * ticks_per_second, bridge_frame_steps, bridge_draw);

  badguy_run2();  // ends in white

  bridge_start_second_range();
  play_story(10 * ticks_per_second, bridge_frame_steps2, bridge_draw);
  clear_frame(screen_pixels);
}

// ---------------------------------------------------------------- return

void return_setup() {
  ReturnScene& s = return_scene_state;
  story_load(s.story, "scene - return", "scenes\\badguy.3ds");
  loader_log("searching cameras");
  s.cuts[0].camera = story_camera("Camera02");
  s.cuts[1].camera = story_camera("Camera03");
  s.cuts[2].camera = story_camera("Camera04");
  loader_log("searching objects");
  const char* const background[] = {"Room,prs", "Floor,prs", "Ramp,prs"};
  for (int i = 0; i < 3; ++i) s.background[i] = story_background_mesh(background[i]);
  s.holder = find_mesh("Holder,prs");
}

const Caption return_captions[4] = {
    {240, 335, "    The Gem, I Have Found It!", nullptr, 16},
    {345, 390, "    It Is Ours Once Again...", nullptr, 16},
    {400, 435, "    Hand Over The Gem, Orsk!", nullptr, 17, 160},
    {440, story_end, "             Never!", nullptr, 16},
};

void return_frame_steps() {
  ReturnScene& s = return_scene_state;
  if (s.story.fade_pending) story_fade_step(s.story);
  // The cuts are tried in rising frame order, so when one step passes several the latest camera
  // stays: going from frame 80 to 300 sets Camera02, then Camera03.
  for (CameraCut& cut : s.cuts) story_cut(cut);
}

void return_draw() {
  ReturnScene& s = return_scene_state;
  clear_frame(frame_buffer);
  for (Mesh* mesh : s.background) draw_mesh_direct(*mesh);
  draw_listed_faces({{render_plain, Rasteriser::textured}, {render_perspective, Rasteriser::perspective}});
  draw_captions(return_captions);
  present_frame(frame_buffer);
}

void return_run() {
  ReturnScene& s = return_scene_state;
  set_current_scene(*s.story.scene);
  upload_palette(s.story.scene_palette);
  play_story(29 * ticks_per_second, return_frame_steps, return_draw);
  // This overwrites the scene's own palette with white, and the fade flag is not set again, so a
  // second run would need the set-up's palette and the flag restored.
  white_out(s.story.scene_palette);
}
