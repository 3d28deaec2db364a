// Serial ports on the test machine: the BIOS port table, the BIOS serial
// services with their parameter byte and time-out bit, and the UART
// registers with the divisor latch.
#include "platform/serial.h"

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

TEST(SerialPorts, TheBiosTableListsThePortsThatHaveADevice) {
  sim::SimMachine sim;
  sim.modem(0);
  sim.modem(2);
  sim.power_on();
  EXPECT_EQ(peek16(kBiosDataSeg, bda::kComPorts), 0x3F8);
  EXPECT_EQ(peek16(kBiosDataSeg, bda::kComPorts + 2), 0);
  EXPECT_EQ(peek16(kBiosDataSeg, bda::kComPorts + 4), 0x3E8);
  EXPECT_EQ(peek16(kBiosDataSeg, bda::kComPorts + 6), 0);
  // An unlisted port has no UART and its services time out.
  EXPECT_EQ(port_in8(0x2FB), 0xFF);
  EXPECT_EQ(bios_serial_send(1, 'A') & 0x8000, 0x8000);
  EXPECT_EQ(bios_serial_init(1, 0xA3) & 0x8000, 0x8000);
}

TEST(SerialPorts, InitialiseSetsSpeedParityStopBitsAndLength) {
  const struct {
    uint8_t params;
    uint16_t divisor;
    uint8_t lcr;
  } cases[] = {
      {0xA3, 48, 0x03},    // 2400, none, 1 stop, 8 bits
      {0x5A, 384, 0x1A},   // 300, even, 1 stop, 7 bits
      {0xEF, 12, 0x0F},    // 9600, odd, 2 stop, 8 bits
      {0x13, 1047, 0x13},  // 110, "parity 10" is none, 8 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    sim::SimMachine sim;
    sim::SimModem& modem = sim.modem(0);
    sim.power_on();
    port_out8(0x3F9, 0x0F);
    const uint16_t ax = bios_serial_init(0, c.params);
    EXPECT_EQ(ax & 0x8000, 0);
    EXPECT_EQ(ax >> 8 & 0x60, 0x60);                 // transmitter empty
    EXPECT_EQ(ax & 0xF0, uart::kMsrCts | uart::kMsrDsr | uart::kMsrDcd);
    EXPECT_EQ(modem.format.divisor, c.divisor);
    EXPECT_EQ(modem.format.lcr, c.lcr);
    EXPECT_EQ(port_in8(0x3FB), c.lcr);
    EXPECT_EQ(port_in8(0x3F9), 0);   // interrupts off
  }
}

TEST(SerialPorts, SendReportsATimeOutWhenTheModemTakesNothing) {
  sim::SimMachine sim;
  sim::SimModem& modem = sim.modem(0);
  sim.power_on();
  bios_serial_init(0, 0xA3);
  EXPECT_EQ(bios_serial_send(0, 'A'), 0x6000 | 'A');
  modem.stop_answering(1);
  EXPECT_EQ(bios_serial_send(0, 'T') & 0x8000, 0);
  EXPECT_EQ(bios_serial_send(0, 'Z') & 0x80FF, 0x8000 | 'Z');
  EXPECT_EQ(modem.received, "AT");
  modem.answer_again();
  modem.lines_down = true;
  EXPECT_EQ(bios_serial_send(0, 'Z') & 0x8000, 0x8000);
  // The send raised DTR and RTS for the handshake.
  EXPECT_EQ(port_in8(0x3FC), uart::kMcrDtr | uart::kMcrRts);
  EXPECT_EQ(modem.format.mcr, uart::kMcrDtr | uart::kMcrRts);
}

TEST(SerialPorts, TheModemAnswersACommandLine) {
  sim::SimMachine sim;
  sim.modem(0);
  sim.power_on();
  bios_serial_init(0, 0xA3);
  for (char c : std::string("ATZ\r")) bios_serial_send(0, static_cast<uint8_t>(c));
  std::string reply;
  while (port_in8(0x3FD) & uart::kLsrDataReady) reply += static_cast<char>(bios_serial_receive(0) & 0xFF);
  EXPECT_EQ(reply, "\r\nOK\r\n");
  EXPECT_EQ(bios_serial_receive(0) & 0x8000, 0x8000);
}

TEST(SerialPorts, TheDivisorLatchSharesTheFirstTwoRegisters) {
  sim::SimMachine sim;
  sim::SimModem& modem = sim.modem(1);
  modem.initial = {96, 0x07, 0};
  sim.power_on();
  // The device's own settings are what a program finds first.
  EXPECT_EQ(port_in8(0x2FB), 0x07);
  port_out8(0x2F9, 0x03);
  port_out8(0x2FB, 0x87);
  EXPECT_EQ(port_in8(0x2F8), 96);
  EXPECT_EQ(port_in8(0x2F9), 0);
  port_out8(0x2F8, 0x0C);
  EXPECT_EQ(modem.format.divisor, 12);
  port_out8(0x2FB, 0x03);
  EXPECT_EQ(port_in8(0x2F9), 0x03);
  EXPECT_EQ(modem.format.lcr, 0x03);
  port_out8(0x2FF, 0x5A);
  EXPECT_EQ(port_in8(0x2FF), 0x5A);
  // A byte written to the data register goes out.
  port_out8(0x2F8, 'X');
  EXPECT_EQ(modem.received, "X");
}

}  // namespace
}  // namespace tav
