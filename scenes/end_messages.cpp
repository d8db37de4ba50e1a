// The closing messages over the ride: their texts, places and timing.

#include "scenes/end_messages.h"

#include "assets/font.h"
#include "core/clock.h"
#include "scenes/random.h"
#include "video/video.h"

// clang-format off
const char* const end_messages[end_message_count] = {
    // 0..5: the title, a thank-you and the production line
    "Zephrane presents",
    "The Gem of Zephra",
    "Thanks for staying to the end",
    "A Zephrane production",
    "Released at the summer party 1997",
    "Welcome to the end-jumper",
    // 6..12: the credits
    "Code by",
    "Pell",
    "Oduin",
    "Graphix by",
    "Melquor",
    "Music by",
    "Fennick",
    // 13..15
    "Party version Crashed, haha",
    "It crashed on the party computer btw",
    "push (Greets to...) pop",
    // 16..75: the greetings, each group with a word about it, and thanks
    "Brass Owl",
    "they deserve 2 greets",
    "Moth Engine",
    "very nice ppl too",
    "Saltmarsh Seven",
    "best copper bars in the north",
    "Tinfoil Choir",
    "who are u guys",
    "Cobalt Ward",
    "see you at the next party",
    "Thanks to Pell for the floppies",
    "Rust Orchard",
    "We dont greet sick ppl",
    "Glasswing",
    "still waiting for your tracker",
    "Teacup Inferno",
    "now I understand the T joke",
    "Static Herons",
    "your plasma was hotter than ours",
    "Paper Comet",
    "U RULE (baaaaaah)",
    "Krill Union",
    "Gr8 ppl from Germany",
    "Thanks to Oduin for the long cable",
    "Umber Spire",
    "we still owe you a sound card",
    "Zink Parade",
    "fastest rotozoomer in town",
    "Octarine Bay",
    "keep the modem lines warm",
    "Lumen Tusk",
    "sorry about the coffee",
    "Gravelmouth",
    "1 more week and it would run",
    "Bitwhistle",
    "nice trackmo, guys",
    "Thanks to mum for the sandwiches",
    "Ninefold",
    "where is your 4k?",
    "Hollow Lantern",
    "the tunnel was your idea",
    "Ferrule",
    "we borrowed your chairs",
    "Marrowbone",
    "meet you at the bar",
    "Quill and Anvil",
    "finest pixels on this side",
    "Drowsy Kernel",
    "wake up, the party started",
    "Pumice",
    "stone cold coders",
    "Vellum",
    "thanks for the disk box",
    "Thanks to the party crew for the power",
    "Lowland Ravens",
    "the compo was close",
    "Everyone at the party",
    "and everybody we forgot",
    "(we know who you are)",
    "If you dont know...",
    // 76, 77
    "10x for watching",
    "ZePhRaNe",
};
// clang-format on

uint32_t end_message_index = 0;
// Null until start_end_messages points it at a table entry or an empty text, so that call has to
// come before the first draw_end_message. It owns nothing: the strings are literals.
const char* end_message = nullptr;
uint32_t end_message_x = 0, end_message_y = 0;

namespace {

// A palette index, so how it looks depends on the palette the ride has on the screen.
constexpr uint8_t end_message_colour = 157;

}  // namespace

void place_end_message() {
  // The generator's numbers run to 32767, so the division gives 0..10 and the text starts 3 to 13
  // pixels in. x takes the first number and y the second; swapping the two lines would move the
  // messages.
  end_message_x = next_random() / 3276 + 3;
  end_message_y = next_random() / 176;
}

void start_end_messages() {
  // Past the table (the ride played once already) there is nothing to show.
  end_message = end_messages_left() ? end_messages[end_message_index] : "";
  // A place is drawn even when the text is empty, which takes two numbers from the generator
  // either way.
  place_end_message();
}

void draw_end_message() {
  draw_text_shadowed(back_buffer, int32_t(end_message_x), int32_t(end_message_y), end_message,
                     end_message_colour);
}

void advance_end_message() {
  if (aux_ticks.load() <= 2 * ticks_per_second) return;
  // Subtracting rather than zeroing keeps the lateness: a message changed 3 ticks late leaves 3 on
  // the counter, so its successor is due that much sooner and delays do not add up.
  aux_ticks -= 2 * ticks_per_second;
  ++end_message_index;
  // After entry 77 the index becomes 78 and the ride's loop ends. The test keeps that index from
  // reading past the table; the last text and place stay as they were.
  if (end_messages_left()) {
    end_message = end_messages[end_message_index];
    place_end_message();
  }
}
