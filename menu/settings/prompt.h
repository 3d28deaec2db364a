// The small dialogs the editors and settings share: prompt_window with its
// ENTER and Cancel buttons, the OK and Cancel buttons of the forms, the
// click tests for both, and the check of a newly typed password.
#pragma once

#include "toolkit/button.h"
#include "toolkit/field.h"

namespace tav {

extern const Button prompt_enter_button;   // "    ~E~N~T~E~R    " at 22, 5
extern const Button prompt_cancel_button;  // " ~Cancel - ~E~S~C " at 41, 5
extern const Button form_ok_button;        // "  ~OK  -  ~F~1~0  " at 22, 14
extern const Button form_cancel_button;    // " ~Cancel - ~E~S~C " at 42, 14

// Gives prompt_window the title (not owned; it must outlive the window's
// use), opens it with its buttons raised and the cursor shown: 1. 0 after
// an error box when it cannot be opened.
int open_prompt_window(const char* title);
void close_prompt_window();

// 1 for a click on ENTER, 0 on Cancel, -1 elsewhere. The hit button is
// shown pressed.
int prompt_button_click();
// The key a prompt loop acts on: a click on ENTER stands for KEY_ENTER, on
// Cancel for KEY_ESC, elsewhere for 0 (nothing); other keys pass through.
int prompt_key(int key);

// Draws the OK and Cancel buttons of a form raised.
void draw_form_buttons();
// A form's button-row action: F10 (324) for OK, ESC (27) for Cancel, 0
// elsewhere.
int form_button_click();

// The check of an unlocked password field: blank is no password; anything
// else is scrambled in place and must be typed once more. Accepted, the
// field is locked and holds the stored form. 0 accepts, -1 stays.
int check_new_password(Field* f);

}  // namespace tav
