// The screen blanker on the test machine's clock, the screen-saver program,
// automatic save and the About box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "menu/settings/build_date.h"
#include "menu/shell/menu_state.h"
#include "menu/settings/blanking.h"
#include "tests/menu/settings/settings_fixture.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/colorset.h"
#include "toolkit/event.h"
#include "toolkit/help_format.h"
#include "toolkit/mouse.h"

namespace tav {
namespace {

using Blanking = fixture::SettingsTest;

// Time passes up to s seconds after the last input.
void idle_for(sim::SimMachine& sim, int s) { sim.pass_time(last_activity + s * 1000LL - sim.monotonic_ms()); }

// Both halves are needed: text written black on black would pass the attribute check, and blanks
// in a visible colour would pass the text check.
bool all_black(const sim::SimMachine& sim) {
  for (int row = 0; row < 25; ++row)
    if (!sim.attr_run(0, row, 80, 0x00) || sim.row_text(row) != std::string(80, ' ')) return false;
  return true;
}

TEST_F(Blanking, TheScreenGoesBlackAfterTheMinutesAndComesBackOnAKey) {
  struct Case {
    int minutes, idle;
    bool black;
  };
  // Three minutes are 180 seconds, so 179 and 181 lie just either side of the limit. Zero minutes
  // turns the blanker off, even after an hour.
  const Case cases[] = {{3, 179, false}, {3, 181, true}, {1, 61, true}, {0, 3600, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minutes << " min, " << c.idle << " s");
    fixture::Desk d;
    auto& sim = d.sim;
    d.default_config([&] { blank_minutes = static_cast<uint8_t>(c.minutes); });
    std::string before;
    bool black = false;
    sim.key(336);   // an input whose time counts
    sim.step([&] {
      before = sim.screen();
      idle_for(sim, c.idle);
    });
    // This check has a step of its own because the menu must first run on with the clock that the
    // step before has moved.
    sim.step([&] { black = all_black(sim); });
    sim.keys("q");   // ends the black screen, or is a letter the menu ignores
    sim.step([&] {
      // A row takes 81 characters, 80 cells and a line end, so this compares rows 0 to 23 and
      // leaves out the bottom one.
      EXPECT_EQ(sim.screen().substr(0, 24 * 81), before.substr(0, 24 * 81));
      EXPECT_EQ(sim.text(15, 7, 6), "Item B");
      EXPECT_EQ(sim.attr(15, 7), 0x5E);   // the highlight where it was
    });
    d.leave();
    // The steps above are only queued until here. The run plays them, so before and black hold
    // nothing useful any earlier.
    d.run();
    EXPECT_EQ(black, c.black);
  }
}

// The idle time is the steady timer's, wherever the time of day stands and
// however it is set meanwhile: past 2038-01-19 03:14:07 (2^31 seconds), to
// the last year a date holds, back an hour and forward a day during the wait.
TEST_F(Blanking, TheIdleTimeIsTheTimersWhateverTheClockSays) {
  using S = sim::SimMachine;
  struct Case {
    const char* what;
    int year, month, day, hour, minute;
    int64_t set_by;   // the time of day stepped during the wait
    int idle;
    bool black;
  };
  const Case cases[] = {
      {"after 2^31 seconds", 2038, 1, 19, 3, 15, 0, 10, false},
      {"after 2^31 seconds", 2038, 1, 19, 3, 15, 0, 181, true},
      {"2^31 seconds passing", 2038, 1, 19, 3, 13, 0, 179, false},
      {"2^31 seconds passing", 2038, 1, 19, 3, 13, 0, 181, true},
      {"the year 9999", 9999, 12, 31, 23, 58, 0, 179, false},
      {"the year 9999", 9999, 12, 31, 23, 58, 0, 181, true},
      {"clock set back an hour", 2027, 3, 4, 10, 0, -S::kHourMs, 179, false},
      {"clock set back an hour", 2027, 3, 4, 10, 0, -S::kHourMs, 181, true},
      {"clock set forward a day", 2027, 3, 4, 10, 0, S::kDayMs, 10, false},
      {"clock set forward a day", 2027, 3, 4, 10, 0, S::kDayMs, 181, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", " << c.idle << " s");
    fixture::Desk d;
    auto& sim = d.sim;
    sim.set_time(c.year, c.month, c.day, c.hour, c.minute, 0);
    d.default_config([&] { blank_minutes = 3; });
    bool black = false;
    sim.key(336);
    sim.step([&] {
      sim.step_time(c.set_by);
      idle_for(sim, c.idle);
    });
    sim.step([&] { black = all_black(sim); });
    sim.keys("q");
    sim.step([&] { EXPECT_FALSE(all_black(sim)); });
    d.leave();
    d.run();
    EXPECT_EQ(black, c.black);
  }
}

// The clock stands one second past the one-minute limit when the click and the letter arrive. The
// highlight still on item A shows that the click selected nothing, and ran staying false shows
// that the letter started no program.
TEST_F(Blanking, TheKeyThatEndsTheBlackScreenGoesNoFurther) {
  default_config([] { blank_minutes = 1; });
  sim.step([&] { idle_for(sim, 61); });
  sim.click(15, 7);   // on item B, which the black screen hides: nothing
  sim.keys("b");      // would run item B
  sim.step([&] {
    EXPECT_EQ(sim.text(15, 6, 6), "Item A");
    EXPECT_EQ(sim.attr(15, 6), 0x5E);   // the highlight stayed on A
  });
  leave();
  bool ran = false;
  sim.program("C:\\BIN\\PB.EXE", [&](const sim::SimChild&) {
    ran = true;
    return 0;
  });
  run();
  EXPECT_FALSE(ran);
}

// The saver leaves DOS in another directory on purpose: the menu has to return to its own as well
// as redraw its screen. The count of one also shows that the saver isn't started again after it
// returns.
TEST_F(Blanking, AScreenSaverProgramRunsInsteadAndTheMenuComesBack) {
  default_config([] {
    blank_minutes = 2;
    std::strcpy(item_table[kBlankerItem].path, "C:\\BIN\\SAVER.EXE");
  });
  int runs = 0;
  sim.program("C:\\BIN\\SAVER.EXE", [&](const sim::SimChild&) {
    ++runs;
    dos_chdir("C:\\BIN");
    return 0;
  });
  std::string before;
  sim.step([&] {
    before = sim.screen();
    idle_for(sim, 121);
  });
  sim.step([&] {
    EXPECT_EQ(sim.screen().substr(0, 24 * 81), before.substr(0, 24 * 81));
    std::string cwd;
    // DOS numbers drives from 1 for A:, and the path comes back without drive letter or leading
    // backslash.
    dos_getcwd(3, &cwd);   // C:, where it changed directory
    EXPECT_EQ(cwd, "TAVELLO");
  });
  leave();
  run();
  EXPECT_EQ(runs, 1);
}

TEST_F(Blanking, AutoSaveFollowsTheAnswer) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    fixture::Desk d;
    // The setting starts as the opposite of the answer, so a run that saved nothing would fail in
    // both cases.
    d.default_config([&] { auto_save = yes ? 0 : 1; });
    d.settings("a");
    d.sim.keys(yes ? "y" : "n");
    if (!yes) d.sim.keys("y");   // auto save off asks whether to save
    d.leave();
    d.run();
    EXPECT_EQ(d.config().auto_save(), yes ? 1 : 0);
  }
}

TEST_F(Blanking, TheAboutBoxShowsTheFileToItsEndAndTheBuildDate) {
  default_config();
  put("TAVELLO5.ABT", MakeAboutFile("First line\nhidden second line, longer than the date line is\nThird\n{end}\n"
                                    "After the mark\n"));
  std::string compiled = "Compiled on " + FormatBuildDate(kBuildDate.year, kBuildDate.month, kBuildDate.day);
  sim.key(301).keys("a");
  sim.step([&] {
    // The window's inside starts at cell 14, 4; row 1 is blank.
    EXPECT_EQ(sim.text(14, 4, 50), std::string(50, ' '));
    // Turns a row of the window into screen cells. "First line" with its blank is 11 long, so col
    // is (51 - 11) / 2 + 2 = 22, which is screen column 35 on row 5.
    auto centred = [&](int row, std::string text) {
      text += ' ';   // the reader's blank
      const int col = (51 - static_cast<int>(text.size())) / 2 + 2;
      EXPECT_EQ(sim.text(13 + col, 3 + row, static_cast<int>(text.size())), text) << row;
    };
    centred(2, "First line");
    EXPECT_EQ(sim.row_text(6).find("hidden"), std::string::npos);
    EXPECT_EQ(sim.row_text(6).find("line is"), std::string::npos) << "no end of the line beside the date";
    // The date takes the place of the file's second line and is centred without the extra blank.
    const int col = (51 - static_cast<int>(compiled.size())) / 2 + 2;
    EXPECT_EQ(sim.text(13 + col, 6, static_cast<int>(compiled.size())), compiled);
    centred(4, "Third");
    centred(5, "{end}");
    centred(6, "After the mark");
    EXPECT_EQ(sim.text(34, 3, 10), " TAVELLO! ");
    EXPECT_EQ(sim.attr(20, 6), help_colors.text);
  });
  sim.keys(" ");
  sim.step([&] { EXPECT_EQ(sim.row_text(3).find("TAVELLO!"), std::string::npos); });
  sim.key(27);
  leave();
  run();
  EXPECT_GE(kBuildDate.year, 2026);
}

// The machine with every reading of a drive counted.
class CountingSim : public sim::SimMachine {
 public:
  long reads = 0;
  bool drive_fault(int drive, bool write, CriticalKind* kind) override {
    if (!write) ++reads;
    return SimMachine::drive_fault(drive, write, kind);
  }
};

// A huge About file used to be read to its end, a call per line, before
// the box appeared and a key was read; only what the box shows is read now.
TEST(AboutBox, AHugeFileIsReadOnlyAsFarAsTheBoxShowsIt) {
  for (const int lines : {3, 40000}) {
    SCOPED_TRACE(lines);
    CountingSim sim;
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "About line " + std::to_string(i) + "\n";
    fixture::put_file(sim.drive_dir('C') + "/TAVELLO5.ABT", MakeAboutFile(text));
    std::string box;
    long reads_at_box = -1;
    sim.step([&] {
      box = sim.screen();
      reads_at_box = sim.reads;
    });
    sim.keys(" ");
    sim.step([&] { EXPECT_EQ(sim.row_text(3).find("TAVELLO!"), std::string::npos) << "a key closes the box"; });
    sim.run([] {
      fixture::start_toolkit();
      show_about();
    });
    EXPECT_NE(box.find("About line 1 "), std::string::npos) << box;
    EXPECT_NE(box.find(lines > 3 ? "About line 13 " : "About line 3 "), std::string::npos) << box;
    EXPECT_EQ(box.find("About line 14 "), std::string::npos) << box;
    EXPECT_LT(reads_at_box, 100);
  }
}

TEST_F(Blanking, AMissingAboutFileIsSaid) {
  default_config();
  std::remove((dir + "/TAVELLO5.ABT").c_str());
  std::string box;
  sim.key(301).keys("a");
  sim.step([&] { box = sim.screen(); });
  sim.keys(" ").key(27);
  leave();
  run();
  EXPECT_NE(box.find(" TAVELLO5.ABT not found "), std::string::npos) << box;
}

TEST(BlankingSettings, TheMinutesStopAtTheirEdgesAndOnlyZeroToTenIsTaken) {
  struct Case {
    const char* name;
    int start;
    std::vector<int> keys;   // in the first prompt; 0 types "12", 1 clicks the up arrow
    int minutes;             // in memory afterwards
    bool refused;            // the range message was shown
  };
  // In the refused case 12 stays in the field after the message is dismissed, and seven presses
  // down from it give 5.
  const Case cases[] = {
      {"up stops at 10", 9, {328, 328, 328, 13}, 10, false},
      {"down stops at 0", 1, {336, 336, 13}, 0, false},
      {"12 refused, then 5", 3, {0, 13, ' ', 336, 336, 336, 336, 336, 336, 336, 13}, 5, true},
      {"an empty field is 0", 4, {339, 13}, 0, false},
      {"the up arrow clicked", 2, {1, 13}, 3, false},
      {"ESC changes nothing", 2, {328, 27}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Desk d;
    auto& sim = d.sim;
    d.default_config([&] { blank_minutes = static_cast<uint8_t>(c.start); });
    d.settings("b");
    sim.step([&] {
      EXPECT_EQ(sim.ch(35, 3), 25);
      EXPECT_EQ(sim.ch(40, 3), 24);
      EXPECT_EQ(sim.attr(40, 3), dialog_colors.button);
    });
    std::string screens;
    for (int k : c.keys) {
      if (k == 0)
        sim.keys("12");
      else if (k == 1)
        sim.click(40, 3);
      else
        sim.key(k);
      // Screens are gathered after each key because the range message is gone again once the next
      // key dismisses it.
      sim.step([&] { screens += sim.screen(); });
    }
    if (c.keys.back() == 13) sim.key(27);   // the second prompt: ESC keeps the time unsaved
    d.leave();
    d.run();
    // The first prompt changes the value in memory at once, while the configuration file keeps the
    // starting value because the second prompt was never completed.
    EXPECT_EQ(blank_minutes, c.minutes);
    EXPECT_EQ(d.config().blank_minutes(), c.start);
    EXPECT_EQ(screens.find(" Please enter time between 0 and 10. ") != std::string::npos, c.refused);
  }
}

// The program file has to exist before its path is typed, since the prompt checks it. The path is
// typed in small letters and stored in capitals.
TEST_F(Blanking, TheScreenSaverPathIsCheckedAndSaved) {
  default_config();
  mkdir((sim.drive_dir('C') + "/BIN").c_str(), 0755);
  std::ofstream(sim.drive_dir('C') + "/BIN/SAVER.EXE") << "MZ";
  settings("b");
  sim.keys("7").key(13);
  sim.keys("c:\\bin\\saver.exe").key(13);
  std::string saved_path;
  // Read between the two visits to the dialog, because the second one overwrites the saved path
  // with NONE.
  sim.step([&] { saved_path = fixture::ConfigView(get("TAVELLO5.CNF")).blanker(); });
  settings("b");
  // Enter alone keeps the 7 minutes set on the first visit.
  sim.key(13);
  sim.keys(" ").key(13);   // blank: no screen-saver program
  leave();
  run();
  EXPECT_EQ(saved_path, "C:\\BIN\\SAVER.EXE");
  EXPECT_EQ(config().blank_minutes(), 7);
  EXPECT_EQ(config().blanker(), "NONE");
  EXPECT_STREQ(item_table[kBlankerItem].description, "blanker");
}

}  // namespace
}  // namespace tav
