// The XMS driver over blocks kept beside the 1 MiB image: extended memory
// is not addressable in real mode, so only moves reach it, as on a PC.
#include "platform/xms.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dos_memory.h"
#include "platform/machine.h"

namespace tav {

namespace {

// A block reads as zero where nothing was moved into it yet: the bytes
// from `clean` on are cleared only when a move reaches them, so a block
// that is filled from the start is never cleared first.
struct Block {
  bool used = false;
  uint32_t size = 0;
  uint32_t clean = 0;
  std::unique_ptr<uint8_t[]> bytes;
  size_t room = 0;
};

bool g_present = false;
uint32_t g_total_kb = 0;
Block g_blocks[kXmsHandles];
// The room of the last block freed, kept for the next one: a swap takes a
// block of the same size each time.
std::unique_ptr<uint8_t[]> g_spare;
size_t g_spare_room = 0;

// Handles are never 0 (that means conventional memory in a move) and not
// plain indexes, so a program that counts on small numbers shows up.
constexpr uint16_t kHandleBase = 0x1A00;

Block* block_of(uint16_t handle) {
  const int i = handle - kHandleBase;
  if (i < 0 || i >= kXmsHandles || !g_blocks[i].used) return nullptr;
  return &g_blocks[i];
}

uint32_t used_kb() {
  uint32_t kb = 0;
  for (const Block& b : g_blocks)
    if (b.used) kb += b.size / 1024;
  return kb;
}

// One side of a move: a block and the offset in it, or (no block) a
// linear address in the image.
struct Side {
  Block* block = nullptr;
  uint32_t at = 0;
};

// The side a handle and offset name, or its error.
int side(uint16_t handle, uint32_t offset, uint32_t length, bool src, Side* s) {
  if (handle == 0) {
    const uint32_t lin = (offset >> 16) * 16 + (offset & 0xFFFF);
    if (lin + static_cast<uint64_t>(length) > kMemorySize)
      return src ? kXmsInvalidSourceOffset : kXmsInvalidDestOffset;
    *s = {nullptr, lin};
    return 0;
  }
  Block* b = block_of(handle);
  if (!b) return src ? kXmsInvalidSourceHandle : kXmsInvalidDestHandle;
  if (offset > b->size) return src ? kXmsInvalidSourceOffset : kXmsInvalidDestOffset;
  if (offset + static_cast<uint64_t>(length) > b->size) return kXmsInvalidLength;
  *s = {b, offset};
  return 0;
}

// Clears what a move is about to read (to end) or to leave behind below
// it (to from) of the block's unwritten bytes.
void settle(Block* b, uint32_t from, uint32_t end) {
  if (from > b->clean) std::memset(b->bytes.get() + b->clean, 0, from - b->clean);
  b->clean = std::max(b->clean, end);
}

}  // namespace

void xms_reset() {
  for (Block& b : g_blocks) b = Block{};
  g_total_kb = std::min<uint32_t>(machine_config().xms_kb, 0xFFFF);
  g_present = g_total_kb > 0;
  if (!g_present) return;
  uint8_t* dev = far_ptr(kXmsDriverSeg, 0);
  std::memset(dev, 0, kXmsEntryOff + 8);
  put32(dev, 0xFFFFFFFF);
  put16(dev + 4, 0xA000);
  std::memcpy(dev + 10, "XMSXXXX0", 8);
  static const uint8_t entry[] = {0xEB, 0x03, 0x90, 0x90, 0x90, 0xCB};
  std::memcpy(far_ptr(kXmsDriverSeg, kXmsEntryOff), entry, sizeof entry);
}

uint8_t xms_install_check() { return g_present ? 0x80 : 0x00; }

FarAddr xms_get_entry() { return g_present ? FarAddr{kXmsDriverSeg, kXmsEntryOff} : FarAddr{}; }

int xms_version(uint16_t* version, uint16_t* revision, bool* hma) {
  if (!g_present) return kXmsNotImplemented;
  *version = 0x0200;
  *revision = 0x0100;
  *hma = false;
  return 0;
}

int xms_query_free(uint16_t* largest_kb, uint16_t* total_kb) {
  if (!g_present) return kXmsNotImplemented;
  // One pool without fragmentation: the largest block is all that is left.
  const uint16_t left = static_cast<uint16_t>(g_total_kb - used_kb());
  *largest_kb = left;
  *total_kb = left;
  return left == 0 ? kXmsAllMemoryAllocated : 0;
}

int xms_alloc(uint16_t kb, uint16_t* handle) {
  if (!g_present) return kXmsNotImplemented;
  if (kb > g_total_kb - used_kb()) return kXmsAllMemoryAllocated;
  for (int i = 0; i < kXmsHandles; ++i) {
    if (g_blocks[i].used) continue;
    Block& b = g_blocks[i];
    const size_t bytes = static_cast<size_t>(kb) * 1024;
    b.used = true;
    b.size = static_cast<uint32_t>(bytes);
    b.clean = 0;
    if (g_spare && g_spare_room >= bytes) {
      b.bytes = std::move(g_spare);
      b.room = g_spare_room;
      g_spare_room = 0;
    } else {
      b.bytes.reset(new uint8_t[bytes ? bytes : 1]);
      b.room = bytes;
    }
    *handle = static_cast<uint16_t>(kHandleBase + i);
    return 0;
  }
  return kXmsNoHandles;
}

int xms_free(uint16_t handle) {
  if (!g_present) return kXmsNotImplemented;
  Block* b = block_of(handle);
  if (!b) return kXmsInvalidHandle;
  if (b->room > g_spare_room) {
    g_spare = std::move(b->bytes);
    g_spare_room = b->room;
  }
  *b = Block{};
  return 0;
}

int xms_handle_info(uint16_t handle, uint8_t* locks, uint8_t* free_handles, uint16_t* kb) {
  if (!g_present) return kXmsNotImplemented;
  const Block* b = block_of(handle);
  if (!b) return kXmsInvalidHandle;
  *locks = 0;
  *free_handles = static_cast<uint8_t>(std::count_if(g_blocks, g_blocks + kXmsHandles, [](const Block& x) { return !x.used; }));
  *kb = static_cast<uint16_t>(b->size / 1024);
  return 0;
}

void xms_move_set(XmsMove* m, uint32_t length, uint16_t src_handle, uint32_t src_offset, uint16_t dst_handle,
                  uint32_t dst_offset) {
  put32(m->length, length);
  put16(m->src_handle, src_handle);
  put32(m->src_offset, src_offset);
  put16(m->dst_handle, dst_handle);
  put32(m->dst_offset, dst_offset);
}

int xms_move(FarAddr ds_si) {
  if (!g_present) return kXmsNotImplemented;
  XmsMove m;
  std::memcpy(&m, far_ptr(ds_si.seg, ds_si.off), sizeof m);
  const uint32_t length = get32(m.length);
  Side src, dst;
  if (const int err = side(get16(m.src_handle), get32(m.src_offset), length, true, &src)) return err;
  if (const int err = side(get16(m.dst_handle), get32(m.dst_offset), length, false, &dst)) return err;
  if (length & 1) return kXmsInvalidLength;
  if (length == 0) return 0;
  if (src.block) settle(src.block, src.at + length, src.at + length);
  if (dst.block) settle(dst.block, dst.at, dst.at + length);
  if (src.block && dst.block) {
    std::memmove(dst.block->bytes.get() + dst.at, src.block->bytes.get() + src.at, length);
  } else if (dst.block) {
    memory_read(src.at, dst.block->bytes.get() + dst.at, length);
  } else if (src.block) {
    memory_write(dst.at, src.block->bytes.get() + src.at, length);
  } else if (!memory_in_frame(src.at, length) && !memory_in_frame(dst.at, length)) {
    std::memmove(memory_base() + dst.at, memory_base() + src.at, length);
  } else {
    // The frame's windows may show the same page: through a buffer.
    std::vector<uint8_t> buffer(length);
    memory_read(src.at, buffer.data(), length);
    memory_write(dst.at, buffer.data(), length);
  }
  return 0;
}

}  // namespace tav
