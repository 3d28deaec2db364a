// The menu definitions: adding, editing, deleting and protecting whole
// menus of the table, choosing the default menu, and the window that lists
// the menus for a choice.
#pragma once
#include <cstdint>

#include "menu/shell/settings_state.h"
#include "toolkit/field.h"

namespace tav {

// Settings "~Edit Menus": the CHANGE MENUS list and its four actions.
void change_menus();
// Settings "Default ~Menu".
void choose_default_menu();
// The menus for a choice: 1-16, or 0 when cancelled. *selection starts the
// highlight (the default menu's line when there is one) and keeps the last.
int pick_menu(int16_t* selection, const char* title);
// mode 1 defines a new menu, 3 edits one. The entry changes only when the
// form is accepted.
void run_menu_form(MenuEntry* entry, int mode);
// By hot letter; current_menu and default_menu keep designating their
// menus, and the Menus drop-down's texts and hot letters follow.
void sort_menu_table();

// The form's checks: 0 accepts, -1 keeps the cursor in the field.
int check_hot_key(Field* f);
int check_menu_file(Field* f);

// The title a menu gets from its name: the name without its marks,
// centred between brackets, 25 characters.
void make_menu_title(const char* name, char title[26]);
// The lower-case letter after the last "~" that has one, or 0.
char menu_hot_letter(const char* name);

}  // namespace tav
