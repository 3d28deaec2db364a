// TADIAL on the test machine: the exit codes, the window, TADIAL.CNF and
// the setup form, what the modem is sent for each kind of number, a modem
// that stops answering, and the port's line settings after the run.
#include "dial/dialer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/menu/shell/data_fixture.h"
#include "toolkit/keys.h"

namespace tav {
namespace {

using fixture::file_bytes;
using fixture::put_file;
using sim::SimModem;

constexpr int kWindowLeft = 20, kWindowTop = 8;   // the frame's corner, screen rectangle terms

// The screen cell (from 0) of a window position in the dialer's window.
int col_of(int x) { return kWindowLeft + x - 1; }
int row_of(int y) { return kWindowTop + y - 1; }

// The screen as power-on leaves it, and as every run must leave it.
std::string blank_screen() {
  std::string s;
  for (int r = 0; r < 25; ++r) s += std::string(80, ' ') + "\n";
  return s;
}

std::string label_row(const char* label, char value) {
  return " " + std::string(label) + " " + value + std::string(18, ' ');
}

class DialerTest : public ::testing::Test {
 protected:
  std::string cnf_path() { return sim.drive_dir('C') + "/TADIAL.CNF"; }
  static std::string config_bytes(char method, int port) {
    return std::string("TADIAL10") + method + static_cast<char>(port) + std::string(1, '\0');
  }
  void configure(char method, int port) { put_file(cnf_path(), config_bytes(method, port)); }
  RunResult dial(const std::string& number) { return sim.run(tadial_main, {"C:\\TADIAL.EXE", number}); }
  // The error box shows its message; the key after the look closes it.
  void expect_box(const std::string& message) {
    sim.step([this, message] { EXPECT_NE(sim.screen().find(message), std::string::npos) << sim.screen(); });
    sim.key(' ');
  }
  std::string window_row(int y) { return sim.text(col_of(1), row_of(y), 39); }

  sim::SimMachine sim;
};

TEST_F(DialerTest, ArgumentsDecideTheExitCodeAndAWrongOneShowsNothing) {
  configure('T', 1);
  SimModem& modem = sim.modem(1);
  const std::string blank = blank_screen();
  RunResult r = sim.run(tadial_main, {"C:\\TADIAL.EXE"});
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(sim.screen(), blank);
  r = dial(std::string(61, '5'));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(sim.screen(), blank);
  EXPECT_EQ(modem.received, "");
  // Sixty characters are a number; further arguments are passed over.
  sim.key(' ');
  r = sim.run(tadial_main, {"C:\\TADIAL.EXE", std::string(60, '5'), "extra"});
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(modem.received, "ATDT" + std::string(60, '5') + ";\rATH0\r");
}

TEST_F(DialerTest, TheModemGetsTheDigitsAndCommasOfTheNumber) {
  const struct {
    char method;
    const char* number;
    const char* command;
  } cases[] = {
      {'T', "(555) 123-4567", "ATDT5551234567;\r"},
      {'T', "9,,555-1234", "ATDT9,,5551234;\r"},
      {'T', "call home", "ATDT;\r"},
      {'T', "", "ATDT;\r"},
      {'P', "(555) 123-4567", "ATDP5551234567;\r"},
      {'T', "+1 (800) FLOWERS #12*", "ATDT180012;\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    sim::SimMachine m;
    put_file(m.drive_dir('C') + "/TADIAL.CNF", config_bytes(c.method, 1));
    SimModem& modem = m.modem(1);
    // Other keys do not hang up; only the space bar does.
    m.keys("x\r").key(KEY_ESC).step([&] { EXPECT_EQ(modem.received, c.command); }).key(' ');
    const RunResult r = m.run(tadial_main, {"C:\\TADIAL.EXE", c.number});
    EXPECT_TRUE(r.terminated);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(modem.received, std::string(c.command) + "ATH0\r");
    EXPECT_TRUE(m.script_done());
  }
}

TEST_F(DialerTest, TheWindowShowsTheNumberAndTheRequestAndGoesAgain) {
  configure('T', 0);
  sim.modem(0);
  sim.step([this] {
    EXPECT_EQ(sim.text(kWindowLeft - 1, kWindowTop - 1, 41),
              "\xDA" + std::string(15, '\xC4') + " TA DIAL " + std::string(15, '\xC4') + "\xBF");
    EXPECT_EQ(sim.attr(kWindowLeft - 1, kWindowTop - 1), 0x17);
    EXPECT_EQ(sim.attr(kWindowLeft + 16, kWindowTop - 1), 0x1E);
    EXPECT_EQ(window_row(2), std::string(15, ' ') + "Dialing..." + std::string(14, ' '));
    // (42 - 14) / 2 = 14.
    EXPECT_EQ(window_row(3), std::string(13, ' ') + "(555) 123-4567" + std::string(12, ' '));
    EXPECT_EQ(window_row(5), "   Pick up phone and press SPACE BAR.  ");
    EXPECT_TRUE(sim.attr_run(col_of(1), row_of(1), 39, 0x1F));
    EXPECT_TRUE(sim.attr_run(col_of(4), row_of(5), 34, 0x1F));
    // The shadow falls right of and below the frame.
    EXPECT_EQ(sim.attr(60, 9), 0x00);
    EXPECT_EQ(sim.attr(25, 14), 0x00);
    // The cursor is hidden through the BIOS.
    EXPECT_EQ(bios_get_cursor(0).start, 0x20);
  });
  sim.key(' ');
  EXPECT_EQ(dial("(555) 123-4567").exit_code, 0);
  EXPECT_EQ(sim.screen(), blank_screen());
}

TEST_F(DialerTest, ANumberTooLongToCentreGoesOnInTheNextRow) {
  configure('T', 0);
  sim.modem(0);
  const std::string number = "0123456789-0123456789-0123456789-0123456789-012";   // 47 characters
  sim.step([&] {
    EXPECT_EQ(window_row(3), number.substr(0, 39));
    EXPECT_EQ(window_row(4), number.substr(39) + std::string(39 - 8, ' '));
  });
  sim.key(' ');
  EXPECT_EQ(dial(number).exit_code, 0);
}

TEST_F(DialerTest, AMissingFileRunsTheSetupWhichWritesElevenBytes) {
  SimModem& modem = sim.modem(1);
  expect_box("Could not fine TADIAL.CNF - running setup");
  sim.step([this] {
    EXPECT_EQ(window_row(1), label_row("Tone or Pulse.....", 'T'));
    // The port field shows once it is edited.
    EXPECT_EQ(window_row(3), label_row("COMM Port Number..", ' '));
    EXPECT_EQ(sim.attr(col_of(21), row_of(1)), 0x5E);
    // The insert cursor through the BIOS, and the overwrite one after Ins.
    EXPECT_EQ(bios_get_cursor(0).start, 0x06);
    EXPECT_EQ(bios_get_cursor(0).end, 0x07);
  });
  sim.key(KEY_INS).step([] {
    EXPECT_EQ(bios_get_cursor(0).start, 0x01);
    EXPECT_EQ(bios_get_cursor(0).end, 0x06);
  });
  sim.key(KEY_INS).keys("t\r2\r").key(' ');
  const RunResult r = dial("555-1234");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(file_bytes(cnf_path()), std::string("TADIAL10T\x01", 10) + std::string(1, '\0'));
  EXPECT_EQ(modem.received, "ATDT5551234;\rATH0\r");
  // No temporary is left and there was no old file to keep.
  EXPECT_EQ(save_temporaries(sim.drive_dir('C')), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(sim.drive_dir('C') + "/TADIAL.BAK"));
  // The next run reads it and asks nothing.
  modem.received.clear();
  sim.key(' ');
  EXPECT_EQ(dial("1").exit_code, 0);
  EXPECT_EQ(modem.received, "ATDT1;\rATH0\r");
  EXPECT_TRUE(sim.script_done());
}

TEST_F(DialerTest, TheMethodIsTOrPInEitherCase) {
  SimModem& modem = sim.modem(0);
  expect_box("Could not fine TADIAL.CNF");
  // 'x' beeps and the field comes again; 'p' is taken as 'P'.
  sim.keys("x\r").step([this] {
    EXPECT_FALSE(sim.speaker_log().empty());
    EXPECT_EQ(sim.text(col_of(21), row_of(1), 1), "X");
  });
  sim.keys("p\r1\r ");
  EXPECT_EQ(dial("42").exit_code, 0);
  EXPECT_EQ(file_bytes(cnf_path())[8], 'P');
  EXPECT_EQ(modem.received, "ATDP42;\rATH0\r");
}

TEST_F(DialerTest, PortsOutsideOneToThreeAreRefused) {
  for (const char* port : {"0", "4", "5", "6", "7", "8", "9"}) {
    SCOPED_TRACE(port);
    sim::SimMachine m;
    SimModem& modem = m.modem(2);
    m.key(' ');   // the missing-file box
    m.keys("\r").keys(port).keys("\r");
    m.step([&] { EXPECT_NE(m.screen().find("Numbers 1 thru 3 only"), std::string::npos) << m.screen(); });
    m.key(' ').keys("3\r ");
    EXPECT_EQ(m.run(tadial_main, {"C:\\TADIAL.EXE", "7"}).exit_code, 0);
    EXPECT_EQ(modem.received, "ATDT7;\rATH0\r");
    EXPECT_EQ(file_bytes(m.drive_dir('C') + "/TADIAL.CNF"), config_bytes('T', 2));
  }
}

TEST_F(DialerTest, EscInTheSetupEndsWithNothingDialledOrWritten) {
  for (int field = 0; field < 2; ++field) {
    SCOPED_TRACE(field);
    sim::SimMachine m;
    SimModem& modem = m.modem(0);
    m.key(' ');
    if (field == 1) m.keys("\r");
    m.key(KEY_ESC);
    const RunResult r = m.run(tadial_main, {"C:\\TADIAL.EXE", "555"});
    EXPECT_TRUE(r.terminated);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(modem.received, "");
    EXPECT_FALSE(std::filesystem::exists(m.drive_dir('C') + "/TADIAL.CNF"));
    EXPECT_EQ(m.screen(), blank_screen());
  }
}

// In the dialer's line editor Alt-C is a key of its own, not a cancel.
TEST_F(DialerTest, AltCAsTheFirstKeyDoesNotCancelTheSetup) {
  sim.modem(0);
  sim.key(' ').key(KEY_ALT_C).keys("1\r ");
  const RunResult r = dial("9");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(file_bytes(cnf_path()), config_bytes('T', 0));
}

// The file the setup replaces did not load: it is kept aside as .BAD and
// never pushes a good backup out.
TEST_F(DialerTest, AFileThatIsNotValidRunsTheSetupAndNeverBecomesTheBackup) {
  const std::string bad[] = {
      "TADIAL09T\x01",                           // another signature
      "TADIAL\n10T",                             // a line feed inside it
      "TADIAL10",                                // nothing after the signature
      std::string("TADIAL10T\x07", 10) + '\0',   // a port no BIOS table has
      std::string("TADIAL10X\x00", 10) + '\0',   // a method that is neither
  };
  for (const std::string& content : bad) {
    SCOPED_TRACE(content);
    sim::SimMachine m;
    const std::string dir = m.drive_dir('C');
    put_file(dir + "/TADIAL.CNF", content);
    put_file(dir + "/TADIAL.BAK", config_bytes('P', 2));
    SimModem& modem = m.modem(1);
    m.step([&] {
      EXPECT_NE(m.screen().find("Not a valid TADIAL.CNF file - running setup"), std::string::npos) << m.screen();
    });
    m.key(' ').keys("\r2\r ");
    EXPECT_EQ(m.run(tadial_main, {"C:\\TADIAL.EXE", "12"}).exit_code, 0);
    EXPECT_EQ(modem.received, "ATDT12;\rATH0\r");
    EXPECT_EQ(file_bytes(dir + "/TADIAL.CNF"), config_bytes('T', 1));
    EXPECT_EQ(file_bytes(dir + "/TADIAL.BAK"), config_bytes('P', 2));
    EXPECT_EQ(file_bytes(dir + "/TADIAL.BAD"), content);
  }
}

TEST_F(DialerTest, AFileThatCannotBeWrittenStillDialsWhatWasGiven) {
  SimModem& modem = sim.modem(2);
  sim.fail_drive('C', CriticalKind::WriteProtected);
  sim.key(' ').keys("P\r3\r ");
  EXPECT_EQ(dial("66").exit_code, 0);
  EXPECT_EQ(modem.received, "ATDP66;\rATH0\r");
  EXPECT_FALSE(std::filesystem::exists(cnf_path()));
}

TEST_F(DialerTest, APortTheBiosDoesNotListIsNotDialled) {
  configure('T', 2);   // COM3, and the machine has COM1 only
  SimModem& modem = sim.modem(0);
  const RunResult r = dial("555");
  EXPECT_TRUE(r.terminated);   // no key was waited for
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(modem.received, "");
  EXPECT_EQ(sim.screen(), blank_screen());
}

TEST_F(DialerTest, AModemThatStopsTakingBytesIsNotRespondingUntilEsc) {
  const struct {
    size_t taken;
    bool lines_down;
    const char* received;
  } cases[] = {{4, false, "ATDT"}, {0, false, ""}, {0, true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    sim::SimMachine m;
    put_file(m.drive_dir('C') + "/TADIAL.CNF", config_bytes('T', 0));
    SimModem& modem = m.modem(0);
    modem.stop_answering(c.taken);
    modem.lines_down = c.lines_down;
    m.step([&] {
      EXPECT_EQ(m.text(col_of(4), row_of(5), 21), "Modem not responding.");
      EXPECT_EQ(m.screen().find("Pick up"), std::string::npos);
    });
    // The space bar does not end this wait; ESC does, and no hang-up follows.
    m.keys(" \r").key(KEY_ESC);
    const RunResult r = m.run(tadial_main, {"C:\\TADIAL.EXE", "555 1234"});
    EXPECT_TRUE(r.terminated);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(modem.received, c.received);
    EXPECT_TRUE(m.script_done());
  }
}

TEST_F(DialerTest, AnEndBeforeTheSpaceBarStillHangsTheModemUp) {
  // The program is ended while it waits (here the script runs out, as a
  // lost terminal ends it): a dialled call is taken down with the same
  // command and DTR dropped; a modem that took no whole dial command is
  // sent nothing more.
  const struct {
    size_t taken;   // bytes the modem takes; all when 0
    const char* received;
    bool dtr_dropped;
  } cases[] = {{0, "ATDT555;\rATH0\r", true}, {4, "ATDT", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    sim::SimMachine m;
    put_file(m.drive_dir('C') + "/TADIAL.CNF", config_bytes('T', 0));
    SimModem& modem = m.modem(0);
    if (c.taken) modem.stop_answering(c.taken);
    const RunResult r = m.run(tadial_main, {"C:\\TADIAL.EXE", "555"});
    EXPECT_FALSE(r.terminated);
    EXPECT_FALSE(modem.opened);
    EXPECT_EQ(modem.received, c.received);
    EXPECT_EQ(!(modem.format.mcr & uart::kMcrDtr), c.dtr_dropped);
  }
}

// A resident communications program set the port up (300 baud, 7 data
// bits, even parity, receive interrupts); the dialer dials at 2400 8N1
// and gives the port back as it found it, on both ways out.
TEST_F(DialerTest, ThePortsLineSettingsAreTheSameAfterTheRun) {
  for (bool answering : {true, false}) {
    SCOPED_TRACE(answering);
    sim::SimMachine m;
    put_file(m.drive_dir('C') + "/TADIAL.CNF", config_bytes('T', 1));
    SimModem& modem = m.modem(1);
    if (!answering) modem.stop_answering(2);
    m.key(answering ? ' ' : KEY_ESC);
    m.run([] {
      port_out8(0x2FB, 0x80);
      port_out8(0x2F8, 0x80);
      port_out8(0x2F9, 0x01);
      port_out8(0x2FB, 0x1A);
      port_out8(0x2F9, 0x05);
      char arg0[] = "C:\\TADIAL.EXE", arg1[] = "555";
      char* argv[] = {arg0, arg1, nullptr};
      tadial_main(2, argv);
    });
    // The dialling itself ran at 2400 baud, 8 bits, no parity, 1 stop bit.
    bool dialled_at_2400 = false;
    for (const SerialFormat& f : modem.format_log) dialled_at_2400 |= f.divisor == 48 && f.lcr == 0x03;
    EXPECT_TRUE(dialled_at_2400);
    EXPECT_EQ(modem.format.divisor, 0x180);
    EXPECT_EQ(modem.format.lcr, 0x1A);
    EXPECT_EQ(port_in8(0x2FB), 0x1A);
    EXPECT_EQ(port_in8(0x2F9), 0x05);
    port_out8(0x2FB, 0x9A);
    EXPECT_EQ(port_in8(0x2F8) | port_in8(0x2F9) << 8, 0x180);
  }
}

}  // namespace
}  // namespace tav
