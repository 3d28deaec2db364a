// DOS's Ctrl-C and Ctrl-Break check and the program's handler on vector 23h.
#include "platform/ctrl_break.h"

#include <cstddef>

#include "platform/dos.h"
#include "platform/dos_memory.h"
#include "platform/exec.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/vector_handlers.h"

namespace tav {

namespace {

// After the critical-error stubs and driver headers in DOS's data. The
// stub is an IRET: a handler that did nothing lets DOS go on.
constexpr uint8_t kStub[2] = {0xCF, 0x90};   // IRET / NOP
VectorHandlers<BreakHandler, 4, sizeof kStub> g_handlers(0x23, 0x0480, kStub, offsetof(Psp, ctrl_break));
bool g_break_seen = false;

constexpr uint16_t kCtrlC = 0x2E03;

}  // namespace

void dos_set_break_handler(BreakHandler handler) { g_handlers.set(handler); }

BreakHandler dos_get_break_handler() { return g_handlers.get(); }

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
  g_handlers.reset();
  g_break_seen = false;
}

}  // namespace tav
