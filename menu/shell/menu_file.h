// The menu data files NAME.OPT: loading a menu's items into item_table
// (behind the menu's password), saving them with the .BAK copy, the
// question before a changed menu is left, the offer of a first item for
// an empty menu, the password scrambling every stored password goes
// through, and the small slot operations of the item editor.
#pragma once

#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"

namespace tav {

constexpr char MENU_MAGIC[] = "TA40OPT";   // 7 bytes, no line end
constexpr int kMenuMagicSize = 7;
constexpr int kMenuItems = 26;
// Characters of each line of an item in the file.
constexpr int kDescriptionWidth = 22;
constexpr int kPathMax = 60;
constexpr int kParametersMax = 60;
constexpr int kPasswordMax = 10;

// The main screen's drawing and the item editor's add step, which load_menu
// and offer_first_item call; none until the main screen and the item
// editor set them.
using MenuBoxHook = void (*)(const MenuEntry* entry);
using MenuItemHook = void (*)(int item);
using MenuStepHook = void (*)();
extern MenuBoxHook draw_menu_box_hook;   // the empty program box with the entry's title
extern MenuItemHook draw_item_hook;      // one item in its column
extern MenuStepHook first_row_hook;      // the highlight to row 1 of the left column
extern MenuStepHook add_item_hook;       // the item editor's add step

// 1 loaded; 0 file missing or not a menu data file; 27 the password
// prompt was left with Esc; -1 the password was wrong three times.
int load_menu(MenuEntry* entry);
// load_menu without the password: the items of the entry's file.
int read_menu_file(MenuEntry* entry);
// data_file is the name without ".OPT". 1 saved; -1 nothing to save or
// the file could not be written (menu_modified then stays set).
int save_menu(const char* data_file);
// Before a changed menu is left: saved at once with auto_save, else the
// user is asked.
void confirm_menu_save(const char* data_file);
// A change of the loaded items: saved at once with auto_save, else marked;
// a save that fails leaves it marked, so the end of the run still offers it.
void note_items_changed();
// For a menu without items: 1 when the user made a first item, else 0.
int offer_first_item();
// Scrambles a typed password into its stored form, or back, in place.
void scramble_password(char* text);

// Slots 0-25 all zero, last_item -1.
void clear_items();
// scratch_item all zero.
void clear_scratch_item();
// A description padded with blanks to 22 characters, or trailing blanks
// taken off (within its first 22 characters).
void pad_description(char* description);
void trim_description(char* description);

void menu_file_reset();

}  // namespace tav
