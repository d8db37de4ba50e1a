// The pictures of "badguy.3ds", Orsk's return to the villain's lair, all on
// one palette: the villain's steel control room, the Gem's teal light and
// the room flooded with it, Orsk's green tunic and his bronze staff as the
// meeting dressed him, the villain's coat and face as his shots painted
// them, and the two caption colours kept out of every picture.
#pragma once

#include <vector>

#include "content/kit/gif_writer.h"
#include "content/story/console_kit.h"

namespace lair {

constexpr int caption_orsk = 16;
constexpr int caption_villain = 17;

// rtroom.gif: the villain's room atlas as his shots lay it out (the parts in
// villain_pictures.h: wall_part, floor_part, ceiling_part, the desk's parts,
// cradle_part, claw_part).
// rtglow.gif: the top half as his shots' vlglow.gif (gem_part, plot_screen_part,
// burst_part, the lamps, trace_screen_part); below it
// - the wall's bay (squeezed to half its width), the floor's deck plates and
//   the ceiling's coffer flooded with the Gem's light;
inline const AtlasPart flooded_wall_part = atlas_pixels(0, 128, 64, 256);
inline const AtlasPart flooded_floor_part = atlas_pixels(64, 128, 128, 192);
inline const AtlasPart flooded_ceiling_part = atlas_pixels(128, 128, 256, 192);
// - the dais's plate (it tiles: its border makes the joints), and flooded;
inline const AtlasPart dais_part = atlas_pixels(64, 192, 128, 256);
inline const AtlasPart flooded_dais_part = atlas_pixels(208, 192, 256, 240);
// - a dark doorway (its opening black in the middle, a steel frame round it);
inline const AtlasPart doorway_part = atlas_pixels(128, 192, 192, 256);
// - the staff's bronze, the height of the staff along v, u round it.
inline const AtlasPart staff_part = atlas_pixels(192, 192, 208, 256);
// rtcloth.gif and rtskin.gif: the figure kit's layouts, squeezed into halves:
// Orsk's on u 0..0.5, the villain's on u 0.5..1.

// The palette, 8-bit components, index 0 black.
std::vector<Rgb> palette();

// Each 256 x 256 on palette(), the caption colours left out.
IndexedPicture room_picture();   // rtroom.gif
IndexedPicture glow_picture();   // rtglow.gif
IndexedPicture cloth_picture();  // rtcloth.gif
IndexedPicture skin_picture();   // rtskin.gif

}  // namespace lair
