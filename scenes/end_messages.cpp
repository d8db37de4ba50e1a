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
    // 16..75: the greetings: groups, a few with a word about them, and
    // thanks to the people who helped
    "Thimble Kite",
    "they deserve 2 greets",
    "Moth Engine",
    "very nice ppl too",
    "Saltmarsh Seven",
    "Tinfoil Choir",
    "Quiet Abacus",
    "who are u guys",
    "Cobalt Ward",
    "Thanks to Quennet for the floppies",
    "Rust Orchard",
    "Teacup Inferno",
    "We dont greet sick ppl",
    "Static Herons",
    "Paper Comet",
    "Wicker Tide",
    "now I understand the T joke",
    "Krill Union",
    "Thanks to Ilvar for the long cable",
    "Umber Spire",
    "U RULE (baaaaaah)",
    "Sauerteig Kommando",
    "Gr8 ppl from Germany",
    "Zink Parade",
    "Lumen Tusk",
    "Thanks to Brodda for the sound card",
    "Gravelmouth",
    "Bitwhistle",
    "Hollow Lantern",
    "Marrowbone",
    "Thanks to Sefka for the sandwiches",
    "Quill and Anvil",
    "Drowsy Kernel",
    "Lowland Ravens",
    "Copperfen",
    "Thanks to Mirrel for the spare monitor",
    "Pewter Gulls",
    "Sleepy Foundry",
    "Nettle Circuit",
    "Thanks to Dunsk for the power strip",
    "Oxbow Tinkers",
    "Velvet Crowbar",
    "Ashgrove Nine",
    "Lopsided Yak",
    "Thanks to Vasca for the coffee",
    "Tallow Beacon",
    "Hexwren",
    "Sundial Mice",
    "Blotter Forge",
    "Thanks to Tolvey for the bus fare",
    "Cinder Loaf",
    "Goosefoot Array",
    "Chalk Orchestra",
    "Dune Cobbler",
    "Thanks to Harl for the party tickets",
    "Slate Marmot",
    "Kettle Armada",
    "Thanks to Pimmet for the lift home",
    "Cellar Lodge",
    "If you dont know...",
    // 76, 77
    "10x for watching",
    "ZePhRaNe",
};
// clang-format on

uint32_t end_message_index = 0;
// Null until start_end_messages runs, so that call has to come before the first draw_end_message,
// which passes the pointer on as it is. It points at string literals and owns nothing.
const char* end_message = nullptr;
uint32_t end_message_x = 0, end_message_y = 0;

namespace {

constexpr uint8_t end_message_colour = 157;

}  // namespace

// Takes two numbers from the shared random sequence, so every placement shifts all later ones. The
// column must be drawn before the row: swapping the two lines would move every message.
void place_end_message() {
  // Integer division gives 0..10, but 10 only for the last eight values (32760 to 32767), so
  // column 13 is rare.
  end_message_x = next_random() / 3276 + 3;
  end_message_y = next_random() / 176;
}

// Leaves aux_ticks alone: ticks already counted there shorten the first message's time.
void start_end_messages() {
  // Past the table (the ride played once already) there is nothing to show.
  end_message = end_messages_left() ? end_messages[end_message_index] : "";
  place_end_message();
}

void draw_end_message() {
  draw_text_shadowed(back_buffer, int32_t(end_message_x), int32_t(end_message_y), end_message,
                     end_message_colour);
}

// Exactly two seconds is not enough; the count has to go past it.
void advance_end_message() {
  if (aux_ticks.load() <= 2 * ticks_per_second) return;
  // Subtracted, not zeroed, so a late frame doesn't delay the messages after it. With five seconds
  // counted, this call leaves three and the next frame's leaves one, so two messages pass in two
  // frames.
  aux_ticks -= 2 * ticks_per_second;
  ++end_message_index;
  // After entry 77 the index becomes 78: the last text and place stay as they were, and no random
  // numbers are taken.
  if (end_messages_left()) {
    end_message = end_messages[end_message_index];
    place_end_message();
  }
}
