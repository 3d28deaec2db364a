// Notice, error and yes/no boxes.
#include "toolkit/msgbox.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/platform.h"
#include "toolkit/button.h"
#include "toolkit/profile.h"
#include "toolkit/event.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace tav {

char error_title[81];

namespace {

const Button kYes = {27, 12, " ~Yes  ", 6, &dropdown_colors, nullptr};
const Button kNo = {46, 12, " ~No   ", 6, &dropdown_colors, nullptr};

bool empty_line(const char* s) { return !s || !*s; }

}  // namespace

void msgbox_reset() { error_title[0] = '\0'; }

void NoticeBox(const char* const* lines) {
  if (!lines || empty_line(lines[0])) return;
  int n = 0, w = 24;
  for (; !empty_line(lines[n]); ++n) w = std::max(w, static_cast<int>(std::strlen(lines[n])));
  const int left = (80 - w) / 2 - 1;
  Window* win = NewWindow(left, 11, left + w + 3, n + 13);
  if (!win) return;
  SetWindowStyle(win, FRAME_DOUBLE_SIDES, " -= NOTICE =- ", 1, 0);
  SetWindowColors(win, &error_colors);
  if (!OpenWindow(win)) {
    DeleteWindow(win);
    return;
  }
  HideMouse();
  con_textattr(static_cast<uint8_t>(error_colors.text));
  for (int i = 0; i < n; ++i) PutText(2, i + 1, lines[i]);
  FocusAt(2, 1);
  con_textattr(static_cast<uint8_t>(error_colors.title));
  PutText(3, n + 1, "Press any key");
  CursorOff();
  ShowMouse();
  WaitEvent();
  DeleteWindow(win);
}

namespace {

// The error box's right edge for message: its width runs from the
// profile's left edge, at least the profile's minimum.
int error_right(const char* message) {
  return 25 + std::max(static_cast<int>(std::strlen(message)) + 2, static_cast<int>(toolkit_profile.error_min_width));
}

}  // namespace

uint32_t ErrorBoxBytes(const char* message) {
  return WindowBytes(toolkit_profile.error_left, 14, error_right(message), 16);
}

void ErrorBox(const char* message) {
  const char* title = error_title[0] ? error_title : " OH-OH ERROR! ";
  Window* win = NewWindow(toolkit_profile.error_left, 14, error_right(message), 16);
  if (win) {
    SetWindowStyle(win, FRAME_SINGLE, title, 1, 0);
    SetWindowColors(win, &error_colors);
    if (OpenWindow(win)) {
      HideMouse();
      con_textattr(static_cast<uint8_t>(error_colors.text));
      PutText(1, 1, message);
      FocusAt(1, 1);
      Beep();
      // Until the third whole second of the steady timer from now: two to
      // three seconds, whatever happens to the time of day meanwhile. Taken
      // after the tone, which may last a while on a real speaker.
      const int64_t t0 = monotonic_ms() / 1000;
      while (monotonic_ms() / 1000 < t0 + 3) {
        if (bios_key_waiting()) {
          bios_read_key();
          break;
        }
        dos_idle();
      }
    }
  }
  dos_flush_keyboard();
  if (win) DeleteWindow(win);
  error_title[0] = '\0';
}

void ErrorBoxTitled(const char* message, const char* title) {
  std::strncpy(error_title, title, sizeof error_title - 1);
  error_title[sizeof error_title - 1] = '\0';
  ErrorBox(message);
}

int AskYesNo(const char* title, const char* question) {
  Window* win = NewWindow(15, 10, 65, 15);
  if (!win) return 0;
  SetWindowStyle(win, FRAME_DOUBLE_TOP, title, 1, 0);
  SetWindowColors(win, &dropdown_colors);
  if (!OpenWindow(win)) {
    DeleteWindow(win);
    return 0;
  }
  DrawButton(&kYes, BUTTON_RAISED);
  DrawButton(&kNo, BUTTON_RAISED);
  const int question_col = (65 - 15 - static_cast<int>(std::strlen(question))) / 2;
  DrawHotText(question_col, 1, question, dropdown_colors);
  FocusAt(question_col, 1);
  CursorOff();
  int answer = -1;
  while (answer < 0) {
    const int key = WaitEvent();
    if (key == 27) {
      answer = 0;
    } else if (key == KEY_CLICK) {
      if (ButtonHit(&kYes))
        answer = 1;
      else if (ButtonHit(&kNo))
        answer = 0;
    } else if (key < 256 && std::toupper(key) == 'Y') {
      answer = 1;
    } else if (key < 256 && std::toupper(key) == 'N') {
      answer = 0;
    }
  }
  DeleteWindow(win);
  return answer;
}

}  // namespace tav
