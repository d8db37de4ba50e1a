// The machine the show runs on. On the original PC the show talked to DOS,
// the VGA/VESA BIOS, the keyboard controller and a module-player kit; here
// this layer offers the same operations on a real window and sound card
// (zds) or on a virtual clock with no devices at all (zds-capture).
//
// Nothing outside platform/ includes SDL or libxmp: the rest of the show sees
// only these functions. Two implementations exist, chosen at link time:
// the live one (SDL2 window, keyboard and audio) and the capture one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---------------------------------------------------------------- console

// Puts the console into a usable state before the banner (the stand-in for
// BIOS text mode 3) and again when the show ends.
void platform_console_init();

// True when the console takes UTF-8, so code-page-437 glyphs such as 0xFE
// must be written as their UTF-8 forms.
bool platform_console_utf8();

// ---------------------------------------------------------------- data files

// The directory that holds scenes/, textures/ and music/: the program's own
// directory, unless a test has set another.
const std::string& platform_data_dir();
void platform_set_data_dir(const std::string& dir);

// Resolves a DOS-style name ("scenes\creat.3ds", "TEXTURES//roller1.GIF")
// inside the data directory: '\' and runs of '/' separate components, each
// component matches without regard to case. Absolute names, drive letters
// and ".." are refused. Returns false when the file does not exist or the
// name is refused.
bool platform_resolve_data_name(const char* dos_name, std::string& path_out);

// Opens a data file for binary reading, or returns nullptr (missing or refused).
std::FILE* platform_open_data(const char* dos_name);

// No data file is read past this size: the show's largest, its module, is a
// small fraction of it, and a file of any size (or a device that never ends)
// cannot take the machine's memory.
constexpr size_t platform_data_limit = size_t(64) << 20;
#define PLATFORM_DATA_LIMIT_TEXT "64 MiB"

enum class DataRead {
  ok,
  refused,    // missing, or not a regular file (a directory, a device, a FIFO)
  too_large,  // over platform_data_limit
  failed,     // a read error
};

// Reads the whole regular file at `path` (already resolved). Anything but a
// regular file is refused before a byte is read, so a FIFO cannot block.
DataRead platform_read_file(const std::string& path, std::vector<uint8_t>& bytes_out);

// What was wrong with the last data file that could not be read, as
// "PATH: what" with the path as found on disk ("does not exist", "is a
// directory", "is a FIFO", "permission denied", ...); empty after a read
// that went well. A loader that cannot use what it read says why here too.
const std::string& platform_data_problem();
void platform_note_data_problem(const std::string& path, const std::string& what);
// The path the last data file was read from (empty if it was not found).
const std::string& platform_last_data_path();

// Reads a whole data file; false when it is missing, refused, over the limit
// or unreadable. `outcome`, when given, says which.
bool platform_read_data(const char* dos_name, std::vector<uint8_t>& bytes_out, DataRead* outcome = nullptr);

// ---------------------------------------------------------------- PC BIOS and DPMI
// The video code drives VESA through real-mode interrupt 10h with buffers in
// conventional memory, exactly as on DOS; the platform emulates a video card
// (its VESA BIOS, mode 13h and the linear frame buffer).

struct RealModeRegs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
  uint16_t es = 0, ds = 0;
};

// DPMI 0100h / 0101h: conventional memory in paragraphs of 16 bytes.
bool dpmi_alloc_dos_memory(uint16_t paragraphs, uint16_t& segment_out);
void dpmi_free_dos_memory(uint16_t segment);

// The bytes at segment:offset, or nullptr unless all `size` bytes lie in
// conventional memory.
uint8_t* dos_memory(uint16_t segment, uint16_t offset, size_t size);

// DPMI 0300h: simulate a real-mode interrupt. False means the DPMI call
// itself failed (carry set).
bool dpmi_real_mode_interrupt(uint8_t interrupt, RealModeRegs& regs);

// DPMI 0800h / 0801h: map a physical range; nullptr on failure.
uint8_t* dpmi_map_physical(uint32_t physical, uint32_t size);
void dpmi_unmap_physical(uint8_t* linear);

// The memory that VGA mode 13h shows (0xA0000 on the PC): 64,000 bytes.
uint8_t* vga_memory();

// ---------------------------------------------------------------- start-up options

// How the live machine starts, set by the program before the show: in a
// resizable window instead of full screen (Alt+Enter still toggles), and
// without sound (the show then plays on its silent clock, as with no sound
// device). The capture machine has neither a window nor a sound device.
struct PlatformOptions {
  bool windowed = false;
  bool mute = false;
};
void platform_set_options(const PlatformOptions& options);

// ---------------------------------------------------------------- display

// Called by the emulated BIOS when a graphics mode is set (on) or text mode 3
// returns (off). The live platform opens or closes its window; a window that
// cannot be opened ends the show through the fatal handler.
void platform_display_graphics(bool on);

// Checks once, at video start-up, that a display can be opened at all.
// Returns false with a reason when it cannot.
bool platform_display_available(std::string& reason_out);

// The DAC: 256 triples of 6-bit components, taking effect at the next refresh.
void platform_set_palette(const uint8_t* palette768);

// A whole frame has just been copied into the screen memory.
void platform_frame_presented();

// Returns at the start of the next display refresh (vertical retrace).
void platform_wait_retrace();

// Called by every loop that waits on the tick clock: the live platform pumps
// its events and sleeps briefly; the capture platform advances one refresh.
void platform_idle();

// ---------------------------------------------------------------- keyboard

// The handler receives set-1 scan codes: make codes below 128, break codes
// with bit 7 set, key repeats as repeated make codes (the keyboard interrupt).
using KeyHandler = void (*)(uint8_t scan_code);
void platform_set_key_handler(KeyHandler handler);

// Called when the user closes the window or presses Ctrl+C in the terminal.
// It ends the program, or returns when the program is already ending.
using QuitHandler = void (*)();
void platform_set_quit_handler(QuitHandler handler);

// The show's fatal-error path, for failures the platform finds itself (a
// window that cannot be opened); it must end the program.
using FatalHandler = void (*)(const char* message);
void platform_set_fatal_handler(FatalHandler handler);

// ---------------------------------------------------------------- music kit
// One function per operation of the module-player kit. Each returns true on
// success. The module is played 100 ticks a second, and the timer callback is
// locked to the sound actually played.

using TimerCallback = void (*)();

void kit_make_stdout_unbuffered();
void kit_reset_config();       // always succeeds
bool kit_detect_sound_card();  // false when only silence is available
bool kit_interactive_setup();  // the set-up dialogue's stand-in
int kit_last_error();          // non-zero after a kit error
bool kit_init();
bool kit_load_module(const char* dos_name);      // the one module of the show
bool kit_module_too_large();  // after a failed load: the file was over platform_data_limit
bool kit_install_timer(TimerCallback callback);  // 100 Hz from then on
bool kit_play_module();
void kit_set_master_volume(uint8_t volume);  // 0..63, at once
bool kit_stop_module();
bool kit_free_module();
bool kit_remove_timer();  // no callback after it returns
bool kit_close();

// ---------------------------------------------------------------- show events

// The loading phase is over: the loader screen shows its last line.
void platform_loading_finished();

// The show sequence starts and ends each of its runs (for the capture report).
void platform_run_begin(const char* name);
void platform_run_end(const char* name);

// ---------------------------------------------------------------- playback control
// A start part-way and the controls of a playing show (seek, pause,
// chapters), the same on every machine. The show is always run from its
// start: to reach a show tick it runs ahead on the virtual refresh clock,
// showing nothing and drawing only what later pictures depend on; to go
// back it first falls through to its end, as Esc held does, and starts again.

// What the scenes draw at this frame.
enum class Drawing : uint8_t {
  all,   // the picture: the show plays
  kept,  // only what later frames are made from (the ride's trails): running ahead
  none,  // nothing: falling through to the end to start again
};
Drawing platform_drawing();
// How many show ticks the show still runs ahead before a seek ends (0 when
// it plays), so a scene can tell whether the seek ends inside it.
uint32_t platform_seek_ticks_left();

// The chapters' show ticks (ascending, the first 0) and the show's length,
// for the chapter keys and the clamping of seeks.
void platform_set_chapters(const uint32_t* ticks, size_t count, uint32_t show_length);

// Before the music starts: the show begins at show tick `tick`.
void platform_start_at(uint32_t tick);

// The controls, as the keys give them.
enum class Control : uint8_t {
  back,         // 5 s back (Left)
  forward,      // 5 s on (Right)
  back_far,     // 30 s back (Shift+Left)
  forward_far,  // 30 s on (Shift+Right)
  previous,     // the previous chapter (PgUp, '[')
  next,         // the next chapter (PgDn, ']')
  home,         // the start (Home)
};

// Called by the show after its last run: true when a seek back wants it to
// start again (the machine has put the music back to its start); the show
// then puts its state back as the loading phase left it and plays on.
bool platform_start_again();
