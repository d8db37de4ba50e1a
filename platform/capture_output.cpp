// PNG pictures, the WAV sound track and the ffmpeg video of a capture.

#include "platform/capture_output.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

// Turns palette pictures into RGB, measures how one refresh differs from the last, and writes a
// capture out as PNG, WAV and video. For a video, spawn_child starts ffmpeg with a pipe as its
// standard input, write_frame feeds it raw frames, and close ends the stream and waits for the
// exit code. The static mux and join calls then run another ffmpeg over finished files, so they
// belong after close. WavWriter works in two passes: a header for no frames at open, the real one
// at close, when the count is known. Both writers keep a failure in failed_, so the result of
// close also covers the writes before it.
extern char** environ;

void expand_to_rgb(const uint8_t* pixels, const uint8_t* palette768, int width, int height,
                   uint8_t* rgb_out) {
  // Converting the 768 palette bytes once leaves only lookups for each pixel: index 2 reads lut[6]
  // to lut[8]. rgb_out needs room for width * height * 3 bytes.
  uint8_t lut[768];
  for (int i = 0; i < 768; ++i) lut[i] = dac_to_8bit(palette768[i]);
  for (int i = 0, n = width * height; i < n; ++i) {
    const uint8_t* c = lut + pixels[i] * 3;
    rgb_out[3 * i] = c[0];
    rgb_out[3 * i + 1] = c[1];
    rgb_out[3 * i + 2] = c[2];
  }
}

namespace {

// The largest of the three channels' differences between two packed colours.
inline int colour_distance(uint32_t a, uint32_t b) {
  // The casts to int come before the subtraction, so 10 - 20 is -10 and its size 10, where
  // unsigned values would wrap to a huge number.
  const int dr = std::abs(int(a & 255) - int(b & 255));
  const int dg = std::abs(int(a >> 8 & 255) - int(b >> 8 & 255));
  const int db = std::abs(int(a >> 16 & 255) - int(b >> 16 & 255));
  return std::max(dr, std::max(dg, db));
}

}  // namespace

// Two passes over the picture: the first compares it with the one kept from the last call, the
// second sums black and luma. The shares are divided by the pixel count, so the picture must have
// at least one pixel.
RefreshChange ChangeMeter::measure(const uint8_t* pixels, const uint8_t* palette768, int width, int height) {
  uint32_t colour[256];
  uint32_t weight[256];  // Rec. 601 luma times 1000, and black in the top bit
  for (int c = 0; c < 256; ++c) {
    const uint8_t r = dac_to_8bit(palette768[3 * c]), g = dac_to_8bit(palette768[3 * c + 1]),
                  b = dac_to_8bit(palette768[3 * c + 2]);
    colour[c] = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
    // The three factors add up to 1000, so the luma part is at most 255000 and never reaches bit
    // 31, which is free to mark black. Full red alone gives 299 * 255 = 76245.
    weight[c] = (299u * r + 587u * g + 114u * b) | (colour[c] == 0 ? 1u << 31 : 0u);
  }
  const size_t n = size_t(width) * size_t(height);
  size_t changed = n, far = n;
  // With no earlier picture, or one of another size, both counts stay at n and both shares come
  // out as 1.
  if (previous_.size() == n) {
    changed = far = 0;
    const uint8_t* before = previous_.data();
    if (std::memcmp(colour, previous_colour_, sizeof colour) == 0) {
      // The same palette as the refresh before (most refreshes): what a pair
      // of indices means comes from a table, made again only when the
      // palette is new.
      if (pair_table_.empty() || std::memcmp(colour, pair_colour_, sizeof colour) != 0) {
        // The row is the new index and the column the old one. An entry is 0, 1 or 3, as a far
        // colour is also a changed one. The far test is strict: from black, level 15 (61 of 255)
        // is not far and level 16 (65) is. During a fade the palettes differ at each refresh, so
        // the other branch runs and these 65536 entries are not rebuilt for every step.
        pair_table_.resize(256 * 256);
        for (int x = 0; x < 256; ++x)
          for (int y = 0; y < 256; ++y)
            pair_table_[x << 8 | y] = uint8_t((colour[x] != colour[y]) |
                                              (colour_distance(colour[x], colour[y]) > far_distance) << 1);
        std::memcpy(pair_colour_, colour, sizeof colour);
      }
      const uint8_t* pairs = pair_table_.data();
      size_t i = 0;
      // Eight pixels at a time where their indices are all as before.
      for (; i + 8 <= n; i += 8) {
        // memcpy reads the eight bytes whatever their alignment.
        uint64_t a, b;
        std::memcpy(&a, pixels + i, 8);
        std::memcpy(&b, before + i, 8);
        // Under one palette equal indices are equal colours, so the block adds nothing to either
        // count.
        if (a == b) continue;
        for (size_t k = i; k < i + 8; ++k) {
          const uint8_t p = pairs[pixels[k] << 8 | before[k]];
          changed += p & 1;
          far += p >> 1;
        }
      }
      // The last pixels when n is not a multiple of 8; at 320 x 200 there are none.
      for (; i < n; ++i) {
        const uint8_t p = pairs[pixels[i] << 8 | before[i]];
        changed += p & 1;
        far += p >> 1;
      }
    } else {
      // With a new palette the same index may show another colour, and two indices the same one,
      // so colours are compared here and not indices.
      for (size_t i = 0; i < n; ++i) {
        const uint32_t now = colour[pixels[i]], then = previous_colour_[before[i]];
        changed += now != then;
        far += colour_distance(now, then) > far_distance;
      }
    }
  }
  // Stored only after the comparison, which still reads the old indices through `before`. The
  // palette goes with them, since the indices mean nothing without it.
  previous_.assign(pixels, pixels + n);
  std::memcpy(previous_colour_, colour, sizeof colour);

  // The sum needs 64 bits: 64000 white pixels give 64000 * 255000, about 16.3 billion.
  uint64_t black = 0, luma_sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t w = weight[pixels[i]];
    luma_sum += w & 0x7fffffffu;
    black += w >> 31;
  }
  RefreshChange out;
  out.changed = double(changed) / double(n);
  out.far = double(far) / double(n);
  out.black = double(black) / double(n);
  // Dividing by 1000 undoes the scale of the weights, so an all-white picture gives 255.
  out.brightness = double(luma_sum) / 1000.0 / double(n);
  return out;
}

std::string change_line(uint64_t refresh, uint32_t tick, const RefreshChange& change) {
  char line[96];
  // With shares up to 1 and brightness up to 255, the longest line takes 60 characters, a 20-digit
  // refresh and a 10-digit tick included, so it fits the buffer.
  std::snprintf(line, sizeof line, "%llu %u %.4f %.4f %.4f %.2f\n", (unsigned long long)refresh, tick,
                change.changed, change.far, change.black, change.brightness);
  return line;
}

namespace {

// libpng's writes go through here, so the system's reason for a failed one
// is kept rather than printed as "Write Error".
struct PngSink {
  std::FILE* file;
  int error = 0;
};

void png_sink_write(png_structp png, png_bytep data, size_t length) {
  PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // Cleared first, so a short write that sets no errno is recorded as EIO and not as some older
  // error.
  errno = 0;
  if (std::fwrite(data, 1, length, sink->file) != length) {
    sink->error = errno ? errno : EIO;
    // Does not return: png_quiet_error jumps to the setjmp in write_png_to. The reason must
    // therefore be in the sink before this call.
    png_error(png, "write");
  }
}

void png_sink_flush(png_structp png) {
  PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  errno = 0;
  if (std::fflush(sink->file) != 0) {
    sink->error = errno ? errno : EIO;
    png_error(png, "write");
  }
}

// libpng requires that an error handler never returns. Its message is dropped, because the sink
// already holds the system's reason.
void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet_warning(png_structp, png_const_charp) {}

// The picture into the sink's file; false when a write fails. The sink is
// the caller's, so what it holds is sure after the jump back.
bool write_png_to(PngSink& sink, const uint8_t* rgb, int width, int height) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // setjmp gives 0 when first called and 1 after a jump from png_quiet_error, so this block serves
  // both a failed setup and any later error. png and info are set before it and not changed after,
  // so they still hold their values here.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // An error without a failed write is reported as a lack of memory.
    if (!sink.error) sink.error = ENOMEM;
    return false;
  }
  png_set_write_fn(png, &sink, png_sink_write, png_sink_flush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // y is widened first, so the row offset is computed in size_t and not in int.
  for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string system_reason(const std::string& what, int error) {
  // An error of 0 becomes EIO, so the message never gives success as the reason for a failure.
  return what + ": " + std::strerror(error ? error : EIO);
}

}  // namespace

bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height,
                   std::string& error_out) {
  // Written under a working name beside it and renamed when whole, so a
  // failure never leaves a picture cut short or empty under its own name.
  const size_t slash = path.rfind('/');
  // "shots/a.png" is written as "shots/.a.png.part", and "a.png" as ".a.png.part". Staying in the
  // same folder lets the rename replace the name in one step, without a copy.
  const std::string working = slash == std::string::npos
                                  ? "." + path + ".part"
                                  : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".part";
  std::FILE* f = std::fopen(working.c_str(), "wb");
  if (!f) {
    error_out = system_reason("cannot write " + path, errno);
    return false;
  }
  PngSink sink{f};
  bool ok = write_png_to(sink, rgb, width, height);
  int error = sink.error;
  // fclose writes out what stdio still buffers, so a full disk may show only here. It runs after a
  // failure too, but then the first error is kept.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  // Comes after fclose, so the final name is given only once all the bytes have been handed to the
  // system.
  if (ok && std::rename(working.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(working.c_str());
    error_out = system_reason("cannot write " + path, error);
  }
  return ok;
}

// Removes a file this program made, never a device or a folder given in
// its place (--wav /dev/full).
void remove_made_file(const std::string& path) {
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link does not count as a regular file and is
  // left in place.
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

// ---------------------------------------------------------------- WAV

namespace {

// Lowest byte first: 0x1234 in 2 bytes is stored as 0x34, 0x12.
void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> wav_header(int sample_rate, uint64_t frames) {
  uint32_t data = uint32_t(frames * 4 > 0xFFFFFFF0u ? 0xFFFFFFF0u : frames * 4);
  std::vector<uint8_t> h;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts what follows its own 8 bytes: the other 36 bytes of the 44-byte header
  // and the samples. 44100 frames of 4 bytes give 176400 for the data and 176436 here.
  put_le(h, 36 + data, 4);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(h, 16, 4);
  put_le(h, 1, 2);  // PCM
  put_le(h, 2, 2);  // stereo
  put_le(h, uint32_t(sample_rate), 4);
  // Bytes per second, 176400 at 44100 Hz; then the bytes of a frame and the bits of a sample.
  put_le(h, uint32_t(sample_rate) * 4, 4);
  put_le(h, 4, 2);
  put_le(h, 16, 2);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  put_le(h, data, 4);
  return h;
}

int wav_rate = 44100;

}  // namespace

bool WavWriter::open(const std::string& path, int sample_rate) {
  path_ = path;
  error_.clear();
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error_ = system_reason("cannot write " + path, errno);
    return false;
  }
  wav_rate = sample_rate;
  frames_ = 0;
  // Holds the place of the final header, so the samples start at byte 44.
  std::vector<uint8_t> h = wav_header(sample_rate, 0);
  errno = 0;
  // Also clears a failure from an earlier use. When this write fails the file stays open, and
  // close shuts and removes it.
  failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
  if (failed_) error_ = system_reason("cannot write " + path, errno);
  return !failed_;
}

// `count` is in frames: each is two int16_t values, 4 bytes, so `frames` must hold 2 * count
// values.
bool WavWriter::write(const int16_t* frames, size_t count) {
  if (!file_ || failed_) return false;
  // WAV is little-endian, as is every machine this runs on; say so if not.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAV samples are written as they lie");
  errno = 0;
  if (std::fwrite(frames, 4, count, file_) != count) {
    failed_ = true;
    error_ = system_reason("cannot write " + path_, errno);
  }
  // The count may be too high after a failed write, which does no harm: close rewrites the header
  // only while failed_ is false.
  frames_ += count;
  return !failed_;
}

bool WavWriter::close() {
  // A second close repeats the first one's result, which lets the destructor call it again.
  if (!file_) return !failed_;
  std::vector<uint8_t> h = wav_header(wav_rate, frames_);
  errno = 0;
  // The header has a fixed length, so writing it again covers the first one exactly and leaves the
  // samples alone. The output must be able to seek: a pipe fails here.
  if (!failed_ &&
      (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size())) {
    failed_ = true;
    error_ = system_reason("cannot write " + path_, errno);
  }
  errno = 0;
  // Closed after a failure as well, so the handle is released; error_ keeps the first reason.
  if (std::fclose(file_) != 0 && !failed_) {
    failed_ = true;
    error_ = system_reason("cannot write " + path_, errno);
  }
  file_ = nullptr;
  // A sound track whose header does not match its samples is not left.
  if (failed_) remove_made_file(path_);
  return !failed_;
}

// The result is lost here, so a caller who needs it must call close itself.
WavWriter::~WavWriter() { close(); }

// ---------------------------------------------------------------- video

// ffmpeg runs without a shell, and every file name goes to it behind "file:",
// so no name can be read as an option or as a network protocol.
bool spawn_child(const std::vector<std::string>& args, ChildPipe pipe_to, pid_t& child, int* fd) {
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn
  // returns. The null pointer marks the end of the list.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  if (pipe_to != ChildPipe::none && pipe(fds) != 0) return false;
  // The end the child keeps, and the end kept here.
  const int theirs = pipe_to == ChildPipe::input ? fds[0] : fds[1];
  const int ours = pipe_to == ChildPipe::input ? fds[1] : fds[0];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries these actions out in the order they are added, so the ends are copied onto
  // 0, 1 or 2 before the originals are closed.
  if (pipe_to == ChildPipe::input)
    posix_spawn_file_actions_adddup2(&actions, theirs, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (pipe_to == ChildPipe::output) posix_spawn_file_actions_adddup2(&actions, theirs, 1);
  if (pipe_to == ChildPipe::errors) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs, 2);
  }
  if (pipe_to != ChildPipe::none) {
    // A child that kept the writing end of its own input would never see the end of the stream.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  }
  const int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_to == ChildPipe::none) return rc == 0;
  // Our copy of the child's end has to go: while it is open, reading the child's output never
  // reaches its end, and writing to a dead child does not fail with EPIPE.
  close(theirs);
  if (rc != 0) {
    close(ours);
    return false;
  }
  *fd = ours;
  return true;
}

bool wait_child(pid_t child) {
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

bool on_path(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // "/usr/bin:/bin" is tried as characters 0 to 8, then 9 to 13; start then becomes 14, past the
  // size, and the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool VideoEncoder::ffmpeg_available() { return on_path("ffmpeg"); }

bool VideoEncoder::open(const std::string& video_only_path, int width, int height, int out_width,
                        int out_height, const std::string& rate, const std::string& preset) {
  // This holds for the whole process; by default the signal would end the program itself.
  std::signal(SIGPIPE, SIG_IGN);  // a dying ffmpeg shows as a failed write
  // ffmpeg cuts the raw stream into frames by size alone, so each write must have exactly this
  // length: 192000 bytes at 320 x 200.
  frame_bytes_ = size_t(width) * height * 3;
  // clang-format off
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pixel_format", "rgb24",
      "-video_size", std::to_string(width) + "x" + std::to_string(height),
      "-framerate", rate, "-i", "-",
      "-vf", "scale=" + std::to_string(out_width) + ":" + std::to_string(out_height) + ":flags=neighbor",
      "-c:v", "libx264", "-preset", preset, "-crf", "18", "-pix_fmt", "yuv420p",
      "-f", "mp4", "file:" + video_only_path};
  // clang-format on
  if (threads_ > 0) args.insert(args.end() - 3, {"-threads", std::to_string(threads_)});
  int fd = -1;
  // out_width and out_height must be even, as libx264 refuses odd sizes in yuv420p. The thread
  // count was put before the last three arguments because ffmpeg applies an option to the file
  // named after it.
  if (!spawn_child(args, ChildPipe::input, child_, &fd)) return false;
  pipe_ = fdopen(fd, "wb");
  return pipe_ != nullptr;
}

bool VideoEncoder::write_frame(const uint8_t* rgb) {
  if (!pipe_ || failed_) return false;
  // A short write leaves ffmpeg in the middle of a frame, and later frames would be cut in the
  // wrong place, so nothing more is sent. stdio buffers the data, so ffmpeg's end may show only
  // some frames later or in close.
  if (std::fwrite(rgb, 1, frame_bytes_, pipe_) != frame_bytes_) failed_ = true;
  if (!failed_) frames_sent_++;
  return !failed_;
}

bool VideoEncoder::close() {
  if (!pipe_) return !failed_;
  // Must come before the wait: closing the pipe tells ffmpeg that the stream is over, and until
  // then it would go on waiting for frames.
  if (std::fclose(pipe_) != 0) failed_ = true;
  pipe_ = nullptr;
  // Waited for even after a failed fclose, so the child is not left as a zombie.
  if (!wait_child(child_)) failed_ = true;
  child_ = -1;
  return !failed_;
}

bool VideoEncoder::mux(const std::string& video_only_path, const std::string& wav_path,
                       const std::string& out_path) {
  // clang-format off
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
      "-i", "file:" + video_only_path, "-i", "file:" + wav_path,
      "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
      "-movflags", "+faststart", "file:" + out_path};
  // clang-format on
  pid_t child = -1;
  // Blocks until ffmpeg has ended. The pictures are copied as they are and only the sound is
  // encoded; +faststart moves the index to the front of the file. With no pipe, fd is never
  // written, so it may be null.
  return spawn_child(args, ChildPipe::none, child, nullptr) && wait_child(child);
}

bool VideoEncoder::join(const std::string& list_path, const std::string& wav_path,
                        const std::string& out_path) {
  // clang-format off
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
      "-f", "concat", "-safe", "0", "-i", "file:" + list_path, "-i", "file:" + wav_path,
      "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
      "-movflags", "+faststart", "file:" + out_path};
  // clang-format on
  pid_t child = -1;
  // "-safe 0" lets the list name pieces by any path, absolute ones included. As the pictures are
  // copied, the pieces must share one encoding.
  return spawn_child(args, ChildPipe::none, child, nullptr) && wait_child(child);
}

bool VideoEncoder::start(const std::vector<std::string>& args, size_t frame_bytes) {
  std::signal(SIGPIPE, SIG_IGN);  // a dying ffmpeg shows as a failed write
  frame_bytes_ = frame_bytes;
  int fd = -1;
  if (!spawn_child(args, ChildPipe::input, child_, &fd)) return false;
  pipe_ = fdopen(fd, "wb");
  return pipe_ != nullptr;
}

bool VideoEncoder::open_exact(const std::string& video_only_path, int width, int height,
                              const std::string& rate) {
  // clang-format off
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pixel_format", "rgb24",
      "-video_size", std::to_string(width) + "x" + std::to_string(height),
      "-framerate", rate, "-i", "-",
      "-vf", "setsar=5/6", "-c:v", "ffv1", "-level", "3", "-g", "1", "-pix_fmt", "gbrp",
      "-f", "matroska", "file:" + video_only_path};
  // clang-format on
  return start(args, size_t(width) * height * 3);
}

bool VideoEncoder::mux_exact(const std::string& video_only_path, const std::string& wav_path,
                             const std::string& out_path) {
  // clang-format off
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
      "-i", "file:" + video_only_path, "-i", "file:" + wav_path,
      "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "flac",
      "-f", "matroska", "file:" + out_path};
  // clang-format on
  pid_t child = -1;
  return spawn_child(args, ChildPipe::none, child, nullptr) && wait_child(child);
}

std::string duration_text(double seconds) {
  // Rounded before the split, so 59.6 becomes 60 and reads "1m00s", never "60s".
  const long total = long(seconds + 0.5);
  char text[32];
  if (total >= 60)
    std::snprintf(text, sizeof text, "%ldm%02lds", total / 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%lds", total);
  return text;
}

namespace {

// What a child prints on its standard output, and whether it ended well.
bool run_for_output(const std::vector<std::string>& args, std::string& out) {
  pid_t child = -1;
  int fd = -1;
  if (!spawn_child(args, ChildPipe::output, child, &fd)) return false;
  char buf[256];
  ssize_t got;
  // Reads to the end before waiting, since a child blocked on a full pipe would never exit. An
  // interrupted read is tried again.
  while ((got = read(fd, buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0) out.append(buf, size_t(got));
  close(fd);
  return wait_child(child);
}

}  // namespace

bool VideoEncoder::check_video(const std::string& path, uint64_t frames, std::string& error_out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    error_out = "ffmpeg ended without writing the video " + path;
    return false;
  }
  // Without ffprobe, a regular file that is not empty passes uncounted.
  if (!on_path("ffprobe")) return true;  // a whole file is all that can be told
  // clang-format off
  std::string out;
  const bool ran = run_for_output({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                   "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                   "file:" + path}, out);
  // clang-format on
  const unsigned long long found = std::strtoull(out.c_str(), nullptr, 10);
  if (!ran || found != frames) {
    error_out = "the video " + path + " holds " + std::to_string(found) + " frames, not the " +
                std::to_string(frames) + " sent to ffmpeg";
    return false;
  }
  return true;
}

// May block, as close waits for ffmpeg to finish.
VideoEncoder::~VideoEncoder() { close(); }
