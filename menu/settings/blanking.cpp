// The blanker runs inside whatever screen waits for input: it saves that
// screen under a black window and gives it back untouched.
#include "menu/settings/blanking.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "menu/settings/build_date.h"
#include "menu/settings/file_picker.h"
#include "menu/settings/prompt.h"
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
#include "toolkit/keys.h"

namespace tav {

namespace {

const ColorSet kBlack = {0, 0, 0, 0, 0, 0, 0};
// The screen-saver program's own screens may wait for input too.
bool blanking = false;

constexpr int kAboutWidth = 50;   // the About window's inside
constexpr int kAboutRows = 14;

constexpr int kMaxMinutes = 10;
constexpr int kSaverPathMax = 40;

const char* const kSaverExtensions[] = {"EXE", "COM", "BAT", nullptr};

// The first prompt: 1 with blank_minutes set, 0 when left unchanged.
int ask_minutes() {
  char text[8];
  std::snprintf(text, sizeof text, "%d", blank_minutes);
  if (!open_prompt_window(" Enter time in minutes ")) return 0;
  HideMouse();
  PutCellAt(35, 3, 25, dialog_colors.button);
  PutCellAt(40, 3, 24, dialog_colors.button);
  ShowMouse();
  for (;;) {
    int key = EditLine(21, 1, dialog_colors.highlight, text, 2, FIELD_DIGITS);
    if (key == KEY_CLICK && mouse_y / 8 == 3 && mouse_x / 8 == 35)
      key = KEY_DOWN;
    else if (key == KEY_CLICK && mouse_y / 8 == 3 && mouse_x / 8 == 40)
      key = KEY_UP;
    else
      key = prompt_key(key);
    if (key == KEY_ESC || key == KEY_ALT_C) {
      close_prompt_window();
      return 0;
    }
    const int n = std::atoi(text);
    if (key == KEY_UP || key == KEY_DOWN) {
      const int next = key == KEY_UP ? (n < kMaxMinutes ? n + 1 : n) : (n > 0 ? n - 1 : n);
      std::snprintf(text, sizeof text, "%d", next);
      continue;
    }
    if (key != KEY_ENTER && key != KEY_ALT_O) continue;
    if (n > kMaxMinutes) {
      ErrorBox(" Please enter time between 0 and 10. ");
      continue;
    }
    blank_minutes = static_cast<uint8_t>(n);
    return 1;
  }
}

// The second prompt: 1 with the path in path, 0 when left.
int ask_saver_path(char* path) {
  if (!open_prompt_window(" Enter full path for screen file ")) return 0;
  for (;;) {
    const int key = prompt_key(EditLine(2, 1, dialog_colors.highlight, path, kSaverPathMax, FIELD_UPPER));
    if (key == KEY_ESC || key == KEY_ALT_C) {
      close_prompt_window();
      return 0;
    }
    if (key != KEY_ENTER && key != KEY_ALT_O) continue;
    if (IsBlank(path)) {
      path[0] = '\0';
      return 1;
    }
    TrimRight(path);
    if (check_program_file(path, kSaverPathMax, kSaverExtensions) != 1) continue;
    if (std::strlen(path) > static_cast<size_t>(kSaverPathMax)) {
      ErrorBox(" Path too long ");
      continue;
    }
    con_textattr(static_cast<uint8_t>(dialog_colors.highlight));
    PutText(2, 1, path);
    return 1;
  }
}

}  // namespace

void blanking_reset() { blanking = false; }

void screen_blanker() {
  if (blank_minutes == 0 || blanking) return;
  if (monotonic_ms() - last_activity <= blank_minutes * 60 * 1000LL) return;
  blanking = true;
  Window* black = OpenScreenCover(&kBlack);
  CursorOff();
  if (!IsBlank(item_table[kBlankerItem].path)) {
    run_item(kBlankerItem, nullptr);
    dos_flush_keyboard();
  } else {
    bios_read_key();   // only a key ends it, and it goes no further
  }
  if (black) DeleteWindow(black);
  restore_home_dir();
  last_activity = monotonic_ms();
  CursorForMode();
  if (mouse_present) {
    ResetMouse();
    StartMouse();
  }
  // A click on the black screen is as spent as the key: it must not act on
  // the screen that comes back.
  mouse_event = 0;
  blanking = false;
}

void blanking_settings() {
  current_help_key = "btime";
  if (!ask_minutes()) return;
  current_help_key = "bname";
  close_prompt_window();
  MenuItem& saver = item_table[kBlankerItem];
  char path[sizeof saver.path];
  std::snprintf(path, sizeof path, "%s", saver.path);
  if (!ask_saver_path(path)) return;
  std::memset(&saver, 0, sizeof saver);
  std::strcpy(saver.description, "blanker");
  std::snprintf(saver.path, sizeof saver.path, "%s", path);
  ask_config_save();
  close_prompt_window();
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
  // Each line centred on its row. A line wider than the window is cut, so
  // nothing wraps or scrolls the box.
  auto put_centred = [](int row, const char* text) {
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
  // The text runs to the end of the file, but rows past the box's bottom
  // show nothing: the file is read only as far as the box shows it, so a
  // huge file opens the box as fast as a short one.
  char line[80] = "   ";
  for (int row = 1; row <= kAboutRows; ++row) {
    put_centred(row, line);
    if (row == kAboutRows) break;
    read_scrambled_line(h, line);
    if (std::strcmp(line, "{end}") == 0) break;
  }
  dos_close(h);
  // The date line takes the row of the file's second line whole, so no
  // end of a longer line stays beside it.
  HideMouse();
  PutTextAt(14, 3 + 3, std::string(kAboutWidth, ' ').c_str(), help_colors.text);
  ShowMouse();
  put_centred(3, compiled.c_str());
  CursorForMode();
  WaitEvent();
  DeleteWindow(w);
}

}  // namespace tav
