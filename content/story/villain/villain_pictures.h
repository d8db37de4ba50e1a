// The pictures of the villain's two shots ("baddy.3ds" and "baddy2.3ds"),
// shared by both files and all on one palette: cold steel for his control
// room, teal for the Gem and its light, crimson for him and his warnings,
// green and amber for his instruments, and the caption colour kept out of
// every picture.
#pragma once

#include <vector>

#include "content/kit/gif_writer.h"
#include "content/kit/texture_kit.h"
#include "content/story/console_kit.h"

namespace villain {

constexpr int caption_colour = 68;  // both shots' captions

// vlroom.gif, the room and its furniture:
// - the wall's bay, floor (bottom) to ceiling (top), two cabinets wide;
inline const AtlasPart wall_part = atlas_pixels(0, 0, 128, 128);
// - the console desk: the apron a visitor sees, the control deck the
//   operator sees (his edge at the bottom), the kick panel, an end and the lip;
inline const AtlasPart apron_part = atlas_pixels(128, 0, 256, 40);
inline const AtlasPart deck_part = atlas_pixels(128, 40, 256, 88);
inline const AtlasPart kick_part = atlas_pixels(128, 88, 256, 112);
inline const AtlasPart end_part = atlas_pixels(128, 112, 192, 128);
inline const AtlasPart lip_part = atlas_pixels(192, 112, 256, 128);
// - the floor's deck plates; the ceiling's coffer with its light strip;
inline const AtlasPart floor_part = atlas_pixels(0, 128, 128, 256);
inline const AtlasPart ceiling_part = atlas_pixels(128, 128, 256, 192);
// - the cradle's gunmetal (v up the pedestal) and its claws (v up a claw).
inline const AtlasPart cradle_part = atlas_pixels(128, 192, 192, 256);
inline const AtlasPart claw_part = atlas_pixels(192, 192, 256, 256);

// vlglow.gif, everything that shines:
// - the Gem's facets (make_gem's mapping squeezed into this part);
inline const AtlasPart gem_part = atlas_pixels(0, 0, 128, 128);
// - the big screen behind him: Zephra's emblem in his cross-hairs, its
//   power draining away;
inline const AtlasPart plot_screen_part = atlas_pixels(128, 0, 256, 96);
// - the burst of the Gem's light (bright in the middle), four lamps (red,
//   amber, green, cyan) and a small screen of traces;
inline const AtlasPart burst_part = atlas_pixels(128, 96, 160, 128);
inline const AtlasPart red_lamp_part = atlas_pixels(160, 96, 176, 112);
inline const AtlasPart amber_lamp_part = atlas_pixels(176, 96, 192, 112);
inline const AtlasPart green_lamp_part = atlas_pixels(160, 112, 176, 128);
inline const AtlasPart cyan_lamp_part = atlas_pixels(176, 112, 192, 128);
inline const AtlasPart trace_screen_part = atlas_pixels(192, 96, 256, 128);
// - the screen that watches the bridge: the chasm, the rope bridge and a
//   small figure with a staff half way across, in a target's brackets.
inline const AtlasPart bridge_screen_part = atlas_pixels(0, 128, 256, 256);

// The palette, 8-bit components, index 0 black.
std::vector<Rgb> palette();

// Each 256 x 256 on palette(), the caption colour left out.
IndexedPicture room_picture();  // vlroom.gif
IndexedPicture glow_picture();  // vlglow.gif
IndexedPicture coat_picture();  // vlcoat.gif: the figure kit's cloth layout
IndexedPicture skin_picture();  // vlskin.gif: the figure kit's skin layout, for the gaunt head

// The same four pictures in true colour, before they are put on palette():
// for scenes set in his lair that paint them onto a palette of their own.
Image room_atlas();
Image glow_atlas();
Image coat_image();
Image face_image();

// How his control room is dressed, in the villain's shots and in the return.
ControlRoomStyle room_style();

}  // namespace villain
