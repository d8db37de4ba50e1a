// The capture's virtual clock: refreshes at VGA's rate, 100 ticks a second
// with no drift, and which calls move time; and how a --keys list becomes
// the inputs it plays.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/capture.h"
#include "platform/platform.h"
#include "video/video.h"

namespace {

TEST(CaptureClock, TicksPerRefreshAtVgaRate) {
  struct Case {
    uint64_t refresh, ticks;
  };
  // 25,175,000 / 359,200 Hz: 7,184 ticks every 5,035 refreshes, exactly.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{70, 99}, Case{71, 101},
                 Case{5035, 7184}, Case{5035ull * 1000, 7184000}, Case{5035ull * 1000 + 1, 7184001}})
    EXPECT_EQ(capture_ticks_at_refresh(c.refresh), c.ticks) << c.refresh;
}

// How many refreshes a sequence of display calls takes.
struct CallsCase {
  const char* what;
  const char* calls;  // r = retrace wait, p = present, i = idle
  uint64_t refreshes;
};

class CaptureCalls : public testing::TestWithParam<CallsCase> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CallsCase; without it a failing case would be listed as raw bytes.
void PrintTo(const CallsCase& c, std::ostream* os) { *os << c.what << " (" << c.calls << ")"; }

TEST_P(CaptureCalls, MoveTimeByRefreshes) {
  const CallsCase& c = GetParam();
  // A retrace wait shares its refresh with the present after it, so a wait left over from an
  // earlier case would make the first present here free. This pair uses it up.
  platform_wait_retrace();
  platform_frame_presented();  // start from a presented frame
  uint64_t before = capture_refreshes();
  for (const char* k = c.calls; *k; ++k) {
    if (*k == 'r') platform_wait_retrace();
    if (*k == 'p') platform_frame_presented();
    if (*k == 'i') platform_idle();
  }
  EXPECT_EQ(capture_refreshes() - before, c.refreshes) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureCalls,
                         testing::Values(CallsCase{"a present takes a refresh", "p", 1},
                                         CallsCase{"two presents take two", "pp", 2},
                                         CallsCase{"a retrace wait then a present take one", "rp", 1},
                                         CallsCase{"a fade loop: wait, palette, present", "rprprp", 3},
                                         CallsCase{"two waits then a present", "rrp", 2},
                                         CallsCase{"a wait on the tick clock takes one", "i", 1},
                                         CallsCase{"idle then present", "ip", 2}));

TEST(CaptureClock, TicksFlowOnlyWithTheTimerAndShowTicksOnlyWhilePlaying) {
  scene_ticks = 0;
  for (int i = 0; i < 10; ++i) platform_idle();
  EXPECT_EQ(scene_ticks.load(), 0u) << "no timer yet";

  music_start_up();
  music_load("music\\ducksin.xm");
  uint64_t r0 = capture_refreshes();
  uint32_t t0 = scene_ticks;
  uint32_t show0 = capture_show_ticks();
  for (int i = 0; i < 701; ++i) platform_idle();
  // 701 refreshes are 1000.2 ticks, so the clock gains 1000 or 1001 depending on where r0 falls;
  // the difference of two absolute counts gives the exact figure either way.
  EXPECT_EQ(scene_ticks - t0, capture_ticks_at_refresh(r0 + 701) - capture_ticks_at_refresh(r0));
  EXPECT_EQ(capture_show_ticks(), show0) << "the module is not playing yet";

  music_play();
  // Both counts have to start from zero here. About a thousand ticks have passed by now, so if
  // scene_ticks ran on, the loop below would end at once and the two could not agree.
  EXPECT_EQ(capture_show_ticks(), 0u);
  while (scene_ticks < 250) platform_idle();
  EXPECT_EQ(capture_show_ticks(), scene_ticks.load());
  music_stop();
  music_release();
  music_close();
}

// Each input the show reaches from tick `from`, as "tick:m|r|c:key", a
// control as "tick:s:key:N" (N the Control's number), a pause as "tick:p:R";
// no more than `most`.
std::vector<std::string> inputs_of(const std::string& list, uint32_t from = 0, size_t most = 100) {
  std::vector<CaptureInput> inputs;
  std::string bad;
  if (!capture_parse_keys(list, inputs, bad)) return {"bad " + bad};
  std::vector<std::string> out;
  CaptureInputQueue queue(inputs, from);
  CaptureInput in;
  while (out.size() < most && queue.next(UINT32_MAX, in)) {
    const std::string tick = std::to_string(in.tick);
    if (in.kind == CaptureInput::Kind::control) {
      out.push_back(tick + ":s:" + in.key + ":" + std::to_string(int(in.control)));
      continue;
    }
    if (in.kind == CaptureInput::Kind::pause) {
      out.push_back(tick + ":p:" + std::to_string(in.refreshes));
      continue;
    }
    const char kind = in.kind == CaptureInput::Kind::make      ? 'm'
                      : in.kind == CaptureInput::Kind::release ? 'r'
                                                               : 'c';
    out.push_back(tick + ":" + kind + ":" + in.key);
  }
  return out;
}

TEST(CaptureKeys, ListsBecomeInputsInTickOrderAndBadItemsAreNamed) {
  using V = std::vector<std::string>;
  EXPECT_EQ(inputs_of("esc@5"), (V{"5:m:esc", "5:r:esc"}));
  EXPECT_EQ(inputs_of("kp+@10-17"), (V{"10:m:kp+", "13:m:kp+", "16:m:kp+", "17:r:kp+"}))
      << "repeats every 3 ticks";
  EXPECT_EQ(inputs_of("close@9,minus@2,plus@2-3"),
            (V{"2:m:minus", "2:r:minus", "2:m:plus", "3:r:plus", "9:c:"}));
  // The playback controls: once, or at every repeat of a held key; a pause.
  EXPECT_EQ(inputs_of("pause@40/70,left@30,shift+right@8-14,home@2"),
            (V{"2:s:home:6", "8:s:shift+right:3", "11:s:shift+right:3", "30:s:left:0", "40:p:70"}));
  EXPECT_EQ(inputs_of("right@1,shift+left@1,pgup@1,pgdn@1"),
            (V{"1:s:right:1", "1:s:shift+left:2", "1:s:pgup:4", "1:s:pgdn:5"}));
  // A tick shared by a hold's repeat and a later item keeps the list's order.
  EXPECT_EQ(inputs_of("esc@6,kp-@0-7,kp+@3"),
            (V{"0:m:kp-", "3:m:kp-", "3:m:kp+", "3:r:kp+", "6:m:esc", "6:r:esc", "6:m:kp-", "7:r:kp-"}));
  // Starting part-way, a hold goes on at its next repeat.
  EXPECT_EQ(inputs_of("kp+@10-20,esc@12,close@30", 12), (V{"12:m:esc", "12:r:esc", "13:m:kp+", "16:m:kp+",
                                                           "19:m:kp+", "20:r:kp+", "30:c:"}));
  EXPECT_EQ(inputs_of("left@10-13", 11), V{}) << "its only repeat is before the start";
  // A hold of ten million ticks is two items, not three million inputs; its
  // repeats come as the show reaches them, and its end is never reached.
  std::vector<CaptureInput> long_hold;
  std::string bad_item;
  ASSERT_TRUE(capture_parse_keys("kp+@0-999999999,close@1", long_hold, bad_item));
  EXPECT_EQ(long_hold.size(), 3u);
  EXPECT_EQ(inputs_of("kp+@0-999999999,close@1", 0, 4), (V{"0:m:kp+", "1:c:", "3:m:kp+", "6:m:kp+"}));
  EXPECT_EQ(inputs_of("kp+@0-999999999", 999999990, 5), (V{"999999990:m:kp+", "999999993:m:kp+",
                                                           "999999996:m:kp+", "999999999:r:kp+"}));
  for (const char* bad :
       {"esc", "esc@", "esc@x", "esc@5-5", "esc@5-3", "close@1-2", "enter@1", "@1", "esc@-3", "pause@5",
        "pause@5/0", "pause@5/x", "pause@5-9/3", "shift+esc@1", "left@5-3", "space@1"})
    EXPECT_EQ(inputs_of(bad), V{std::string("bad ") + bad}) << bad;
  EXPECT_EQ(inputs_of("esc@1,,esc@2"), V{"bad "}) << "an empty item";
}

}  // namespace
