// What every story scene shares: loading a scene file under the loader
// screen with its cameras and background meshes, playing it frame by frame
// on the tick clock (the whole animation spread over the segment, whatever
// the frame rate), the fade from white that opens a scene and the white that
// ends one, camera cuts that happen once, the background meshes drawn face
// by face ahead of the depth-sorted list, and the captions over the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/math.h"
#include "engine/playback.h"
#include "engine/records.h"

// Half the edge of a light's sprite in every story scene, in scene units.
constexpr uint16_t story_sprite_half_size = 10;

// A scene's own copy of the palette it is shown with (the palette of its last
// texture, taken right after loading) and its fade state. The once-flags are
// never reset: each run is played once.
struct StoryState {
  Scene* scene = nullptr;
  uint8_t scene_palette[768] = {};  // 6-bit components
  uint8_t fade_palette[768] = {};   // the fades' work palette
  uint8_t fade_pending = 1;         // until the opening fade from white is over
};

// A change of camera once the animation passes `frame`.
struct CameraCut {
  float frame;
  Camera* camera = nullptr;
  uint8_t pending = 1;
};

// A caption shown while after < current_frame < before (both ends excluded):
// one line at `row` (170 unless said), or two at rows 160 and 175, from
// column 20.
struct Caption {
  float after;
  float before;
  const char* line1;
  const char* line2;  // null for a one-line caption
  uint8_t colour;
  int16_t row = 170;  // a one-line caption's row
};
// For windows open at one end.
constexpr float story_start = -1e30f;
constexpr float story_end = 1e30f;

// ---------------------------------------------------------------- set-up

// Logs `log_line`, loads the scene file (its lights' sprites
// `sprite_half_size` either side) and keeps its palette.
void story_load(StoryState& state, const char* log_line, const char* file_name,
                uint16_t sprite_half_size = story_sprite_half_size);
// The camera of the object named `name`; fatal when the scene has no such
// object, or when the object of that name is not a camera.
Camera* story_camera(const char* name);
// The mesh named `name`, marked as drawn by the scene (still animated, left
// off the draw list); fatal when there is none.
Mesh* story_background_mesh(const char* name);

// ---------------------------------------------------------------- run

// The animation frame for `ticks` into a segment of `duration` ticks: the
// current scene's frame range spread evenly over the segment, worked in
// extended precision and rounded to a float.
float story_frame(uint32_t ticks, uint32_t duration);

// One step of the opening fade from white while `state.fade_pending`: the
// palette a fraction scene_ticks / ticks_per_second of the way from white to
// the scene's, uploaded at the retrace; after the first second, the scene's
// own palette and the fade is over.
void story_fade_step(StoryState& state);
// The same with a once-flag of the caller's: a second shot that shares the
// state's palettes but fades in on its own.
void story_fade_step(StoryState& state, uint8_t& pending);

// The palette `elapsed` ticks (less than a second) into a second's fade
// from white to the scene's palette, into fade_palette and shown at the
// retrace: the opening fade and the steal flash.
void show_white_fade(StoryState& state, uint32_t elapsed);

// Cuts to the camera once the animation is past the cut's frame; true in the
// frame it happens, false before and ever after.
bool story_cut(CameraCut& cut);

// Plays the current scene for `duration` ticks: while scene_ticks < duration,
// the frame number, the scene's own per-frame steps (may be null), animation,
// the draw list and the scene's draw routine; then the segment ends, its
// overshoot carried into the next.
void play_story(uint32_t duration, void (*frame_steps)(), void (*draw)());

// Every entry of `palette` white, uploaded at the retrace, then the screen
// cleared: index 0 now shows white, and the next scene fades in from it.
void white_out(uint8_t* palette);

// ---------------------------------------------------------------- drawing

// Draws the mesh's faces that have a vertex in front of the near plane and
// face the camera, last face first, perspective-correct, with no depth order.
void draw_mesh_direct(const Mesh& mesh);
// Whether draw_mesh_direct paints the face: a corner in front of the near
// plane, facing the camera (by the sum of its corners), and not wholly off
// the picture.
inline bool direct_face_drawn(const Face& face) {
  const Vector3& a = face.vert0->camera_position;
  const Vector3& b = face.vert1->camera_position;
  const Vector3& c = face.vert2->camera_position;
  const Vector3 sum{a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z};
  const bool in_front = a.z > near_plane || b.z > near_plane || c.z > near_plane;
  return in_front && vec_dot(sum, face.camera_normal) > 0 && !face_off_picture(face);
}

// Which routine draws a listed face: the first rule one of whose flags the
// face carries (flags 0: every face but the lights'); faces no rule takes are
// skipped. A light's face (face_light_sprite) is drawn only by a scene whose
// rules ask for its sprite, mixed through the draw target's table.
enum class Rasteriser : uint8_t { textured, perspective, perspective_blend, shade_blend, sprite };
struct FaceRule {
  uint8_t flags;
  Rasteriser rasteriser;
  const uint8_t* table = nullptr;  // the blend's mix table or the shade table
};
// The draw list, far to near (from its last entry to its first).
void draw_listed_faces(std::initializer_list<FaceRule> rules);

// The captions whose window holds the current frame, into frame_buffer.
void draw_captions(const Caption* captions, size_t count);
template <size_t N>
void draw_captions(const Caption (&captions)[N]) {
  draw_captions(captions, N);
}
