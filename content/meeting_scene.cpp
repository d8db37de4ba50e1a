/*
 * Defines meeting_scene, which returns a StoryScene initialised from empty braces.
 */
#include "content/story_scenes.h"
StoryScene meeting_scene() { return {}; }
