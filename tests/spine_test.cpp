// The spine on the capture machine: the fatal path, the aligned buffer, the
// music kit's failures, the keyboard and the tick clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/fatal.h"
#include "core/memory.h"
#include "platform/bios.h"
#include "platform/capture.h"
#include "platform/platform.h"
#include "show/sequence.h"
#include "video/video.h"

namespace {

// In a death test's child: show what the kit was asked to do, then leave.
size_t kit_log_start = 0;

// Also serves as the fatal exit hook, so a fatal error and a normal end print the same report.
// Each entry made since kit_log_start gets a trailing comma: "detect" then "init" prints as "kit:
// detect,init,".
void report_kit_and_exit(int code) {
  std::string log;
  for (size_t i = kit_log_start; i < capture_kit_log().size(); ++i) log += capture_kit_log()[i] + ",";
  std::fprintf(stderr, "kit: %s\nbios mode %d\n", log.c_str(), platform_vbe_card_log().bios_mode);
  std::fflush(stderr);
  // _exit runs no destructors and no atexit handlers, so nothing can follow the report on stderr;
  // several of the expected patterns end in $ and rely on that.
  _exit(code);
}

// The whole show, played quickly: Esc at the start skips the story to the
// ride, again in the ride passes its messages one a frame, and a third time
// ends the shadows scene; the shut-down follows as at the show's own end.
void run_show_reporting_kit() {
  CaptureSettings quickly;
  std::string bad_item, error;
  // Status 3 is one that no test expects, so a bad key script or configuration can't pass for a
  // result of the show.
  if (!capture_parse_keys("esc@10-13,esc@300-303,esc@800-803", quickly.inputs, bad_item) ||
      !capture_configure(quickly, error))
    _exit(3);
  // The log position and the hook are both set before show_main, because a start-up step may
  // already end in the fatal path.
  kit_log_start = capture_kit_log().size();
  set_fatal_exit_hook(report_kit_and_exit);
  show_main();
  report_kit_and_exit(0);
}

// ---------------------------------------------------------------- aligned buffer

TEST(AlignedBuffer, SeventyBlocksFitTheSeventyFirstIsFatal) {
  // The statement runs in a child process, so the used-up buffer and the exit don't touch the
  // other tests. The marker printed between the seventieth and seventy-first calls proves that the
  // first seventy succeeded.
  EXPECT_EXIT(
      {
        init_aligned_buffer();
        for (int i = 0; i < 70; ++i) take_aligned_block();
        std::fputs("seventy taken\n", stderr);
        take_aligned_block();
      },
      testing::ExitedWithCode(1), "seventy taken\nGarrow Error : Aligned Buffer too small.\n\n$");
}

// An allocation whose base is already aligned still gives up its first block.
uint8_t aligned_pool[aligned_buffer_size + aligned_block_size] __attribute__((aligned(65536)));
// Both allocators ignore the size and return a fixed address in the static pool. The pool is one
// block longer than the buffer, which leaves room for the 12345-byte offset of the second.
void* aligned_allocation(uint32_t) { return aligned_pool; }
void* unaligned_allocation(uint32_t) { return aligned_pool + 12345; }

TEST(AlignedBuffer, BlocksAreAlignedAndInsideTheAllocation) {
  for (AlignedAllocator alloc : {aligned_allocation, unaligned_allocation}) {
    set_aligned_allocator(alloc);
    init_aligned_buffer();
    // Asking again gives the same address that init_aligned_buffer got, so the bounds below can be
    // measured from it.
    uint8_t* base = static_cast<uint8_t*>(alloc(0));
    uint8_t* previous = nullptr;
    for (int i = 0; i < 70; ++i) {
      uint8_t* block = take_aligned_block();
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) & 0xFFFF, 0u);
      // Strictly greater, even for the aligned base, where the first block is 65536 bytes in. For
      // the base at offset 12345 it is 53191 bytes in, at the same address.
      EXPECT_GT(block, base);
      EXPECT_LE(block + aligned_block_size, base + aligned_buffer_size);
      if (previous) {
        EXPECT_EQ(block, previous + aligned_block_size);
      }
      previous = block;
    }
  }
  // The allocator is global and would outlast this test, so it is cleared here.
  set_aligned_allocator(nullptr);
  // An address already on a 64 KB boundary moves on by a whole block, 0x30000 to 0x40000, while
  // 0x3FFFF moves by a single byte to the same place.
  EXPECT_EQ(first_aligned_block(0x30000), 0x40000u);
  EXPECT_EQ(first_aligned_block(0x3FFFF), 0x40000u);
}

// ---------------------------------------------------------------- the fatal path

void* no_memory(uint32_t) { return nullptr; }

// The failing allocator is installed inside the child, so the parent keeps its own. "kit: "
// followed directly by a newline means that no kit call was logged before the error.
TEST(FatalPath, BeforeTheKitTouchesNothingOfTheMusic) {
  EXPECT_EXIT(
      {
        set_aligned_allocator(no_memory);
        run_show_reporting_kit();
      },
      testing::ExitedWithCode(1), "^Garrow Error : Not enough memory for Aligned Buffer.\n\nkit: \n");
}

// One way for the music kit to fail. The failing operations are a set because setup is reached
// only after detect has failed, so testing setup means failing both. With those two, last_error
// picks the message: 3 gives "Configuration failed." and 0 gives "User Exit."
struct KitFailure {
  std::set<std::string> failing;
  int last_error;
  const char* message;
  const char* kit_log;  // every kit call of the run, in order
};

class KitFailures : public testing::TestWithParam<KitFailure> {};

// Test names from the message: "Could not play module." -> CouldNotPlayModule.
std::string name_of(const char* text) {
  std::string name;
  bool upper = true;
  for (const char* c = text; *c; ++c) {
    // The cast matters because isalnum is undefined for negative char values. Anything but a
    // letter or digit is dropped and makes the next character upper case, since test names can't
    // hold spaces or punctuation.
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KitFailure; without it a failing case would be printed as raw bytes.
void PrintTo(const KitFailure& f, std::ostream* os) { *os << f.message; }

// Each failing operation of the kit ends in its own message, and the
// shut-down that follows undoes exactly what had been started.
TEST_P(KitFailures, EndInTheirMessageAndUndoOnlyWhatStarted) {
  const KitFailure& f = GetParam();
  // Not anchored at the start, so earlier stderr output is allowed, but nothing may follow the
  // report. BIOS mode 3 is the text mode, so each failure must also leave the screen there.
  std::string expected =
      std::string("Garrow Error : ") + f.message + "\n\nkit: " + f.kit_log + "\nbios mode 3\n$";
  EXPECT_EXIT(
      {
        for (const std::string& op : f.failing) capture_fail_kit_operation(op, f.last_error);
        run_show_reporting_kit();
      },
      testing::ExitedWithCode(1), expected);
}

// What a log lacks matters as much as what it holds. A failed init is not followed by close, a
// failed load has close but no free, a failed timer has no remove_timer, and a failed play has no
// stop. When a shut-down step itself fails, the later steps still run, so the last four logs are
// equal and only the message tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Music, KitFailures,
    testing::Values(
        KitFailure{{"detect", "setup"}, 3, "Configuration failed.", "reset_config,detect,setup,"},
        KitFailure{{"detect", "setup"}, 0, "User Exit.", "reset_config,detect,setup,"},
        KitFailure{{"init"}, 1, "Initialization failed.", "reset_config,detect,init,"},
        KitFailure{{"load"}, 1, "Vould not load module", "reset_config,detect,init,load,close,"},
        KitFailure{
            {"timer"}, 1, "Could not initialize timer.", "reset_config,detect,init,load,timer,free,close,"},
        KitFailure{{"play"},
                   1,
                   "Could not play module.",
                   "reset_config,detect,init,load,timer,play,free,remove_timer,close,"},
        // From here the show plays to its end: the shadows scene silences the
        // music ("volume 0") before the shut-down.
        KitFailure{
            {"stop"},
            1,
            "Could not stop module.",
            "reset_config,detect,init,load,timer,play,volume 32,volume 0,stop,free,remove_timer,close,"},
        KitFailure{
            {"free"},
            1,
            "Could not free module.",
            "reset_config,detect,init,load,timer,play,volume 32,volume 0,stop,free,remove_timer,close,"},
        KitFailure{
            {"remove_timer"},
            1,
            "Could not remove timer.",
            "reset_config,detect,init,load,timer,play,volume 32,volume 0,stop,free,remove_timer,close,"},
        KitFailure{
            {"close"},
            1,
            "Could not close Midas.",
            "reset_config,detect,init,load,timer,play,volume 32,volume 0,stop,free,remove_timer,close,"}),
    [](const testing::TestParamInfo<KitFailure>& info) { return name_of(info.param.message); });

// Only detect fails here, so setup succeeds and init follows it. The pattern stops at init and
// leaves the rest of the log unchecked; status 0 shows that the run reached its normal end.
TEST(FatalPath, NoSoundCardButSetupChoosesSilenceGoesOn) {
  EXPECT_EXIT(
      {
        capture_fail_kit_operation("detect", 0);
        run_show_reporting_kit();
      },
      testing::ExitedWithCode(0), "kit: reset_config,detect,setup,init,");
}

// Closing the window mid-show: the normal shut-down, in order, and status 0.
TEST(FatalPath, ClosingTheWindowShutsDownNormally) {
  // capture_close_window must not return: if it did, the marker line and status 2 would fail the
  // test. The ^ before "kit:" rules out an error message, and there is no "volume 0" because the
  // shadows scene is never played.
  EXPECT_EXIT(
      {
        kit_log_start = capture_kit_log().size();
        set_fatal_exit_hook(report_kit_and_exit);
        start_up();
        set_video_mode(320, 200, 8);
        music_play();
        capture_close_window();
        std::fputs("the show went on\n", stderr);
        report_kit_and_exit(2);
      },
      testing::ExitedWithCode(0),
      "^kit: reset_config,detect,init,load,timer,play,volume 32,stop,free,remove_timer,close,\nbios mode "
      "3\n$");
}

TEST(FatalPath, ExitHookMayThrowSoEveryErrorPathCanRun) {
  struct Thrown {
    int code;
  };
  // Throwing leaves fatal_error without ending the process, so this test needs no child and can
  // look at the state afterwards.
  set_fatal_exit_hook([](int code) { throw Thrown{code}; });
  testing::internal::CaptureStderr();
  try {
    fatal_error("a test failure");
    FAIL() << "fatal_error returned";
  } catch (const Thrown& t) {
    EXPECT_EQ(t.code, 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Garrow Error : a test failure\n\n");
  // The exception unwinds through fatal_error, and the flag must not stay set behind it, or a
  // later error would find one still in progress.
  EXPECT_FALSE(fatal_error_active());
  // The hook is global; left in place, it would throw a type local to this test at whichever test
  // failed next.
  set_fatal_exit_hook(nullptr);
}

// ---------------------------------------------------------------- keyboard

constexpr uint8_t kp_plus = 0x4E, kp_minus = 0x4A, main_plus = 0x0D, main_minus = 0x0C, esc = 0x01;
// A key's break code is its make code with the top bit set: 0x4E pressed, 0xCE released.
constexpr uint8_t released(uint8_t code) { return uint8_t(code | 0x80); }

// The events are raw scan codes, presses and releases mixed, and expected is the volume after the
// last of them.
struct VolumeCase {
  const char* what;
  uint8_t start;
  std::vector<uint8_t> events;
  uint8_t expected;
};

class Volume : public testing::TestWithParam<VolumeCase> {};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.what; }

TEST_P(Volume, StepsOncePerEventWithinLimits) {
  const VolumeCase& c = GetParam();
  // The key table is shared by the tests in this process, and a key left down would act on these
  // events too.
  std::fill(std::begin(key_down), std::end(key_down), 0);
  music_volume = c.start;
  for (uint8_t e : c.events) keyboard_interrupt(e);
  EXPECT_EQ(music_volume, c.expected) << c.what;
  // The raw byte is kept, top bit included: the case that ends by releasing keypad + expects 0xCE
  // here.
  EXPECT_EQ(last_scan_code, c.events.back());
  // Lifts each key used, so none stays held for the next test. The mask first turns a break code
  // back into its make code. This comes after the checks because each release changes
  // last_scan_code.
  for (uint8_t e : c.events) keyboard_interrupt(released(e & 0x7F));
}

// A held key acts on each event, whichever key caused it. With both held from 10, + gives 11, then
// each - event goes up to 12 and back to 11. From 62, + gives 63, then the - event can't go up and
// ends at 62. Names lose their symbols, so the two "held stops at" cases differ only by their
// numbers, and a new case needs a name that stays unique.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, Volume,
    testing::Values(VolumeCase{"keypad + held stops at 63", 61, {kp_plus, kp_plus, kp_plus, kp_plus}, 63},
                    VolumeCase{"keypad - held stops at 0", 2, {kp_minus, kp_minus, kp_minus}, 0},
                    VolumeCase{"main + and - change nothing",
                               32,
                               {main_plus, released(main_plus), main_minus, released(main_minus)},
                               32},
                    VolumeCase{"releasing never changes it", 32, {kp_plus, released(kp_plus)}, 33},
                    VolumeCase{"another key while + is held raises again", 32, {kp_plus, 0x1E, 0x1E}, 35},
                    VolumeCase{
                        "both held: up then down on each event", 10, {kp_plus, kp_minus, kp_minus}, 11},
                    VolumeCase{"both held at 63: up is refused, down is not", 62, {kp_plus, kp_minus}, 62}),
    [](const testing::TestParamInfo<VolumeCase>& info) { return name_of(info.param.what); });

TEST(Keyboard, VolumeChangesReachTheKit) {
  std::fill(std::begin(key_down), std::end(key_down), 0);
  music_volume = 40;
  size_t before = capture_kit_log().size();
  keyboard_interrupt(kp_minus);
  keyboard_interrupt(kp_minus);
  keyboard_interrupt(released(kp_minus));
  // Exactly two entries: the release sends nothing. ASSERT, because the lines below index into the
  // log.
  ASSERT_EQ(capture_kit_log().size(), before + 2);
  EXPECT_EQ(capture_kit_log()[before], "volume 39");
  EXPECT_EQ(capture_kit_log()[before + 1], "volume 38");
}

TEST(Keyboard, HeldEscJumpsBothCountersOnEveryEvent) {
  std::fill(std::begin(key_down), std::end(key_down), 0);
  scene_ticks = 5;
  aux_ticks = 0xFF000007u;  // the top byte wraps
  keyboard_interrupt(esc);
  // One Esc event adds 1 << 24 ticks, about 46 hours at 100 a second, which is past the end of any
  // scene. The second counter goes from 0xFF000007 to 0x100000007, and 32 bits keep the 7.
  EXPECT_EQ(scene_ticks.load(), 5u + (1u << 24));
  EXPECT_EQ(aux_ticks.load(), 7u);
  keyboard_interrupt(esc);   // a repeat
  keyboard_interrupt(0x1E);  // another key while Esc is held
  EXPECT_EQ(scene_ticks.load(), 5u + 3 * (1u << 24));
  keyboard_interrupt(released(0x1E));  // still held: the break of another key counts too
  // The release clears Esc before the held test, so neither this event nor the next key press adds
  // a jump. The total stays at four: two Esc events, then the press and release of 0x1E.
  keyboard_interrupt(released(esc));
  keyboard_interrupt(0x1E);
  EXPECT_EQ(scene_ticks.load(), 5u + 4 * (1u << 24));
  keyboard_interrupt(released(0x1E));
}

// ---------------------------------------------------------------- tick clock

TEST(TickClock, OvershootShortensTheNextSegment) {
  scene_ticks = 0;
  // Frames of 3 ticks through a 10-tick segment overshoot it by 2.
  int frames = 0;
  while (scene_ticks < 10) {
    for (int i = 0; i < 3; ++i) on_timer_tick();
    frames++;
  }
  // The frames end at 3, 6, 9 and 12 ticks. end_segment takes off the 10 rather than zeroing the
  // counter, so 2 are left and the next segment needs just 8 more; setting it to zero would let
  // the show drift behind the music.
  end_segment(10);
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(scene_ticks.load(), 2u);
  int waited = 0;
  while (scene_ticks < 10) {
    on_timer_tick();
    waited++;
  }
  EXPECT_EQ(waited, 8);
  end_segment(10);
  EXPECT_EQ(scene_ticks.load(), 0u);
}

TEST(TickClock, MusicPlayResetsBothCountersAfterTheTimerRan) {
  music_start_up();
  music_load("music\\ducksin.xm");
  for (int i = 0; i < 20; ++i) platform_idle();  // the timer runs from the load on
  EXPECT_GT(scene_ticks.load(), 10u);
  EXPECT_GT(aux_ticks.load(), 10u);
  music_play();
  EXPECT_EQ(scene_ticks.load(), 0u);
  EXPECT_EQ(aux_ticks.load(), 0u);
  EXPECT_EQ(ticks_per_second, 100u);
  // Equal counts show that the scene clock runs from music_play, not from the load, where the
  // timer began.
  for (int i = 0; i < 70; ++i) platform_idle();
  EXPECT_EQ(scene_ticks.load(), capture_show_ticks());
  // Undoes play, load and start-up in reverse order. This runs in the test process itself, so the
  // kit must be closed before another test starts it.
  music_stop();
  music_release();
  music_close();
}

// The starting volume (zds --volume) is what music_play hands the player;
// unset, it stays 32.
TEST(TickClock, StartingVolumeReachesThePlayerAtPlay) {
  // 32 comes last, so the stored starting volume is back at its default for later tests.
  for (const int volume : {40, 32}) {
    music_set_start_volume(uint8_t(volume));
    // Taken anew each round, so that a "volume 32" logged by an earlier test can't satisfy the
    // search below.
    const size_t log_start = capture_kit_log().size();
    music_start_up();
    music_load("music\\ducksin.xm");
    music_play();
    EXPECT_EQ(music_volume, volume);
    const std::vector<std::string> log(capture_kit_log().begin() + long(log_start), capture_kit_log().end());
    EXPECT_NE(std::find(log.begin(), log.end(), "volume " + std::to_string(volume)), log.end());
    music_stop();
    music_release();
    music_close();
  }
}

}  // namespace
