// "logo.gif": the group's logo, 320 x 200, shown after "create". The show
// decodes it under a black palette and fades its own palette in.
#pragma once

#include "content/kit/gif_writer.h"

IndexedPicture build_logo_picture();
