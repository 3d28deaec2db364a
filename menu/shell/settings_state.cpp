// Built-in values of the settings.
#include "menu/shell/settings_state.h"

#include <cstring>

namespace tav {

MenuEntry menu_table[kMenuSlots];
char menu_names[kMenuSlots][17];
MenuEntry* default_menu = nullptr;
uint8_t auto_save = 1;
uint8_t blank_minutes = 3;
char title_text[61];
uint8_t title_attr = 0x4E;
uint8_t clock_attr = 0x6E;

ColorSet screen_colors;
ColorSet dialog_colors;
ColorSet dropdown_colors;
ColorSet program_colors;
ColorSet help_colors;
ColorSet error_colors;

void settings_reset() {
  std::memset(menu_table, 0, sizeof menu_table);
  std::memset(menu_names, 0, sizeof menu_names);
  default_menu = nullptr;
  auto_save = 1;
  blank_minutes = 3;
  std::strcpy(title_text, "T A V E L L O   5.01");
  title_attr = 0x4E;
  clock_attr = 0x6E;
  screen_colors = {0x09, 0x07, 0x07, 0x07, 0x07, 0x07, 0x00};
  dialog_colors = {0x31, 0x30, 0x34, 0x1E, 0x31, 0x13, 0x1F};
  dropdown_colors = {0x70, 0x71, 0x71, 0x20, 0x74, 0x31, 0x3E};
  program_colors = {0x1B, 0x1E, 0x1E, 0x5E, 0x1F, 0x31, 0x3E};
  help_colors = {0x30, 0x3B, 0x3F, 0x31, 0x1B, 0x13, 0x1F};
  error_colors = {0x4E, 0x47, 0x4E, 0x47, 0x47, 0x00, 0x00};
}

}  // namespace tav
