// The closing messages: 78 lines shown one at a time over the ride, two
// seconds each, each at a random place near the left edge of the screen
// (the messages jump from place to place rather than scroll). Each is drawn
// crisp after the ride's blend, so the one before fades out with the trails.
#pragma once

#include <cstdint>

constexpr uint32_t end_message_count = 78;
extern const char* const end_messages[end_message_count];

// The entry shown; 0 when the program starts and never reset (the ride
// plays once).
extern uint32_t end_message_index;
extern const char* end_message;
// The text's top left corner.
extern uint32_t end_message_x, end_message_y;

// x = next_random() / 3276 + 3 (3..13), then y = next_random() / 176 (0..186).
void place_end_message();
// The current entry and its place: before the ride's first frame.
void start_end_messages();
// The current message into back_buffer, in colour 157 over its shadow.
void draw_end_message();
// At the end of each frame: once aux_ticks passes two seconds, the next
// message (one a frame at most; the ticks beyond the two seconds are kept).
void advance_end_message();
// The ride goes on while this holds.
inline bool end_messages_left() { return end_message_index < end_message_count; }
