// The far heap: run-time memory of the running program, each allocation a
// DOS block of its own owned by the current PSP, so that running out is
// real and the blocks are what a memory map or the swap engine sees.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

namespace tav {

// At least bytes, at a paragraph boundary inside the 1 MiB image; nullptr
// when DOS has no block that large.
void* far_alloc(size_t bytes);
// Gives the block back to DOS. A pointer that far_alloc did not give (or
// one already freed) is ignored.
void far_free(void* p);
// Resizes in place when the memory after the block is free, else moves
// the contents to a new block. nullptr when there is no room (p is then
// still valid), or after freeing p for a size of 0.
void* far_realloc(void* p, size_t bytes);
// The largest block far_alloc could give now.
uint32_t far_heap_free_bytes();
// What far_alloc(bytes) takes of free memory: its whole paragraphs and the
// MCB paragraph before them.
uint32_t far_block_bytes(size_t bytes);

// Segment:offset of a pointer into the image (offset below 16), and back;
// {0, 0} for a pointer outside it.
FarAddr far_addr_of(const void* p);
void* far_ptr_of(FarAddr a);

// Power-on: no block is the heap's.
void far_heap_reset();

}  // namespace tav
