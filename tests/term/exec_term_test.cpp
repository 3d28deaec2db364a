// DOS EXEC on a real terminal: the command interpreter started through
// the fixture, the terminal handed to the child (normal screen, cleared,
// its keys) and taken back, the menu's screen repainted only when the
// program draws again, and 4Dh's word for each run.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host_file.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

const std::string kFixture = std::string(TAV_FIXTURE_DIR) + "/fixture_exec";

std::string temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tavexec-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return "";
  char real[PATH_MAX];
  return realpath(tmpl.c_str(), real) ? real : tmpl;
}

TEST(ExecTerminal, TheInterpreterGetsTheTerminalAndTheScreenComesBack) {
  const std::string dir = temp_dir();
  ASSERT_FALSE(dir.empty());
  PtyTerm t;
  ASSERT_TRUE(t.start({kFixture}, {"SHELL=/bin/sh", "COMSPEC", "PROMPT=TAV$G", "PS1", "ENV"}, 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("EXEC FIXTURE")) << t.dump();
  EXPECT_TRUE(t.alt_screen());

  // sh -c 'exit 3': handed over and back; the screen returns with the result.
  t.clear_raw_output();
  t.send("x");
  ASSERT_TRUE(t.wait_for_text("RESULT 0003")) << t.dump();
  EXPECT_TRUE(t.alt_screen());
  EXPECT_EQ(t.text(0, 0, 12), "EXEC FIXTURE") << "repainted in full";
  const std::string& raw = t.raw_output();
  const size_t left = raw.find("\x1b[?1049l"), cleared = raw.find("\x1b[H\x1b[2J", left),
               back = raw.find("\x1b[?1049h", left);
  ASSERT_NE(left, std::string::npos) << "the alternate screen was left";
  EXPECT_NE(cleared, std::string::npos);
  EXPECT_LT(cleared, back) << "the normal screen cleared for the child";

  // An interactive shell: the person types to it on the normal screen.
  t.send("y");
  ASSERT_TRUE(t.wait_until([&] { return !t.alt_screen() && t.screen_contains("TAV>"); })) << t.dump();
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_FALSE(t.screen_contains("EXEC FIXTURE"));
  t.send("read x && echo got-$x; echo \"C=${COMSPEC-none} W=$(pwd)\"\r");
  t.send("hello\r");
  ASSERT_TRUE(t.wait_for_text("got-hello")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("C=none W=" + dir)) << t.dump();
  // The menu program's own open file is not the child's.
  t.send("echo \"FDS=$(ls -l /proc/$$/fd | grep -c EXECFIX)\"\r");
  ASSERT_TRUE(t.wait_for_text("FDS=0")) << t.dump();
  t.send("exit 4\r");
  ASSERT_TRUE(t.wait_for_text("RESULT 0004")) << t.dump();
  EXPECT_TRUE(t.alt_screen());
  EXPECT_EQ(t.text(0, 1, 11), "RESULT 0003");
  EXPECT_FALSE(t.screen_contains("got-hello"));
  ASSERT_TRUE(t.wait_for_text("any key ends")) << t.dump();
  EXPECT_EQ(t.text(0, 4, 11), "RESULT 0100") << "SIGINT: the Ctrl-C end";
  EXPECT_EQ(t.text(0, 5, 11), "RESULT 020F") << "another signal: type 2 with its number";

  t.send("z");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_FALSE(t.alt_screen());
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
  std::filesystem::remove_all(dir);
}

// Started by a parent that ignores SIGCHLD (the kernel then reaps
// children unasked): the program's result still comes back, and the
// program is given the parent's SIGCHLD as it was.
TEST(ExecTerminal, AnIgnoredChildSignalKeepsTheResult) {
  const std::string dir = temp_dir();
  ASSERT_FALSE(dir.empty());
  PtyTerm t;
  // Exit 3 only where SIGCHLD (bit 16 of SigIgn) is ignored; bash, as dash
  // takes SIGCHLD back for itself.
  const std::string tail = "/C grep -q 'SigIgn:.*[13579bdf]....$' /proc/self/status && exit 3";
  ASSERT_TRUE(t.start({"/usr/bin/bash", "-c", "trap '' CHLD; exec " + shell_quoted(kFixture) + " " + shell_quoted(tail)},
                      {"SHELL=/usr/bin/bash", "COMSPEC", "PS1", "ENV", "BASH_ENV"}, 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("FIRST SCREEN")) << t.dump();
  EXPECT_EQ(t.text(0, 0, 11), "RESULT 0003") << t.dump();
  t.send("z");
  ASSERT_TRUE(t.wait_exit());
  std::filesystem::remove_all(dir);
}

// The first screen is drawn for the size the terminal has then, though the
// resize was another group's to hear: the started program's, or the
// shell's while the program was stopped.
TEST(ExecTerminal, AResizeBeforeTheFirstScreenIsSeen) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"during a program", {kFixture, "/C echo READY; read x"}},
      {"while stopped",
       {"/usr/bin/bash", "-c", "set -m; " + kFixture + " -; until [ -e go ]; do sleep 0.02; done; fg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    PtyTerm t;
    ASSERT_TRUE(t.start(c.argv, {"SHELL=/bin/sh", "COMSPEC", "PS1", "ENV"}, 80, 25, dir));
    t.settle();
    if (c.argv[1] == "-c") {
      const std::string shell = std::to_string(t.pid());
      const std::string children = "/proc/" + shell + "/task/" + shell + "/children";
      pid_t fixture = 0;
      ASSERT_TRUE(t.wait_until([&] { return (fixture = std::atoi(file_bytes(children).c_str())) > 0; }));
      const std::string stat = "/proc/" + std::to_string(fixture) + "/stat";
      kill(fixture, SIGTSTP);
      ASSERT_TRUE(t.wait_until([&] { return file_bytes(stat).find(") T") != std::string::npos; })) << t.dump();
      t.resize(70, 20);
      std::ofstream(dir + "/go").put('\n');
      ASSERT_TRUE(t.wait_until([&] { return file_bytes(stat).find(") T") == std::string::npos; })) << t.dump();
      std::ofstream(dir + "/draw").put('\n');
    } else {
      ASSERT_TRUE(t.wait_for_text("READY")) << t.dump();
      t.resize(70, 20);
      t.send("\r");
    }
    ASSERT_TRUE(t.wait_for_text("needs 80 x 25")) << t.dump();
    EXPECT_TRUE(t.screen_contains("(now 70x20)")) << t.dump();
    t.resize(80, 25);
    ASSERT_TRUE(t.wait_for_text("FIRST SCREEN")) << t.dump();
    t.send("z");
    ASSERT_TRUE(t.wait_exit());
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace tav::term
