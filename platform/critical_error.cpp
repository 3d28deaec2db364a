// The program's critical error handler and DOS's rules for its answers.
#include "platform/critical_error.h"

#include <cstddef>

#include "platform/dos_file.h"
#include "platform/dos_memory.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace tav {

namespace {

// Each handler gets a stub of its own, so the vector alone says which
// handler is in effect. The stub answers fail, should anything ever run it.
constexpr uint16_t kStubOff = 0x0400;
constexpr int kStubs = 8;
constexpr uint8_t kStub[4] = {0xB0, 0x03, 0xCF, 0x90};   // MOV AL,3 / IRET / NOP

CriticalHandler g_handlers[kStubs];
bool g_aborted = false;

FarAddr stub_addr(int i) { return {kDosDataSeg, static_cast<uint16_t>(kStubOff + i * sizeof kStub)}; }

int slot_for(CriticalHandler h) {
  for (int i = 0; i < kStubs; ++i)
    if (g_handlers[i] == h) return i;
  for (int i = 0; i < kStubs; ++i)
    if (!g_handlers[i]) return i;
  return kStubs - 1;
}

}  // namespace

uint8_t critical_ah(const CriticalError& e) {
  return static_cast<uint8_t>((e.allowed & 0x38) | (e.area & 3) << 1 | (e.write ? 1 : 0));
}

int critical_dos_error(CriticalKind kind) { return static_cast<int>(kind) + 19; }

void dos_set_critical_handler(CriticalHandler handler) {
  if (!handler) {
    const uint16_t psp = dos_get_psp();
    dos_set_vector(0x24, {peek16(psp, offsetof(Psp, crit_error) + 2), peek16(psp, offsetof(Psp, crit_error))});
    return;
  }
  const int i = slot_for(handler);
  g_handlers[i] = handler;
  const FarAddr a = stub_addr(i);
  for (size_t b = 0; b < sizeof kStub; ++b) poke8(a.seg, static_cast<uint16_t>(a.off + b), kStub[b]);
  dos_set_vector(0x24, a);
}

CriticalHandler dos_get_critical_handler() {
  const FarAddr v = dos_get_vector(0x24);
  for (int i = 0; i < kStubs; ++i)
    if (g_handlers[i] && v == stub_addr(i)) return g_handlers[i];
  return nullptr;
}

int dos_raise_critical(const CriticalError& e) {
  const CriticalHandler h = dos_get_critical_handler();
  if (!h) return kCritNoHandler;
  int answer = h(e);
  if (answer < kCritIgnore || answer > kCritFail) answer = kCritFail;
  if (answer == kCritIgnore && !(e.allowed & kCritAllowIgnore)) answer = kCritFail;
  if (answer == kCritRetry && !(e.allowed & kCritAllowRetry)) answer = kCritFail;
  if (answer == kCritFail && !(e.allowed & kCritAllowFail)) answer = kCritAbort;
  if (answer == kCritAbort) {
    g_aborted = true;
    dos_files_close_all(dos_get_psp());
    dos_terminate(0);
  }
  return answer;
}

bool dos_critical_aborted() { return g_aborted; }

void critical_reset() {
  for (auto& h : g_handlers) h = nullptr;
  g_aborted = false;
}

}  // namespace tav
