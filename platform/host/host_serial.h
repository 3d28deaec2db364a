// The serial ports on Linux: COM1-COM3 are /dev/ttyS0-/dev/ttyS2, or the
// devices TAVELLO_COM1-TAVELLO_COM3 name (a USB modem, a pseudo-terminal;
// an empty value: no such port). A port is listed when its device is a
// terminal device we may read and write; it is opened on the program's
// first use of the port, locked against a second user, put in raw mode,
// and follows the UART's divisor and line control through termios. When
// the program ends, by a signal too, a call it left up is hung up and the
// device gets back the exact termios it was found with.
#pragma once
#include <string>

#include <termios.h>

#include "platform/serial.h"

namespace tav::host {

// The host's divisor and speed: the standard speed nearest to the UART's
// divisor (0: none to set), and back.
speed_t speed_for_divisor(uint16_t divisor);
uint16_t divisor_for_speed(speed_t speed);

class HostSerialLine : public SerialLine {
 public:
  explicit HostSerialLine(std::string path) : path_(std::move(path)) {}
  ~HostSerialLine() override { close(); }
  HostSerialLine(const HostSerialLine&) = delete;
  HostSerialLine& operator=(const HostSerialLine&) = delete;

  const std::string& path() const { return path_; }

  bool present() override;
  bool open(SerialFormat* format) override;
  void set_format(const SerialFormat& format) override;
  void set_modem_control(uint8_t mcr) override;
  uint8_t modem_status() override;
  bool send(uint8_t byte, int timeout_ms) override;
  bool room() override;
  bool output_empty() override;
  bool receive(uint8_t* byte, int timeout_ms) override;
  bool readable() override;
  void set_hang_up(const char* bytes) override;
  void close() override;

 private:
  bool wait_for(short events, int timeout_ms);
  std::string path_;
  int fd_ = -1;
  int slot_ = -1;       // in the table the signal handlers read
  termios found_{};     // as the device was when we took it
  termios current_{};
};

// The three ports from the environment.
class HostSerialPorts {
 public:
  HostSerialPorts();
  SerialLine* line(int port) { return port >= 0 && port < kSerialPorts ? &lines_[port] : nullptr; }

 private:
  HostSerialLine lines_[kSerialPorts];
};

// For the terminal's handlers of fatal signals: every serial device taken
// is sent the hang-up bytes it has and has DTR dropped, then gets its
// termios back. Async-signal-safe.
void serial_put_back_at_signal();

// The device of COMn (port 0-2): the variable's value when it is set.
std::string serial_device_path(int port, const char* variable_value);

}  // namespace tav::host
