// The password prompt for items and menus: a small dialog with a hidden
// input line, a number of tries and an error box for each wrong one.
#pragma once

namespace tav {

// stored is the scrambled form. 1 right; 27 Esc or a click outside the
// field; 0 the field gave up without a key; -1 every try wrong.
int ask_password(const char* stored, int tries);

}  // namespace tav
