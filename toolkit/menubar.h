// The menu bar: a row of command menus on screen row 2, each dropping down
// a pick list of commands that run handler functions. Left and Right walk
// the bar and the program's Alt keys jump to an entry. The bar's state is
// kept where the help viewer can read it.
#pragma once
#include <cstdint>

#include "toolkit/window.h"

namespace tav {

using MenuHandler = void (*)(int item);

// One bar entry and its drop-down. A table of them ends with an entry
// without a label; it has at most four entries, one per bar_keys code.
struct CommandMenu {
  const char* label;                    // " ~Menus "; none ends the table
  const char* help_key;                 // while the entry is highlighted on the bar
  const char* const* items;             // with '~'; an empty text ends the list
  const char* const* item_help_keys;    // one per item
  const MenuHandler* handlers;          // one per item, called with the index from 0
  int16_t* selection;                   // the drop-down's remembered choice, from 1
  const char* hot_letters;              // one per item, for the pick list
  int16_t close_first;                  // 1: bar and drop-down go before the handler runs
  int16_t enabled;                      // 0: items in 78h, without hot letters, no handler
};

// Up to four Alt key codes, one per bar entry in table order, then 0. The
// program fills it at start-up; an empty table means no Alt keys.
extern uint16_t bar_keys[5];

// The table of the running bar; none while no bar runs and while a handler
// runs. It stays set after the bar ends.
extern const CommandMenu* active_menus;
extern int16_t bar_entry;          // the highlighted entry, from 1
extern Window* bar_window;         // the open bar, or none
extern Window* dropdown_window;    // the open drop-down, or none
extern int16_t chosen_item;        // the drop-down item picked last, from 1

// The program's translation of a left click on the bar row into the Alt
// code of the entry under the pointer; 514 for a click anywhere else.
// None: every click stays 514.
using BarClickHook = int (*)();
extern BarClickHook bar_click_hook;

// Runs the bar, starting with the drop-down of entry first (0: the user
// chooses on the bar), until a command was run or the bar was left. 514
// when it ended on a click elsewhere, else 0. When the bar or a drop-down
// cannot be had for lack of memory the bar ends with 0, the screen as it was.
int RunMenuBar(const CommandMenu* table, int first);

void menubar_reset();

}  // namespace tav
