// Track cursors only move forward, as the show plays each scene once: a
// benchmark that plays a scene round and round puts them back at its start.
#pragma once

#include "engine/records.h"

inline void rewind_tracks(Scene& scene) {
  for (SceneNode* n = scene.nodes; n; n = n->next) {
    if (!n->tracks) continue;
    for (Track* t : {n->tracks->position, n->tracks->rotation, n->tracks->scale, n->tracks->hide,
                     n->tracks->morph, n->tracks->roll, n->tracks->fov})
      if (t) t->cursor = 0;
  }
}
