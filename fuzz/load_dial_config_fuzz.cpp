// Fuzz target: any bytes as TADIAL.CNF, read by the dialer. A file it
// takes gives a method and a port it can dial with, the bytes after the
// signature as they stand; one it refuses starts the setup.
#include <cstddef>
#include <cstdint>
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
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  bool loads = false, loaded = false;
  // Nothing is scripted: the setup's error box ends the run where it waits.
  sim.run([&] {
    tav::toolkit_reset();
    loads = tav::dial_file_loads(tav::kDialConfigName);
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
