// The live machine: an SDL2 window stands in for the VGA, SDL's key events
// for the keyboard controller, an SDL audio device for the sound card, and
// the kit's 100 Hz timer follows the sound actually played.
//
// Threads. The main thread owns the window, the events and every kit call.
// With a sound device, SDL's audio thread owns the module player: kit
// operations that touch it are posted to that thread through a mailbox and
// wait for their result. A tick thread calls the timer callback. Without a
// device there is no audio thread and the player is driven directly.

#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <ratio>
#include <string>
#include <system_error>
#include <thread>

#include "platform/audio_clock.h"
#include "platform/control.h"
#include "platform/dac.h"
#include "platform/display_layout.h"
#include "platform/keymap.h"
#include "platform/module_player.h"
#include "platform/platform.h"
#include "platform/vga_timing.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

Clock::time_point at_ns(int64_t ns) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

void release_devices();
void seek(Control key);
void toggle_pause();

// ---------------------------------------------------------------- ending the show

// Ctrl+C in the terminal only raises a flag; the main thread acts on it the
// next time it pumps events. The handler goes in before SDL starts (SDL only
// takes SIGINT while it still has the default action) and steps aside after
// the first Ctrl+C, so a second one ends a show that has stopped pumping.
// It also replaces SIG_IGN, which a script's shell sets for the programs it
// starts in the background: an interrupt sent there still ends the show.
std::atomic<bool> interrupt_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_interrupt(int) {
  interrupt_requested.store(true);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

struct InterruptHandler {
  InterruptHandler() {
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0) return;
    // A handler of the program's own stays.
    if ((current.sa_flags & SA_SIGINFO) || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN))
      return;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
  }
};
const InterruptHandler interrupt_handler;

QuitHandler quit_handler = nullptr;
KeyHandler key_handler = nullptr;
bool quitting = false;
PlatformOptions start_options;

// The window was closed or Ctrl+C pressed: the show's quit handler shuts it
// down and exits. Events that come while it does so are not asked again.
void request_quit() {
  if (quitting) return;
  quitting = true;
  if (quit_handler) {
    quit_handler();  // returns only when the show is already ending
    return;
  }
  release_devices();
  std::exit(0);
}

// Devices left open by an exit from anywhere else (a fatal error) are
// closed on the way out; after a normal shut-down there is nothing left
// but SDL's own state.
void release_at_exit() {
  release_devices();
  SDL_Quit();
}

void ensure_exit_hook() {
  static bool registered = false;
  if (!registered) registered = std::atexit(release_at_exit) == 0;
}

// ---------------------------------------------------------------- display

// Refreshes. The DAC and the screen memory reach the screen at a refresh,
// and a present is what makes a refresh here: with vsync SDL_RenderPresent
// returns at the refresh; without it (no refresh rate reported, or the
// window minimised) refreshes are paced on a grid at VGA's 320 x 200 rate.
//
// A retrace wait draws what is in memory now and returns at the refresh.
// A frame presented right after a retrace wait is only marked pending: the
// show has just been told "the refresh is now", so presenting at once would
// wait for a second one. The next retrace wait, idle call or present shows
// it. A frame presented with no retrace wait before it is shown at once.
// A palette upload is always pending until the next such call.

constexpr int windowed_width = 960, windowed_height = 720;  // 4:3, three pixels a pixel

struct Display {
  bool video_initialised = false;  // our one reference to SDL's video subsystem
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* picture = nullptr;  // 320 x 200: the screen memory through the DAC
  SDL_Texture* sharp = nullptr;    // 320k x 200k render target, nearest-neighbour
  int sharp_scale = 0;
  int max_scale = 0;         // the renderer's texture limit, as a scale; 0: none
  bool vsync = false;        // SDL_RenderPresent returns at a refresh
  int64_t refresh_ns = 0;    // the display's refresh period, with vsync
  int64_t last_present = 0;  // when the last vsync'ed present returned
  bool fullscreen = true;
  bool minimised = false;
  bool enter_swallowed = false;  // the Enter of Alt+Enter: its release is not the show's

  uint32_t colours[256] = {};  // the DAC as ARGB8888
  bool pending = false;        // a palette or frame not yet shown
  bool retrace_since_present = false;
  int64_t grid_start = -1;  // the software refresh grid's refresh 0
};

Display& display() {
  static Display* d = new Display;  // never destroyed: used until the very end
  return *d;
}

FatalHandler fatal_handler = nullptr;

// A window that cannot be made ends the show through its fatal-error path.
[[noreturn]] void display_failed(const char* what) {
  std::string message = std::string("Unable to open the display: ") + what;
  if (fatal_handler) fatal_handler(message.c_str());
  std::fprintf(stderr, "Garrow Error : %s\n\n", message.c_str());
  std::exit(1);
}

// SDL falls back on drivers that draw nowhere when it finds no display;
// those count only when asked for by name (SDL_VIDEODRIVER).
bool init_video() {
  Display& d = display();
  if (d.video_initialised) return true;
  ensure_exit_hook();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  bool invisible =
      driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
  if (invisible && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetError("no screen found to show a window on");
    return false;
  }
  d.video_initialised = true;
  return true;
}

void destroy_textures() {
  Display& d = display();
  if (d.sharp) SDL_DestroyTexture(d.sharp);
  if (d.picture) SDL_DestroyTexture(d.picture);
  d.sharp = d.picture = nullptr;
  d.sharp_scale = 0;
}

void create_picture_texture() {
  Display& d = display();
  d.picture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                display_layout::picture_width, display_layout::picture_height);
  if (!d.picture) display_failed(SDL_GetError());
  SDL_SetTextureScaleMode(d.picture, SDL_ScaleModeNearest);
}

void open_window() {
  Display& d = display();
  if (d.window) return;
  if (!init_video()) display_failed(SDL_GetError());
  // Made at the desktop's size: without a window manager to grant the
  // full-screen state, the window would otherwise stay at its windowed size
  // while SDL renders for the whole desktop.
  SDL_Rect desktop{0, 0, windowed_width, windowed_height};
  SDL_GetDisplayBounds(0, &desktop);
  if (start_options.windowed)
    d.window = SDL_CreateWindow("ZDS", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowed_width,
                                windowed_height, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
  else
    d.window =
        SDL_CreateWindow("ZDS", desktop.x, desktop.y, desktop.w, desktop.h,
                         SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
  if (!d.window) display_failed(SDL_GetError());
  SDL_SetWindowMinimumSize(d.window, display_layout::picture_width, display_layout::picture_height);

  // Vsync only when the display says how often it refreshes.
  SDL_DisplayMode mode{};
  int index = SDL_GetWindowDisplayIndex(d.window);
  bool rate_known = index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0;
  d.renderer = SDL_CreateRenderer(d.window, -1, rate_known ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!d.renderer && rate_known) d.renderer = SDL_CreateRenderer(d.window, -1, 0);
  if (!d.renderer) display_failed(SDL_GetError());
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(d.renderer, &info);
  d.vsync = rate_known && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  d.refresh_ns = rate_known ? 1'000'000'000 / mode.refresh_rate : 0;
  d.last_present = 0;
  d.max_scale = 0;
  if (info.max_texture_width > 0 && info.max_texture_height > 0)
    d.max_scale = std::max(1, std::min(info.max_texture_width / display_layout::picture_width,
                                       info.max_texture_height / display_layout::picture_height));
  create_picture_texture();

  d.fullscreen = !start_options.windowed;
  d.minimised = false;
  d.enter_swallowed = false;
  d.pending = true;
  d.retrace_since_present = false;
  d.grid_start = -1;
  SDL_ShowCursor(d.fullscreen ? SDL_DISABLE : SDL_ENABLE);
  SDL_StopTextInput();  // key events only, no input method
}

void close_window() {
  Display& d = display();
  destroy_textures();
  if (d.renderer) SDL_DestroyRenderer(d.renderer);
  if (d.window) SDL_DestroyWindow(d.window);
  d.renderer = nullptr;
  d.window = nullptr;
  if (d.video_initialised) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  d.video_initialised = false;
}

// The intermediate picture at k times the size, or none when the renderer
// cannot make it (the picture is then scaled straight to the destination).
void ensure_sharp_texture(int scale) {
  Display& d = display();
  if (d.max_scale > 0) scale = std::min(scale, d.max_scale);
  if (d.sharp && d.sharp_scale == scale) return;
  if (d.sharp) SDL_DestroyTexture(d.sharp);
  d.sharp = nullptr;
  d.sharp_scale = scale;
  if (!SDL_RenderTargetSupported(d.renderer)) return;
  d.sharp = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              display_layout::picture_width * scale, display_layout::picture_height * scale);
  if (d.sharp) SDL_SetTextureScaleMode(d.sharp, SDL_ScaleModeLinear);
}

// The screen memory through the DAC, into the window's back buffer.
void draw() {
  Display& d = display();
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(d.picture, nullptr, &pixels, &pitch) == 0) {
    const uint8_t* src = vga_memory();
    for (int y = 0; y < display_layout::picture_height; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
      for (int x = 0; x < display_layout::picture_width; ++x) row[x] = d.colours[*src++];
    }
    SDL_UnlockTexture(d.picture);
  }

  int width = 0, height = 0;
  SDL_GetRendererOutputSize(d.renderer, &width, &height);
  display_layout::Layout layout = display_layout::fit(width, height);
  ensure_sharp_texture(layout.scale);

  SDL_Texture* source = d.picture;
  if (d.sharp && SDL_SetRenderTarget(d.renderer, d.sharp) == 0) {
    SDL_RenderCopy(d.renderer, d.picture, nullptr, nullptr);
    SDL_SetRenderTarget(d.renderer, nullptr);
    source = d.sharp;
  }
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
  SDL_RenderClear(d.renderer);
  const display_layout::Rect& r = layout.destination;
  SDL_Rect destination{r.x, r.y, r.w, r.h};
  SDL_RenderCopy(d.renderer, source, nullptr, &destination);
}

// Sleeps to the next refresh of the software grid (refresh n at
// grid_start + n x 359,200 / 25,175,000 s). A late caller gets the next
// refresh after now, as a late retrace wait would on a real card.
void wait_grid_refresh() {
  Display& d = display();
  using Period = std::ratio<dots_per_refresh * 1'000'000'000, dot_clock_hz>;  // ns per refresh
  // Period::num ns hold exactly Period::den refreshes (about half an hour):
  // moving the start by that keeps the products small for ever.
  int64_t now = now_ns();
  if (d.grid_start < 0) d.grid_start = now;
  while (now - d.grid_start >= Period::num) d.grid_start += Period::num;
  int64_t next = (now - d.grid_start) * Period::den / Period::num + 1;
  int64_t at = d.grid_start + (next * Period::num + Period::den - 1) / Period::den;
  std::this_thread::sleep_until(at_ns(at));
}

// One display refresh showing the screen memory and the DAC as they are now.
void refresh() {
  Display& d = display();
  bool visible = d.renderer && !d.minimised;
  if (!visible || !d.vsync) wait_grid_refresh();
  if (visible) {
    draw();
    SDL_RenderPresent(d.renderer);
    if (d.vsync) {
      // A compositor may stop blocking for a window it does not show; then
      // keep to the display's rate rather than spin.
      int64_t now = now_ns();
      if (now - d.last_present < d.refresh_ns / 2) {
        std::this_thread::sleep_until(at_ns(d.last_present + d.refresh_ns));
        now = now_ns();
      }
      d.last_present = now;
    }
  }
  d.pending = false;
}

void toggle_fullscreen() {
  Display& d = display();
  bool fullscreen = !d.fullscreen;
  if (fullscreen) {
    // Cover the desktop first, for a window manager that does not grant the state.
    SDL_Rect desktop;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(d.window)), &desktop) == 0) {
      SDL_SetWindowPosition(d.window, desktop.x, desktop.y);
      SDL_SetWindowSize(d.window, desktop.w, desktop.h);
    }
  }
  if (SDL_SetWindowFullscreen(d.window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  d.fullscreen = fullscreen;
  if (!fullscreen) {
    SDL_SetWindowSize(d.window, windowed_width, windowed_height);
    SDL_SetWindowPosition(d.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
  d.pending = true;
}

void send_keys(const keymap::ScanSequence& sequence) {
  if (!key_handler) return;
  for (uint8_t i = 0; i < sequence.length; ++i) key_handler(sequence.bytes[i]);
}

void handle_event(const SDL_Event& event) {
  Display& d = display();
  switch (event.type) {
    case SDL_QUIT:
      request_quit();
      break;
    case SDL_KEYDOWN: {
      SDL_Scancode key = event.key.keysym.scancode;
      if (key == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
        if (!event.key.repeat && d.window) toggle_fullscreen();
        d.enter_swallowed = true;
        break;
      }
      // The controls, on keys the show leaves unused; the show hears them as ever.
      Control control;
      if (key == SDL_SCANCODE_SPACE && !event.key.repeat)
        toggle_pause();
      else if (keymap::control_key(key, (event.key.keysym.mod & KMOD_SHIFT) != 0, control))
        seek(control);
      send_keys(keymap::make_code(key));
      break;
    }
    case SDL_KEYUP: {
      SDL_Scancode key = event.key.keysym.scancode;
      if (key == SDL_SCANCODE_RETURN && d.enter_swallowed) {
        d.enter_swallowed = false;
        break;
      }
      send_keys(keymap::break_code(key));
      break;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          d.minimised = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          d.minimised = false;
          d.pending = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          d.pending = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      d.pending = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // Every texture is gone with the device.
      if (d.renderer) {
        destroy_textures();
        create_picture_texture();
      }
      d.pending = true;
      break;
    default:
      break;
  }
}

void pump_events() {
  if (interrupt_requested.exchange(false)) request_quit();
  if (!display().video_initialised) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle_event(event);
}

// ---------------------------------------------------------------- music kit

// The kit's error numbers, one per operation, as kit_last_error reports them.
enum KitError : int {
  error_none = 0,
  error_init = 1,
  error_load = 2,
  error_timer = 3,
  error_play = 4,
  error_stop = 5,
  error_free = 6,
  error_remove_timer = 7,
};

constexpr int device_buffer_frames = 512;

struct Kit {
  int last_error = error_none;
  bool audio_initialised = false;  // our one reference to SDL's audio subsystem
  bool player_created = false;
  SDL_AudioDeviceID device = 0;  // open: the audio thread owns the module player

  // The mailbox: one player operation at a time, from the main thread to the
  // audio callback, which runs it between two buffers and hands back the result.
  std::mutex mailbox_mutex;
  std::condition_variable mailbox_done;
  const std::function<bool()>* command = nullptr;
  bool command_result = false;

  // The sound's played position: written by the audio callback, read by the tick thread.
  std::mutex clock_mutex;
  AudioClock clock{module_player::sample_rate, 0};

  // Held while the show is paused or runs ahead to a seek: the device plays
  // silence with the module standing still, and the tick thread gives no
  // ticks (it takes up the sound's position again when let go).
  std::atomic<bool> held{false};
  std::atomic<uint32_t> show_ticks{0};  // ticks since the module started
  std::atomic<bool> module_playing{false};
  // Running ahead, the audio thread meanwhile renders the module on to the
  // seek's frame and discards it (-1: nothing to do).
  std::atomic<int64_t> skip_to{-1};

  // The tick thread.
  TimerCallback timer = nullptr;
  std::thread ticker;
  std::mutex ticker_mutex;
  std::condition_variable ticker_wake;
  bool ticker_stop = false;
};

Kit& kit() {
  static Kit* k = new Kit;  // never destroyed: the threads may outlive static destructors
  return *k;
}

bool kit_failed(int error) {
  kit().last_error = error;
  return false;
}

// SDL's audio thread: between two buffers it serves the mailbox (never
// waiting for it), then renders the next buffer and records when it started.
void SDLCALL audio_callback(void*, Uint8* stream, int length) {
  Kit& k = kit();
  int64_t started = now_ns();

  {
    std::unique_lock mailbox(k.mailbox_mutex, std::try_to_lock);
    if (mailbox.owns_lock() && k.command) {
      k.command_result = (*k.command)();
      k.command = nullptr;
      mailbox.unlock();
      k.mailbox_done.notify_all();
    }
  }

  int frames = length / int(module_player::channels * sizeof(int16_t));
  if (k.held) {
    const int64_t skip = k.skip_to.exchange(-1);
    if (skip >= 0) module_player::skip_to(skip);
    std::memset(stream, 0, size_t(length));
  } else
    module_player::render(reinterpret_cast<int16_t*>(stream), frames);

  std::lock_guard lock(k.clock_mutex);
  k.clock.rendered(frames, started);
}

// Runs a module-player operation where the player lives: on the audio thread
// when a device is open, here otherwise.
bool run_on_player(const std::function<bool()>& operation) {
  Kit& k = kit();
  if (!k.device) return operation();
  std::unique_lock lock(k.mailbox_mutex);
  k.command = &operation;
  if (k.mailbox_done.wait_for(lock, 1s, [&] { return k.command == nullptr; })) return k.command_result;

  // The device has stopped calling back: run it here, with the callback held off.
  lock.unlock();
  SDL_LockAudioDevice(k.device);
  lock.lock();
  if (k.command) {
    k.command = nullptr;
    k.command_result = operation();
  }
  bool result = k.command_result;
  lock.unlock();
  SDL_UnlockAudioDevice(k.device);
  return result;
}

bool open_sound_device() {
  Kit& k = kit();
  SDL_AudioSpec wanted{};
  wanted.freq = module_player::sample_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = module_player::channels;
  wanted.samples = device_buffer_frames;
  wanted.callback = audio_callback;
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the hardware takes.
  k.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (!k.device) return false;
  {
    // Rendered but not yet heard: the device's buffer and the one being filled.
    std::lock_guard lock(k.clock_mutex);
    k.clock = AudioClock(module_player::sample_rate, 2 * int64_t(obtained.samples));
  }
  // Paused until the kit is initialised; then silence until the module plays.
  return true;
}

void close_sound_device() {
  Kit& k = kit();
  if (k.device) SDL_CloseAudioDevice(k.device);  // no callback after this returns
  k.device = 0;
}

void quit_audio() {
  Kit& k = kit();
  if (k.audio_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  k.audio_initialised = false;
}

// The dummy driver plays nothing. (The disk driver does count: it is a real
// output, into a file, at the device's pace.)
bool silent_driver(const char* name) { return SDL_strcasecmp(name, "dummy") == 0; }

// One tick of the kit's timer.
void timer_tick() {
  Kit& k = kit();
  if (k.module_playing) k.show_ticks++;
  k.timer();
}

// The tick thread's sleep; false when it is told to stop.
bool ticker_sleep_until(Clock::time_point when) {
  Kit& k = kit();
  std::unique_lock lock(k.ticker_mutex);
  return !k.ticker_wake.wait_until(lock, when, [&] { return k.ticker_stop; });
}

bool ticker_stopping() {
  Kit& k = kit();
  std::lock_guard lock(k.ticker_mutex);
  return k.ticker_stop;
}

// With a device: one tick per 441 frames of played position, from the
// position when the timer went in. Between two audio callbacks the position
// runs on the clock, so the ticks come evenly rather than in bursts of a
// buffer; the thread sleeps until the next tick is due, at most 2 ms at a
// time so that a callback arriving early or late is seen in time.
void run_audio_ticks() {
  Kit& k = kit();
  int64_t base;
  {
    std::lock_guard lock(k.clock_mutex);
    base = k.clock.position(now_ns());
  }
  int64_t delivered = 0;
  while (!ticker_stopping()) {
    int64_t position, next_due;
    {
      std::lock_guard lock(k.clock_mutex);
      position = k.clock.position(now_ns());
    }
    if (k.held) base = position - delivered * module_player::frames_per_tick;  // time stands still
    while (!k.held && position - base >= (delivered + 1) * module_player::frames_per_tick) {
      timer_tick();
      delivered++;
    }
    {
      std::lock_guard lock(k.clock_mutex);
      next_due = k.clock.time_of(base + (delivered + 1) * module_player::frames_per_tick);
    }
    int64_t now = now_ns();
    int64_t wake = std::clamp(next_due, now, now + 2'000'000);
    if (!ticker_sleep_until(at_ns(wake))) break;
  }
}

// Without a device: tick k at start + k x 10 ms on the steady clock.
void run_steady_ticks() {
  Kit& k = kit();
  Clock::time_point start = Clock::now();
  int64_t delivered = 0;
  while (ticker_sleep_until(start + 10ms * (delivered + 1))) {
    if (k.held) start = Clock::now() - 10ms * delivered;  // time stands still
    while (!k.held && Clock::now() >= start + 10ms * (delivered + 1)) {
      timer_tick();
      delivered++;
    }
  }
}

void stop_ticker() {
  Kit& k = kit();
  if (!k.ticker.joinable()) return;
  {
    std::lock_guard lock(k.ticker_mutex);
    k.ticker_stop = true;
  }
  k.ticker_wake.notify_all();
  if (k.ticker.get_id() == std::this_thread::get_id())
    k.ticker.detach();  // an exit from inside the callback: it will not tick again
  else
    k.ticker.join();
  k.timer = nullptr;
}

// ---------------------------------------------------------------- playback control

struct Controls {
  bool paused = false;
  uint64_t virtual_refreshes = 0;  // the clock of running ahead
  uint32_t skip_posted = 0;        // the seek's tick + 1 once the music is sent there
  bool shift = false;
};
Controls controls;

// Running ahead, or paused: the sound and the ticks held.
void hold(bool on) { kit().held = on; }

void seek(Control key) {
  Kit& k = kit();
  if (!k.module_playing) return;
  controls.paused = false;
  const uint32_t now = k.show_ticks;
  if (control::seek(now, control::target_of(key, now))) hold(true);
}

void toggle_pause() {
  if (!kit().module_playing || control::phase() != control::Phase::playing) return;
  controls.paused = !controls.paused;
  hold(controls.paused);
}

// The seek's tick is reached: the music goes on from it, to the sample.
void seek_reached() {
  Kit& k = kit();
  const int64_t frame = int64_t(control::target()) * module_player::frames_per_tick;
  if (k.device)
    run_on_player([frame] {
      module_player::skip_to(frame);
      return true;
    });
  controls.skip_posted = 0;
  hold(false);
}

// One refresh of running ahead, on the capture's clock: its ticks, and Esc
// held while the show falls through to its end to start again. Events are
// still read now and then, so that the window answers.
void run_ahead_refresh() {
  Kit& k = kit();
  if (!k.held) hold(true);
  // The music is put where the seek goes while the show runs there (after
  // starting again, when it goes back); the rest is done on arrival.
  if (control::phase() == control::Phase::ahead && k.module_playing &&
      controls.skip_posted != control::target() + 1) {
    controls.skip_posted = control::target() + 1;
    k.skip_to = int64_t(control::target()) * module_player::frames_per_tick;
  }
  const uint64_t before = ticks_at_refresh(controls.virtual_refreshes++);
  const uint64_t after = ticks_at_refresh(controls.virtual_refreshes);
  for (uint64_t t = before; t < after && k.timer; ++t) timer_tick();
  if (control::phase() == control::Phase::unwinding) send_keys(keymap::make_code(SDL_SCANCODE_ESCAPE));
  control::reached(k.show_ticks);
  if (controls.virtual_refreshes % 64 == 0) pump_events();
  if (control::phase() == control::Phase::playing) seek_reached();
}

// The controls' part of every refresh: true when it took the refresh's
// place (running ahead). While paused it returns only once the pause ends;
// the window keeps its picture and answers meanwhile.
bool controlled() {
  while (controls.paused && !quitting) {
    pump_events();
    Display& d = display();
    if (d.pending && d.renderer)
      refresh();
    else
      std::this_thread::sleep_for(5ms);
  }
  // The loading phase plays as ever: a start part-way runs ahead from the music's start.
  if (control::phase() == control::Phase::playing || !kit().module_playing) return false;
  run_ahead_refresh();
  return true;
}

// The show starts again after a seek back: Esc let go.
void start_again() { send_keys(keymap::break_code(SDL_SCANCODE_ESCAPE)); }

void release_devices() {
  stop_ticker();
  close_sound_device();
  close_window();
  quit_audio();
}

}  // namespace

// ---------------------------------------------------------------- display

void platform_display_graphics(bool on) {
  if (on)
    open_window();
  else
    close_window();
}

bool platform_display_available(std::string& reason_out) {
  if (init_video()) return true;
  reason_out = SDL_GetError();
  return false;
}

void platform_set_palette(const uint8_t* palette768) {
  Display& d = display();
  for (int i = 0; i < 256; ++i) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) rgb = rgb << 8 | dac_to_8bit(palette768[i * 3 + c]);
    d.colours[i] = 0xFF000000u | rgb;
  }
  d.pending = true;
}

void platform_frame_presented() {
  if (controlled()) return;
  pump_events();
  Display& d = display();
  if (d.retrace_since_present) {
    d.retrace_since_present = false;
    d.pending = true;
    return;
  }
  refresh();
}

void platform_wait_retrace() {
  if (controlled()) return;
  pump_events();
  refresh();
  display().retrace_since_present = true;
}

void platform_idle() {
  if (controlled()) return;
  pump_events();
  Display& d = display();
  if (d.pending && d.renderer)
    refresh();
  else
    std::this_thread::sleep_for(1ms);
}

// ---------------------------------------------------------------- keyboard

void platform_set_options(const PlatformOptions& options) {
  start_options = options;
  control::set_start_again_hook(start_again);
}

void platform_set_key_handler(KeyHandler handler) { key_handler = handler; }
void platform_set_quit_handler(QuitHandler handler) { quit_handler = handler; }
void platform_set_fatal_handler(FatalHandler handler) { fatal_handler = handler; }

// ---------------------------------------------------------------- music kit

void kit_make_stdout_unbuffered() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

void kit_reset_config() {
  Kit& k = kit();
  k.last_error = error_none;
}

bool kit_detect_sound_card() {
  Kit& k = kit();
  if (start_options.mute) return false;
  const char* forced = SDL_getenv("SDL_AUDIODRIVER");
  if (forced && silent_driver(forced)) return false;
  if (!k.audio_initialised) {
    ensure_exit_hook();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    k.audio_initialised = true;
  }
  // A count of -1 means the driver cannot list its devices, not that it has none.
  const char* driver = SDL_GetCurrentAudioDriver();
  // A device that cannot be opened has not been found either.
  if (!driver || silent_driver(driver) || SDL_GetNumAudioDevices(0) == 0 || !open_sound_device()) {
    quit_audio();
    return false;
  }
  return true;
}

bool kit_interactive_setup() {
  if (!start_options.mute) std::fputs("No sound device found: the show plays silently.\n", stderr);
  return true;
}

int kit_last_error() { return kit().last_error; }

bool kit_init() {
  Kit& k = kit();
  if (!module_player::create()) return kit_failed(error_init);
  k.player_created = true;
  if (k.device) SDL_PauseAudioDevice(k.device, 0);
  return true;
}

bool kit_load_module(const char* dos_name) {
  std::string path;
  if (!platform_resolve_data_name(dos_name, path)) return kit_failed(error_load);
  if (!run_on_player([&] { return module_player::load(path); })) return kit_failed(error_load);
  return true;
}

bool kit_install_timer(TimerCallback callback) {
  Kit& k = kit();
  if (!callback || k.ticker.joinable()) return kit_failed(error_timer);
  ensure_exit_hook();
  k.timer = callback;
  k.ticker_stop = false;
  try {
    k.ticker = std::thread(k.device ? run_audio_ticks : run_steady_ticks);
  } catch (const std::system_error&) {
    k.timer = nullptr;
    return kit_failed(error_timer);
  }
  return true;
}

bool kit_play_module() {
  kit().skip_to = -1;  // a skip meant for the module before it starts again
  // The frames rendered so far are the module's time zero: the ticks run on.
  if (!run_on_player([] { return module_player::start(); })) return kit_failed(error_play);
  kit().show_ticks = 0;
  kit().module_playing = true;
  return true;
}

// The player only takes note of it here; the next buffer rendered applies it.
void kit_set_master_volume(uint8_t volume) { module_player::set_volume(volume); }

bool kit_stop_module() {
  kit().module_playing = false;
  if (!run_on_player([] { return module_player::stop(); })) return kit_failed(error_stop);
  return true;
}

bool kit_free_module() {
  if (!run_on_player([] { return module_player::release(); })) return kit_failed(error_free);
  return true;
}

bool kit_remove_timer() {
  if (!kit().ticker.joinable()) return kit_failed(error_remove_timer);
  stop_ticker();
  return true;
}

bool kit_close() {
  Kit& k = kit();
  stop_ticker();
  close_sound_device();
  if (k.player_created) module_player::destroy();  // no audio thread any more
  k.player_created = false;
  quit_audio();
  return true;
}

// ---------------------------------------------------------------- show events

void platform_loading_finished() {}
void platform_run_begin(const char*) {}
void platform_run_end(const char*) {}
