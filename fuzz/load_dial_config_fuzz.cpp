// Fuzz target: any bytes as TADIAL.CNF, read by the dialer. A file it
// takes gives a method and a port it can dial with, the bytes after the
// signature as they stand; one it refuses, or none (an empty input), is
// said so in a box before the setup starts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "dial/dialer.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tav::sim::SimMachine sim;
  static const std::string path = sim.drive_dir('C') + "/TADIAL.CNF";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::remove(path.c_str());
  if (size > 0) std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  bool loads = false, loaded = false;
  sim.run([&] { loads = tav::dial_file_loads(tav::kDialConfigName); });
  // A key for the box; the setup's field then ends the run where it waits.
  if (!loads) sim.keys("x");
  sim.run([&] {
    tav::toolkit_reset();
    std::memset(&tav::dial_settings, 0, sizeof tav::dial_settings);
    tav::load_dial_config();
    loaded = true;
  });
  if (loads != loaded) __builtin_trap();
  if (loads) {
    const tav::DialSettings& s = tav::dial_settings;
    if ((s.dial_method != 'T' && s.dial_method != 'P') || tav::dial_port_index() > 2) __builtin_trap();
    if (size < 11 || std::memcmp(data + 8, &s, sizeof s) != 0) __builtin_trap();
  }
  return 0;
}
