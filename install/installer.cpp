// The installer's run: start-up, the source and destination prompts, the
// copy, the AUTOEXEC.BAT question and the completion screen.
#include "install/installer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "install/critical_box.h"
#include "menu/shell/data_file.h"
#include "platform/platform.h"
#include "platform/far_heap.h"
#include "platform/login_start.h"
#include "toolkit/error_text.h"
#include "toolkit/event.h"
#include "toolkit/field.h"
#include "toolkit/keys.h"
#include "toolkit/msgbox.h"
#include "toolkit/profile.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "toolkit/window.h"

namespace tav {

namespace {

constexpr size_t kCopyBuffer = 32768;
constexpr int kPathLength = 50;
constexpr uint16_t kOrdinary = 0;   // find: no hidden, system or directory entries

constexpr ColorSet kFullColors = {0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07};
constexpr ColorSet kBoxColors = {0x1F, 0x1F, 0x1F, 0x71, 0, 0, 0};

char source_letter = 'C';
// The source as it was when the user named it. The destination may be on
// the same drive, and entering it moves that drive's current directory.
char source_dir[80];
// Room for the 50 typed characters, the backslash check_destination adds
// and the one a missing root backslash gets.
char destination[84];
char destination_drive[3];
char destination_name[80];
Window* full_window = nullptr;
Window* banner_window = nullptr;
Window* dialog_window = nullptr;

void installer_reset() {
  source_letter = 'C';
  source_dir[0] = '\0';
  std::strcpy(destination, "C:\\TAMENU\\");
  destination_drive[0] = '\0';
  destination_name[0] = '\0';
  full_window = banner_window = dialog_window = nullptr;
  critical_box_reset();
}

// Ctrl-C and Ctrl-Break do nothing: DOS is told to go on.
bool ignore_break() { return true; }

Window* open_box(int left, int top, int right, int bottom, int frame, int shadow, int effect,
                 const ColorSet* colors) {
  Window* w = NewWindow(left, top, right, bottom);
  if (!w) return nullptr;
  SetWindowStyle(w, frame, nullptr, shadow, effect);
  SetWindowColors(w, colors);
  OpenWindow(w);
  return w;
}

void clear_dialog() {
  con_textattr(static_cast<uint8_t>(kBoxColors.text));
  con_clrscr();
}

// Starting with its drive: the drive (2 characters) and the directory part.
bool has_drive(const char* path) { return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'; }

void wait_key() { WaitEvent(); }

// The old AUTOEXEC as DOS reads it in text mode: a Ctrl-Z ends it.
std::string read_text(int from) {
  char in[512];
  std::string text;
  for (;;) {
    uint16_t got = 0;
    if (dos_read(from, in, sizeof in, &got) != 0 || got == 0) break;
    const char* end = static_cast<const char*>(std::memchr(in, 0x1A, got));
    text.append(in, end ? static_cast<size_t>(end - in) : got);
    if (end) break;
  }
  return text;
}

// Writes text as DOS writes a text-mode file: an LF gets its CR, a CR LF
// stays one line end. False when the file could not take all of it.
bool write_text(int to, const std::string& text) {
  std::string out;
  bool cr = false;   // a CR waits to see whether an LF follows
  for (const char c : text) {
    if (cr && c != '\n') out += '\r';
    cr = c == '\r';
    if (cr) continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  if (cr) out += '\r';
  uint16_t done = 0;
  size_t at = 0;
  while (at < out.size()) {
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(out.size() - at, 0x8000));
    if (dos_write(to, out.data() + at, n, &done) != 0 || done != n) return false;
    at += n;
  }
  return true;
}

constexpr char kAutoexec[] = "C:\\AUTOEXEC.BAT";
constexpr char kAutoexecSaved[] = "C:\\AUTOEXEC.TA";

// The change was stopped before the old file was touched.
bool unchanged() {
  ErrorBox(" AUTOEXEC.BAT is unchanged. ");
  return false;
}

// The change could not be made: the old AUTOEXEC.BAT gets its name back.
bool put_back() {
  dos_rename(kAutoexecSaved, kAutoexec);
  return unchanged();
}

// Steps 2-4 of a yes answer, after the file was found. False when the
// change was stopped.
bool change_autoexec(const char* drive, const char* directory_name) {
  uint16_t attrs = 0;
  // An old copy that cannot go would be taken for the current file.
  if (dos_get_attr(kAutoexecSaved, &attrs) == 0 && dos_delete(kAutoexecSaved) != 0) return unchanged();
  if (dos_rename(kAutoexec, kAutoexecSaved) != 0) return unchanged();
  int old_file = -1;
  if (dos_open(kAutoexecSaved, kOpenRead, &old_file) != 0) return put_back();
  // The new file is made for the user alone and then given the old one's
  // permissions: never more open than the file it stands in for.
  int h = -1;
  if (dos_create_new(kAutoexec, kCreatePrivate, &h) != 0) {
    dos_close(old_file);
    return put_back();
  }
  if (dos_match_access(old_file, h) != 0) {
    dos_close(old_file);
    dos_close(h);
    dos_delete(kAutoexec);
    return put_back();
  }
  std::string text = read_text(old_file);
  dos_close(old_file);
  // The added lines; the last one has no line end.
  text += "rem Added by TAVELLO!\n";
  text += std::string(drive) + "\n";
  text += "CD\\" + std::string(directory_name) + "\n";
  text += "TAVELLO5\n";
  text += "rem End of added stuff";
  const bool written = write_text(h, text);
  if (dos_close(h) != 0 || !written) {
    dos_delete(kAutoexec);
    return put_back();
  }
  return true;
}

// On a host where the machine comes up with the user's login, the menu
// program is also started there. A source without the menu program has
// nothing to start.
void start_at_login(const char* drive, const char* directory_name) {
  std::string program = std::string(drive) + "\\";
  if (*directory_name) program += std::string(directory_name) + "\\";
  program += "TAVELLO5.EXE";
  if (dos_start_at_login(program.c_str()) == kErrAccessDenied) ErrorBox(" The login profile is unchanged. ");
}

void start_up() {
  dos_set_break_check(false);
  dos_set_break_handler(ignore_break);
  set_critical_handler(ask_retry_ignore);
  dos_set_critical_handler(critical_error_entry);
  DetectScreen();
  source_letter = static_cast<char>('A' + dos_current_drive());

  full_window = open_box(1, 1, 80, 25, FRAME_NONE, 0, 0, &kFullColors);
  FillRows(1, 0xB0, 0x1B);
  banner_window = open_box(20, 4, 60, 9, FRAME_SINGLE, 1, 1, &kBoxColors);
  CursorOff();
  PutText(5, 2, "T A V E L L O");
  PutText(14, 3, "Installation");
  dialog_window = open_box(10, 12, 70, 23, FRAME_SINGLE, 1, 0, &kBoxColors);
  PutText(2, 10, "ESC to exit");
  PutText(2, 2, "Enter the Drive letter for the SOURCE disk.");
  PutText(27, 4, ":");
}

void source_prompt() {
  for (;;) {
    char letter[2] = {source_letter, '\0'};
    if (EditLine(26, 4, kBoxColors.highlight, letter, 1, FIELD_UPPER) == KEY_ESC) leave_installer();
    if (letter[0]) source_letter = letter[0];
    CursorOff();
    // A letter for no drive leaves the current drive as it is.
    if (std::isalpha(static_cast<unsigned char>(source_letter))) dos_select_drive(source_letter - 'A');
    Dta dta;
    if (dos_find_first("*.*", kOrdinary, &dta) == 0) break;
  }
  std::string cwd;
  dos_getcwd(0, &cwd);
  std::snprintf(source_dir, sizeof source_dir, "%c:\\%s", 'A' + dos_current_drive(), cwd.c_str());
}

void destination_prompt() {
  con_textattr(static_cast<uint8_t>(kBoxColors.text));
  PutText(2, 2, "Enter the full Path for program DESTINATION.");
  for (;;) {
    if (EditLine(4, 4, kBoxColors.highlight, destination, kPathLength, FIELD_UPPER) == KEY_ESC) leave_installer();
    if (check_destination(destination) != 0) continue;
    if (enter_destination() == 0) return;
  }
}

// The source file's path, from the directory remembered at the prompt.
std::string source_path(const char* name) {
  std::string p = source_dir;
  if (p.back() != '\\') p += '\\';
  return p + name;
}

}  // namespace

int check_destination(char* path) {
  if (std::strchr(path, '.')) {
    ErrorBox("Improper entry - No file names.");
    return -1;
  }
  if (char* blank = std::strchr(path, ' ')) *blank = '\0';
  size_t len = std::strlen(path);
  if (len < 74 && (len == 0 || path[len - 1] != '\\')) {
    path[len++] = '\\';
    path[len] = '\0';
  }
  if (!has_drive(path)) {
    ErrorBox(" Must specify Drive - (C:) ");
    return -1;
  }
  // C:TAMENU\ means the directory under the root, which is where
  // enter_destination looks for it: the root's backslash is put in, so
  // neither the directory's name nor the AUTOEXEC.BAT line loses a letter.
  if (path[2] != '\\' && len < 74) {
    std::memmove(path + 3, path + 2, len - 1);
    path[2] = '\\';
  }
  const int before = dos_current_drive();
  const int drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
  dos_select_drive(drive);
  const bool selected = dos_current_drive() == drive;
  dos_select_drive(before);
  if (!selected) {
    ErrorBox(" Invalid drive specified. ");
    return -1;
  }
  return 0;
}

int enter_destination() {
  const char* path = destination;
  destination_drive[0] = path[0];
  destination_drive[1] = ':';
  destination_drive[2] = '\0';
  const char* dir = path + 2;   // begins and ends with '\'
  const int drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
  dos_select_drive(drive);
  if (dos_current_drive() != drive) {
    ErrorBox("Invalid Drive Letter");
    return -1;
  }
  if (const int err = dos_chdir("\\")) {
    ErrorBox(DosErrorText(err));
    return -1;
  }
  const size_t dir_len = std::strlen(dir);
  const size_t name_len = dir_len >= 2 ? dir_len - 2 : 0;
  std::memcpy(destination_name, dir + 1, name_len);
  destination_name[name_len] = '\0';
  if (!destination_name[0]) return 0;
  if (dos_chdir(destination_name) == 0) return 0;
  if (dos_mkdir(destination_name) != 0) {
    ErrorBox("Only once removed from root, Please.");
    return -1;
  }
  if (dos_chdir(destination_name) == 0) return 0;
  ErrorBox("Invalid directory name.");
  return -1;
}

int copy_all_files(const char* dest) {
  Dta dta;
  if (dos_find_first(source_path("*.*").c_str(), kOrdinary, &dta) != 0) {
    ErrorBox("Not the proper disk or drive.");
    return -1;
  }
  // Every file is tried; one that was not copied (its box said so) makes
  // the installation incomplete, and an incomplete one is not reported
  // complete or started at boot.
  int result = 0;
  do {
    if (copy_file(dta.name, dest) != 0) result = -1;
  } while (dos_find_next(&dta) == 0);
  return result;
}

int copy_file(const char* name, const char* dest) {
  auto* buffer = static_cast<uint8_t*>(far_alloc(kCopyBuffer));
  if (!buffer) {
    clear_dialog();
    ErrorBox("Not enough MEMORY!");
    CursorForMode();
    dos_terminate(1);
  }
  const std::string from = source_path(name);
  const std::string target = std::string(dest) + name;
  // The file's line follows the opening of both files, so a device error
  // there shows its box before the line.
  const auto show_line = [&] {
    CursorOff();
    char line[160];
    std::snprintf(line, sizeof line, "\r\n copying  %-13s to %-24s", name, target.c_str());
    con_puts(line);
  };

  // A file that is already where it would go is left as it is: copying it
  // onto itself would empty it.
  std::string from_true, target_true;
  if (dos_truename(from.c_str(), &from_true) == 0 && dos_truename(target.c_str(), &target_true) == 0 &&
      from_true == target_true) {
    show_line();
    far_free(buffer);
    return 0;
  }

  int in = -1;
  uint16_t time = 0, date = 0;
  bool ok = dos_open(from.c_str(), kOpenRead, &in) == 0 && dos_get_ftime(in, &time, &date) == 0;
  // A file kept from other users (a configuration or menu with its
  // passwords) is copied for the user alone: never more open than it was.
  const uint16_t attrs = ok && dos_file_private(in) ? kCreatePrivate : 0;
  // The copy is written beside the target and takes its place only once
  // it is whole: a full disk or a read that fails part way leaves the file
  // of an earlier installation as it was, and an installation that worked
  // keeps working. The temporary is made new, so a link left in a shared
  // destination cannot send the copy somewhere else. A target is made
  // only for a source that could be read.
  DataWriter w;
  const bool made = ok && writer_begin(&w, target.c_str()) == 0;
  ok = made;
  show_line();
  while (ok) {
    uint16_t got = 0;
    if (dos_read(in, buffer, kCopyBuffer, &got) != 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    writer_put(&w, buffer, got);
    ok = !w.failed;
  }
  if (made) {
    if (ok) {
      writer_set_time(&w, time, date);
      ok = writer_end(&w) == 0 && writer_replace(&w, attrs) == 0;
    } else {
      writer_abandon(&w);
    }
  }
  if (in >= 0) dos_close(in);
  far_free(buffer);
  if (ok) return 0;
  char message[40];
  std::snprintf(message, sizeof message, " %s was not copied. ", name);
  ErrorBox(message);
  return -1;
}

void offer_autoexec_change(const char* drive, const char* directory_name) {
  clear_dialog();
  PutText(2, 2, "Would you like to modify your AUTOEXEC.BAT file to");
  PutText(2, 3, "load TAVELLO! when you start your computer?");
  PutText(2, 4, "Please indicate Yes or No:");
  con_textattr(static_cast<uint8_t>(kBoxColors.highlight));
  PutText(29, 4, "   ");
  con_gotoxy(29, 4);
  CursorForMode();

  int answer = 0;
  while (answer == 0) {
    const uint8_t ch = dos_read_char_noecho();
    if (ch == 'Y' || ch == 'y' || ch == 'N' || ch == 'n') {
      answer = std::toupper(ch);
      break;
    }
    if (ch == 0) dos_read_char_noecho();   // an extended key is one key
    Beep();
  }

  if (answer == 'N') {
    PutText(29, 4, "NO");
    con_textattr(static_cast<uint8_t>(kBoxColors.text));
  } else {
    PutText(29, 4, "YES");
    con_textattr(static_cast<uint8_t>(kBoxColors.text));
    PutText(2, 6, "Your old AUTOEXEC.BAT file will be saved as AUTOEXEC.TA.");
    PutText(2, 7, "You will have to reboot your computer for the changes");
    PutText(2, 8, "to take effect");
    int h = -1;
    if (dos_open(kAutoexec, kOpenRead, &h) != 0) {
      ErrorBox("file not found - no changes made.");
      // The box speaks of AUTOEXEC.BAT, which a Linux home seldom has;
      // the user's Yes still holds for the logins.
      start_at_login(drive, directory_name);
      clear_dialog();
      CursorOff();
      return;
    }
    dos_close(h);
    if (change_autoexec(drive, directory_name)) start_at_login(drive, directory_name);
  }
  CursorOff();
  PutText(5, 9, "Press any key...");
  wait_key();
  clear_dialog();
}

void leave_installer() {
  full_window = DeleteWindow(full_window);
  CursorForMode();
  dos_terminate(1);
}

int tainst_main(int, char**) {
  toolkit_reset();
  SetToolkitProfile(INSTALLER_PROFILE);
  installer_reset();
  start_up();
  source_prompt();
  destination_prompt();

  // Copying.
  dos_select_drive(source_dir[0] - 'A');
  clear_dialog();
  if (copy_all_files(destination) != 0) leave_installer();

  offer_autoexec_change(destination_drive, destination_name);

  PutText(20, 3, "Installation Complete");
  PutText(23, 7, "Any key to exit.");
  PutText(15, 9, "T A V E L L O");
  CursorOff();
  wait_key();
  CursorForMode();
  dialog_window = DeleteWindow(dialog_window);
  banner_window = DeleteWindow(banner_window);
  full_window = DeleteWindow(full_window);
  return 0;
}

}  // namespace tav
