// The second act of the story: the villain behind his panel in two short
// shots ("badguy": the second is played later, inside the bridge scene) and
// the tunnel chase ("hitcar"), the one story scene whose lights are drawn,
// as glowing sprites added to the picture through an additive table.
#pragma once

#include <cstdint>

#include "engine/records.h"
#include "scenes/story.h"

// The two shots share one set-up and one palette: the first file's, taken
// before the second file is loaded, so the second shot is shown in it too.
struct BadguyScene {
  StoryState story;           // the first shot's scene, the shared palettes, its fade flag
  Scene* scene2 = nullptr;    // the second shot
  uint8_t fade2_pending = 1;  // the second shot's own opening fade
  Mesh* panel1 = nullptr;     // "panel,prs" of each shot, drawn by the scene
  Mesh* panel2 = nullptr;
};

struct HitcarScene {
  StoryState story;
  CameraCut cuts[2] = {{500}, {545}};  // "Camera02", "Camera03"
  Mesh* floor = nullptr;               // "Floor,prs", drawn by the scene before the tunnel
  Mesh* tunnel = nullptr;              // "Tun,prs"
  uint8_t* add_table = nullptr;        // the "addative table": colours added, saturating
};

extern BadguyScene badguy_scene_state;
extern HitcarScene hitcar_scene_state;

// Half the edge of the chase's light sprites, in scene units.
constexpr uint16_t hitcar_sprite_half_size = 20;

void badguy_setup();
void badguy_run();   // 5.75 s of the first shot; ends white
void badguy_run2();  // 5.75 s of the second shot in the first one's palette; ends white
void badguy_draw();
void badguy_draw2();
void badguy_frame_steps();   // the first shot's fade from white
void badguy_frame_steps2();  // the second shot's, with its own flag
extern const Caption badguy_captions[1];
extern const Caption badguy_captions2[1];

void hitcar_setup();
// 24 s; leaves the draw target mixing sprites through the additive table,
// and ends white.
void hitcar_run();
void hitcar_draw();
void hitcar_frame_steps();  // the fade from white and the two cuts
extern const Caption hitcar_captions[1];
