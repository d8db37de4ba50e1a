// The chapters of the show.

#include "show/chapters.h"

#include "platform/platform.h"
#include "show/sequence.h"

// The run boundaries are the ticks the runs start at as the show plays (a
// segment's overshoot carries into the next, so most start a tick or two
// after the whole second). The shadows' chapter starts at its first whole
// second: a start right at the ride's end would still draw the ride's trails,
// which end within a frame of it.
const Chapter show_chapters[] = {
    {"create", 0, "the first act: Zephra's emblem takes shape"},
    {"logo", 2000, "the Zephrane logo"},
    {"theft", 2802, "the Gem stolen from its temple"},
    {"meeting", 4501, "the elders call for Orsk"},
    {"wobbler1", 7282, "the first wobbler run: a tiled ornament swirls"},
    {"villain", 7851, "the villain gloats"},
    {"chase", 8426, "the chase through the tunnel"},
    {"wobbler2", 10826, "the second wobbler run: a lagoon floor waves"},
    {"bridge", 12326, "the bridge over the chasm"},
    {"return", 15402, "the return to the lair, the Gem taken back"},
    {"wobbler3", 18301, "the third wobbler run: glowing tiles pulse"},
    {"ride", 19352, "the ride with the closing messages"},
    {"shadows", 35000, "the shadows"},
};
const size_t show_chapter_count = sizeof show_chapters / sizeof show_chapters[0];

void print_chapters(std::FILE* to) {
  for (const Chapter& c : show_chapters)
    std::fprintf(to, "%u:%02u.%02u  %5u  %-9s %s\n", c.tick / 6000, c.tick / 100 % 60, c.tick % 100, c.tick,
                 c.name, c.what);
}

namespace {

// Digits, optionally a point and one or two more: hundredths.
bool parse_hundredths(const std::string& text, uint64_t& out) {
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string part = point == std::string::npos ? "" : text.substr(point + 1);
  if (whole.empty() || whole.size() > 6 || part.size() > 2 || (point != std::string::npos && part.empty()))
    return false;
  for (char c : whole + part)
    if (c < '0' || c > '9') return false;
  out = std::stoull(whole) * 100 + (part.empty() ? 0 : std::stoull(part) * (part.size() == 1 ? 10 : 1));
  return true;
}

}  // namespace

bool parse_show_time(const std::string& text, uint32_t& tick, std::string& error) {
  for (const Chapter& c : show_chapters)
    if (text == c.name) {
      tick = c.tick;
      return true;
    }
  uint64_t ticks = 0;
  const size_t colon = text.find(':');
  bool ok;
  if (colon == std::string::npos) {
    ok = parse_hundredths(text, ticks);
  } else {
    const std::string minutes = text.substr(0, colon), seconds = text.substr(colon + 1);
    uint64_t m = 0, s = 0;
    ok = parse_hundredths(minutes, m) && minutes.find('.') == std::string::npos && m <= 9999 &&
         seconds.size() >= 2 && seconds[0] >= '0' && seconds[0] <= '5' && seconds[1] != '.' &&
         parse_hundredths(seconds, s);
    ticks = m / 100 * 6000 + s;
  }
  if (!ok) {
    error = "--start takes seconds, m:ss or a chapter's name (see --chapters), not " + text;
    return false;
  }
  if (ticks >= show_length_ticks) {
    error = "--start " + text + " is past the show's end (" + std::to_string(show_length_ticks / 6000) + ":" +
            std::to_string(show_length_ticks / 100 % 60) + "." + std::to_string(show_length_ticks % 100) +
            ")";
    return false;
  }
  tick = uint32_t(ticks);
  return true;
}

void give_chapters_to_platform() {
  uint32_t ticks[sizeof show_chapters / sizeof show_chapters[0]];
  for (size_t i = 0; i < show_chapter_count; ++i) ticks[i] = show_chapters[i].tick;
  platform_set_chapters(ticks, show_chapter_count, show_length_ticks);
}
