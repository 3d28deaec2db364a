// TAVELLO4.CNF, the configuration of releases 4.04 and 4.53: its
// signature, the reader of its fields, and the mapping of them onto the
// current file's record.
#pragma once
#include <cstdint>

#include "menu/shell/config.h"
#include "menu/shell/data_file.h"
#include "menu/shell/settings_state.h"

namespace tav {

constexpr char OLD_CONFIG_FILE[] = "TAVELLO4.CNF";
constexpr char OLD_CONFIG_BACKUP[] = "TAVELLO4.BAK";

// What the signature says.
constexpr int kOldNotConfig = 0;
constexpr int kOld404 = 40;
constexpr int kOld453 = 45;
constexpr int kOldCurrent = 50;   // a 5.0 file under the old name

constexpr int kOldRecords = 17;   // menu records read; the menu program keeps 16

// The old file's fields as it holds them.
struct OldConfig {
  int version;                        // kOld404 or kOld453
  MenuEntry default_entry;
  uint8_t auto_save;
  uint8_t blank_minutes;
  char title[kTitleMax + 1];          // 4.53 only
  char blanker[kBlankerPathMax + 1];
  uint8_t title_attr;
  uint8_t clock_attr;
  uint16_t colors[kColorSets][5];     // text, border, title, highlight, accent
  MenuEntry table[kOldRecords];       // the slot after the last one read stays zero
  int records;
};

// The signature: up to 7 characters, a line feed ending it early.
int read_old_signature(DataReader* r);
// The fields after the signature, into o (o->version set first). False
// when the file ends inside the fixed part, before the last colour set:
// such a file gives nothing to convert. Texts longer than the current
// file allows are cut, records beyond 17 are not read.
bool read_old_body(DataReader* r, OldConfig* o);
// The current file's record for the old fields: the title and blanker
// rules, each colour set widened by the two button words, the menus up to
// the first one without a name.
void convert_old(const OldConfig& o, ConfigFile* c);

}  // namespace tav
