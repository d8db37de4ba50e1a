// Colour mixing on an 8-bit palette: 256 x 256 tables, entry (s, d) at
// s x 256 + d giving the palette index for colour s drawn over colour d,
// built once at set-up by a nearest-colour search in loaded_palette.
// Tables live in 64 KiB-aligned blocks, so a lookup replaces the low 16 bits
// of the table's address.
#pragma once

#include <cstdint>

using ColourTable = uint8_t*;  // 65,536 bytes

// The nearest palette entry to a colour of 6-bit components: the smallest
// sum of absolute differences, the lowest index among equals. One entry is
// searched at a time, in order: the yardstick the fast search must match.
uint8_t nearest_colour_exhaustive(const uint8_t* palette, int red, int green, int blue);

// The same answers, fast: all 256 distances at once, and each target colour
// remembered once found. Bound to one palette (copied when made).
class NearestColour {
 public:
  explicit NearestColour(const uint8_t* palette);
  uint8_t operator()(int red, int green, int blue);

 private:
  // Sixteen entries a vector: 16 vectors of each component.
  using Lanes = uint8_t __attribute__((vector_size(16)));
  uint8_t palette_[768];
  bool has_high_bits_;
  Lanes red_[16], green_[16], blue_[16];
  uint16_t known_[64 * 64 * 64];  // 0x100 + index once found, 0 before
};

// Symmetric: the nearest colour to the two colours added, each component
// saturating at 63.
void build_additive_table(ColourTable table);
// Symmetric: the nearest colour to the two colours' mean, rounded down.
void build_average_table(ColourTable table);
// a weighs the drawn colour s, b the colour d underneath (not symmetric).
void build_weighted_table(float a, float b, ColourTable table);

// destination[p] := table[source[p] x 256 + destination[p]] over one frame
// (frame_size bytes); the three blocks do not overlap.
void blend_frame(uint8_t* destination, const uint8_t* source, const uint8_t* table);
