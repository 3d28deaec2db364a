// DOS's Ctrl-C and Ctrl-Break check and the program's handler on vector 23h.
#include "platform/ctrl_break.h"

#include <cstddef>

#include "platform/dos.h"
#include "platform/dos_memory.h"
#include "platform/exec.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace tav {

namespace {

// After the critical-error stubs and driver headers in DOS's data. The
// stub is an IRET: a handler that did nothing lets DOS go on.
constexpr uint16_t kStubOff = 0x0480;
constexpr int kStubs = 4;
constexpr uint8_t kStub[2] = {0xCF, 0x90};   // IRET / NOP

BreakHandler g_handlers[kStubs];
bool g_break_seen = false;

FarAddr stub_addr(int i) { return {kDosDataSeg, static_cast<uint16_t>(kStubOff + i * sizeof kStub)}; }

int slot_for(BreakHandler h) {
  for (int i = 0; i < kStubs; ++i)
    if (g_handlers[i] == h) return i;
  for (int i = 0; i < kStubs; ++i)
    if (!g_handlers[i]) return i;
  return kStubs - 1;
}

constexpr uint16_t kCtrlC = 0x2E03;

}  // namespace

void dos_set_break_handler(BreakHandler handler) {
  if (!handler) {
    const uint16_t psp = dos_get_psp();
    dos_set_vector(0x23, {peek16(psp, offsetof(Psp, ctrl_break) + 2), peek16(psp, offsetof(Psp, ctrl_break))});
    return;
  }
  const int i = slot_for(handler);
  g_handlers[i] = handler;
  const FarAddr a = stub_addr(i);
  for (size_t b = 0; b < sizeof kStub; ++b) poke8(a.seg, static_cast<uint16_t>(a.off + b), kStub[b]);
  dos_set_vector(0x23, a);
}

BreakHandler dos_get_break_handler() {
  const FarAddr v = dos_get_vector(0x23);
  for (int i = 0; i < kStubs; ++i)
    if (g_handlers[i] && v == stub_addr(i)) return g_handlers[i];
  return nullptr;
}

void bios_ctrl_break() {
  while (bios_keys_buffered() > 0) bios_read_key();
  bios_push_key(0x0000);
  poke8(kBiosDataSeg, bda::kBreakFlag, static_cast<uint8_t>(peek8(kBiosDataSeg, bda::kBreakFlag) | 0x80));
  g_break_seen = true;
}

bool dos_check_break(bool peek_ctrl_c) {
  uint16_t word = 0;
  bool raise = g_break_seen;
  if (raise) {
    g_break_seen = false;
    // The 0000h word the BIOS left for the break goes with it.
    if (bios_key_waiting(&word) && word == 0) bios_read_key();
  } else if (peek_ctrl_c && bios_key_waiting(&word) && word == kCtrlC) {
    bios_read_key();
    raise = true;
  }
  if (raise) dos_raise_break();
  return raise;
}

void dos_raise_break() {
  dos_print("^C\r\n");
  const BreakHandler h = dos_get_break_handler();
  if (h && h()) return;
  dos_terminate_ctrl_c();
}

void ctrl_break_reset() {
  for (auto& h : g_handlers) h = nullptr;
  g_break_seen = false;
}

}  // namespace tav
