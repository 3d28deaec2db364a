// Random walk through the whole menu program: the bytes are a script of
// keys, clicks and drags, clock steps, the ends of started programs and
// files changed under the program, run from a fresh start in C:\TAVELLO.
// After every step the invariants hold: the memory chain is whole; on the
// main screen with nothing open the program holds what it held after
// start-up; the frame of the window in front is whole; files it did not
// mean to change are as they were. After the run, every file it wrote
// loads, and it ended, if it ended, through its Exit paths.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/walk.h"
#include "menu/shell/config.h"
#include "menu/shell/main_screen.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "menu/shell/startup.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/dos_memory.h"
#include "platform/exec.h"
#include "platform/platform.h"
#include "toolkit/event.h"
#include "toolkit/help.h"
#include "toolkit/menubar.h"
#include "toolkit/toolkit.h"

namespace {

using namespace tav;
using walk::Bytes;
using walk::Files;

constexpr char kProgram[] = "C:\\TAVELLO\\TAVELLO5.EXE";
const char* const kMenuFiles[] = {"TAAPPS.OPT", "TAGAME.OPT", "TAUTIL.OPT"};

// How the next started program ends, set by the script.
enum class Ending { Code, Scribble, Resident, CtrlC };
Ending next_ending = Ending::Code;
uint8_t next_code = 0;
bool went_resident = false;   // the menu program cannot grow back over it

int started_program(const sim::SimChild&) {
  switch (next_ending) {
    case Ending::Scribble: sim::scribble_free_memory(0xA5); return next_code;
    case Ending::Resident: went_resident = true; dos_keep_resident(next_code, 0x20);
    case Ending::CtrlC: dos_terminate_ctrl_c();
    case Ending::Code: break;
  }
  return next_code;
}

std::string menu_file(int items, bool password) {
  std::string s = "TA40OPT";
  for (int i = 0; i < items; ++i) {
    const char letter = static_cast<char>('A' + i);
    s += std::string("Item ") + letter + "\n";
    if (i == 2) s += "C:\\BIN\\RUN.BAT\nALL\n";
    else if (i == 3) s += "C:\\NODIR\\GONE.EXE\n\n";
    else if (i == 4) s += "Q:\\X.EXE\n\n";
    else if (i == 5) s += "C:\\BIN\\GONE.BAT\n\n";
    else s += std::string("C:\\BIN\\P") + letter + ".EXE\n-x\n";
    if (password && i == 1) {
      char pw[11] = "pw";
      scramble_password(pw);
      s += pw;
    }
    s += "\n";
  }
  return s;
}

// The configurations a walk starts from, written by the program's own code.
std::string config_bytes(int variant) {
  static std::string made[3];
  std::string& out = made[variant];
  if (!out.empty()) return out;
  sim::SimMachine setup;
  setup.run([variant] {
    settings_reset();
    menu_file_reset();
    set_default_config();
    if (variant == 1) {
      auto_save = 0;
      blank_minutes = 1;
      char pw[11] = "pw";
      scramble_password(pw);
      std::strcpy(menu_table[1].password, pw);
      std::strcpy(item_table[kBlankerItem].path, "C:\\BIN\\BLANK.EXE");
    }
    if (variant == 2) {
      for (int i = 3; i < kMenuMax; ++i) {
        menu_table[i] = menu_table[i % 3];
        menu_table[i].hot_letter = static_cast<char>('a' + i);
        std::snprintf(menu_table[i].name, sizeof menu_table[i].name, "Menu ~%c", 'a' + i);
        std::strcpy(menu_names[i], menu_table[i].name);
      }
    }
    save_config();
  });
  out = walk::read_host(setup.drive_dir('C') + "/TAVELLO5.CNF");
  return out;
}

struct Walk {
  sim::SimMachine sim;
  std::string dir;
  Files mine;          // what the walk last put on the drive
  Files fixed;         // files the program never changes
  Files fixed_stamps;  // their sizes and times, looked at every step
  uint32_t held = 0;   // paragraphs on the main screen after start-up; 0 not yet seen
  bool kept_dos_screen = false;   // the main window opened, saving the screen
  std::vector<std::string> mutable_files;

  std::string at(const std::string& name) const { return dir + "/" + name; }

  void lay_out(uint8_t variant) {
    dir = sim.drive_dir('C') + "/TAVELLO";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(sim.drive_dir('C') + "/BIN");
    for (const char* name : {"TAVELLO5.HLP", "TAVELLO5.ABT"})
      walk::write_host(fixed, at(name), walk::read_host(std::string(TAV_DIST_DIR) + "/" + name));
    walk::write_host(fixed, sim.drive_dir('C') + "/BIN/RUN.BAT", "@echo off\r\n");
    walk::write_host(fixed, at("README.TXT"), "not a menu\r\n");
    if (variant % 4 != 3) walk::write_host(mine, at("TAVELLO5.CNF"), config_bytes(variant % 4));
    // An older release's configuration: start-up hands it to the converter
    // through the command interpreter, and only the converter may change it.
    if (variant & 0x40) walk::write_host(fixed, at("TAVELLO4.CNF"), "TA45CNF old settings");
    walk::write_host(mine, at("TAAPPS.OPT"), menu_file(variant & 4 ? 14 : 5, true));
    walk::write_host(mine, at("TAGAME.OPT"), menu_file(2, false));
    if (!(variant & 8)) walk::write_host(mine, at("TAUTIL.OPT"), menu_file(26, false));
    mutable_files = {at("TAVELLO5.CNF"), at("TAAPPS.OPT"), at("TAGAME.OPT"), at("TAUTIL.OPT")};
    for (char c = 'A'; c <= 'Z'; ++c)
      sim.program(std::string("C:\\BIN\\P") + c + ".EXE", started_program);
    sim.program("C:\\BIN\\BLANK.EXE", started_program);
    sim.program("C:\\COMMAND.COM", started_program);
    for (const auto& [path, bytes] : snapshot_programs()) fixed[path] = bytes;
    for (const auto& [path, bytes] : fixed) fixed_stamps[path] = walk::stamp(path);
    sim.config.environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\BIN", "TMP=C:\\"};
  }

  Files snapshot_programs() {
    Files out;
    for (const auto& [path, bytes] : walk::snapshot(sim.drive_dir('C') + "/BIN")) out[path] = bytes;
    out[sim.drive_dir('C') + "/COMMAND.COM"] = walk::read_host(sim.drive_dir('C') + "/COMMAND.COM");
    return out;
  }

  // Waiting in the main screen's own pick list, nothing in front of it.
  bool on_main_screen() const {
    if (!column_window || !main_window || bar_window || dropdown_window || help_busy) return false;
    if (!current_help_key || std::strcmp(current_help_key, "mscreen") != 0) return false;
    const ConsoleState c = con_state();
    return c.win_left == 11 && c.win_top == 7 && c.win_right == 69 && c.win_bottom == 19 &&
           sim.text(0, 1, 8) == "  Menus ";
  }

  void check() {
    kept_dos_screen = kept_dos_screen || (main_window && main_window->saved);
    walk::check_memory_chain(sim);
    walk::check_frame(sim);
    for (const auto& [path, stamp] : fixed_stamps)
      if (walk::stamp(path) != stamp) walk::fail(sim, "a file the program does not write changed", path);
    if (on_main_screen()) {
      check_main_screen();
      const uint32_t now = walk::program_paragraphs();
      if (held == 0) held = now;
      else if (now != held)
        walk::fail(sim, "memory held on the main screen changed",
                   std::to_string(held) + " paragraphs after start-up, now " + std::to_string(now));
    }
  }

  // The program box shows the loaded menu: its title, and each item's
  // label and description in its place, the rows after the last blank.
  void check_main_screen() const {
    if (current_menu && menu_state == 0) {
      const std::string title = current_menu->title;
      if (sim.text(27, 5, static_cast<int>(title.size())) != title) walk::fail(sim, "the menu's title is not shown");
    }
    for (int i = 0; i < 26; ++i) {
      const int col = i < 13 ? 11 : 42, row = i < 13 ? i + 6 : i - 7;
      std::string want(26, ' ');
      if (i <= last_item) {
        want = std::string("[") + static_cast<char>('A' + i) + "] " + item_table[i].description;
        want.resize(26, ' ');
      }
      if (sim.text(col, row, 26) != want)
        walk::fail(sim, "an item is not shown as it stands", std::string(1, static_cast<char>('A' + i)) + ": " + want);
    }
  }

  void change_file(uint8_t which, uint8_t how) {
    const std::string& path = mutable_files[which % mutable_files.size()];
    const std::string now = walk::read_host(path);
    switch (how % 5) {
      case 0: walk::remove_host(mine, path); break;
      case 1: walk::write_host(mine, path, now.substr(0, now.empty() ? 0 : how % now.size())); break;
      case 2: walk::write_host(mine, path, "TA40OPT"); break;
      case 3: walk::write_host(mine, path, "TA50CNF garbage"); break;
      default: walk::write_host(mine, path, menu_file(how % 27, how & 1)); break;
    }
  }

  void script(Bytes& in) {
    while (!in.empty()) {
      const uint8_t op = in.next();
      if (op < 0xC0) {
        sim.key(walk::key_of(op));
      } else if (op < 0xD0) {
        const int col = in.next() % 80, row = in.next() % 25;
        sim.click(col, row);
      } else if (op < 0xD4) {
        const int col = in.next() % 80, row = in.next() % 25;
        sim.right_click(col, row);
      } else if (op < 0xD8) {
        const int col = in.next() % 80, row = in.next() % 25;
        const int col2 = in.next() % 80, row2 = in.next() % 25;
        sim.press(col, row).move(col2, row2).release();
      } else if (op < 0xE0) {
        sim.step([this, op] { walk::clock_step_by(sim, op); });
      } else if (op < 0xF0) {
        const uint8_t code = in.next();
        sim.step([op, code] {
          next_ending = static_cast<Ending>(op % 4);
          next_code = code;
        });
      } else {
        const uint8_t which = in.next(), how = in.next();
        sim.step([this, which, how] { change_file(which, how); });
      }
      sim.step([this] { check(); });
    }
  }

  // After the run: every menu or configuration file the walk did not put
  // there loads with the program's readers.
  void check_files() {
    for (const auto& [path, bytes] : fixed)
      if (walk::read_host(path) != bytes) walk::fail(sim, "a file the program does not write changed", path);
    // TMP is the root: a swap file lives there only while a program runs.
    for (const auto& e : std::filesystem::directory_iterator(sim.drive_dir('C')))
      if (e.is_regular_file() && e.path().filename() != "COMMAND.COM")
        walk::fail(sim, "the program left a file behind", e.path().string());
    std::vector<std::string> wrote;
    for (const auto& [path, bytes] : walk::snapshot(dir)) {
      auto it = mine.find(path);
      if (fixed.count(path) || (it != mine.end() && it->second == bytes)) continue;
      const std::string name = std::filesystem::path(path).filename().string();
      const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
      // The last good version, and a file that did not load kept aside.
      if (ext == ".BAK" || ext == ".BAD") continue;
      if (ext != ".CNF" && ext != ".OPT") walk::fail(sim, "the program left a file behind", path);
      wrote.push_back(name);
    }
    if (wrote.empty()) return;
    bool all = false;
    sim.run([&] {
      toolkit_reset();
      settings_reset();
      menu_state_reset();
      menu_file_reset();
      dos_chdir("C:\\TAVELLO");
      for (const std::string& name : wrote) {
        if (name.ends_with(".CNF")) {
          if (!config_file_loads(name.c_str())) return;
        } else {
          MenuEntry entry{};
          std::snprintf(entry.data_file, sizeof entry.data_file, "%s", name.substr(0, name.size() - 4).c_str());
          if (read_menu_file(&entry) != 1) return;
        }
      }
      all = true;
    });
    if (!all) walk::fail(sim, "a file the program wrote does not load");
  }
};

std::string blank_screen() {
  std::string s;
  for (int row = 0; row < 25; ++row) s += std::string(80, ' ') + "\n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  Walk w;
  const uint8_t variant = in.next();
  w.lay_out(variant);
  // A driver that draws its pointer into video memory, and a terminal's
  // pointer that a program cannot move.
  w.sim.config.mouse_pointer_drawn = variant & 0x10;
  w.sim.config.mouse_pointer_fixed = variant & 0x20;
  const uint8_t machine = in.next();
  w.sim.config.mouse = !(machine & 1);
  if (machine & 2) w.sim.config.xms_kb = 0;
  if (machine & 4) w.sim.config.ems_kb = 0;
  // Little memory: windows, lists and buffers that cannot be had.
  if (machine & 8) w.sim.config.conventional_kb = static_cast<uint16_t>(80 + (machine >> 4) * 4);
  next_ending = Ending::Code;
  next_code = 0;
  went_resident = false;
  w.sim.step([&w] { w.check(); });
  w.script(in);
  const RunResult r = w.sim.run(tavello5_main, {kProgram});
  // A program that stays resident takes the room the menu program's image
  // needs to come back into, and it ends with 255.
  const bool image_lost = went_resident && r.exit_code == 255;
  if (r.terminated && !image_lost && (r.exit_code != 0 || r.type != 0 || main_window))
    walk::fail(w.sim, "the program ended other than through Exit",
               "exit code " + std::to_string(r.exit_code) + " type " + std::to_string(r.type));
  // Exit puts back the DOS screen of the start, which was empty, when
  // there was memory to keep it.
  if (r.terminated && !image_lost && w.kept_dos_screen && w.sim.screen() != blank_screen())
    walk::fail(w.sim, "the DOS screen did not come back at the end");
  w.check_files();
  return 0;
}
