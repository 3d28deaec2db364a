// The terminal session: capabilities, raw mode and the alternate screen,
// frames and the enlarge request, and the handlers that give the terminal
// back however the process ends or stops.
#include "platform/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/fd_write.h"
#include "platform/host/host_serial.h"
#include "platform/host/terminfo.h"

namespace tav::host {

volatile sig_atomic_t Terminal::winch_flag = 0;

namespace {

// What the signal handlers need, prepared outside them.
struct Session {
  int fd = -1;
  int wake_write = -1;
  termios saved{}, raw{};
  char restore[256] = {};
  size_t restore_len = 0;
  char reenter[256] = {};
  size_t reenter_len = 0;
  char keys_back[32] = {};   // the keypad's local mode: for a started program's leftovers
  size_t keys_back_len = 0;
};
Session g_session;
volatile sig_atomic_t g_active = 0;  // the terminal is in our modes
volatile sig_atomic_t g_resume = 0;  // stopped from our modes: take them again on SIGCONT
volatile sig_atomic_t g_raw_only = 0;  // raw keys on the normal screen, after a started program
volatile sig_atomic_t g_resume_raw = 0;  // stopped from raw keys: take them again on SIGCONT

// Every signal whose default ends the process (the real-time ones are
// added at run time): the terminal is put back first.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGSEGV,   SIGBUS,  SIGFPE,
                               SIGILL,  SIGABRT, SIGTRAP, SIGSYS,  SIGUSR1,   SIGUSR2, SIGALRM,
                               SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT};
// A file too large or a pipe without a reader is a write error for the
// program to report, not an end.
constexpr int kWriteErrorSignals[] = {SIGXFSZ, SIGPIPE};
// SIGCHLD only wakes the wait for a started program: a stop of it is
// reported by no descriptor.
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT, SIGCHLD};

// While a started program runs, SIGTERM and SIGHUP go on to its process
// group; the menu ends once it has come back and its swap space is freed.
volatile sig_atomic_t g_defer = 0;
volatile sig_atomic_t g_child_group = 0;
volatile sig_atomic_t g_pending_end = 0;

template <typename F>
void for_each_handled(F f) {
  for (int sig : kEndSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
  for (int sig : kWriteErrorSignals) f(sig);
  for (int sig : kOtherSignals) f(sig);
}

bool ends_process(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return true;
  for (int s : kEndSignals)
    if (s == sig) return true;
  return false;
}

struct sigaction g_old[NSIG];
bool g_installed[NSIG];

// Async-signal-safe: the prebuilt restore string, then the saved modes.
void put_back(bool drain) {
  if (g_raw_only) {
    // Nothing was drawn in this state: only the modes go back, the
    // keypad's among them, which a started program may have left on.
    g_raw_only = 0;
    write_fully(g_session.fd, g_session.keys_back, g_session.keys_back_len, 500);
    tcsetattr(g_session.fd, drain ? TCSADRAIN : TCSANOW, &g_session.saved);
  }
  if (!g_active) return;
  g_active = 0;
  write_fully(g_session.fd, g_session.restore, g_session.restore_len, 500);
  tcsetattr(g_session.fd, drain ? TCSADRAIN : TCSANOW, &g_session.saved);
}

void wake() {
  if (g_session.wake_write >= 0) {
    const ssize_t ignored = ::write(g_session.wake_write, "w", 1);
    (void)ignored;  // a full pipe is already readable
  }
}

bool is_fault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

// The started program's group gets sig, and so does the group that holds
// the terminal when it is another (a job the program runs, as a shell runs
// top in a group of its own). Async-signal-safe.
void pass_on(int sig) {
  const pid_t child = static_cast<pid_t>(g_child_group);
  if (child > 0) kill(-child, sig);
  const pid_t fg = g_session.fd >= 0 ? tcgetpgrp(g_session.fd) : -1;
  if (child > 0 && fg > 0 && fg != child && fg != getpgrp()) kill(-fg, sig);
}

void on_end(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (g_defer && (sig == SIGTERM || sig == SIGHUP)) {
    pass_on(sig);
    if (!g_pending_end) g_pending_end = sig;
    wake();
    errno = saved_errno;
    return;
  }
  put_back(false);
  serial_put_back_at_signal();
  g_resume = 0;
  // Whatever was there before us (the default, a sanitizer) finishes the job.
  sigaction(sig, &g_old[sig], nullptr);
  // A real fault comes again when we return; a sent signal must be sent again.
  if (!is_fault(sig) || info == nullptr || info->si_code <= 0) raise(sig);
  errno = saved_errno;
}

void on_winch(int) {
  const int saved_errno = errno;
  Terminal::winch_flag = 1;
  wake();
  errno = saved_errno;
}

void on_child(int) {
  const int saved_errno = errno;
  wake();
  errno = saved_errno;
}

void install(int sig, void (*handler)(int));

void on_cont(int);

void on_stop(int) {
  const int saved_errno = errno;
  if (g_active) {
    put_back(false);
    g_resume = 1;
  } else if (g_raw_only) {
    put_back(false);
    g_resume_raw = 1;
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t tstp, old;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &old);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigprocmask(SIG_SETMASK, &old, nullptr);
  install(SIGTSTP, on_stop);
  // The kernel drops the stop of a group no shell controls (an orphaned
  // one): no SIGCONT will come, so the modes are taken back here.
  if (g_resume || g_resume_raw) on_cont(SIGCONT);
  errno = saved_errno;
}

void on_cont(int) {
  const int saved_errno = errno;
  if (g_resume_raw || g_raw_only) {
    // The shell put its own modes back while we were stopped.
    tcsetattr(g_session.fd, TCSANOW, &g_session.raw);
    g_resume_raw = 0;
    g_raw_only = 1;
  }
  if (g_resume || g_active) {
    tcsetattr(g_session.fd, TCSANOW, &g_session.raw);
    if (g_resume) {
      write_fully(g_session.fd, g_session.reenter, g_session.reenter_len, 500);
      g_resume = 0;
      g_active = 1;
    }
  }
  // A stopped process hears of no resize: the size is asked again, and
  // whatever happened meanwhile, the screen is painted again.
  Terminal::winch_flag = 1;
  wake();
  errno = saved_errno;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

// Called with every handled signal held: a handler set for a moment over
// an ignored signal never runs, and the ignored one is put back at once.
void install_handlers() {
  for_each_handled([](int sig) {
    if (g_installed[sig]) return;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    if (sig == SIGWINCH || sig == SIGTSTP || sig == SIGCONT || sig == SIGCHLD || sig == SIGXFSZ || sig == SIGPIPE) {
      sa.sa_handler = sig == SIGWINCH ? on_winch
                      : sig == SIGTSTP ? on_stop
                      : sig == SIGCONT ? on_cont
                      : sig == SIGCHLD ? on_child
                                       : SIG_IGN;
      sa.sa_flags = SA_RESTART;
    } else {
      sa.sa_sigaction = on_end;
      for_each_handled([&sa](int other) {
        if (ends_process(other)) sigaddset(&sa.sa_mask, other);
      });
      sa.sa_flags = SA_SIGINFO;
    }
    // One call sets the handler and keeps the old one: start-up handles
    // some sixty signals.
    sigaction(sig, &sa, &g_old[sig]);
    // SIGCHLD is ours even when ignored for us: ignored, the kernel reaps
    // a started program before its result can be asked for.
    if (!(g_old[sig].sa_flags & SA_SIGINFO) && g_old[sig].sa_handler == SIG_IGN && sig != SIGXFSZ &&
        sig != SIGPIPE && sig != SIGCHLD) {
      // A signal ignored for us (nohup, a job started with &) stays ignored.
      sigaction(sig, &g_old[sig], nullptr);
      return;
    }
    g_installed[sig] = true;
  });
}

void remove_handlers() {
  for_each_handled([](int sig) {
    if (g_installed[sig]) {
      sigaction(sig, &g_old[sig], nullptr);
      g_installed[sig] = false;
    }
  });
}

void at_exit_put_back() { put_back(true); }

// Keeps the handlers off the session while it changes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigemptyset(&all);
    for_each_handled([&all](int sig) { sigaddset(&all, sig); });
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void store(char* dst, size_t cap, size_t* len, const std::string& s) {
  *len = s.size() < cap ? s.size() : cap;
  std::memcpy(dst, s.data(), *len);
}

// A terminfo string without its padding marks ("$<5>").
std::string cap_string(const std::string& value) {
  const char* s = value.c_str();
  std::string out;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = std::strchr(s, '>');
      if (end) {
        s = end;
        continue;
      }
    }
    out += *s;
  }
  return out;
}

bool env_is(const char* name, const char* a, const char* b) {
  const char* v = std::getenv(name);
  return v && (std::strcmp(v, a) == 0 || std::strcmp(v, b) == 0);
}

bool starts_with(const char* s, const char* prefix) {
  return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Every tracking mode and report format off, the ones a started program
// may have left among them.
constexpr char kMouseOff[] = "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l\x1b[?1015l\x1b[?1005l";
// What the drawing relies on and a started program may have changed:
// replace mode off (text would push the row along), origin mode off and
// the whole screen as scroll region (moves are from the top left corner,
// and a line feed only moves down), the ordinary character set in G0 and
// selected. SGR 0 comes with every full repaint. Autowrap is left as it
// is: no frame relies on it either way, a position past the last column
// counts as unknown.
constexpr char kDrawModes[] = "\x1b[4l\x1b[?6l\x1b[r\x1b(B\x0f";
// The keypad's local mode for a terminal whose entry does not say: the
// VT100's, which xterm-like terminals and the Linux console know.
constexpr char kKeypadLocal[] = "\x1b[?1l\x1b>";
// xterm as it comes sends Alt-x as the character x + 80h, which no program
// can tell from a typed accented letter; asked, it sends ESC x like the
// other terminals. Its own setting is saved first and put back on leaving;
// terminals without the mode ignore both.
constexpr char kMetaEscOn[] = "\x1b[?1036s\x1b[?1036h";
constexpr char kMetaEscBack[] = "\x1b[?1036r";

}  // namespace

Terminal::Terminal() = default;

Terminal::~Terminal() {
  leave();
  if (fd_ >= 0) {
    SignalsHeld held;
    remove_handlers();
    g_session.fd = -1;
    g_session.wake_write = -1;
    ::close(fd_);
    fd_ = -1;
  }
  if (wake_read_ >= 0) ::close(wake_read_);
  wake_read_ = -1;
}

bool Terminal::open() {
  if (fd_ >= 0) return true;
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  termios saved;
  if (tcgetattr(fd, &saved) != 0) {   // not a terminal
    ::close(fd);
    return false;
  }
  fd_ = fd;
  read_capabilities();

  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  wake_read_ = wake[0];

  termios raw = saved;
  // No echo, no line editing, no signals from keys (Ctrl-C and Ctrl-Break
  // are the program's keys), no flow control, bytes in and out unchanged.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  {
    SignalsHeld held;
    g_session.fd = fd_;
    g_session.wake_write = wake[1];
    g_session.saved = saved;
    g_session.raw = raw;
    update_session_strings();
    install_handlers();
  }
  // Read once a resize raises winch_flag: the first entry trusts it.
  read_size();
  size_fresh_ = true;
  static bool at_exit_set = false;
  if (!at_exit_set) at_exit_set = std::atexit(at_exit_put_back) == 0;
  return true;
}

void Terminal::read_capabilities() {
  const char* term = std::getenv("TERM");
  // A generic or printing terminal's entry is no description to draw by,
  // as for the curses library.
  const TermInfo info = load_terminfo(term);
  const bool known = info.found && !info.generic && !info.hardcopy;
  const int colors = known ? info.colors : 8;
  const bool rgb = (known && (info.tc || info.rgb || colors >= (1 << 24))) ||
                   env_is("COLORTERM", "truecolor", "24bit");
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color && *no_color) depth_ = ColorDepth::Mono;
  else if (colors < 8) depth_ = ColorDepth::Mono;
  else depth_ = rgb ? ColorDepth::Truecolor : ColorDepth::Ansi16;

  // Without cursor addressing no screen can be drawn: such a terminal
  // shows the sequences as text. Its entry says so; "dumb" is such a
  // terminal even where the database lacks it.
  if ((info.found && info.cup.empty()) || (term && std::strcmp(term, "dumb") == 0)) {
    const char* emacs = std::getenv("INSIDE_EMACS");
    refusal_ = emacs && *emacs ? std::string("cannot draw in an Emacs shell buffer (TERM=") + term +
                                     ": no cursor addressing)"
                               : std::string("cannot draw here: TERM=") + term +
                                     " has no cursor addressing (terminfo cup)";
  }
  if (known) {
    rmkx_ = cap_string(info.rmkx);
    smcup_ = cap_string(info.smcup);
    rmcup_ = cap_string(info.rmcup);
    civis_ = cap_string(info.civis);
    cnorm_ = cap_string(info.cnorm);
    smacs_ = cap_string(info.smacs);
    rmacs_ = cap_string(info.rmacs);
    acsc_ = info.acsc;
    enacs_ = cap_string(info.enacs);
  }
  if (smcup_.empty() || rmcup_.empty()) {
    // Terminals that have no alternate screen ignore the private mode, so
    // ask anyway; the clear before leaving takes the menu off a screen that
    // did not switch, and only the alternate one where it did.
    smcup_ = "\x1b[?1049h";
    rmcup_ = "\x1b[H\x1b[2J\x1b[?1049l";
  }
  if (rmkx_.empty()) rmkx_ = kKeypadLocal;
  if (civis_.empty()) civis_ = "\x1b[?25l";
  if (cnorm_.empty()) cnorm_ = "\x1b[?25h";
  // DECSCUSR: said by the terminfo extension, or known of the terminal families.
  cursor_shapes_ = (known && !cap_string(info.ss).empty()) || starts_with(term, "xterm") ||
                   starts_with(term, "tmux") || starts_with(term, "rxvt") ||
                   starts_with(term, "alacritty") || starts_with(term, "foot") ||
                   starts_with(term, "kitty") || starts_with(term, "wezterm");

  renderer_ = Renderer(depth_, cursor_shapes_);
  renderer_.set_cursor_strings(civis_, cnorm_);
}

void Terminal::read_size() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
  } else {
    cols_ = kScreenCols;
    rows_ = kScreenRows;
  }
}

std::string Terminal::mouse_bytes(int from, int to) const {
  if (from == to) return "";
  std::string s = kMouseOff;
  if (to == 1) s += "\x1b[?1000h\x1b[?1006h";
  if (to == 2) s += "\x1b[?1003h\x1b[?1006h";
  return s;
}

// Call with the signals held.
void Terminal::update_session_strings() {
  // CAN first ends any sequence a frame was cut off in.
  std::string restore = "\x18";
  // A program that never asked for the mouse leaves its modes alone.
  if (mouse_ != 0) restore += kMouseOff;
  restore += kMetaEscBack;
  restore += "\x1b[m";
  if (cursor_shapes_) restore += "\x1b[0 q";
  restore += cnorm_;
  restore += rmkx_;
  restore += rmcup_;
  store(g_session.restore, sizeof g_session.restore, &g_session.restore_len, restore);
  store(g_session.reenter, sizeof g_session.reenter, &g_session.reenter_len,
        smcup_ + kDrawModes + rmkx_ + kMetaEscOn + civis_ + mouse_bytes(0, mouse_));
  store(g_session.keys_back, sizeof g_session.keys_back, &g_session.keys_back_len, rmkx_);
}

void Terminal::set_eight_bit(const char32_t (*table)[128]) {
  renderer_.set_eight_bit(table, acsc_, smacs_, rmacs_);
  // A terminal such as the VT100 is told once, as it takes the screen,
  // which set its switch selects.
  if (table != nullptr && !smacs_.empty()) smcup_ += enacs_;
}

bool Terminal::send(const std::string& bytes) {
  return write_fully(fd_, bytes.data(), bytes.size(), -1);
}

void Terminal::enter(int mouse_mode) {
  if (fd_ < 0 || entered_) return;
  SignalsHeld held;
  g_raw_only = 0;
  g_resume_raw = 0;
  if (mouse_mode >= 0 && mouse_mode <= 2 && mouse_mode != mouse_) {
    mouse_ = mouse_mode;
    update_session_strings();
  }
  tcsetattr(fd_, TCSADRAIN, &g_session.raw);
  // The screen, the cursor and the mouse mode in one write.
  send(std::string(g_session.reenter, g_session.reenter_len));
  g_active = 1;
  g_resume = 0;
  entered_ = true;
  if (!size_fresh_) read_size();
  size_fresh_ = false;
  too_small_ = false;
  renderer_.invalidate();
}

void Terminal::leave() {
  if (!entered_) return;
  SignalsHeld held;
  put_back(true);
  g_resume = 0;
  entered_ = false;
  renderer_.invalidate();
}

void Terminal::raw_keys(bool on) {
  if (fd_ < 0 || entered_) return;
  SignalsHeld held;
  // Another program has had the terminal, and its resizes with it.
  size_fresh_ = false;
  if (on) {
    tcsetattr(fd_, TCSADRAIN, &g_session.raw);
    g_raw_only = 1;
  } else if (g_raw_only) {
    g_raw_only = 0;
    send(std::string(g_session.keys_back, g_session.keys_back_len));
    tcsetattr(fd_, TCSADRAIN, &g_session.saved);
  }
  if (!on) g_resume_raw = 0;
}

void Terminal::set_mouse(int mode) {
  if (mode < 0 || mode > 2 || mode == mouse_) return;
  SignalsHeld held;
  if (entered_) send(mouse_bytes(mouse_, mode));
  mouse_ = mode;
  update_session_strings();
}

void Terminal::present(const ScreenImage& img) {
  if (&img != &last_) last_ = img;
  have_last_ = true;
  if (!entered_) return;
  if (winch_flag) {
    winch_flag = 0;
    read_size();
    renderer_.invalidate();
  }
  if (cols_ < kScreenCols || rows_ < kScreenRows) {
    if (too_small_ && notice_cols_ == cols_ && notice_rows_ == rows_) return;
    const std::string now = "(now " + std::to_string(cols_) + "x" + std::to_string(rows_) + ")";
    std::string notice = "TAVELLO needs 80 x 25 - please enlarge this terminal " + now;
    // Never wider than the terminal: a wrapped line could scroll. The size
    // is what helps most, so it goes last.
    const size_t width = static_cast<size_t>(cols_);
    if (notice.size() > width) notice = "TAVELLO needs 80 x 25 " + now;
    if (notice.size() > width) notice.resize(width);
    send("\x1b[m\x1b[2J\x1b[H" + civis_ + notice);
    too_small_ = true;
    notice_cols_ = cols_;
    notice_rows_ = rows_;
    renderer_.invalidate();
    return;
  }
  too_small_ = false;
  renderer_.set_origin(origin_col(), origin_row());
  const std::string frame = renderer_.render(img);
  if (!frame.empty()) send(frame);
}

void Terminal::defer_end(bool on) {
  g_defer = on ? 1 : 0;
  if (!on) g_child_group = 0;
}

void Terminal::set_child_group(pid_t group) {
  g_child_group = group;
  // A signal that came before the group was known still reaches it.
  if (group > 0 && g_pending_end) pass_on(g_pending_end);
}

int Terminal::pending_end() { return g_pending_end; }

void Terminal::child_signals() {
  for_each_handled([](int sig) {
    if (g_installed[sig]) sigaction(sig, &g_old[sig], nullptr);
  });
}

void Terminal::handle_resize() {
  winch_flag = 0;
  if (fd_ < 0) return;
  read_size();
  renderer_.invalidate();
  too_small_ = false;
  if (have_last_ && entered_) present(last_);
}

}  // namespace tav::host
