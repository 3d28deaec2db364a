// Every setting the configuration file holds, as bytes, so a test or the
// fuzz target can tell whether a load or a round trip changed any of them.
#pragma once
#include <string>

#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "toolkit/colorset.h"
#include "toolkit/event.h"

namespace tav::fixture {

inline std::string settings_bytes() {
  std::string s;
  auto add = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  add(menu_table, sizeof menu_table);
  add(menu_names, sizeof menu_names);
  add(&auto_save, 1);
  add(&blank_minutes, 1);
  add(title_text, sizeof title_text);
  add(&title_attr, 1);
  add(&clock_attr, 1);
  for (const ColorSet* c : {&screen_colors, &dialog_colors, &dropdown_colors, &program_colors, &help_colors,
                            &error_colors})
    add(c, sizeof *c);
  add(&item_table[kBlankerItem], sizeof(MenuItem));
  return s;
}

}  // namespace tav::fixture
