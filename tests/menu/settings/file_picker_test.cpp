// The program path check and the " Select a File " dialog as a user meets
// them on the test machine: completing a typed path, the messages, the
// listing with its order and pages, the keys and the mouse regions, the
// walk through directories and the path entry.
#include "menu/settings/file_picker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "platform/far_heap.h"
#include "toolkit/help.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"

namespace tav {
namespace {

constexpr uint8_t kHighlight = 0x5E;   // the program colour set's highlight

class FilePicker : public ::testing::Test {
 protected:
  // A file (or, ending in "/", a directory) under drive C:.
  void make(const std::string& rel) {
    const std::string host = sim.drive_dir('C') + "/" + rel;
    if (rel.back() == '/') {
      std::filesystem::create_directories(host);
    } else {
      std::filesystem::create_directories(std::filesystem::path(host).parent_path());
      std::ofstream(host) << "x";
    }
  }
  void make_files(const std::string& dir, const std::string& stem, int n, const std::string& ext) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%02d.%s", stem.c_str(), i, ext.c_str());
      make(dir + name);
    }
  }
  // The names shown on the page: the left column's, then the right one's.
  std::vector<std::string> page() const {
    std::vector<std::string> names;
    for (int col : {20, 35})
      for (int row = 9; row <= 18; ++row) {
        std::string s = sim.text(col, row, 12);
        s.erase(s.find_last_not_of(' ') + 1);
        if (!s.empty()) names.push_back(s);
      }
    return names;
  }
  // Which column ('L', 'R') and row the highlight stands on.
  std::pair<char, int> highlight() const {
    for (int row = 9; row <= 18; ++row) {
      if (sim.attr_run(20, row, 12, kHighlight)) return {'L', row - 8};
      if (sim.attr_run(35, row, 12, kHighlight)) return {'R', row - 8};
    }
    return {'-', 0};
  }
  // Records the page and the highlight at the next wait.
  void look(std::vector<std::string>* names, std::pair<char, int>* at = nullptr) {
    sim.step([this, names, at] {
      *names = page();
      if (at) *at = highlight();
    });
  }
  void look_screen(std::string* s) {
    sim.step([this, s] { *s = sim.screen(); });
  }
  // check_program_file on typed with the usual extensions, a field of 60.
  int check(const char* typed, std::string* out = nullptr, int max_len = 60) {
    int r = -1;
    sim.run([&] {
      fixture::start_toolkit();
      char buf[81];
      std::strcpy(buf, typed);
      r = check_program_file(buf, max_len, kProgramExtensions);
      if (out) *out = buf;
    });
    return r;
  }
  // check_program_file with only room bytes of DOS memory left to it.
  int check_in_room(const char* typed, size_t room) {
    std::vector<void*> taken;
    int r = -1;
    sim.run([&] {
      fixture::start_toolkit();
      void* kept = far_alloc(room);
      while (void* p = far_alloc(16)) taken.push_back(p);
      far_free(kept);
      char buf[81];
      std::strcpy(buf, typed);
      r = check_program_file(buf, 60, kProgramExtensions);
      for (void* p : taken) far_free(p);
    });
    return r;
  }
  sim::SimMachine sim;
};

TEST_F(FilePicker, AnExistingProgramIsCompleted) {
  make("BIN/PROG.EXE");
  make("BIN/TOOL.COM");
  make("BIN/JOB.BAT");
  make("COMMAND.COM");
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"C:\\BIN\\PROG", "C:\\BIN\\PROG.EXE"},
      {"C:\\BIN\\TOOL", "C:\\BIN\\TOOL.COM"},
      {"C:\\BIN\\JOB.BAT", "C:\\BIN\\JOB.BAT"},
      {"C:\\COMMAND.COM", "C:COMMAND.COM"},   // a lone "\" is dropped
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(check(c.typed, &out), 1) << c.typed;
    EXPECT_EQ(out, c.stored);
  }
}

TEST_F(FilePicker, RefusedPathsShowTheirMessage) {
  make("BIN/PROG.EXE");
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {
      {"C:\\BIN\\README.TXT", " Not an allowed EXTENSION "},
      {"C:\\BIN\\PROG.exe", " Not an allowed EXTENSION "},   // exact, case counts
      {"C:\\NOWHERE\\PROG", " Invalid Path "},
      {"Q:\\PROG", "  Invalid Drive  "},
  };
  for (const auto& c : cases) {
    std::string box, out;
    look_screen(&box);
    sim.keys(" ");
    EXPECT_EQ(check(c.typed, &out), 0) << c.typed;
    EXPECT_NE(box.find(c.message), std::string::npos) << c.typed << "\n" << box;
    EXPECT_EQ(box.find("Select a File"), std::string::npos) << "no dialog for " << c.typed;
    EXPECT_EQ(out, c.typed);
  }
}

TEST_F(FilePicker, ANameFoundNowhereOpensTheDialogOnItsDirectory) {
  make("WP/WP.EXE");
  make("WP/SETUP.BAT");
  make("WP/README.TXT");
  make("WP/MACROS/");
  std::string screen;
  std::vector<std::string> names;
  look_screen(&screen);
  look(&names);
  sim.key(27);
  std::string out;
  EXPECT_EQ(check("C:\\WP\\WPX", &out), 0);
  EXPECT_NE(screen.find(" Select a File "), std::string::npos) << screen;
  EXPECT_EQ(names, (std::vector<std::string>{".\\", "..\\", "MACROS\\", "SETUP.BAT", "WP.EXE"}));
  EXPECT_EQ(out, "C:\\WP\\") << "a cancelled dialog leaves its drive and directory";
}

TEST_F(FilePicker, TheDialogAsItIsDrawn) {
  make("WP/WP.EXE");
  sim.step([&] {
    EXPECT_EQ(sim.text(32, 3, 15), " Select a File ");
    EXPECT_EQ(sim.text(9, 5, 4), "Path");
    EXPECT_EQ(sim.text(9, 6, 60), "C:\\WP\\" + std::string(54, ' '));
    EXPECT_EQ(sim.text(19, 8, 5), "Files");
    EXPECT_EQ(sim.text(26, 8, 17), "*.EXE *.COM *.BAT");
    EXPECT_EQ(sim.text(55, 10, 10), " OK - F10 ");
    EXPECT_EQ(sim.text(55, 13, 10), " Cancel   ");
    EXPECT_EQ(sim.text(55, 16, 10), " Help     ");
    EXPECT_EQ(sim.ch(48, 9), 30);
    EXPECT_EQ(sim.ch(48, 18), 31);
    EXPECT_EQ(sim.ch(19, 19), 17);
    EXPECT_EQ(sim.ch(47, 19), 16);
    EXPECT_EQ(sim.ch(33, 9), 0xB3);
    EXPECT_EQ(highlight(), std::make_pair('L', 1));
  });
  sim.key(27);
  check("C:\\WP\\X");
}

TEST_F(FilePicker, DirectoriesComeFirstAndEachKindIsSorted) {
  make("D/ZED.EXE");
  make("D/ALPHA.COM");
  make("D/MID.BAT");
  make("D/BETA.EXE");
  make("D/SUBZ/");
  make("D/SUBA/");
  std::vector<std::string> names;
  look(&names);
  sim.key(27);
  check("C:\\D\\NONE");
  EXPECT_EQ(names, (std::vector<std::string>{".\\", "..\\", "SUBA\\", "SUBZ\\", "ALPHA.COM", "BETA.EXE", "MID.BAT",
                                             "ZED.EXE"}));
}

// Files of the three extensions come from three searches, each in the
// directory's own order; across all pages they stand as one sorted list,
// whatever their number.
TEST_F(FilePicker, FilesOfEveryExtensionStandInOneOrderOverAllPages) {
  const char* const exts[] = {"EXE", "COM", "BAT"};
  for (const int n : {2, 3, 17, 40, 97}) {
    SCOPED_TRACE(n);
    const std::string dir = "S" + std::to_string(n) + "/";
    std::vector<std::string> expected = {".\\", "..\\"};
    for (int i = 0; i < n; ++i) {
      // A name order unlike the order of making and of extension.
      char name[16];
      std::snprintf(name, sizeof name, "F%03d.%s", (i * 37 + 11) % 101, exts[(i * 7) % 3]);
      make(dir + name);
      expected.push_back(name);
    }
    std::sort(expected.begin() + 2, expected.end());
    const int pages = (n + 2 + 19) / 20;
    std::vector<std::vector<std::string>> seen(static_cast<size_t>(pages));
    for (int k = 0; k < pages; ++k) {
      look(&seen[static_cast<size_t>(k)]);
      sim.key(337);
    }
    sim.key(27);
    check(("C:\\" + dir.substr(0, dir.size() - 1) + "\\NONE").c_str());
    std::vector<std::string> all;
    for (const auto& p : seen) all.insert(all.end(), p.begin(), p.end());
    EXPECT_EQ(all, expected);
  }
}

TEST_F(FilePicker, FortyFiveEntriesMakeThreePages) {
  make_files("MANY/", "P", 43, "EXE");   // with ".\" and "..\": 45 entries
  std::vector<std::string> p1, p2, p3, again, back;
  look(&p1);
  sim.key(337);
  look(&p2);
  sim.key(337);
  look(&p3);
  sim.key(337);   // PgDn on the last page: the same page
  look(&again);
  sim.key(388);   // Ctrl-PgUp: the first
  look(&back);
  sim.key(329);   // PgUp on page 1: the same page
  std::vector<std::string> first_again;
  look(&first_again);
  sim.key(27);
  check("C:\\MANY\\NONE");
  ASSERT_EQ(p1.size(), 20u);
  EXPECT_EQ(p1[0], ".\\");
  EXPECT_EQ(p1[19], "P17.EXE");
  ASSERT_EQ(p2.size(), 20u);
  EXPECT_EQ(p2[0], "P18.EXE");
  EXPECT_EQ(p3, (std::vector<std::string>{"P38.EXE", "P39.EXE", "P40.EXE", "P41.EXE", "P42.EXE"}));
  EXPECT_EQ(again, p3);
  EXPECT_EQ(back, p1);
  EXPECT_EQ(first_again, p1);
}

TEST_F(FilePicker, FifteenEntriesSplitTenAndFive) {
  make_files("FIFTEEN/", "F", 13, "EXE");   // 15 with the two dots
  std::pair<char, int> after_ten_downs, right_start, after_five_downs, end_at;
  std::vector<std::string> names;
  look(&names);
  for (int i = 0; i < 10; ++i) sim.key(336);
  sim.step([&] { after_ten_downs = highlight(); });
  sim.key(333);
  sim.step([&] { right_start = highlight(); });
  for (int i = 0; i < 5; ++i) sim.key(336);
  sim.step([&] { after_five_downs = highlight(); });
  sim.key(327).key(335);   // Home, then End: the last entry
  sim.step([&] { end_at = highlight(); });
  sim.key(27);
  check("C:\\FIFTEEN\\NONE");
  EXPECT_EQ(names.size(), 15u);
  EXPECT_EQ(after_ten_downs, std::make_pair('L', 1)) << "ten rows, then round";
  EXPECT_EQ(right_start, std::make_pair('R', 1));
  EXPECT_EQ(after_five_downs, std::make_pair('R', 1)) << "five rows, then round";
  EXPECT_EQ(end_at, std::make_pair('R', 5));
}

TEST_F(FilePicker, LeftAndRightAtTheEdgesTurnThePage) {
  make_files("TURN/", "T", 28, "EXE");   // 30 entries: 20 and 10
  std::vector<std::string> second, first;
  std::pair<char, int> on_second, on_first;
  sim.key(333);   // right column, row 1
  sim.key(333);   // Right in the right column: page 2, which has no right column
  look(&second, &on_second);
  sim.key(331);   // Left in the left column: page 1, same column and row
  look(&first, &on_first);
  sim.key(27);
  check("C:\\TURN\\NONE");
  EXPECT_EQ(second.size(), 10u);
  EXPECT_EQ(on_second, std::make_pair('L', 10)) << "the last row of the left column";
  EXPECT_EQ(first.size(), 20u);
  EXPECT_EQ(on_first, std::make_pair('L', 10));
}

TEST_F(FilePicker, ChoosingAFileGivesItsFullPath) {
  make("WP/SUB/EDIT.EXE");
  make("WP/WP.EXE");
  std::string out;
  // .\, ..\, SUB\, WP.EXE: Down three times and Enter.
  sim.key(336).key(336).key(336).keys("\r");
  EXPECT_EQ(check("C:\\WP\\X", &out), 1);
  EXPECT_EQ(out, "C:\\WP\\WP.EXE");
  // Into SUB\ and its file, with F10.
  sim.key(336).key(336).keys("\r");
  sim.key(336).key(336).key(324);
  EXPECT_EQ(check("C:\\WP\\X", &out), 1);
  EXPECT_EQ(out, "C:\\WP\\SUB\\EDIT.EXE");
}

TEST_F(FilePicker, TheDotEntriesGoToTheRootAndOneLevelUp) {
  make("A/B/C/PROG.EXE");
  make("TOP.EXE");
  std::string root, parent;
  sim.keys("\r");   // ".\": the root of the drive
  sim.step([&] { root = sim.text(9, 6, 10); });
  sim.key(27);
  check("C:\\A\\B\\C\\NONE");
  sim.key(336).keys("\r");   // "..\": C:\A\B\ .
  sim.step([&] { parent = sim.text(9, 6, 10); });
  sim.key(27);
  check("C:\\A\\B\\C\\NONE");
  EXPECT_EQ(root, "C:\\       ");
  EXPECT_EQ(parent, "C:\\A\\B\\   ");
}

TEST_F(FilePicker, PathEntryTakesWildcardsAndListsEveryExtension) {
  make("DOS/FORMAT.COM");
  make("DOS/FDISK.EXE");
  make("DOS/FIND.TXT");
  make("DOS/EDIT.COM");
  make("DOS/FOO/");
  make("OTHER.EXE");
  std::vector<std::string> names;
  sim.key(281);   // Alt-P
  sim.keys("C:\\DOS\\F*.*\r");
  look(&names);
  sim.key(27);
  check("C:\\NONE");
  EXPECT_EQ(names, (std::vector<std::string>{".\\", "..\\", "FOO\\", "FDISK.EXE", "FORMAT.COM"}));
}

TEST_F(FilePicker, PathEntryRefusesANameFoundNowhere) {
  make("DOS/EDIT.COM");
  std::string box;
  sim.key(281).keys("C:\\DOS\\NOTHERE\r");
  look_screen(&box);
  sim.keys(" ").key(27).key(27);
  check("C:\\DOS\\X");
  EXPECT_NE(box.find(" Invalid path or file name not found. "), std::string::npos) << box;
}

TEST_F(FilePicker, MouseRegions) {
  make_files("M/", "M", 23, "EXE");   // 25 entries: page 1 full, page 2 five
  std::pair<char, int> other_column;
  std::vector<std::string> down, home;
  sim.click(40, 13);   // right column, row 5
  sim.step([&] { other_column = highlight(); });
  sim.click(48, 18);   // the down arrow
  look(&down);
  sim.click(19, 19);   // the left arrow: the first page
  look(&home);
  sim.click(60, 13);   // Cancel
  std::string out;
  EXPECT_EQ(check("C:\\M\\NONE", &out), 0);
  EXPECT_EQ(other_column, std::make_pair('R', 5));
  EXPECT_EQ(down.size(), 5u);
  EXPECT_EQ(home.size(), 20u);
  // OK takes the highlighted entry; a second click on a row chooses it.
  sim.click(25, 11).click(60, 10);   // row 3 of the left column: M00.EXE
  EXPECT_EQ(check("C:\\M\\NONE", &out), 1);
  EXPECT_EQ(out, "C:\\M\\M00.EXE");
  sim.click(40, 9).click(40, 9);     // right row 1: M08.EXE
  EXPECT_EQ(check("C:\\M\\NONE", &out), 1);
  EXPECT_EQ(out, "C:\\M\\M08.EXE");
}

TEST_F(FilePicker, APickedPathLongerThanTheFieldIsRefused) {
  make("LONGDIRN/SUBDIREC/PROGRAMS.EXE");
  make("LONGDIRN/SUBDIREC/P.EXE");
  std::string box, out;
  // "C:\LONGDIRN\SUBDIREC\PROGRAMS.EXE" is 33 characters; a field of 30.
  sim.key(336).key(336).key(336).keys("\r");
  look_screen(&box);
  sim.keys(" ").key(328).keys("\r");   // then the shorter one
  EXPECT_EQ(check("C:\\LONGDIRN\\SUBDIREC\\X", &out, 30), 1);
  EXPECT_NE(box.find(" Path too long "), std::string::npos) << box;
  EXPECT_EQ(out, "C:\\LONGDIRN\\SUBDIREC\\P.EXE");
}

TEST_F(FilePicker, ACompletedPathLongerThanTheFieldIsRefused) {
  make("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/PROG.EXE");
  std::string box, out;
  look_screen(&box);
  sim.keys(" ");
  // 47 characters once completed; a field of 40, as the blanker's.
  EXPECT_EQ(check("C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\PROG", &out, 40), 0);
  EXPECT_NE(box.find(" Path too long "), std::string::npos) << box;
  EXPECT_EQ(out, "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\PROG") << "left as typed, never cut";
}

TEST_F(FilePicker, AltHPressesTheHelpButton) {
  make("WP/WP.EXE");
  std::filesystem::copy_file(std::string(TAV_DIST_DIR) + "/TAVELLO5.HLP", sim.drive_dir('C') + "/TAVELLO5.HLP");
  std::string help;
  sim.key(291);
  look_screen(&help);
  sim.key(27).key(27);
  sim.run([&] {
    fixture::start_toolkit();
    load_help_file("C:\\TAVELLO5.HLP");
    char buf[81] = "C:\\WP\\X";
    check_program_file(buf, 60, kProgramExtensions);
  });
  EXPECT_NE(help.find("SELECT A FILE"), std::string::npos) << help;
}

TEST_F(FilePicker, WithoutMemoryForEveryEntryTheListHoldsWhatFitted) {
  make_files("BIG/", "B", 98, "EXE");   // 100 entries with the two dots
  sim.config.conventional_kb = 96;
  std::string box;
  std::vector<std::string> names;
  look_screen(&box);
  sim.keys(" ");
  look(&names);
  sim.key(27);
  // Room for the dialog's windows, one block of entries and the message.
  const int r = check_in_room("C:\\BIG\\X", 7712);
  EXPECT_NE(box.find(" Not enough memory to list every entry "), std::string::npos) << box;
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names[0], ".\\");
  EXPECT_EQ(names[2], "B00.EXE");
  EXPECT_EQ(r, 0);
}

// However the entries happen to fill memory, what is left still shows the
// message: the list is never cut short in silence.
TEST_F(FilePicker, AListThatFillsMemoryAlwaysLeavesRoomForItsMessage) {
  make_files("BIG/", "B", 98, "EXE");
  make_files("BIG/", "C", 98, "COM");
  make_files("BIG/", "D", 98, "BAT");
  make_files("BIG/", "E", 98, "EXE");
  sim.config.conventional_kb = 96;
  // From room for the dialog, one block of entries and the message, up by
  // steps across the size of a further block.
  for (size_t extra = 0; extra <= 2200; extra += 176) {
    SCOPED_TRACE(extra);
    std::string box;
    std::vector<std::string> names;
    look_screen(&box);
    sim.keys(" ");
    look(&names);
    sim.key(27);
    check_in_room("C:\\BIG\\X", 7712 + extra);
    EXPECT_NE(box.find(" Not enough memory to list every entry "), std::string::npos) << box;
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[0], ".\\");
  }
}

TEST_F(FilePicker, AnEmptyDirectoryHasNothingToList) {
  std::string box;
  look_screen(&box);
  sim.keys(" ");
  std::string out;
  EXPECT_EQ(check("C:\\NONE", &out), 0);
  EXPECT_NE(box.find(" No matching files or subdirectories "), std::string::npos) << box;
}

}  // namespace
}  // namespace tav
