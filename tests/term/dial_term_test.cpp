// TADIAL in a real terminal with a pseudo-terminal as the modem: a small
// peer answers AT command lines with OK and keeps every byte it was sent.
// The dialer run by itself and as a menu item.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

class ModemPeer {
 public:
  ModemPeer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path_ = ptsname(master_);
    // Held open so the device and its settings outlive each user of it;
    // cooked at 9600 baud with two stop bits, but without echo, which
    // would send the modem its own answers back between users.
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    termios t;
    tcgetattr(slave_, &t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag |= CSTOPB;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    tcsetattr(slave_, TCSANOW, &t);
    tcgetattr(slave_, &before_);
    thread_ = std::thread([this] { answer(); });
  }
  ~ModemPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  // A modem that takes no byte: output to it stays suspended, as under
  // flow control that never lets go.
  void stop_taking() { tcflow(slave_, TCOOFF); }
  const std::string& path() const { return path_; }
  std::string received() {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
  }
  bool wait_for(const std::string& text, int timeout_ms = 5000) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
      if (received() == text) return true;
      usleep(10000);
    }
    return false;
  }
  bool termios_same() const {
    termios now;
    tcgetattr(slave_, &now);
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_cflag == before_.c_cflag &&
           now.c_lflag == before_.c_lflag && std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0 &&
           cfgetospeed(&now) == cfgetospeed(&before_);
  }

 private:
  void answer() {
    std::string line;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) {
        {
          std::lock_guard<std::mutex> lock(mu_);
          received_ += buf[i];
        }
        if (buf[i] != '\r') {
          line += buf[i];
          continue;
        }
        if (line.rfind("AT", 0) == 0 && write(master_, "\r\nOK\r\n", 6) != 6) return;
        line.clear();
      }
    }
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
  termios before_{};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::string received_;
};

class DialInATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo.ok());
    ASSERT_TRUE(modem.ok());
    dir = demo.path();
    ASSERT_EQ(std::system(("cp " + shell_quoted(std::string(TAV_BIN_DIR) + "/dist/tadial") + " " + dir).c_str()), 0);
    // Tone dialling on COM1.
    std::ofstream(dir + "/TADIAL.CNF", std::ios::binary) << std::string("TADIAL10T\0\0", 11);
  }
  std::vector<std::string> env() { return {"HOME=" + dir, "SHELL=/bin/sh", "TAVELLO_COM1=" + modem.path()}; }
  DemoDir demo;
  ModemPeer modem;
  std::string dir;
};

// The window, "Dialing..." and the number show while the dialer waits for
// the modem to take the command, not only once it gives up.
TEST_F(DialInATerminal, TheNumberShowsWhileTheModemIsWaitedFor) {
  modem.stop_taking();
  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tadial", "(555) 123-4567"}, env(), 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("(555) 123-4567")) << t.dump();
  EXPECT_TRUE(t.screen_contains("Dialing..."));
  EXPECT_FALSE(t.screen_contains("Modem not responding.")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("Modem not responding.")) << t.dump();
  t.send("\x1b");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

TEST_F(DialInATerminal, TheNumbersDigitsGoToTheModemAndSpaceHangsUp) {
  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tadial", "(555) 123-4567"}, env(), 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("Pick up phone and press SPACE BAR.")) << t.dump();
  EXPECT_TRUE(t.screen_contains("\xE2\x94\x8C\xE2\x94\x80")) << t.dump();
  EXPECT_TRUE(t.screen_contains(" TA DIAL "));
  EXPECT_TRUE(t.screen_contains("Dialing..."));
  EXPECT_TRUE(t.screen_contains("(555) 123-4567"));
  EXPECT_FALSE(t.cursor_visible());
  ASSERT_TRUE(modem.wait_for("ATDT5551234567;\r")) << modem.received();
  t.send("x\r");
  t.settle();
  EXPECT_EQ(modem.received(), "ATDT5551234567;\r");
  t.send(" ");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
  // The modem's side reads on its own time: the hang-up may still be on the way.
  EXPECT_TRUE(modem.wait_for("ATDT5551234567;\rATH0\r")) << modem.received();
  EXPECT_TRUE(modem.termios_same());
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
  EXPECT_FALSE(t.alt_screen());
}

TEST_F(DialInATerminal, ASignalWhileWaitingHangsUpAndGivesTheDeviceItsSettingsBack) {
  // Killed after dialling, the dialer still takes the call down, so the
  // line is not left off-hook.
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    PtyTerm t;
    const std::string before = modem.received();
    ASSERT_TRUE(t.start({dir + "/tadial", "5551234"}, env(), 80, 25, dir));
    ASSERT_TRUE(t.wait_for_text("Pick up phone")) << t.dump();
    EXPECT_FALSE(modem.termios_same());   // raw while it is in use
    t.kill_child(sig);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.term_signal(), sig);
    EXPECT_TRUE(modem.wait_for(before + "ATDT5551234;\rATH0\r")) << modem.received();
    EXPECT_TRUE(modem.termios_same());
    EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
  }
}

TEST_F(DialInATerminal, AMissingOrTooLongNumberEndsAtOnceWithoutTheWindow) {
  const struct {
    std::vector<std::string> args;
    int code;
    std::string shown;   // no number: the usage line, on standard error
  } cases[] = {{{}, 1, "Usage: tadial [OPTION]... NUMBER\r\nTry 'tadial --help' for more information.\r\n"},
               {{std::string(61, '1')}, 2, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    PtyTerm t;
    std::vector<std::string> argv{dir + "/tadial"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(t.start(argv, env(), 80, 25, dir));
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_status(), c.code);
    EXPECT_EQ(t.raw_output(), c.shown);
  }
  EXPECT_EQ(modem.received(), "");
}

TEST_F(DialInATerminal, AMenuItemDialsAndTheMenuComesBack) {
  // Blanks separate arguments, as on DOS: the number is quoted.
  std::ofstream(dir + "/TAAPPS.OPT", std::ios::binary)
      << "TA40OPT" << "Call the office\nC:\\TADIAL.EXE\n\"(555) 123-4567\"\n\n";
  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tavello5"}, env(), 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("Call the office")) << t.dump();
  t.send("a");
  ASSERT_TRUE(t.wait_for_text("Pick up phone and press SPACE BAR.")) << t.dump();
  ASSERT_TRUE(modem.wait_for("ATDT5551234567;\r")) << modem.received();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text_gone("Pick up phone")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("Call the office")) << t.dump();
  EXPECT_FALSE(t.screen_contains("return code"));
  EXPECT_TRUE(modem.wait_for("ATDT5551234567;\rATH0\r")) << modem.received();
  EXPECT_TRUE(modem.termios_same());
  t.send("\x1bx");
  ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
}

}  // namespace
}  // namespace tav::term
