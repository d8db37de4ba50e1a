// The fuzz targets run the show's readers many times in one process: the
// fatal error's exit becomes an exception the target catches.
#pragma once

#include "core/fatal.h"

struct FuzzFatalExit {
  int code;
};

inline void catch_fatal_exits() {
  static bool installed = [] {
    set_fatal_exit_hook([](int code) { throw FuzzFatalExit{code}; });
    return true;
  }();
  (void)installed;
}
