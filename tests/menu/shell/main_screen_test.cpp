// The menu program as a person uses it, on the test machine: the main
// screen cell by cell, the defaults without a configuration, moving over
// the items by key and mouse, the command menus, and leaving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "menu/shell/config.h"
#include "menu/shell/main_screen.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "menu/shell/startup.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/menu/shell/data_fixture.h"
#include "toolkit/help.h"
#include "toolkit/menubar.h"

namespace tav {
namespace {

constexpr char kProgram[] = "C:\\TAVELLO\\TAVELLO5.EXE";

// A menu data file of n items named "Item A" ...; passwords none.
std::string opt_file(int n) {
  std::string s = "TA40OPT";
  for (int i = 0; i < n; ++i) {
    s += std::string("Item ") + static_cast<char>('A' + i) + "\n";
    s += std::string("C:\\BIN\\P") + static_cast<char>('A' + i) + ".EXE\n\n\n";
  }
  return s;
}

class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = sim.drive_dir('C') + "/tavello";
    mkdir(dir.c_str(), 0755);
    // The release's help file beside the program, as a user has it.
    std::ifstream hlp(std::string(TAV_DIST_DIR) + "/TAVELLO5.HLP", std::ios::binary);
    put("TAVELLO5.HLP", std::string((std::istreambuf_iterator<char>(hlp)), std::istreambuf_iterator<char>()));
  }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  // A configuration with the default menus, changed by `change`, written
  // by the program itself.
  void default_config(const std::function<void()>& change = [] {}) { fixture::write_default_config(sim, change); }
  // The highlighted row: the cells of the column window's inside in the
  // program colour set's highlight attribute.
  std::pair<char, int> highlight() const {
    for (int row = 6; row <= 18; ++row) {
      if (sim.attr_run(14, row, 23, 0x5E)) return {'L', row - 5};
      if (sim.attr_run(45, row, 23, 0x5E)) return {'R', row - 5};
    }
    return {'-', 0};
  }
  // The focus (where a screen reader finds the hidden cursor) lies on the
  // first cell of the highlighted row.
  bool focus_on_highlight() const {
    const auto [column, row] = highlight();
    return column != '-' && video_focus() == ((row + 5) << 8 | (column == 'L' ? 14 : 45));
  }
  RunResult run() { return sim.run(tavello5_main, {kProgram}); }
  // Leaves through Exit, "E~xit - NO SAVE".
  void leave() { sim.key(301).keys("x"); }
  sim::SimMachine sim;
  std::string dir;
};

TEST_F(MainScreen, WithoutAConfigurationTheDefaultsAndTheNotice) {
  std::string notice;
  sim.step([&] { notice = sim.screen(); });
  sim.keys(" ");          // the notice waits for a key
  sim.keys("n");          // no first entry for the missing TAAPPS.OPT: the program ends
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(notice.find(" The configuration  file was not found. "), std::string::npos) << notice;
  EXPECT_NE(notice.find("Press any key"), std::string::npos);
  EXPECT_STREQ(menu_table[0].name, "~Applications");
  EXPECT_STREQ(menu_table[0].data_file, "TAAPPS");
  EXPECT_STREQ(menu_table[1].name, "~Games");
  EXPECT_STREQ(menu_table[2].name, "~Utilities");
}

TEST_F(MainScreen, TheScreenAsTheLayoutGivesIt) {
  default_config();
  put("TAAPPS.OPT", opt_file(15));
  sim.step([&] {
    // Title line in 4Eh, centred.
    const std::string title = "T A V E L L O   5.01";
    EXPECT_EQ(sim.text(30, 0, 20), title);
    EXPECT_TRUE(sim.attr_run(0, 0, 80, 0x4E));
    // The menu bar with its hot letters.
    EXPECT_EQ(sim.row_text(1), "  Menus          Editor         Settings       Exit                 F1 = Help   ");
    EXPECT_EQ(sim.attr(2, 1), 0x74);
    EXPECT_EQ(sim.attr(3, 1), 0x70);
    EXPECT_EQ(sim.attr(48, 1), 0x74);   // the x of Exit
    EXPECT_EQ(sim.attr(47, 1), 0x70);
    EXPECT_EQ(sim.attr(68, 1), 0x74);   // F1
    EXPECT_EQ(sim.attr(69, 1), 0x74);
    EXPECT_EQ(sim.attr(70, 1), 0x70);
    // Background.
    EXPECT_EQ(sim.ch(0, 2), 0xB2);
    EXPECT_EQ(sim.attr(0, 2), 0x09);
    EXPECT_EQ(sim.ch(79, 23), 0xB2);
    // The program box, its title and its shadow.
    EXPECT_EQ(sim.ch(9, 5), 0xC9);
    EXPECT_EQ(sim.ch(69, 19), 0xBC);
    EXPECT_EQ(sim.attr(9, 5), 0x1E);
    EXPECT_EQ(sim.text(27, 5, 25), "[      APPLICATIONS     ]");
    EXPECT_TRUE(sim.attr_run(27, 5, 25, 0x1E));
    EXPECT_EQ(sim.attr(70, 6), 0x01);   // shadow over B2h in 09h
    EXPECT_EQ(sim.ch(70, 6), 0xB2);
    // Items: label and description in each column.
    EXPECT_EQ(sim.text(11, 6, 3), "[A]");
    EXPECT_EQ(sim.attr(11, 6), 0x1F);
    EXPECT_EQ(sim.text(15, 7, 22), "Item B                ");
    EXPECT_EQ(sim.attr(15, 7), 0x1B);
    EXPECT_EQ(sim.text(42, 6, 3), "[N]");
    EXPECT_EQ(sim.text(46, 7, 6), "Item O");
    EXPECT_EQ(sim.text(11, 18, 3), "[M]");
    // The status line with the clock and the date.
    EXPECT_TRUE(sim.attr_run(0, 24, 80, 0x6E));
    EXPECT_EQ(sim.text(17, 24, 13), " 10:00:00 AM ");
    EXPECT_EQ(sim.text(40, 24, 28), "    Tuesday  Dec. 22, 2026  ");
    EXPECT_EQ(highlight(), std::make_pair('L', 1));
  });
  leave();
  run();
}

TEST_F(MainScreen, MovingOverTwentyItems) {
  default_config();
  put("TAAPPS.OPT", opt_file(20));
  std::vector<std::pair<char, int>> seen;
  auto note = [&] {
    seen.push_back(highlight());
    EXPECT_TRUE(focus_on_highlight()) << "focus " << std::hex << video_focus();
  };
  sim.key(335).step(note);            // End: T, right row 7
  sim.key(327).step(note);            // Home: A
  sim.key(333).step(note);            // Right from left row 1
  sim.key(336).key(336).key(336).key(336).step(note);   // down to right row 5
  sim.key(331).step(note);            // Left from right row 5
  for (int i = 0; i < 5; ++i) sim.key(336);
  sim.step(note);                     // left row 10
  sim.key(333).step(note);            // Right from left row 10: right row 7
  leave();
  run();
  EXPECT_EQ(seen, (std::vector<std::pair<char, int>>{
                      {'R', 7}, {'L', 1}, {'R', 1}, {'R', 5}, {'L', 5}, {'L', 10}, {'R', 7}}));
}

TEST_F(MainScreen, MovingOverFiveItems) {
  default_config();
  put("TAAPPS.OPT", opt_file(5));
  std::vector<std::pair<char, int>> seen;
  auto note = [&] { seen.push_back(highlight()); };
  sim.key(335).step(note);   // End: E
  sim.key(327).key(337).step(note);   // PgDn: E
  sim.key(333).step(note);   // Right: nothing
  sim.key(27).step(note);    // Esc: nothing
  sim.keys("z").step(note);  // a letter past the items: nothing
  leave();
  run();
  EXPECT_EQ(seen, (std::vector<std::pair<char, int>>{{'L', 5}, {'L', 5}, {'L', 5}, {'L', 5}, {'L', 5}}));
}

TEST_F(MainScreen, ALetterInTheRightColumnPicksByLetter) {
  default_config();
  put("TAAPPS.OPT", opt_file(20));
  sim.program("C:\\BIN\\PB.EXE", [](const sim::SimChild&) { return 0; });   // the pick runs it
  std::pair<char, int> after;
  sim.key(333).keys("b").step([&] { after = highlight(); });
  leave();
  run();
  EXPECT_EQ(after, std::make_pair('L', 2));
}

TEST_F(MainScreen, AClickInTheOtherColumnMovesWithoutRunning) {
  default_config();
  put("TAAPPS.OPT", opt_file(20));
  std::pair<char, int> after;
  // Right column, row 10 of the box: only 7 items there, so row 7.
  sim.click(50, 15).step([&] { after = highlight(); });
  leave();
  run();
  EXPECT_EQ(after, std::make_pair('R', 7));
}

TEST_F(MainScreen, AClickOnEditorOpensItsDropDown) {
  default_config();
  put("TAAPPS.OPT", opt_file(3));
  std::string screen;
  sim.click(20, 1).step([&] { screen = sim.screen(); });
  sim.key(27);
  leave();
  run();
  EXPECT_NE(screen.find("Alphabetize"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Passwords"), std::string::npos);
}

TEST_F(MainScreen, SixteenMenusInTheMenusDropDown) {
  default_config([] {
    for (int i = 3; i < 16; ++i) {
      MenuEntry& m = menu_table[i];
      std::snprintf(m.name, sizeof m.name, "Menu ~%c", 'D' + i - 3);
      std::snprintf(m.title, sizeof m.title, "[ MENU %c ]", 'D' + i - 3);
      std::snprintf(m.data_file, sizeof m.data_file, "TAM%c", 'D' + i - 3);
      std::strcpy(m.help_key, "cmenus");
      m.hot_letter = static_cast<char>('d' + i - 3);
    }
  });
  put("TAAPPS.OPT", opt_file(2));
  std::string screen;
  const char* key9 = nullptr;
  sim.key(306).step([&] { screen = sim.screen(); });
  for (int i = 0; i < 15; ++i) sim.key(336);
  sim.key(315);
  sim.step([&] { key9 = current_help_key; });
  sim.key(27).key(27);
  leave();
  run();
  EXPECT_NE(screen.find("Applications"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Menu P"), std::string::npos) << screen;
  int rows = 0;
  for (int r = 3; r < 25; ++r)
    if (screen.substr(r * 81, 80).find("Menu ") != std::string::npos) ++rows;
  EXPECT_EQ(rows, 13);
  EXPECT_STREQ(key9, "cmenus");
}

TEST_F(MainScreen, ReloadingTheCurrentMenuReadsItsFileAgain) {
  default_config();
  put("TAAPPS.OPT", opt_file(3));
  std::string before, after;
  sim.step([&] {
    before = sim.text(15, 6, 6);
    // Changed behind the program's back: the reload must show it.
    std::ofstream(dir + "/TAAPPS.OPT", std::ios::binary) << "TA40OPT" << "Fresh\nC:\\X.EXE\n\n\n";
  });
  sim.key(306).keys("\r");   // Menus, the first: the one loaded
  sim.step([&] { after = sim.text(15, 6, 6); });
  leave();
  run();
  EXPECT_EQ(before, "Item A");
  EXPECT_EQ(after, "Fresh ");
}

TEST_F(MainScreen, AWrongMenuPasswordThreeTimesKeepsThePreviousMenu) {
  default_config([] {
    std::strcpy(menu_table[1].password, "SECRET");
    scramble_password(menu_table[1].password);
  });
  put("TAAPPS.OPT", opt_file(4));
  put("TAGAME.OPT", opt_file(7));
  std::string after;
  sim.key(306).key(336).keys("\r");   // Menus, Games
  for (int i = 0; i < 3; ++i) sim.keys("wrong\r");
  for (int i = 0; i < 80; ++i) sim.step([] {});   // whatever box follows runs out
  sim.step([&] { after = sim.screen(); });
  leave();
  run();
  EXPECT_NE(after.find("[      APPLICATIONS     ]"), std::string::npos) << after;
  EXPECT_NE(after.find("Item D"), std::string::npos);
  EXPECT_EQ(after.find("Item E"), std::string::npos);
}

TEST_F(MainScreen, InTheNoMenuStateTheEditorIsGreyAndDoesNothing) {
  // The default menu is protected and its password prompt left with Esc.
  default_config([] {
    std::strcpy(menu_table[0].password, "KEY");
    scramble_password(menu_table[0].password);
  });
  put("TAAPPS.OPT", opt_file(2));
  put("TAGAME.OPT", opt_file(2));
  std::string screen;
  uint8_t add_attr = 0, add_hot = 0;
  sim.key(27);   // the password prompt: Esc
  // The Menus drop-down insists; walk right to the Editor.
  sim.key(333).step([&] {
    screen = sim.screen();
    // The drop-down under " Editor " (bar entry 2: x = 17): "Add" on its
    // second interior row, the first being under the pick bar.
    add_attr = sim.attr(18, 3);
    add_hot = sim.attr(18, 4);
  });
  sim.keys("\r");   // a grey entry: nothing
  for (int i = 0; i < 80; ++i) sim.step([] {});   // " Must load a Menu. "
  sim.key(301).keys("x");
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_NE(screen.find("Alphabetize"), std::string::npos) << screen;
  // Entries in 78h: "Add" at interior row 1 of the drop-down under Editor.
  EXPECT_EQ(screen.substr(3 * 81 + 18, 3), "Add") << screen;
  EXPECT_EQ(add_hot, 0x78);    // "Edit", no hot letter, dark grey on light grey
  EXPECT_EQ(add_attr, 0x20);   // "Add" under the pick bar
}

TEST_F(MainScreen, LeavingPutsTheScreenBack) {
  default_config();
  put("TAAPPS.OPT", opt_file(2));
  leave();
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, 0);
  for (int row = 0; row < 24; ++row) EXPECT_EQ(sim.row_text(row), std::string(80, ' ')) << row;
}

}  // namespace
}  // namespace tav
