// zds: the show, live, in a window with sound.

#include "show/sequence.h"

int main() {
  show_main();
  return 0;
}
