// The show's state at the music's start, kept and put back.

#include "show/kept_state.h"

#include <cstring>
#include <vector>

#include "engine/records.h"
#include "scenes/coaster.h"
#include "scenes/end_messages.h"
#include "scenes/first_act.h"
#include "scenes/random.h"
#include "scenes/second_act.h"
#include "scenes/shadows.h"
#include "scenes/third_act.h"
#include "scenes/wobbler.h"
#include "video/video.h"

namespace {

// The values the runs change outside the scenes' records.
struct Kept {
  CreateScene create;
  StealScene steal;
  MeetingScene meeting;
  BadguyScene badguy;
  HitcarScene hitcar;
  BridgeScene bridge;
  ReturnScene return_scene;
  // These two share their names with the globals they copy; inside the struct that is no clash,
  // and kept.coaster is always the copy.
  StoryState coaster;
  StoryState shadows;
  uint8_t second_is_higher;
  uint8_t wobble_fade_pending;
  float wobble_time, wobble_time2;
  uint32_t random_state;
  uint32_t end_message_index, end_message_x, end_message_y;
  // Only the pointer is kept, not the text it points to.
  const char* end_message;
  // Of the ride's path and camera track only the cursors are kept, not the tracks themselves.
  int32_t path_cursor, camera_cursor;
  float ride_time;
  Matrix camera_matrix;
  Vector3 camera_eye;
  DrawTarget draw_target;
  // Empty until keep_show_state fills them, then frame_size bytes each.
  std::vector<uint8_t> frame, back, screen;
};
// The one kept copy: keeping again overwrites it, while restoring only reads it, so the show can
// start again any number of times.
Kept kept;

// Every scene the show plays; a scene named twice is kept once.
std::vector<Scene*> show_scenes() {
  // Built afresh at each call from the live scene pointers, so the setups must have filled them in
  // before the first call.
  std::vector<Scene*> scenes;
  for (Scene* s :
       {create_scene_state.story.scene, steal_scene_state.story.scene, meeting_scene_state.story.scene,
        badguy_scene_state.story.scene, badguy_scene_state.scene2, hitcar_scene_state.story.scene,
        bridge_scene_state.story.scene, return_scene_state.story.scene, coaster.scene, shadows.scene}) {
    // A linear search is enough for a list this short. If coaster.scene and shadows.scene were the
    // same pointer, the second would find the first and be dropped, so its arena is kept and
    // restored once.
    bool seen = false;
    for (Scene* t : scenes) seen = seen || t == s;
    // A null pointer is left out because both callers dereference what they get.
    if (s && !seen) scenes.push_back(s);
  }
  return scenes;
}

// assign also sets the vector's length, which restore_show_state later uses as its copy length.
void copy_bytes(std::vector<uint8_t>& to, const uint8_t* from) { to.assign(from, from + frame_size); }

}  // namespace

void keep_show_state() {
  for (Scene* s : show_scenes()) s->arena.keep();
  kept.create = create_scene_state;
  kept.steal = steal_scene_state;
  kept.meeting = meeting_scene_state;
  kept.badguy = badguy_scene_state;
  kept.hitcar = hitcar_scene_state;
  kept.bridge = bridge_scene_state;
  kept.return_scene = return_scene_state;
  kept.coaster = coaster;
  kept.shadows = shadows;
  kept.second_is_higher = second_is_higher;
  kept.wobble_fade_pending = wobble_fade_pending;
  kept.wobble_time = wobble_time;
  kept.wobble_time2 = wobble_time2;
  kept.random_state = random_state;
  kept.end_message_index = end_message_index;
  kept.end_message_x = end_message_x;
  kept.end_message_y = end_message_y;
  kept.end_message = end_message;
  kept.path_cursor = coaster_path.cursor;
  kept.camera_cursor = coaster_camera_track.cursor;
  kept.ride_time = ride_time;
  kept.camera_matrix = camera_matrix;
  kept.camera_eye = camera_eye;
  kept.draw_target = draw_target;
  copy_bytes(kept.frame, frame_buffer);
  copy_bytes(kept.back, back_buffer);
  copy_bytes(kept.screen, screen_pixels);
}

void restore_show_state() {
  // This runs while the live states are still those the runs left, so it reaches the arenas that
  // were kept only as long as the runs leave the scene pointers as they were.
  for (Scene* s : show_scenes()) s->arena.restore();
  create_scene_state = kept.create;
  steal_scene_state = kept.steal;
  meeting_scene_state = kept.meeting;
  badguy_scene_state = kept.badguy;
  hitcar_scene_state = kept.hitcar;
  bridge_scene_state = kept.bridge;
  return_scene_state = kept.return_scene;
  coaster = kept.coaster;
  shadows = kept.shadows;
  second_is_higher = kept.second_is_higher;
  wobble_fade_pending = kept.wobble_fade_pending;
  wobble_time = kept.wobble_time;
  wobble_time2 = kept.wobble_time2;
  random_state = kept.random_state;
  end_message_index = kept.end_message_index;
  end_message_x = kept.end_message_x;
  end_message_y = kept.end_message_y;
  end_message = kept.end_message;
  coaster_path.cursor = kept.path_cursor;
  coaster_camera_track.cursor = kept.camera_cursor;
  ride_time = kept.ride_time;
  camera_matrix = kept.camera_matrix;
  camera_eye = kept.camera_eye;
  draw_target = kept.draw_target;
  // The lengths come from the kept vectors, so keep_show_state must have run first for the buffers
  // to be put back.
  std::memcpy(frame_buffer, kept.frame.data(), kept.frame.size());
  std::memcpy(back_buffer, kept.back.data(), kept.back.size());
  std::memcpy(screen_pixels, kept.screen.data(), kept.screen.size());
  // The palette is not among the kept values: show_main uploads 768 zero bytes just before it
  // keeps the state, and the same is done here.
  const uint8_t black[768] = {};  // the palette the music starts under
  upload_palette(black);
}
