// Random walk through the installer: the bytes are its prompts' keys, a
// hard disk that fills at a chosen byte and device errors on it, from a
// distribution disk in A: to C:. After every step the memory chain and
// the frame in front are whole and the distribution disk is as it was;
// at the end C:\AUTOEXEC.BAT is its old text, whole, or that text with the
// added lines, and every copied file that is there is a whole copy.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/walk.h"
#include "install/installer.h"
#include "platform/platform.h"

namespace {

using namespace tav;
using walk::Bytes;
using walk::Files;

constexpr char kAutoexec[] = "@ECHO OFF\r\nPATH C:\\DOS\r\n";

// The installer's keys: drive letters, path characters, the answers.
int installer_key(uint8_t b) {
  static const int keys[] = {'A', 'C', 'D', 'a', 'c', ':', '\\', 'T', 'M', 'E', 'N', 'U', 'X', ' ', '.',
                             'Y', 'N', 'y', 'n', 'r', 'i', 'f', 13, 27, 8, 3, 328, 336, 315};
  return keys[b % (sizeof keys / sizeof keys[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  sim::SimMachine sim;
  const std::string a = sim.drive_dir('A'), c = sim.drive_dir('C');
  sim.config.drives.push_back({'A', a});
  sim.config.start_dir = "A:\\";
  sim.config.environment = {"SHELL=/bin/sh"};
  Files source, mine;
  walk::write_host(source, a + "/TAVELLO5.HLP", std::string(3000, 'h'));
  walk::write_host(source, a + "/TAVELLO5.EXE", std::string(5000, 'x'));
  walk::write_host(source, a + "/README.TXT", std::string(40000, 'r'));
  walk::write_host(mine, c + "/AUTOEXEC.BAT", kAutoexec);

  const uint8_t disk = in.next();
  if (disk & 1) sim.disk_full_after('C', static_cast<int64_t>(in.next()) * 200);
  if (disk & 2) {
    const CriticalKind kinds[] = {CriticalKind::WriteProtected, CriticalKind::NotReady, CriticalKind::WriteFault,
                                  CriticalKind::GeneralFailure};
    const CriticalKind kind = kinds[in.next() % 4];
    sim.fail_drive('C', kind, in.next() % 3 + 1);
  }

  const auto check = [&] {
    walk::check_memory_chain(sim);
    walk::check_frame(sim);
    for (const auto& [path, bytes] : source)
      if (walk::read_host(path) != bytes) walk::fail(sim, "the distribution disk changed", path);
  };
  sim.step(check);
  while (!in.empty()) {
    const uint8_t op = in.next();
    if (op >= 0xF0) {
      // A whole destination at once, as a person types it.
      const char* const dirs[] = {"C:\\TAMENU", "C:\\TA\\DEEP", "C:\\", "C:\\AUTOEXEC.BAT", "Q:\\X"};
      sim.keys(dirs[op % 5]).key(13);
    } else {
      sim.key(installer_key(op));
    }
    sim.step(check);
  }
  const RunResult r = sim.run(tainst_main);
  if (r.terminated && r.exit_code != 0 && r.exit_code != 1)
    walk::fail(sim, "the installer ended with an unknown code", std::to_string(r.exit_code));

  const std::string autoexec = walk::read_host(c + "/AUTOEXEC.BAT");
  if (autoexec.compare(0, sizeof kAutoexec - 1, kAutoexec) != 0)
    walk::fail(sim, "AUTOEXEC.BAT lost its old lines", autoexec);
  for (const auto& [path, bytes] : walk::snapshot(c)) {
    const std::string name = std::filesystem::path(path).filename().string();
    const auto it = source.find(a + "/" + name);
    if (it != source.end() && bytes != it->second) walk::fail(sim, "a copied file is not whole", path);
  }
  return 0;
}
