// The aligned buffer: 70 blocks of 64 KiB on 64 KiB boundaries, carved from
// one allocation whose 71st block absorbs the alignment slack.

#include "core/memory.h"

#include <cstdlib>

#include "core/fatal.h"

namespace {

AlignedAllocator allocator = nullptr;

struct AlignedBuffer {
  uint8_t* base = nullptr;
  uintptr_t next_block = 0;
  uint8_t blocks_taken = 0;
};
AlignedBuffer aligned;

}  // namespace

void set_aligned_allocator(AlignedAllocator a) { allocator = a; }

uintptr_t first_aligned_block(uintptr_t base) { return ((base >> 16) + 1) << 16; }

void init_aligned_buffer() {
  void* p = allocator ? allocator(aligned_buffer_size) : std::malloc(aligned_buffer_size);
  if (!p) fatal_error("Not enough memory for Aligned Buffer.");
  aligned.base = static_cast<uint8_t*>(p);
  aligned.blocks_taken = 0;
  aligned.next_block = first_aligned_block(reinterpret_cast<uintptr_t>(p));
}

uint8_t* take_aligned_block() {
  aligned.blocks_taken++;
  if (aligned.blocks_taken > aligned_block_count) fatal_error("Aligned Buffer too small.");
  // Same allocation, moved to the block: base + (next_block - base).
  uint8_t* block = aligned.base + (aligned.next_block - reinterpret_cast<uintptr_t>(aligned.base));
  aligned.next_block += aligned_block_size;
  return block;
}
