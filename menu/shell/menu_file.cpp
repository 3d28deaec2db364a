// NAME.OPT: the magic, then four LF-ended lines per item (description,
// path, parameters, scrambled password) to the end of the file. Lines are
// read whole and cut to their slots, so a long line costs only its own
// tail, never the items after it.
#include "menu/shell/menu_file.h"

#include <cstdint>
#include <cstring>

#include "menu/shell/data_file.h"
#include "menu/shell/password_prompt.h"
#include "toolkit/help.h"
#include "toolkit/msgbox.h"

namespace tav {

MenuBoxHook draw_menu_box_hook = nullptr;
MenuItemHook draw_item_hook = nullptr;
MenuStepHook first_row_hook = nullptr;
MenuStepHook add_item_hook = nullptr;

namespace {

// The scrambling key, a constant of every file that stores a password.
// Each byte has bit 7 set and bits 5 and 6 clear, so a printable
// character (20h-7Fh) always becomes a byte of A0h-FFh: never a NUL,
// never a line end.
constexpr uint8_t kPasswordKey[10] = {0x93, 0x8A, 0x9C, 0x85, 0x97, 0x81, 0x9E, 0x8D, 0x96, 0x88};
constexpr bool key_keeps_text_printable() {
  for (uint8_t k : kPasswordKey)
    if ((k & 0xE0) != 0x80) return false;
  return true;
}
static_assert(key_keeps_text_printable());

constexpr uint8_t LF = 0x0A;

void data_file_name(const char* data_file, const char* ext, char* out, size_t size) {
  char base[sizeof MenuEntry::data_file];
  std::strncpy(base, data_file, sizeof base - 1);
  base[sizeof base - 1] = '\0';
  std::strncpy(out, base, size - 1);
  out[size - 1] = '\0';
  std::strncat(out, ext, size - 1 - std::strlen(out));
}

void read_items(DataReader* r) {
  while (last_item + 1 < kMenuItems) {
    MenuItem& item = item_table[last_item + 1];
    if (reader_text(r, LF, item.description, kDescriptionWidth) == kTextNone) break;
    pad_description(item.description);
    reader_text(r, LF, item.path, kPathMax);
    reader_text(r, LF, item.parameters, kParametersMax);
    reader_text(r, LF, item.password, kPasswordMax);
    ++last_item;
  }
}

// The magic: the only thing a menu data file can fail on.
bool menu_file_loads(const char* name) {
  DataReader r;
  if (reader_open(&r, name) != 0) return false;
  char magic[kMenuMagicSize];
  const bool ok = reader_bytes(&r, magic, sizeof magic) == sizeof magic && std::memcmp(magic, MENU_MAGIC, sizeof magic) == 0;
  reader_close(&r);
  return ok;
}

}  // namespace

void menu_file_reset() {
  draw_menu_box_hook = nullptr;
  draw_item_hook = nullptr;
  first_row_hook = nullptr;
  add_item_hook = nullptr;
}

void scramble_password(char* text) {
  for (size_t i = 0; text[i]; ++i) text[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^ kPasswordKey[i % 10]);
}

void clear_items() {
  std::memset(item_table, 0, sizeof(MenuItem) * kMenuItems);
  last_item = -1;
}

void clear_scratch_item() { std::memset(&item_table[kScratchItem], 0, sizeof(MenuItem)); }

void pad_description(char* description) {
  size_t n = strnlen(description, kDescriptionWidth);
  while (n < kDescriptionWidth) description[n++] = ' ';
  description[kDescriptionWidth] = '\0';
}

void trim_description(char* description) {
  size_t n = strnlen(description, kDescriptionWidth);
  while (n > 0 && description[n - 1] == ' ') --n;
  description[n] = '\0';
}

int load_menu(MenuEntry* entry) {
  if (entry->password[0]) {
    const int r = ask_password(entry->password, 3);
    if (r != 1) return r;
  }
  return read_menu_file(entry);
}

int read_menu_file(MenuEntry* entry) {
  clear_items();
  if (draw_menu_box_hook) draw_menu_box_hook(entry);
  current_menu = entry;
  char name[kDataNameSize];
  data_file_name(entry->data_file, ".OPT", name, sizeof name);
  DataReader r;
  if (reader_open(&r, name) != 0) return 0;
  // The magic is a text line of at most 7 characters: a line end inside
  // it is a mismatch like any other byte.
  char magic[kMenuMagicSize];
  if (reader_bytes(&r, magic, sizeof magic) != sizeof magic || std::memcmp(magic, MENU_MAGIC, sizeof magic) != 0) {
    reader_close(&r);
    ErrorBox(" Not a proper .OPT file. ");
    return 0;
  }
  read_items(&r);
  reader_close(&r);
  menu_state = 0;
  if (draw_item_hook)
    for (int i = 0; i <= last_item; ++i) draw_item_hook(i);
  if (first_row_hook) first_row_hook();
  return 1;
}

int save_menu(const char* data_file) {
  if (last_item < 0) {
    ErrorBox(" Nothing to Save ");
    menu_modified = false;
    return -1;
  }
  char name[kDataNameSize];
  data_file_name(data_file, ".OPT", name, sizeof name);
  DataWriter w;
  if (writer_begin(&w, name) != 0) {
    ErrorBox(" Cannot open file.");
    return -1;
  }
  writer_put(&w, MENU_MAGIC, kMenuMagicSize);
  for (int i = 0; i <= last_item && i < kMenuItems; ++i) {
    MenuItem& item = item_table[i];
    trim_description(item.description);
    writer_text(&w, item.description, kDescriptionWidth);
    writer_byte(&w, LF);
    writer_text(&w, item.path, kPathMax);
    writer_byte(&w, LF);
    writer_text(&w, item.parameters, kParametersMax);
    writer_byte(&w, LF);
    writer_text(&w, item.password, kPasswordMax);
    writer_byte(&w, LF);
  }
  if (writer_commit(&w, menu_file_loads) != 0) {
    ErrorBox(" Cannot open file.");
    return -1;
  }
  menu_modified = false;
  return 1;
}

void confirm_menu_save(const char* data_file) {
  if (auto_save) {
    save_menu(data_file);
    return;
  }
  current_help_key = "needsave";
  if (AskYesNo(" Menu Data has been Modified ", "Would you like to save this menu?")) save_menu(data_file);
  menu_modified = false;
}

void note_items_changed() {
  if (!(auto_save && current_menu) || save_menu(current_menu->data_file) != 1) menu_modified = true;
}

int offer_first_item() {
  const int16_t state = menu_state;
  if (AskYesNo(" Menu Data File not found ", "Would you like to make the first entry?") && add_item_hook) {
    const int16_t before = last_item;
    add_item_hook();
    if (last_item > before) {
      menu_state = 0;
      return 1;
    }
  }
  menu_state = state;
  return 0;
}

}  // namespace tav
