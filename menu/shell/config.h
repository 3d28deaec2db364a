// The configuration file TAVELLO5.CNF: reading it into the settings and
// the table of menus, writing it with its .BAK copy, the three default
// menus, and the question after a change of the settings.
#pragma once
#include <cstdint>

#include "menu/shell/settings_state.h"
#include "toolkit/colorset.h"

namespace tav {

struct DataWriter;

constexpr char CONFIG_FILE[] = "TAVELLO5.CNF";
constexpr char CONFIG_MAGIC[] = "TA50CNF";   // 7 bytes in the file, no terminator
constexpr int kConfigMagicSize = 7;
constexpr int kTitleMax = 60;                // characters of title_text
constexpr int kBlankerPathMax = 61;          // characters of the blanker path
constexpr int kMenuMax = 16;                 // used slots of menu_table
constexpr int kColorSets = 6;

// Everything the file holds, as the file holds it: what a load reads
// before anything reaches the settings, and what every program that
// writes the file (the menu program, the converter) puts into it.
struct ConfigFile {
  MenuEntry default_entry;
  uint8_t auto_save;
  uint8_t blank_minutes;
  char title[kTitleMax + 1];
  char blanker[kBlankerPathMax + 1];   // empty: none, written as "NONE"
  uint8_t title_attr;
  uint8_t clock_attr;
  ColorSet colors[kColorSets];         // screen, dialog, drop-down, program, help, error
  MenuEntry table[kMenuSlots];
  int menus;                           // used slots of table, at most kMenuMax
};

// The file's bytes for c, from the magic to the last menu.
void put_config(DataWriter* w, const ConfigFile& c);

// 1 loaded; 0 not a configuration file of this release (error box shown,
// nothing changed); -1 the file cannot be opened (nothing shown).
int load_config(const char* name);
// Whether name holds a configuration load_config would take; nothing is
// shown or changed. A save never puts a file that fails it into .BAK.
bool config_file_loads(const char* name);
// 1 written; -1 the file could not be written (error box shown, the old
// file as it was).
int save_config();
// The three default menus become the table of menus, slot 0 the default.
void set_default_config();
// After a change of the settings: saved at once with auto_save, else the
// user is asked.
void ask_config_save();

}  // namespace tav
