// TAVELLO5.CNF: a binary file of fixed fields, two NUL-ended texts and the
// table of menus to the end of the file. A load goes into a copy first
// and reaches the settings only when the file held everything up to the
// colour sets, so a refused file changes nothing.
#include "menu/shell/config.h"

#include <cstring>

#include "menu/shell/data_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "toolkit/colorset.h"
#include "toolkit/event.h"
#include "toolkit/msgbox.h"

namespace tav {

namespace {

constexpr int kColorSetBytes = 14;

// The file's order of the colour sets.
ColorSet* const kColorOrder[kColorSets] = {&screen_colors, &dialog_colors, &dropdown_colors,
                                           &program_colors, &help_colors,  &error_colors};

// Every text field ends inside its slot, whatever the file held: the rest
// of the program reads them as strings.
void seal(MenuEntry* e) {
  e->name[sizeof e->name - 1] = '\0';
  e->title[sizeof e->title - 1] = '\0';
  e->data_file[sizeof e->data_file - 1] = '\0';
  e->password[sizeof e->password - 1] = '\0';
  e->help_key[sizeof e->help_key - 1] = '\0';
}

ColorSet color_set_from(const uint8_t* b) {
  uint16_t w[7];
  for (int i = 0; i < 7; ++i) w[i] = static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
  return {w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
}

void put_color_set(DataWriter* w, const ColorSet& c) {
  const uint16_t words[7] = {c.text, c.border, c.title, c.highlight, c.accent, c.button, c.button_accent};
  for (uint16_t v : words) {
    writer_byte(w, static_cast<uint8_t>(v & 0xFF));
    writer_byte(w, static_cast<uint8_t>(v >> 8));
  }
}

// Everything after the magic; false when the file ends too early.
bool read_body(DataReader* r, ConfigFile* c) {
  if (reader_bytes(r, &c->default_entry, sizeof c->default_entry) != sizeof c->default_entry) return false;
  seal(&c->default_entry);
  uint8_t two[2];
  if (reader_bytes(r, two, 2) != 2) return false;
  c->auto_save = two[0];
  c->blank_minutes = two[1];
  // Texts longer than their settings are cut there; the reader passes
  // over the rest so the fields behind them stay in their places.
  if (reader_text(r, 0, c->title, kTitleMax) != kTextWhole) return false;
  if (reader_text(r, 0, c->blanker, kBlankerPathMax) != kTextWhole) return false;
  if (reader_bytes(r, two, 2) != 2) return false;
  c->title_attr = two[0];
  c->clock_attr = two[1];
  for (ColorSet& set : c->colors) {
    uint8_t b[kColorSetBytes];
    if (reader_bytes(r, b, sizeof b) != sizeof b) return false;
    set = color_set_from(b);
  }
  // The table runs to the end of the file. Only whole records count, no
  // more than 16, and an empty name ends the table as it does in memory.
  c->menus = 0;
  while (c->menus < kMenuMax) {
    MenuEntry* e = &c->table[c->menus];
    if (reader_bytes(r, e, sizeof *e) != sizeof *e) break;
    seal(e);
    if (e->name[0] == '\0') break;
    ++c->menus;
  }
  return true;
}

void install(const ConfigFile& c) {
  loaded_default_menu = c.default_entry;
  default_menu = &loaded_default_menu;
  auto_save = c.auto_save;
  blank_minutes = c.blank_minutes;
  std::memcpy(title_text, c.title, sizeof c.title);
  MenuItem& blanker = item_table[kBlankerItem];
  std::memset(&blanker, 0, sizeof blanker);
  std::strcpy(blanker.description, "blanker");
  if (std::strcmp(c.blanker, "NONE") != 0) std::memcpy(blanker.path, c.blanker, sizeof c.blanker);
  title_attr = c.title_attr;
  clock_attr = c.clock_attr;
  for (int i = 0; i < kColorSets; ++i) *kColorOrder[i] = c.colors[i];
  std::memset(menu_table, 0, sizeof menu_table);
  std::memset(menu_names, 0, sizeof menu_names);
  for (int i = 0; i < c.menus; ++i) {
    menu_table[i] = c.table[i];
    std::memcpy(menu_names[i], c.table[i].name, sizeof menu_names[i]);
  }
}

// The slots are zero behind each text, as the file shows them.
constexpr MenuEntry kDefaultMenus[3] = {
    {"~Applications", "[      APPLICATIONS     ]", "TAAPPS", "", "amenus", 'a'},
    {"~Games", "[  GAMES  GAMES  GAMES  ]", "TAGAME", "", "gmenus", 'g'},
    {"~Utilities", "[   UTILITY  PROGRAMS   ]", "TAUTIL", "", "umenus", 'u'},
};

// The magic and every field up to the colour sets: what a load needs to
// take anything from the file.
bool read_file(const char* name, ConfigFile* c, bool* opened) {
  DataReader r;
  *opened = reader_open(&r, name) == 0;
  if (!*opened) return false;
  char magic[kConfigMagicSize];
  const bool ok = reader_bytes(&r, magic, sizeof magic) == sizeof magic &&
                  std::memcmp(magic, CONFIG_MAGIC, kConfigMagicSize) == 0 && read_body(&r, c);
  reader_close(&r);
  return ok;
}

}  // namespace

bool config_file_loads(const char* name) {
  ConfigFile c{};
  bool opened = false;
  return read_file(name, &c, &opened);
}

int load_config(const char* name) {
  // A cut file or a wrong magic are the same to the user: not a file
  // this release can use. Nothing is taken from it.
  ConfigFile loaded{};
  bool opened = false;
  if (!read_file(name, &loaded, &opened)) {
    if (!opened) return -1;
    ErrorBox(" Not a valid or current config file. ");
    return 0;
  }
  install(loaded);
  return 1;
}

void put_config(DataWriter* w, const ConfigFile& c) {
  writer_put(w, CONFIG_MAGIC, kConfigMagicSize);
  writer_put(w, &c.default_entry, sizeof c.default_entry);
  writer_byte(w, c.auto_save);
  writer_byte(w, c.blank_minutes);
  writer_text(w, c.title, kTitleMax);
  writer_byte(w, 0);
  writer_text(w, c.blanker[0] ? c.blanker : "NONE", kBlankerPathMax);
  writer_byte(w, 0);
  writer_byte(w, c.title_attr);
  writer_byte(w, c.clock_attr);
  for (const ColorSet& set : c.colors) put_color_set(w, set);
  for (int i = 0; i < c.menus && i < kMenuMax; ++i) writer_put(w, &c.table[i], sizeof c.table[i]);
}

int save_config() {
  DataWriter w;
  if (writer_begin(&w, CONFIG_FILE) != 0) {
    ErrorBox(" Cannot open file.");
    return -1;
  }
  ConfigFile c{};
  if (default_menu) c.default_entry = *default_menu;
  c.auto_save = auto_save;
  c.blank_minutes = blank_minutes;
  std::memcpy(c.title, title_text, strnlen(title_text, kTitleMax));
  const char* blanker = item_table[kBlankerItem].path;
  std::memcpy(c.blanker, blanker, strnlen(blanker, kBlankerPathMax));
  c.title_attr = title_attr;
  c.clock_attr = clock_attr;
  for (int i = 0; i < kColorSets; ++i) c.colors[i] = *kColorOrder[i];
  while (c.menus < kMenuMax && menu_table[c.menus].name[0]) {
    c.table[c.menus] = menu_table[c.menus];
    ++c.menus;
  }
  put_config(&w, c);
  if (writer_commit(&w, config_file_loads) != 0) {
    ErrorBox(" Cannot open file.");
    return -1;
  }
  return 1;
}

void set_default_config() {
  // The table is exactly the three menus afterwards: an older fourth entry
  // left behind them would come back as a menu of its own.
  std::memset(menu_table, 0, sizeof menu_table);
  std::memset(menu_names, 0, sizeof menu_names);
  for (int i = 0; i < 3; ++i) {
    menu_table[i] = kDefaultMenus[i];
    std::memcpy(menu_names[i], kDefaultMenus[i].name, sizeof menu_names[i]);
  }
  default_menu = &menu_table[0];
}

void ask_config_save() {
  if (auto_save) {
    save_config();
    return;
  }
  if (AskYesNo(" Modification made to configuration ", "Would you like to save your changes?")) save_config();
}

}  // namespace tav
