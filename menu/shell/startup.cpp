// Start-up of the menu program: refuse a second copy inside our own DOS
// prompt, check DOS, make our own directory current, find the display and
// the mouse. exit_program puts back what start-up changed.
#include "menu/shell/startup.h"

#include <cstring>
#include <string>

#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "platform/platform.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"

namespace tav {

int16_t home_drive = 2;
char home_dir[81];
uint8_t start_attr = 0x07;
bool config_not_found = false;

namespace {

bool break_check_at_start = true;

void startup_reset() {
  home_drive = 2;
  home_dir[0] = '\0';
  start_attr = 0x07;
  config_not_found = false;
  break_check_at_start = true;
  toolkit_reset();
  settings_reset();
  menu_state_reset();
}

// Step 4: "C:\DIR\SUB\TAVELLO5.EXE" -> drive C:, directory "\DIR\SUB".
void enter_own_directory(const char* arg0) {
  std::string path = arg0 ? arg0 : "";
  for (char& c : path)
    if (c == '/') c = '\\';
  if (path.size() >= 2 && path[1] == ':') {
    const int letter = std::toupper(static_cast<unsigned char>(path[0]));
    if (letter >= 'A' && letter <= 'Z') dos_select_drive(letter - 'A');
    path.erase(0, 2);
  }
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return;
  std::string dir = path.substr(0, slash + 1);
  // The root keeps its backslash: without it there is no directory to name.
  if (dir.size() > 1) dir.pop_back();
  dos_chdir(dir.c_str());
}

void note_home() {
  home_drive = static_cast<int16_t>(dos_current_drive());
  std::string cwd;
  dos_getcwd(0, &cwd);
  std::string full = std::string(1, static_cast<char>('A' + home_drive)) + ":\\" + cwd;
  std::strncpy(home_dir, full.c_str(), sizeof home_dir - 1);
  home_dir[sizeof home_dir - 1] = '\0';
}

}  // namespace

int tavello5_main(int argc, char** argv) {
  startup_reset();
  if (dos_getenv("TAVELLO5")) {
    dos_print("\n\r-=*  TAVELLO! Already loaded - type EXIT to return.  *=-\n\r");
    dos_terminate(0);
  }
  std::memset(menu_names, 0, sizeof menu_names);
  current_menu = nullptr;
  blank_minutes = 3;
  if (dos_get_version().major < 3) {
    dos_print("  Needs at least MS-DOS 3.0.");
    dos_terminate(1);
  }
  enter_own_directory(argc > 0 ? argv[0] : nullptr);
  start_attr = con_state().normal_attr;
  screen_base = DetectAdapter() == ADAPTER_MONO ? kMonoVideoSeg : kColorVideoSeg;
  note_home();
  // DOS keeps the Ctrl-Break setting for everyone; we give it back at exit.
  break_check_at_start = dos_get_break_check();
  dos_set_break_check(false);
  last_activity = static_cast<int32_t>(time_seconds());
  mouse_present = MouseDriverPresent();
  StartMouse();
  HideMouse();
  exit_program();
}

void exit_program() {
  HideMouse();
  ResetMouse();
  con_cursor(CursorType::Normal);
  dos_setenv("TAVELLO5", "");
  dos_set_break_check(break_check_at_start);
  dos_terminate(0);
}

}  // namespace tav
