// The show's spine: start-up, the running order of the scenes, shut-down,
// the one fatal-error path and the aligned 64 KiB block pool.
#pragma once

#include <cstdint>

// The whole show: start-up, every set-up, every run, shut-down, closing line.
void show_main();

void start_up();   // the console phase: banner, memory, video, music, keyboard
void shut_down();  // music stopped, keyboard removed, module freed, kit closed, text mode

// The only error path. Undoes what was started, prints
// "Garrow Error : " + message + "\n\n" on stderr and ends the program with
// exit code 1. The last step goes through fatal_exit_hook, which tests and
// fuzz targets replace (by one that throws) to run every error path.
[[noreturn]] void fatal_error(const char* message);

// True from the moment fatal_error starts undoing things.
bool fatal_error_active();

// The hook also takes the exit of a quit (status 0), so a test sees both ends.
using FatalExitHook = void (*)(int exit_code);
void set_fatal_exit_hook(FatalExitHook hook);  // nullptr: std::exit

// Closing the window or Ctrl+C: the normal shut-down and the closing line,
// then exit status 0. Returns at once when the show is already ending.
void quit_show();

// ---------------------------------------------------------------- aligned buffer
// 64 KiB blocks on 64 KiB boundaries for textures and colour tables, which
// the fillers address by replacing the low 16 bits of the base. Never freed.

constexpr uint32_t aligned_block_size = 65536;
constexpr uint32_t aligned_block_count = 70;
constexpr uint32_t aligned_buffer_size = (aligned_block_count + 1) * aligned_block_size;  // 4,653,056

void init_aligned_buffer();
uint8_t* take_aligned_block();

// The first multiple of 65,536 strictly above `base` (an aligned base still
// gives up its first block: the 71st block of the allocation absorbs it).
uintptr_t first_aligned_block(uintptr_t base);

// Where the buffer comes from; tests replace it to run out of memory.
using AlignedAllocator = void* (*)(uint32_t size);
void set_aligned_allocator(AlignedAllocator allocator);  // nullptr: malloc
