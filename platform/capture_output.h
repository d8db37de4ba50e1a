// What the capture writes: PNG pictures, a WAV sound track and a video piped
// through ffmpeg.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dac.h"

// 320 x 200 palette indices through a 6-bit palette into 8-bit RGB.
void expand_to_rgb(const uint8_t* pixels, const uint8_t* palette768, int width, int height, uint8_t* rgb_out);

// What changes from one display refresh to the next, as the viewer sees it:
// each pixel's colour through the palette, so a palette fade counts as much
// as a redraw. The refresh before is kept as its indices and its palette.
struct RefreshChange {
  double changed = 0;     // share of pixels whose colour differs from the refresh before
  double far = 0;         // share whose colour moved more than far_distance in a channel
  double black = 0;       // share of pixels that are black
  double brightness = 0;  // mean luma, 0..255
};
// A quarter of a channel's range: more than a texture's shimmer, less than a
// cut or a colour that jumps.
constexpr int far_distance = 64;
class ChangeMeter {
 public:
  // The first refresh measured counts every pixel as changed.
  RefreshChange measure(const uint8_t* pixels, const uint8_t* palette768, int width, int height);

 private:
  std::vector<uint8_t> previous_;  // the indices, empty before the first refresh
  uint32_t previous_colour_[256] = {};
  std::vector<uint8_t> pair_table_;  // for two indices: bit 0 changed, bit 1 far
  uint32_t pair_colour_[256] = {};   // the palette the pair table is for
};

// A line of the --changes file: "REFRESH TICK CHANGED FAR BLACK BRIGHTNESS".
std::string change_line(uint64_t refresh, uint32_t tick, const RefreshChange& change);

// Whole or not at all: written under a working name and renamed when
// complete. False with the path and the system's reason.
bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height,
                   std::string& error_out);
inline bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height) {
  std::string error;
  return write_png_rgb(path, rgb, width, height, error);
}

// Removes `path` when it is a regular file (never a device given as one).
void remove_made_file(const std::string& path);

// A time for the progress line: "42s", or "3m07s" from a minute on.
std::string duration_text(double seconds);

// A child process run without a shell (argv[0] looked up on the PATH unless
// it holds a slash), its standard input /dev/null unless it is the pipe.
enum class ChildPipe : uint8_t {
  none,    // its outputs are ours
  input,   // *fd: the end we write its standard input to
  output,  // *fd: the end we read its standard output from
  errors,  // *fd: the end we read its standard error from; its output to /dev/null
};
bool spawn_child(const std::vector<std::string>& args, ChildPipe pipe_to, pid_t& child, int* fd);
// Waits for it; true when it exited with 0.
bool wait_child(pid_t child);

// 16-bit stereo PCM; the header's sizes are filled in by close(). After a
// failed write nothing more is written and close() removes the file.
class WavWriter {
 public:
  bool open(const std::string& path, int sample_rate);
  bool write(const int16_t* frames, size_t count);
  bool close();
  bool is_open() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }  // the path and the system's reason
  ~WavWriter();

 private:
  std::FILE* file_ = nullptr;
  std::string path_, error_;
  uint64_t frames_ = 0;
  bool failed_ = false;
};

// Raw RGB frames into an ffmpeg child process (no shell: the file name is
// passed as one argument), then the sound muxed in as AAC.
class VideoEncoder {
 public:
  static bool ffmpeg_available();
  bool open(const std::string& video_only_path, int width, int height, int out_width, int out_height,
            const std::string& rate, const std::string& preset = "veryfast");
  // The encoder's threads (0: as many as it likes), set before open: a
  // video made in pieces shares the cores among them.
  void set_threads(int threads) { threads_ = threads; }
  bool write_frame(const uint8_t* rgb);
  bool close();
  static bool mux(const std::string& video_only_path, const std::string& wav_path,
                  const std::string& out_path);
  // A video made in pieces joined without encoding again (the concat
  // demuxer over the list file's pieces), its sound added as AAC.
  static bool join(const std::string& list_path, const std::string& wav_path, const std::string& out_path);
  // The exact archive: the 320 x 200 pictures as they are, losslessly
  // (FFV1, planar RGB), their pixels 5:6 so that players show 4:3.
  bool open_exact(const std::string& video_only_path, int width, int height, const std::string& rate);
  // Its sound added losslessly (FLAC) into Matroska.
  static bool mux_exact(const std::string& video_only_path, const std::string& wav_path,
                        const std::string& out_path);
  // Whether the video at `path` is there with `frames` pictures (counted by
  // ffprobe when it is on the PATH), else false with what is wrong.
  static bool check_video(const std::string& path, uint64_t frames, std::string& error_out);
  uint64_t frames_sent() const { return frames_sent_; }
  ~VideoEncoder();

 private:
  bool start(const std::vector<std::string>& args, size_t frame_bytes);
  int threads_ = 0;
  std::FILE* pipe_ = nullptr;
  pid_t child_ = -1;
  size_t frame_bytes_ = 0;
  uint64_t frames_sent_ = 0;
  bool failed_ = false;
};
