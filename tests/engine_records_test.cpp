// The drawing tags of object names and the scene's own copies of names.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/records.h"

namespace {

TEST(EngineRecords, RenderFlagsFromNameTags) {
  struct Case {
    const char* name;
    uint16_t flags;
  };
  const Case cases[] = {
      {"Ceilig,Prs", 0x02},  // "Prs" is neither "prs" nor "PRS"
      {"cul-spc", 0x1A},
      {"objct-prs", 0x40},
      {"WallsX,prs", 0x40},
      {"Door SPC", 0x02},  // "spc" has no capital form
      {"FLOOR,PRS,ENV,CUL,SP2", 0x40 | 0x04 | 0x08 | 0x20},
      {"envsp2", 0x02 | 0x04 | 0x20},
      {"Box01", 0x02},
      {"", 0x02},
      {nullptr, 0x02},
  };
  for (const Case& c : cases)
    EXPECT_EQ(render_flags_from_name(c.name), c.flags) << (c.name ? c.name : "null");
}

TEST(EngineRecords, ArenaCopiesNames) {
  SceneArena arena;
  char text[] = "Camera01";
  char* copy = arena.copy_name(text);
  text[0] = 'X';
  EXPECT_STREQ(copy, "Camera01");
  EXPECT_NE(copy, text);
  EXPECT_STREQ(arena.copy_name(""), "");
  EXPECT_EQ(arena.copy_name(nullptr), nullptr);
}

}  // namespace
