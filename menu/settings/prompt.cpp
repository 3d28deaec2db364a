// prompt_window is created once at start-up and reused with a new title
// by every editor and setting that asks one question.
#include "menu/settings/prompt.h"

#include "menu/shell/menu_file.h"
#include "menu/shell/password_prompt.h"
#include "menu/shell/run_item.h"
#include "menu/shell/startup.h"
#include "platform/dos_memory.h"
#include "platform/platform.h"
#include "toolkit/error_text.h"
#include "toolkit/keys.h"
#include "toolkit/mouse.h"
#include "toolkit/msgbox.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace tav {

const Button prompt_enter_button = {22, 5, "    ~E~N~T~E~R    ", 13, &dialog_colors, nullptr};
const Button prompt_cancel_button = {41, 5, " ~Cancel - ~E~S~C ", 14, &dialog_colors, nullptr};
const Button form_ok_button = {22, 14, "  ~OK  -  ~F~1~0  ", 14, &dialog_colors, nullptr};
const Button form_cancel_button = {42, 14, " ~Cancel - ~E~S~C ", 14, &dialog_colors, nullptr};

int open_prompt_window(const char* title) {
  if (!prompt_window) {
    ErrorBox(DosErrorText(kErrNoMemory));
    return 0;
  }
  SetWindowStyle(prompt_window, FRAME_SINGLE, title, 1, 0);
  if (!OpenWindow(prompt_window)) {
    ErrorBox(DosErrorText(kErrNoMemory));
    return 0;
  }
  DrawButton(&prompt_enter_button, BUTTON_RAISED);
  DrawButton(&prompt_cancel_button, BUTTON_RAISED);
  CursorForMode();
  return 1;
}

void close_prompt_window() {
  if (prompt_window && prompt_window->saved) CloseWindow(prompt_window);
}

int prompt_button_click() {
  if (ButtonHit(&prompt_enter_button)) return 1;
  if (ButtonHit(&prompt_cancel_button)) return 0;
  return -1;
}

int prompt_key(int key) {
  if (key != KEY_CLICK) return key;
  const int hit = prompt_button_click();
  return hit == 1 ? KEY_ENTER : hit == 0 ? KEY_ESC : 0;
}

void draw_form_buttons() {
  DrawButton(&form_ok_button, BUTTON_RAISED);
  DrawButton(&form_cancel_button, BUTTON_RAISED);
}

int form_button_click() {
  if (ButtonHit(&form_ok_button)) return KEY_F10;
  if (ButtonHit(&form_cancel_button)) return KEY_ESC;
  return 0;
}

int check_new_password(Field* f) {
  if (IsBlank(f->text)) {
    f->text[0] = '\0';
    return 0;
  }
  scramble_password(f->text);
  if (ask_password(f->text, 3) != 1) {
    f->text[0] = '\0';
    return -1;
  }
  f->read_only = 1;
  const ConsoleState cs = con_state();
  if (f->window && f->window->colors) con_textattr(static_cast<uint8_t>(f->window->colors->text));
  PutText(f->column + 10, f->row, "Password protected!");
  con_textattr(cs.attr);
  return 0;
}

}  // namespace tav
