// Keyframe tracks: the tangents, the easing curve, the forward-only cursor
// (catching up, extrapolating, wrapping a loop), hide and morph tracks, and
// tracks that are empty, short of keys or of zero period.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/records.h"
#include "engine/tracks.h"

namespace {

struct KeySpec {
  uint16_t frame;
  float value;
  SplineParams params{};
};

// A float track with the given keys, tangents computed.
Track float_track(const std::vector<KeySpec>& keys, bool loops = false) {
  Track t;
  t.loops = loops;
  init_track(t, int32_t(keys.size()));
  for (const KeySpec& k : keys) add_key_float(t, k.value, k.frame, k.params);
  compute_tangents(t);
  return t;
}

float eval(Track& t, float frame) {
  float out = -999;
  eval_track_float(&t, frame, out);
  return out;
}

TEST(EngineTracks, EaseCurve) {
  struct Case {
    float t, from, to, want;
  };
  const Case cases[] = {
      {0.25f, 0, 0, 0.25f},            // no easing: t itself
      {0.25f, 1, 1, 0.125f},           // s = 2: a = b = 0.5, k = 1, k / a t^2
      {0.75f, 1, 1, 0.875f},           // the ease-out end of the same
      {1, 0.5f, 0, 1},                 // eased to exactly 1 at the segment's end
      {0.25f, 0.5f, 0, 0.0833333f},    // ease in: (1 / 1.5) / 0.5 x 0.0625
      {0.75f, 0.5f, 0, 0.6666667f},    // past the ease-in: k (2t - a)
      {0.75f, 0, 0.5f, 0.9166667f},    // ease out: 1 - (k / b) (1 - t)^2
      {0.5f, 0.3f, 0.2f, 0.4666667f},  // between the two: k (2t - a), k = 1 / 1.5
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ease(c.t, c.from, c.to), c.want, 1e-6f) << c.t << " " << c.from << " " << c.to;
  }
}

TEST(EngineTracks, InnerKeyTangentsFollowTensionContinuityBias) {
  // Frames 0, 10, 30 (unequal gaps), values 0, 10, 40: D1 = 10, D2 = 30.
  struct Case {
    SplineParams middle;
    float in, out;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 13.333333f, 26.666666f},
      {{0.5f, 0, 0, 0, 0}, 6.6666665f, 13.333333f},  // tension halves both
      {{0, 0.5f, 0, 0, 0}, 20.833334f, 17.5f},
      {{0, -0.5f, 0, 0, 0}, 12.5f, 29.166666f},  // |C| in the gap weights, C itself in the mix
      {{0, 0, 0.5f, 0, 0}, 10, 20},
      {{1, 0, 0, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    Track t = float_track({{0, 0}, {10, 10, c.middle}, {30, 40}});
    EXPECT_NEAR(t.keys[1].in_tangent[0], c.in, 1e-4f);
    EXPECT_NEAR(t.keys[1].out_tangent[0], c.out, 1e-4f);
  }
}

TEST(EngineTracks, EndKeyTangents) {
  // Not looping: first out = (1 - T0)(1.5 (P1 - P0) - r (P2 - P0)), r = 10 / 60;
  // last in = 1.5 (P2 - P1) - r' (P2 - P0), r' = 20 / 60.
  Track open = float_track({{0, 0, {0.5f, 0, 0, 0, 0}}, {10, 10}, {30, 40}});
  EXPECT_NEAR(open.keys[0].out_tangent[0], 0.5f * (15 - 40.0f / 6), 1e-4f);
  EXPECT_NEAR(open.keys[2].in_tangent[0], 45 - 40.0f / 3, 1e-4f);
  EXPECT_EQ(open.keys[0].in_tangent[0], 0);
  EXPECT_EQ(open.keys[2].out_tangent[0], 0);
  EXPECT_EQ(open.last_frame, 30);
  EXPECT_EQ(open.cursor, 0);

  // Looping over 40 frames: key 2 comes before key 0 (gap 20), key 1 after
  // the last key (gap 10); both ends see D1 = -30, D2 = 10.
  Track loop = float_track({{0, 0}, {10, 10}, {20, 30}, {40, 0}}, true);
  for (int k : {0, 3}) {
    EXPECT_NEAR(loop.keys[k].in_tangent[0], -13.333333f, 1e-4f) << k;
    EXPECT_NEAR(loop.keys[k].out_tangent[0], -6.6666665f, 1e-4f) << k;
  }
}

TEST(EngineTracks, TwoKeyRotationHasNoTangentInW) {
  Track t;
  init_track(t, 2);
  add_key_rotation(t, 0, 0, 0, 1, 0, {});
  add_key_rotation(t, 0, 0, 1, 0, 10, {0.5f, 0, 0, 0, 0});
  compute_tangents(t);
  EXPECT_EQ(t.keys[0].out_tangent[2], 1);
  EXPECT_EQ(t.keys[1].in_tangent[2], 0.5f);
  EXPECT_EQ(t.keys[0].out_tangent[3], 0);
  EXPECT_EQ(t.keys[1].in_tangent[3], 0);
  // Halfway the Hermite form with w's tangents zero: h1 = h2 = 0.5.
  Quaternion q{};
  eval_track_quaternion(&t, 5, q);
  EXPECT_FLOAT_EQ(q.w, 0.5f);
  EXPECT_FLOAT_EQ(q.z, 0.5f + 0.125f * 1 - 0.125f * 0.5f);
}

TEST(EngineTracks, TwoKeyVectorMovesAtConstantSpeedThenHolds) {
  Track t;
  init_track(t, 2);
  add_key_vector(t, 0, 0, 0, 10, {});
  add_key_vector(t, 10, -20, 30, 20, {});
  compute_tangents(t);
  for (int f = 10; f <= 30; ++f) {
    Vector3 v{};
    eval_track_vector(&t, float(f), v);
    const float s = f < 20 ? (f - 10) / 10.0f : 1;
    EXPECT_NEAR(v.x, 10 * s, 1e-4f) << f;
    EXPECT_NEAR(v.y, -20 * s, 1e-4f) << f;
    EXPECT_NEAR(v.z, 30 * s, 1e-4f) << f;
  }
}

TEST(EngineTracks, KeyValuesAreHitExactly) {
  // One key: that value everywhere.
  Track one = float_track({{5, 7}});
  for (float f : {0.0f, 5.0f, 100.0f}) EXPECT_EQ(eval(one, f), 7);

  // A middle key, an eased end.
  Track three = float_track({{0, 1}, {10, 5}, {20, -3}});
  eval(three, 5);
  EXPECT_FLOAT_EQ(eval(three, 10), 5);
  Track eased = float_track({{0, 1, {0, 0, 0, 0, 0.5f}}, {10, 4}});
  EXPECT_FLOAT_EQ(eval(eased, 10), 4);
}

TEST(EngineTracks, BeforeTheFirstKeyTheCubicIsExtrapolated) {
  Track t = float_track({{10, 0}, {20, 10}});
  EXPECT_NEAR(eval(t, 5), -5, 1e-4f);
}

TEST(EngineTracks, CursorCatchesUpOneKeyPerCall) {
  Track t = float_track({{0, 0}, {10, 10}, {20, 30}, {30, 40}});
  EXPECT_EQ(eval(t, 0), 0);
  // Frame 30 straight after 0: the cursor only reaches key 1, so the segment
  // from key 1 to key 2 is extrapolated at t = 2 (h1 5, h2 -4, h3 2, h4 4).
  const float extrapolated = eval(t, 30);
  EXPECT_EQ(t.cursor, 1);
  const float want = 5 * 10.0f - 4 * 30.0f + 2 * t.keys[1].out_tangent[0] + 4 * t.keys[2].in_tangent[0];
  EXPECT_NEAR(extrapolated, want, 1e-3f);
  EXPECT_GT(std::abs(extrapolated - 40), 1);
  EXPECT_EQ(eval(t, 30), 40);
  EXPECT_EQ(t.cursor, 2);
}

TEST(EngineTracks, LoopWrapsTheFrameAndRestartsTheCursor) {
  const std::vector<KeySpec> keys = {{0, 0}, {40, 10}, {60, 50}, {100, 0}};
  Track fresh = float_track(keys, true);
  eval(fresh, 45);
  const float at_50 = eval(fresh, 50);

  Track t = float_track(keys, true);
  eval(t, 70);
  eval(t, 70);
  ASSERT_EQ(t.cursor, 2);
  // 250 wraps to 50; key 2 (frame 60) lies past it, so the cursor restarts at
  // key 0 and then steps to key 1.
  EXPECT_FLOAT_EQ(eval(t, 250), at_50);
  EXPECT_EQ(t.cursor, 1);
}

TEST(EngineTracks, TracksThatCannotBeEvaluatedLeaveTheOutputAlone) {
  Track empty;
  init_track(empty, 0);
  compute_tangents(empty);
  Track never_built;  // no keys array at all
  never_built.key_count = 3;
  Track zero_period = float_track({{0, 1}, {0, 2}}, true);
  for (Track* t : {static_cast<Track*>(nullptr), &empty, &never_built, &zero_period}) {
    float f = 42;
    eval_track_float(t, 5, f);
    EXPECT_EQ(f, 42);
    Vector3 v{1, 2, 3};
    eval_track_vector(t, 5, v);
    EXPECT_EQ(v.z, 3);
    MorphBlend m{nullptr, nullptr, 0.25f};
    eval_track_morph(t, 5, m);
    EXPECT_EQ(m.weight, 0.25f);
    uint16_t state = 0x15;
    eval_track_hide(t, 5, state);
    EXPECT_EQ(state, 0x15);
  }
}

TEST(EngineTracks, ShortTracksPlayTheKeysTheyWereGiven) {
  // Made for five keys, given two: a two-key track, nothing read past them.
  Track t;
  init_track(t, 5);
  add_key_float(t, 0, 0, {});
  add_key_float(t, 10, 10, {});
  compute_tangents(t);
  EXPECT_EQ(t.key_count, 2);
  EXPECT_EQ(t.last_frame, 10);
  EXPECT_NEAR(eval(t, 5), 5, 1e-4f);
  EXPECT_EQ(eval(t, 20), 10);

  // Given more than it was made for: the extra keys are dropped.
  Track full;
  init_track(full, 1);
  add_key_float(full, 3, 0, {});
  add_key_float(full, 9, 10, {});
  compute_tangents(full);
  EXPECT_EQ(full.key_count, 1);
  EXPECT_EQ(eval(full, 10), 3);
}

TEST(EngineTracks, KeysSharingAFrameGiveFiniteValues) {
  Track t = float_track({{0, 0}, {10, 5}, {10, 8}, {20, 10}});
  for (float f : {0.0f, 10.0f, 10.0f, 10.0f, 15.0f, 20.0f, 20.0f})
    EXPECT_TRUE(std::isfinite(eval(t, f))) << f;
  // An inner key with both gaps zero, and ends whose neighbours share a frame.
  Track stacked = float_track({{0, 0}, {10, 5}, {10, 8}, {10, 9}, {20, 10}});
  for (float f : {0.0f, 10.0f, 12.0f, 14.0f, 16.0f, 20.0f}) EXPECT_TRUE(std::isfinite(eval(stacked, f))) << f;
  Track same = float_track({{0, 0}, {0, 1}, {0, 2}});
  for (float f : {0.0f, 0.0f, 0.0f, 1.0f}) EXPECT_TRUE(std::isfinite(eval(same, f))) << f;
}

Track hide_track(const std::vector<uint16_t>& frames, bool loops) {
  // As the reader files them: frames only, no tangents.
  Track t;
  t.loops = loops;
  init_track(t, int32_t(frames.size()));
  for (uint16_t f : frames) add_key_morph(t, nullptr, f, {});
  t.last_frame = frames.back();
  t.cursor = 0;
  return t;
}

TEST(EngineTracks, HideTrackTogglesOnlyItsBit) {
  Track t = hide_track({10, 20}, false);
  uint16_t state = mesh_dummy | mesh_has_morph | mesh_drawn_by_scene;
  for (int f = 0; f <= 40; ++f) {
    eval_track_hide(&t, float(f), state);
    const bool hidden = f >= 10 && f < 20;
    EXPECT_EQ(state, (hidden ? mesh_hidden_by_track : 0) | mesh_dummy | mesh_has_morph | mesh_drawn_by_scene)
        << f;
  }
}

TEST(EngineTracks, LoopingHideTrackPlaysEveryRound) {
  // Keys at 10, 20 and 30 over a period of 30: each round is visible until
  // its frame 10, hidden to 20, visible to 30; the last key is passed when the
  // frame wraps (frame 30 of the round = frame 0 of the next) and the restart
  // on the call after toggles back, so every round starts alike.
  Track t = hide_track({10, 20, 30}, true);
  uint16_t state = 0;
  std::vector<int> hidden;
  for (int f = 0; f < 90; ++f) {
    eval_track_hide(&t, float(f), state);
    if (state & mesh_hidden_by_track) hidden.push_back(f);
  }
  std::vector<int> want;
  for (int round = 0; round < 3; ++round) {
    for (int f = 10; f < 20; ++f) want.push_back(round * 30 + f);
    if (round > 0) want.push_back(round * 30);  // the wrap frame, until the restart
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(hidden, want);
}

TEST(EngineTracks, MorphBlendsNeighbouringTargets) {
  Mesh a{}, b{}, c{};
  Track t;
  init_track(t, 3);
  add_key_morph(t, &a, 0, {});
  add_key_morph(t, &b, 10, {});
  add_key_morph(t, &c, 30, {});
  compute_tangents(t);
  struct Step {
    float frame;
    const Mesh* a;
    const Mesh* b;
    float weight;
  };
  const Step steps[] = {
      {0, &a, &b, 1},     {5, &a, &b, 0.5f},                   // half A, half B, no easing
      {10, &a, &b, 0},                                         // B alone
      {20, &b, &c, 0.5f}, {30, &b, &c, 0},   {40, &b, &c, 0},  // at and past the last key: C alone
  };
  for (const Step& s : steps) {
    MorphBlend m{};
    eval_track_morph(&t, s.frame, m);
    EXPECT_EQ(m.target_a, s.a) << s.frame;
    EXPECT_EQ(m.target_b, s.b) << s.frame;
    EXPECT_FLOAT_EQ(m.weight, s.weight) << s.frame;
  }

  Track single;
  init_track(single, 1);
  add_key_morph(single, &c, 4, {});
  compute_tangents(single);
  MorphBlend m{};
  eval_track_morph(&single, 0, m);
  EXPECT_EQ(m.target_a, &c);
  EXPECT_EQ(m.target_b, &c);
  EXPECT_EQ(m.weight, 0);
}

}  // namespace
