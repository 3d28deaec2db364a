// Serial ports: the 8250-family UARTs of COM1-COM3 at their I/O ports, the
// port table of the BIOS data area (0040:0000) and the BIOS serial
// services of interrupt 14h. What stands behind a UART is a SerialLine
// that the machine's adapter gives: a host device, or a modem model.
#pragma once
#include <cstdint>

namespace tav {

constexpr int kSerialPorts = 3;
// The I/O bases the BIOS finds COM1-COM3 at.
constexpr uint16_t kComBase[kSerialPorts] = {0x3F8, 0x2F8, 0x3E8};

// UART registers, as offsets from the base.
namespace uart {
constexpr uint16_t kData = 0;      // receive/transmit; divisor low with DLAB
constexpr uint16_t kIer = 1;       // interrupt enable; divisor high with DLAB
constexpr uint16_t kIir = 2;       // interrupt identification (read)
constexpr uint16_t kLcr = 3;       // line control
constexpr uint16_t kMcr = 4;       // modem control
constexpr uint16_t kLsr = 5;       // line status
constexpr uint16_t kMsr = 6;       // modem status
constexpr uint16_t kScratch = 7;
constexpr uint8_t kDlab = 0x80;            // LCR: the divisor latch
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrThre = 0x20;         // room for the next byte
constexpr uint8_t kLsrTemt = 0x40;         // everything has left
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;
}  // namespace uart

// The UART's clock over 16: divisor = kUartClock / baud.
constexpr uint32_t kUartClock = 115200;

// A line's settings as the UART holds them: the divisor, and the line
// control bits 0-5 (word length, stop bits, parity).
struct SerialFormat {
  uint16_t divisor = 0;
  uint8_t lcr = 0;
  uint8_t mcr = 0;   // DTR and RTS as the device had them
  bool operator==(const SerialFormat&) const = default;
};

// The device behind one UART.
class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Whether there is a device at all: the BIOS lists the port only then.
  virtual bool present() = 0;
  // Takes the device on the port's first use; false when it cannot be
  // had (the UART then has nothing behind it). *format gets the settings
  // the device has.
  virtual bool open(SerialFormat* format) = 0;
  virtual void set_format(const SerialFormat& format) = 0;
  virtual void set_modem_control(uint8_t mcr) = 0;
  // Modem status bits 4-7 (CTS, DSR, RI, DCD).
  virtual uint8_t modem_status() = 0;
  // Sends one byte once the handshake lines (DSR, CTS) are up and the
  // device takes it, within timeout_ms; false when it did not.
  virtual bool send(uint8_t byte, int timeout_ms) = 0;
  virtual bool room() = 0;            // a byte would be taken now
  virtual bool output_empty() = 0;    // every byte sent has left the port
  // A byte that has arrived, waiting for one up to timeout_ms.
  virtual bool receive(uint8_t* byte, int timeout_ms) = 0;
  virtual bool readable() = 0;
  // What takes a call down on this line (a modem's hang-up command), kept
  // for an end that comes before the program's own: null for none. The
  // longest is kHangUpMax bytes.
  virtual void set_hang_up(const char* bytes) = 0;
  // The program ends: the hang-up bytes when there are any, at the
  // program's settings, and DTR dropped after them; then the device goes
  // back to the settings it was found with and is let go. An end by a
  // signal does the same.
  virtual void close() = 0;
};

constexpr int kHangUpMax = 15;

// Power-on: the port table lists each port whose line is present; the
// BIOS time-outs (0040:007C) are one second.
void serial_reset();
// The program's end: every line that was taken is given back.
void serial_close_all();

// Not a BIOS service: a program that has set a call up through port 0-2
// names what takes it down (a modem's hang-up command), for an end that
// comes before it can hang up itself: a signal, the terminal gone, any end
// of the program while the bytes are set. The device is sent them and
// then has DTR dropped (on a device with modem lines), as a modem that is
// let go expects. Null clears them, once the program has hung up.
void serial_set_hang_up(int port, const char* bytes);

// Port I/O on a UART's registers; false for a port that is no UART's.
bool serial_port_in(uint16_t port, uint8_t* value);
bool serial_port_out(uint16_t port, uint8_t value);

// Interrupt 14h for port 0-3 (COM1-COM4). Each returns AX: AH the line
// status, with bit 7 set on a time-out (or for a port the table does not
// list), AL the modem status - or, for receive, the byte.
// AH = 00h: params bits 7-5 the speed (110, 150, 300, 600, 1200, 2400,
// 4800, 9600), bits 4-3 parity (x0 none, 01 odd, 11 even), bit 2 two stop
// bits, bits 1-0 the word length (10 seven, 11 eight bits).
uint16_t bios_serial_init(int port, uint8_t params);
// AH = 01h: raises DTR and RTS, waits for DSR and CTS and for room, sends.
uint16_t bios_serial_send(int port, uint8_t ch);
// AH = 02h: raises DTR, waits for DSR and a byte.
uint16_t bios_serial_receive(int port);
// AH = 03h.
uint16_t bios_serial_status(int port);

}  // namespace tav
