// Far heap over DOS's allocation calls.
#include "platform/far_heap.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_memory.h"

namespace tav {

namespace {

constexpr size_t kMaxBytes = 0xFFFFu * 16;

// The segments of the blocks handed out, so that a stray pointer never
// frees someone else's block.
uint8_t g_ours[0x10000 / 8];

bool ours(uint16_t seg) { return g_ours[seg >> 3] & (1u << (seg & 7)); }
void mark(uint16_t seg, bool on) {
  if (on)
    g_ours[seg >> 3] = static_cast<uint8_t>(g_ours[seg >> 3] | (1u << (seg & 7)));
  else
    g_ours[seg >> 3] = static_cast<uint8_t>(g_ours[seg >> 3] & ~(1u << (seg & 7)));
}

uint16_t paragraphs_for(size_t bytes) { return static_cast<uint16_t>(std::max<size_t>((bytes + 15) / 16, 1)); }

// The heap block p starts, if it starts one.
bool heap_block(const void* p, uint16_t* seg) {
  const FarAddr a = far_addr_of(p);
  if (a.off != 0 || !ours(a.seg)) return false;
  *seg = a.seg;
  return true;
}

}  // namespace

void far_heap_reset() { std::memset(g_ours, 0, sizeof g_ours); }

void* far_alloc(size_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  uint16_t seg, largest;
  if (dos_alloc(paragraphs_for(bytes), &seg, &largest) != 0) return nullptr;
  mark(seg, true);
  return far_ptr(seg, 0);
}

void far_free(void* p) {
  uint16_t seg;
  if (!heap_block(p, &seg)) return;
  mark(seg, false);
  dos_free(seg);
}

void* far_realloc(void* p, size_t bytes) {
  if (!p) return far_alloc(bytes);
  uint16_t seg;
  if (!heap_block(p, &seg)) return nullptr;
  if (bytes == 0) {
    far_free(p);
    return nullptr;
  }
  if (bytes > kMaxBytes) return nullptr;
  const uint16_t want = paragraphs_for(bytes);
  const uint16_t have = peek16(static_cast<uint16_t>(seg - 1), offsetof(Mcb, size));
  uint16_t largest;
  if (dos_resize(seg, want, &largest) == 0) return p;
  void* q = far_alloc(bytes);
  if (!q) return nullptr;
  std::memcpy(q, p, static_cast<size_t>(std::min(have, want)) * 16);
  far_free(p);
  return q;
}

uint32_t far_block_bytes(size_t bytes) { return (static_cast<uint32_t>(paragraphs_for(bytes)) + 1) * 16; }

uint32_t far_heap_free_bytes() {
  uint16_t seg, largest = 0;
  if (dos_alloc(0xFFFF, &seg, &largest) == 0) {
    dos_free(seg);
    return 0xFFFFu * 16;
  }
  return static_cast<uint32_t>(largest) * 16;
}

FarAddr far_addr_of(const void* p) {
  const uintptr_t b = reinterpret_cast<uintptr_t>(p);
  const uintptr_t base = reinterpret_cast<uintptr_t>(memory_base());
  if (b < base || b - base >= kMemorySize) return {0, 0};
  const uint32_t lin = static_cast<uint32_t>(b - base);
  return {static_cast<uint16_t>(lin >> 4), static_cast<uint16_t>(lin & 15)};
}

void* far_ptr_of(FarAddr a) { return far_ptr(a.seg, a.off); }

}  // namespace tav
