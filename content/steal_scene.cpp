/*
 * Defines a scene function whose StoryScene holds only its default values.
 */
#include "content/story_scenes.h"
StoryScene steal_scene() { return {}; }
