// Start-up of the menu program and its main loop. Start-up refuses a second
// copy inside our own DOS prompt, checks DOS, makes our own directory
// current, finds the display and the mouse, reads the configuration and
// the help file, and opens the default menu. The main loop is a pick list
// over the current item column that hands back the command keys.
// exit_program, the only way out, puts back what start-up changed.
#include "menu/shell/startup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "menu/settings/file_picker.h"
#include "menu/settings/item_editor.h"
#include "menu/shell/config.h"
#include "menu/shell/exec_program.h"
#include "menu/shell/main_screen.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/run_item.h"
#include "menu/shell/settings_state.h"
#include "platform/dos_file.h"
#include "platform/dos_memory.h"
#include "platform/platform.h"
#include "toolkit/error_text.h"
#include "toolkit/event.h"
#include "toolkit/help.h"
#include "toolkit/menubar.h"
#include "toolkit/msgbox.h"
#include "toolkit/mouse.h"
#include "toolkit/picklist.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "toolkit/window.h"

namespace tav {

int16_t home_drive = 2;
char home_dir[81];
uint8_t start_attr = 0x07;
bool config_not_found = false;
Window* main_window = nullptr;
Window* prompt_window = nullptr;
int16_t column = kColumnLeft;
int16_t left_row = 1, right_row = 1, cur_row = 1;

namespace {

bool break_check_at_start = true;

constexpr int kTop = 6;            // top line of the column window
constexpr int kRows = 13;          // rows per column
constexpr int kLeftEdges[2] = {14, 38};
constexpr int kRightEdges[2] = {45, 69};

const char* const kNotice[] = {
    " The configuration  file was not found. ", " TAVELLO!  will use the default ",
    " settings.  You may change the settings ", " by pressing ALT | S  or selecting that ",
    " option from the menu bar at the top of ", " screen by using the mouse.             ", ""};

void startup_reset() {
  home_drive = 2;
  home_dir[0] = '\0';
  start_attr = 0x07;
  config_not_found = false;
  break_check_at_start = true;
  main_window = nullptr;
  prompt_window = nullptr;
  column = kColumnLeft;
  left_row = right_row = cur_row = 1;
  toolkit_reset();
  settings_reset();
  menu_state_reset();
  menu_file_reset();
  main_screen_reset();
  exec_program_reset();
  draw_menu_box_hook = draw_menu_box;
  draw_item_hook = draw_item;
  first_row_hook = [] { cur_row = left_row = 1; };
  add_item_hook = add_item_step;
  file_picker_reset();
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

bool file_exists(const char* name) {
  uint16_t attrs = 0;
  return dos_get_attr(name, &attrs) == 0 && !(attrs & 0x10);
}

// The converter of old configurations, through the command interpreter in
// our own directory. Its exit code says nothing to us, only whether it
// could be started; when it could not, the run-time library's text for
// the error is shown. True when it ran.
bool run_converter() {
  // The driver's event routine would point into memory that is about to
  // be swapped out.
  if (mouse_present) ResetMouse();
  const uint16_t code = exec_program("", "/c CNFLIFT.EXE", nullptr);
  restore_home_dir();
  dos_flush_keyboard();
  if (mouse_present) ResetMouse();
  StartMouse();
  HideMouse();
  const int type = code >> 8;
  if (type == 0 || type >= 6) return true;   // it ran, whatever its end
  // The error number the interpreter's start failed with.
  const int err = type == 3 ? (code & 0xFF) : type == 2 ? kErrFileNotFound : kErrNoMemory;
  ErrorBox(DosErrorText(err));
  return false;
}

// Step 10.
void read_configuration() {
  const int r = load_config("TAVELLO5.CNF");
  if (r == 1) return;
  if (!file_exists("TAVELLO4.CNF")) {
    if (file_exists("TAVELLO5.CNF")) {
      // A configuration that is there but cannot be read would leave no
      // menu to load: the default menus come in (their data files attach
      // by name), the file stays until the next save rotates it.
      set_default_config();
      return;
    }
    config_not_found = true;
    set_default_config();
    return;
  }
  // TAVELLO4.CNF may be a current configuration under the old name. Only
  // an older release's file (refused with its box) goes to the converter.
  const int old = load_config("TAVELLO4.CNF");
  if (old == 1) return;
  if (old == 0 && run_converter()) {
    const int again = load_config("TAVELLO5.CNF");
    if (again == 1) return;
    if (again == 0) {
      set_default_config();
      return;
    }
  }
  config_not_found = true;
  set_default_config();
}

// Step 12: the default menu's data file agrees in its first six characters.
MenuEntry* choose_default_menu() {
  if (default_menu)
    for (int i = 0; i < kMenuSlots && menu_table[i].name[0]; ++i)
      if (std::strncmp(menu_table[i].data_file, default_menu->data_file, 6) == 0) return &menu_table[i];
  return &menu_table[0];
}

int item_count() { return last_item + 1; }

void set_column_window(int which) {
  column = static_cast<int16_t>(which);
  if (!column_window) return;
  const int* edges = which == kColumnLeft ? kLeftEdges : kRightEdges;
  column_window->left = static_cast<int16_t>(edges[0]);
  column_window->right = static_cast<int16_t>(edges[1]);
}

void relayout() {
  if (last_item <= 12) {
    set_column_window(kColumnLeft);
    if (cur_row > item_count()) --cur_row;
  } else {
    right_row = static_cast<int16_t>(std::min<int>(right_row, last_item - 12));
  }
  if (column_window) {
    column_window->top = kTop;
    if (column == kColumnLeft)
      column_window->bottom = static_cast<int16_t>(last_item <= 12 ? last_item + 8 : 20);
    else
      column_window->bottom = static_cast<int16_t>(last_item < 25 ? last_item - 5 : 20);
  }
  left_row = static_cast<int16_t>(std::min<int>(left_row, last_item + 1));
  if (cur_row < 1) cur_row = 1;
}

void run_picked(int r) {
  if (column == kColumnRight && !picked_by_letter) r += 13;
  if (r > 13) {
    right_row = static_cast<int16_t>(r - 13);
    set_column_window(kColumnRight);
    cur_row = right_row;
  } else {
    left_row = static_cast<int16_t>(r);
    set_column_window(kColumnLeft);
    cur_row = left_row;
  }
  run_item(r - 1, nullptr);
}

}  // namespace

int translate_main_click() {
  const int cell_col = mouse_x / 8 + 1, line = mouse_y / 8 + 1;
  if (line == 2) {
    if (cell_col >= 2 && cell_col <= 17) return 306;
    if (cell_col >= 18 && cell_col <= 32) return 274;
    if (cell_col >= 33 && cell_col <= 47) return 287;
    if (cell_col >= 48 && cell_col <= 62) return 301;
    return KEY_CLICK;
  }
  if (line < 7) return KEY_CLICK;
  // Below the item rows a click counts for the last row; the pick list
  // has no row past 13 to put the highlight on.
  const int row = std::min(line - 6, kRows);
  const int n = item_count();
  if (n <= kRows)
    cur_row = static_cast<int16_t>(std::min(row, n));
  else
    cur_row = static_cast<int16_t>(cell_col <= 40 ? row : std::min(row, last_item - 12));
  if (cur_row < 1) cur_row = 1;
  if (column == kColumnLeft) {
    if (cell_col >= 43) return 333;
    if (cell_col <= 10) return 331;
  } else {
    if (cell_col >= 74) return 333;
    if (cell_col <= 41) return 331;
  }
  return KEY_CLICK;
}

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
  DetectScreen();
  note_home();
  // DOS keeps the Ctrl-Break setting for everyone; we give it back at exit.
  break_check_at_start = dos_get_break_check();
  dos_set_break_check(false);
  last_activity = monotonic_ms();
  mouse_present = MouseDriverPresent();
  StartMouse();
  HideMouse();

  read_configuration();
  load_help_file("TAVELLO5.HLP");
  current_menu = choose_default_menu();
  build_menu_hotkeys();
  dos_flush_keyboard();
  bar_keys[0] = 306;
  bar_keys[1] = 274;
  bar_keys[2] = 287;
  bar_keys[3] = 301;
  bar_keys[4] = 0;
  bar_click_hook = main_bar_click;

  main_window = NewWindow(1, 1, 80, 25);
  if (main_window) {
    SetWindowStyle(main_window, FRAME_NONE, nullptr, 0, 0);
    SetWindowColors(main_window, &screen_colors);
    if (!OpenWindow(main_window)) main_window = DeleteWindow(main_window);
  }
  program_box = NewWindow(10, 6, 70, 20);
  if (program_box) {
    SetWindowColors(program_box, &program_colors);
    SetWindowStyle(program_box, FRAME_DOUBLE, nullptr, 0, 0);
  }
  CursorOff();
  draw_main_screen(current_menu);
  ShowMouse();
  if (config_not_found) NoticeBox(kNotice);
  // Names that differ in case alone: the platform reads the first of them.
  if (const auto same = dos_same_name_files("TAVELLO5.CNF"); same.size() > 1)
    ErrorBox((" " + same[0] + " and " + same[1] + ": using " + same[0] + " ").c_str());

  prompt_window = NewWindow(17, 3, 60, 8);
  if (!prompt_window) {
    ErrorBox("Not enough memory");
  } else {
    SetWindowColors(prompt_window, &dialog_colors);
    SetWindowStyle(prompt_window, FRAME_SINGLE, "Title                            ", 1, 0);
    const int r = load_menu(current_menu);
    if (r == -1 || r == 27) {
      enter_no_menu_state();
    } else if (r == 0 || last_item < 0) {
      if (!offer_first_item()) exit_program();
    }
  }
  if (menu_state != 0) {
    open_command_menu(1);
    left_row = 1;
  }
  build_item_hotkeys();
  set_column_window(kColumnLeft);
  cur_row = left_row = right_row = 1;
  relayout();

  for (;;) {
    current_help_key = "mscreen";
    CursorOff();
    int r = PickList(column_window, item_hotkeys, &cur_row, 1);
    if (r == 0) continue;
    if (r == KEY_CLICK && mouse_present) {
      r = translate_main_click();
      if (r == 331 || r == 333) left_row = right_row = cur_row;
      if (r == KEY_CLICK || r == 0) continue;
    }
    switch (r) {
      case 306:
        menu_state = -1;
        open_command_menu(1);
        if (menu_state == 0) left_row = cur_row = 1;
        break;
      case 274:
        open_command_menu(2);
        break;
      case 287:
        open_command_menu(3);
        break;
      case 301:
        open_command_menu(4);
        break;
      case 324:
        open_command_menu(0);
        break;
      case 316:
        if (current_menu) save_menu(current_menu->data_file);
        save_config();
        continue;
      case 327:
      case 331:
      case 333:
      case 335:
        if (column_nav(r, column, left_row, right_row, cur_row, item_count(), kRows, column_window,
                       {kLeftEdges[0], kLeftEdges[1], kRightEdges[0], kRightEdges[1]}) == 0)
          continue;
        break;
      case 329:
        cur_row = left_row = right_row = 1;
        break;
      case 337:
        if (column == kColumnLeft)
          cur_row = left_row = right_row = static_cast<int16_t>(std::min(item_count(), kRows));
        else
          cur_row = left_row = right_row = static_cast<int16_t>(last_item - 12);
        break;
      default:
        if (r >= 1 && r <= 26) run_picked(r);
        break;
    }
    relayout();
  }
}

void exit_program() {
  if (menu_modified && current_menu) {
    auto_save = 0;
    confirm_menu_save(current_menu->data_file);
  }
  if (dropdown_window) dropdown_window = DeleteWindow(dropdown_window);
  if (bar_window) bar_window = DeleteWindow(bar_window);
  if (prompt_window) prompt_window = DeleteWindow(prompt_window);
  if (column_window) {
    column_window->left = 10;
    column_window->top = 6;
    column_window->right = 70;
    column_window->bottom = 20;
    column_window = DeleteWindow(column_window);
  }
  if (program_box) program_box = DeleteWindow(program_box);
  if (main_window) main_window = DeleteWindow(main_window);
  HideMouse();
  ResetMouse();
  con_cursor(CursorType::Normal);
  dos_setenv("TAVELLO5", "");
  dos_set_break_check(break_check_at_start);
  dos_terminate(0);
}

}  // namespace tav
