// The picture loader: GIF (one image, a global colour table, no extensions,
// not interlaced) and, for files that do not start with "GIF", 16- and
// 256-colour PCX. Pixels go to the caller's buffer as palette indices, row
// after row; the colours go to loaded_palette as 6-bit components.
//
// Every failure is fatal: "Unable to load file : NAME" when the file cannot
// be opened, "PIX internal error, file : NAME" for anything it cannot decode,
// including a file that is cut short, a code stream that never ends or a
// picture larger than the buffer it is loaded into. Nothing is ever read or
// written outside the file's bytes or the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/video.h"

// Each load leaves the picture's palette in loaded_palette (video/video.h):
// 256 triples of 0..63; entries the file does not define are 0.

// Loads a picture into `destination` (`destination_size` bytes). With no
// destination a GIF only delivers its palette and size. With `upload` the
// palette also goes to the DAC. `width_out` and `height_out` may be null.
void load_image(const char* file_name, uint8_t* destination, size_t destination_size, bool upload,
                int32_t* width_out, int32_t* height_out);

// The same decoder on a file already in memory; `file_name` names it in
// messages. The fuzz targets and the tests feed it directly.
void load_image_from_memory(const char* file_name, const uint8_t* data, size_t size, uint8_t* destination,
                            size_t destination_size, bool upload, int32_t* width_out, int32_t* height_out);

// Loads a picture of at most 65,536 pixels through a scratch buffer and
// writes it to `destination` in a pixel format: 1 palette indices, 2 16-bit
// 5-6-5, 3 bytes b, g, r, 4 bytes b, g, r, 0; any other format writes
// nothing. `destination_size` is checked against what the format writes.
void load_texture_image(const char* file_name, uint8_t* destination, size_t destination_size, bool upload,
                        int32_t pixel_format);
