// Terminal adapter: the link between the emulated PC and /dev/tty.
#include "platform/host/host_adapter.h"

#include <linux/kd.h>
#include <poll.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dos.h"
#include "platform/dos_memory.h"
#include "platform/dosfs.h"
#include "platform/host/fd_write.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace tav::host {

namespace {

int64_t clock_ms(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The steady timer: monotonic, counted from a start chosen so that its
// seconds begin with those of the time of day. Waits that count its
// seconds (a box that closes after three) and the clock then wake the
// idle program together, once a second, until the time of day is set.
int64_t steady_ms() {
  static const int64_t offset = [] {
    const int64_t wall = clock_ms(CLOCK_REALTIME) % 1000, mono = clock_ms(CLOCK_MONOTONIC) % 1000;
    return (wall - mono + 1000) % 1000;
  }();
  return clock_ms(CLOCK_MONOTONIC) + offset;
}

// Read on every service call the programs make: the coarse clock costs
// no system call and is fine enough for a frame's time.
int64_t coarse_ms() { return clock_ms(CLOCK_MONOTONIC_COARSE); }

// Work that goes on longer than this since the last wait or frame shows
// what it has drawn at this pace; quicker work shows at its next wait.
constexpr int64_t kFrameMs = 30;

// Anything but blanks in the power-on attribute counts as the program
// having drawn.
bool video_touched() {
  const uint8_t* cells = tav::video_cells();
  for (int i = 0; i < tav::kScreenCols * tav::kScreenRows; ++i)
    if (cells[i * 2] != ' ' || cells[i * 2 + 1] != 0x07) return true;
  return false;
}

constexpr uint16_t kCtrlO = 0x180F;

// The locale's character set, when it is one of 8 bits: the character of
// each byte from 80h (0 where it has none). False for UTF-8. The process's
// own locale is left as it is: the programs keep the C library's.
bool locale_eight_bit(char32_t (*table)[128]) {
  // The locale's name mostly tells already, without loading the locale:
  // none, C and POSIX are the C locale; a name with UTF-8 in it is UTF-8.
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  if (!name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return false;
  std::string lower;
  for (const char* p = name; *p; ++p)
    if (*p != '-') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  if (lower.find(".utf8") != std::string::npos) return false;
  const locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return false;
  const locale_t before = uselocale(loc);
  const char* set = nl_langinfo(CODESET);
  const bool utf8 = std::strcmp(set, "UTF-8") == 0 || MB_CUR_MAX > 1;
  // The C locale's "ANSI_X3.4-1968" says nothing of the terminal: UTF-8 is likelier.
  const bool ascii = std::strcmp(set, "ANSI_X3.4-1968") == 0;
  if (!utf8 && !ascii)
    for (int b = 0x80; b < 0x100; ++b) {
      const char c = static_cast<char>(b);
      wchar_t w = 0;
      mbstate_t st{};
      (*table)[b - 0x80] = mbrtowc(&w, &c, 1, &st) == 1 ? static_cast<char32_t>(w) : 0;
    }
  uselocale(before);
  freelocale(loc);
  return !utf8 && !ascii;
}

}  // namespace

HostAdapter::HostAdapter() {
  have_term_ = term_.open();
  eight_bit_on_ = locale_eight_bit(&eight_bit_);
  if (eight_bit_on_) {
    parser_.set_eight_bit(&eight_bit_);
    term_.set_eight_bit(&eight_bit_);
  }
  if (const char* d = std::getenv("ESCDELAY")) {
    const int v = std::atoi(d);
    if (v > 0 && v < 2000) esc_delay_ms_ = v;
  }
}

HostAdapter::~HostAdapter() {
  if (full_) term_.leave();
  if (raw_only_) term_.raw_keys(false);
}

bool HostAdapter::monochrome() const { return !have_term_ || term_.depth() == ColorDepth::Mono; }

void HostAdapter::take_screen() {
  if (full_) return;
  if (!have_term_) {
    static const char msg[] = "tavello: no terminal (/dev/tty) to draw on\n";
    write_fully(2, msg, sizeof msg - 1, -1);
    throw MachineStop{true, 1};
  }
  mouse_mode_ = wanted_mouse_mode();
  term_.enter(mouse_mode_);
  full_ = true;
  raw_only_ = false;
  have_snapshot_ = false;
  shown_ = false;
}

int HostAdapter::wanted_mouse_mode() const {
  const MouseState m = mouse_state();
  // Only a program that has handed the driver an event routine reads the
  // mouse (the installer and the dialer never do): for the others the
  // terminal keeps its mouse, for selecting text. Movement in the
  // routine's mask needs any-motion tracking; otherwise presses and
  // releases are enough.
  if (!machine_config().mouse || !m.routine || m.event_mask == 0) return 0;
  return (m.event_mask & 1) ? 2 : 1;
}

void HostAdapter::follow_mouse_mask() {
  const int mode = wanted_mouse_mode();
  if (mode != mouse_mode_) {
    term_.set_mouse(mode);
    mouse_mode_ = mode;
  }
}

void HostAdapter::present_if_changed() {
  if (peeking_) return;   // until the key that ends the look at the terminal's screen
  if (!full_) {
    if (have_snapshot_) {
      if (std::memcmp(snapshot_.data(), video_cells(), snapshot_.size()) == 0) return;
    } else if (!video_touched()) {
      return;
    }
    take_screen();
  }
  follow_mouse_mask();
  ScreenImage img{};
  std::memcpy(img.cells, video_cells(), sizeof img.cells);
  const CursorInfo c = bios_get_cursor(0);
  img.cursor_col = c.col;
  img.cursor_row = c.row;
  img.cursor_visible = !(c.start & 0x20) && c.start <= c.end;
  img.cursor_block = c.end - c.start >= 4;   // taller than half the cell
  if (const uint16_t f = video_focus(); f != kNoFocus) {
    img.focus_row = f >> 8;
    img.focus_col = f & 0xFF;
  }
  img.blink = video_blink();
  img.mono = video_is_mono();
  if (shown_ && std::memcmp(&img, &last_, sizeof img) == 0) return;
  term_.present(img);
  last_ = img;
  shown_ = true;
}

void HostAdapter::at_work(bool blocks) {
  // Without a terminal the first frame ends the program, which is for a
  // wait to do, not for the middle of a service.
  if (!have_term_) return;
  const int64_t now = coarse_ms();
  if (!blocks && now - work_since_ms_ < kFrameMs) return;
  work_since_ms_ = now;
  present_if_changed();
}

void HostAdapter::move_pending_keys() {
  while (!pending_keys_.empty() && bios_push_key(pending_keys_.front())) pending_keys_.pop_front();
}

void HostAdapter::bell() {
  if (have_term_) write_fully(term_.fd(), "\a", 1, -1);
}

void HostAdapter::deliver(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    const bool press = e.kind == InputEvent::Key ||
                       (e.kind == InputEvent::Mouse && e.mouse.kind == MouseReport::Press);
    if (peeking_) {
      // The terminal's own screen is showing: the next key or click brings the menu back.
      if (press) {
        peeking_ = false;
        take_screen();
      }
      continue;
    }
    if (full_ && term_.too_small() && (press || e.kind == InputEvent::Refused)) {
      // Nothing may act on a screen the user cannot see.
      bell();
      continue;
    }
    if (e.kind == InputEvent::Key && e.key == kCtrlO && full_ && have_term_) {
      // The terminal's own screen, with the last program's output on it.
      term_.leave();
      term_.raw_keys(true);
      full_ = false;
      peeking_ = true;
      continue;
    }
    if (e.kind == InputEvent::Key) {
      pending_keys_.push_back(e.key);
    } else if (e.kind == InputEvent::Refused) {
      bell();
    } else if (e.kind == InputEvent::Mouse) {
      // Terminal cells to screen cells: on a larger terminal the screen is
      // centred. A press or a wheel in the margin is on nothing (its button
      // stays up for the driver until it is let go); a motion or a release
      // there is at the nearest edge, where the pointer stops.
      MouseReport r = e.mouse;
      r.col -= term_.origin_col();
      r.row -= term_.origin_row();
      const bool outside = r.col < 0 || r.row < 0 || r.col >= kScreenCols || r.row >= kScreenRows;
      margin_buttons_ &= r.buttons;
      if (outside && r.kind == MouseReport::Press) margin_buttons_ |= static_cast<uint8_t>(1 << r.button);
      r.buttons &= static_cast<uint8_t>(~margin_buttons_);
      if (outside && (r.kind == MouseReport::Press || r.kind == MouseReport::WheelUp ||
                      r.kind == MouseReport::WheelDown))
        continue;
      r.col = std::clamp(r.col, 0, kScreenCols - 1);
      r.row = std::clamp(r.row, 0, kScreenRows - 1);
      pending_mouse_.push_back(r);
    }
  }
  move_pending_keys();
}

// The driver's event routine keeps one event, as on a PC, and a program
// reads it when it next waits. A terminal delivers a fast double click in
// one read, so the reports are handed over in idle passes: motions and
// releases as they come, a press only as the last report of its pass, and
// never right behind a release, which ends a button's press loop first.
bool HostAdapter::move_pending_mouse() {
  bool moved = false, released = false;
  while (!pending_mouse_.empty()) {
    const MouseReport r = pending_mouse_.front();
    const bool press = r.kind == MouseReport::Press;
    if (press && released) break;
    pending_mouse_.pop_front();
    const MouseState m = mouse_state();
    if (press && (m.x != r.col * 8 || m.y != r.row * 8)) {
      // A press reported without the motion before it (a terminal that
      // reports presses only, a tap): the pointer moves there first, as
      // a hand would move it.
      mouse_report(r.col, r.row, m.buttons);
    }
    mouse_report(r.col, r.row, r.buttons);
    moved = true;
    if (press) break;
    released = released || r.kind == MouseReport::Release;
  }
  return moved;
}

void HostAdapter::read_input(int timeout_ms) {
  if (!have_term_ || (!full_ && !raw_only_ && !peeking_)) {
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
    if (r > 0) {
      parser_.feed(buf, static_cast<size_t>(r), events);
      if (parser_.pending()) held_since_ms_ = steady_ms();
    }
    // End of file on a terminal is its hangup.
    else if (r == 0 || (errno != EINTR && errno != EAGAIN)) hang_up();
  } else if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    hang_up();
  } else if (n == 0 && parser_.pending() && esc_wait_left() == 0) {
    // Only once ESCDELAY has passed since the last byte: the program's
    // quick looks at the keyboard between waits must not cut a sequence
    // whose rest is still on its way.
    parser_.flush(events);
  }
  deliver(events);
}

int HostAdapter::esc_wait_left() const {
  const int64_t left = held_since_ms_ + esc_delay_ms_ - steady_ms();
  return left > 0 ? static_cast<int>(left) : 0;
}

int HostAdapter::ms_to_next_second() const {
  // The next second of the time of day (the clock shown) or of the steady
  // timer (what the programs' waits count), whichever comes first; two
  // that begin within a few milliseconds of each other are one wait, to
  // just past both.
  constexpr int kTogether = 3;
  timeval tv;
  gettimeofday(&tv, nullptr);
  const int wall = static_cast<int>(1000 - tv.tv_usec / 1000);
  const int steady = static_cast<int>(1000 - steady_ms() % 1000);
  if (std::abs(wall - steady) <= kTogether) return std::max(wall, steady) + 1;
  return std::min(wall, steady);
}

void HostAdapter::end_if_asked() {
  int sig = hung_up_ ? SIGHUP : Terminal::pending_end();
  if (sig == 0) {
    // Back from a started program with nothing pending: signals act at once again.
    Terminal::defer_end(false);
    return;
  }
  end_signal_ = sig;
  // Nothing is saved and nothing more is asked: the program is unwound
  // here, after a started program's swap space has been given back.
  throw MachineStop{false, 128 + sig};
}

void HostAdapter::hang_up() {
  hung_up_ = true;
  // A program started from the menu that is still about (gone to the
  // background, or ignoring the terminal) loses its terminal too.
  if (last_child_ > 0 && kill(-last_child_, 0) == 0) kill(-last_child_, SIGHUP);
}

void HostAdapter::pump(bool idle) {
  end_if_asked();
  move_pending_keys();
  present_if_changed();
  work_since_ms_ = coarse_ms();
  if (!idle) {
    read_input(0);
    end_if_asked();
    return;
  }
  // Held mouse reports reach the driver first, with no wait behind them.
  if (move_pending_mouse() || bios_keys_buffered() > 0) return;
  int timeout = ms_to_next_second();
  if (parser_.pending()) timeout = std::min(timeout, esc_wait_left());
  read_input(timeout);
  move_pending_mouse();
  end_if_asked();
  present_if_changed();
  work_since_ms_ = coarse_ms();
}

void HostAdapter::now(DosDateTime* t) {
  at_work(false);   // a program that watches the clock may be waiting on it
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

int64_t HostAdapter::monotonic_ms() {
  at_work(false);
  return steady_ms();
}

void HostAdapter::speaker(unsigned freq) {
  if (console_tones_ < 0) {
    // Asked when first needed: most programs never sound a tone.
    int kd_mode = 0;
    console_tones_ = have_term_ && ioctl(term_.fd(), KDGETMODE, &kd_mode) == 0;
  }
  if (console_tones_) {
    at_work(false);   // a sweep of tones takes a while here
    // The console's own speaker plays the tones. A program's sweep has no
    // delays of its own, so each tone is held briefly to be heard at all.
    ioctl(term_.fd(), KIOCSOUND, freq ? 1193180 / freq : 0);
    if (freq) usleep(150);
    return;
  }
  // One tone episode, however many frequencies it runs through, is one bell.
  if (freq && !tone_on_ && have_term_) write_fully(term_.fd(), "\a", 1, -1);
  tone_on_ = freq != 0;
}

bool HostAdapter::console_write(const char* s, size_t n) {
  if (full_) return false;
  write_fully(1, s, n, -1);
  return true;
}

void HostAdapter::flush_input() {
  // Keys beyond the BIOS buffer's fifteen, and the bytes still in the
  // terminal's queue, were typed before the flush as much as the others.
  pending_keys_.clear();
  if (have_term_) {
    tcflush(term_.fd(), TCIFLUSH);
    std::vector<InputEvent> dropped;
    if (parser_.pending()) parser_.flush(dropped);
  }
}

void HostAdapter::program_end() {
  if (peeking_) {
    term_.raw_keys(false);
    peeking_ = false;
  }
  if (full_) {
    term_.leave();
    full_ = false;
  }
  if (raw_only_) {
    term_.raw_keys(false);
    raw_only_ = false;
  }
}

namespace {

// Whether the program is COMSPEC's file. The DOS name's host file is
// looked up once per COMSPEC value: a lookup reads its directory again.
bool is_interpreter(const std::string& program_host, const char* comspec) {
  static std::string last;
  static struct stat shell {};
  static bool found = false;
  if (!comspec) return false;
  if (last != comspec) {
    last = comspec;
    std::string host;
    found = dos_host_path(comspec, &host) == 0 && stat(host.c_str(), &shell) == 0;
  }
  struct stat st;
  return found && stat(program_host.c_str(), &st) == 0 && st.st_dev == shell.st_dev && st.st_ino == shell.st_ino;
}

const char* env_value(const std::vector<std::string>& env, const char* name) {
  const size_t n = std::strlen(name);
  for (const std::string& e : env)
    if (e.size() > n && e[n] == '=' && e.compare(0, n, name) == 0) return e.c_str() + n + 1;
  return nullptr;
}

int dos_error_of_errno(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR:
    case ELOOP: return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case ETXTBSY: return kErrAccessDenied;
    case ENOMEM: return kErrNoMemory;
    case E2BIG: return kErrBadEnvironment;
    default: return kErrBadFormat;
  }
}

// Calls tcsetpgrp from a background group without being stopped for it.
void foreground(int fd, pid_t pgrp) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(fd, pgrp);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

bool HostAdapter::wait_child(pid_t pid, int tty, int* status) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  timespec deadline{};
  bool ending = false;
  for (;;) {
    const pid_t w = waitpid(pid, status, WUNTRACED | WNOHANG);
    if (w == pid && WIFSTOPPED(*status)) {
      // DOS has no job control: a stopped child is given the terminal and
      // continued, so the menu never waits on a program nobody can reach.
      if (tty >= 0) foreground(tty, pid);
      kill(-pid, SIGCONT);
      kill(pid, SIGCONT);
      continue;
    }
    if (w == pid || (w < 0 && errno != EINTR)) break;
    if (!ending && (Terminal::pending_end() || hung_up_)) {
      // The signal has gone on to the child (a hangup is sent here); it
      // gets a short while to end before the menu ends without it.
      if (hung_up_ && last_child_ > 0) kill(-last_child_, SIGHUP);
      ending = true;
      clock_gettime(CLOCK_MONOTONIC, &deadline);
      deadline.tv_sec += 2;
    }
    int timeout = pidfd >= 0 ? -1 : 100;
    if (ending) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long left = (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1000000;
      if (left <= 0) {
        if (pidfd >= 0) ::close(pidfd);
        return false;
      }
      if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
    }
    // The child's end, a signal for the menu (through the wake pipe) or the
    // terminal hanging up (reported whatever events are asked for).
    pollfd fds[3] = {{pidfd, POLLIN, 0}, {have_term_ ? term_.wake_fd() : -1, POLLIN, 0}, {tty, 0, 0}};
    if (poll(fds, 3, timeout) > 0) {
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(fds[1].fd, drain, sizeof drain) > 0) {
        }
      }
      if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) hung_up_ = true;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return true;
}

int HostAdapter::exec_probe(const ExecChild& child, uint16_t* image_paragraphs) {
  // Found out before the screen is given away, so a refusal leaves the menu as it is.
  if (const int err = probe_program(child.host_path, &sh_script_)) return err;
  // The child is a process of its own; DOS only keeps its PSP.
  *image_paragraphs = 0;
  return 0;
}

void HostAdapter::hand_over() {
  if (!have_term_) return;
  // Clicks meant for the menu do not reach it after the program.
  pending_mouse_.clear();
  if (full_) {
    // The alternate screen is left at once: a last frame there would never
    // be seen, so none is drawn.
    term_.leave();
    full_ = false;
    // DOS shows a started program a cleared screen.
    write_fully(term_.fd(), "\x1b[H\x1b[2J", 7, -1);
  } else if (raw_only_ || peeking_) {
    term_.raw_keys(false);
    raw_only_ = peeking_ = false;
  }
  mouse_mode_ = -1;
}

void HostAdapter::take_back() {
  if (!have_term_) return;
  foreground(term_.fd(), getpgrp());
  term_.raw_keys(true);
  raw_only_ = true;
  const uint8_t* cells = video_cells();
  snapshot_.assign(cells, cells + kScreenCols * kScreenRows * 2);
  have_snapshot_ = true;
  work_since_ms_ = coarse_ms();
}

int HostAdapter::exec_run(const ExecChild& child, ExecEnd* end) {
  const std::vector<std::string> dos_env = dos_env_block_strings(child.env_seg);
  const char* comspec = env_value(dos_env, "COMSPEC");
  if (!comspec) comspec = dos_getenv("COMSPEC");
  const bool interpreter = is_interpreter(child.host_path, comspec);
  const std::vector<std::string> args =
      host_command_line(child.host_path, host_text(child.tail, eight_bit_on_ ? eight_bit_ : nullptr), interpreter);
  std::vector<std::string> given = dos_env;
  given.insert(given.end(), child.env_left_out.begin(), child.env_left_out.end());
  std::vector<std::string> envs = host_environment_from(given, forms_);
  std::string cwd, dir;
  dos_getcwd(0, &dir);
  const std::string dos_cwd = std::string(1, static_cast<char>('A' + dos_current_drive())) + ":\\" + dir;
  if (dos_host_path(dos_cwd.c_str(), &cwd) != 0) cwd.clear();
  if (!cwd.empty()) cwd = child_working_dir(cwd, std::getenv("PATH"), std::getenv("HOME"));
  // An interactive shell shows the prompt's first line once as it starts,
  // whatever its start-up files make of PS1; the rest is offered as PS1.
  std::string banner;
  const char* prompt = env_value(dos_env, "PROMPT");
  if (interpreter && args.size() == 1 && prompt) {
    const PromptParts parts = split_prompt(prompt, cwd.empty() ? "/" : cwd, prompt_style(child.host_path));
    banner = parts.banner;
    if (!parts.ps1.empty() && !env_value(envs, "PS1")) envs.push_back("PS1=" + parts.ps1);
  }

  std::vector<char*> argv, envp;
  std::vector<std::string> store = args;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  // For a script without a #! line, which the kernel will not start.
  static char sh_path[] = "/bin/sh";
  const bool sh_script = sh_script_;
  std::vector<char*> sh_argv{sh_path};
  sh_argv.insert(sh_argv.end(), argv.begin(), argv.end());

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return kErrNoMemory;
  hand_over();
  const int tty = have_term_ ? term_.fd() : -1;
  // From here until the program next waits for input, SIGTERM and SIGHUP
  // are the child's first; the menu ends after it.
  Terminal::defer_end(true);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(report[0]);
    if (tty >= 0) {
      setpgid(0, 0);
      foreground(tty, getpid());
    }
    Terminal::child_signals();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
    }
    if (!banner.empty()) write_fully(tty >= 0 ? tty : 1, banner.data(), banner.size(), -1);
    execve(argv[0], argv.data(), envp.data());
    if (errno == ENOEXEC && sh_script) execve(sh_argv[0], sh_argv.data(), envp.data());
    const int e = errno;
    const ssize_t ignored = ::write(report[1], &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    take_back();
    return kErrNoMemory;
  }
  if (tty >= 0) {
    setpgid(pid, pid);   // either of us may come first
    foreground(tty, pid);
  }
  // Without a terminal the child stays in our group: a signal for it is
  // one for its pid alone then.
  last_child_ = tty >= 0 ? pid : 0;
  Terminal::set_child_group(tty >= 0 ? pid : 0);
  int exec_errno = 0;
  ssize_t got;
  do got = ::read(report[0], &exec_errno, sizeof exec_errno);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  const bool ended = wait_child(pid, tty, &status);
  take_back();
  if (got == static_cast<ssize_t>(sizeof exec_errno)) return dos_error_of_errno(exec_errno);
  if (!ended) {
    // Still running after the menu was told to end: it counts as ended by that signal.
    *end = {kEndCriticalError, static_cast<uint8_t>(hung_up_ ? SIGHUP : Terminal::pending_end())};
  } else if (WIFEXITED(status)) {
    *end = {kEndNormal, static_cast<uint8_t>(WEXITSTATUS(status))};
  } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) {
    *end = {kEndCtrlC, 0};
  } else {
    *end = {kEndCriticalError, static_cast<uint8_t>(WIFSIGNALED(status) ? WTERMSIG(status) : 0)};
  }
  return 0;
}

}  // namespace tav::host
