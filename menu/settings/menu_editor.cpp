// The menu definitions editor. current_menu and default_menu point into
// the table of menus; every move of an entry (sorting, deleting) moves
// them with it, so they keep designating menus, not positions.
#include "menu/settings/menu_editor.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "menu/settings/prompt.h"
#include "menu/shell/config.h"
#include "menu/shell/main_screen.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/password_prompt.h"
#include "platform/platform.h"
#include "toolkit/button.h"
#include "toolkit/help.h"
#include "toolkit/mouse.h"
#include "toolkit/msgbox.h"
#include "toolkit/picklist.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"
#include "toolkit/keys.h"

namespace tav {

namespace {

int menu_count() {
  int n = 0;
  while (n < kMenuMax && menu_table[n].name[0]) ++n;
  return n;
}

// The configuration's copy of the default menu stands for the entry whose
// data file agrees with it in six characters, as at start-up. Pointing at
// the entry itself lets it follow its menu through sorts and edits.
void designate_default() {
  if (default_menu != &loaded_default_menu) return;
  for (int i = 0; i < menu_count(); ++i)
    if (std::strncmp(menu_table[i].data_file, loaded_default_menu.data_file, 6) == 0) {
      default_menu = &menu_table[i];
      return;
    }
}

void swap_entries(int i, int j) {
  const MenuEntry t = menu_table[i];
  menu_table[i] = menu_table[j];
  menu_table[j] = t;
  for (MenuEntry** p : {&current_menu, &default_menu}) {
    if (*p == &menu_table[i])
      *p = &menu_table[j];
    else if (*p == &menu_table[j])
      *p = &menu_table[i];
  }
}

int slot_of(const MenuEntry* p) {
  for (int i = 0; i < kMenuSlots; ++i)
    if (p == &menu_table[i]) return i;
  return -1;
}

void copy_name(int i) { std::memcpy(menu_names[i], menu_table[i].name, sizeof menu_names[i]); }

// DOS names know no case.
bool same_file_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// A data-file name is one file of the program's directory: a DOS name of
// up to 8 characters without a path, an extension or a wildcard, and no
// device's, whose "file" would take the items nowhere or to the screen.
bool plain_file_name(const char* name) {
  for (const char* p = name; *p; ++p)
    if (std::strchr("\\/:.*?\"<>|+=;,[] ", *p) || static_cast<unsigned char>(*p) < ' ') return false;
  static const char* const kDevices[] = {"CON",  "AUX",  "PRN",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* d : kDevices)
    if (same_file_name(name, d)) return false;
  return true;
}

// The entry the menu form works on; its own file is its to drop.
const MenuEntry* form_entry = nullptr;
// The data file the user last declined to attach (and so deleted): a menu
// given that name starts without items.
char declined_file[sizeof MenuEntry::data_file];

bool menu_file_exists(const char* data_file) {
  char file[sizeof MenuEntry::data_file + 4];
  std::snprintf(file, sizeof file, "%s.OPT", data_file);
  uint16_t attrs = 0;
  return dos_get_attr(file, &attrs) == 0;
}

bool used_by_other_menu(const char* data_file, const MenuEntry* self) {
  for (int i = 0; i < menu_count(); ++i)
    if (&menu_table[i] != self && same_file_name(menu_table[i].data_file, data_file)) return true;
  return false;
}

// The loaded menu whose file was declined: it starts as a menu whose file
// is not there, with the offer of a first item, and nothing of its old
// items is left to be saved.
void start_without_items() {
  menu_modified = false;
  clear_items();
  reload_current_menu();
}

// ---- The four actions -------------------------------------------------------

void add_menu() {
  const int n = menu_count();
  if (n >= kMenuMax) {
    ErrorBox(" Maximum number of menus exist. ");
    return;
  }
  MenuEntry* e = &menu_table[n];
  std::memset(e, 0, sizeof *e);
  std::strcpy(e->help_key, "cmenus");
  run_menu_form(e, 1);
  copy_name(n);
}

void edit_menu(int16_t* selection) {
  const int c = pick_menu(selection, " Menu to Edit ");
  if (c == 0) return;
  MenuEntry* e = &menu_table[c - 1];
  if (e->password[0] && ask_password(e->password, 3) != 1) return;
  run_menu_form(e, 3);
  copy_name(c - 1);
}

void delete_menu(int16_t* selection) {
  const int c = pick_menu(selection, " Menu to DELETE ");
  if (c == 0) {
    sort_menu_table();
    return;
  }
  const int k = c - 1;
  MenuEntry* e = &menu_table[k];
  if (e == current_menu) {
    ErrorBox(" You may not delete current MENU. ");
    return;
  }
  if (e->password[0] && ask_password(e->password, 3) != 1) return;
  if (!AskYesNo(" About to DELETE this menu! ", e->name)) return;
  char file[sizeof e->data_file + 4];
  std::strcpy(file, e->data_file);
  std::strcat(file, ".OPT");
  // Only a file of our own directory goes with the menu.
  const bool own_file = e->data_file[0] && plain_file_name(e->data_file);
  // A file still attached to another menu keeps that menu's items.
  const bool shared = used_by_other_menu(e->data_file, e);
  designate_default();
  // The default menu gone, the first menu becomes the default: the one
  // start-up would fall back to, so the file and the screen agree.
  const bool was_default = default_menu == e;
  const int n = menu_count();
  for (int i = k; i < n; ++i) {
    menu_table[i] = menu_table[i + 1];
    copy_name(i);
  }
  std::memset(&menu_table[n], 0, sizeof menu_table[n]);
  for (MenuEntry** p : {&current_menu, &default_menu})
    if (slot_of(*p) > k) --*p;
  if (was_default) default_menu = &menu_table[0];
  uint16_t attrs = 0;
  if (own_file && !shared && dos_get_attr(file, &attrs) == 0 && !(attrs & 0x10)) dos_delete(file);
  build_menu_hotkeys();
  forget_menus_choice();
  ask_config_save();
  sort_menu_table();
}

void menu_password(int16_t* selection) {
  const int c = pick_menu(selection, " Edit Password ");
  if (c == 0) return;
  MenuEntry* e = &menu_table[c - 1];
  char buf[sizeof e->password];
  std::memcpy(buf, e->password, sizeof buf);
  buf[sizeof buf - 1] = '\0';
  if (buf[0] && ask_password(buf, 3) != 1) return;
  current_help_key = "password";
  if (!open_prompt_window(" Add - Delete - Change  Password ")) return;
  scramble_password(buf);
  DrawHotText(2, 1, e->name, dropdown_colors);
  for (;;) {
    const int key = prompt_key(EditLine(29, 1, dialog_colors.highlight, buf, 10, FIELD_SECRET));
    if (key == KEY_ESC || key == KEY_ALT_C) break;
    if (key != KEY_ENTER && key != KEY_ALT_O) continue;
    if (IsBlank(buf)) buf[0] = '\0';
    scramble_password(buf);
    std::memcpy(e->password, buf, sizeof e->password);
    ask_config_save();
    break;
  }
  close_prompt_window();
}

}  // namespace

char menu_hot_letter(const char* name) {
  char letter = 0;
  for (const char* p = name; *p; ++p)
    if (*p == '~' && p[1]) letter = p[1];
  return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

void make_menu_title(const char* name, char title[26]) {
  std::memset(title, ' ', 25);
  title[0] = '[';
  title[24] = ']';
  title[25] = '\0';
  char plain[17];
  int len = 0;
  for (const char* p = name; *p && len < 16; ++p)
    if (*p != '~') plain[len++] = *p;
  const int at = (25 - len) / 2;
  for (int i = 0; i < len && at + i < 24; ++i) title[at + i] = plain[i];
}

void sort_menu_table() {
  designate_default();
  const int n = menu_count();
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j)
      if (static_cast<unsigned char>(menu_table[j].hot_letter) < static_cast<unsigned char>(menu_table[i].hot_letter))
        swap_entries(i, j);
    copy_name(i);
  }
  build_menu_hotkeys();
}

int check_hot_key(Field* f) {
  if (menu_hot_letter(f->text) == 0) {
    ErrorBox(" Must specify Hot Key (~). ");
    return -1;
  }
  return 0;
}

int check_menu_file(Field* f) {
  TrimRight(f->text);
  if (IsBlank(f->text)) {
    ErrorBox(" Must enter a file name for menu. ");
    return -1;
  }
  if (!plain_file_name(f->text)) {
    ErrorBox(" Invalid file name for menu. ");
    return -1;
  }
  char file[20];
  std::strcpy(file, f->text);
  std::strcat(file, ".OPT");
  uint16_t attrs = 0;
  if (dos_get_attr(file, &attrs) == 0) {
    if (attrs & 0x10) {
      ErrorBox(" Unable to create file. ");
      return -1;
    }
    const char* saved_key = current_help_key;
    current_help_key = "filexist";
    const int attach = AskYesNo(" This file already exists ", "Would you like to attach it to this menu?");
    current_help_key = saved_key;
    if (!attach) {
      // Another menu's items are not ours to throw away: a new name, then.
      if (used_by_other_menu(f->text, form_entry)) {
        ErrorBox(" Another menu uses this file. ");
        return -1;
      }
      dos_delete(file);
      std::snprintf(declined_file, sizeof declined_file, "%s", f->text);
    }
    return 0;
  }
  // A trial creation, never over a name that is there: the real file is
  // written when the menu's items are first saved.
  int h = -1;
  if (dos_create_new(file, 0, &h) != 0) {
    ErrorBox(" Unable to create file. ");
    return -1;
  }
  dos_close(h);
  dos_delete(file);
  return 0;
}

void run_menu_form(MenuEntry* entry, int mode) {
  current_help_key = "menuname";
  declined_file[0] = '\0';
  MenuEntry copy = *entry;
  form_entry = entry;
  Window* w = NewWindow(15, 7, 65, 17);
  if (!w) return;
  SetWindowColors(w, &dialog_colors);
  SetWindowStyle(w, FRAME_SINGLE, mode == 1 ? " Define a new MENU " : " Edit MENU definition ", 1, 0);
  if (!OpenWindow(w)) {
    DeleteWindow(w);
    return;
  }
  draw_form_buttons();
  Field* name = AddField(w, 4, 2, 16, copy.name, FIELD_TEXT, 0);
  Field* file = AddField(w, 4, 4, 8, copy.data_file, FIELD_UPPER, 0);
  Field* pass = AddField(w, 4, 6, 10, copy.password, FIELD_SECRET, copy.password[0] ? 1 : 0);
  if (!name || !file || !pass) {
    FreeFields();
    DeleteWindow(w);
    return;
  }
  name->help_key = "menuname";
  name->check = check_hot_key;
  file->help_key = "filename";
  file->check = check_menu_file;
  pass->help_key = "mpass";
  pass->check = check_new_password;
  SetButtonRowAction(form_button_click);
  // The prompts are plain text: the "~" in the first is shown, not a mark.
  con_textattr(static_cast<uint8_t>(dialog_colors.text));
  PutText(2, 1, "Enter the menu name with an '~'.");
  DrawPlainText(2, 3, "Enter the menu file name without an ext.", dialog_colors.text);
  DrawPlainText(2, 5, "Enter password if desired - ENTER for none.", dialog_colors.text);
  DrawHotText(4, 2, copy.name, dialog_colors);
  DrawPlainText(4, 4, copy.data_file, dialog_colors.text);
  if (copy.password[0]) DrawPlainText(20, 6, "Password protected!", dialog_colors.text);
  for (;;) {
    const int key = RunForm(w);
    if (key == KEY_ESC || key == KEY_ALT_C) {
      FreeFields();
      DeleteWindow(w);
      // The loaded menu's own file, declined, is gone even so.
      if (entry == current_menu && declined_file[0] && same_file_name(entry->data_file, declined_file))
        start_without_items();
      return;
    }
    if (key != KEY_ALT_O && key != KEY_F10) continue;
    // A form left from a field whose check never ran still needs a name
    // with its hot letter and a data file: nothing half-made is kept.
    if (check_hot_key(name) != 0) continue;
    TrimRight(copy.data_file);
    if (IsBlank(copy.data_file)) {
      ErrorBox(" Must enter a file name for menu. ");
      continue;
    }
    break;
  }
  FreeFields();
  DeleteWindow(w);
  copy.hot_letter = menu_hot_letter(copy.name);
  make_menu_title(copy.name, copy.title);
  // The loaded menu moved to another file. One that is not there yet takes
  // the items on the screen, as any change of them would. One that is there
  // was attached: its items are shown, once the old ones are in their own
  // file, so they are never saved over the attached file's.
  const bool entry_was_current = entry == current_menu;
  const bool moved = entry_was_current && !same_file_name(entry->data_file, copy.data_file);
  const bool attached = moved && menu_file_exists(copy.data_file);
  // A file declined (and so deleted) leaves the loaded menu that takes it
  // without items: none of the old ones may be saved into it later.
  const bool declined = entry_was_current && same_file_name(copy.data_file, declined_file);
  const bool items_follow = moved && !attached && last_item >= 0 && !declined;
  if (attached && menu_modified) confirm_menu_save(entry->data_file);
  *entry = copy;
  sort_menu_table();
  ask_config_save();
  if (items_follow) note_items_changed();
  // The box shows the loaded menu's title, which the name makes.
  if (declined)
    start_without_items();
  else if (attached)
    reload_current_menu();
  else if (entry_was_current)
    redraw_menu_box();
}

int pick_menu(int16_t* selection, const char* title) {
  current_help_key = "pickmenu";
  const int n = menu_count();
  if (n == 0) return 0;
  designate_default();
  if (default_menu)
    for (int i = 0; i < n; ++i)
      if (std::strncmp(menu_table[i].name, default_menu->name, 6) == 0) {
        *selection = static_cast<int16_t>(i + 1);
        break;
      }
  if (*selection < 1 || *selection > n) *selection = 1;
  Window* w = NewWindow(30, 4, 50, n + 8);
  if (!w) return 0;
  SetWindowColors(w, &dropdown_colors);
  SetWindowStyle(w, FRAME_SINGLE, title, n + 8 <= 23 ? 1 : 0, 0);
  if (!OpenWindow(w)) {
    DeleteWindow(w);
    return 0;
  }
  if (mouse_present) SetMouseRows(8, (n + 5) * 8 > 144 ? (n + 5) * 8 : 144);
  const Button cancel = {32, static_cast<int16_t>(n + 5), " ~Cancel - ~E~S~C ", 14, &dropdown_colors, nullptr};
  DrawButton(&cancel, BUTTON_RAISED);
  for (int i = 0; i < n; ++i) DrawHotText(4, i + 1, menu_names[i], dropdown_colors);
  int choice = 0;
  for (;;) {
    // The list is the first n rows; the button lies below them.
    const int16_t bottom = w->bottom;
    w->bottom = static_cast<int16_t>(w->top + n + 1);
    const int r = PickList(w, menu_hotkeys, selection, 1);
    w->bottom = bottom;
    if (r == 0 || r == KEY_ESC || r == KEY_ALT_C) break;
    if (r == KEY_CLICK) {
      if (ButtonHit(&cancel)) break;
      continue;
    }
    if (r >= 1 && r <= n) {
      choice = r;
      break;
    }
  }
  DeleteWindow(w);
  if (mouse_present) SetMouseRows(8, 144);
  return choice > kMenuMax ? 0 : choice;
}

void choose_default_menu() {
  int16_t selection = 1;
  for (;;) {
    const int c = pick_menu(&selection, " Select Default ");
    if (c == 0) return;
    MenuEntry* e = &menu_table[c - 1];
    if (e->password[0] && !AskYesNo(" This menu is password protected! ", "Use it as the DEFAULT menu anyway?")) continue;
    default_menu = e;
    ask_config_save();
    return;
  }
}

void change_menus() {
  current_help_key = "anmenu";
  Window* w = NewWindow(32, 4, 53, 9);
  if (!w) return;
  SetWindowColors(w, &dropdown_colors);
  SetWindowStyle(w, FRAME_SINGLE, " CHANGE MENUS ", 1, 0);
  if (!OpenWindow(w)) {
    DeleteWindow(w);
    return;
  }
  DrawHotText(2, 1, "~Add new Menu", dropdown_colors);
  DrawHotText(2, 2, "~Edit existing Menu", dropdown_colors);
  DrawHotText(2, 3, "~Delete a Menu", dropdown_colors);
  DrawHotText(2, 4, "~Passwords", dropdown_colors);
  int16_t selection = 1;
  const uint16_t mode = dropdown_mode;
  dropdown_mode = 1;
  int r = 0;
  do r = PickList(w, "aedp", &selection, 0);
  while (r == KEY_CLICK);
  dropdown_mode = mode;
  DeleteWindow(w);
  switch (r) {
    case 1: add_menu(); break;
    case 2: edit_menu(&selection); break;
    case 3: delete_menu(&selection); break;
    case 4: menu_password(&selection); break;
    default: break;
  }
}

}  // namespace tav
