// The show's chapters: its runs and the story's moments, each with a name
// and the show tick it starts at. The one table that --chapters lists,
// --start takes names from and the chapter keys step through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct Chapter {
  const char* name;
  uint32_t tick;  // show ticks, 100 a second from the music's start
  const char* what;
};

extern const Chapter show_chapters[];
extern const size_t show_chapter_count;

// "--chapters": a line a chapter, `m:ss.cc  TICK  NAME  what it is`.
void print_chapters(std::FILE* to);

// A show time as the command line gives it: seconds ("75", "75.5"), minutes
// and seconds ("1:15", "1:15.5") or a chapter's name; before the show's end.
// False with the reason otherwise.
bool parse_show_time(const std::string& text, uint32_t& tick, std::string& error);

// The chapters' ticks passed to the machine, for its chapter keys.
void give_chapters_to_platform();
