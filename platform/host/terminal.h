// The terminal session on /dev/tty: what the terminal can do (terminfo),
// raw mode and the alternate screen, mouse tracking, frames written through
// the renderer, window size, and putting the terminal back on every way out
// (exit, termination and crash signals, job control stops).
//
// One session per process: the signal handlers share its saved state.
#pragma once
#include <sys/types.h>

#include <csignal>
#include <string>

#include "platform/host/term_render.h"

namespace tav::host {

class Terminal {
 public:
  Terminal();
  ~Terminal();  // leave() and close
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Opens /dev/tty and reads its capabilities (terminfo, COLORTERM,
  // NO_COLOR); saves its modes and installs the restoring handlers. False
  // when the process has no terminal.
  bool open();
  // After open(), for a terminal in an 8-bit locale: glyphs go out in its
  // character set (table: see Renderer::set_eight_bit), lines through its
  // line-drawing set. The table is read at once.
  void set_eight_bit(const char32_t (*table)[128]);
  // Raw mode, alternate screen, the modes the frames rely on set (a
  // started program may have changed them), keypad local, cursor hidden,
  // the mouse reporting mode taken (see set_mouse); the next frame is full.
  void enter(int mouse_mode);
  // Mouse off (when it was on), SGR 0, cursor shown, keypad local, normal
  // screen, saved modes back. Idempotent.
  void leave();
  // Raw keys on the normal screen, as after a started program until the
  // menu draws again; every exit path puts the modes back from here too.
  void raw_keys(bool on);
  // 0 off, 1 presses and releases, 2 any motion (SGR reports). Kept over
  // leave(); the next enter() gives its own.
  void set_mouse(int mode);

  // Shows img (centred on a larger terminal) in one write loop, or the
  // request to enlarge a terminal smaller than 80 x 25. Remembered for repaints.
  void present(const ScreenImage& img);
  // After SIGWINCH (or a continue): new size, full repaint of the last image.
  void handle_resize();

  // Why this terminal cannot show the screen ("" when it can): its
  // terminfo entry has no cursor addressing (TERM=dumb, a printing
  // terminal, an Emacs shell buffer). A TERM without an entry is taken
  // for the xterm-like terminal most such terminals are.
  const std::string& refusal() const { return refusal_; }

  int fd() const { return fd_; }
  ColorDepth depth() const { return depth_; }
  int wake_fd() const { return wake_read_; }  // readable after SIGWINCH, SIGCONT or SIGCHLD; non-blocking
  bool entered() const { return entered_; }
  bool too_small() const { return entered_ && too_small_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // Where the screen's top left cell stands on a larger terminal (frames are centred).
  int origin_col() const { return cols_ > kScreenCols ? (cols_ - kScreenCols) / 2 : 0; }
  int origin_row() const { return rows_ > kScreenRows ? (rows_ - kScreenRows) / 2 : 0; }

  // While a started program runs, and until the program next waits for
  // input, SIGTERM and SIGHUP are passed on to the child's process group
  // and kept in pending_end() instead of ending the process at once.
  static void defer_end(bool on);
  static void set_child_group(pid_t group);
  static int pending_end();
  // In a forked child before exec: the signal dispositions the process
  // started with (SIGPIPE and SIGXFSZ are not ignored for it).
  static void child_signals();

  static volatile sig_atomic_t winch_flag;  // set by the SIGWINCH (and SIGCONT) handler

 private:
  void read_capabilities();
  void read_size();
  void update_session_strings();
  bool send(const std::string& bytes);
  std::string mouse_bytes(int from, int to) const;

  int fd_ = -1;
  int wake_read_ = -1;
  ColorDepth depth_ = ColorDepth::Ansi16;
  bool cursor_shapes_ = false;
  std::string smcup_, rmcup_, civis_, cnorm_;
  std::string smacs_, rmacs_, acsc_, enacs_;
  std::string rmkx_;
  std::string refusal_;
  Renderer renderer_{ColorDepth::Ansi16};
  bool entered_ = false;
  int mouse_ = 0;
  int cols_ = kScreenCols, rows_ = kScreenRows;
  // The size was read at open and no other program has had the terminal
  // since: the first entry need not ask again (a resize meanwhile, or a
  // stop, raises winch_flag).
  bool size_fresh_ = false;
  bool too_small_ = false;
  int notice_cols_ = 0, notice_rows_ = 0;  // size the enlarge request was drawn for
  ScreenImage last_{};
  bool have_last_ = false;
};

}  // namespace tav::host
