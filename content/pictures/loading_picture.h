// textures\loading.gif: the loader screen's background. A night sky over the
// hills of Zephra with the show's title, and a dark panel over columns
// 30..300, rows 46..172 where the eight log lines stand in colour 28 over
// their black shadows.
#pragma once

#include "content/kit/gif_writer.h"

constexpr int loader_text_colour = 28;

IndexedPicture build_loading_picture();
