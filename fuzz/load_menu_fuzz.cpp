// Fuzz target: any bytes as a menu data file on the test machine's drive
// C:, read by load_menu. The items it takes must come back the same
// through save_menu and a second load.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/toolkit.h"

namespace {

// The items as the program sees them: each field up to its NUL.
std::string items_text() {
  using namespace tav;
  std::string s = std::to_string(last_item);
  for (int i = 0; i <= last_item; ++i) {
    const MenuItem& it = item_table[i];
    for (const char* field : {it.description, it.path, it.parameters, it.password}) {
      s += '|';
      s.append(field, strnlen(field, 62));
    }
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tav::sim::SimMachine sim;
  static const std::string path = sim.drive_dir('C') + "/FUZZ.OPT";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  // Nothing is scripted: an error box ends the run where it waits.
  sim.run([] {
    tav::toolkit_reset();
    tav::settings_reset();
    tav::menu_state_reset();
    tav::menu_file_reset();
    static tav::MenuEntry entry;
    std::memset(&entry, 0, sizeof entry);
    std::strcpy(entry.name, "~Fuzz");
    std::strcpy(entry.data_file, "FUZZ");
    if (tav::load_menu(&entry) != 1 || tav::last_item < 0) return;
    const std::string first = items_text();
    if (tav::save_menu("FUZZ") != 1) __builtin_trap();
    if (tav::load_menu(&entry) != 1) __builtin_trap();
    if (items_text() != first) __builtin_trap();
  });
  return 0;
}
