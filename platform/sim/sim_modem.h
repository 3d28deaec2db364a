// The test machine's modem: a device behind a UART that records every byte
// it takes and every change of the line settings, answers AT command lines
// with OK, can stop taking bytes, and is sent the hang-up bytes a program
// left set when its line is given back.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/serial.h"

namespace tav::sim {

class SimModem : public SerialLine {
 public:
  // The settings the port has before a program touches it.
  SerialFormat initial{12, 0x03, 0};   // 9600 baud, 8 data bits, no parity, 1 stop bit
  // What the device holds now, and every setting it was given.
  SerialFormat format{};
  std::vector<SerialFormat> format_log;
  std::string received;   // every byte taken, in order
  // Takes `after` more bytes, then none; answering again takes everything.
  void stop_answering(size_t after = 0) { limit_ = received.size() + after; }
  void answer_again() { limit_ = static_cast<size_t>(-1); }
  // A modem whose DSR and CTS stay down.
  bool lines_down = false;
  bool opened = false;   // the line was taken and not given back yet
  int closes = 0;

  bool present() override { return true; }
  bool open(SerialFormat* f) override;
  void set_format(const SerialFormat& f) override;
  void set_modem_control(uint8_t mcr) override { format.mcr = mcr; }
  uint8_t modem_status() override;
  bool send(uint8_t byte, int timeout_ms) override;
  bool room() override { return received.size() < limit_; }
  bool output_empty() override { return true; }
  bool receive(uint8_t* byte, int timeout_ms) override;
  bool readable() override { return !replies_.empty(); }
  void set_hang_up(const char* bytes) override { hang_up_ = bytes ? bytes : ""; }
  void close() override;

 private:
  size_t limit_ = static_cast<size_t>(-1);
  std::string line_;   // the command line being typed
  std::string hang_up_;   // sent as the line is given back
  std::deque<uint8_t> replies_;
};

}  // namespace tav::sim
