// The blanker runs inside whatever screen waits for input: it saves that
// screen under a black window and gives it back untouched.
#include "menu/settings/blanking.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "menu/settings/build_date.h"
#include "menu/shell/config.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/run_item.h"
#include "menu/shell/settings_state.h"
#include "platform/platform.h"
#include "toolkit/event.h"
#include "toolkit/field.h"
#include "toolkit/help.h"
#include "toolkit/help_format.h"
#include "toolkit/mouse.h"
#include "toolkit/msgbox.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace tav {

namespace {

const ColorSet kBlack = {0, 0, 0, 0, 0, 0, 0};
// The screen-saver program's own screens may wait for input too.
bool blanking = false;

constexpr int kAboutWidth = 50;   // the About window's inside
constexpr int kAboutRows = 14;

}  // namespace

void blanking_reset() { blanking = false; }

void screen_blanker() {
  if (blank_minutes == 0 || blanking) return;
  if (time_seconds() <= static_cast<int64_t>(last_activity) + blank_minutes * 60) return;
  blanking = true;
  Window* black = NewWindow(1, 1, 80, 25);
  if (black) {
    SetWindowStyle(black, FRAME_NONE, nullptr, 0, 0);
    SetWindowColors(black, &kBlack);
    if (!OpenWindow(black)) black = DeleteWindow(black);
  }
  CursorOff();
  if (!IsBlank(item_table[kBlankerItem].path)) {
    run_item(kBlankerItem, nullptr);
    dos_flush_keyboard();
  } else {
    bios_read_key();   // only a key ends it, and it goes no further
  }
  if (black) DeleteWindow(black);
  restore_home_dir();
  last_activity = static_cast<int32_t>(time_seconds());
  CursorForMode();
  if (mouse_present) {
    ResetMouse();
    StartMouse();
  }
  blanking = false;
}

void auto_save_setting() {
  current_help_key = "asave";
  auto_save = AskYesNo(" Automatic Menu and Settings Save ", "Save menus and settings as they are changed?") ? 1 : 0;
  ask_config_save();
}

void show_about() {
  const std::string compiled =
      "Compiled on " + FormatBuildDate(kBuildDate.year, kBuildDate.month, kBuildDate.day);
  Window* w = NewWindow(14, 4, 65, 19);
  if (!w) return;
  SetWindowStyle(w, FRAME_SINGLE, " TAVELLO! ", 1, 0);
  SetWindowColors(w, &help_colors);
  if (!OpenWindow(w)) {
    DeleteWindow(w);
    return;
  }
  int h = -1;
  if (dos_open("TAVELLO5.ABT", kOpenRead | kOpenNoInherit, &h) != 0) {
    ErrorBox(" TAVELLO5.ABT not found ");
    DeleteWindow(w);
    return;
  }
  // Each line centred on its row. A line wider than the window is cut and
  // rows past its bottom are not written, so nothing wraps or scrolls the
  // box; the file is still read to its end.
  auto put_centred = [](int row, const char* text) {
    if (row > kAboutRows) return;
    const int len = static_cast<int>(std::strlen(text));
    int col = (51 - len) / 2 + 2;
    if (col < 1) col = 1;
    char line[kAboutWidth + 1];
    std::snprintf(line, sizeof line, "%.*s", kAboutWidth - col + 1, text);
    // Interior position (col, row) of the window at 14, 4 as a screen cell.
    HideMouse();
    PutTextAt(13 + col, 3 + row, line, help_colors.text);
    ShowMouse();
  };
  char line[80] = "   ";
  for (int row = 1; std::strcmp(line, "{end}") != 0; ++row) {
    put_centred(row, line);
    read_scrambled_line(h, line);
  }
  dos_close(h);
  put_centred(3, compiled.c_str());
  CursorForMode();
  WaitEvent();
  DeleteWindow(w);
}

}  // namespace tav
