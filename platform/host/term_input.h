// The terminal input parser: bytes from xterm, tmux/screen or the Linux
// console become the (scan, char) words a US PC keyboard puts into the BIOS
// buffer, plus mouse reports and focus changes. Pure: no I/O, no clock; the
// adapter owns the ESCDELAY wait and calls flush() when it runs out.
//
// Choices where the bytes are ambiguous:
// - Keys come out as INT 16h AH=00h gives them. A combination the classic
//   BIOS has no code for (Ctrl-Up, Alt-Home, Alt-[ ...) gives the plain key.
//   F11/F12 and their Shift/Ctrl/Alt forms are given with their codes.
// - CR is Enter (1C0Dh), LF is Ctrl-Enter (1C0Ah), both 08h and 7Fh are
//   Backspace (0E08h), NUL is Ctrl-@ (0300h).
// - ESC before a key is Alt on it (ESC x = Alt-X, ESC 1 = Alt-1). ESC ESC
//   followed by a CSI or SS3 sequence is Alt on that key (ESC ESC [15~ =
//   Alt-F5); ESC ESC followed by anything else is a plain Esc, and the
//   second ESC starts afresh. ESC Tab is Shift-Tab, as the Linux console
//   sends it.
// - On flush: a lone ESC is Esc, "ESC O" is Alt-O, "ESC [" is Alt-[ (so the
//   plain '['), any longer partial sequence or partial UTF-8 is dropped.
// - A typed character beyond ASCII is the key a PC keyboard with that
//   layout gives: its code page 437 code with scan code 0. One that code
//   page 437 does not hold is a Refused event.
// - A key reported by its code (CSI code;mods u, CSI 27;mods;code ~), as
//   a program before us may have left the terminal set, is the key the same
//   keystroke gives the BIOS; its release is nothing.
// - Bracketed-paste markers are swallowed; the text comes through as keys.
// - Well-formed sequences we do not know are swallowed whole; a sequence
//   cut by a byte that cannot belong to it is dropped up to that byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tav::host {

struct MouseReport {
  int col, row;     // 0-based screen cell of the pointer (terminal coords minus 1)
  uint8_t buttons;  // buttons held AFTER this event: bit0 left, bit1 right, bit2 middle
  enum Kind : uint8_t { Press, Release, Motion, WheelUp, WheelDown } kind;
  uint8_t button;   // for Press/Release: 0 left, 1 right, 2 middle (X10 release: lowest held)
};

struct InputEvent {
  // Refused: a typed character the PC's code page does not hold (the
  // adapter rings the bell for it).
  enum Kind : uint8_t { Key, Mouse, FocusIn, FocusOut, Refused } kind;
  uint16_t key;       // BIOS word for Key
  MouseReport mouse;  // for Mouse
};

class InputParser {
 public:
  // Parses as much as forms complete events; an incomplete tail (a partial
  // escape sequence or UTF-8 character) is kept for the next feed.
  void feed(const uint8_t* data, size_t n, std::vector<InputEvent>& out);
  // True while bytes are held back waiting for more (e.g. a lone ESC).
  bool pending() const { return !held_.empty(); }
  // The wait ran out: what is held becomes keys as described above.
  void flush(std::vector<InputEvent>& out);
  // Forgets held bytes and mouse buttons (the terminal was handed away).
  void reset();
  // A terminal in an 8-bit locale: each byte from 80h is the character the
  // table gives for it (0: none) rather than part of a UTF-8 sequence.
  // nullptr goes back to UTF-8. The table must outlive the parser's use.
  void set_eight_bit(const char32_t (*table)[128]) { eight_bit_ = table; }
  // Mouse buttons held as the reports so far say (bits as in MouseReport).
  uint8_t buttons() const { return buttons_; }

 private:
  void run(bool final, std::vector<InputEvent>& out);
  size_t step(const uint8_t* p, size_t n, bool final, std::vector<InputEvent>& out);
  size_t escape(const uint8_t* p, size_t n, bool final, std::vector<InputEvent>& out);
  size_t csi(const uint8_t* p, size_t n, bool final, bool alt, std::vector<InputEvent>& out);
  size_t ss3(const uint8_t* p, size_t n, bool final, bool alt, std::vector<InputEvent>& out);
  size_t skip_overlong(const uint8_t* p, size_t n);
  void mouse(int cb, int x, int y, char form, std::vector<InputEvent>& out);

  std::vector<uint8_t> held_;
  uint8_t buttons_ = 0;
  bool skipping_ = false;  // inside a sequence too long to hold: drop to its final byte
  const char32_t (*eight_bit_)[128] = nullptr;
};

}  // namespace tav::host
