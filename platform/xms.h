// The XMS driver (XMS 2.0): found through the multiplex interrupt, its
// entry a stub in DOS's block; extended memory blocks kept beside the
// 1 MiB image. Every call gives 0 or the driver's error code (BL).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

namespace tav {

constexpr uint8_t kXmsNotImplemented = 0x80;
constexpr uint8_t kXmsAllMemoryAllocated = 0xA0;
constexpr uint8_t kXmsNoHandles = 0xA1;
constexpr uint8_t kXmsInvalidHandle = 0xA2;
constexpr uint8_t kXmsInvalidSourceHandle = 0xA3;
constexpr uint8_t kXmsInvalidSourceOffset = 0xA4;
constexpr uint8_t kXmsInvalidDestHandle = 0xA5;
constexpr uint8_t kXmsInvalidDestOffset = 0xA6;
constexpr uint8_t kXmsInvalidLength = 0xA7;

// Where the driver lives: a device header "XMSXXXX0" at offset 0 of this
// segment (inside DOS's own block, where CONFIG.SYS drivers load) and the
// entry point after it: a short jump over three NOPs, as the hook chain
// of XMS expects, then a far return.
constexpr uint16_t kXmsDriverSeg = 0x0110;
constexpr uint16_t kXmsEntryOff = 0x0012;
constexpr int kXmsHandles = 32;

// Interrupt 2Fh AX = 4300h: AL 80h when a driver is installed, else 00h.
uint8_t xms_install_check();
// Interrupt 2Fh AX = 4310h: ES:BX of the entry; {0, 0} without a driver.
FarAddr xms_get_entry();

// Function 00h: version 0200h (BCD), driver revision, no HMA.
int xms_version(uint16_t* version, uint16_t* revision, bool* hma);
// Function 08h: largest free block and total free, in KB. A0h when none is left.
int xms_query_free(uint16_t* largest_kb, uint16_t* total_kb);
// Function 09h: a block of kb KB (0 is allowed, as the driver allows it).
int xms_alloc(uint16_t kb, uint16_t* handle);
// Function 0Ah.
int xms_free(uint16_t handle);
// Function 0Eh: lock count, free handles, size in KB.
int xms_handle_info(uint16_t handle, uint8_t* locks, uint8_t* free_handles, uint16_t* kb);

// The move structure of function 0Bh. A handle of 0 makes its offset a
// real-mode address: offset in the low word, segment in the high word.
struct XmsMove {
  uint8_t length[4];   // bytes, even
  uint8_t src_handle[2];
  uint8_t src_offset[4];
  uint8_t dst_handle[2];
  uint8_t dst_offset[4];
};
static_assert(sizeof(XmsMove) == 16);
static_assert(offsetof(XmsMove, src_handle) == 4 && offsetof(XmsMove, src_offset) == 6);
static_assert(offsetof(XmsMove, dst_handle) == 10 && offsetof(XmsMove, dst_offset) == 12);

void xms_move_set(XmsMove* m, uint32_t length, uint16_t src_handle, uint32_t src_offset, uint16_t dst_handle,
                  uint32_t dst_offset);
// A real-mode address as a move offset.
constexpr uint32_t xms_real_address(uint16_t seg, uint16_t off) { return static_cast<uint32_t>(seg) << 16 | off; }

// Function 0Bh with DS:SI at the move structure in memory. Overlapping
// moves come out as if through a buffer, so A8h is never given.
int xms_move(FarAddr ds_si);

// Power-on from the machine's configuration (xms_kb, 0 = no driver).
void xms_reset();

}  // namespace tav
