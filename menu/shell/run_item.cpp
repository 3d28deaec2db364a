// Running a menu item and the DOS prompt. Before a program runs, its own
// drive and directory become current; after it, whatever happened, ours
// come back, and the screen, the mouse and the idle clock are restored.
#include "menu/shell/run_item.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "menu/shell/exec_program.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/password_prompt.h"
#include "menu/shell/startup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_file.h"
#include "platform/keyboard.h"
#include "toolkit/error_text.h"
#include "toolkit/colorset.h"
#include "toolkit/msgbox.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace tav {

namespace {

constexpr int kLine = 160;   // path 60, parameters 60, "/c " and blanks
constexpr int kPart = sizeof(MenuItem::path) + 2;
constexpr char kInfoTitle[] = " For your information... ";
constexpr char kFileTitle[] = " Program File ";

// The colours of the DOS screen the started program gets.
ColorSet exec_colors;

bool blank_text(const char* s) {
  for (; *s; ++s)
    if (*s != ' ') return false;
  return true;
}

// "C:\UTIL\CLEAN.BAT" -> "C:", "\UTIL\", "CLEAN", ".BAT", as the
// run-time library splits a path: no checks, nothing looked up.
struct PathParts {
  char drive[3] = "";
  char dir[kPart] = "";
  char name[kPart] = "";
  char ext[kPart] = "";
};

void split_path(const char* path, PathParts* out) {
  const char* p = path;
  if (p[0] && p[1] == ':') {
    out->drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    out->drive[1] = ':';
    out->drive[2] = '\0';
    p += 2;
  }
  const char* last = nullptr;
  for (const char* q = p; *q; ++q)
    if (*q == '\\' || *q == '/') last = q;
  if (last) {
    std::snprintf(out->dir, sizeof out->dir, "%.*s", static_cast<int>(last - p + 1), p);
    p = last + 1;
  }
  const char* dot = std::strrchr(p, '.');
  if (dot && dot != p) {
    std::snprintf(out->name, sizeof out->name, "%.*s", static_cast<int>(dot - p), p);
    std::snprintf(out->ext, sizeof out->ext, "%s", dot);
  } else {
    std::snprintf(out->name, sizeof out->name, "%s", p);
  }
}

// Steps 5 and 6: the item's drive and directory. False after the message.
bool enter_item_directory(const PathParts& parts) {
  if (parts.drive[0]) {
    const int drive = parts.drive[0] - 'A';
    dos_select_drive(drive);
    if (dos_current_drive() != drive) {
      ErrorBox(" Invalid drive specified. ");
      restore_home_dir();
      return false;
    }
  }
  if (parts.dir[0]) {
    char dir[kLine];
    std::snprintf(dir, sizeof dir, "%s", parts.dir);
    // The trailing backslash goes; a program in the root keeps it, since
    // the root is the directory that holds the program.
    const size_t n = std::strlen(dir);
    if (n > 1) dir[n - 1] = '\0';
    if (const int err = dos_chdir(dir)) {
      ErrorBox(DosErrorText(err == kErrPathNotFound ? kErrFileNotFound : err));
      restore_home_dir();
      return false;
    }
  } else if (parts.drive[0] && parts.name[0]) {
    // The item editor keeps a program in a drive's root as "C:NAME.EXE".
    // That drive's current directory is our own when we live on it, so a
    // program that is not here but in the root runs from the root.
    char here[kLine], root[kLine];
    std::snprintf(here, sizeof here, "%s%s", parts.name, parts.ext);
    std::snprintf(root, sizeof root, "\\%s%s", parts.name, parts.ext);
    uint16_t attrs = 0;
    if (dos_get_attr(here, &attrs) != 0 && dos_get_attr(root, &attrs) == 0 && !(attrs & kAttrDirectory))
      dos_chdir("\\");
  }
  return true;
}

void show_number(const char* prefix, int n, const char* title) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%d", prefix, n);
  ErrorBoxTitled(text, title);
}

}  // namespace

void restore_home_dir() {
  dos_select_drive(home_drive);
  dos_chdir(home_dir);
}

void show_exec_result(uint16_t code) {
  const int detail = code & 0xFF;
  switch (code >> 8 & 0x0F) {
    case 0:
      // 36 characters of " Terminated program's return code =     ":
      // the number takes the place of the trailing blanks.
      if (detail) show_number(" Terminated program's return code = ", detail, kInfoTitle);
      break;
    case 1:
      if (detail == 1) ErrorBoxTitled(" No space for swapping. ", " ERROR Preparing for swap ");
      break;
    case 2: {
      static const char* const kFileText[] = {" file not found. ", " Invalid Drive ",      " Invalid Path ",
                                              " Invalid Name ",    " Invalid Drive Letter ", " Path Too Long ",
                                              " Drive Not Ready "};
      if (detail <= 6)
        ErrorBoxTitled(kFileText[detail], kFileTitle);
      else if (detail == 7)
        ErrorBoxTitled(" COMMAND.COM Not Found ", " Batchfile/COMMAND ");
      else if (detail == 8)
        ErrorBoxTitled(" ERROR allocating temporary Buffer ", kFileTitle);
      break;
    }
    case 3:
      ErrorBoxTitled(DosErrorText(detail), " ERROR calling EXEC ");
      break;
    case 4:
      if (detail == 0) ErrorBox(" Error allocating environment buffer. ");
      break;
    case 5:
      if (detail == 1) ErrorBox(" MCBs don't match setup ");
      else if (detail == 2) ErrorBox(" Error while swapping out ");
      break;
    case 6:
      ErrorBoxTitled(" Program stopped by Ctrl-C. ", kInfoTitle);
      break;
    case 7:
      if (detail == 0)
        ErrorBoxTitled(" Program aborted after a disk error. ", kInfoTitle);
      else
        show_number(" Program ended by signal ", detail, kInfoTitle);
      break;
    case 8:
      show_number(" Program stayed resident, return code = ", detail, kInfoTitle);
      break;
    case 9:
      ErrorBoxTitled(" Command line longer than 126 characters. ", " ERROR calling EXEC ");
      break;
    default:
      break;
  }
}

void run_item(int i, const std::vector<std::string>* environment) {
  if (i < 0 || i >= kItemSlots) return;
  const MenuItem& item = item_table[i];
  if (item.password[0] && ask_password(item.password, 1) != 1) return;
  if (blank_text(item.description)) return;

  char parameters[kLine];
  std::snprintf(parameters, sizeof parameters, "%s", item.parameters);
  PathParts parts;
  split_path(item.path, &parts);
  if (!enter_item_directory(parts)) return;

  char program[kLine];
  if (std::strcmp(parts.ext, ".BAT") == 0) {
    uint16_t attrs = 0;
    if (dos_get_attr(item.path, &attrs) != 0 || (attrs & kAttrDirectory)) {
      ErrorBox(" Error in path or file name.");
      restore_home_dir();
      return;
    }
    std::snprintf(parameters, sizeof parameters, "/c %s%s%s", item.path, item.parameters[0] ? " " : "",
                  item.parameters);
    program[0] = '\0';
  } else if (parts.drive[0] || parts.dir[0]) {
    // An item that says where its program is names that one file: it is
    // looked for there alone (its directory is current now), never along
    // PATH, where a program of the same name would run in its place.
    std::snprintf(program, sizeof program, "%s%s%s%s", parts.drive, parts.dir[0] ? ".\\" : "", parts.name,
                  parts.ext);
  } else {
    std::snprintf(program, sizeof program, "%s%s", parts.name, parts.ext);
  }

  // The driver's event routine would point into memory that is about to be
  // swapped out.
  if (mouse_present) ResetMouse();
  exec_colors = {start_attr, start_attr, start_attr, start_attr, start_attr, start_attr, start_attr};
  Window* screen = OpenScreenCover(&exec_colors);
  HideMouse();
  con_cursor(CursorType::Normal);

  uint16_t code = exec_program(program, parameters, environment);
  if (code == kExecNotFound) {
    // Not a program file: the line may name one of the interpreter's own
    // commands, so the interpreter gets it whole.
    char line[kLine * 2];
    std::snprintf(line, sizeof line, "/c %s %s", item.path, item.parameters);
    code = exec_program("", line, nullptr);
    dos_print("\n\rPress any key...");
    dos_read_char_noecho();
  }
  dos_flush_keyboard();
  restore_home_dir();
  if (code != 0) show_exec_result(code);
  if (screen) DeleteWindow(screen);
  last_activity = monotonic_ms();
  if (mouse_present) ResetMouse();
  StartMouse();
  CursorOff();
  ShowMouse();
}

void dos_prompt() {
  Window* w = OpenScreenCover(&screen_colors);
  dos_setenv("PROMPT", "Type EXIT to return to TAVELLO!$_$P$_----$G");
  dos_setenv("TAVELLO5", "ACTIVE");
  MenuItem& scratch = item_table[kScratchItem];
  std::memset(&scratch, 0, sizeof scratch);
  std::snprintf(scratch.description, sizeof scratch.description, "DOS");
  run_item(kScratchItem, &dos_environment());
  if (w) DeleteWindow(w);
}

}  // namespace tav
