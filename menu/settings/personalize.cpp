// The title line is the one setting of the configuration that no other
// dialog changes; this is where the user makes the menu their own.
#include "menu/settings/personalize.h"

#include <cstring>

#include "menu/shell/config.h"
#include "menu/shell/settings_state.h"
#include "toolkit/colorset.h"
#include "toolkit/field.h"
#include "toolkit/help.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace tav {

void personalize_title() {
  const char* saved_key = current_help_key;
  current_help_key = "person";
  Window* w = NewWindow(8, 9, 73, 14);
  if (!w) return;
  SetWindowStyle(w, FRAME_SINGLE, " Personalize ", 1, 0);
  SetWindowColors(w, &dialog_colors);
  if (!OpenWindow(w)) {
    DeleteWindow(w);
    current_help_key = saved_key;
    return;
  }
  DrawHotText(3, 1, "Title of the main screen (up to 60 characters):", dialog_colors);
  DrawHotText(3, 4, "~E~n~t~e~r takes it, ~E~s~c leaves it as it was.", dialog_colors);
  char text[61];
  std::strncpy(text, title_text, 60);
  text[60] = '\0';
  const int key = EditLine(3, 2, dialog_colors.highlight, text, 60, FIELD_TEXT);
  DeleteWindow(w);
  current_help_key = saved_key;
  if (key == 27 || std::strcmp(text, title_text) == 0) return;
  std::memcpy(title_text, text, sizeof text);
  CenterTopLine(title_attr, title_text);
  if (auto_save)
    save_config();
  else
    ask_config_save();
}

}  // namespace tav
