// Built-in values of the loaded menu's state.
#include "menu/shell/menu_state.h"

#include <cstring>

namespace tav {

MenuItem item_table[kItemSlots];
int16_t last_item = -1;
MenuEntry* current_menu = nullptr;
int16_t menu_state = 1;
bool menu_modified = false;

void menu_state_reset() {
  std::memset(item_table, 0, sizeof item_table);
  std::strcpy(item_table[kBlankerItem].description, "blanker");
  last_item = -1;
  current_menu = nullptr;
  menu_state = 1;
  menu_modified = false;
}

}  // namespace tav
