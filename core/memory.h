// The aligned buffer: 64 KiB blocks on 64 KiB boundaries for textures and
// colour tables, which the fillers address by replacing the low 16 bits of
// the base. Blocks are never returned.
#pragma once

#include <cstdint>

constexpr uint32_t aligned_block_size = 65536;
constexpr uint32_t aligned_block_count = 70;
constexpr uint32_t aligned_buffer_size = (aligned_block_count + 1) * aligned_block_size;  // 4,653,056

// Fatal "Not enough memory for Aligned Buffer." when the allocation fails.
void init_aligned_buffer();
// A fresh block, contents undefined; the 71st request is fatal
// ("Aligned Buffer too small.").
uint8_t* take_aligned_block();

// The first multiple of 65,536 strictly above `base` (an aligned base still
// gives up its first block: the 71st block of the allocation absorbs it).
uintptr_t first_aligned_block(uintptr_t base);

// Where the buffer comes from; tests replace it to run out of memory.
using AlignedAllocator = void* (*)(uint32_t size);
void set_aligned_allocator(AlignedAllocator allocator);  // nullptr: malloc
