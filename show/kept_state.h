// What the show's runs change, kept as the loading phase leaves it, so that
// a show that starts again (a seek back) plays as it did the first time:
// every scene's records and run state, the show's random numbers, the end
// messages, the ride's camera, the frame buffers, the screen and the palette.
#pragma once

void keep_show_state();     // after the loading phase, before the music starts
void restore_show_state();  // before the show starts again
