// The machine's devices on a Linux terminal: video memory shown through the
// renderer, keys and mouse reports parsed into the BIOS buffer and the
// mouse driver, local time, the bell for the speaker, and the idle wait.
//
// The terminal is taken over lazily: until the program first puts
// something into video memory it keeps the shell's normal screen, so a
// program that only prints a line (or refuses to start) leaves no trace.
//
// EXEC runs a Linux process on the terminal: the screen and modes are
// handed over (normal screen, cleared, cursor home, the child's process
// group in the foreground), and afterwards only raw mode comes back; the
// alternate screen and a full repaint wait until the program changes
// video memory again, so what the child left on the normal screen stays
// readable under DOS console output and key reads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/term_input.h"
#include "platform/host/term_render.h"
#include "platform/exec.h"
#include "platform/host/host_run.h"
#include "platform/host/host_serial.h"
#include "platform/host/terminal.h"
#include "platform/machine.h"

namespace tav::host {

class HostAdapter : public Adapter {
 public:
  HostAdapter();
  ~HostAdapter() override;
  HostAdapter(const HostAdapter&) = delete;
  HostAdapter& operator=(const HostAdapter&) = delete;

  // The terminal has no colours or NO_COLOR is set: a monochrome display.
  bool monochrome() const;
  // Why the program cannot be shown on this terminal, "" when it can (or
  // when there is no terminal, which a program finds out when it draws).
  std::string refusal() const { return have_term_ ? term_.refusal() : std::string(); }

  void pump(bool idle) override;
  void at_work(bool blocks) override;
  void now(DosDateTime* t) override;
  int64_t monotonic_ms() override;
  void speaker(unsigned freq) override;
  bool console_write(const char* s, size_t n) override;
  void program_end() override;
  void flush_input() override;
  int exec_probe(const ExecChild& child, uint16_t* image_paragraphs) override;
  int exec_run(const ExecChild& child, ExecEnd* end) override;
  SerialLine* serial_line(int port) override { return serial_.line(port); }

  // The signal the program was ended by (SIGHUP for a hangup of the
  // terminal), 0 when it ended by itself.
  int end_signal() const { return end_signal_; }

  // The variables the platform put into DOS form, for the child's envp.
  void set_host_forms(std::vector<HostForm> forms) { forms_ = std::move(forms); }

 private:
  void hand_over();
  void take_back();
  void take_screen();
  void present_if_changed();
  void read_input(int timeout_ms);
  void deliver(const std::vector<InputEvent>& events);
  void move_pending_keys();
  bool move_pending_mouse();
  int wanted_mouse_mode() const;
  void follow_mouse_mask();
  int ms_to_next_second() const;
  int esc_wait_left() const;
  void end_if_asked();
  void bell();
  void hang_up();
  bool wait_child(pid_t pid, int tty, int* status);

  Terminal term_;
  bool have_term_ = false;
  bool full_ = false;          // alternate screen, raw mode, rendering
  int mouse_mode_ = -1;
  InputParser parser_;
  std::deque<uint16_t> pending_keys_;
  // Mouse reports wait here until the program idles; each idle pass hands
  // the driver at most one press, so two quick clicks are two clicks.
  std::deque<MouseReport> pending_mouse_;
  uint8_t margin_buttons_ = 0;   // pressed beside the screen: not the driver's
  ScreenImage last_{};
  bool shown_ = false;
  int esc_delay_ms_ = 25;
  int64_t held_since_ms_ = 0;   // when the parser's held bytes last grew
  int64_t work_since_ms_ = 0;   // the last wait or frame: the work since then is not shown yet
  bool tone_on_ = false;
  int console_tones_ = -1;   // a Linux virtual console: real tones (-1: not asked yet)
  std::vector<HostForm> forms_;
  // After a child: raw mode on the normal screen until video memory
  // differs from what it held when the terminal was handed over.
  bool raw_only_ = false;
  bool have_snapshot_ = false;
  std::vector<uint8_t> snapshot_;
  bool hung_up_ = false;
  int end_signal_ = 0;
  pid_t last_child_ = 0;       // process group of the last program started
  bool sh_script_ = false;     // the program probed last is text without #!: /bin/sh reads it
  bool peeking_ = false;       // Ctrl-O: the terminal's own screen until the next key
  char32_t eight_bit_[128] = {};  // an 8-bit locale's characters from 80h
  bool eight_bit_on_ = false;      // the terminal is in such a locale
  HostSerialPorts serial_;
};

}  // namespace tav::host
