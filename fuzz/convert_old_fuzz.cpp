// Fuzz target: any bytes as TAVELLO4.CNF on the test machine's drive C:,
// run through the whole converter. Whatever it writes must be a
// configuration the menu program loads, and the old file must survive,
// as TAVELLO4.CNF or as TAVELLO4.BAK, byte for byte.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "convert/converter.h"
#include "menu/shell/config.h"
#include "platform/sim/sim_machine.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tav::sim::SimMachine sim;
  static const std::string dir = sim.drive_dir('C');
  for (const char* name : {"TAVELLO4.CNF", "TAVELLO4.BAK", "TAVELLO5.CNF", "TAVELLO5.BAK", "TAVELLO5.BAD"})
    std::filesystem::remove(dir + "/" + name);
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::ofstream(dir + "/TAVELLO4.CNF", std::ios::binary) << input;
  // A key for the error box or the last line; the run ends at the next wait.
  sim.keys(" ");
  sim.run(tav::cnflift_main, {"C:\\CNFLIFT.EXE"});
  const bool converted = std::filesystem::exists(dir + "/TAVELLO5.CNF");
  const std::string kept = read_all(dir + (converted ? "/TAVELLO4.BAK" : "/TAVELLO4.CNF"));
  if (kept != input) __builtin_trap();
  if (converted) {
    bool loads = false;
    sim.run([&] { loads = tav::config_file_loads("TAVELLO5.CNF"); });
    if (!loads) __builtin_trap();
  }
  return 0;
}
