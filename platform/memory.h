// The PC's real-mode address space: one 1 MiB image with segment:offset
// helpers, the interrupt vector table and the layout of the BIOS data area.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tav {

constexpr uint32_t kMemorySize = 0x100000;

// The whole image; programs reach it through the helpers below.
uint8_t* memory_base();

constexpr uint32_t linear(uint16_t seg, uint16_t off) {
  return ((static_cast<uint32_t>(seg) << 4) + off) & (kMemorySize - 1);
}

// A pointer into the image. Callers keep within the object they address;
// real mode has no 64 KB wrap inside one object for us to emulate. Each
// 16 KB window of the EMS page frame is an object of its own: it shows
// whatever page is mapped there, not bytes that follow the window before.
uint8_t* far_ptr(uint16_t seg, uint16_t off);

// The EMS page frame: four windows of 16 KB from E000:0000, each showing
// the bytes given here, or its own bytes in the image (null), the way an
// expanded memory board decodes the addresses to one of its pages.
constexpr uint32_t kFrameLinear = 0xE0000;
constexpr uint32_t kFrameWindowBytes = 0x4000;
constexpr int kFrameWindows = 4;
void memory_show_in_frame(int window, uint8_t* bytes);

// n bytes from or to a linear address, through whatever the frame shows.
void memory_read(uint32_t lin, void* out, uint32_t n);
void memory_write(uint32_t lin, const void* in, uint32_t n);
// Whether n bytes from lin reach into the page frame.
constexpr bool memory_in_frame(uint32_t lin, uint32_t n) {
  return n > 0 && lin < kFrameLinear + kFrameWindows * kFrameWindowBytes && lin + n > kFrameLinear;
}

uint8_t peek8(uint16_t seg, uint16_t off);
uint16_t peek16(uint16_t seg, uint16_t off);
uint32_t peek32(uint16_t seg, uint16_t off);
void poke8(uint16_t seg, uint16_t off, uint8_t v);
void poke16(uint16_t seg, uint16_t off, uint16_t v);
void poke32(uint16_t seg, uint16_t off, uint32_t v);

// Interrupt vectors (DOS functions 35h and 25h).
struct FarAddr {
  uint16_t seg = 0;
  uint16_t off = 0;
  bool operator==(const FarAddr&) const = default;
};
FarAddr dos_get_vector(uint8_t n);
void dos_set_vector(uint8_t n, FarAddr a);

// BIOS data area, segment 40h.
constexpr uint16_t kBiosDataSeg = 0x0040;
namespace bda {
constexpr uint16_t kComPorts = 0x00;      // 4 words: base I/O addresses of COM1-COM4
constexpr uint16_t kLptPorts = 0x08;      // 3 words
constexpr uint16_t kEquipment = 0x10;     // equipment word
constexpr uint16_t kMemoryKb = 0x13;      // conventional memory in KB
constexpr uint16_t kKbdFlags = 0x17;
constexpr uint16_t kKbdHead = 0x1A;       // keyboard buffer head (offset in 40h)
constexpr uint16_t kKbdTail = 0x1C;       // keyboard buffer tail
constexpr uint16_t kKbdBuffer = 0x1E;     // 16 words
constexpr uint16_t kKbdBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kColumns = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kPageStart = 0x4E;
constexpr uint16_t kCursorPos = 0x50;     // 8 words, one per page: row << 8 | column
constexpr uint16_t kCursorShape = 0x60;   // start line << 8 | end line
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtcBase = 0x63;
constexpr uint16_t kModeControl = 0x65;
constexpr uint16_t kTimerTicks = 0x6C;    // dword, 18.2 per second since midnight
constexpr uint16_t kTimerOverflow = 0x70;
constexpr uint16_t kBreakFlag = 0x71;
constexpr uint16_t kRows = 0x84;          // rows on screen minus 1
constexpr uint16_t kCharHeight = 0x85;
constexpr uint16_t kEgaMisc = 0x87;
}  // namespace bda

// Fixed places of the machine's own code and data in the image.
constexpr uint16_t kBiosRomSeg = 0xF000;
constexpr uint16_t kIretOffset = 0xFF53;   // a lone IRET (CFh), where unused vectors point
constexpr uint16_t kColorVideoSeg = 0xB800;
constexpr uint16_t kMonoVideoSeg = 0xB000;

// Little-endian fields of records that live in the image as bytes (the
// DOS and driver structures are not aligned, so no struct field reads them).
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) { return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16; }
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v));
  put16(p + 2, static_cast<uint16_t>(v >> 16));
}
// A far pointer as DOS stores it: offset first, then segment.
inline FarAddr get_far(const uint8_t* p) { return {get16(p + 2), get16(p)}; }
inline void put_far(uint8_t* p, FarAddr a) {
  put16(p, a.off);
  put16(p + 2, a.seg);
}

// Port I/O for the few ports the programs use (the CGA status port 3DAh,
// the UARTs of the serial ports).
uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);

}  // namespace tav
