// Keyframe tracks: keys at whole frames, Kochanek-Bartels splines with
// ease in and out between them, evaluated in Hermite form through a cursor
// that only moves forward (the animation is played once, frames growing).

#pragma once

#include <cstdint>
#include <memory>

#include "engine/math.h"

struct Mesh;

struct SplineParams {
  float tension = 0, continuity = 0, bias = 0, ease_to = 0, ease_from = 0;
};

struct Key {
  uint16_t frame;
  float value[4];      // float: v,0,0,0; vector: x,y,z,0; quaternion: x,y,z,w; morph, hide: zeros
  const Mesh* target;  // morph keys: the shape this key stands for
  float tension, continuity, bias, ease_to, ease_from;
  float in_tangent[4];   // used by the segment that ends at this key
  float out_tangent[4];  // used by the segment that starts at this key
};

struct Track {
  int32_t key_count = 0;
  int32_t cursor = 0;      // keys added so far; during playback the key starting the segment
  int32_t last_frame = 0;  // frame of the last key; the loop period of a looping track
  uint16_t loops = 0;
  std::unique_ptr<Key[]> keys;
};

// What a morph track gives: weight x a + (1 - weight) x b.
struct MorphBlend {
  const Mesh* target_a;
  const Mesh* target_b;
  float weight;
};

// Building: init_track, one add per key (at most key_count; further keys are
// ignored), then compute_tangents once.
void init_track(Track& track, int32_t count);
void add_key_float(Track& track, float value, uint16_t frame, const SplineParams& params);
void add_key_vector(Track& track, float x, float y, float z, uint16_t frame, const SplineParams& params);
void add_key_rotation(Track& track, float x, float y, float z, float w, uint16_t frame,
                      const SplineParams& params);
void add_key_morph(Track& track, const Mesh* target, uint16_t frame, const SplineParams& params);
void compute_tangents(Track& track);

// The easing curve of a segment: from = the first key's ease_from, to = the
// second key's ease_to.
float ease(float t, float ease_from, float ease_to);

// Evaluation at a (fractional) frame. A null track, a track without keys and
// a looping track of period 0 leave the output as it was.
void eval_track_float(Track* track, float frame, float& out);
void eval_track_vector(Track* track, float frame, Vector3& out);
void eval_track_quaternion(Track* track, float frame, Quaternion& out);
void eval_track_hide(Track* track, float frame, uint16_t& state);  // toggles bit 1 at each key
void eval_track_morph(Track* track, float frame, MorphBlend& out);
