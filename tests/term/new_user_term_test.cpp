// What a new user meets in a real terminal: the output of a short program
// to read afterwards (Ctrl-O, and the demo's items that wait for a key),
// keys while the terminal is too small, a click without the motion before
// it, and typed characters beyond ASCII in UTF-8 and in an 8-bit locale.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

class NewUser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo.ok());
    dir = demo.path();
  }
  bool start(PtyTerm& t, std::vector<std::string> env = {}, int cols = 80, int rows = 25) {
    env.push_back("HOME=" + dir);
    env.push_back("SHELL=/bin/sh");
    return t.start({dir + "/tavello5"}, env, cols, rows, dir) && t.wait_for_text("APPLICATIONS");
  }
  // Settings > Personalize, with the cursor after the title.
  void personalize(PtyTerm& t) {
    t.send("\x1bs");
    ASSERT_TRUE(t.wait_for_text("Personalize")) << t.dump();
    t.send("p");
    ASSERT_TRUE(t.wait_for_text("Title of the main screen")) << t.dump();
    t.key(VTERM_KEY_END);
    t.settle();
  }
  std::string field_text(PtyTerm& t) {
    const Pos label = *t.find_text("Title of the main screen");
    return t.text(label.col, label.row + 1, 40);
  }
  DemoDir demo;
  std::string dir;
};

// Ctrl-O shows the terminal's own screen, the last program's output on it,
// from the return-code box and from the main screen; any key brings the
// menu back as it was.
TEST_F(NewUser, CtrlOShowsTheLastProgramsOutput) {
  std::ofstream(dir + "/TAAPPS.OPT", std::ios::binary)
      << "TA40OPT"
      << "Fails loudly\nZ:\\BIN\\SH.EXE\n-c \"echo no-such-file-here; exit 2\"\n\n";
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.send("a");
  ASSERT_TRUE(t.wait_for_text("return code = 2")) << t.dump();
  t.send("\x0f");
  ASSERT_TRUE(t.wait_until([&] { return !t.alt_screen(); })) << t.dump();
  EXPECT_TRUE(t.screen_contains("no-such-file-here")) << t.dump();
  EXPECT_FALSE(t.screen_contains("return code")) << t.dump();
  t.send("z");
  ASSERT_TRUE(t.wait_for_text("return code = 2")) << t.dump();
  EXPECT_TRUE(t.alt_screen());
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text_gone("return code")) << t.dump();
  // The key that ended the look did nothing else: the box was still there.
  t.send("\x0f");
  ASSERT_TRUE(t.wait_until([&] { return !t.alt_screen(); })) << t.dump();
  EXPECT_TRUE(t.screen_contains("no-such-file-here")) << t.dump();
  t.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  EXPECT_FALSE(t.screen_contains("no-such-file-here")) << t.dump();
  leave_without_saving(t);
}

// The demo's items for programs that only print wait for a key afterwards;
// the listing is of the demo's own directory, as its description says.
TEST_F(NewUser, TheDemosListingWaitsForAKey) {
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  ASSERT_TRUE(t.screen_contains("[D] Files of the demo")) << t.dump();
  t.send("d");
  ASSERT_TRUE(t.wait_for_text("Press any key...")) << t.dump();
  EXPECT_TRUE(t.screen_contains("TAAPPS.OPT")) << t.dump();
  t.pump(300);
  EXPECT_FALSE(t.alt_screen());
  t.send("q");
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  leave_without_saving(t);
}

// Every demo item fits the item editor's fields: opened in Edit, each
// field kept with ENTER and the form with F10, each comes back unchanged,
// and the listing still waits for its key. The editor only puts the
// current drive before a bare program name (KEYWAIT.EXE becomes
// C:KEYWAIT.EXE), which names the same file.
TEST_F(NewUser, TheDemosItemsSurviveTheEditor) {
  const std::string file = dir + "/TAAPPS.OPT";
  auto items = [&] {
    std::ifstream in(file, std::ios::binary);
    std::string all(std::istreambuf_iterator<char>(in), {}), out;
    for (size_t pos = 0; pos < all.size();) {
      size_t end = all.find('\n', pos);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(pos, end - pos);
      if (line.size() > 2 && line[1] == ':' && line.find('\\') == std::string::npos) line.erase(0, 2);
      out += line + "\n";
      pos = end + 1;
    }
    return out;
  };
  const std::string before = items();
  ASSERT_NE(before.find("KEYWAIT.EXE\nls -l\n"), std::string::npos) << before;
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  int edited = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!t.screen_contains(std::string("[") + letter + "] ")) break;
    t.send("\x1b" "e");   // Alt-E
    ASSERT_TRUE(t.wait_for_text("Alphabetize")) << t.dump();
    t.send("e");
    ASSERT_TRUE(t.wait_for_text("Enter letter to EDIT")) << t.dump();
    t.send(std::string(1, static_cast<char>(letter + 'a' - 'A')));
    ASSERT_TRUE(t.wait_for_text(" EDIT an existing menu item ")) << t.dump();
    t.send("\r\r\r");   // through description, path and parameters, keeping each
    t.settle();
    t.fkey(10);
    ASSERT_TRUE(t.wait_for_text_gone(" EDIT an existing menu item ")) << letter << t.dump();
    ++edited;
  }
  EXPECT_GE(edited, 2) << t.dump();
  t.fkey(2);
  t.settle();
  EXPECT_EQ(items(), before);
  t.send("d");
  ASSERT_TRUE(t.wait_for_text("Press any key...")) << t.dump();
  t.send("q");
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  leave_without_saving(t);
}

// TAVELLO_HOME names the directory the files live in: the copy's own
// configuration and menus beside the program are not read from there,
// only its help file is.
TEST_F(NewUser, TavelloHomeStartsWithItsOwnFilesAlone) {
  const std::string named = dir + "/named";
  ASSERT_EQ(mkdir(named.c_str(), 0700), 0);
  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tavello5"}, {"HOME=" + dir, "SHELL=/bin/sh", "TAVELLO_HOME=" + named}, 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("The configuration  file was not found.")) << t.dump();
  EXPECT_FALSE(t.screen_contains(" Help file not found! ")) << t.dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("Would you like to make the first entry?")) << t.dump();
  EXPECT_FALSE(t.screen_contains("[A] ")) << t.dump();
}

// While the screen cannot be shown, keys are thrown away with a bell.
TEST_F(NewUser, KeysOnATerminalTooSmallAreThrownAway) {
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.settle();
  t.resize(60, 20);
  ASSERT_TRUE(t.wait_for_text("TAVELLO needs 80 x 25")) << t.dump();
  const int bells = t.bells();
  t.send("\x1bx");
  t.key(VTERM_KEY_DOWN);
  t.send("a");
  ASSERT_TRUE(t.wait_until([&] { return t.bells() >= bells + 3; })) << t.bells();
  t.resize(80, 25);
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  t.settle();
  EXPECT_FALSE(t.screen_contains("NO SAVE")) << t.dump();
  EXPECT_EQ(t.attr(15, 6), 0x5E) << t.dump();   // the bar has not moved
  EXPECT_TRUE(t.alt_screen());
  leave_without_saving(t);
}

// A press reported without the pointer's motion before it still opens the
// drop-down under it.
TEST_F(NewUser, AClickWithoutMotionIsAClick) {
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.settle();
  t.send(sgr_mouse(1, 3, 1, true) + sgr_mouse(1, 3, 1, false));
  ASSERT_TRUE(t.wait_for_text("Utilities")) << t.dump();
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Utilities")) << t.dump();
  leave_without_saving(t);
}

// On a larger terminal the screen stands centred, and a click is on the
// cell of the screen under the pointer.
TEST_F(NewUser, AClickOnACentredScreen) {
  PtyTerm t;
  ASSERT_TRUE(start(t, {}, 100, 31)) << t.dump();
  t.settle();
  const Pos menus = *t.find_text("Menus");
  ASSERT_EQ(menus, (Pos{12, 4})) << t.dump();
  t.click(menus.col + 1, menus.row);
  ASSERT_TRUE(t.wait_for_text("Utilities")) << t.dump();
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Utilities")) << t.dump();
  leave_without_saving(t);
}

// Typed accented letters are the PC's characters; one the PC has not got
// is refused with the bell.
TEST_F(NewUser, AccentedLettersAreTyped) {
  PtyTerm t;
  ASSERT_TRUE(start(t, {"LANG=C.UTF-8", "LC_ALL"})) << t.dump();
  personalize(t);
  const int bells = t.bells();
  t.type(" Café ½ Ünïcode £ß€");
  ASSERT_TRUE(t.wait_until([&] { return field_text(t).find("£ß") != std::string::npos; })) << t.dump();
  EXPECT_TRUE(field_text(t).starts_with("T A V E L L O   5.01 Café ½ Ünïcode £ß ")) << t.dump();
  EXPECT_TRUE(t.wait_until([&] { return t.bells() > bells; }));
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Title of the main screen")) << t.dump();
  leave_without_saving(t);
}

TEST_F(NewUser, AnEightBitLocaleIsFollowed) {
  const std::string locales = dir + "/locales";
  ASSERT_EQ(std::system(("mkdir -p " + locales + " && localedef -i en_US -f ISO-8859-1 " + locales +
                         "/en_US.ISO-8859-1 2>/dev/null")
                            .c_str()),
            0);
  // glibc keeps 44 bytes of the LOCPATH newlocale parsed (argz, in glibc); not ours to free.
  std::ofstream(dir + "/lsan.supp") << "leak:__argz_add_sep\n";
  PtyTerm t;
  t.set_latin1(true);
  ASSERT_TRUE(start(t, {"LOCPATH=" + locales, "LANG=en_US.ISO-8859-1", "LC_ALL", "LC_CTYPE",
                        "LSAN_OPTIONS=suppressions=" + dir + "/lsan.supp"}))
      << t.dump();
  // The frames come through the terminal's line-drawing set (double lines
  // drawn single), the shaded background as its checkerboard, and no
  // UTF-8 reaches the terminal.
  const auto box = t.find_text("[      APPLICATIONS     ]");
  ASSERT_TRUE(box) << t.dump();
  EXPECT_EQ(t.text(box->col - 1, box->row, 1), "─") << t.dump();
  EXPECT_EQ(t.text(9, box->row, 1), "┌") << t.dump();
  EXPECT_EQ(t.text(0, 2, 3), "▒▒▒") << t.dump();
  EXPECT_EQ(t.raw_output().find("\xe2"), std::string::npos);
  personalize(t);
  t.send(" Caf\xe9 \xbd \xdc");   // Latin-1 bytes, as such a terminal sends them
  ASSERT_TRUE(t.wait_until([&] { return field_text(t).find("Ü") != std::string::npos; })) << t.dump();
  EXPECT_TRUE(field_text(t).starts_with("T A V E L L O   5.01 Café ½ Ü ")) << t.dump();
  // The typed letters come back as the locale's own bytes.
  EXPECT_NE(t.raw_output().find("Caf\xe9 \xbd \xdc"), std::string::npos);
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Title of the main screen")) << t.dump();
  leave_without_saving(t);
  // Every frame ends in the terminal's own set, so the shell gets it back.
  const std::string& raw = t.raw_output();
  EXPECT_LT(raw.rfind("\x1b(0"), raw.rfind("\x1b(B"));
}

}  // namespace
}  // namespace tav::term
