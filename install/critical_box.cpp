// The installer's critical-error box.
#include "install/critical_box.h"

#include <cctype>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "toolkit/screen.h"

namespace tav {

namespace {

CriticalAsk g_handler = nullptr;

constexpr int kLeft = 18, kTop = 13, kRight = 63, kBottom = 17;
constexpr uint8_t kFrameAttr = 0x4E;
constexpr uint8_t kTextAttr = 0x4F;

// The cells under the box. Static: the box may not ask DOS for memory
// while DOS is inside a call, and it never runs twice at once.
uint8_t g_under[(kRight - kLeft + 1) * (kBottom - kTop + 1) * 2];

const char* const kErrorTexts[] = {
    "Write-protected disk",
    "Unknown Unit: invalid drive number",
    "Device not ready",
    "Unknown command request",
    "CRC error",
    "Bad request structure length",
    "Seek error: move to requested track failed",
    "Unknown media: disk format not recognized",
    "Sector not found",
    "Printer out of paper",
    "Write error",
    "Read error",
    "General error",
};

void put_at(int x, int y, const char* text) {
  con_gotoxy(x, y);
  con_puts(text);
}

}  // namespace

const char* critical_error_text(unsigned code) {
  return code < std::size(kErrorTexts) ? kErrorTexts[code] : "Unknown error code";
}

void set_critical_handler(CriticalAsk handler) { g_handler = handler; }

int critical_error_entry(const CriticalError& e) {
  if (!g_handler) return kCritFail;
  const CriticalRegisters r = critical_registers(e);
  return g_handler(r.ax, r.di, r.bp, r.si) == 'R' ? kCritRetry : kCritIgnore;
}

int ask_retry_ignore(uint16_t ax, uint16_t di, uint16_t bp, uint16_t si) {
  const ConsoleState before = con_state();
  con_gettext(kLeft, kTop, kRight, kBottom, g_under);
  DrawFrame(kLeft, kTop, kRight, kBottom, kFrameAttr, FRAME_SINGLE, 1);
  con_window(kLeft, kTop, kRight, kBottom);
  con_textattr(kFrameAttr);
  put_at(13, 1, " I/O ERROR DETECTED ");

  con_textattr(kTextAttr);
  char line[16];
  if (!(ax & 0x8000)) {
    put_at(2, 2, "Disk Error ");
    std::snprintf(line, sizeof line, "Drive %c:", 'A' + (ax & 0xFF));
    put_at(14, 2, line);
  } else if (!(peek16(bp, static_cast<uint16_t>(si + 4)) & 0x8000)) {
    // A block device with a non-disk error: DOS found its FAT damaged.
    put_at(2, 2, "FAT Error ");
    std::snprintf(line, sizeof line, "Drive %c:", 'A' + (ax & 0xFF));
    put_at(14, 2, line);
  } else {
    put_at(2, 2, "Non-Disk Error Device ");
    std::snprintf(line, sizeof line, "%.8s", reinterpret_cast<const char*>(far_ptr(bp, static_cast<uint16_t>(si + 10))));
    put_at(24, 2, line);
  }
  put_at(2, 3, critical_error_text(di & 0xFF));
  put_at(7, 4, "Retry operation or Ignore   (R/I)");
  CursorOff();

  int answer = 0;
  while (answer != 'R' && answer != 'I') {
    const uint8_t ch = dos_read_char_noecho();
    // An extended key comes as 0 and its scan code; the scan code of
    // Insert (52h) must not read as 'R'.
    if (ch == 0) {
      dos_read_char_noecho();
      continue;
    }
    answer = std::toupper(ch);
  }

  con_puttext(kLeft, kTop, kRight, kBottom, g_under);
  con_window(before.win_left, before.win_top, before.win_right, before.win_bottom);
  con_textattr(before.attr);
  con_gotoxy(before.cur_x, before.cur_y);
  return answer;
}

void critical_box_reset() { g_handler = nullptr; }

}  // namespace tav
