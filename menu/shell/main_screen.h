// The main screen and the system's menu bar: the title line, the bar, the
// program box with its two item columns and the status line, and the four
// command menus with the operations their entries run.
#pragma once
#include <cstdint>

#include "menu/shell/settings_state.h"
#include "toolkit/menubar.h"
#include "toolkit/window.h"

namespace tav {

// The program box (not opened; its shadow is painted) and the column
// window, which saves the screen under the box and is then narrowed to the
// current column for the pick list.
extern Window* program_box;
extern Window* column_window;

extern CommandMenu command_menus[5];
extern char menu_hotkeys[kMenuSlots + 1];
extern char item_hotkeys[27];

void draw_main_screen(const MenuEntry* entry);
void draw_menu_box(const MenuEntry* entry);
void draw_item(int i);
void clear_item(int i);

// k = 0: the bar with nothing open; 1-4 the drop-downs. 27 after any use
// or Esc, 514 for a click that meant nothing, or a key made from a click.
int open_command_menu(int k);
void select_menu(int i);
// The loaded menu's entry now names another file: its items, read again
// (no password asked), or the first-item offer as for a menu chosen.
void reload_current_menu();
// The program box again with the loaded menu's title and items.
void redraw_menu_box();

void build_menu_hotkeys();
// The Menus drop-down opens on its first entry again (after a deletion).
void forget_menus_choice();
void build_item_hotkeys();
// The Editor and Settings drop-downs follow whether a menu is loaded.
void enable_menu_commands(bool on);
// The no-menu state: nothing loaded, Editor and Settings off.
void enter_no_menu_state();

// Home, Left, Right and End over two columns of rows_per_column rows each,
// for the main screen's items and the file picker's entries. column is
// kColumnLeft or kColumnRight (the key codes of Left and Right); the
// column window's edges become left_edges or right_edges and its bottom
// follows the current column's length. 0 for another key, 331 or 333 when
// the key asks for the column already current, else 1.
struct ColumnEdges {
  int left_left, left_right, right_left, right_right;
};
int column_nav(int key, int16_t& column, int16_t& left_row, int16_t& right_row, int16_t& cur_row, int count,
               int rows_per_column, Window* column_window, const ColumnEdges& edges);

// The bar row's click as the Alt code of the entry under the pointer.
int main_bar_click();

// The entry of the table that stands for the same menu (its data file);
// one the table lacks is put back behind the others, or kept beside a
// full table.
MenuEntry* find_menu_entry(const MenuEntry& entry);

void main_screen_reset();

}  // namespace tav
