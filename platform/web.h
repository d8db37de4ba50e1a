// The web machine: the show in a browser page (a canvas, WebAudio, the
// page's key events), or under node as a capture of the same build.
//
// The show runs on the page's one thread. It gives the browser its turn at
// every display refresh (an animation frame) and in every loop that waits
// on the tick clock; the build's stack unwinding (Asyncify) carries the
// show's own loops across those turns. Ticks, keys and the sound's played
// position are taken at those same moments, so nothing runs in between.
//
// Settings come from the page (which reads its address as a visitor types
// it, leaves out what is not the show's and passes these well formed) or,
// under node, from the runner, as key=value pairs joined by '&'; anything
// else ends the program with exit 2, as a bad option does on the desktop:
//   clock=audio    (the default) ticks from the sound heard; the silent
//                  100 Hz clock where the page cannot play sound
//   clock=silent   no sound: the silent 100 Hz clock
//   clock=virtual  the capture's clock: time moves only at refreshes, at
//                  VGA's 70.086 Hz, as fast as the machine allows
//   at=T1,T2,...   (virtual) the show stops at the first refresh at or after
//                  each show tick, with that refresh's picture in the canvas,
//                  until the page continues it; under node the picture is
//                  written to a file instead
//   close=T        the window closed at show tick T: the normal shut-down
// A start part-way comes as the program's --start, as on the desktop.
//
// The functions below are the ones the page's script calls.
#pragma once

#include <cstdint>

extern "C" {

// A key of the page's keyboard, by its KeyboardEvent.code name, went down
// (or repeated) or up. Keys the PC keyboard does not have are ignored.
void web_key(const char* code, int down);

// The sound device's next `frames` stereo frames, rendered into the
// machine's own buffer (interleaved signed 16-bit), which is returned.
const int16_t* web_render_audio(int frames);

// Show ticks since the module started, and the refreshes so far (those of
// the virtual clock, or those the real clocks drew): for the page's status.
uint32_t web_show_tick();
uint32_t web_refreshes();

// The music volume the show last gave the player (0..63): for the page's
// volume controls.
uint32_t web_volume();

// The playback controls as the live window's keys give them (Space, the
// arrows, PgUp/PgDn, [ ], Home come through web_key too): a seek to a show
// tick (the seek bar) and a pause or its end, each taken at the show's next
// refresh; whether it is paused; the tick a seek under way goes to, plus
// one (0: none); the show's length in ticks (0 until the show gives it).
void web_seek(uint32_t tick);
void web_pause();
int web_paused();
uint32_t web_seek_target();
uint32_t web_show_length();

}  // extern "C"
