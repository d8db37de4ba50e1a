// The third act of the story: Orsk at the bridge over the chasm, played in
// two ranges of its animation with the villain's second shot between them,
// and his return to the lair, where he takes the Gem back.
#pragma once

#include <cstdint>

#include "engine/records.h"
#include "scenes/story.h"

struct BridgeScene {
  StoryState story;                    // one fade flag, set again for the second range
  CameraCut cuts[2] = {{250}, {590}};  // "Camera02" in the first range, "Camera04" in the second
  Camera* camera03 = nullptr;          // where the second range starts
  Mesh* background[3] = {};            // "Ground,prs", "Cliff2,prs", "Cliff1,prs", drawn in this order
};

struct ReturnScene {
  StoryState story;
  CameraCut cuts[3] = {{90}, {270}, {340}};  // "Camera02", "Camera03", "Camera04"
  Mesh* background[3] = {};                  // "Room,prs", "Floor,prs", "Ramp,prs", drawn in this order
  Mesh* holder = nullptr;                    // "Holder,prs": must exist, drawn from the list
};

extern BridgeScene bridge_scene_state;
extern ReturnScene return_scene_state;

// The first range: frames first_frame .. first_frame + 385 over 15 s.
constexpr float bridge_first_range = 385;
// The second range: frames 445 .. last_frame over 10 s, from Camera03.
constexpr uint16_t bridge_second_start = 445;

void bridge_setup();
// 15 s of the first range, the villain's second shot, 10 s of the second
// range; ends on a cleared screen (no white-out).
void bridge_run();
void bridge_draw();
// Each range's steps: the fade from white and its own cut (the first
// range's at 250 never fires in the second, even when the first was skipped).
void bridge_frame_steps();
void bridge_frame_steps2();
// The second range's start: the fade again, the scene current again, its
// frames 445 .. last_frame, Camera03.
void bridge_start_second_range();
extern const Caption bridge_captions[2];

void return_setup();
void return_run();  // 29 s; ends white
void return_draw();
void return_frame_steps();  // the fade from white and the three cuts
extern const Caption return_captions[4];
