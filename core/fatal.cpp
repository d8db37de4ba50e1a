// The fatal-error path and the program's last step.

#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Takes a failure from message to exit: fatal_error marks itself active, calls the registered
// shut-down, prints the reason and message, then hands over to end_program, which flushes, calls
// the hook and exits if the hook returns.
bool fatal_active = false;
FatalShutDown fatal_shut_down = nullptr;
FatalExitHook fatal_exit_hook = nullptr;

}  // namespace

bool fatal_error_active() { return fatal_active; }

void set_fatal_shut_down(FatalShutDown steps) { fatal_shut_down = steps; }

void set_fatal_exit_hook(FatalExitHook hook) { fatal_exit_hook = hook; }

void end_program(int exit_code) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (fatal_exit_hook) fatal_exit_hook(exit_code);
  std::exit(exit_code);
}

void fatal_error(const char* message) { fatal_error(message, std::string()); }

void fatal_error(const char* message, const std::string& reason) {
  if (fatal_active) end_program(1);  // a failure while undoing: just leave
  fatal_active = true;
  std::fflush(stdout);
  if (fatal_shut_down) fatal_shut_down();
  if (!reason.empty()) std::fprintf(stderr, "%s\n", reason.c_str());
  std::fprintf(stderr, "Garrow Error : %s\n\n", message);
  // Cleared before the exit, so that when a hook throws instead of returning, a later fatal_error
  // runs the shut-down again.
  fatal_active = false;
  end_program(1);
}
