// zds: the show, live, in a window with sound.

#include "core/sequence.h"

int main() {
  show_main();
  return 0;
}
