// The machine's devices on a Linux terminal: video memory shown through the
// renderer, keys and mouse reports parsed into the BIOS buffer and the
// mouse driver, local time, the bell for the speaker, and the idle wait.
//
// The terminal is taken over lazily: until the program first puts
// something into video memory it keeps the shell's normal screen, so a
// program that only prints a line (or refuses to start) leaves no trace.
#pragma once
#include <cstdint>
#include <deque>

#include "platform/host/term_input.h"
#include "platform/host/term_render.h"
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

  void pump(bool idle) override;
  void now(DosDateTime* t) override;
  int64_t seconds() override;
  void speaker(unsigned freq) override;
  bool console_write(const char* s, size_t n) override;
  void program_end() override;

 private:
  void take_screen();
  void present_if_changed();
  void read_input(int timeout_ms);
  void deliver(const std::vector<InputEvent>& events);
  void move_pending_keys();
  void follow_mouse_mask();
  int ms_to_next_second() const;

  Terminal term_;
  bool have_term_ = false;
  bool full_ = false;          // alternate screen, raw mode, rendering
  int mouse_mode_ = -1;
  InputParser parser_;
  std::deque<uint16_t> pending_keys_;
  ScreenImage last_{};
  bool shown_ = false;
  int esc_delay_ms_ = 25;
  bool tone_on_ = false;
  bool console_tones_ = false;   // a Linux virtual console: real tones
};

}  // namespace tav::host
