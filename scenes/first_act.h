// The first act of the story: "create" (the world's emblem takes shape,
// then the group's logo), "steal" (the Gem is taken from its temple) and
// "meeting" (the elders despair and call for Orsk).
#pragma once

#include <cstdint>

#include "engine/records.h"
#include "scenes/story.h"

struct CreateScene {
  StoryState story;
  uint8_t* side_texture = nullptr;  // "zephr2.gif", on the emblem's front and sides
  Mesh* dome = nullptr;             // "objct-prs"
};

struct StealScene {
  StoryState story;
  CameraCut cuts[2] = {{170}, {340}};  // "Camera02", "Camera03"
  Mesh* background[4] = {};            // "Room", "WallsX", "Ceilig,Prs", "Floor", drawn in this order
  Mesh* altar = nullptr;               // "pyr-cul": from the list until the first cut, then drawn directly
  uint8_t* glass_table = nullptr;      // 15 % of the drawn colour over 85 % of the one beneath
  uint8_t flash_pending = 1;           // the white flash of the first cut
  uint8_t flash_running = 0;
  uint32_t flash_start = 0;  // scene_ticks read in the frame of the first cut
};

struct MeetingScene {
  StoryState story;
  CameraCut cuts[3] = {{220}, {345}, {500}};  // "Camera02", "Camera03", "Camera04"
  Mesh* background[5] = {};  // "WallsX,prs", "Wallsy,prs", "DoorX,prs", "Floot-prs", "Ceil-prs"
  Mesh* cone = nullptr;      // "cul-spc", the lamp's light
  uint8_t* shade_table = nullptr;
};

extern CreateScene create_scene_state;
extern StealScene steal_scene_state;
extern MeetingScene meeting_scene_state;

void create_setup();
void create_run();  // 20 s of the scene, then 8 s of the logo; ends white
void create_draw();

void steal_setup();
void steal_run();  // 17 s; ends on a cleared screen under the scene's palette
void steal_draw();
// Each frame's steps before animation: the fade from white, the cuts and the
// white flash that starts in the frame of the first cut.
void steal_frame_steps();
extern const Caption steal_captions[3];

void meeting_setup();
void meeting_run();  // 27.8 s; ends white
void meeting_draw();
void meeting_frame_steps();  // the cuts
extern const Caption meeting_captions[4];

// The brightening of the shade table's level l (0..63): l / 2 up to 59, then
// 30, 41, 52, 63.
int shade_brightening(int level);
// table[c x 256 + l] = the colour nearest to c brightened by level l, for
// l = 0..63, searched in `palette`; the other columns are left alone.
void build_shade_table(const uint8_t* palette, uint8_t* table);
// The cone's light level from its mapping: 50 at the lamp end (file v of
// at least 0.5), 0 at the floor end, recovered from the engine's v.
void update_cone(Mesh& cone);
