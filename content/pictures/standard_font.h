// The show's text face, textures\standard.aft: a proportional bitmap font of
// 8 x 10 cells, one bit per pixel, drawn for 1x legibility on the 320 x 200
// screen. Capitals and digits stand 7 rows high (rows 0..6, baseline row 6),
// lower case 5 (rows 2..6), descenders reach rows 7 and 8.
//
// The ".aft" layout: bytes W, H, B; then the glyphs of codes 0..127, each H
// rows of W pixels, packed 8 / B pixels a byte with the first pixel in the
// lowest bits; then 128 advance widths. The show draws each glyph's first
// width columns and advances width + 2 (the space one less).
#pragma once

#include <cstdint>
#include <vector>

constexpr int standard_font_cell_width = 8;
constexpr int standard_font_cell_height = 10;
// The space's width as the file gives it; it advances (4 - 1) + 2 = 5.
constexpr int standard_font_space_width = 4;

// The bytes of textures\standard.aft.
std::vector<uint8_t> build_standard_font();

// Reading a font file built above back: glyph `code`'s advance width as the
// file gives it, and whether its pixel (column, row) is inked. Codes 0..127.
int font_glyph_width(const std::vector<uint8_t>& file, int code);
bool font_glyph_ink(const std::vector<uint8_t>& file, int code, int column, int row);
