#include "platform/audio_clock.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int64_t ns_per_second = 1'000'000'000;
}

AudioClock::AudioClock(int sample_rate, int64_t latency_frames)
    : rate_(sample_rate), latency_(latency_frames) {}

void AudioClock::rendered(int64_t frames, int64_t when) {
  anchor_frame_ = rendered_ - latency_;
  anchor_time_ = when;
  rendered_ += frames;
  started_ = true;
}

int64_t AudioClock::position(int64_t now) {
  if (!started_) return reported_;
  int64_t elapsed = std::max<int64_t>(0, now - anchor_time_);
  // It runs on until it reaches the frames rendered, and stops there: capping
  // the time rather than the product keeps a stall of any length in range.
  int64_t to_rendered = (rendered_ - anchor_frame_) * ns_per_second / rate_ + 1;
  int64_t estimate = anchor_frame_ + std::min(elapsed, to_rendered) * rate_ / ns_per_second;
  reported_ = std::max(reported_, estimate);
  return reported_;
}

int64_t AudioClock::time_of(int64_t frame) const {
  if (!started_) return std::numeric_limits<int64_t>::max();
  if (frame <= reported_) return std::numeric_limits<int64_t>::min();
  // The first whole nanosecond at which (t - anchor) * rate / 1e9 reaches it.
  int64_t frames_after = std::max<int64_t>(0, frame - anchor_frame_);
  return anchor_time_ + (frames_after * ns_per_second + rate_ - 1) / rate_;
}
