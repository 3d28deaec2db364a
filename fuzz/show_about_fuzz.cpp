// Fuzz target: any bytes as TAVELLO5.ABT, shown by the About box. Whatever
// its lines, the box writes inside its window and nowhere else: nothing
// wraps, scrolls or spills. An input that starts with a NUL is taken as
// About text and given the file's scrambling, so the fuzzer reaches the
// lines themselves; an empty input is no file, which a box says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "menu/settings/blanking.h"
#include "menu/shell/settings_state.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/help_format.h"
#include "toolkit/toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tav::sim::SimMachine sim;
  static const std::string path = sim.drive_dir('C') + "/TAVELLO5.ABT";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] == 0) bytes = tav::MakeAboutFile(bytes.substr(1));
  std::remove(path.c_str());
  if (size > 0) std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  // The box that says so takes a key and goes; then nothing may be left.
  if (size == 0) sim.keys("x");
  std::string before;
  // Nothing is scripted: the box ends the run where it waits for a key.
  sim.run([&] {
    tav::toolkit_reset();
    tav::settings_reset();
    before = sim.screen();
    tav::show_about();
  });
  // The window is columns 14-65, lines 4-19 (cells 13-64, 3-18), its shadow
  // two columns to the right and one line below.
  const std::string after = sim.screen();
  if (size == 0 && after != before) __builtin_trap();
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      const bool in_box = col >= 13 && col <= 66 && row >= 3 && row <= 19;
      const bool clock = row == 24 && col >= 17 && col < 30;   // the wait keeps it current
      if (!in_box && !clock && before[row * 81 + col] != after[row * 81 + col]) __builtin_trap();
    }
  return 0;
}
