// The menu program's settings in memory: the table of menus and the
// settings the configuration file holds, with their built-in values.
#pragma once
#include <cstddef>
#include <cstdint>

#include "toolkit/colorset.h"
#include "toolkit/event.h"

namespace tav {

// One menu of the table of menus, as the configuration file stores it.
struct MenuEntry {
  char name[17];       // with "~" before the hot letter; empty ends the table
  char title[26];      // painted on the program box's top border
  char data_file[13];  // menu data file without ".OPT"
  char password[11];   // scrambled; empty = none
  char help_key[9];
  char hot_letter;     // lower case
};
static_assert(sizeof(MenuEntry) == 77);
static_assert(offsetof(MenuEntry, title) == 17);
static_assert(offsetof(MenuEntry, data_file) == 43);
static_assert(offsetof(MenuEntry, password) == 56);
static_assert(offsetof(MenuEntry, help_key) == 67);
static_assert(offsetof(MenuEntry, hot_letter) == 76);

constexpr int kMenuSlots = 17;   // at most 16 used, the one after the last stays empty

extern MenuEntry menu_table[kMenuSlots];
extern char menu_names[kMenuSlots][17];
extern MenuEntry* default_menu;
// The copy of the default menu's entry that the configuration file
// carries; default_menu refers to it after a load.
extern MenuEntry loaded_default_menu;
extern uint8_t auto_save;
extern char title_text[61];
extern uint8_t title_attr;
// blank_minutes and clock_attr are read by the event wait on every pass
// and live with it; the six colour sets live with the toolkit.

// Every setting back to its built-in value (at the program's entry).
void settings_reset();

}  // namespace tav
