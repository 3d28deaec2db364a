// The item editor. Every command works on item_table in memory and
// redraws the lines it changed at once; the form and the password editor
// work on scratch_item, never on an item itself, so a cancelled dialog
// leaves the table as it was.
#include "menu/settings/item_editor.h"

#include <cstdio>
#include <cstring>

#include "menu/settings/file_picker.h"
#include "menu/settings/prompt.h"
#include "menu/shell/main_screen.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/password_prompt.h"
#include "menu/shell/run_item.h"
#include "menu/shell/startup.h"
#include "platform/dos_memory.h"
#include "platform/platform.h"
#include "toolkit/error_text.h"
#include "toolkit/event.h"
#include "toolkit/help.h"
#include "toolkit/keys.h"
#include "toolkit/msgbox.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace tav {

namespace {

constexpr int kFieldPath = 60, kFieldParameters = 40;

// The commands of COMMAND.COM itself: an item may name one instead of a
// program file.
const char* const kInternalCommands[] = {"COPY",  "CTTY", "DATE", "DEL", "DIR",    "ERASE", "MD",   "MKDIR", "PATH",
                                         "REN",   "RENAME", "RD", "RMDIR", "TIME", "TYPE", "VER", "VOL"};

MenuItem& scratch() { return item_table[kScratchItem]; }
int item_count() { return last_item + 1; }
bool menu_full() { return item_count() >= kMenuItems; }

void bell() { dos_print("\a"); }

void move_slot(int to, int from) { std::memcpy(&item_table[to], &item_table[from], sizeof(MenuItem)); }

Window* open_dialog(int left, int top, int right, int bottom, int frame, const char* title) {
  Window* w = NewWindow(left, top, right, bottom);
  if (w) {
    SetWindowStyle(w, frame, title, 1, 0);
    SetWindowColors(w, &dialog_colors);
    if (OpenWindow(w)) return w;
    DeleteWindow(w);
  }
  ErrorBox(DosErrorText(kErrNoMemory));
  return nullptr;
}

// The letter a click on the program box stands for, 0 for none, or 27 for
// a click above or below the box's item rows.
int click_letter() {
  const int col = mouse_x / 8, row = mouse_y / 8;
  const int bottom = column_window ? column_window->bottom - 1 : 19;
  if (row < 5 || row > bottom) return KEY_ESC;
  if (col >= 10 && col <= 39) return 'A' + row - 6;
  if (col >= 41 && col <= 79) return 'N' + row - 6;
  return 0;
}

const char* form_title(int mode) {
  switch (mode) {
    case kFormAdd: return " ADD a new menu item ";
    case kFormInsert: return " INSERT a new menu item ";
    default: return " EDIT an existing menu item ";
  }
}

int upper_az(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Descriptions as padded to 22 characters, a-z taken as A-Z.
int compare_descriptions(const char* a, const char* b) {
  char pa[kDescriptionWidth + 1], pb[kDescriptionWidth + 1];
  std::snprintf(pa, sizeof pa, "%-22.22s", a);
  std::snprintf(pb, sizeof pb, "%-22.22s", b);
  for (int i = 0; i < kDescriptionWidth; ++i) {
    const int ca = upper_az(static_cast<unsigned char>(pa[i])), cb = upper_az(static_cast<unsigned char>(pb[i]));
    if (ca != cb) return ca - cb;
  }
  return 0;
}

}  // namespace

void copy_item_fields(int to, int from) {
  MenuItem& t = item_table[to];
  const MenuItem& f = item_table[from];
  std::memcpy(t.description, f.description, sizeof t.description);
  std::memcpy(t.path, f.path, sizeof t.path);
  std::memcpy(t.parameters, f.parameters, sizeof t.parameters);
  std::memcpy(t.password, f.password, sizeof t.password);
}

int pick_item_letter(int row, const char* prompt, const char* show) {
  Window* w = open_dialog(17, 3, 60, 6, FRAME_SINGLE, prompt);
  if (!w) return 27;
  // With no items there is no last letter to name.
  if (last_item >= 0) {
    char range[20];
    std::snprintf(range, sizeof range, "[A] through [%c]", 'A' + last_item);
    PutText(14, row, range);
  }
  if (show) PutTextAt(27, 3, show, dialog_colors.highlight);
  const char* saved_key = current_help_key;
  current_help_key = "letter";
  CursorOff();
  int result = -1;
  while (result < 0) {
    int key = WaitEvent();
    if (key == KEY_CLICK) key = click_letter();
    if (key == KEY_ESC) {
      result = 27;
      break;
    }
    if (key > 0 && key < 256) key = upper_az(static_cast<unsigned char>(key));
    if (key >= 'A' && key <= 'A' + last_item)
      result = key - 'A';
    else
      bell();
  }
  DeleteWindow(w);
  current_help_key = saved_key;
  return result;
}

int choose_item(const char* prompt, const char* confirm_title) {
  const int i = pick_item_letter(1, prompt, nullptr);
  if (i == 27 || !confirm_title) return i;
  if (!open_prompt_window(confirm_title)) return 27;
  char label[4];
  std::snprintf(label, sizeof label, "[%c]", 'A' + i);
  PutText(5, 1, label);
  PutTextAt(25, 3, item_table[i].description, dialog_colors.highlight);
  if (item_table[i].password[0] && ask_password(item_table[i].password, 3) != 1) {
    close_prompt_window();
    return 27;
  }
  return i;
}

int run_item_form(int slot, int mode) {
  clear_scratch_item();
  if (mode == kFormEdit) copy_item_fields(kScratchItem, slot);
  MenuItem& s = scratch();
  auto restore_slot = [&] {
    if (slot <= last_item) pad_description(item_table[slot].description);
  };
  Window* w = open_dialog(7, 5, 73, 17, FRAME_DOUBLE_SIDES, form_title(mode));
  if (!w) {
    restore_slot();
    return 27;
  }
  draw_form_buttons();
  char letter[4];
  std::snprintf(letter, sizeof letter, "[%c]", mode == kFormAdd ? 'A' + item_count() : 'A' + slot);
  con_textattr(static_cast<uint8_t>(dialog_colors.title));
  PutText(4, 2, letter);
  con_textattr(static_cast<uint8_t>(dialog_colors.text));
  if (!s.path[0]) std::snprintf(s.path, kFieldPath + 1, "%.60s", home_dir);

  if (Field* f = AddField(w, 8, 2, kDescriptionWidth, s.description, FIELD_TEXT, 0)) f->help_key = "editdesc";
  if (Field* f = AddField(w, 4, 4, kFieldPath, s.path, FIELD_UPPER, 0)) {
    f->help_key = "getpath";
    f->check = check_item_path;
  }
  if (Field* f = AddField(w, 4, 6, kFieldParameters, s.parameters, FIELD_TEXT, 0)) {
    f->help_key = "getargs";
    f->check = check_item_parameters;
  }
  if (Field* f = AddField(w, 4, 8, kPasswordMax, s.password, FIELD_SECRET, s.password[0] ? 1 : 0)) {
    f->help_key = "password";
    f->check = check_new_password;
  }
  SetButtonRowAction(form_button_click);
  PutText(2, 1, " Enter the menu item Descripton. ");
  PutText(2, 3, " Enter the full path  (C:\\QPRO\\Q.EXE). ");
  PutText(2, 5, " Enter program parameters (taxfile.wq1). ");
  PutText(2, 7, " Enter password if desired - ENTER for none.");
  if (s.password[0]) PutText(24, 8, "Password protected!");

  for (;;) {
    const int key = RunForm(w);
    if (key == KEY_ESC || key == KEY_ALT_C) {
      restore_slot();
      FreeFields();
      DeleteWindow(w);
      clear_scratch_item();
      return 27;
    }
    pad_description(s.description);
    if (key == KEY_ALT_O || key == KEY_F10) break;
  }
  FreeFields();
  DeleteWindow(w);
  int index = slot;
  switch (mode) {
    case kFormAdd:
      ++last_item;
      index = last_item;
      copy_item_fields(index, kScratchItem);
      draw_item(index);
      break;
    case kFormInsert:
      for (int k = last_item + 1; k > slot; --k) {
        move_slot(k, k - 1);
        draw_item(k);
      }
      copy_item_fields(slot, kScratchItem);
      draw_item(slot);
      ++last_item;
      break;
    default:
      copy_item_fields(slot, kScratchItem);
      draw_item(slot);
      break;
  }
  note_items_changed();
  return index;
}

int check_item_path(Field* f) {
  for (const char* name : kInternalCommands)
    if (std::strcmp(f->text, name) == 0) return 0;
  char work[kFieldPath + 1];
  std::snprintf(work, sizeof work, "%s", f->text);
  const int ok = check_program_file(work, kFieldPath, kProgramExtensions);
  if (ok) drop_root_directory(work);
  std::snprintf(f->text, static_cast<size_t>(f->length) + 1, "%s", work);
  return ok ? 0 : -1;
}

int check_item_parameters(Field* f) {
  if (IsBlank(f->text)) f->text[0] = '\0';
  return 0;
}

void add_item_step() {
  current_help_key = "adddesc";
  if (menu_full()) {
    ErrorBox("Maximum record number has been reached");
    return;
  }
  run_item_form(item_count(), kFormAdd);
}

void add_item(int) {
  add_item_step();
  // An empty menu that is still empty: the first entry once more, or the end.
  if (last_item < 0 && !offer_first_item()) exit_program();
}

void edit_item(int) {
  const int i = choose_item(" Enter letter to EDIT ", nullptr);
  if (i == 27) return;
  if (item_table[i].password[0] && ask_password(item_table[i].password, 3) != 1) return;
  trim_description(item_table[i].description);
  run_item_form(i, kFormEdit);
}

void delete_item(int) {
  const int i = choose_item(" Enter letter to DELETE ", " Delete this menu item? ");
  if (i == 27) return;
  const char* saved_key = current_help_key;
  current_help_key = "ddelete";
  CursorOff();
  bool erase = false;
  for (bool done = false; !done;) {
    const int key = prompt_key(WaitEvent());
    if (key == KEY_ESC || key == 'n' || key == 'N' || key == KEY_ALT_C) {
      done = true;
    } else if (key == KEY_ENTER) {
      erase = done = true;
    } else {
      bell();
    }
  }
  close_prompt_window();
  current_help_key = saved_key;
  if (erase) {
    for (int k = i; k < last_item; ++k) {
      move_slot(k, k + 1);
      draw_item(k);
    }
    clear_item(last_item);
    std::memset(&item_table[last_item], 0, sizeof(MenuItem));
    --last_item;
    menu_modified = true;
  }
  if (last_item >= 0) {
    if (cur_row > 1) --cur_row;
    return;
  }
  // The last item gone: no menu file of no items is left behind.
  if (current_menu) {
    char name[sizeof MenuEntry::data_file + 4];
    std::snprintf(name, sizeof name, "%s.OPT", current_menu->data_file);
    dos_delete(name);
  }
  enter_no_menu_state();
  menu_modified = false;
}

void insert_item(int) {
  if (menu_full()) {
    ErrorBox("Maximum record number has been reached");
    return;
  }
  const int i = pick_item_letter(1, " Insert a new ITEM at ... ", nullptr);
  if (i == 27) return;
  run_item_form(i, kFormInsert);
}

void move_item(int) {
  const int from = pick_item_letter(1, " Select ITEM to move ", nullptr);
  if (from == 27) return;
  const int to = pick_item_letter(2, " Select destination for... ", item_table[from].description);
  if (to == 27) return;
  move_slot(kScratchItem, from);
  if (from < to) {
    for (int k = from; k < to; ++k) {
      move_slot(k, k + 1);
      draw_item(k);
    }
  } else {
    for (int k = from; k > to; --k) {
      move_slot(k, k - 1);
      draw_item(k);
    }
  }
  move_slot(to, kScratchItem);
  draw_item(to);
  clear_scratch_item();
  menu_modified = true;
}

void alphabetize_items(int) {
  for (int i = 0; i < last_item; ++i)
    for (int j = i + 1; j <= last_item; ++j)
      if (compare_descriptions(item_table[i].description, item_table[j].description) > 0) {
        move_slot(kScratchItem, i);
        move_slot(i, j);
        move_slot(j, kScratchItem);
      }
  clear_scratch_item();
  for (int i = 0; i <= last_item; ++i) draw_item(i);
  menu_modified = true;
}

void change_item_password(int) {
  const int i = choose_item(" Letter of password to change. ", nullptr);
  if (i == 27) return;
  if (item_table[i].password[0] && ask_password(item_table[i].password, 1) != 1) return;
  const char* saved_key = current_help_key;
  current_help_key = "password";
  copy_item_fields(kScratchItem, i);
  if (!open_prompt_window(" Add - Delete - Change  Password ")) {
    clear_scratch_item();
    current_help_key = saved_key;
    return;
  }
  char line[40];
  std::snprintf(line, sizeof line, "[%c] %s", 'A' + i, item_table[i].description);
  PutText(2, 1, line);
  MenuItem& s = scratch();
  scramble_password(s.password);
  for (;;) {
    const int key = prompt_key(EditLine(29, 1, dialog_colors.highlight, s.password, kPasswordMax, FIELD_SECRET));
    if (key == KEY_ESC || key == KEY_ALT_C) break;
    if (key == KEY_ENTER || key == KEY_ALT_O) {
      if (IsBlank(s.password)) s.password[0] = '\0';
      scramble_password(s.password);
      copy_item_fields(i, kScratchItem);
      menu_modified = true;
      break;
    }
  }
  // The clear text must not stay behind in the edit slot.
  clear_scratch_item();
  close_prompt_window();
  current_help_key = saved_key;
}

}  // namespace tav
