// The pick list: the rows of an open window become a vertical list with a
// highlight bar. Up and Down move it, Enter, a second click or a hot letter
// picks, ESC leaves, and command keys can be handed back to the caller.
#pragma once
#include <cstdint>

#include "toolkit/window.h"

namespace tav {

// The selection word of the running pick list; the help viewer reads it.
extern int16_t* pick_selection;
// Set by the caller around a drop-down: a click on an entry picks it at once.
extern uint16_t dropdown_mode;
// 1 when the last pick came from a hot letter; the main screen reads it.
extern uint16_t picked_by_letter;

// The command keys a pick list hands back when its caller asks for them:
// the Alt letters of the menus, F2-F10, the cursor block, Alt-F1-Alt-F5,
// Ctrl-PgDn/PgUp and Alt-1-Alt-9.
bool IsHandBackKey(int key);

// Runs the list over the open window's interior rows, entry k on row k.
// hot_letters: one character per entry, or none. selection: from 1, valid
// on entry, the final one on return. pass: 1 hands back the keys above.
// Gives the entry picked, 0 for ESC, 514 for a click on no entry, or a
// handed-back key. No window (one that could not be had) gives 0 at once.
int PickList(const Window* w, const char* hot_letters, int16_t* selection, int pass);

void picklist_reset();

}  // namespace tav
