// Self-tests of the terminal harness, with small shell children whose output
// we know byte for byte, so a later screen test failing means the program and
// not the harness.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

// Runs a script to its end and leaves the final screen to look at.
void run_to_exit(PtyTerm& t, const std::string& script) {
  ASSERT_TRUE(t.start(sh(script)));
  ASSERT_TRUE(t.wait_exit()) << t.dump();
}

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// ---- screen placement and glyphs ----

TEST(HarnessScreen, CursorAddressingPlacesText) {
  struct Case {
    int row, col;  // 1-based, as sent
    const char* text;
  };
  const Case cases[] = {{1, 1, "A"}, {25, 1, "B"}, {1, 78, "CDE"}, {13, 37, "mid"}, {25, 80, "Z"}};
  std::string script = "printf '\\033[2J";
  for (const auto& c : cases)
    script += "\\033[" + std::to_string(c.row) + ";" + std::to_string(c.col) + "H" + c.text;
  script += "\\033[12;40H'";
  PtyTerm t;
  run_to_exit(t, script);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string s = c.text;
    EXPECT_EQ(t.text(c.col - 1, c.row - 1, static_cast<int>(s.size())), s) << t.dump();
    EXPECT_EQ(t.find_text(s), (Pos{c.col - 1, c.row - 1}));
  }
  EXPECT_EQ(t.row_text(12), blanks(36) + "mid" + blanks(41));
  EXPECT_EQ(t.row_text(5), blanks(80));
  EXPECT_EQ(t.cursor(), (Pos{39, 11}));
  EXPECT_FALSE(t.screen_contains("AB"));
}

TEST(HarnessScreen, Utf8GlyphsReadBackByColumn) {
  PtyTerm t;
  run_to_exit(t, "printf '┌──┐\\n│é │\\n└──┘\\n漢x═'");

  EXPECT_EQ(t.row_text(0), "┌──┐" + blanks(76));
  EXPECT_EQ(t.text(0, 1, 4), "│é │");
  EXPECT_EQ(t.cell(0, 0).ch, U"┌");
  EXPECT_EQ(t.cell(1, 1).ch, U"é");
  EXPECT_EQ(t.cell(3, 2).ch, U"┘");
  EXPECT_EQ(t.cell(79, 0).ch, U" ");
  // A wide glyph takes two columns and is read once.
  EXPECT_EQ(t.cell(0, 3).width, 2);
  EXPECT_EQ(t.cell(2, 3).ch, U"x");
  EXPECT_EQ(t.text(0, 3, 4), "漢x═");
  EXPECT_EQ(t.find_text("x═"), (Pos{2, 3}));
  EXPECT_EQ(t.find_text("│é"), (Pos{0, 1}));
}

TEST(HarnessScreen, ScrolledLinesGoToScrollback) {
  PtyTerm t;
  run_to_exit(t, "i=1; while [ $i -le 30 ]; do echo line$i; i=$((i+1)); done");

  ASSERT_EQ(t.scrollback().size(), 6u) << t.dump();
  EXPECT_EQ(t.scrollback()[0].substr(0, 6), "line1 ");
  EXPECT_EQ(t.scrollback()[5].substr(0, 6), "line6 ");
  EXPECT_EQ(t.row_text(0).substr(0, 6), "line7 ");
  EXPECT_EQ(t.row_text(23).substr(0, 7), "line30 ");
  EXPECT_EQ(t.cursor(), (Pos{0, 24}));
}

TEST(HarnessScreen, OutputWrittenJustBeforeExitIsRead) {
  PtyTerm t;
  run_to_exit(t, "yes filler | head -n 3000; printf LAST");
  EXPECT_EQ(t.row_text(24).substr(0, 5), "LAST ") << t.dump();
  EXPECT_EQ(t.row_text(23).substr(0, 7), "filler ");
}

// ---- colours and attributes ----

// SGR colour code -> the BIOS colour a DOS program means by it.
struct SgrColour {
  int sgr_fg;
  int bios;
};
constexpr SgrColour kSgrColours[] = {
    {30, 0}, {34, 1}, {32, 2},  {36, 3},  {31, 4},  {35, 5},  {33, 6},  {37, 7},
    {90, 8}, {94, 9}, {92, 10}, {96, 11}, {91, 12}, {95, 13}, {93, 14}, {97, 15}};

TEST(HarnessColour, SixteenSgrColoursReadBackAsBiosColours) {
  // Row 0: each colour as foreground on black; row 1: as background under white.
  std::string script = "printf '";
  for (const auto& c : kSgrColours) script += "\\033[" + std::to_string(c.sgr_fg) + ";40mF";
  script += "\\r\\n";
  for (const auto& c : kSgrColours) script += "\\033[97;" + std::to_string(c.sgr_fg + 10) + "mB";
  script += "\\033[0m'";
  PtyTerm t;
  run_to_exit(t, script);

  for (int i = 0; i < 16; ++i) {
    const auto& c = kSgrColours[i];
    SCOPED_TRACE("SGR " + std::to_string(c.sgr_fg));
    EXPECT_EQ(t.cell(i, 0).fg, bios_rgb(c.bios));
    EXPECT_EQ(t.attr(i, 0), c.bios);
    EXPECT_EQ(t.cell(i, 1).bg, bios_rgb(c.bios));
    EXPECT_EQ(t.attr(i, 1), c.bios << 4 | 15);
  }
}

TEST(HarnessColour, BiosPaletteKeepsBiosChannelOrder) {
  // Bit 0 blue, bit 1 green, bit 2 red: a red/blue mix-up shows here.
  for (int i = 1; i < 16; ++i) {
    if (i == 8) continue;  // dark grey has no dominant channel
    SCOPED_TRACE(i);
    Rgb c = bios_rgb(i);
    const uint8_t channel[3] = {c.b, c.g, c.r};
    for (int on = 0; on < 3; ++on)
      for (int off = 0; off < 3; ++off)
        if ((i >> on & 1) && !(i >> off & 1)) {
          EXPECT_GT(channel[on], channel[off]);
        }
  }
  for (int i = 0; i < 8; ++i) {
    Rgb dim = bios_rgb(i), bright = bios_rgb(i + 8);
    EXPECT_GT(bright.r + bright.g + bright.b, dim.r + dim.g + dim.b) << i;
  }
  EXPECT_EQ(vga_rgb(6), (Rgb{0xAA, 0x55, 0x00}));  // brown, not dark yellow
}

TEST(HarnessColour, BiosIndexRecognisesBothPalettes) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(bios_index(bios_rgb(i)), i);
    EXPECT_EQ(bios_index(vga_rgb(i)), i);
  }
  EXPECT_EQ(bios_index(Rgb{1, 2, 3}), -1);
}

TEST(HarnessColour, TrueColourReadsBackExactly) {
  struct Case {
    const char* sgr;
    Rgb fg, bg;
    int attr;
  };
  const Case cases[] = {
      {"38;2;170;85;0;48;2;0;0;170", {170, 85, 0}, {0, 0, 170}, 0x16},
      {"38;2;255;255;85;48;2;255;85;85", {255, 255, 85}, {255, 85, 85}, 0xCE},
      {"38;2;1;2;3;48;2;250;128;7", {1, 2, 3}, {250, 128, 7}, -1},
  };
  std::string script = "printf '";
  for (const auto& c : cases) script += std::string("\\033[") + c.sgr + "mX";
  script += "'";
  PtyTerm t;
  run_to_exit(t, script);

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].sgr);
    EXPECT_EQ(t.cell(i, 0).fg, cases[i].fg);
    EXPECT_EQ(t.cell(i, 0).bg, cases[i].bg);
    EXPECT_EQ(t.attr(i, 0), cases[i].attr);
  }
}

TEST(HarnessColour, AttributesAndDefaultColours) {
  PtyTerm t;
  run_to_exit(t,
              "printf 'N\\033[1mB\\033[0;4mU\\033[0;5;37;44mK\\033[0;7;34;47mR"
              "\\033[0;30;40mE\\033[0m'");

  struct Case {
    int col;
    bool bold, underline, blink, reverse, fg_default, bg_default;
    int attr;
  };
  const Case cases[] = {
      {0, false, false, false, false, true, true, -1},    // untouched
      {1, true, false, false, false, true, true, -1},     // bold
      {2, false, true, false, false, true, true, -1},     // underline
      {3, false, false, true, false, false, false, 0x97}, // blink is bit 7
      {4, false, false, false, true, false, false, 0x17}, // reverse swaps what is seen
      {5, false, false, false, false, false, false, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    Cell cell = t.cell(c.col, 0);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.underline, c.underline);
    EXPECT_EQ(cell.blink, c.blink);
    EXPECT_EQ(cell.reverse, c.reverse);
    EXPECT_EQ(cell.fg_default, c.fg_default);
    EXPECT_EQ(cell.bg_default, c.bg_default);
    EXPECT_EQ(t.attr(c.col, 0), c.attr);
  }
  // An explicit black is told apart from the default that looks the same.
  EXPECT_EQ(t.cell(5, 0).bg, t.cell(0, 0).bg);
}

// ---- terminal modes ----

TEST(HarnessModes, AlternateScreenIsTrackedAndKeepsThePrimary) {
  PtyTerm t;
  ASSERT_TRUE(t.start(sh("printf primary; read a; printf '\\033[?1049h\\033[Halt'; read b;"
                         " printf '\\033[?1049l'; read c")));
  ASSERT_TRUE(t.wait_for_text("primary"));
  EXPECT_FALSE(t.alt_screen());

  t.send("\n");
  ASSERT_TRUE(t.wait_until([&] { return t.alt_screen(); })) << t.dump();
  ASSERT_TRUE(t.wait_for_text("alt"));
  EXPECT_FALSE(t.screen_contains("primary")) << t.dump();

  t.send("\n");
  ASSERT_TRUE(t.wait_until([&] { return !t.alt_screen(); })) << t.dump();
  EXPECT_TRUE(t.screen_contains("primary")) << t.dump();
  EXPECT_FALSE(t.screen_contains("alt")) << t.dump();

  t.send("\n");
  EXPECT_TRUE(t.wait_exit());
}

TEST(HarnessModes, CursorMouseBellAndTitleAreTracked) {
  PtyTerm t;
  ASSERT_TRUE(t.start(sh("printf '\\033[?25l\\a\\a\\033]0;Menu\\a\\033[?1002hone'; read a;"
                         " printf '\\033[?25h\\033[?1002ltwo'; read b")));
  ASSERT_TRUE(t.wait_for_text("one"));
  EXPECT_FALSE(t.cursor_visible());
  EXPECT_EQ(t.bells(), 2);
  EXPECT_EQ(t.title(), "Menu");
  EXPECT_EQ(t.mouse_mode(), VTERM_PROP_MOUSE_DRAG);

  t.send("\n");
  ASSERT_TRUE(t.wait_for_text("two"));
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.mouse_mode(), VTERM_PROP_MOUSE_NONE);
  t.send("\n");
  EXPECT_TRUE(t.wait_exit());
}

TEST(HarnessModes, TermiosLeftChangedIsDetected) {
  struct Case {
    const char* name;
    const char* script;
    bool restored;
  };
  const Case cases[] = {
      {"untouched", "true", true},
      {"raw left on", "stty raw -echo", false},
      {"echo left off", "stty -echo", false},
      {"read timing left changed", "stty -icanon min 0 time 5; stty icanon", false},
      {"raw then put back", "s=$(stty -g); stty raw -echo; stty \"$s\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    run_to_exit(t, c.script);
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_EQ(t.termios_restored(), c.restored) << t.termios_diff();
    EXPECT_EQ(t.termios_diff().empty(), c.restored);
    EXPECT_TRUE(t.termios_before().c_lflag & ICANON);
    EXPECT_TRUE(t.termios_before().c_lflag & ECHO);
  }
}

TEST(HarnessModes, ResizeDeliversWinchAndNewSize) {
  PtyTerm t;
  ASSERT_TRUE(t.start(sh("trap 'echo WINCH $(stty size)' WINCH; echo size $(stty size);"
                         " while :; do sleep 0.05; done")));
  ASSERT_TRUE(t.wait_for_text("size 25 80")) << t.dump();

  t.resize(100, 30);
  ASSERT_TRUE(t.wait_for_text("WINCH 30 100")) << t.dump();
  EXPECT_EQ(t.cols(), 100);
  EXPECT_EQ(t.rows(), 30);
  EXPECT_EQ(t.row_text(29).size(), 100u);
}

// ---- input ----

TEST(HarnessInput, TerminalQueriesAreAnswered) {
  PtyTerm t;
  run_to_exit(t,
              "stty raw -echo; printf '\\033[3;5H\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null);"
              " stty sane; printf '\\033[10;1Hgot:%s.' \"$(printf '%s' \"$r\" | tr '\\033' E)\"");
  EXPECT_EQ(t.text(0, 9, 11), "got:E[3;5R.") << t.dump();
}

TEST(HarnessInput, KeysAndMouseAreEncodedForTheProgramsModes) {
  struct Case {
    const char* name;
    const char* setup;  // modes the program sets before it reads
    std::function<void(PtyTerm&)> act;
    std::string expect;  // what it reads, ESC shown as E
  };
  const Case cases[] = {
      {"cursor key", "", [](PtyTerm& t) { t.key(VTERM_KEY_UP); }, "E[A"},
      {"application cursor key", "\\033[?1h", [](PtyTerm& t) { t.key(VTERM_KEY_UP); }, "EOA"},
      {"F1", "", [](PtyTerm& t) { t.fkey(1); }, "EOP"},
      {"shift F5", "", [](PtyTerm& t) { t.fkey(5, VTERM_MOD_SHIFT); },
       "E[15;2~"},
      {"alt letter", "", [](PtyTerm& t) { t.type("x", VTERM_MOD_ALT); }, "Ex"},
      {"typed text", "", [](PtyTerm& t) { t.type("aé"); }, "aé"},
      {"raw bytes", "", [](PtyTerm& t) { t.send("\x1b[Z"); }, "E[Z"},
      {"SGR mouse click", "\\033[?1000h\\033[?1006h", [](PtyTerm& t) { t.click(10, 5); },
       "E[<0;11;6ME[<0;11;6m"},
      {"X10 mouse click", "\\033[?1000h", [](PtyTerm& t) { t.click(10, 5); }, "E[M +&E[M#+&"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    std::string script = std::string("stty raw -echo; printf '") + c.setup +
                         "ready'; r=$(dd bs=1 count=" + std::to_string(c.expect.size()) +
                         " 2>/dev/null); printf '\\r\\ngot:%s.' \"$(printf '%s' \"$r\" | tr '\\033' E)\"";
    ASSERT_TRUE(t.start(sh(script)));
    ASSERT_TRUE(t.wait_for_text("ready"));
    c.act(t);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_TRUE(t.screen_contains("got:" + c.expect + ".")) << t.dump();
  }
}

TEST(HarnessInput, SgrMouseHelperFormatsReports) {
  EXPECT_EQ(sgr_mouse(1, 0, 0, true), "\x1b[<0;1;1M");
  EXPECT_EQ(sgr_mouse(3, 79, 24, false), "\x1b[<2;80;25m");
}

// ---- the child process ----

TEST(HarnessProcess, ExitStatusAndSignalAreReported) {
  struct Case {
    const char* script;
    int status, signal;
  };
  const Case cases[] = {
      {"exit 0", 0, 0}, {"exit 3", 3, 0}, {"kill -TERM $$", -1, SIGTERM}, {"kill -KILL $$", -1, SIGKILL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    PtyTerm t;
    run_to_exit(t, c.script);
    EXPECT_TRUE(t.exited());
    EXPECT_EQ(t.exit_status(), c.status);
    EXPECT_EQ(t.term_signal(), c.signal);
  }
}

TEST(HarnessProcess, KillChildEndsItWithThatSignal) {
  PtyTerm t;
  ASSERT_TRUE(t.start(sh("echo up; exec sleep 60")));
  ASSERT_TRUE(t.wait_for_text("up"));
  EXPECT_TRUE(t.running());
  t.kill_child(SIGINT);
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.term_signal(), SIGINT);
}

TEST(HarnessProcess, DestructorEndsARunningChild) {
  pid_t pid;
  {
    PtyTerm t;
    ASSERT_TRUE(t.start(sh("echo up; exec sleep 60")));
    ASSERT_TRUE(t.wait_for_text("up"));
    pid = t.pid();
  }
  errno = 0;
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(HarnessProcess, MissingProgramFailsToStart) {
  PtyTerm t;
  EXPECT_FALSE(t.start({"/nonexistent/program"}));
  PtyTerm u;
  EXPECT_FALSE(u.start(sh("true"), {}, 80, 25, "/nonexistent/dir"));
}

// Sets a variable of the test process for one scope and puts it back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_.empty()) unsetenv(name_.c_str());
    else setenv(name_.c_str(), old_.c_str(), 1);
  }

 private:
  std::string name_, old_;
};

TEST(HarnessProcess, ChildHasTheTtyDirectoryAndEnvironment) {
  char dir_template[] = "/tmp/tav-harness-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  // The developer's terminal and platform settings must not reach the child.
  ScopedEnv leak("TAVELLO_HARNESS_LEAK", "1");
  ScopedEnv colorterm("COLORTERM", "truecolor");

  struct Case {
    std::vector<std::string> env;
    std::string expect, home;  // home "" is not checked
  };
  const Case cases[] = {
      {{}, "[xterm-256color][][]", ""},
      {{"TERM=vt100", "COLORTERM=24bit", "HOME=/h"}, "[vt100][24bit][]", "/h"},
      {{"HOME", "FOO=bar"}, "[xterm-256color][][bar]", "unset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    PtyTerm t;
    // Writing to /dev/tty shows the pty is the controlling terminal.
    ASSERT_TRUE(t.start(sh("echo \"[$TERM][$COLORTERM$TAVELLO_HARNESS_LEAK][$FOO]\";"
                           " echo \"home=${HOME-unset}.\"; pwd; echo via-tty > /dev/tty"),
                        c.env, 80, 25, dir));
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.row_text(0).substr(0, c.expect.size() + 1), c.expect + " ") << t.dump();
    if (!c.home.empty()) {
      EXPECT_TRUE(t.screen_contains("home=" + c.home + ".")) << t.dump();
    }
    EXPECT_TRUE(t.screen_contains(dir)) << t.dump();
    EXPECT_TRUE(t.screen_contains("via-tty")) << t.dump();
    EXPECT_EQ(t.exit_status(), 0);
  }
  rmdir(dir.c_str());
}

TEST(HarnessProcess, WaitingStopsWhenTheChildIsGone) {
  PtyTerm t;
  ASSERT_TRUE(t.start(sh("echo done")));
  EXPECT_FALSE(t.wait_for_text("never shown"));
  EXPECT_TRUE(t.exited());
  EXPECT_TRUE(t.screen_contains("done"));
  EXPECT_TRUE(t.wait_for_text_gone("never shown"));
}

}  // namespace
}  // namespace tav::term
