// A video made in pieces at once: the show is the same at every run, so
// each piece is the capture itself started at its first tick.
#pragma once

#include <string>

#include "platform/capture.h"

// Whether a capture can be made in pieces: a video, and nothing else the
// pieces would each write but the sound track, and no keys but a close
// (a key before a piece's start would not reach it).
bool capture_pieces_fit(const CaptureSettings& settings);

// The pieces the video is made in for `jobs` processes: 1 when it does
// not fit, fewer for a short capture.
int capture_pieces_count(const CaptureSettings& settings, int jobs);
// Makes settings' video in `jobs` pieces, each by its own zds-capture
// (`self`), the sound by one more; joins them without encoding again.
// False with the reason.
bool capture_video_in_pieces(const std::string& self, const CaptureSettings& settings,
                             const std::string& keys, int jobs, std::string& error);
