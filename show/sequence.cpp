// Start-up, the show's running order and shut-down.
//
// The show has no branches: the two tables below are the whole of it. Each
// scene adds its set-up to the loading table and its run to the show table,
// at its place.

#include "show/sequence.h"

#include <cstdio>
#include <cstring>

#include "assets/font.h"
#include "core/clock.h"
#include "core/fatal.h"
#include "core/memory.h"
#include "platform/platform.h"
#include "scenes/coaster.h"
#include "scenes/first_act.h"
#include "scenes/second_act.h"
#include "scenes/shadows.h"
#include "scenes/third_act.h"
#include "scenes/wobbler.h"
#include "show/chapters.h"
#include "show/kept_state.h"
#include "video/video.h"

namespace {

// One step of the loading phase: a line on the loader screen, or a scene's
// set-up, which loads its files and builds its tables (and logs its own lines).
struct ShowSetup {
  const char* loader_line;
  void (*setup)();
};

// One run of the show, in show order; it returns when its last segment ends.
struct ShowRun {
  const char* name;
  void (*run)();
};

// The loading phase, in order. The scenes join it between its lines as they
// are built.
constexpr ShowSetup show_setups[] = {
    {"initializing Melquor's fonts", nullptr},
    {nullptr, create_setup},
    {nullptr, steal_setup},
    {nullptr, meeting_setup},
    {"formating hard-disk", nullptr},
    {nullptr, wobbler_init},
    {nullptr, wobbler_load_image1},
    {nullptr, wobbler_load_image2},
    {"uploading virus", nullptr},
    {nullptr, wobbler_load_image3},
    {nullptr, badguy_setup},
    {nullptr, hitcar_setup},
    {"burning screen", nullptr},
    {nullptr, bridge_setup},
    {nullptr, return_setup},
    {"corrupting irq's", nullptr},
    {nullptr, coaster_setup},
    {nullptr, shadows_setup},
};

// The show, in order. The scenes join it as they are built.
// clang-format off
constexpr ShowRun show_runs[] = {
    {"create_run", create_run},
    {"steal_run", steal_run},
    {"meeting_run", meeting_run},
    {"wobbler_run1", wobbler_run1},
    {"badguy_run", badguy_run},
    {"hitcar_run", hitcar_run},
    {"wobbler_run2", wobbler_run2},
    {"bridge_run", bridge_run},
    {"return_run", return_run},
    {"wobbler_run3", wobbler_run3},
    {"coaster_run", coaster_run},
    {"shadows_run", shadows_run},
};
// clang-format on

bool shutting_down = false;

void print(const char* text) { std::fputs(text, stdout); }

// What a failure undoes: the shut-down steps, each skipping what was never
// started (the music's own steps know what they started; the screen is left
// only when a graphics mode was set).
void undo_started() {
  music_stop();
  remove_keyboard();
  music_release();
  music_close();
  if (video_started()) video_shut_down();
}

// The normal end: everything shut down in order, then the closing line.
void finish_show() {
  shut_down();
  print("\nThe following may be a DOS/4GW crash, sorry 8)\n\n");
  std::fflush(stdout);
}

// After the last run: when a seek back wants the show again, everything the
// runs changed is put back and the music starts again.
bool start_show_again() {
  if (!platform_start_again()) return false;
  restore_show_state();
  music_restart();
  return true;
}

}  // namespace

void start_up() {
  platform_console_init();  // the stand-in for text mode 3
  platform_set_quit_handler(quit_show);
  platform_set_fatal_handler(fatal_error);
  set_fatal_shut_down(undo_started);
  print("ZDS  --- -- - Zephrane Demo-System.\n");
  print("\n]  Allocating Aligned Memory.");
  init_aligned_buffer();
  print("\n]  Initializing Vesa 2 System.");
  video_init();
  print("\n]  Kicking MIDAS  -  ");
  music_start_up();
  print("Hmm, It Looks Alive.");
  print("\n]  Telling MIDAS about our module.");
  music_load("music\\ducksin.xm");
  print("\n]  Installing Keyboard Handler.");
  // 0xFE is the small filled square of the PC's code page 437.
  print(platform_console_utf8() ? "\n   \u25A0" : "\n   \376");
  print(" Use the '+' and '-' keys to adjust the volume along the program.");
  install_keyboard();
}

void shut_down() {
  shutting_down = true;
  music_stop();
  remove_keyboard();
  music_release();
  music_close();
  video_shut_down();
  print("\nThe End!");
}

void show_main() {
  start_up();

  set_video_mode(320, 200, 8);
  set_draw_target(screen_width, screen_height, frame_buffer, nullptr);

  load_font("textures\\standard.aft");
  show_loader_screen();
  for (const ShowSetup& step : show_setups) {
    if (step.loader_line) loader_log(step.loader_line);
    if (step.setup) step.setup();
  }
  platform_loading_finished();

  // A black screen under a black palette until the first scene.
  clear_frame(screen_pixels);
  std::memset(frame_buffer, 0, 768);
  upload_palette(frame_buffer);

  keep_show_state();
  give_chapters_to_platform();
  music_play();
  // A seek back lets the show fall through to its end and start again from
  // the state kept here, running ahead to where the seek goes.
  do {
    for (const ShowRun& run : show_runs) {
      platform_run_begin(run.name);
      run.run();
      platform_run_end(run.name);
    }
  } while (start_show_again());

  finish_show();
}

void quit_show() {
  if (shutting_down || fatal_error_active()) return;  // already on its way out
  finish_show();
  end_program(0);
}
