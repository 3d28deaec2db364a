// The settings dialogs in a real terminal: a colour chosen on the grid,
// kept by OK across a restart and in TAVELLO5.CNF; the grid in 24-bit
// colour and without colour; the screen blanker after its minute; how
// long an error box stays on the real clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

// Drives the program in a pseudo-terminal through its settings dialogs and checks the result in
// two places: the characters and colours on the screen, and the bytes of TAVELLO5.CNF. A test
// calls start, opens a dialog through personalize or open_colours, sends keys or pointer reports,
// waits for their effect, and ends with leave. The restart tests run the program twice on the same
// dir, so the file is what carries a setting from the first run to the second. Colours are
// compared as one byte, background in the high four bits and foreground in the low four: 0x4E is
// background 4, foreground 14.
class SettingsInATerminal : public ::testing::Test {
 protected:
  // A failed ASSERT here makes googletest skip the test body, so no test runs with an empty dir.
  void SetUp() override {
    ASSERT_TRUE(demo.ok());
    dir = demo.path();
  }
  bool start(PtyTerm& t, std::vector<std::string> env = {}) {
    env.push_back("HOME=" + dir);
    if (!t.start({dir + "/tavello5"}, env, 80, 25, dir)) return false;
    if (!t.wait_for_text("APPLICATIONS")) return false;
    // The heading can be there before the rest of the screen is drawn; tests read colours straight
    // after start, so output has to come to rest first.
    t.settle();
    return true;
  }
  // The byte of TAVELLO5.CNF behind the title and blanker texts: title_attr.
  int stored_title_attr() const {
    // The two texts vary in length, so the byte has no fixed offset: from 86 the search passes the
    // NUL of each text in turn. A file that is absent or empty gives -1, because npos + 1 wraps to
    // 0, which is not below a size of 0.
    std::ifstream in(dir + "/TAVELLO5.CNF", std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t title = 7 + 77 + 2;
    const size_t blanker = b.find('\0', title) + 1;
    const size_t at = b.find('\0', blanker) + 1;
    return at < b.size() ? static_cast<uint8_t>(b[at]) : -1;
  }
  // Alt-S, then the settings menu's choice, until its dialog shows.
  void personalize(PtyTerm& t, const char* choice, const std::string& shown) {
    // A failed ASSERT in this helper leaves only the helper; the calling test goes on.
    t.send("\x1bs");
    ASSERT_TRUE(t.wait_for_text("Personalize")) << t.dump();
    t.send(choice);
    ASSERT_TRUE(t.wait_for_text(shown)) << t.dump();
  }
  void open_colours(PtyTerm& t) { personalize(t, "c", "Color to Change"); }
  void leave(PtyTerm& t) {
    t.send("\x1bx");
    ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
    t.send("x");
    // Waiting for the exit matters to the tests that read the file or start a second run
    // afterwards.
    ASSERT_TRUE(t.wait_exit());
  }
  DemoDir demo;
  std::string dir;
};

TEST_F(SettingsInATerminal, TheTitleRecolouredOnTheGridStaysAfterOkAndARestart) {
  {
    PtyTerm t;
    ASSERT_TRUE(start(t));
    open_colours(t);
    t.send("\r");   // Main Title
    ASSERT_TRUE(t.wait_for_text("Main Title ─")) << t.dump();
    t.key(VTERM_KEY_RIGHT);
    // One step right adds 1 to the background, 0x4E to 0x5E. A further right and an up then give
    // background 6 and foreground 13, 0x6D.
    ASSERT_TRUE(t.wait_until([&] { return t.attr(0, 0) == 0x5E; })) << t.dump();
    t.key(VTERM_KEY_RIGHT);
    t.key(VTERM_KEY_UP);
    ASSERT_TRUE(t.wait_until([&] { return t.attr(0, 0) == 0x6D && t.attr(79, 0) == 0x6D; })) << t.dump();
    // A square stands at column 47 + 3 * background, row 4 + foreground: 47 + 18 = 65 and 4 + 13 =
    // 17.
    EXPECT_EQ(to_utf8(t.cell(65, 17).ch), "█");   // the mark at background 6, foreground 13
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text_gone("Main Title ─")) << t.dump();
    t.send("\x1bo");   // Alt-O: saved
    ASSERT_TRUE(t.wait_for_text_gone("Color to Change")) << t.dump();
    t.settle();
    EXPECT_EQ(t.attr(30, 0), 0x6D);
    leave(t);
  }
  // The run was left without saving, so this value was written by the dialog's OK.
  EXPECT_EQ(stored_title_attr(), 0x6D);
  PtyTerm t;
  ASSERT_TRUE(start(t));
  EXPECT_EQ(t.attr(0, 0), 0x6D);
  EXPECT_EQ(t.attr(30, 0), 0x6D);
  leave(t);
}

TEST_F(SettingsInATerminal, EscTakesTheChangeBack) {
  PtyTerm t;
  ASSERT_TRUE(start(t));
  open_colours(t);
  t.send("s");   // Main Screen
  ASSERT_TRUE(t.wait_for_text("Screen ─")) << t.dump();
  t.key(VTERM_KEY_RIGHT);
  ASSERT_TRUE(t.wait_until([&] { return t.attr(0, 2) == 0x19; })) << t.dump();
  // ENTER closes the grid with the new colour kept in the dialog; the ESC after it is then the
  // dialog's, and has to undo a colour already accepted.
  t.send("\r");
  t.settle();
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Color to Change")) << t.dump();
  ASSERT_TRUE(t.wait_until([&] { return t.attr(0, 2) == 0x09; })) << t.dump();
  leave(t);
  EXPECT_EQ(stored_title_attr(), 0x4E);
}

TEST_F(SettingsInATerminal, TheGridInTrueColourAndWithoutColour) {
  {
    PtyTerm t;
    ASSERT_TRUE(start(t, {"COLORTERM=truecolor"}));
    open_colours(t);
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text("Main Title ─")) << t.dump();
    t.settle();
    // Every square in the VGA adapter's own colours.
    for (int b = 0; b < 8; ++b)
      for (int f : {1, 6, 9, 14}) {
        const Cell c = t.cell(47 + 3 * b, 4 + f);
        // The title starts as 0x4E, so the mark covers the square at background 4, foreground 14,
        // and no "■" is there.
        if (b == 4 && f == 14) continue;   // the mark
        EXPECT_EQ(to_utf8(c.ch), "■") << b << " " << f;
        EXPECT_EQ(c.bg, vga_rgb(b)) << b << " " << f;
        EXPECT_EQ(c.fg, vga_rgb(f)) << b << " " << f;
      }
    t.send("\r");
    t.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.wait_for_text_gone("Color to Change")) << t.dump();
    leave(t);
  }
  PtyTerm t;
  ASSERT_TRUE(start(t, {"NO_COLOR=1"}));
  open_colours(t);
  t.send("\r");
  ASSERT_TRUE(t.wait_for_text("Main Title ─")) << t.dump();
  // From background 4 to 3, so the mark's centre goes from column 59 to 56 and its box spans
  // columns 54 to 58, rows 17 to 19.
  t.key(VTERM_KEY_LEFT);
  t.settle();
  // The mark's box stands out, the squares beside it are plain to see.
  EXPECT_EQ(t.text(54, 17, 5), "┌───┐") << t.dump();
  EXPECT_EQ(t.text(54, 18, 5), "│ █ │") << t.dump();
  EXPECT_EQ(t.text(54, 19, 5), "└───┘") << t.dump();
  EXPECT_EQ(to_utf8(t.cell(50, 18).ch), "■");
  EXPECT_EQ(to_utf8(t.cell(59, 18).ch), "■");
  // With colour off, bold is an attribute left to set the box apart.
  EXPECT_TRUE(t.cell(54, 17).bold);
  t.send("\r");
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Color to Change")) << t.dump();
  leave(t);
}

// The terminal's pointer cannot be moved by the program, so each reported
// movement steps the mark from where the pointer was: vertical first.
TEST_F(SettingsInATerminal, TheMarkFollowsThePointer) {
  PtyTerm t;
  ASSERT_TRUE(start(t));
  open_colours(t);
  t.send("\r");
  ASSERT_TRUE(t.wait_for_text("Main Title ─")) << t.dump();
  t.settle();
  struct Step {
    int col, row, attr;
  };
  // Only the direction of a movement counts, not the square under the pointer: (50, 10) lies on
  // background 1, foreground 6, yet the title goes from 0x4E to 0x4F, one step down. The later
  // reports step up, right, left and up.
  const Step steps[] = {{50, 10, 0x4F}, {50, 9, 0x4E}, {51, 9, 0x5E}, {50, 9, 0x4E}, {50, 8, 0x4D}};
  for (const Step& s : steps) {
    t.mouse_move(s.col, s.row);
    EXPECT_TRUE(t.wait_until([&] { return t.attr(0, 0) == s.attr; }, 2000))
        << s.col << "," << s.row << "\n" << t.dump();
  }
  t.mouse_button(1, true);   // a left press: ENTER
  t.mouse_button(1, false);
  ASSERT_TRUE(t.wait_for_text_gone("Main Title ─")) << t.dump();
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Color to Change")) << t.dump();
  // The pointer left the title at 0x4D and the press accepted it; ESC in the dialog still brings
  // back the colour from before.
  ASSERT_TRUE(t.wait_until([&] { return t.attr(0, 0) == 0x4E; })) << t.dump();
  leave(t);
}

TEST_F(SettingsInATerminal, AMenuAddedThroughSettingsIsInTheMenusDropDownAfterARestart) {
  {
    PtyTerm t;
    ASSERT_TRUE(start(t));
    personalize(t, "e", "CHANGE MENUS");
    t.send("a");
    ASSERT_TRUE(t.wait_for_text("Define a new MENU")) << t.dump();
    t.send("~Business\r");
    t.send("tabus\r");
    t.send("\r");
    t.settle();
    t.fkey(10);
    ASSERT_TRUE(t.wait_for_text_gone("Define a new MENU")) << t.dump();
    t.settle();
    leave(t);
  }
  std::ifstream in(dir + "/TAVELLO5.CNF", std::ios::binary);
  const std::string cnf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = cnf.find("~Business");
  ASSERT_NE(at, std::string::npos);
  // The heading is built from the name without its tilde, centred in 23 columns: 8 letters leave
  // 15 blanks, 7 before and 8 after.
  EXPECT_EQ(cnf.substr(at + 17, 25), "[       Business        ]");
  // The length 6 keeps the NUL in the comparison, so the name, typed in small letters, must be
  // stored in capitals and end right there.
  EXPECT_EQ(cnf.substr(at + 43, 6), std::string("TABUS\0", 6));
  EXPECT_EQ(cnf[at + 76], 'b');
  PtyTerm t;
  ASSERT_TRUE(start(t));
  t.send("\x1bm");
  ASSERT_TRUE(t.wait_for_text("Games")) << t.dump();   // the last of the three rows drawn
  const auto apps = t.find_text("Applications"), business = t.find_text("Business"), games = t.find_text("Games");
  ASSERT_TRUE(apps && business && games) << t.dump();
  EXPECT_EQ(business->row, apps->row + 1);
  EXPECT_EQ(games->row, apps->row + 2);
  t.key(VTERM_KEY_ESCAPE);
  t.settle();
  leave(t);
}

// The box's own seconds are the point: each is timed from the key that
// opens it, which comes before the box, to the first screen without it,
// which comes after, so the measured time is never below what the box
// showed. A box may take up to 3 s; the margin is for a loaded machine
// (the suite runs many at once, under the sanitizers too). A box that
// sleeps a second past its end stays 3 to 4 s, most of them above the
// margin, so among several boxes one shows it.
TEST_F(SettingsInATerminal, AnErrorBoxStaysTwoToThreeSeconds) {
  using Clock = std::chrono::steady_clock;
  PtyTerm t;
  ASSERT_TRUE(start(t));
  personalize(t, "b", "Enter time in minutes");
  t.send("12");
  t.settle();
  std::vector<double> shown;
  const int kBoxes = 6;
  for (int i = 0; i < kBoxes; ++i) {
    t.pump(1000 * i / kBoxes);   // each box from another point of the second
    const Clock::time_point sent = Clock::now();
    t.send("\r");   // 12 is out of range: the box
    ASSERT_TRUE(t.wait_for_text("Please enter time between 0 and 10.")) << t.dump();
    ASSERT_TRUE(t.wait_for_text_gone("Please enter time between 0 and 10.", 10000)) << t.dump();
    shown.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
  }
  std::string figures;
  for (double s : shown) figures += std::to_string(s).substr(0, 5) + " ";
  RecordProperty("error_box_seconds", figures);
  std::printf("error box shown (s): %s\n", figures.c_str());
  for (double s : shown) {
    EXPECT_GE(s, 2.0) << figures;
    EXPECT_LT(s, 3.35) << figures;
  }
  EXPECT_LT(std::accumulate(shown.begin(), shown.end(), 0.0) / shown.size(), 3.0) << figures;
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Enter time in minutes")) << t.dump();
  leave(t);
}

// One minute of no input; the wait itself is the test's point.
TEST_F(SettingsInATerminal, TheBlankerAfterAMinuteAndBackOnAKey) {
  PtyTerm t;
  ASSERT_TRUE(start(t));
  personalize(t, "b", "Enter time in minutes");
  t.send("1\r");
  ASSERT_TRUE(t.wait_for_text("Enter full path for screen file")) << t.dump();
  t.send(" \r");   // no screen-saver program
  ASSERT_TRUE(t.wait_for_text_gone("Enter full path")) << t.dump();
  // Moves the bar off its starting place, so that the comparison at the end tells a restored
  // screen from one drawn afresh.
  t.key(VTERM_KEY_DOWN);
  t.settle();
  std::vector<int> attrs;
  std::vector<std::string> rows;
  auto look = [&](std::vector<int>* a, std::vector<std::string>* r) {
    for (int row = 0; row < 24; ++row) {
      r->push_back(t.row_text(row));
      // Every seventh column gives 12 colour samples a row; the text is compared whole.
      for (int col = 0; col < 80; col += 7) a->push_back(t.attr(col, row));
    }
  };
  look(&attrs, &rows);
  auto black = [&] {
    for (int row = 0; row < 25; ++row)
      if (t.row_text(row) != std::string(80, ' ') || t.attr(40, row) != 0x00) return false;
    return true;
  };
  // Checks both sides of the minute: not black after 50 seconds, black within 15 more.
  t.pump(50000);
  EXPECT_FALSE(black());
  ASSERT_TRUE(t.wait_until(black, 15000)) << t.dump();
  t.pump(1500);
  EXPECT_TRUE(black());   // the clock does not show through
  t.send("q");
  ASSERT_TRUE(t.wait_until([&] { return !black(); })) << t.dump();
  t.settle();
  std::vector<int> attrs_after;
  std::vector<std::string> rows_after;
  look(&attrs_after, &rows_after);
  // The key that wakes the screen must do nothing else, or text or colours would differ from those
  // taken before.
  EXPECT_EQ(rows_after, rows);
  EXPECT_EQ(attrs_after, attrs);
  leave(t);
}

TEST_F(SettingsInATerminal, AScreenSaverProgramRunsAfterTheMinuteAndTheMenuComesBack) {
  const std::string marker = dir + "/saver_ran";
  {
    // The inner block closes the script before it is run; Linux refuses to execute a file still
    // open for writing.
    std::ofstream script(dir + "/saver");
    script << "#!/bin/sh\necho ran >> '" << marker << "'\nsleep 1\n";
  }
  ASSERT_EQ(chmod((dir + "/saver").c_str(), 0755), 0);
  PtyTerm t;
  ASSERT_TRUE(start(t));
  personalize(t, "b", "Enter time in minutes");
  t.send("1\r");
  ASSERT_TRUE(t.wait_for_text("Enter full path for screen file")) << t.dump();
  // The DOS path leads to the file "saver" in dir: drive C: is that directory, and the name is
  // found without its .exe.
  t.send("c:\\saver.exe\r");
  ASSERT_TRUE(t.wait_for_text_gone("Enter full path")) << t.dump();
  t.settle();
  // Entering the path must not start the program; only the idle minute may.
  EXPECT_FALSE(std::ifstream(marker).good());
  auto ran = [&] { return std::ifstream(marker).good(); };
  t.pump(55000);
  EXPECT_FALSE(ran());
  ASSERT_TRUE(t.wait_until(ran, 20000)) << t.dump();
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS", 10000)) << t.dump();
  t.settle();
  EXPECT_TRUE(t.alt_screen());
  EXPECT_EQ(t.attr(0, 0), 0x4E);
  EXPECT_FALSE(t.screen_contains("return code")) << t.dump();
  leave(t);
}

}  // namespace
}  // namespace tav::term
