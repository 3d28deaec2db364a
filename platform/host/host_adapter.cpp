// Terminal adapter: the link between the emulated PC and /dev/tty.
#include "platform/host/host_adapter.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace tav::host {

namespace {

bool write_all(int fd, const char* s, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, s, n);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    s += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Anything but blanks in the power-on attribute counts as the program
// having drawn.
bool video_touched() {
  const uint8_t* cells = tav::video_cells();
  for (int i = 0; i < tav::kScreenCols * tav::kScreenRows; ++i)
    if (cells[i * 2] != ' ' || cells[i * 2 + 1] != 0x07) return true;
  return false;
}

}  // namespace

HostAdapter::HostAdapter() {
  have_term_ = term_.open();
  int kd_mode = 0;
  console_tones_ = have_term_ && ioctl(term_.fd(), KDGETMODE, &kd_mode) == 0;
  if (const char* d = std::getenv("ESCDELAY")) {
    const int v = std::atoi(d);
    if (v > 0 && v < 2000) esc_delay_ms_ = v;
  }
}

HostAdapter::~HostAdapter() {
  if (full_) term_.leave();
}

bool HostAdapter::monochrome() const { return !have_term_ || term_.depth() == ColorDepth::Mono; }

void HostAdapter::take_screen() {
  if (full_) return;
  if (!have_term_) {
    static const char msg[] = "tavello: no terminal (/dev/tty) to draw on\n";
    write_all(2, msg, sizeof msg - 1);
    throw MachineStop{true, 1};
  }
  term_.enter();
  full_ = true;
  shown_ = false;
  mouse_mode_ = -1;
}

void HostAdapter::follow_mouse_mask() {
  const MouseState m = mouse_state();
  // Movement in the routine's mask needs any-motion tracking; otherwise
  // presses and releases are enough.
  const int mode = !machine_config().mouse ? 0 : (m.routine && (m.event_mask & 1)) ? 2 : 1;
  if (mode != mouse_mode_) {
    term_.set_mouse(mode);
    mouse_mode_ = mode;
  }
}

void HostAdapter::present_if_changed() {
  if (!full_) {
    if (!video_touched()) return;
    take_screen();
  }
  follow_mouse_mask();
  ScreenImage img{};
  std::memcpy(img.cells, video_cells(), sizeof img.cells);
  const CursorInfo c = bios_get_cursor(0);
  img.cursor_col = c.col;
  img.cursor_row = c.row;
  img.cursor_visible = !(c.start & 0x20) && c.start <= c.end;
  img.cursor_block = c.start == 0;
  img.blink = video_blink();
  img.mono = video_is_mono();
  if (shown_ && std::memcmp(&img, &last_, sizeof img) == 0) return;
  term_.present(img);
  last_ = img;
  shown_ = true;
}

void HostAdapter::move_pending_keys() {
  while (!pending_keys_.empty() && bios_push_key(pending_keys_.front())) pending_keys_.pop_front();
}

void HostAdapter::deliver(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Key) {
      pending_keys_.push_back(e.key);
    } else if (e.kind == InputEvent::Mouse) {
      mouse_report(e.mouse.col, e.mouse.row, e.mouse.buttons);
    }
  }
  move_pending_keys();
}

void HostAdapter::read_input(int timeout_ms) {
  if (!have_term_ || !full_) {
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return;
  }
  pollfd fds[2] = {{term_.fd(), POLLIN, 0}, {term_.wake_fd(), POLLIN, 0}};
  const int n = poll(fds, 2, timeout_ms);
  std::vector<InputEvent> events;
  if (n > 0 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (::read(term_.wake_fd(), drain, sizeof drain) > 0) {
    }
  }
  if (Terminal::winch_flag) {
    Terminal::winch_flag = 0;
    term_.handle_resize();
  }
  if (n > 0 && (fds[0].revents & POLLIN)) {
    uint8_t buf[512];
    const ssize_t r = ::read(term_.fd(), buf, sizeof buf);
    if (r > 0) parser_.feed(buf, static_cast<size_t>(r), events);
  } else if (n == 0 && parser_.pending()) {
    parser_.flush(events);
  }
  deliver(events);
}

int HostAdapter::ms_to_next_second() const {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int>(1000 - tv.tv_usec / 1000);
}

void HostAdapter::pump(bool idle) {
  move_pending_keys();
  present_if_changed();
  if (!idle) {
    read_input(0);
    return;
  }
  if (bios_keys_buffered() > 0) return;
  int timeout = ms_to_next_second();
  if (parser_.pending() && esc_delay_ms_ < timeout) timeout = esc_delay_ms_;
  read_input(timeout);
  present_if_changed();
}

void HostAdapter::now(DosDateTime* t) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  const time_t secs = tv.tv_sec;
  tm lt;
  localtime_r(&secs, &lt);
  t->year = static_cast<uint16_t>(lt.tm_year + 1900);
  t->month = static_cast<uint8_t>(lt.tm_mon + 1);
  t->day = static_cast<uint8_t>(lt.tm_mday);
  t->day_of_week = static_cast<uint8_t>(lt.tm_wday);
  t->hour = static_cast<uint8_t>(lt.tm_hour);
  t->minute = static_cast<uint8_t>(lt.tm_min);
  t->second = static_cast<uint8_t>(lt.tm_sec);
  t->hundredths = static_cast<uint8_t>(tv.tv_usec / 10000);
}

int64_t HostAdapter::seconds() { return static_cast<int64_t>(::time(nullptr)); }

void HostAdapter::speaker(unsigned freq) {
  if (console_tones_) {
    // The console's own speaker plays the tones. A program's sweep has no
    // delays of its own, so each tone is held briefly to be heard at all.
    ioctl(term_.fd(), KIOCSOUND, freq ? 1193180 / freq : 0);
    if (freq) usleep(150);
    return;
  }
  // One tone episode, however many frequencies it runs through, is one bell.
  if (freq && !tone_on_ && have_term_) write_all(term_.fd(), "\a", 1);
  tone_on_ = freq != 0;
}

bool HostAdapter::console_write(const char* s, size_t n) {
  if (full_) return false;
  write_all(1, s, n);
  return true;
}

void HostAdapter::program_end() {
  if (full_) {
    term_.leave();
    full_ = false;
  }
}

}  // namespace tav::host
