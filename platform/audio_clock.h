// The position of the sound being heard, in audio frames, worked out from
// the device callbacks: the show's clock follows the music, not the wall.
//
// Each callback says how many frames it rendered and when it started. Until
// the next one, the position runs on at the sample rate from the frames
// rendered before the last callback, less the device latency (the frames
// rendered but still queued in front of the speaker). It never passes the
// frames rendered so far (a late callback stalls it there), never goes back,
// and is 0 until the first callback.
//
// Times are nanoseconds on any monotonic clock. Not thread-safe: the owner
// serialises the callback records and the queries.
#pragma once

#include <cstdint>

class AudioClock {
 public:
  AudioClock(int sample_rate, int64_t latency_frames);

  // A callback that started at `when` rendered `frames` frames.
  void rendered(int64_t frames, int64_t when);

  // The frame being heard at `now`; queries come at non-decreasing times.
  int64_t position(int64_t now);

  // The earliest time at which the running position reaches `frame`, as the
  // last callback predicts it (past the frames rendered, only if the next
  // callbacks come on time). INT64_MIN when position() has already reached
  // it; INT64_MAX before the first callback, when there is no prediction.
  int64_t time_of(int64_t frame) const;

  int64_t frames_rendered() const { return rendered_; }

 private:
  int64_t rate_;
  int64_t latency_;
  int64_t rendered_ = 0;  // frames rendered by all callbacks so far
  bool started_ = false;
  int64_t anchor_frame_ = 0;  // heard at anchor_time_: frames before the last callback - latency
  int64_t anchor_time_ = 0;   // when the last callback started
  int64_t reported_ = 0;      // the last position handed out
};
