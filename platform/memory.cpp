// The address space and the interrupt vector table.
#include "platform/memory.h"

#include <cstring>

#include "platform/machine.h"

namespace tav {

namespace {
alignas(16) uint8_t g_memory[kMemorySize];
}

uint8_t* memory_base() { return g_memory; }

uint8_t* far_ptr(uint16_t seg, uint16_t off) { return g_memory + linear(seg, off); }

uint8_t peek8(uint16_t seg, uint16_t off) { return g_memory[linear(seg, off)]; }
uint16_t peek16(uint16_t seg, uint16_t off) {
  return static_cast<uint16_t>(peek8(seg, off) | (peek8(seg, static_cast<uint16_t>(off + 1)) << 8));
}
uint32_t peek32(uint16_t seg, uint16_t off) {
  return peek16(seg, off) | (static_cast<uint32_t>(peek16(seg, static_cast<uint16_t>(off + 2))) << 16);
}
void poke8(uint16_t seg, uint16_t off, uint8_t v) { g_memory[linear(seg, off)] = v; }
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
