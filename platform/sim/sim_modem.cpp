// The modem model of the test machine.
#include "platform/sim/sim_modem.h"

#include <cctype>

namespace tav::sim {

bool SimModem::open(SerialFormat* f) {
  if (closes == 0 && !opened) format = initial;
  opened = true;
  *f = format;
  return true;
}

void SimModem::set_format(const SerialFormat& f) {
  if (f.divisor == format.divisor && f.lcr == format.lcr) return;
  format.divisor = f.divisor;
  format.lcr = f.lcr;
  format_log.push_back(format);
}

uint8_t SimModem::modem_status() {
  return lines_down ? 0 : uart::kMsrCts | uart::kMsrDsr | uart::kMsrDcd;
}

bool SimModem::send(uint8_t byte, int timeout_ms) {
  (void)timeout_ms;   // virtual time: a modem that does not answer fails at once
  if (lines_down || !room()) return false;
  received += static_cast<char>(byte);
  if (byte != '\r') {
    line_ += static_cast<char>(byte);
    return true;
  }
  const bool command = line_.size() >= 2 && std::toupper(static_cast<unsigned char>(line_[0])) == 'A' &&
                       std::toupper(static_cast<unsigned char>(line_[1])) == 'T';
  line_.clear();
  if (command)
    for (char c : std::string("\r\nOK\r\n")) replies_.push_back(static_cast<uint8_t>(c));
  return true;
}

bool SimModem::receive(uint8_t* byte, int timeout_ms) {
  (void)timeout_ms;
  if (replies_.empty()) return false;
  *byte = replies_.front();
  replies_.pop_front();
  return true;
}

// A UART keeps what it was last given after a program ends, so what a
// test finds afterwards is what the program left.
void SimModem::close() {
  for (const char c : hang_up_) send(static_cast<uint8_t>(c), 0);
  if (!hang_up_.empty()) format.mcr &= static_cast<uint8_t>(~uart::kMcrDtr);
  hang_up_.clear();
  opened = false;
  ++closes;
}

}  // namespace tav::sim
