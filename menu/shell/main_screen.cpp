// The main screen and the command menus of the menu program.
#include "menu/shell/main_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "menu/settings/blanking.h"
#include "menu/settings/colours.h"
#include "menu/settings/item_editor.h"
#include "menu/settings/menu_editor.h"
#include "menu/settings/personalize.h"
#include "menu/shell/config.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/run_item.h"
#include "menu/shell/startup.h"
#include "platform/platform.h"
#include "toolkit/event.h"
#include "toolkit/help.h"
#include "toolkit/msgbox.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"

namespace tav {

// Paints the title line, the bar, the background and the program box, and runs the four drop-downs
// that load, edit, configure, save and leave. build_tables fills command_menus from fixed lists
// and the menu names; open_command_menu rebuilds them, hands them to the menu bar and repeats
// while no menu is loaded. A choice under Menus reaches select_menu, which replaces the items in
// item_table. Item drawing and item hot keys follow last_item, so it must be right before a
// redraw. main_screen_reset must come before the first drop-down, because rebuilding the tables
// carries the Editor and Settings enabled flags over.
Window* program_box = nullptr;
Window* column_window = nullptr;
CommandMenu command_menus[5];
// Letter i belongs to menu_table[i]; the string is rebuilt by build_menu_hotkeys whenever the
// table has changed.
char menu_hotkeys[kMenuSlots + 1];
char item_hotkeys[27];

namespace {

constexpr char kBarText[] =
    "  ~Menus          ~Editor         ~Settings       E~xit                 ~F~1 = Help   ";

// Menus: the names of the table, each with the same help key.
const char* menu_items[kMenuSlots + 1];
const char* menu_item_keys[kMenuSlots];
MenuHandler menu_handlers[kMenuSlots];
// The choices live outside command_menus and are passed by address, so they survive each rebuild
// of the tables.
int16_t menus_choice = 1, editor_choice = 1, settings_choice = 1, exit_choice = 1;

void editor_save(int) {
  if (current_menu) save_menu(current_menu->data_file);
}
// Declared ahead because kSettingsHandlers needs its address before the body appears.
void settings_colors(int);
void settings_save(int) { save_config(); }
void settings_personalize(int) { personalize_title(); }
// A save that fails keeps the program on the main screen, the change still
// marked, so that the user can save elsewhere or leave without saving.
void exit_save(int) {
  // "Nothing to Save" is no failure: nothing is lost by leaving.
  const bool menu_kept = !current_menu || save_menu(current_menu->data_file) == 1 || !menu_modified;
  // Both saves run before the decision to leave, so a failed menu save does not stop the settings
  // from being written.
  const bool config_kept = save_config() == 1;
  if (menu_kept && config_kept) exit_program();
}
void exit_no_save(int) { exit_program(); }
void exit_dos(int) { dos_prompt(); }

// Labels, help keys, handlers and the hot letters in build_tables ("aedimlps") are matched by
// position: an entry added, moved or removed must change in all four. The empty string ends the
// list.
const char* const kEditorItems[] = {"~Add", "~Edit", "~Delete", "~Insert", "~Move", "A~lphabetize",
                                    "~Passwords", "~Save", ""};
const char* const kEditorKeys[] = {"add", "edit", "del", "insert", "move", "alpha", "passw", "save"};
const MenuHandler kEditorHandlers[] = {add_item,  edit_item,         delete_item,          insert_item,
                                       move_item, alphabetize_items, change_item_password, editor_save};
const char* const kSettingsItems[] = {"~Colors",    "~Edit Menus",   "Default ~Menu", "~Blanking",
                                      "~Auto Save", "~Personalize", "~Save",         ""};
const char* const kSettingsKeys[] = {"colors", "edmenus", "demenu", "blank", "asave", "person", "savecnf"};
void settings_edit_menus(int) { change_menus(); }
void settings_default_menu(int) { choose_default_menu(); }
void settings_blanking(int) { blanking_settings(); }
void settings_auto_save(int) { auto_save_setting(); }
void exit_about(int) { show_about(); }
const MenuHandler kSettingsHandlers[] = {settings_colors,   settings_edit_menus,  settings_default_menu,
                                         settings_blanking, settings_auto_save,   settings_personalize,
                                         settings_save};
const char* const kExitItems[] = {"~Save Menu - EXIT", "E~xit - NO SAVE", "~DOS Prompt", "~About", ""};
const char* const kExitKeys[] = {"saveexit", "xnosave", "dos", ""};
const MenuHandler kExitHandlers[] = {exit_save, exit_no_save, exit_dos, exit_about};

void build_tables() {
  int n = 0;
  // Stops one slot early, so the empty name that ends the list has room even when the table is
  // full.
  for (; n < kMenuSlots - 1 && menu_names[n][0]; ++n) {
    menu_items[n] = menu_names[n];
    menu_item_keys[n] = "cmenus";
    menu_handlers[n] = select_menu;
  }
  menu_items[n] = "";
  command_menus[0] = {" ~Menus ", "menu", menu_items, menu_item_keys, menu_handlers, &menus_choice,
                      menu_hotkeys, 1, 1};
  // Editor and Settings keep their enabled flags: they follow the menu.
  const int16_t editor_on = command_menus[1].enabled, settings_on = command_menus[2].enabled;
  command_menus[1] = {" ~Editor ", "editor", kEditorItems, kEditorKeys, kEditorHandlers, &editor_choice,
                      "aedimlps", 1, editor_on};
  command_menus[2] = {" ~Settings ", "sets", kSettingsItems, kSettingsKeys, kSettingsHandlers, &settings_choice,
                      "cembaps", 1, settings_on};
  command_menus[3] = {" E~xit ", "exit", kExitItems, kExitKeys, kExitHandlers, &exit_choice, "sxda", 0, 1};
  command_menus[4] = {};
  // After menus were removed the remembered choice may lie past the end: choice 5 with 3 menus
  // becomes 3, and with no menus it becomes 1.
  if (menus_choice > n) menus_choice = static_cast<int16_t>(n > 0 ? n : 1);
}

// Items 0-12 fill rows 6-18 at column 11, items 13-25 the same rows at column 42; item 13 gives
// row 13 - 7 = 6. The mouse pointer is left to the caller to hide.
void put_item(int i) {
  const bool left = i < 13;
  const int row = left ? i + 6 : i - 7;
  const int label_col = left ? 11 : 42;
  char label[4];
  std::snprintf(label, sizeof label, "[%c]", 'A' + i);
  PutTextAt(label_col, row, label, program_colors.accent);
  PutTextAt(label_col + 4, row, item_table[i].description, program_colors.text);
}

// The reload after the colours undoes any change not saved. It replaces
// the table of menus too, so the loaded menu is found again by its data
// file; one the file does not know yet keeps its entry in memory.
void settings_colors(int) {
  // A copy, not the pointer: current_menu may point into the table that load_config overwrites.
  const MenuEntry keep = current_menu ? *current_menu : MenuEntry{};
  current_help_key = "maincol";
  colour_settings();
  if (load_config("TAVELLO5.CNF") == 0) set_default_config();
  if (prompt_window) SetWindowColors(prompt_window, &dialog_colors);
  if (column_window) SetWindowColors(column_window, &program_colors);
  refresh_help_colours();
  if (current_menu) current_menu = find_menu_entry(keep);
  // Comes after find_menu_entry, which may have added a row whose letter belongs in the string
  // too.
  build_menu_hotkeys();
  draw_main_screen(current_menu);
  for (int i = 0; i <= last_item; ++i) draw_item(i);
  StartMouse();
  CursorOff();
  ShowMouse();
}

}  // namespace

// Compares data files and not names, so a menu renamed in memory still finds its row. The returned
// pointer refers to the table or to the one static spare entry, which the next call that finds the
// table full overwrites.
MenuEntry* find_menu_entry(const MenuEntry& entry) {
  int n = 0;
  for (; n < kMenuMax && menu_table[n].name[0]; ++n)
    if (std::strcmp(menu_table[n].data_file, entry.data_file) == 0) return &menu_table[n];
  if (n == kMenuMax) {
    // No room: the menu stays loaded beside the table, so its items are
    // still saved into its own file and never over another menu's.
    static MenuEntry unlisted;
    unlisted = entry;
    return &unlisted;
  }
  menu_table[n] = entry;
  // The drop-down is built from menu_names, so the new row must appear there at the same index.
  std::memcpy(menu_names[n], entry.name, sizeof menu_names[n]);
  return &menu_table[n];
}

void main_screen_reset() {
  colours_reset();
  blanking_reset();
  blanker_check = screen_blanker;
  program_box = nullptr;
  column_window = nullptr;
  std::memset(command_menus, 0, sizeof command_menus);
  menu_hotkeys[0] = '\0';
  item_hotkeys[0] = '\0';
  menus_choice = editor_choice = settings_choice = exit_choice = 1;
  build_tables();
  // Must follow build_tables, which would carry over the zero flags left by the memset.
  command_menus[1].enabled = command_menus[2].enabled = 1;
}

void build_menu_hotkeys() {
  int n = 0;
  for (int i = 0; i < kMenuSlots - 1 && menu_table[i].name[0]; ++i) menu_hotkeys[n++] = menu_table[i].hot_letter;
  menu_hotkeys[n] = '\0';
}

void forget_menus_choice() { menus_choice = 1; }

void build_item_hotkeys() {
  const int n = last_item + 1;
  for (int i = 0; i < n && i < 26; ++i) item_hotkeys[i] = static_cast<char>('a' + i);
  // Three items give "abc"; with last_item -1, n is 0 and the string is empty, so no letter picks
  // an item.
  item_hotkeys[n > 0 ? (n < 26 ? n : 26) : 0] = '\0';
}

void enable_menu_commands(bool on) { command_menus[1].enabled = command_menus[2].enabled = on ? 1 : 0; }

void enter_no_menu_state() {
  menu_state = 1;
  enable_menu_commands(false);
  // With -1 the loops up to last_item draw nothing and save_menu refuses to write an empty file.
  last_item = -1;
}

void draw_main_screen(const MenuEntry* entry) {
  HideMouse();
  const ConsoleState saved = con_state();
  CenterTopLine(title_attr, title_text);
  // The full screen becomes the console window while the bar and background are painted; the
  // caller's window, cursor and attribute are put back afterwards.
  con_window(1, 1, 80, 25);
  DrawHotText(1, 2, kBarText, dropdown_colors);
  FillBackground(0xB2, screen_colors.text);
  // After the background fill, which would otherwise paint over the shadow.
  if (program_box) DrawShadow(program_box);
  char blank[81];
  std::memset(blank, ' ', 80);
  blank[80] = '\0';
  PutTextAt(0, 24, blank, clock_attr);
  UpdateClock();
  ShowDate();
  con_window(saved.win_left, saved.win_top, saved.win_right, saved.win_bottom);
  con_gotoxy(saved.cur_x, saved.cur_y);
  con_textattr(saved.attr);
  if (!column_window) {
    // Opened once, after the background is painted, because the window saves what lies beneath it.
    // Later calls find it set and repaint the box alone.
    column_window = NewWindow(10, 6, 70, 20);
    if (column_window) {
      SetWindowColors(column_window, &program_colors);
      SetWindowStyle(column_window, FRAME_DOUBLE, nullptr, 0, 0);
      if (!OpenWindow(column_window)) column_window = DeleteWindow(column_window);
    }
  }
  draw_menu_box(entry);
  ShowMouse();
}

void draw_menu_box(const MenuEntry* entry) {
  HideMouse();
  DrawFrame(10, 6, 70, 20, program_colors.border, FRAME_DOUBLE, 1);
  // The title lies on the frame's top line, so it must be written after the frame. Without an
  // entry the box stays untitled.
  if (entry) PutTextAt(27, 5, entry->title, program_colors.title);
  ShowMouse();
}

// Pads the description in item_table itself to 22 characters, so a shorter text covers the longer
// one drawn before it; save_menu trims the blanks again. Slots 26 and 27 have no place on the
// screen and are refused.
void draw_item(int i) {
  if (i < 0 || i > 25) return;
  char* d = item_table[i].description;
  size_t n = std::strlen(d);
  while (n < 22) d[n++] = ' ';
  d[22] = '\0';
  HideMouse();
  put_item(i);
  ShowMouse();
}

void clear_item(int i) {
  if (i < 0 || i > 25) return;
  // Repeats the placement arithmetic of put_item, so the two must change together. The item in the
  // table is untouched.
  const int row = i < 13 ? i + 6 : i - 7;
  HideMouse();
  PutTextAt(i < 13 ? 11 : 42, row, "                           ", program_colors.text);
  ShowMouse();
}

int column_nav(int key, int16_t& column, int16_t& left_row, int16_t& right_row, int16_t& cur_row, int n,
               int rows, Window* w, const ColumnEdges& edges) {
  // Without a window the column still changes and just the edges are skipped.
  auto to_column = [&](int16_t which) {
    column = which;
    if (!w) return;
    w->left = static_cast<int16_t>(which == kColumnLeft ? edges.left_left : edges.right_left);
    w->right = static_cast<int16_t>(which == kColumnLeft ? edges.left_right : edges.right_right);
  };
  switch (key) {
    case 327:
      cur_row = left_row = right_row = 1;
      to_column(kColumnLeft);
      break;
    case 331:
      if (column == kColumnLeft) return 331;
      left_row = cur_row;
      to_column(kColumnLeft);
      break;
    case 335:
      if (n < rows) {
        if (w) cur_row = static_cast<int16_t>(w->bottom - w->top);
        break;
      }
      // With 20 items in rows of 13 this gives row 7, and the fall-through moves to the right
      // column's last item. With exactly 13 there is no right column, so the highlight stays on
      // row 13 of the left.
      cur_row = left_row = right_row = static_cast<int16_t>(n == rows ? rows : n - rows);
      to_column(kColumnLeft);
      [[fallthrough]];
    case 333:
      // The key is tested because End arrives here too and must not be turned away.
      if (key == 333 && column == kColumnRight) return 333;
      if (n > rows) {
        // The right column may be shorter: from row 10 with 20 items and 13 rows, the highlight
        // lands on row 7.
        right_row = static_cast<int16_t>(std::min(static_cast<int>(cur_row), n - rows));
        to_column(kColumnRight);
        cur_row = right_row;
      }
      break;
    default:
      return 0;
  }
  // With 20 items and 13 rows the bottom is top + 14 for the left column and top + 8 for the
  // right.
  if (w) w->bottom = static_cast<int16_t>(w->top + 1 + (column == kColumnLeft ? std::min(n, rows) : n - rows));
  return 1;
}

// The ranges follow the column where each word of kBarText starts, so moving a word means moving
// its range. A click at mouse_x 136 is column 18, the E of Editor, and gives 274, which is 256
// plus the scan code of E.
int main_bar_click() {
  if (mouse_y / 8 != 1) return KEY_CLICK;
  const int col = mouse_x / 8 + 1;
  if (col >= 2 && col <= 17) return 306;
  if (col >= 18 && col <= 32) return 274;
  if (col >= 33 && col <= 47) return 287;
  if (col >= 48 && col <= 62) return 301;
  return KEY_CLICK;
}

int open_command_menu(int k) {
  build_tables();
  current_help_key = "main";
  int r = RunMenuBar(command_menus, k);
  // The bar comes back until a menu is loaded or the program is left. Tables are rebuilt each
  // time, since a handler may have changed the menu names.
  while (menu_state == 1) {
    ErrorBox(" Must load a Menu. ");
    build_tables();
    r = RunMenuBar(command_menus, k);
  }
  // The handler may have loaded another menu or changed the number of items.
  build_item_hotkeys();
  if (r == KEY_CLICK) {
    const int t = translate_main_click();
    if (t != KEY_CLICK) return t;
  }
  return r == 0 ? 27 : KEY_CLICK;
}

void redraw_menu_box() {
  if (!current_menu) return;
  draw_menu_box(current_menu);
  for (int i = 0; i <= last_item; ++i) draw_item(i);
}

void reload_current_menu() {
  if (!current_menu) return;
  if (read_menu_file(current_menu) == 0 && !offer_first_item()) enter_no_menu_state();
}

void select_menu(int i) {
  // Must come before load_menu, which clears item_table and with it the unsaved changes.
  if (menu_modified && current_menu) confirm_menu_save(current_menu->data_file);
  const int r = load_menu(&menu_table[i]);
  // Esc at the password: load_menu asks before it clears anything, so the earlier menu stays
  // loaded and its state is unchanged.
  if (r == 27) return;
  if (r == 0) {
    if (!offer_first_item()) {
      enter_no_menu_state();
      return;
    }
  } else if (r == -1) {
    // A wrong password also leaves the earlier items in place; the no-menu state is entered just
    // when there were none.
    if (last_item == -1) enter_no_menu_state();
    return;
  }
  current_menu = &menu_table[i];
  menu_state = 0;
  enable_menu_commands(true);
}

}  // namespace tav
