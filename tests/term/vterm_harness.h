// Terminal test harness: runs a real binary in a pseudo-terminal and reads
// its screen back through libvterm, an emulator we did not write, so a test
// sees what a person at an xterm-like terminal would see.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::term {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// One screen cell as libvterm holds it. Colours are the RGB libvterm would
// paint before reverse video is applied; fg_default / bg_default tell an
// untouched colour from an explicit one of the same RGB.
struct Cell {
  std::u32string ch;  // the glyph and any combining marks; U" " when blank
  Rgb fg, bg;
  bool bold, underline, blink, reverse;
  bool italic = false;
  bool fg_default = false, bg_default = false;
  int width = 1;
};

struct Pos {
  int col, row;
  bool operator==(const Pos&) const = default;
};

// BIOS colour index (0-15) -> the RGB libvterm shows for it with its default
// palette (BIOS has blue in bit 0, ANSI has red, hence the swap).
Rgb bios_rgb(int index);
// BIOS colour index -> the VGA adapter's own RGB, as sent in 24-bit mode.
Rgb vga_rgb(int index);
// RGB -> BIOS colour index when it is one of the libvterm or VGA colours, else -1.
int bios_index(Rgb rgb);
// A libvterm cell colour (indexed, RGB or default) -> RGB through the palette
// of that screen.
Rgb colour_to_rgb(const VTermScreen* screen, VTermColor colour);
// UTF-8 encoding of a libvterm cell text.
std::string to_utf8(std::u32string_view s);

// SGR (1006) mouse report for a 0-based cell, for programs that read raw bytes.
std::string sgr_mouse(int button, int col, int row, bool press);

// One word for sh -c, whatever the text holds (a build directory may have blanks).
std::string shell_quoted(std::string_view s);

class PtyTerm {
 public:
  PtyTerm();
  ~PtyTerm();  // kills the child (and its process group) if still running
  PtyTerm(const PtyTerm&) = delete;
  PtyTerm& operator=(const PtyTerm&) = delete;

  // Starts argv[0] (a path) with argv in a new pty of cols x rows. The child
  // gets our environment without the variables that describe the real
  // terminal or set up the platform, plus TERM=xterm-256color; env entries
  // "NAME=value" add or override, a bare "NAME" removes. False when the pty
  // cannot be made or the program cannot be started.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
             int cols = 80, int rows = 25, const std::string& cwd = "");

  // A terminal whose character set is Latin-1, as one in an ISO-8859-1
  // locale: every byte the program writes from 80h up is that character.
  void set_latin1(bool on) { latin1_ = on; }

  // Input. send() types raw bytes; key(), type() and the mouse calls let
  // libvterm encode them, following the modes the program has set (cursor
  // key mode, mouse protocol), as a real terminal would.
  void send(std::string_view bytes);
  void key(VTermKey k, VTermModifier mod = VTERM_MOD_NONE);
  void fkey(int n, VTermModifier mod = VTERM_MOD_NONE);  // F1..F12
  void type(std::string_view utf8, VTermModifier mod = VTERM_MOD_NONE);
  void mouse_move(int col, int row, VTermModifier mod = VTERM_MOD_NONE);
  void mouse_button(int button, bool pressed, VTermModifier mod = VTERM_MOD_NONE);
  void click(int col, int row, int button = 1);  // move, press, release
  // What the terminal would send for key k in the modes it is in now (the
  // cursor key and keypad modes), without sending it: also after the exit.
  std::string key_bytes(VTermKey k);

  // Waiting. All pump output into libvterm; the timeouts only guard against
  // a hang and should be generous.
  bool wait_for_text(std::string_view text, int timeout_ms = 5000);
  bool wait_for_text_gone(std::string_view text, int timeout_ms = 5000);
  bool wait_until(const std::function<bool()>& pred, int timeout_ms = 5000);
  bool wait_exit(int timeout_ms = 5000);  // then exit_status() / term_signal()
  void pump(int ms);                      // reads output for up to ms milliseconds
  void settle(int quiet_ms = 100, int timeout_ms = 5000);  // until output pauses

  // Child state.
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !reaped_; }
  bool exited() const { return reaped_; }
  int exit_status() const;  // -1 unless it exited normally
  int term_signal() const;  // 0 unless a signal ended it
  void kill_child(int sig);

  // Screen, read back as shown. Rows and columns are 0-based.
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  std::string row_text(int row) const;  // trailing blanks kept
  std::string text(int col, int row, int len) const;
  bool screen_contains(std::string_view text) const;
  std::optional<Pos> find_text(std::string_view text) const;  // first hit, reading order
  Cell cell(int col, int row) const;
  // The DOS attribute byte a person sees at the cell: reverse applied, bit 7
  // from a bright background or from blink; -1 when a colour is not a BIOS one.
  int attr(int col, int row) const;
  int cursor_col() const;
  int cursor_row() const;
  Pos cursor() const { return {cursor_col(), cursor_row()}; }
  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }
  int mouse_mode() const { return mouse_mode_; }  // VTERM_PROP_MOUSE_*
  int bells() const { return bells_; }
  const std::string& title() const { return title_; }
  const std::vector<std::string>& scrollback() const { return scrollback_; }
  const std::string& raw_output() const { return raw_; }  // every byte the child wrote
  void clear_raw_output() { raw_.clear(); }
  std::string dump() const;  // one numbered line per row, then the cursor, for failure messages

  // Terminal modes: the pty's termios taken before start, against the one
  // after the child exited (or now, while it runs).
  bool termios_restored() const;
  std::string termios_diff() const;  // readable differences, empty when restored
  const termios& termios_before() const { return before_; }
  termios termios_now() const;

  void resize(int cols, int rows);  // TIOCSWINSZ; the kernel sends SIGWINCH
  // The terminal goes away: the master is closed, as when a terminal
  // window or multiplexer session is killed. Only the exit can be waited for.
  void hang_up();

  // libvterm objects, for checks the helpers above do not cover.
  VTerm* vterm() const { return vt_; }
  VTermScreen* screen() const { return screen_; }

 private:
  static int on_settermprop(VTermProp prop, VTermValue* val, void* user);
  static int on_bell(void* user);
  static int on_pushline(int cols, const VTermScreenCell* cells, void* user);
  static void on_output(const char* s, size_t len, void* user);

  bool read_some(int timeout_ms);  // true when bytes arrived
  void feed(const char* data, size_t len);
  void flush_replies();
  void reap(bool block);
  bool finished() const { return (master_ < 0 && !hung_up_) || (reaped_ && eof_); }

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool eof_ = false;
  bool hung_up_ = false;
  int wait_status_ = 0;
  int cols_ = 80, rows_ = 25;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int mouse_mode_ = 0;
  int bells_ = 0;
  std::string title_;
  std::vector<std::string> scrollback_;
  bool latin1_ = false;
  std::string raw_;
  std::string replies_;  // libvterm's answers and encoded input, not yet written
  bool writing_ = false;
  termios before_{};
  termios after_{};
  bool have_after_ = false;
};

}  // namespace tav::term
