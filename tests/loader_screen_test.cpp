// The loader screen: the background from textures\loading.gif, the last
// eight log lines over it, redrawn from the clean picture each time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/font.h"
#include "platform/platform.h"
#include "tests/picture_files.h"
#include "video/video.h"

namespace fs = std::filesystem;

namespace {

// A 320 x 200 background in 256 colours, as giflib writes it.
void write_background(const fs::path& path) {
  const Bytes file = giflib_write(make_picture(320, 200, 256, PictureKind::gradient, 3));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// A font whose every glyph is a 4 x 8 block.
void use_block_font() {
  std::vector<uint8_t> file = {8, 10, 1};
  for (int c = 0; c < 128; ++c)
    for (int r = 0; r < 10; ++r) file.push_back(r < 8 ? 0x0F : 0);
  file.resize(3 + 1280 + 128, 4);
  load_font_from_memory("test font", file.data(), file.size());
}

class LoaderScreen : public testing::Test {
 protected:
  void SetUp() override {
    data = fs::path(testing::TempDir()) / ("loader_screen_" + std::to_string(::getpid()));
    fs::create_directories(data / "textures");
    write_background(data / "textures" / "loading.gif");
    platform_set_data_dir(data.string());
    video_init();
    set_video_mode(320, 200, 8);
    use_block_font();
  }
  void TearDown() override { fs::remove_all(data); }

  // What the screen must show: the clean background and these lines.
  std::vector<uint8_t> expected(const std::vector<std::string>& lines) {
    std::vector<uint8_t> picture(back_buffer, back_buffer + frame_size);
    for (size_t i = 0; i < lines.size(); ++i)
      draw_text_shadowed(picture.data(), 30, int32_t(46 + 16 * i), lines[i].c_str(), 28);
    return picture;
  }
  std::vector<uint8_t> screen() const { return {screen_pixels, screen_pixels + frame_size}; }

  fs::path data;
};

TEST_F(LoaderScreen, ShowsTheLastEightLinesOverTheCleanBackground) {
  show_loader_screen();
  const Picture background = make_picture(320, 200, 256, PictureKind::gradient, 3);
  EXPECT_TRUE(std::equal(back_buffer, back_buffer + frame_size, background.pixels.begin()))
      << "the background is the picture";
  EXPECT_EQ(screen(), expected({"", "", "", "", "", "", "", "loader initialized"}));

  std::vector<std::string> all = {"loader initialized"};
  for (int n = 2; n <= 10; ++n) {
    all.push_back("line " + std::to_string(n));
    loader_log(all.back().c_str());
  }
  // Ten lines logged: the first two have scrolled out, the newest is at the bottom.
  EXPECT_EQ(screen(), expected(std::vector<std::string>(all.end() - 8, all.end())));
}

TEST_F(LoaderScreen, LinesKeepTwentyNineCharacters) {
  show_loader_screen();
  const std::string fits(29, 'w');
  loader_log(fits.c_str());
  EXPECT_EQ(screen(), expected({"", "", "", "", "", "", "loader initialized", fits}));
  loader_log((fits + "xyz").c_str());
  EXPECT_EQ(screen(), expected({"", "", "", "", "", "loader initialized", fits, fits}));
}

}  // namespace
