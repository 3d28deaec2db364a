// The loaded menu: its item table and the state that says which menu is
// loaded and whether its items differ from the file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "menu/shell/settings_state.h"

namespace tav {

struct MenuItem {
  char description[24];   // 22 characters, padded with blanks in memory
  char path[62];
  char parameters[62];
  char password[11];      // scrambled; empty = none
};
static_assert(sizeof(MenuItem) == 159);
static_assert(offsetof(MenuItem, path) == 24);
static_assert(offsetof(MenuItem, parameters) == 86);
static_assert(offsetof(MenuItem, password) == 148);

constexpr int kItemSlots = 28;
constexpr int kScratchItem = 26;
constexpr int kBlankerItem = 27;

extern MenuItem item_table[kItemSlots];
extern int16_t last_item;          // index of the last item, -1 for none
extern MenuEntry* current_menu;    // none until a menu is chosen
extern int16_t menu_state;         // 1 no menu, 0 loaded, -1 choosing one
extern bool menu_modified;

void menu_state_reset();

}  // namespace tav
