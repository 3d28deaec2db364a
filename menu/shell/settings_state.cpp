// Built-in values of the settings.
#include "menu/shell/settings_state.h"

#include <cstring>

namespace tav {

MenuEntry menu_table[kMenuSlots];
char menu_names[kMenuSlots][17];
MenuEntry* default_menu = nullptr;
MenuEntry loaded_default_menu;
uint8_t auto_save = 1;
char title_text[61];
uint8_t title_attr = 0x4E;

void settings_reset() {
  std::memset(menu_table, 0, sizeof menu_table);
  std::memset(menu_names, 0, sizeof menu_names);
  default_menu = nullptr;
  std::memset(&loaded_default_menu, 0, sizeof loaded_default_menu);
  auto_save = 1;
  blank_minutes = 3;
  std::strcpy(title_text, "T A V E L L O   5.01");
  title_attr = 0x4E;
  clock_attr = 0x6E;
  colorsets_reset();
}

}  // namespace tav
