// ask_password: the typed text is scrambled and compared with the stored
// form, so the clear text of a password is never kept.
#include "menu/shell/password_prompt.h"

#include <cstring>

#include "menu/shell/menu_file.h"
#include "toolkit/colorset.h"
#include "toolkit/field.h"
#include "toolkit/help.h"
#include "toolkit/msgbox.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace tav {

int ask_password(const char* stored, int tries) {
  current_help_key = "";
  Window* w = NewWindow(30, 5, 50, 7);
  if (!w) return 27;
  SetWindowStyle(w, FRAME_SINGLE, " ENTER PASSWORD ", 1, 0);
  SetWindowColors(w, &dialog_colors);
  if (!OpenWindow(w)) {
    DeleteWindow(w);
    return 27;
  }
  int result = -1;
  for (; tries > 0; --tries) {
    char typed[kPasswordMax + 1] = "";
    const int key = EditLine(6, 1, dialog_colors.highlight, typed, kPasswordMax, FIELD_SECRET);
    if (key == 27 || key == KEY_CLICK) {
      result = 27;
      break;
    }
    if (key == 0) {
      result = 0;
      break;
    }
    scramble_password(typed);
    if (std::strncmp(typed, stored, kPasswordMax + 1) == 0) {
      result = 1;
      break;
    }
    ErrorBox(" Invalid password ");
  }
  DeleteWindow(w);
  return result;
}

}  // namespace tav
