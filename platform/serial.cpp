// The UARTs of COM1-COM3 and the BIOS serial services over them. A UART
// keeps its own registers; the line behind it is taken on the port's first
// use and follows every change of the divisor, the line control and the
// modem control, so a program that saves and puts back the registers puts
// back the device's settings too.
#include "platform/serial.h"

#include "platform/machine.h"
#include "platform/memory.h"

namespace tav {

namespace {

constexpr uint16_t kComTimeouts = 0x7C;   // BDA: one byte per port, in seconds

struct Uart {
  SerialLine* line = nullptr;   // none: no device, the port is not listed
  bool opened = false;          // the first use has happened
  bool usable = false;          // the line was had
  uint8_t ier = 0, lcr = 0, mcr = 0, scratch = 0;
  uint16_t divisor = 0;
};
Uart uarts[kSerialPorts];

// The table entry decides what a program finds: a port the BIOS does not
// list has no UART.
Uart* uart_of(uint16_t port, uint16_t* reg) {
  for (int i = 0; i < kSerialPorts; ++i) {
    if (!uarts[i].line || port < kComBase[i] || port > kComBase[i] + 7) continue;
    *reg = static_cast<uint16_t>(port - kComBase[i]);
    return &uarts[i];
  }
  return nullptr;
}

Uart* uart_for_bios(int port) {
  if (port < 0 || port >= kSerialPorts) return nullptr;
  if (peek16(kBiosDataSeg, static_cast<uint16_t>(bda::kComPorts + port * 2)) == 0) return nullptr;
  return uarts[port].line ? &uarts[port] : nullptr;
}

void take(Uart& u) {
  if (u.opened) return;
  u.opened = true;
  SerialFormat f;
  u.usable = u.line->open(&f);
  if (!u.usable) return;
  u.divisor = f.divisor;
  u.lcr = static_cast<uint8_t>(f.lcr & 0x7F);
  u.mcr = f.mcr;
}

void follow_format(Uart& u) {
  if (u.usable) u.line->set_format({u.divisor, static_cast<uint8_t>(u.lcr & 0x3F), u.mcr});
}

uint8_t line_status(Uart& u) {
  if (!u.usable) return uart::kLsrThre | uart::kLsrTemt;   // bytes go nowhere at once
  uint8_t s = 0;
  if (u.line->readable()) s |= uart::kLsrDataReady;
  if (u.line->room()) s |= uart::kLsrThre;
  if (u.line->output_empty()) s |= uart::kLsrTemt;
  return s;
}

uint8_t modem_status(Uart& u) { return u.usable ? static_cast<uint8_t>(u.line->modem_status() & 0xF0) : 0; }

uint8_t read_reg(Uart& u, uint16_t reg) {
  take(u);
  const bool dlab = u.lcr & uart::kDlab;
  switch (reg) {
    case uart::kData: {
      if (dlab) return static_cast<uint8_t>(u.divisor);
      uint8_t b = 0;
      return u.usable && u.line->receive(&b, 0) ? b : 0;
    }
    case uart::kIer: return dlab ? static_cast<uint8_t>(u.divisor >> 8) : u.ier;
    case uart::kIir: return 0x01;   // no interrupt pending
    case uart::kLcr: return u.lcr;
    case uart::kMcr: return u.mcr;
    case uart::kLsr: return line_status(u);
    case uart::kMsr: return modem_status(u);
    default: return u.scratch;
  }
}

void write_reg(Uart& u, uint16_t reg, uint8_t v) {
  take(u);
  const bool dlab = u.lcr & uart::kDlab;
  switch (reg) {
    case uart::kData:
      if (dlab) {
        u.divisor = static_cast<uint16_t>((u.divisor & 0xFF00) | v);
        follow_format(u);
      } else if (u.usable) {
        u.line->send(v, 0);   // as a UART overruns: a byte with no room is lost
      }
      return;
    case uart::kIer:
      if (dlab) {
        u.divisor = static_cast<uint16_t>((u.divisor & 0x00FF) | v << 8);
        follow_format(u);
      } else {
        u.ier = static_cast<uint8_t>(v & 0x0F);
      }
      return;
    case uart::kLcr:
      u.lcr = v;
      follow_format(u);
      return;
    case uart::kMcr:
      u.mcr = static_cast<uint8_t>(v & 0x1F);
      if (u.usable) u.line->set_modem_control(u.mcr);
      return;
    case uart::kScratch: u.scratch = v; return;
    default: return;   // IIR/FCR, LSR and MSR take nothing we keep
  }
}

int timeout_ms(int port) { return peek8(kBiosDataSeg, static_cast<uint16_t>(kComTimeouts + port)) * 1000; }

uint16_t status_word(uint8_t lsr, uint8_t msr) { return static_cast<uint16_t>(lsr << 8 | msr); }

constexpr uint16_t kTimedOut = 0x8000;

}  // namespace

void serial_reset() {
  for (int i = 0; i < kSerialPorts; ++i) {
    uarts[i] = Uart{};
    SerialLine* line = machine_adapter().serial_line(i);
    if (line && line->present()) uarts[i].line = line;
    poke16(kBiosDataSeg, static_cast<uint16_t>(bda::kComPorts + i * 2), uarts[i].line ? kComBase[i] : 0);
    poke8(kBiosDataSeg, static_cast<uint16_t>(kComTimeouts + i), 1);
  }
  poke16(kBiosDataSeg, static_cast<uint16_t>(bda::kComPorts + 6), 0);
  poke8(kBiosDataSeg, static_cast<uint16_t>(kComTimeouts + 3), 1);
}

void serial_close_all() {
  for (Uart& u : uarts) {
    if (u.usable) u.line->close();
    u.opened = u.usable = false;
  }
}

void serial_set_hang_up(int port, const char* bytes) {
  Uart* u = uart_for_bios(port);
  if (u && u->usable) u->line->set_hang_up(bytes);
}

bool serial_port_in(uint16_t port, uint8_t* value) {
  uint16_t reg = 0;
  Uart* u = uart_of(port, &reg);
  if (!u) return false;
  *value = read_reg(*u, reg);
  return true;
}

bool serial_port_out(uint16_t port, uint8_t value) {
  uint16_t reg = 0;
  Uart* u = uart_of(port, &reg);
  if (!u) return false;
  write_reg(*u, reg, value);
  return true;
}

uint16_t bios_serial_init(int port, uint8_t params) {
  static constexpr uint16_t kDivisors[8] = {1047, 768, 384, 192, 96, 48, 24, 12};
  Uart* u = uart_for_bios(port);
  if (!u) return kTimedOut;
  take(*u);
  u->divisor = kDivisors[params >> 5];
  u->lcr = static_cast<uint8_t>(params & 0x1F);
  u->ier = 0;
  follow_format(*u);
  return bios_serial_status(port);
}

uint16_t bios_serial_send(int port, uint8_t ch) {
  Uart* u = uart_for_bios(port);
  if (!u) return static_cast<uint16_t>(kTimedOut | ch);
  write_reg(*u, uart::kMcr, uart::kMcrDtr | uart::kMcrRts);
  // Up to the port's time-out may pass before the byte is taken.
  machine_at_work(true);
  const bool sent = u->usable && u->line->send(ch, timeout_ms(port));
  const uint8_t lsr = line_status(*u);
  return static_cast<uint16_t>((sent ? lsr : lsr | 0x80) << 8 | ch);
}

uint16_t bios_serial_receive(int port) {
  Uart* u = uart_for_bios(port);
  if (!u) return kTimedOut;
  write_reg(*u, uart::kMcr, uart::kMcrDtr);
  machine_at_work(true);
  uint8_t b = 0;
  if (!u->usable || !(modem_status(*u) & uart::kMsrDsr) || !u->line->receive(&b, timeout_ms(port)))
    return static_cast<uint16_t>((line_status(*u) | 0x80) << 8);
  // Only the error bits of the line status come back with a byte.
  return static_cast<uint16_t>((line_status(*u) & 0x1E) << 8 | b);
}

uint16_t bios_serial_status(int port) {
  Uart* u = uart_for_bios(port);
  if (!u) return kTimedOut;
  take(*u);
  return status_word(line_status(*u), modem_status(*u));
}

}  // namespace tav
