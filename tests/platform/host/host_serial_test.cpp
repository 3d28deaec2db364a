// Serial ports on Linux, with a pseudo-terminal as the device: the UART's
// divisor and line control as termios, raw bytes out, the time-out of a
// device that takes nothing more, one user at a time, a call's hang-up
// sent as the line is given back, and the device's termios given back
// exactly.
#include "platform/host/host_serial.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tav::host {
namespace {

TEST(HostSerialSpeed, DivisorsMapToTheNearestStandardSpeed) {
  const struct {
    uint16_t divisor;
    speed_t speed;
  } cases[] = {{48, B2400}, {12, B9600}, {1047, B110}, {384, B300}, {1, B115200}, {50, B2400}, {3, B38400}, {0, B0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divisor);
    EXPECT_EQ(speed_for_divisor(c.divisor), c.speed);
  }
  EXPECT_EQ(divisor_for_speed(B2400), 48);
  EXPECT_EQ(divisor_for_speed(B110), 1047);
  EXPECT_EQ(divisor_for_speed(B0), 0);
}

TEST(HostSerialSpeed, TheDeviceOfAPortComesFromItsVariable) {
  EXPECT_EQ(serial_device_path(0, nullptr), "/dev/ttyS0");
  EXPECT_EQ(serial_device_path(2, nullptr), "/dev/ttyS2");
  EXPECT_EQ(serial_device_path(1, "/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_FALSE(HostSerialLine("").present());
  EXPECT_FALSE(HostSerialLine("/nonexistent/tty").present());
  EXPECT_FALSE(HostSerialLine("/etc/hostname").present());
}

bool same_termios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetospeed(&a) == cfgetospeed(&b) &&
         cfgetispeed(&a) == cfgetispeed(&b);
}

class PtyModem : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    path = ptsname(master);
    slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Cooked, 9600 baud, two stop bits: nothing like what a dialer uses.
    // (A pseudo-terminal keeps 8 bits without parity whatever it is told.)
    termios t;
    tcgetattr(slave, &t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag |= CSTOPB;
    tcsetattr(slave, TCSANOW, &t);
    tcgetattr(slave, &before);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  std::string drain() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  int master = -1, slave = -1;
  std::string path;
  termios before{};
};

TEST_F(PtyModem, TheLineFollowsTheUartAndIsGivenBackAsFound) {
  HostSerialLine line(path);
  ASSERT_TRUE(line.present());
  SerialFormat f;
  ASSERT_TRUE(line.open(&f));
  EXPECT_EQ(f.divisor, 12);
  EXPECT_EQ(f.lcr, 0x07);
  termios t;
  tcgetattr(slave, &t);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
  EXPECT_FALSE(t.c_oflag & OPOST);
  line.set_format({48, 0x03, 0});
  tcgetattr(slave, &t);
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
  line.set_format({96, 0x07, 0});   // 1200, 2 stop bits
  tcgetattr(slave, &t);
  EXPECT_EQ(cfgetospeed(&t), B1200);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  // A pseudo-terminal has no modem lines: its other end always listens.
  EXPECT_EQ(line.modem_status(), uart::kMsrCts | uart::kMsrDsr | uart::kMsrDcd);
  for (char c : std::string("ATDT5;\r\n")) EXPECT_TRUE(line.send(static_cast<uint8_t>(c), 1000));
  usleep(20000);
  EXPECT_EQ(drain(), "ATDT5;\r\n");
  EXPECT_TRUE(line.output_empty());
  ASSERT_EQ(write(master, "OK", 2), 2);
  uint8_t b = 0;
  EXPECT_TRUE(line.receive(&b, 1000));
  EXPECT_EQ(b, 'O');
  line.close();
  tcgetattr(slave, &t);
  EXPECT_TRUE(same_termios(t, before));
}

TEST_F(PtyModem, ASecondUserOfTheDeviceIsRefused) {
  HostSerialLine first(path), second(path);
  SerialFormat f;
  ASSERT_TRUE(first.open(&f));
  EXPECT_FALSE(second.open(&f));
  first.close();
  EXPECT_TRUE(second.open(&f));
}

TEST_F(PtyModem, ADeviceThatTakesNothingMoreTimesOut) {
  HostSerialLine line(path);
  SerialFormat f;
  ASSERT_TRUE(line.open(&f));
  long sent = 0;
  while (sent < 4'000'000 && line.send('x', 0)) ++sent;
  ASSERT_LT(sent, 4'000'000);
  EXPECT_FALSE(line.room());
  EXPECT_FALSE(line.send('y', 50));
  drain();
  usleep(20000);
  EXPECT_TRUE(line.send('z', 1000));
}

}  // namespace
TEST_F(PtyModem, AHangUpLeftSetIsSentAsTheLineIsGivenBack) {
  // Set while a call is up and cleared once the program hung up itself;
  // sent once, by close() or by the handler of a signal that ends the
  // program first (close() then finds nothing left to send).
  const struct {
    const char* what;
    bool cleared, by_signal;
    const char* sent;
  } cases[] = {
      {"at the end", false, false, "ATH0\r"},
      {"cleared first", true, false, ""},
      {"by a signal", false, true, "ATH0\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostSerialLine line(path);
    SerialFormat f;
    ASSERT_TRUE(line.open(&f));
    line.set_format({48, 0x03, 0});
    line.set_hang_up("ATH0\r");
    if (c.cleared) line.set_hang_up(nullptr);
    if (c.by_signal) serial_put_back_at_signal();
    line.close();
    // What the other end reads, until nothing more comes for a while.
    std::string got;
    for (int quiet = 0; quiet < 10;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        got += drain();
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    EXPECT_EQ(got, c.sent);
    termios t;
    tcgetattr(slave, &t);
    EXPECT_TRUE(same_termios(t, before));
  }
}

}  // namespace tav::host
