// The item editor as a person uses it from the Editor drop-down, on the
// test machine: adding, editing, deleting, inserting, moving, sorting and
// protecting items, the letter picker, the form's fields and checks, and
// the first entry of an empty menu.
#include "menu/settings/item_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "menu/shell/config.h"
#include "menu/shell/main_screen.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "menu/shell/startup.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/menu/shell/data_fixture.h"

namespace tav {
namespace {

constexpr char kProgram[] = "C:\\TAVELLO\\TAVELLO5.EXE";
constexpr int kAltE = 274, kF10 = 324, kEsc = 27, kTab = 9;

// A menu data file with these descriptions; paths C:\BIN\P<letter>.EXE.
std::string opt_file(const std::vector<std::string>& names) {
  std::string s = "TA40OPT";
  for (size_t i = 0; i < names.size(); ++i)
    s += names[i] + "\nC:\\BIN\\P" + static_cast<char>('A' + i) + ".EXE\n\n\n";
  return s;
}
std::vector<std::string> lettered(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(std::string("Item ") + static_cast<char>('A' + i));
  return v;
}

class ItemEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = sim.drive_dir('C') + "/tavello";
    mkdir(dir.c_str(), 0755);
    // The release's help file beside the program, as a user has it.
    put("TAVELLO5.HLP", fixture::file_bytes(std::string(TAV_DIST_DIR) + "/TAVELLO5.HLP"));
  }
  void put(const std::string& name, const std::string& bytes) { fixture::put_file(dir + "/" + name, bytes); }
  std::string file(const std::string& name) const { return fixture::file_bytes(dir + "/" + name); }
  // The default menus, written by the program itself; auto_save as given.
  void config(bool auto_save_on = true) {
    fixture::write_default_config(sim, [&] { auto_save = auto_save_on ? 1 : 0; });
  }
  void menu(const std::vector<std::string>& names) { put("TAAPPS.OPT", opt_file(names)); }
  // The Editor drop-down's entry by its hot letter.
  sim::SimMachine& editor(const char* letter) { return sim.key(kAltE).keys(letter); }
  // The descriptions on the main screen, item by item, trailing blanks off.
  std::vector<std::string> shown() const {
    std::vector<std::string> v;
    for (int i = 0; i < 26; ++i) {
      const int row = i < 13 ? i + 6 : i - 7;
      if (sim.text(i < 13 ? 11 : 42, row, 1) != "[") break;
      std::string d = sim.text(i < 13 ? 15 : 46, row, 22);
      d.erase(d.find_last_not_of(' ') + 1);
      v.push_back(d);
    }
    return v;
  }
  void note_shown(std::vector<std::string>* out) {
    sim.step([this, out] { *out = shown(); });
  }
  void note_screen(std::string* out) {
    sim.step([this, out] { *out = sim.screen(); });
  }
  bool bell_rang() const { return sim.console_output().find('\a') != std::string::npos; }
  RunResult run() { return sim.run(tavello5_main, {kProgram}); }
  // A new item whose password is typed and left by a click on the cell
  // given, then confirmed; F10 where the form is still open.
  void add_password_left_by_click(int col, int row, bool f10) {
    config();
    menu(lettered(1));
    editor("a");
    sim.keys("Locked\r").keys("dir\r").keys("\r");
    sim.keys("pw").click(col, row);
    sim.keys("pw\r");
    if (f10) sim.key(kF10);
    run();
    char stored[11] = "pw";
    scramble_password(stored);
    EXPECT_STREQ(item_table[1].password, stored);
  }
  sim::SimMachine sim;
  std::string dir;
};

TEST_F(ItemEditor, AddingToAFullMenuOnlySaysSo) {
  config();
  menu(lettered(26));
  std::string box;
  editor("a");
  note_screen(&box);
  sim.keys(" ");
  std::vector<std::string> after;
  note_shown(&after);
  run();
  EXPECT_NE(box.find("Maximum record number has been reached"), std::string::npos) << box;
  EXPECT_EQ(box.find("ADD a new menu item"), std::string::npos);
  EXPECT_EQ(after, lettered(26));
}

TEST_F(ItemEditor, TheFormAsItOpens) {
  config();
  menu(lettered(2));
  std::string screen;
  editor("a");
  note_screen(&screen);
  sim.key(kEsc);
  run();
  EXPECT_NE(screen.find(" ADD a new menu item "), std::string::npos) << screen;
  EXPECT_NE(screen.find("[C]"), std::string::npos) << "the next free letter";
  EXPECT_NE(screen.find(" Enter the menu item Descripton. "), std::string::npos);
  EXPECT_NE(screen.find(" Enter the full path  (C:\\QPRO\\Q.EXE). "), std::string::npos);
  EXPECT_NE(screen.find(" Enter program parameters (taxfile.wq1). "), std::string::npos);
  EXPECT_NE(screen.find(" Enter password if desired - ENTER for none."), std::string::npos);
  EXPECT_NE(screen.find("C:\\TAVELLO"), std::string::npos) << "an empty path starts as home_dir";
  EXPECT_NE(screen.find("  OK  -  F10  "), std::string::npos);
  EXPECT_NE(screen.find(" Cancel - ESC "), std::string::npos);
}

TEST_F(ItemEditor, F10InTheDescriptionStoresTheHomeDirectoryUnchecked) {
  config();
  menu(lettered(1));
  editor("a");
  sim.keys("New thing").key(kF10);
  run();
  EXPECT_EQ(last_item, 1);
  EXPECT_STREQ(item_table[1].description, "New thing");   // the save trims it
  EXPECT_STREQ(item_table[1].path, "C:\\TAVELLO");
  EXPECT_EQ(file("TAAPPS.OPT"), opt_file(lettered(1)) + "New thing\nC:\\TAVELLO\n\n\n") << "auto save";
}

TEST_F(ItemEditor, PathsAsTheCheckLeavesThem) {
  fixture::put_file(sim.drive_dir('C') + "/COMMAND.COM", "x");
  std::filesystem::create_directories(sim.drive_dir('C') + "/BIN");
  fixture::put_file(sim.drive_dir('C') + "/BIN/TOOL.EXE", "x");
  // The host's own root as Z:, as the terminal adapter maps it.
  sim.config.drives.push_back({'Z', "/"});
  const struct {
    std::string typed;
    const char* stored;
  } cases[] = {
      {"dir", "DIR"},                          // an internal command, raised by the field
      {"C:\\COMMAND.COM", "C:COMMAND.COM"},    // the root's "\" dropped
      {"c:\\bin\\tool", "C:\\BIN\\TOOL.EXE"},  // completed
      // As Linux names them: a / path that the current drive lacks is the
      // host's, on the drive of the host's root; one the current drive has
      // stays DOS's.
      {"/usr/bin/env", "Z:\\USR\\BIN\\ENV.EXE"},
      {"/bin/tool", "C:\\BIN\\TOOL.EXE"},
  };
  for (const auto& c : cases) {
    config();
    menu(lettered(1));
    editor("a");
    sim.keys("Thing\r").keys(c.typed.c_str()).keys("\r").key(kF10);
    run();
    EXPECT_STREQ(item_table[1].path, c.stored) << c.typed;
  }
}

TEST_F(ItemEditor, ARefusedPathKeepsTheCursorInItsField) {
  config();
  menu(lettered(1));
  std::string box;
  editor("a");
  sim.keys("Notes\r").keys("C:\\README.TXT\r");
  note_screen(&box);
  sim.keys(" ").key(kEsc);
  run();
  EXPECT_NE(box.find(" Not an allowed EXTENSION "), std::string::npos) << box;
  EXPECT_EQ(last_item, 0) << "cancelled: nothing added";
  EXPECT_STREQ(item_table[0].description, "Item A                ");
}

TEST_F(ItemEditor, ANewItemWithAConfirmedPassword) {
  config();
  menu(lettered(1));
  std::string screen;
  editor("a");
  sim.keys("Locked\r").keys("dir\r").keys("\r");   // description, path, no parameters
  sim.keys("pw\r").keys("pw\r");                // the password and its confirmation
  note_screen(&screen);
  sim.key(kF10);
  run();
  EXPECT_NE(screen.find("Password protected!"), std::string::npos) << screen;
  char stored[11] = "pw";
  scramble_password(stored);
  EXPECT_STREQ(item_table[1].password, stored);
}

TEST_F(ItemEditor, APasswordLeftByAClickOnOkIsConfirmedAndStoredScrambled) {
  add_password_left_by_click(25, 14, false);
}

TEST_F(ItemEditor, APasswordLeftByAClickOnAnotherFieldIsConfirmedAndStoredScrambled) {
  add_password_left_by_click(16, 6, true);
}

TEST_F(ItemEditor, EditingChangesOnlyWhatWasAccepted) {
  config();
  menu(lettered(3));
  std::vector<std::string> cancelled, edited;
  editor("e").keys("b");
  sim.keys("Changed").key(kEsc);
  note_shown(&cancelled);
  editor("e").keys("B");
  sim.key(335).keys(" two").key(kF10);
  note_shown(&edited);
  run();
  EXPECT_EQ(cancelled, lettered(3));
  EXPECT_EQ(edited, (std::vector<std::string>{"Item A", "Item B two", "Item C"}));
}

TEST_F(ItemEditor, TheLetterPickerTakesOnlyTheMenusLetters) {
  config();
  menu(lettered(3));
  std::string picker;
  editor("e");
  note_screen(&picker);
  sim.keys("d");     // past the last item: the bell
  sim.click(20, 7);  // a click on B's line picks B
  sim.key(kEsc);     // and the form is left
  run();
  EXPECT_NE(picker.find(" Enter letter to EDIT "), std::string::npos) << picker;
  EXPECT_NE(picker.find("[A] through [C]"), std::string::npos);
  EXPECT_TRUE(bell_rang());
  EXPECT_EQ(sim.text(15, 6, 6), "Item A");
}

TEST_F(ItemEditor, WithNoItemsTheLetterPickerTakesNoLetter) {
  config();
  menu(lettered(1));
  put("TAGAME.OPT", "TA40OPT");   // a menu without items
  std::string picker;
  sim.key(306).key(336).keys("\r");   // Menus, Games
  editor("e");
  note_screen(&picker);
  sim.keys("a");
  sim.click(20, 10);        // inside the box: a letter, still none valid
  sim.click(20, 22);        // below the box: leaves
  std::string after;
  note_screen(&after);
  run();
  EXPECT_NE(picker.find(" Enter letter to EDIT "), std::string::npos) << picker;
  EXPECT_TRUE(bell_rang());
  EXPECT_EQ(after.find(" Enter letter to EDIT "), std::string::npos) << after;
}

TEST_F(ItemEditor, DeleteAsksAndOnlyEnterDeletes) {
  config();
  menu(lettered(3));
  std::string asked, after_y;
  std::vector<std::string> after_enter;
  editor("d").keys("b");
  note_screen(&asked);
  sim.keys("y");   // the bell, nothing more
  note_screen(&after_y);
  sim.keys("\r");
  note_shown(&after_enter);
  run();
  EXPECT_NE(asked.find(" Delete this menu item? "), std::string::npos) << asked;
  EXPECT_NE(asked.find("[B] Item B"), std::string::npos) << asked;
  EXPECT_TRUE(bell_rang());
  EXPECT_NE(after_y.find(" Delete this menu item? "), std::string::npos) << "still asking\n" << after_y;
  EXPECT_EQ(after_enter, (std::vector<std::string>{"Item A", "Item C"}));
  EXPECT_TRUE(menu_modified) << "a delete is never saved at once";
}

TEST_F(ItemEditor, DeletingTheLastItemDeletesTheFileAndDisablesTheMenus) {
  config();
  menu(lettered(1));
  editor("d").keys("a").keys("\r");
  sim.step([&] {
    EXPECT_FALSE(fixture::has_file(dir + "/TAAPPS.OPT"));
    EXPECT_EQ(command_menus[1].enabled, 0);
    EXPECT_EQ(command_menus[2].enabled, 0);
    EXPECT_EQ(menu_state, 1);
    EXPECT_FALSE(menu_modified);
  });
  run();
  EXPECT_EQ(last_item, -1);
}

TEST_F(ItemEditor, MovingAnItem) {
  const struct {
    const char* from;
    const char* to;
    std::vector<std::string> order;
  } cases[] = {
      {"c", "a", {"Item C", "Item A", "Item B"}},
      {"a", "c", {"Item B", "Item C", "Item A"}},
  };
  for (const auto& c : cases) {
    config();
    menu(lettered(3));
    std::string asked;
    std::vector<std::string> after;
    editor("m").keys(c.from);
    note_screen(&asked);
    sim.keys(c.to);
    note_shown(&after);
    run();
    EXPECT_NE(asked.find(" Select destination for... "), std::string::npos) << asked;
    EXPECT_EQ(after, c.order) << c.from << " to " << c.to;
    EXPECT_TRUE(menu_modified);
  }
}

TEST_F(ItemEditor, AlphabetizingIgnoresTheCaseOfLetters) {
  config();
  menu({"beta", "Alpha", "gamma"});
  std::vector<std::string> after;
  editor("l");
  note_shown(&after);
  run();
  EXPECT_EQ(after, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_STREQ(item_table[1].path, "C:\\BIN\\PA.EXE") << "whole items move";
}

TEST_F(ItemEditor, InsertGoesBeforeTheChosenItem) {
  config(false);
  menu(lettered(3));
  std::vector<std::string> after;
  editor("i").keys("b");
  sim.keys("New").key(kF10);
  note_shown(&after);
  run();
  EXPECT_EQ(after, (std::vector<std::string>{"Item A", "New", "Item B", "Item C"}));
  EXPECT_TRUE(menu_modified) << "auto save off: kept for the question";
  EXPECT_EQ(file("TAAPPS.OPT"), opt_file(lettered(3)));
}

TEST_F(ItemEditor, PasswordsAreAddedAndChangedBehindTheOldOne) {
  config();
  menu(lettered(2));
  editor("p").keys("b");
  sim.keys("one\r");
  char first[11] = "one";
  scramble_password(first);
  sim.step([&] { EXPECT_STREQ(item_table[1].password, first); });
  // Changing it asks for the old one, once.
  editor("p").keys("b");
  sim.keys("bad\r");
  sim.keys(" ");   // " Invalid password "
  sim.step([&] { EXPECT_STREQ(item_table[1].password, first); });
  editor("p").keys("b");
  sim.keys("one\r").keys("   \r");   // blanks: no password
  run();
  EXPECT_STREQ(item_table[1].password, "");
  EXPECT_STREQ(item_table[kScratchItem].password, "") << "no clear text left in the edit slot";
}

TEST_F(ItemEditor, AnItemWhoseAutoSaveFailedIsOfferedAgainAtTheEnd) {
  config();
  menu(lettered(2));
  std::string failed, asked;
  editor("a").keys("New");
  sim.step([this] { sim.fail_drive('C', CriticalKind::WriteFault); });
  sim.key(kF10);
  fixture::answer_box(sim, &failed, " ");
  sim.step([this] { sim.clear_drive('C'); });
  sim.key(301).keys("x");   // Exit - NO SAVE
  fixture::answer_box(sim, &asked, "y");
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_TRUE(fixture::shows(failed, " Cannot open file.")) << failed;
  EXPECT_TRUE(fixture::shows(asked, " Menu Data has been Modified ")) << asked;
  EXPECT_EQ(file("TAAPPS.OPT"), "TA40OPTItem A\nC:\\BIN\\PA.EXE\n\n\nItem B\nC:\\BIN\\PB.EXE\n\n\nNew\nC:\\TAVELLO\n\n\n");
}

// Save Menu - EXIT whose save fails does not leave: the change stays on
// the screen, still marked, until the user leaves without saving.
TEST_F(ItemEditor, SaveAndExitThatFailsStaysWithTheChangeMarked) {
  config(false);
  menu({"Beta", "Alpha"});
  std::string menu_failed, config_failed, after, asked;
  editor("l");   // Alphabetize
  sim.step([this] { sim.fail_drive('C', CriticalKind::WriteFault); });
  sim.key(301).keys("s");   // Save Menu - EXIT
  fixture::answer_box(sim, &menu_failed, " ");
  fixture::answer_box(sim, &config_failed, " ");
  std::vector<std::string> shown_after;
  note_shown(&shown_after);
  note_screen(&after);
  sim.step([this] { sim.clear_drive('C'); });
  sim.key(301).keys("x");   // Exit - NO SAVE
  fixture::answer_box(sim, &asked, "n");
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_TRUE(fixture::shows(menu_failed, " Cannot open file.")) << menu_failed;
  EXPECT_TRUE(fixture::shows(config_failed, " Cannot open file.")) << config_failed;
  // The main screen, not yet the question of the way out.
  EXPECT_EQ(shown_after, (std::vector<std::string>{"Alpha", "Beta"})) << after;
  EXPECT_FALSE(fixture::shows(after, " Menu Data has been Modified ")) << after;
  EXPECT_TRUE(fixture::shows(asked, " Menu Data has been Modified ")) << asked;
  EXPECT_EQ(file("TAAPPS.OPT"), opt_file({"Beta", "Alpha"}));
}

TEST_F(ItemEditor, DecliningTheFirstEntryOfAnEmptyMenuEndsTheProgram) {
  config();
  menu(lettered(1));
  put("TAGAME.OPT", "TA40OPT");
  sim.key(306).key(336).keys("\r");   // Games: loaded, no items
  editor("a").key(kEsc);             // the form cancelled
  sim.keys("n");                     // no first entry
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(ItemEditor, ANewUserMakesTheFirstItemAtStartUp) {
  // Nothing at all in the directory: the missing help file, the notice,
  // then the first entry.
  std::filesystem::remove(dir + "/TAVELLO5.HLP");
  std::filesystem::create_directories(sim.drive_dir('C') + "/BIN");
  fixture::put_file(sim.drive_dir('C') + "/BIN/CAL.EXE", "x");
  sim.config.environment = {"PATH=C:\\BIN"};
  sim.keys(" ");    // " Help file not found! "
  sim.keys(" ");    // the notice
  sim.keys("y");    // make the first entry
  sim.keys("Calendar\r").keys("cal\r").key(kF10);
  std::vector<std::string> after;
  note_shown(&after);
  run();
  EXPECT_EQ(after, (std::vector<std::string>{"Calendar"}));
  EXPECT_EQ(file("TAAPPS.OPT"), "TA40OPTCalendar\nC:\\BIN\\CAL.EXE\n\n\n");
}

}  // namespace
}  // namespace tav
