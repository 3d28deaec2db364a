// The program's critical error handler and DOS's rules for its answers.
#include "platform/critical_error.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "platform/dos_file.h"
#include "platform/dos_memory.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vector_handlers.h"

namespace tav {

namespace {

// The stub answers fail, should anything ever run it.
constexpr uint16_t kStubOff = 0x0400;
constexpr uint8_t kStub[4] = {0xB0, 0x03, 0xCF, 0x90};   // MOV AL,3 / IRET / NOP
using Handlers = VectorHandlers<CriticalHandler, 8, sizeof kStub>;
Handlers g_handlers(0x24, kStubOff, kStub, offsetof(Psp, crit_error));

// The driver headers a handler is pointed at, after the stubs: the block
// driver behind every drive, then CON, AUX and PRN.
constexpr uint16_t kHeadersOff = kStubOff + Handlers::kBytes;
constexpr uint16_t kHeaderSize = 18;
struct DriverHeader {
  uint16_t attributes;
  char name[9];
};
constexpr DriverHeader kDrivers[] = {
    {0x0800, "\x01"},   // the block driver: removable media; its name field begins with its unit count
    {0x8013, "CON     "},
    {0xC000, "AUX     "},
    {0xA0C0, "PRN     "},
};

FarAddr header_addr(CriticalDevice d) {
  return {kDosDataSeg, static_cast<uint16_t>(kHeadersOff + static_cast<int>(d) * kHeaderSize)};
}

void write_driver_headers() {
  for (size_t i = 0; i < std::size(kDrivers); ++i) {
    uint8_t* h = far_ptr(kDosDataSeg, static_cast<uint16_t>(kHeadersOff + i * kHeaderSize));
    std::memset(h, 0, kHeaderSize);
    put_far(h, {0xFFFF, 0xFFFF});
    put16(h + 4, kDrivers[i].attributes);
    std::memcpy(h + 10, kDrivers[i].name, 8);
  }
}
bool g_aborted = false;

}  // namespace

uint8_t critical_ah(const CriticalError& e) {
  return static_cast<uint8_t>((e.allowed & 0x38) | (e.area & 3) << 1 | (e.write ? 1 : 0));
}

CriticalRegisters critical_registers(const CriticalError& e) {
  const bool disk = e.device == CriticalDevice::Disk && !e.bad_fat;
  const uint8_t ah = static_cast<uint8_t>(critical_ah(e) | (disk ? 0 : 0x80));
  const FarAddr dev = header_addr(e.device);
  CriticalRegisters r;
  r.ax = static_cast<uint16_t>(ah << 8 | e.drive);
  r.di = static_cast<uint16_t>(e.kind);
  r.bp = dev.seg;
  r.si = dev.off;
  return r;
}

int critical_dos_error(CriticalKind kind) { return static_cast<int>(kind) + 19; }

void dos_set_critical_handler(CriticalHandler handler) { g_handlers.set(handler); }

CriticalHandler dos_get_critical_handler() { return g_handlers.get(); }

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
  g_handlers.reset();
  write_driver_headers();
  g_aborted = false;
}

}  // namespace tav
