// The one error path of the show. Every failure anywhere ends here: what was
// started is undone, "Garrow Error : " and the message go to stderr, and the
// program ends with exit code 1.
//
// This is the base of the show: it knows nothing of the subsystems above it.
// What a failure must undo is handed in by the running order at start-up.
#pragma once

#include <string>

// Undoes what was started, then prints "Garrow Error : " + message + "\n\n"
// on stderr and ends the program with exit code 1. The last step goes
// through the exit hook, which tests and fuzz targets replace (by one that
// throws) to run every error path.
[[noreturn]] void fatal_error(const char* message);
// The same, with the reason behind it on the line before the message (a
// data file's path and what is wrong with it); an empty reason is left out.
[[noreturn]] void fatal_error(const char* message, const std::string& reason);

// True from the moment fatal_error starts undoing things.
bool fatal_error_active();

// The shut-down steps a failure takes, each skipping what was never started,
// none raising a second error. Until one is set, a failure undoes nothing.
using FatalShutDown = void (*)();
void set_fatal_shut_down(FatalShutDown steps);

// The hook also takes the exit of a quit (status 0), so a test sees both ends.
using FatalExitHook = void (*)(int exit_code);
void set_fatal_exit_hook(FatalExitHook hook);  // nullptr: std::exit

// Flushes both console streams and ends the program through the exit hook.
[[noreturn]] void end_program(int exit_code);
