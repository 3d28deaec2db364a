// Fuzz target: any bytes as TAVELLO5.CNF on the test machine's drive C:,
// read by load_config. Whatever it takes must come back the same through
// save_config and a second load, or the writer and reader disagree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "menu/shell/config.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/colorset.h"
#include "toolkit/event.h"
#include "toolkit/toolkit.h"
#include "tests/menu/shell/settings_bytes.h"

namespace {

// The file's default menu entry is read into a copy of its own.
std::string settings_bytes() {
  std::string s = tav::fixture::settings_bytes();
  s.append(reinterpret_cast<const char*>(tav::default_menu), sizeof *tav::default_menu);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tav::sim::SimMachine sim;
  static const std::string path = sim.drive_dir('C') + "/TAVELLO5.CNF";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  // Nothing is scripted: an error box ends the run where it waits.
  sim.run([] {
    tav::toolkit_reset();
    tav::settings_reset();
    tav::menu_state_reset();
    if (tav::load_config("TAVELLO5.CNF") != 1) return;
    const std::string first = settings_bytes();
    if (tav::save_config() != 1) __builtin_trap();
    if (tav::load_config("TAVELLO5.CNF") != 1) __builtin_trap();
    if (settings_bytes() != first) __builtin_trap();
  });
  return 0;
}
