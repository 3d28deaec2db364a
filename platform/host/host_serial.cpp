// Serial ports on Linux terminal devices through termios.
#include "platform/host/host_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <iterator>
#include <cstdlib>
#include <cstring>

#include "platform/host/fd_write.h"

namespace tav::host {

namespace {

struct SpeedEntry {
  speed_t speed;
  unsigned baud;
};
constexpr SpeedEntry kSpeeds[] = {
    {B50, 50},       {B75, 75},       {B110, 110},     {B134, 134},     {B150, 150},   {B200, 200},
    {B300, 300},     {B600, 600},     {B1200, 1200},   {B1800, 1800},   {B2400, 2400}, {B4800, 4800},
    {B9600, 9600},   {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200},
};

// The devices taken, their termios as found and the bytes that take a
// call down, for a signal that ends the program before close() could run.
// A handler reads hang_up only up to hang_up_len, which is set last.
struct Taken {
  volatile sig_atomic_t fd = -1;
  termios found{};
  char hang_up[kHangUpMax] = {};
  volatile sig_atomic_t hang_up_len = 0;
};
Taken g_taken[kSerialPorts * 2];

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whether every byte written has left the port. Async-signal-safe.
bool drained(int fd) {
  unsigned lsr = 0;
  if (ioctl(fd, TIOCSERGETLSR, &lsr) == 0) return lsr & TIOCSER_TEMT;
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) == 0) return queued == 0;
  return true;
}

// A call taken down as the program goes: its hang-up bytes at the
// settings the line has now, a second for them to leave the port, then
// DTR down, which a modem set to follow DTR takes as a hang-up too. A
// device without modem lines (a pseudo-terminal) refuses the last step
// and is none the worse. Async-signal-safe: poll() is the only wait.
void hang_up_call(int fd, const char* bytes, size_t n) {
  write_fully(fd, bytes, n, 1000);
  for (int waited = 0; !drained(fd) && waited < 1000; waited += 5) poll(nullptr, 0, 5);
  int dtr = TIOCM_DTR;
  ioctl(fd, TIOCMBIC, &dtr);
}

// Once only: a signal that comes while close() hangs up finds nothing left.
void hang_up_taken(Taken& t) {
  const sig_atomic_t n = t.hang_up_len;
  t.hang_up_len = 0;
  if (n > 0) hang_up_call(t.fd, t.hang_up, static_cast<size_t>(n));
}

uint8_t lcr_of(const termios& t) {
  uint8_t lcr = 0;
  switch (t.c_cflag & CSIZE) {
    case CS5: lcr = 0; break;
    case CS6: lcr = 1; break;
    case CS7: lcr = 2; break;
    default: lcr = 3; break;
  }
  if (t.c_cflag & CSTOPB) lcr |= 0x04;
  if (t.c_cflag & PARENB) {
    lcr |= 0x08;
    if (!(t.c_cflag & PARODD)) lcr |= 0x10;
    if (t.c_cflag & CMSPAR) lcr |= 0x20;
  }
  return lcr;
}

}  // namespace

speed_t speed_for_divisor(uint16_t divisor) {
  if (divisor == 0) return B0;
  const double baud = static_cast<double>(kUartClock) / divisor;
  const SpeedEntry* best = &kSpeeds[0];
  for (const SpeedEntry& e : kSpeeds) {
    // Nearest by ratio, so 110 baud is B110 and not B75.
    const double r = baud > e.baud ? baud / e.baud : e.baud / baud;
    const double rb = baud > best->baud ? baud / best->baud : best->baud / baud;
    if (r < rb) best = &e;
  }
  return best->speed;
}

uint16_t divisor_for_speed(speed_t speed) {
  for (const SpeedEntry& e : kSpeeds)
    if (e.speed == speed) return static_cast<uint16_t>((kUartClock + e.baud / 2) / e.baud);
  return 0;
}

std::string serial_device_path(int port, const char* variable_value) {
  if (variable_value) return variable_value;
  return "/dev/ttyS" + std::to_string(port);
}

bool HostSerialLine::present() {
  struct stat st;
  return !path_.empty() && stat(path_.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
         access(path_.c_str(), R_OK | W_OK) == 0;
}

bool HostSerialLine::open(SerialFormat* format) {
  if (fd_ >= 0) close();
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // One program on a modem at a time: a second dialer would mix its
  // commands into the first one's.
  termios t;
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || tcgetattr(fd, &t) != 0) {
    ::close(fd);
    return false;
  }
  found_ = t;
  // Raw bytes both ways, in the character format the device has, and the
  // carrier line does not end the session: the BIOS looks at DSR and CTS only.
  cfmakeraw(&t);
  constexpr tcflag_t kFormat = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
  t.c_cflag = (t.c_cflag & ~kFormat) | (found_.c_cflag & kFormat) | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    ::close(fd);
    return false;
  }
  tcgetattr(fd, &t);
  fd_ = fd;
  current_ = t;
  for (int i = 0; i < static_cast<int>(std::size(g_taken)); ++i)
    if (g_taken[i].fd < 0) {
      g_taken[i].found = found_;
      g_taken[i].fd = fd;
      slot_ = i;
      break;
    }
  format->divisor = divisor_for_speed(cfgetospeed(&t));
  format->lcr = lcr_of(t);
  int bits = 0;
  format->mcr = ioctl(fd, TIOCMGET, &bits) == 0
                    ? static_cast<uint8_t>((bits & TIOCM_DTR ? uart::kMcrDtr : 0) | (bits & TIOCM_RTS ? uart::kMcrRts : 0))
                    : uart::kMcrDtr | uart::kMcrRts;
  return true;
}

void HostSerialLine::set_format(const SerialFormat& format) {
  if (fd_ < 0) return;
  termios t = current_;
  if (const speed_t s = speed_for_divisor(format.divisor); s != B0) {
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
  }
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[format.lcr & 3];
  if (format.lcr & 0x04) t.c_cflag |= CSTOPB;
  if (format.lcr & 0x08) {
    t.c_cflag |= PARENB;
    if (!(format.lcr & 0x10)) t.c_cflag |= PARODD;
    if (format.lcr & 0x20) t.c_cflag |= CMSPAR;
  }
  if (std::memcmp(&t, &current_, sizeof t) == 0) return;
  // A device that cannot take a setting keeps its last one.
  if (tcsetattr(fd_, TCSANOW, &t) == 0) tcgetattr(fd_, &current_);
}

void HostSerialLine::set_modem_control(uint8_t mcr) {
  if (fd_ < 0) return;
  int on = 0, off = 0;
  (mcr & uart::kMcrDtr ? on : off) |= TIOCM_DTR;
  (mcr & uart::kMcrRts ? on : off) |= TIOCM_RTS;
  // A pseudo-terminal has no such lines; the calls fail and change nothing.
  ioctl(fd_, TIOCMBIS, &on);
  ioctl(fd_, TIOCMBIC, &off);
}

uint8_t HostSerialLine::modem_status() {
  if (fd_ < 0) return 0;
  int bits = 0;
  // Without modem lines (a pseudo-terminal) the other end is always there.
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return uart::kMsrCts | uart::kMsrDsr | uart::kMsrDcd;
  uint8_t s = 0;
  if (bits & TIOCM_CTS) s |= uart::kMsrCts;
  if (bits & TIOCM_DSR) s |= uart::kMsrDsr;
  if (bits & TIOCM_RI) s |= uart::kMsrRi;
  if (bits & TIOCM_CD) s |= uart::kMsrDcd;
  return s;
}

bool HostSerialLine::wait_for(short events, int timeout_ms) {
  pollfd p{fd_, events, 0};
  return poll(&p, 1, timeout_ms) > 0 && (p.revents & events);
}

bool HostSerialLine::send(uint8_t byte, int timeout_ms) {
  if (fd_ < 0) return false;
  const int64_t deadline = now_ms() + timeout_ms;
  constexpr uint8_t kHandshake = uart::kMsrCts | uart::kMsrDsr;
  for (;;) {
    if ((modem_status() & kHandshake) == kHandshake) {
      const ssize_t n = write(fd_, &byte, 1);
      if (n == 1) return true;
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    }
    const int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    // The handshake lines are polled; room for the byte is waited for.
    if ((modem_status() & kHandshake) == kHandshake)
      wait_for(POLLOUT, static_cast<int>(left < 10 ? left : 10));
    else
      usleep(static_cast<useconds_t>((left < 10 ? left : 10) * 1000));
  }
}

bool HostSerialLine::room() { return fd_ >= 0 && wait_for(POLLOUT, 0); }

bool HostSerialLine::output_empty() { return fd_ < 0 || drained(fd_); }

void HostSerialLine::set_hang_up(const char* bytes) {
  if (slot_ < 0) return;
  Taken& t = g_taken[slot_];
  t.hang_up_len = 0;
  size_t n = 0;
  for (; bytes && bytes[n] && n < sizeof t.hang_up; ++n) t.hang_up[n] = bytes[n];
  t.hang_up_len = static_cast<sig_atomic_t>(n);
}

bool HostSerialLine::receive(uint8_t* byte, int timeout_ms) {
  if (fd_ < 0) return false;
  if (read(fd_, byte, 1) == 1) return true;
  return timeout_ms > 0 && wait_for(POLLIN, timeout_ms) && read(fd_, byte, 1) == 1;
}

bool HostSerialLine::readable() { return fd_ >= 0 && wait_for(POLLIN, 0); }

void HostSerialLine::close() {
  if (fd_ < 0) return;
  if (slot_ >= 0) hang_up_taken(g_taken[slot_]);
  // What is still queued leaves at the program's settings before the
  // device gets its own back.
  for (const int64_t until = now_ms() + 1000; !output_empty() && now_ms() < until;) usleep(2000);
  // Answers the program did not read were for it alone.
  tcflush(fd_, TCIFLUSH);
  tcsetattr(fd_, TCSANOW, &found_);
  if (slot_ >= 0) g_taken[slot_].fd = -1;
  slot_ = -1;
  ::close(fd_);
  fd_ = -1;
}

void serial_put_back_at_signal() {
  for (Taken& t : g_taken) {
    if (t.fd < 0) continue;
    hang_up_taken(t);
    tcsetattr(t.fd, TCSANOW, &t.found);
  }
}

HostSerialPorts::HostSerialPorts()
    : lines_{HostSerialLine(serial_device_path(0, std::getenv("TAVELLO_COM1"))),
             HostSerialLine(serial_device_path(1, std::getenv("TAVELLO_COM2"))),
             HostSerialLine(serial_device_path(2, std::getenv("TAVELLO_COM3")))} {}

}  // namespace tav::host
