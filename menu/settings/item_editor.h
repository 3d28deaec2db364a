// The item editor: the Editor drop-down's commands over the loaded menu's
// items (add, edit, delete, insert, move, alphabetize, passwords), the
// letter picker they share, the item form with its field checks, and the
// add step that makes the first item of an empty menu.
#pragma once

#include "toolkit/field.h"

namespace tav {

// The Editor entries' handlers; the entry's index is not used.
void add_item(int entry);
void edit_item(int entry);
void delete_item(int entry);
void insert_item(int entry);
void move_item(int entry);
void alphabetize_items(int entry);
void change_item_password(int entry);

// The add step alone: the form for a new last item, or the message of a
// full menu. offer_first_item runs it.
void add_item_step();

// An item's index 0-25, or 27 when cancelled. row 1 or 2 carries the
// "[A] through [X]" text; show, when given, is written above it.
int pick_item_letter(int row, const char* prompt, const char* show);
// pick_item_letter, then with a confirmation title prompt_window shows the
// item (behind its password) and stays open for the caller. The index or 27.
int choose_item(const char* prompt, const char* confirm_title);

constexpr int kFormAdd = 1, kFormInsert = 2, kFormEdit = 3;
// The item form over scratch_item for slot. The stored item's index, or
// 27 when cancelled (the table unchanged).
int run_item_form(int slot, int mode);

// Field checks: 0 accepts, -1 keeps the cursor in the field.
int check_item_path(Field* f);
int check_item_parameters(Field* f);

// The four fields of item_table[from] into item_table[to].
void copy_item_fields(int to, int from);

}  // namespace tav
