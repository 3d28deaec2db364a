// Helpers of the data file tests: files on the host side of drive C:,
// fixtures built field by field from the layout tables, a test machine
// that fails one chosen write, and the screen at the first wait.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "menu/shell/config.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/host_file.h"
#include "toolkit/toolkit.h"

namespace tav::fixture {

inline void put_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using tav::file_bytes;

inline bool has_file(const std::string& path) { return std::filesystem::exists(path); }

inline mode_t file_mode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// The names in a host directory.
inline std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A text in a fixed-width slot, the rest of it zero bytes.
inline std::string slot(std::string_view text, size_t width) {
  std::string s(text);
  s.resize(width, '\0');
  return s;
}

inline std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// A test machine whose drive C: fails the n-th operation that writes
// (create, write, delete, rename) with a write fault; the test sets the
// count back to 0 before a run. Without a handler DOS gives error 29.
class FailingWriteMachine : public sim::SimMachine {
 public:
  int fail_at = 0;   // 0: nothing fails
  int writes = 0;
  bool drive_fault(int drive, bool write, CriticalKind* kind) override {
    if (drive == 2 && write && ++writes == fail_at) {
      *kind = CriticalKind::WriteFault;
      return true;
    }
    return SimMachine::drive_fault(drive, write, kind);
  }
};

// The default menus' configuration, changed by `change`, written into
// C:\TAVELLO by the program itself on a machine sharing sim's drives.
inline void write_default_config(const sim::SimMachine& sim, const std::function<void()>& change = [] {}) {
  sim::SimMachine setup;
  setup.config.drives = sim.config.drives;
  setup.run([&] {
    settings_reset();
    dos_chdir("C:\\TAVELLO");
    set_default_config();
    change();
    save_config();
  });
}

// The data files on drive C: of a machine that can fail a write; each run
// starts from the program's reset state.
class DriveCTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = sim.drive_dir('C'); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  void run(const std::function<void()>& body) {
    sim.run([&] {
      toolkit_reset();
      settings_reset();
      menu_state_reset();
      menu_file_reset();
      body();
    });
  }
  FailingWriteMachine sim;
  std::string dir;
};

// Keeps the screen as it is at the program's next wait and answers that
// wait with a key: for a box whose text the test reads.
inline void answer_box(sim::SimMachine& sim, std::string* screen, std::string_view key = "x") {
  sim.step([&sim, screen] { *screen = sim.screen(); });
  sim.keys(key);
}

inline bool shows(const std::string& screen, std::string_view text) {
  return screen.find(text) != std::string::npos;
}

}  // namespace tav::fixture
