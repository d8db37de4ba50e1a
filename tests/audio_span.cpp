// Prints how many frames of a raw 16-bit stereo file lie between its first
// and last non-silent frame, inclusive: how long the music sounded.

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: audio_span FILE.raw\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  int16_t frame[2];
  long index = 0, first = -1, last = -1;
  while (std::fread(frame, sizeof frame, 1, f) == 1) {
    if (frame[0] || frame[1]) {
      if (first < 0) first = index;
      last = index;
    }
    index++;
  }
  std::fclose(f);
  std::printf("%ld\n", first < 0 ? 0 : last - first + 1);
  return 0;
}
