// What the capture writes: the DAC's 6-bit levels on 0..255, PNG pictures,
// the WAV header, and an H.264 + AAC video at VGA's refresh rate; outputs
// that cannot be written refused before the show.

#include "platform/capture_output.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/capture.h"

namespace {

// Makes a new directory for each call, so tests do not see each other's files. mkdtemp writes the
// chosen name over the X's, which is why the template is a local array and not a pointer to a
// literal. If it fails, /tmp itself is used.
std::string temp_dir() {
  char tmpl[] = "/tmp/zds-capture-test-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "/tmp";
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into it.
std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int, not a char, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

// Collects standard output only and drops the exit status: a command that fails shows up as empty
// or short text, which the caller's checks must catch.
std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Outputs that cannot be written are refused before the show starts, with
// the system's reason.
TEST(CaptureOutput, UnwritableOutputsAreRefusedUpFrontWithTheReason) {
  struct Case {
    CaptureSettings settings;
    const char* message;
  };
  CaptureSettings in_proc, a_file, no_parent, wav, video;
  in_proc.frames_dir = "/proc";  // a folder no one can make files in
  a_file.frames_dir = "/etc/passwd";
  no_parent.frames_dir = "/proc/none/shots";
  wav.wav_path = "/proc/show.wav";
  video.video_path = "/proc/none/show.mp4";  // named itself, not the working files beside it
  for (const Case& c : {Case{in_proc, "cannot write in the picture directory /proc: "},
                        Case{a_file, "cannot make the picture directory /etc/passwd: Not a directory"},
                        Case{no_parent, "cannot make the picture directory /proc/none/shots: "},
                        Case{wav, "cannot write /proc/show.wav: "},
                        Case{video, "cannot write the video /proc/none/show.mp4: "}}) {
    std::string error;
    EXPECT_FALSE(capture_configure(c.settings, error)) << c.message;
    // rfind from position 0 can match only at the start, so this is a prefix test; the system's
    // wording after it stays free.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_GT(error.size(), std::string(c.message).size() - 1) << "a reason after the colon: " << error;
  }
  std::string error;
  ASSERT_TRUE(capture_configure(CaptureSettings{}, error)) << error;  // nothing asked for, as before
}

TEST(CaptureOutput, DacLevelsRoundOntoTheFullScale) {
  struct Case {
    uint8_t dac, rgb;
  };
  // 63 must reach 255, which a plain shift by two would miss (252). 32 * 255 / 63 is 129.5 and 62
  // gives 250.95, so cutting off the fraction instead of rounding would fail here.
  for (Case c : {Case{0, 0}, Case{1, 4}, Case{31, 125}, Case{32, 130}, Case{62, 251}, Case{63, 255}})
    EXPECT_EQ(dac_to_8bit(c.dac), c.rgb) << int(c.dac);
  uint8_t palette[768] = {};
  palette[3 * 7] = 63;
  // 85 has bit 6 set; masked to six bits it is 21, which the last check expects.
  palette[3 * 7 + 2] = 64 + 21;  // only six bits reach the DAC
  uint8_t pixel = 7, rgb[3];
  expand_to_rgb(&pixel, palette, 1, 1, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], dac_to_8bit(21));
}

TEST(CaptureOutput, PngHoldsThePictureExactly) {
  std::string path = temp_dir() + "/p.png";
  std::vector<uint8_t> rgb(320 * 200 * 3);
  // A row is 960 bytes. i * 7 alone would repeat every four rows (6720 mod 256 is 64); adding the
  // row number makes the shift 65, so all 200 rows differ and a swapped or repeated row is caught.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 960);
  ASSERT_TRUE(write_png_rgb(path, rgb.data(), 320, 200));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  // Set before PNG_IMAGE_SIZE, which derives the buffer size from the format: three bytes a pixel,
  // 192000 here.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, rgb);
  EXPECT_FALSE(write_png_rgb("/nonexistent-dir/p.png", rgb.data(), 320, 200));
}

TEST(CaptureOutput, WavHeaderCountsTheFramesWritten) {
  std::string path = temp_dir() + "/s.wav";
  WavWriter wav;
  ASSERT_TRUE(wav.open(path, 44100));
  std::vector<int16_t> frames(441 * 2, 1000);
  // Three writes of 441 stereo frames, four bytes each, make 5292 bytes of sound; the header's
  // sizes must cover the sum, not one write.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(wav.write(frames.data(), 441));
  ASSERT_TRUE(wav.close());
  std::vector<uint8_t> bytes = read_file(path);
  ASSERT_EQ(bytes.size(), 44u + 3 * 441 * 4);
  // Little-endian read. The top byte is widened to unsigned before its shift, as 128 or more would
  // not fit a signed int.
  auto u32 = [&](size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
  };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first eight bytes: 5336 - 8 = 5328.
  EXPECT_EQ(u32(4), 36u + 3 * 441 * 4);
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(40), 3u * 441 * 4);
}

TEST(CaptureOutput, VideoIsH264AndAacAtTheRefreshRate) {
  if (!VideoEncoder::ffmpeg_available()) GTEST_SKIP() << "no ffmpeg";
  std::string dir = temp_dir();
  // A name that looks like an option or a protocol stays a file name.
  std::string out = dir + "/-tcp:clip.mp4";
  VideoEncoder video;
  ASSERT_TRUE(video.open(dir + "/v.mp4", 320, 200, 1600, 1200, "25175000/359200"));
  std::vector<uint8_t> rgb(320 * 200 * 3);
  // 140 frames at about 70.09 Hz last 1.998 s, matching the 88200 sound frames at 44100 Hz, which
  // last 2 s.
  for (int f = 0; f < 140; ++f) {
    std::fill(rgb.begin(), rgb.end(), uint8_t(f));
    ASSERT_TRUE(video.write_frame(rgb.data()));
  }
  ASSERT_TRUE(video.close());
  WavWriter wav;
  ASSERT_TRUE(wav.open(dir + "/a.wav", 44100));
  std::vector<int16_t> tone(88200 * 2);
  // i / 2 gives both channels of a frame the same sample.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(8000 * std::sin(double(i / 2) * 0.05));
  ASSERT_TRUE(wav.write(tone.data(), 88200));
  ASSERT_TRUE(wav.close());
  ASSERT_TRUE(VideoEncoder::mux(dir + "/v.mp4", dir + "/a.wav", out));

  std::string streams =
      run("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate "
          "-of compact=p=0:nk=1 'file:" +
          out + "'");
  // The rate is 25175000/359200 in lowest terms, both divided by 200.
  EXPECT_NE(streams.find("h264|1600|1200|125875/1796"), std::string::npos) << streams;
  EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
  std::string duration = run("ffprobe -v error -show_entries format=duration -of csv=p=0 'file:" + out + "'");
  // Empty output becomes "0", so the check fails with a number where stod would throw.
  EXPECT_NEAR(std::stod(duration.empty() ? "0" : duration), 2.0, 0.05);
}

}  // namespace
