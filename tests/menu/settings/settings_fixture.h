// The menu program on the test machine with the default menus in its
// directory, for the settings dialogs: a configuration the program wrote
// itself, menu files of a few items, and the configuration read back.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "menu/shell/config.h"
#include "menu/shell/settings_state.h"
#include "menu/shell/startup.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/menu/shell/data_fixture.h"

namespace tav::fixture {

constexpr char kProgram[] = "C:\\TAVELLO\\TAVELLO5.EXE";

// A menu data file of n items named "Item A" ...; passwords none.
inline std::string menu_items(int n) {
  std::string s = "TA40OPT";
  for (int i = 0; i < n; ++i) {
    s += std::string("Item ") + static_cast<char>('A' + i) + "\n";
    s += std::string("C:\\BIN\\P") + static_cast<char>('A' + i) + ".EXE\n\n\n";
  }
  return s;
}

// Where the fixed fields of TAVELLO5.CNF lie behind the two texts.
struct ConfigView {
  std::string bytes;
  size_t after_texts = 0;   // the title attribute
  explicit ConfigView(std::string b) : bytes(std::move(b)) {
    const size_t title = 7 + 77 + 2;
    const size_t blanker = bytes.find('\0', title) + 1;
    after_texts = bytes.find('\0', blanker) + 1;
  }
  uint8_t auto_save() const { return static_cast<uint8_t>(bytes[84]); }
  uint8_t blank_minutes() const { return static_cast<uint8_t>(bytes[85]); }
  std::string blanker() const {
    const size_t from = bytes.find('\0', 86) + 1;
    return bytes.substr(from, bytes.find('\0', from) - from);
  }
  uint8_t title_attr() const { return static_cast<uint8_t>(bytes[after_texts]); }
  uint8_t clock_attr() const { return static_cast<uint8_t>(bytes[after_texts + 1]); }
  // Attribute k (0 text ... 6 button accent) of colour set s in the file's order.
  uint16_t colour(int s, int k) const {
    const size_t at = after_texts + 2 + 14 * s + 2 * k;
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  }
  size_t menus_at() const { return after_texts + 2 + 6 * 14; }
  int menus() const { return static_cast<int>((bytes.size() - menus_at()) / 77); }
  std::string menu_field(int i, size_t offset, size_t width) const {
    std::string f = bytes.substr(menus_at() + 77 * i + offset, width);
    return f.substr(0, f.find('\0'));
  }
  std::string default_field(size_t offset, size_t width) const {
    std::string f = bytes.substr(7 + offset, width);
    return f.substr(0, f.find('\0'));
  }
};

// One machine with the program's directory; tables of cases make one each.
class Desk {
 public:
  Desk() {
    dir = sim.drive_dir('C') + "/tavello";
    mkdir(dir.c_str(), 0755);
    // The release's help and About files beside the program, as a user has them.
    for (const char* name : {"TAVELLO5.HLP", "TAVELLO5.ABT"}) {
      put(name, file_bytes(std::string(TAV_DIST_DIR) + "/" + name));
    }
  }
  void put(const std::string& name, const std::string& bytes) { put_file(dir + "/" + name, bytes); }
  std::string get(const std::string& name) const { return file_bytes(dir + "/" + name); }
  bool exists(const std::string& name) const { return std::ifstream(dir + "/" + name).good(); }
  // The default menus with items, changed by `change`, written by the
  // program itself.
  void default_config(const std::function<void()>& change = [] {}) {
    write_default_config(sim, change);
    put("TAAPPS.OPT", menu_items(4));
    put("TAGAME.OPT", menu_items(2));
    put("TAUTIL.OPT", menu_items(3));
  }
  ConfigView config() const { return ConfigView(get("TAVELLO5.CNF")); }
  RunResult run() { return sim.run(tavello5_main, {kProgram}); }
  // Leaves through Exit, "E~xit - NO SAVE".
  void leave() { sim.key(301).keys("x"); }
  // Opens the Settings drop-down and picks the entry by its hot letter.
  void settings(const char* letter) { sim.key(287).keys(letter); }
  sim::SimMachine sim;
  std::string dir;
};

class SettingsTest : public ::testing::Test, public Desk {};

}  // namespace tav::fixture
