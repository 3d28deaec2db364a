// Reading TAVELLO4.CNF and mapping it onto the current configuration.
// Its layout is the current one without a title in 4.04 and with colour
// sets of five words; the menu records are the same 77 bytes.
#include "convert/old_config.h"

#include <cstring>

namespace tav {

namespace {

constexpr char kNewTitle[] = "T A V E L L O   5.0";
// Any title holding the product's letter-spaced name was a default one.
constexpr char kDefaultTitleMark[] = "T A V E L L O ";
constexpr uint16_t kButton = 0x13;
constexpr uint16_t kButtonAccent = 0x1F;

bool text_field(DataReader* r, char* out, size_t max) { return reader_text(r, 0, out, max) == kTextWhole; }

}  // namespace

int read_old_signature(DataReader* r) {
  char sig[8] = {};
  for (int n = 0; n < 7; ++n) {
    const int b = reader_byte(r);
    if (b < 0) break;
    sig[n] = static_cast<char>(b);
    if (b == '\n') break;
  }
  if (std::strcmp(sig, "TA40CNF") == 0) return kOld404;
  if (std::strcmp(sig, "TA45CNF") == 0) return kOld453;
  if (std::strcmp(sig, CONFIG_MAGIC) == 0) return kOldCurrent;
  return kOldNotConfig;
}

bool read_old_body(DataReader* r, OldConfig* o) {
  if (reader_bytes(r, &o->default_entry, sizeof o->default_entry) != sizeof o->default_entry) return false;
  uint8_t two[2];
  if (reader_bytes(r, two, 2) != 2) return false;
  o->auto_save = two[0];
  o->blank_minutes = two[1];
  if (o->version == kOld453 && !text_field(r, o->title, kTitleMax)) return false;
  if (!text_field(r, o->blanker, kBlankerPathMax)) return false;
  if (reader_bytes(r, two, 2) != 2) return false;
  o->title_attr = two[0];
  o->clock_attr = two[1];
  for (auto& set : o->colors) {
    uint8_t b[10];
    if (reader_bytes(r, b, sizeof b) != sizeof b) return false;
    for (int i = 0; i < 5; ++i) set[i] = static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
  }
  // Records to the end of the file; a last one cut short keeps zeros for
  // its missing bytes.
  o->records = 0;
  while (o->records < kOldRecords) {
    const size_t got = reader_bytes(r, &o->table[o->records], sizeof(MenuEntry));
    if (got == 0) break;
    ++o->records;
    if (got < sizeof(MenuEntry)) break;
  }
  return true;
}

void convert_old(const OldConfig& o, ConfigFile* c) {
  *c = ConfigFile{};
  c->default_entry = o.default_entry;
  c->auto_save = o.auto_save;
  c->blank_minutes = o.blank_minutes;
  const bool own_title = o.version == kOld453 && o.title[0] && !std::strstr(o.title, kDefaultTitleMark);
  std::strcpy(c->title, own_title ? o.title : kNewTitle);
  if (std::strncmp(o.blanker, "NONE", 4) != 0) std::strcpy(c->blanker, o.blanker);
  c->title_attr = o.title_attr;
  c->clock_attr = o.clock_attr;
  for (int k = 0; k < kColorSets; ++k) {
    const uint16_t* w = o.colors[k];
    c->colors[k] = {w[0], w[1], w[2], w[3], w[4], kButton, kButtonAccent};
  }
  while (c->menus < o.records && c->menus < kMenuMax && o.table[c->menus].name[0]) {
    c->table[c->menus] = o.table[c->menus];
    ++c->menus;
  }
}

}  // namespace tav
