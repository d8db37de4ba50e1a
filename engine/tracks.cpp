// Keyframe tracks: building, Kochanek-Bartels tangents and the cursor-driven
// Hermite evaluation that every moving thing of a scene goes through.
//
// Nothing here reads a key outside the array: a track holds key_count keys,
// compute_tangents shortens key_count to the keys actually added, and every
// evaluation keeps the cursor inside 0 .. key_count - 1 (hide tracks: up to
// key_count, "all keys passed").

#include "engine/tracks.h"

#include <cmath>
#include <cstring>

#include "engine/records.h"

namespace {

// Writes key `cursor` (the next free one) with its frame, value and spline
// parameters, zero tangents. Keys beyond key_count are dropped.
void add_key(Track& track, const float (&value)[4], const Mesh* target, uint16_t frame,
             const SplineParams& params) {
  if (!track.keys || track.cursor < 0 || track.cursor >= track.key_count) return;
  Key& key = track.keys[track.cursor++];
  key = Key{};
  key.frame = frame;
  std::memcpy(key.value, value, sizeof key.value);
  key.target = target;
  key.tension = params.tension;
  key.continuity = params.continuity;
  key.bias = params.bias;
  key.ease_to = params.ease_to;
  key.ease_from = params.ease_from;
}

// The Kochanek-Bartels tangents of key i between keys p and q, with the
// frame gaps d_in (p to i) and d_out (i to q).
void tcb(Key* keys, int p, int i, int q, float d_in, float d_out) {
  Key& key = keys[i];
  const float sum = 0.5f * (d_in + d_out);
  // Keys sharing one frame would divide by zero: weigh both sides alike.
  float a_in = sum != 0 ? d_in / sum : 1.0f;
  float a_out = sum != 0 ? d_out / sum : 1.0f;
  const float c = std::fabs(key.continuity);
  a_in = a_in + c - c * a_in;
  a_out = a_out + c - c * a_out;
  const float k = 0.5f * (1 - key.tension);
  const float C = key.continuity, B = key.bias;
  for (int j = 0; j < 4; ++j) {
    const float d1 = key.value[j] - keys[p].value[j];
    const float d2 = keys[q].value[j] - key.value[j];
    key.in_tangent[j] = a_in * k * ((1 - C) * (1 + B) * d1 + (1 + C) * (1 - B) * d2);
    key.out_tangent[j] = a_out * k * ((1 + C) * (1 + B) * d1 + (1 - C) * (1 - B) * d2);
  }
}

// The share of a frame gap: keys sharing their frames give 0.
float ratio(float num, float den) { return den != 0 ? num / den : 0.0f; }

// Keeps the cursor on a key a segment can start from.
void clamp_cursor(Track& track) {
  if (track.cursor < 0) track.cursor = 0;
  if (track.cursor > track.key_count - 1) track.cursor = track.key_count - 1;
}

// The loop wrap: the frame brought into one period, the cursor back to the
// first key when it stands past the wrapped frame. False for a zero period,
// which cannot be wrapped into (the output is then left alone).
bool wrap_loop(Track& track, float& f) {
  if (!track.loops) return true;
  if (track.last_frame == 0) return false;
  const float period = float(track.last_frame);
  f = f - std::trunc(f / period) * period;
  if (float(track.keys[track.cursor].frame) > f) track.cursor = 0;
  return true;
}

// Steps 1 to 4 of every evaluation: a usable track, the loop wrap and at most
// one key forward. False when the output is to be left as it is.
bool advance(Track* track, float& f) {
  if (!track || !track->keys || track->key_count <= 0) return false;
  clamp_cursor(*track);
  if (track->key_count == 1) return true;
  if (!wrap_loop(*track, f)) return false;
  if (track->cursor < track->key_count - 1 && float(track->keys[track->cursor + 1].frame) < f) {
    ++track->cursor;
  }
  return true;
}

// Where f lies on the segment from key c to key c + 1 (0 at c, 1 at c + 1; a
// segment of zero length counts as reached).
float segment_t(const Track& track, float f) {
  const float f_c = track.keys[track.cursor].frame;
  const float f_d = track.keys[track.cursor + 1].frame;
  return f_d != f_c ? (f - f_c) / (f_d - f_c) : 1.0f;
}

// The value of a float, vector or quaternion track: `count` components.
void eval_components(Track* track, float f, float* out, int count) {
  if (!advance(track, f)) return;
  const Key& c = track->keys[track->cursor];
  if (track->key_count == 1 || track->cursor == track->key_count - 1) {
    for (int j = 0; j < count; ++j) out[j] = c.value[j];
    return;
  }
  const Key& d = track->keys[track->cursor + 1];
  const float s = ease(segment_t(*track, f), c.ease_from, d.ease_to);
  const float s2 = s * s, s3 = s2 * s;
  const float h1 = 2 * s3 - 3 * s2 + 1;
  const float h2 = -2 * s3 + 3 * s2;
  const float h3 = s3 - 2 * s2 + s;
  const float h4 = s3 - s2;
  for (int j = 0; j < count; ++j) {
    out[j] = h1 * c.value[j] + h2 * d.value[j] + h3 * c.out_tangent[j] + h4 * d.in_tangent[j];
  }
}

}  // namespace

void init_track(Track& track, int32_t count) {
  if (count < 0) count = 0;
  track.keys = std::make_unique<Key[]>(size_t(count));
  track.key_count = count;
  track.cursor = 0;
  track.last_frame = 0;
}

void add_key_float(Track& track, float value, uint16_t frame, const SplineParams& params) {
  add_key(track, {value, 0, 0, 0}, nullptr, frame, params);
}

void add_key_vector(Track& track, float x, float y, float z, uint16_t frame, const SplineParams& params) {
  add_key(track, {x, y, z, 0}, nullptr, frame, params);
}

void add_key_rotation(Track& track, float x, float y, float z, float w, uint16_t frame,
                      const SplineParams& params) {
  add_key(track, {x, y, z, w}, nullptr, frame, params);
}

void add_key_morph(Track& track, const Mesh* target, uint16_t frame, const SplineParams& params) {
  add_key(track, {0, 0, 0, 0}, target, frame, params);
}

void compute_tangents(Track& track) {
  // A track given fewer keys than it was made for plays the keys it has.
  if (!track.keys) track.cursor = 0;
  if (track.cursor >= 0 && track.cursor < track.key_count) track.key_count = track.cursor;
  const int n = track.key_count;
  Key* k = track.keys.get();
  track.last_frame = n > 0 ? k[n - 1].frame : 0;
  track.cursor = 0;

  if (n >= 3) {
    for (int i = 1; i <= n - 2; ++i) {
      tcb(k, i - 1, i, i + 1, float(k[i].frame - k[i - 1].frame), float(k[i + 1].frame - k[i].frame));
    }
    const float f0 = k[0].frame, f1 = k[1].frame;
    const float f_last = k[n - 1].frame, f_prev = k[n - 2].frame;
    if (track.loops) {
      // The loop joins the last key to the first: key n - 2 comes before key
      // 0, key 1 after the last one.
      const float period = float(track.last_frame);
      tcb(k, n - 2, 0, 1, f0 - f_prev + period, f1 - f0);
      tcb(k, n - 2, n - 1, 1, f_last - f_prev, f1 - f_last + period);
    } else {
      const float r = ratio(f1 - f0, 2 * (float(k[2].frame) - f0));
      const float r_end = ratio(f_last - f_prev, 2 * (f_last - float(k[n - 3].frame)));
      for (int j = 0; j < 4; ++j) {
        k[0].out_tangent[j] = (1 - k[0].tension) *
                              (1.5f * (k[1].value[j] - k[0].value[j]) - r * (k[2].value[j] - k[0].value[j]));
        k[n - 1].in_tangent[j] = (1 - k[n - 1].tension) * (1.5f * (k[n - 1].value[j] - k[n - 2].value[j]) -
                                                           r_end * (k[n - 1].value[j] - k[n - 3].value[j]));
      }
    }
  } else if (n == 2) {
    // x, y, z only: a two-key rotation keeps w's tangents at zero.
    for (int j = 0; j < 3; ++j) {
      const float d = k[1].value[j] - k[0].value[j];
      k[0].out_tangent[j] = (1 - k[0].tension) * d;
      k[1].in_tangent[j] = (1 - k[1].tension) * d;
    }
  }
}

float ease(float t, float ease_from, float ease_to) {
  float a = ease_from, b = ease_to;
  const float s = a + b;
  if (s == 0) return t;
  if (s > 1) {
    a = a / s;
    b = b / s;
  }
  const float k = 1 / (2 - a - b);
  if (a > 0 && t < a) return k / a * t * t;
  if (b == 0 || t < 1 - b) return k * (2 * t - a);
  return 1 - k / b * (1 - t) * (1 - t);
}

void eval_track_float(Track* track, float frame, float& out) { eval_components(track, frame, &out, 1); }

void eval_track_vector(Track* track, float frame, Vector3& out) {
  float v[3] = {out.x, out.y, out.z};
  eval_components(track, frame, v, 3);
  out = Vector3{v[0], v[1], v[2]};
}

void eval_track_quaternion(Track* track, float frame, Quaternion& out) {
  float v[4] = {out.x, out.y, out.z, out.w};
  eval_components(track, frame, v, 4);
  out = Quaternion{v[0], v[1], v[2], v[3]};
}

// A hide track toggles the hidden-by-track bit at each key it passes, one key
// per call. A looping one works on the frame wrapped into its period, so
// every round passes its keys at their own frames:
// - a key is passed when the wrapped frame has reached it, or when the
//   wrapped frame has fallen back below the key passed before it (the round
//   ended first; this is how the key at the period's end, whose frame the
//   wrapped frame never reaches, is passed);
// - once all keys are passed, the wrapped frame is compared with the last
//   key's frame: the first call whose wrapped frame lies before it (the first
//   call of the next round) restarts the track at key 0 and toggles the bit
//   once more.
// A hide track gets no tangents, so nothing shortens it: keys it was made for
// but never given stand at frame 0.
void eval_track_hide(Track* track, float frame, uint16_t& state) {
  if (!track || !track->keys || track->key_count <= 0) return;
  const int n = track->key_count;
  if (track->cursor < 0) track->cursor = 0;
  if (track->cursor > n) track->cursor = n;
  const Key* keys = track->keys.get();
  if (!track->loops) {
    if (track->cursor < n && float(keys[track->cursor].frame) <= frame) {
      ++track->cursor;
      state ^= mesh_hidden_by_track;
    }
    return;
  }
  if (track->last_frame == 0) return;
  const float period = float(track->last_frame);
  const float f = frame - std::trunc(frame / period) * period;
  const int c = track->cursor;
  if (c >= n) {
    if (f < float(keys[n - 1].frame)) {
      track->cursor = 0;
      state ^= mesh_hidden_by_track;
    }
    return;
  }
  if (float(keys[c].frame) <= f || (c > 0 && f < float(keys[c - 1].frame))) {
    ++track->cursor;
    state ^= mesh_hidden_by_track;
  }
}

void eval_track_morph(Track* track, float frame, MorphBlend& out) {
  float f = frame;
  if (!advance(track, f)) return;
  const int c = track->cursor;
  const Key* keys = track->keys.get();
  if (c == track->key_count - 1) {
    // At or past the last key: its target alone.
    out.target_a = keys[c > 0 ? c - 1 : c].target;
    out.target_b = keys[c].target;
    out.weight = 0;
    return;
  }
  out.target_a = keys[c].target;
  out.target_b = keys[c + 1].target;
  out.weight = 1 - segment_t(*track, f);
}
