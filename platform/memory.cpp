// The address space and the interrupt vector table.
#include "platform/memory.h"

#include <cstring>

#include "platform/machine.h"

namespace tav {

namespace {
alignas(16) uint8_t g_memory[kMemorySize];

uint8_t* const g_own_window[kFrameWindows] = {g_memory + kFrameLinear, g_memory + kFrameLinear + kFrameWindowBytes,
                                              g_memory + kFrameLinear + 2 * kFrameWindowBytes,
                                              g_memory + kFrameLinear + 3 * kFrameWindowBytes};
uint8_t* g_window[kFrameWindows] = {g_own_window[0], g_own_window[1], g_own_window[2], g_own_window[3]};

uint8_t* at(uint32_t lin) {
  const uint32_t w = (lin >> 14) - (kFrameLinear >> 14);
  return w < kFrameWindows ? g_window[w] + (lin & (kFrameWindowBytes - 1)) : g_memory + lin;
}

// The bytes from lin up to n of them that lie together: to the end of a
// window, or to the frame.
uint32_t run_at(uint32_t lin, uint32_t n) {
  uint32_t end = kMemorySize;
  if (lin >= kFrameLinear && lin < kFrameLinear + kFrameWindows * kFrameWindowBytes)
    end = (lin | (kFrameWindowBytes - 1)) + 1;
  else if (lin < kFrameLinear)
    end = kFrameLinear;
  return end - lin < n ? end - lin : n;
}
}  // namespace

uint8_t* memory_base() { return g_memory; }

uint8_t* far_ptr(uint16_t seg, uint16_t off) { return at(linear(seg, off)); }

void memory_show_in_frame(int window, uint8_t* bytes) { g_window[window] = bytes ? bytes : g_own_window[window]; }

void memory_read(uint32_t lin, void* out, uint32_t n) {
  auto* o = static_cast<uint8_t*>(out);
  while (n > 0) {
    const uint32_t k = run_at(lin, n);
    std::memcpy(o, at(lin), k);
    o += k;
    lin += k;
    n -= k;
  }
}

void memory_write(uint32_t lin, const void* in, uint32_t n) {
  const auto* i = static_cast<const uint8_t*>(in);
  while (n > 0) {
    const uint32_t k = run_at(lin, n);
    std::memcpy(at(lin), i, k);
    i += k;
    lin += k;
    n -= k;
  }
}

uint8_t peek8(uint16_t seg, uint16_t off) { return *at(linear(seg, off)); }
uint16_t peek16(uint16_t seg, uint16_t off) {
  return static_cast<uint16_t>(peek8(seg, off) | (peek8(seg, static_cast<uint16_t>(off + 1)) << 8));
}
uint32_t peek32(uint16_t seg, uint16_t off) {
  return peek16(seg, off) | (static_cast<uint32_t>(peek16(seg, static_cast<uint16_t>(off + 2))) << 16);
}
void poke8(uint16_t seg, uint16_t off, uint8_t v) { *at(linear(seg, off)) = v; }
void poke16(uint16_t seg, uint16_t off, uint16_t v) {
  poke8(seg, off, static_cast<uint8_t>(v));
  poke8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
}
void poke32(uint16_t seg, uint16_t off, uint32_t v) {
  poke16(seg, off, static_cast<uint16_t>(v));
  poke16(seg, static_cast<uint16_t>(off + 2), static_cast<uint16_t>(v >> 16));
}

FarAddr dos_get_vector(uint8_t n) {
  return {peek16(0, static_cast<uint16_t>(n * 4 + 2)), peek16(0, static_cast<uint16_t>(n * 4))};
}

void dos_set_vector(uint8_t n, FarAddr a) {
  poke16(0, static_cast<uint16_t>(n * 4), a.off);
  poke16(0, static_cast<uint16_t>(n * 4 + 2), a.seg);
}

uint8_t port_in8(uint16_t port) { return machine_port_in(port); }
void port_out8(uint16_t port, uint8_t value) { machine_port_out(port, value); }

}  // namespace tav
