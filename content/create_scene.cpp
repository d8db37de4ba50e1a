/*
 * Hands back a default-initialised scene and a default-initialised picture, nothing more.
 */
#include "content/story_scenes.h"

StoryScene create_scene() { return {}; }
IndexedPicture build_logo_picture() { return {}; }
