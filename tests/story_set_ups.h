// The story scenes' set-ups in the show's order, on the data directory
// already set and a show screen already up: for the tools and benchmarks
// that play every story scene.
#pragma once

#include "scenes/first_act.h"
#include "scenes/second_act.h"
#include "scenes/third_act.h"

inline void set_up_story_scenes() {
  create_setup();
  steal_setup();
  meeting_setup();
  badguy_setup();
  hitcar_setup();
  bridge_setup();
  return_setup();
}
