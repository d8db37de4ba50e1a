// Palettes for the show's pictures: smooth ramps from dark to bright (the
// colour tables blend by nearest-colour search, so many shades of a few hues
// give good transparency, light and shading), index 0 black for text shadows
// and cleared screens, and fixed text colours at the indices the scenes draw
// their captions with. Also the mapping of a true-colour picture onto such a
// palette.
#pragma once

#include <vector>

#include "content/kit/gif_writer.h"
#include "content/kit/texture_kit.h"

// One ramp: `count` shades of a hue, from near black up to near white tinted
// with the hue. Hue in degrees (0 red, 120 green, 240 blue), saturation 0..1
// (0 gives greys).
struct Ramp {
  float hue = 0;
  float saturation = 1;
  int count = 0;
};

// A palette slot whose colour is fixed (a caption colour, say).
struct ReservedColour {
  int index = 0;
  Rgb colour;
};

// The colour of shade t (0 darkest, 1 brightest) of a ramp.
Colour ramp_colour(const Ramp& ramp, float t);

// A 256-colour palette: index 0 black, every reserved index with its colour,
// and the ramps' shades in order, dark to bright, in the free slots from
// index 1 upwards (a ramp runs around a reserved slot). Slots left over are
// black. Throws std::invalid_argument for a reserved index outside 1..255 or
// given twice, or more shades than free slots.
std::vector<Rgb> build_palette(const std::vector<Ramp>& ramps, const std::vector<ReservedColour>& reserved);

// The nearest palette entry to a colour (squared distance in 8-bit
// components, the lowest index on ties).
int nearest_colour(const std::vector<Rgb>& palette, Rgb colour);

// Maps a true-colour picture onto `palette`, nearest colour per pixel; with
// `dither`, a 4 x 4 ordered dither of about one ramp step first. Entries
// listed in `excluded` are never chosen (so a picture keeps clear of its
// text colours).
IndexedPicture quantise(const Image& image, const std::vector<Rgb>& palette, bool dither,
                        const std::vector<int>& excluded = {});

// The palette as the show keeps it: 768 bytes of 6-bit components.
std::vector<uint8_t> six_bit_palette(const std::vector<Rgb>& palette);
