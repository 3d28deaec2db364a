// What the programs do to the terminal's modes: a terminal that cannot
// place the cursor is refused before anything is sent to it, the
// keyboard-only programs leave mouse reporting alone, and modes a started
// program leaves behind neither spoil the menu's screen nor outlive it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

const std::string kBin = std::string(TAV_BIN_DIR) + "/dist/";

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/tavmodes-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) std::system(("rm -rf " + shell_quoted(path)).c_str());
  }
  std::string path;
};

// A compiled terminfo entry with names only: a terminal the database
// knows, with no capability at all, cursor addressing among them.
void put_bare_entry(const std::string& dir, const std::string& name) {
  mkdir((dir + "/" + name[0]).c_str(), 0755);
  const std::string names = name + "|a terminal without cursor addressing";
  std::string bytes;
  for (int v : {0432, int(names.size()) + 1, 0, 0, 0, 0}) {
    bytes += char(v & 0xff);
    bytes += char(v >> 8);
  }
  bytes += names + '\0';
  std::ofstream(dir + "/" + name[0] + "/" + name, std::ios::binary) << bytes;
}

TEST(TerminalModes, ATerminalWithoutCursorAddressingIsRefusedInOneLine) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  put_bare_entry(tmp.path, "tavnocup");
  const std::string plain = ": cannot draw here: TERM=dumb has no cursor addressing (terminfo cup)";
  struct Case {
    const char* program;
    std::vector<std::string> env;
    std::string line;   // after the program's name
  };
  const Case cases[] = {
      {"tavello5", {"TERM=dumb"}, plain},
      {"tainst", {"TERM=dumb"}, plain},
      {"cnflift", {"TERM=dumb"}, plain},
      {"tadial", {"TERM=dumb"}, plain},
      // Emacs's M-x shell buffer.
      {"tavello5", {"TERM=dumb", "INSIDE_EMACS=29.1,comint"},
       ": cannot draw in an Emacs shell buffer (TERM=dumb: no cursor addressing)"},
      // A terminal the database describes, without cup.
      {"tainst", {"TERM=tavnocup", "TERMINFO=" + tmp.path},
       ": cannot draw here: TERM=tavnocup has no cursor addressing (terminfo cup)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.env[0]);
    PtyTerm t;
    std::vector<std::string> env = c.env;
    env.push_back("HOME=" + tmp.path);
    std::vector<std::string> argv = {kBin + c.program};
    if (std::string(c.program) == "tadial") argv.push_back("5551234");
    ASSERT_TRUE(t.start(argv, env, 80, 25, tmp.path));
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_status(), 1);
    EXPECT_EQ(t.raw_output(), c.program + c.line + "\r\n") << "one line, and no escape sequence";
    EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
  }
}

// Most terminals whose TERM the database lacks are xterm-like: they are
// drawn on as xterm is.
TEST(TerminalModes, ATerminalTheDatabaseDoesNotKnowIsDrawnOn) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  PtyTerm t;
  ASSERT_TRUE(t.start({kBin + "tainst"}, {"TERM=tav-no-such-terminal", "HOME=" + tmp.path}, 80, 25, kBin));
  ASSERT_TRUE(t.wait_for_text("Enter the Drive letter for the SOURCE disk.")) << t.dump();
  EXPECT_TRUE(t.alt_screen());
  t.send("\x1b");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_FALSE(t.alt_screen());
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

// The installer, the dialer and the converter read no mouse: the terminal
// keeps its own use of it (selecting text) while they run.
TEST(TerminalModes, TheKeyboardOnlyProgramsLeaveTheMouseAlone) {
  struct Case {
    const char* program;
    const char* first_screen;
    const char* keys;   // up to the end
  };
  const Case cases[] = {
      {"tainst", "Enter the Drive letter for the SOURCE disk.", "\x1b"},
      // Without TADIAL.CNF: the box, then the setup, which ESC ends.
      {"tadial", "running setup", " \x1b"},
      {"cnflift", "Press any key", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    ASSERT_EQ(std::system(("cp " + shell_quoted(kBin + c.program) + " " + shell_quoted(tmp.path)).c_str()), 0);
    PtyTerm t;
    std::vector<std::string> argv = {tmp.path + "/" + c.program};
    if (std::string(c.program) == "tadial") argv.push_back("5551234");
    ASSERT_TRUE(t.start(argv, {"HOME=" + tmp.path}, 80, 25, tmp.path));
    ASSERT_TRUE(t.wait_for_text(c.first_screen)) << t.dump();
    for (const char* k = c.keys; *k; ++k) {
      t.settle();
      t.send(std::string(1, *k));
    }
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_FALSE(t.alt_screen());
    const std::string& raw = t.raw_output();
    for (const char* mode : {"\x1b[?1000", "\x1b[?1002", "\x1b[?1003", "\x1b[?1005", "\x1b[?1006", "\x1b[?1015"})
      EXPECT_EQ(raw.find(mode), std::string::npos) << "mouse mode " << mode + 3;
  }
}

// A program started from the menu sets application cursor keys and
// keypad, insert mode, origin mode with a scroll region and the line
// drawing set, and ends. The menu's screen comes back as it was, and the
// shell after the menu has its keys as before.
TEST(TerminalModes, AStartedProgramsModesDoNotReachTheMenuOrTheShell) {
  DemoDir demo;
  ASSERT_TRUE(demo.ok());
  const std::string dir = demo.path();
  std::ofstream(dir + "/TAAPPS.OPT", std::ios::binary)
      << "TA40OPT"
      << "Leaves modes\nZ:\\BIN\\SH.EXE\n-c \"printf '\\033[?1h\\033=\\033[4h\\033[?6h\\033[3;20r\\033(0'\"\n\n"
      << "Nothing\nZ:\\BIN\\SH.EXE\n-c true\n\n";
  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tavello5"}, {"HOME=" + dir, "SHELL=/bin/sh"}, 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  t.settle();
  // Every row but the status line, whose clock moves on.
  std::vector<std::string> screen;
  for (int row = 0; row < 24; ++row) screen.push_back(t.row_text(row));

  t.send("a");
  ASSERT_TRUE(t.wait_until([&] { return t.alt_screen() && t.screen_contains("APPLICATIONS"); })) << t.dump();
  t.settle();
  for (int row = 0; row < 24; ++row) EXPECT_EQ(t.row_text(row), screen[row]) << "row " << row << "\n" << t.dump();
  // Drawing after the return (the highlight bar moved) lands where it should too.
  t.key(VTERM_KEY_DOWN);
  t.settle();
  t.key(VTERM_KEY_UP);
  t.settle();
  for (int row = 0; row < 24; ++row) EXPECT_EQ(t.row_text(row), screen[row]) << "row " << row << "\n" << t.dump();

  t.send("a");
  ASSERT_TRUE(t.wait_until([&] { return t.alt_screen() && t.screen_contains("APPLICATIONS"); })) << t.dump();
  t.settle();
  t.send("\x1bx");
  ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.key_bytes(VTERM_KEY_UP), "\x1b[A") << "cursor keys as the shell had them";
  EXPECT_EQ(t.key_bytes(VTERM_KEY_KP_5), "5") << "the keypad as the shell had it";
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

}  // namespace
}  // namespace tav::term
