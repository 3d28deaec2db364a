// Terminal test harness: the pty and child process, the pump that feeds the
// child's output to libvterm, and the read-back of libvterm's screen.
#include "tests/term/vterm_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

// Runs a program on a pseudo-terminal and keeps a libvterm screen of what it draws, so tests can
// type at it and read back the picture. Child output goes from the pty master through read_some
// and feed into libvterm, whose callbacks record modes, title, bells and scrollback. Keys, mouse
// reports and libvterm's answers to queries collect in replies_, which flush_replies writes to the
// master. Nothing runs in the background: the screen and the exit state move on when a wait, pump
// or input call reads the pty. The termios settings are saved before the fork and again when the
// child is reaped, and termios_diff compares the two.
extern char** environ;

namespace tav::term {

namespace {

using Clock = std::chrono::steady_clock;

// Longest single wait inside a loop, so a child that exits while something
// else still holds the pty is noticed without waiting out the whole timeout.
constexpr int kSliceMs = 20;

// Never negative, because poll takes a negative timeout as "wait for ever". A remainder under one
// millisecond counts as 0, which the loops treat as expired.
int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Clock::time_point after_ms(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// BIOS puts blue in bit 0 and red in bit 2; ANSI the other way round.
int ansi_of_bios(int bios) { return (bios & 0xA) | ((bios & 1) << 2) | ((bios & 4) >> 2); }

// Picks the length by range and puts the top bits in the lead byte, six more in each byte after
// it. U+250C is below 0x10000 and gives E2 94 8C.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Lenient decoder for what tests type: a broken sequence gives U+FFFD.
std::u32string from_utf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // Continuation bytes the lead byte calls for, or -1 when it cannot start a sequence.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2
              : (b & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence cut off by the end of the string fails here, so the loop below never reads past
    // it.
    bool ok = extra >= 0 && i + extra < s.size();
    // The mask strips the length marker from the lead byte: 0x7F for ASCII, then 0x1F, 0x0F and
    // 0x07 for one, two and three continuation bytes.
    char32_t c = ok ? (b & (0x7F >> (extra ? extra + 1 : 0))) : 0;
    for (int k = 1; ok && k <= extra; ++k) {
      auto n = static_cast<unsigned char>(s[i + k]);
      ok = (n & 0xC0) == 0x80;
      c = (c << 6) | (n & 0x3F);
    }
    out += ok ? c : U'\uFFFD';
    // After a broken sequence one byte is skipped, so decoding picks up again at the next possible
    // lead byte.
    i += ok ? extra + 1 : 1;
  }
  return out;
}

// Variables that describe the terminal the tests happen to run in, or set up
// the platform; left in, they would make a run depend on the developer's desk.
bool is_stripped(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "TERM",         "LINES",        "COLUMNS",         "COLORTERM", "NO_COLOR",
      "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "VTE_VERSION", "TMUX",  "STY",
      "ESCDELAY"};
  for (auto n : kNames)
    if (name == n) return true;
  return name.starts_with("TAVELLO_");
}

std::string_view env_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Later settings win: the stripped environment, then the default TERM, then the caller's entries.
// An entry "NAME=value" replaces the variable, and a bare "NAME" removes it, so {"TERM"} starts
// the child with no TERM at all.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (!is_stripped(env_name(*e))) env.emplace_back(*e);
  env.emplace_back("TERM=xterm-256color");
  for (const auto& entry : extra) {
    auto name = env_name(entry);
    // Erasing first keeps a name from appearing twice, where the program's lookup would find the
    // older value.
    std::erase_if(env, [&](const std::string& have) { return env_name(have) == name; });
    if (entry.find('=') != std::string::npos) env.push_back(entry);
  }
  return env;
}

// A fresh pty is already cooked on Linux; make sure of the usual bits so
// "restored" means back to what a shell leaves, whatever the kernel defaults.
void set_cooked(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  t.c_iflag |= ICRNL | IXON | IUTF8;
  t.c_iflag &= ~(INLCR | IGNCR);
  t.c_oflag |= OPOST | ONLCR;
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB)) | CS8 | CREAD;
  t.c_lflag |= ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  tcsetattr(fd, TCSANOW, &t);
}

// Reads the flags first so that those already set on the descriptor survive.
void set_flag(int fd, int cmd_get, int cmd_set, int flag) {
  int f = fcntl(fd, cmd_get);
  if (f >= 0) fcntl(fd, cmd_set, f | flag);
}

// Asks a throwaway 1x1 terminal for its first 16 colours and stores them in BIOS order, so
// comparisons follow the libvterm in use. Entry 4, BIOS red, is read from ANSI index 1.
std::array<Rgb, 16> vterm_palette() {
  std::array<Rgb, 16> t{};
  VTerm* vt = vterm_new(1, 1);
  VTermState* st = vterm_obtain_state(vt);
  vterm_state_reset(st, 1);
  for (int i = 0; i < 16; ++i) {
    VTermColor c;
    vterm_color_indexed(&c, static_cast<uint8_t>(ansi_of_bios(i)));
    vterm_state_convert_color_to_rgb(st, &c);
    t[i] = {c.rgb.red, c.rgb.green, c.rgb.blue};
  }
  vterm_free(vt);
  return t;
}

constexpr uint32_t kWideRightHalf = 0xFFFFFFFFu;  // libvterm's marker for it

}  // namespace

// ---- colours ----

Rgb bios_rgb(int index) {
  static const std::array<Rgb, 16> table = vterm_palette();
  return table[index & 15];
}

// The VGA palette in BIOS order, for programs that send exact RGB values. Entry 6 is brown, with
// half the green of a plain dark yellow.
Rgb vga_rgb(int index) {
  static constexpr Rgb table[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  return table[index & 15];
}

// Accepts a colour from either palette, so a cell gives the same index whether the program chose
// an indexed colour or the VGA RGB value. Returns -1 for a colour in neither.
int bios_index(Rgb rgb) {
  for (int i = 0; i < 16; ++i)
    if (bios_rgb(i) == rgb || vga_rgb(i) == rgb) return i;
  return -1;
}

// Takes the colour by value because libvterm converts in place; the caller's copy keeps its index
// or default mark.
Rgb colour_to_rgb(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

std::string to_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

// Inside single quotes the shell treats everything but the quote itself literally. Each quote
// therefore closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(std::string_view s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Callers count buttons from 1 and cells from 0, while the SGR report counts buttons from 0 and
// cells from 1. Button 1 pressed at column 17, row 1 gives ESC [ < 0 ; 18 ; 2 M; a release ends in
// m.
std::string sgr_mouse(int button, int col, int row, bool press) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "\x1b[<%d;%d;%d%c", button - 1, col + 1, row + 1,
                press ? 'M' : 'm');
  return buf;
}

// ---- lifetime ----

PtyTerm::PtyTerm() = default;

PtyTerm::~PtyTerm() {
  if (running()) {
    // The group too: a shell child leaves its own children behind otherwise.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    // Blocking is fine after SIGKILL, which cannot be caught, and it leaves no zombie behind.
    reap(true);
  }
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
}

// Returns true once the program has been executed, and false if the pty, the fork, the chdir or
// the exec failed. An object that has forked a child refuses another start.
bool PtyTerm::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    int cols, int rows, const std::string& cwd) {
  if (pid_ > 0 || master_ >= 0 || argv.empty()) return false;
  cols_ = cols;
  rows_ = rows;

  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyTerm::on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer rather than a copy of the table.
  static const VTermScreenCallbacks callbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &PtyTerm::on_settermprop,
      .bell = &PtyTerm::on_bell,
      .resize = nullptr,
      .sb_pushline = &PtyTerm::on_pushline,
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
    master_ = -1;
    return false;
  }
  // Close-on-exec keeps both descriptors out of programs started from this process. A stray copy
  // of the master would stop hang_up from hanging up, and a stray slave would hold back the end of
  // output.
  set_flag(master_, F_GETFD, F_SETFD, FD_CLOEXEC);
  set_flag(slave, F_GETFD, F_SETFD, FD_CLOEXEC);
  // read_some reads until EAGAIN and flush_replies relies on a full queue being reported, so
  // neither may block.
  set_flag(master_, F_GETFL, F_SETFL, O_NONBLOCK);
  set_cooked(slave);
  // The baseline for termios_diff, taken after set_cooked so that its changes are not blamed on
  // the program.
  tcgetattr(slave, &before_);

  // Everything the child needs is built here: after fork only plain system calls.
  std::vector<char*> cargv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  std::vector<std::string> envs = child_environment(env);
  std::vector<char*> cenv;
  for (auto& e : envs) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const char* dir = cwd.empty() ? nullptr : cwd.c_str();

  // Tells a failed exec from a good one. A successful exec closes the write end, so the parent
  // reads end of file; a failure sends errno through it.
  int status_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) != 0) {
    close(slave);
    return false;
  }

  pid_t pid = fork();
  if (pid == 0) {
    // Must come before TIOCSCTTY, since only a session leader can take a controlling terminal. It
    // also makes the child's pid its process group id, which the destructor's group kill depends
    // on.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    // The copies made by dup2 lose close-on-exec, so the program gets the slave as its standard
    // streams and the original descriptor goes away at exec.
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    // Blocked and ignored signals are inherited through exec, so the test runner's settings could
    // otherwise make the program deaf to a signal a test sends.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    // Whatever the test process has open stays out of the program.
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    if (dir == nullptr || chdir(dir) == 0) execve(cargv[0], cargv.data(), cenv.data());
    int err = errno;
    ssize_t ignored = write(status_pipe[1], &err, sizeof err);
    (void)ignored;
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be written twice.
    _exit(127);
  }
  // With the parent's slave open the master would never report EIO, and with its write end open
  // the read below would never see end of file.
  close(slave);
  close(status_pipe[1]);
  if (pid < 0) {
    close(status_pipe[0]);
    return false;
  }
  pid_ = pid;

  int err = 0;
  ssize_t n;
  do {
    n = read(status_pipe[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(status_pipe[0]);
  // Any bytes mean the program never ran. pid_ stays set, so this object cannot be started again.
  if (n > 0) {
    reap(true);
    return false;
  }
  return true;
}

// ---- child ----

void PtyTerm::reap(bool block) {
  if (pid_ <= 0 || reaped_) return;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  reaped_ = true;
  wait_status_ = st;
  // On Linux the master reports the slave's settings, and they outlive the child.
  have_after_ = master_ >= 0 && tcgetattr(master_, &after_) == 0;
}

// Gives -1 while the child has not been reaped and also when a signal ended it; term_signal tells
// these apart.
int PtyTerm::exit_status() const {
  return reaped_ && WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1;
}

int PtyTerm::term_signal() const {
  return reaped_ && WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : 0;
}

void PtyTerm::kill_child(int sig) {
  if (running()) kill(pid_, sig);
}

void PtyTerm::resize(int cols, int rows) {
  if (!vt_) return;
  cols_ = cols;
  rows_ = rows;
  // libvterm first, so the repaint the signal triggers lands on the new size.
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // Setting a new size through the master makes the kernel send SIGWINCH to the terminal's
  // foreground process group.
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

// Closing the master is what the child sees as a lost terminal. Output not yet read is dropped,
// and hung_up_ lets read_some go on looking for the exit. The termios state can no longer be read
// afterwards.
void PtyTerm::hang_up() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
  hung_up_ = true;
  eof_ = true;
}

// ---- output pump ----

bool PtyTerm::read_some(int timeout_ms) {
  if (master_ < 0 && !hung_up_) return false;
  if (eof_) {
    // Nothing more to read; only the exit is left to notice.
    reap(false);
    // A plain sleep, so callers looping until the child exits do not spin.
    if (!reaped_ && timeout_ms > 0) poll(nullptr, 0, std::min(timeout_ms, kSliceMs));
    reap(false);
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  bool got = false;
  // A hang-up also wakes poll, and the read that follows then reports it as EIO.
  if (poll(&p, 1, timeout_ms) > 0) {
    char buf[8192];
    for (;;) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        feed(buf, static_cast<size_t>(n));
        got = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      eof_ = true;  // EIO: every slave descriptor is closed
      break;
    }
  }
  reap(false);
  return got;
}

// raw_ keeps the bytes exactly as the program sent them. In Latin-1 mode each byte is taken as one
// character and recoded for libvterm, so E9 goes in as C3 A9.
void PtyTerm::feed(const char* data, size_t len) {
  raw_.append(data, len);
  if (latin1_) {
    std::string utf8;
    for (size_t i = 0; i < len; ++i) append_utf8(utf8, static_cast<unsigned char>(data[i]));
    vterm_input_write(vt_, utf8.data(), utf8.size());
  } else {
    vterm_input_write(vt_, data, len);
  }
  vterm_screen_flush_damage(screen_);
  // Has to wait until vterm_input_write has returned: flushing may read more output and call feed
  // again, and libvterm must not be entered from inside its own callback.
  flush_replies();
}

// Keeps reading for the full time even if the terminal is quiet, unlike settle, which returns at
// the first gap of quiet_ms.
void PtyTerm::pump(int ms) {
  auto deadline = after_ms(ms);
  while (!finished()) {
    int left = ms_left(deadline);
    if (left <= 0) break;
    read_some(std::min(left, kSliceMs));
  }
}

// Each batch of output starts the quiet period afresh, and timeout_ms bounds the total for a
// program that never stops drawing. Reaching that limit is not reported.
void PtyTerm::settle(int quiet_ms, int timeout_ms) {
  auto deadline = after_ms(timeout_ms);
  while (!finished() && ms_left(deadline) > 0)
    if (!read_some(std::min(quiet_ms, ms_left(deadline)))) break;
}

bool PtyTerm::wait_until(const std::function<bool()>& pred, int timeout_ms) {
  auto deadline = after_ms(timeout_ms);
  for (;;) {
    // Tested before the end and the deadline, so a condition met by the very last output still
    // counts.
    if (pred()) return true;
    if (finished()) return false;  // the screen cannot change any more
    int left = ms_left(deadline);
    if (left <= 0) return false;
    read_some(std::min(left, kSliceMs));
  }
}

bool PtyTerm::wait_for_text(std::string_view text, int timeout_ms) {
  return wait_until([&] { return screen_contains(text); }, timeout_ms);
}

bool PtyTerm::wait_for_text_gone(std::string_view text, int timeout_ms) {
  return wait_until([&] { return !screen_contains(text); }, timeout_ms);
}

// The wait for the exit and the draining of late output share one deadline. False means the child
// did not exit in time or was never started.
bool PtyTerm::wait_exit(int timeout_ms) {
  if (pid_ <= 0) return false;
  auto deadline = after_ms(timeout_ms);
  if (!wait_until([&] { return reaped_; }, timeout_ms)) return false;
  // The last output may still be on its way; it is all read once the pty
  // reports EIO, or after a pause when a leftover process keeps it open.
  while (!eof_ && ms_left(deadline) > 0 && read_some(std::min(50, ms_left(deadline)))) {
  }
  return true;
}

// ---- input ----

void PtyTerm::flush_replies() {
  // read_some below can come back here through feed. The guard makes that inner call leave its
  // bytes in replies_ for the loop already running, which keeps them in order.
  if (writing_ || master_ < 0) return;
  writing_ = true;
  auto deadline = after_ms(5000);
  // Bytes still unsent at the deadline stay queued and go out first on the next flush.
  while (!replies_.empty() && ms_left(deadline) > 0) {
    ssize_t n = write(master_, replies_.data(), replies_.size());
    if (n > 0) {
      replies_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The child is not reading; keep draining its output so neither side blocks.
      read_some(kSliceMs);
    } else if (!(n < 0 && errno == EINTR)) {
      replies_.clear();  // the pty is gone
    }
  }
  writing_ = false;
}

// Joins the same queue as libvterm's answers, so the bytes cannot overtake a reply that is still
// waiting.
void PtyTerm::send(std::string_view bytes) {
  replies_.append(bytes);
  flush_replies();
}

// libvterm encodes the key by the modes the program has set, as a real terminal does: Up is ESC [
// A normally and ESC O A with application cursor keys. The bytes reach replies_ through on_output.
void PtyTerm::key(VTermKey k, VTermModifier mod) {
  if (!vt_) return;
  vterm_keyboard_key(vt_, k, mod);
  flush_replies();
}

// Shows what a key would send now without sending it: the encoding is cut off the end of replies_
// again, and anything queued before it stays.
std::string PtyTerm::key_bytes(VTermKey k) {
  if (!vt_) return "";
  const size_t before = replies_.size();
  vterm_keyboard_key(vt_, k, VTERM_MOD_NONE);
  std::string out = replies_.substr(before);
  replies_.resize(before);
  return out;
}

void PtyTerm::fkey(int n, VTermModifier mod) {
  key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), mod);
}

void PtyTerm::type(std::string_view utf8, VTermModifier mod) {
  if (!vt_) return;
  for (char32_t c : from_utf8(utf8)) vterm_keyboard_unichar(vt_, c, mod);
  flush_replies();
}

// Columns and rows count from 0, and libvterm takes the row first. It produces a report only if
// the program has turned on a mouse mode that covers the event.
void PtyTerm::mouse_move(int col, int row, VTermModifier mod) {
  if (!vt_) return;
  vterm_mouse_move(vt_, row, col, mod);
  flush_replies();
}

void PtyTerm::mouse_button(int button, bool pressed, VTermModifier mod) {
  if (!vt_) return;
  vterm_mouse_button(vt_, button, pressed, mod);
  flush_replies();
}

void PtyTerm::click(int col, int row, int button) {
  // libvterm reports a button at the last position it was given, so the move has to come first.
  mouse_move(col, row);
  mouse_button(button, true);
  mouse_button(button, false);
}

// ---- libvterm callbacks ----

int PtyTerm::on_settermprop(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<PtyTerm*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = val->boolean != 0; break;
    case VTERM_PROP_ALTSCREEN: self->alt_screen_ = val->boolean != 0; break;
    case VTERM_PROP_MOUSE: self->mouse_mode_ = val->number; break;
    case VTERM_PROP_TITLE: self->title_ = val->string ? val->string : ""; break;
    default: break;
  }
  // Returning 0 would tell libvterm that the change was refused.
  return 1;
}

int PtyTerm::on_bell(void* user) {
  ++static_cast<PtyTerm*>(user)->bells_;
  return 1;
}

// Saves a line scrolled off the top as UTF-8. Blank cells become spaces, so trailing blanks are
// kept, and the right half of a wide character adds nothing.
int PtyTerm::on_pushline(int cols, const VTermScreenCell* cells, void* user) {
  std::string line;
  for (int c = 0; c < cols; ++c) {
    if (cells[c].chars[0] == kWideRightHalf) continue;
    if (cells[c].chars[0] == 0) line += ' ';
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cells[c].chars[i]; ++i)
      append_utf8(line, cells[c].chars[i]);
  }
  static_cast<PtyTerm*>(user)->scrollback_.push_back(std::move(line));
  return 1;
}

void PtyTerm::on_output(const char* s, size_t len, void* user) {
  // Answers to queries and encoded keys go out after the current feed.
  static_cast<PtyTerm*>(user)->replies_.append(s, len);
}

// ---- screen read-back ----

Cell PtyTerm::cell(int col, int row) const {
  Cell out{};
  VTermScreenCell c{};
  // A position off the screen, or a terminal not started, gives a default Cell rather than an
  // error.
  if (!screen_ || !vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) return out;
  if (c.chars[0] == kWideRightHalf) {
    out.width = 0;
  } else if (c.chars[0] == 0) {
    out.ch.assign(1, U' ');
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
      out.ch += static_cast<char32_t>(c.chars[i]);
    out.width = c.width;
  }
  out.fg_default = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
  out.bg_default = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  out.fg = colour_to_rgb(screen_, c.fg);
  out.bg = colour_to_rgb(screen_, c.bg);
  out.bold = c.attrs.bold;
  out.underline = c.attrs.underline != 0;
  out.italic = c.attrs.italic;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

// len counts columns, not bytes or characters, and the text stops at the right edge. A wide
// character is given once, by its left cell.
std::string PtyTerm::text(int col, int row, int len) const {
  std::string out;
  for (int c = col; c < col + len && c < cols_; ++c) out += to_utf8(cell(c, row).ch);
  return out;
}

std::string PtyTerm::row_text(int row) const { return text(0, row, cols_); }

// Returns the first match from the top, with its position in cells. Text that wraps onto the next
// row is not found.
std::optional<Pos> PtyTerm::find_text(std::string_view needle) const {
  for (int r = 0; r < rows_; ++r) {
    // Build the row keeping, for each byte, the column it came from.
    std::string line;
    std::vector<int> col_of;
    for (int c = 0; c < cols_; ++c) {
      std::string g = to_utf8(cell(c, r).ch);
      line += g;
      col_of.insert(col_of.end(), g.size(), c);
    }
    // find gives a byte offset, which differs from the column after any non-ASCII character. In a
    // row starting "┌ One", the corner takes three bytes, so "One" is at byte 4 but col_of gives
    // column 2.
    if (auto at = line.find(needle); at != std::string::npos)
      return Pos{at < col_of.size() ? col_of[at] : cols_, r};
  }
  return std::nullopt;
}

bool PtyTerm::screen_contains(std::string_view text) const { return find_text(text).has_value(); }

// Packs the colours as a text-mode attribute byte: foreground in bits 0-3, background in bits 4-6,
// and bit 7 for a bright background or blinking. Yellow (14) on red (4) gives 0x4E. Returns -1 if
// either colour is outside both palettes.
int PtyTerm::attr(int col, int row) const {
  Cell c = cell(col, row);
  // The cell holds its colours unswapped beside the reverse flag, so the swap the viewer sees is
  // made here.
  int fg = bios_index(c.reverse ? c.bg : c.fg);
  int bg = bios_index(c.reverse ? c.fg : c.bg);
  if (fg < 0 || bg < 0) return -1;
  return fg | (bg & 7) << 4 | ((bg & 8) || c.blink ? 0x80 : 0);
}

int PtyTerm::cursor_col() const {
  if (!vt_) return 0;
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.col;
}

int PtyTerm::cursor_row() const {
  if (!vt_) return 0;
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.row;
}

// For failure messages: the bars at both ends make trailing blanks visible.
std::string PtyTerm::dump() const {
  std::string out;
  char num[16];
  for (int r = 0; r < rows_; ++r) {
    std::snprintf(num, sizeof num, "%2d|", r);
    out += num;
    out += row_text(r);
    out += "|\n";
  }
  char status[96];
  std::snprintf(status, sizeof status, "cursor %d,%d %s%s\n", cursor_col(), cursor_row(),
                cursor_visible_ ? "shown" : "hidden", alt_screen_ ? ", alternate screen" : "");
  return out + status;
}

// ---- termios ----

termios PtyTerm::termios_now() const {
  termios t{};
  if (master_ >= 0) tcgetattr(master_, &t);
  return t;
}

std::string PtyTerm::termios_diff() const {
  if (master_ < 0) return "no pty";
  // Once the child has been reaped, the settings saved at that moment are used, so later changes
  // to the pty do not count.
  termios now = have_after_ ? after_ : termios_now();
  std::string out;
  char line[96];
  auto flag = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a == b) return;
    std::snprintf(line, sizeof line, "%s: %#o -> %#o\n", name, a, b);
    out += line;
  };
  flag("c_iflag", before_.c_iflag, now.c_iflag);
  flag("c_oflag", before_.c_oflag, now.c_oflag);
  flag("c_cflag", before_.c_cflag, now.c_cflag);
  flag("c_lflag", before_.c_lflag, now.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (before_.c_cc[i] == now.c_cc[i]) continue;
    std::snprintf(line, sizeof line, "c_cc[%d]: %d -> %d\n", i, before_.c_cc[i], now.c_cc[i]);
    out += line;
  }
  return out;
}

// After hang_up this is false, since termios_diff then returns "no pty" rather than an empty
// string.
bool PtyTerm::termios_restored() const { return termios_diff().empty(); }

}  // namespace tav::term
