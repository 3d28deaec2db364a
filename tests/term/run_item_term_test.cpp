// Menu items and the DOS prompt in a real terminal: a Linux program started
// from an item hands its exit code to the return-code box, and the DOS
// prompt is the user's shell with the marker set, left again with exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

class RunInATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo.ok());
    dir = demo.path();
    // The first menu: a shell line that ends with 3, and one that reads a line.
    std::ofstream(dir + "/TAAPPS.OPT", std::ios::binary)
        << "TA40OPT"
        << "Exit three\nZ:\\BIN\\SH.EXE\n-c \"exit 3\"\n\n"
        << "Ask a name\nZ:\\BIN\\SH.EXE\n-c \"printf 'Name? '; read n; echo got-$n\"\n\n"
        << "Interrupted\nZ:\\BIN\\SH.EXE\n-c \"kill -INT $$\"\n\n"
        << "Terminated\nZ:\\BIN\\SH.EXE\n-c \"kill -TERM $$\"\n\n"
        << "Batch\nRUN.BAT\none \"two three\"\n\n"
        << "Batch by search\nrun.bat\nfour\n\n"
        << "Script without #!\nNOSHEB.EXE\none \"two three\"\n\n"
        << "DOS program\nDOSPROG.EXE\n\n\n"
        << "Accented\nNOSHEB.EXE\ncaf\x82.txt \xC9\n\n";
  }
  bool start(PtyTerm& t) {
    return t.start({dir + "/tavello5"}, {"HOME=" + dir, "SHELL=/bin/sh"}, 80, 25, dir) &&
           t.wait_for_text("APPLICATIONS");
  }
  // The DOS prompt: the shell has the marker (and says what `also` asks
  // for as `shows`), the menu program typed there refuses to start again,
  // and exit brings the menu back.
  void prompt_marked(PtyTerm& t, const std::string& also = "", const std::string& shows = "") {
    t.send("\x1bx");
    ASSERT_TRUE(t.wait_for_text("DOS Prompt")) << t.dump();
    t.send("d");
    ASSERT_TRUE(t.wait_for_text("Type EXIT to return to TAVELLO!")) << t.dump();
    t.send("echo marker-$TAVELLO5" + also + "\r");
    ASSERT_TRUE(t.wait_for_text("marker-ACTIVE" + shows)) << t.dump();
    t.send("./tavello5\r");
    ASSERT_TRUE(t.wait_for_text("TAVELLO! Already loaded - type EXIT to return.")) << t.dump();
    t.send("exit\r");
    ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  }
  DemoDir demo;
  std::string dir;
};

TEST_F(RunInATerminal, AnItemsExitCodeShowsInTheReturnCodeBox) {
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.send("a");
  ASSERT_TRUE(t.wait_for_text("return code = 3")) << t.dump();
  EXPECT_TRUE(t.screen_contains(" For your information... ")) << t.dump();
  EXPECT_TRUE(t.screen_contains(" Terminated program's return code = 3 \xE2\x94\x82")) << t.dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text_gone("return code")) << t.dump();
  EXPECT_TRUE(t.screen_contains("APPLICATIONS"));
  leave_without_saving(t);
}

// A batch file is a plain file, as DOS programs write it: the user's shell
// reads it, with the item's parameters, in the batch file's directory.
TEST_F(RunInATerminal, APlainBatchFileRunsThroughTheShell) {
  std::ofstream(dir + "/RUN.BAT") << "printf '%s|' \"$#\" \"$@\" > out.txt; echo >> out.txt; pwd >> out.txt\n";
  struct Case {
    const char* key;
    const char* out;
  };
  for (const Case& c : {Case{"e", "2|one|two three|"}, Case{"f", "1|four|"}}) {
    SCOPED_TRACE(c.key);
    std::remove((dir + "/out.txt").c_str());
    PtyTerm t;
    ASSERT_TRUE(start(t)) << t.dump();
    t.send(c.key);
    ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
    t.settle();
    EXPECT_FALSE(t.screen_contains("return code")) << t.dump();
    std::ifstream in(dir + "/out.txt");
    std::string args, cwd;
    std::getline(in, args);
    std::getline(in, cwd);
    EXPECT_EQ(args, c.out);
    EXPECT_EQ(cwd, dir);
    leave_without_saving(t);
  }
}

// An executable text file without a #! line is a script for /bin/sh, as
// a Linux shell takes it; a binary the kernel cannot start stays refused.
TEST_F(RunInATerminal, AScriptWithoutItsFirstLineRunsAsAShellScript) {
  const std::string script = dir + "/nosheb", binary = dir + "/dosprog";
  std::ofstream(script) << "printf '%s|' \"$#\" \"$@\" > out.txt\n";
  std::ofstream(binary, std::ios::binary) << std::string("MZ\0\0\x90\0\3\0", 8) << "echo ran > out.txt\n";
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  ASSERT_EQ(chmod(binary.c_str(), 0755), 0);
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.send("g");
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  t.settle();
  EXPECT_FALSE(t.screen_contains("Invalid format")) << t.dump();
  std::ifstream in(dir + "/out.txt");
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "2|one|two three|");
  std::remove((dir + "/out.txt").c_str());
  t.send("h");
  ASSERT_TRUE(t.wait_for_text("Invalid format")) << t.dump();
  EXPECT_FALSE(std::ifstream(dir + "/out.txt").good());
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text_gone("Invalid format")) << t.dump();
  leave_without_saving(t);
}

// Parameters are the PC's text; a Linux program gets them in UTF-8.
TEST_F(RunInATerminal, ParametersReachTheProgramInTheTerminalsEncoding) {
  const std::string script = dir + "/nosheb";
  std::ofstream(script) << "printf '%s|' \"$#\" \"$@\" > out.txt\n";
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tavello5"}, {"HOME=" + dir, "SHELL=/bin/sh", "LANG=C.UTF-8", "LC_ALL"}, 80, 25, dir) &&
              t.wait_for_text("APPLICATIONS"))
      << t.dump();
  t.send("i");
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  t.settle();
  std::ifstream in(dir + "/out.txt");
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "2|caf\xC3\xA9.txt|\xE2\x95\x94|");
  leave_without_saving(t);
}

// Not a swap or program-file failure: the ending in words of its own.
TEST_F(RunInATerminal, AProgramEndedByASignalSaysSo) {
  struct Case {
    const char* key;
    const char* message;
  };
  for (const Case& c : {Case{"c", " Program stopped by Ctrl-C. "}, Case{"d", " Program ended by signal 15 "}}) {
    SCOPED_TRACE(c.key);
    PtyTerm t;
    ASSERT_TRUE(start(t)) << t.dump();
    t.send(c.key);
    ASSERT_TRUE(t.wait_for_text(c.message)) << t.dump();
    EXPECT_TRUE(t.screen_contains(" For your information... ")) << t.dump();
    EXPECT_FALSE(t.screen_contains("swapping"));
    t.send(" ");
    ASSERT_TRUE(t.wait_for_text_gone(c.message)) << t.dump();
    leave_without_saving(t);
  }
}

TEST_F(RunInATerminal, AnInteractiveItemGetsTheKeyboardAndTheMenuComesBack) {
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.settle();
  std::string before;
  for (int row = 0; row < 24; ++row) before += t.row_text(row) + "\n";
  t.send("b");
  ASSERT_TRUE(t.wait_for_text("Name?")) << t.dump();
  EXPECT_FALSE(t.alt_screen());
  t.send("Ada\r");
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  t.settle();
  std::string after;
  for (int row = 0; row < 24; ++row) after += t.row_text(row) + "\n";
  EXPECT_NE(t.raw_output().find("got-Ada"), std::string::npos);
  EXPECT_TRUE(t.alt_screen());
  // The highlight moved to the item run; everything else as it was.
  EXPECT_EQ(before.substr(0, 6 * 81), after.substr(0, 6 * 81));
  EXPECT_EQ(before.substr(8 * 81), after.substr(8 * 81));
  leave_without_saving(t);
}

// Whatever the shell and its start-up files make of the prompt, the
// reminder is on the terminal as it starts.
TEST_F(RunInATerminal, TheDosPromptIsTheUsersShellMarkedAndExitReturns) {
  std::ofstream(dir + "/.bashrc") << "PS1='bash$ '\n";
  for (const char* shell : {"/bin/sh", "/bin/bash"}) {
    SCOPED_TRACE(shell);
    PtyTerm t;
    ASSERT_TRUE(t.start({dir + "/tavello5"}, {"HOME=" + dir, std::string("SHELL=") + shell}, 80, 25, dir) &&
                t.wait_for_text("APPLICATIONS"))
        << t.dump();
    ASSERT_NO_FATAL_FAILURE(prompt_marked(t));
    EXPECT_TRUE(t.alt_screen());
    leave_without_saving(t);
  }
}

// A host environment that fills DOS's 32 KB up to the room the prompt's
// own variables need: the shell of the DOS prompt still has the marker, so
// the menu program typed there refuses to start again, and the big
// variable, which the DOS block had no room for, as the host had it.
TEST_F(RunInATerminal, TheDosPromptIsMarkedWhateverTheSizeOfTheEnvironment) {
  // The DOS environment made of exactly these: HOME, SHELL, TERM, PATH
  // (Z:\BIN), TMP and TEMP (Z:\TMP\), COMSPEC (Z:\BIN\SH.EXE) and BIG, in
  // all 32690 bytes: within DOS's 32 KB with room for the program's own
  // name, not with the prompt's 68 bytes and the shell's name as well.
  const size_t others = ("HOME=" + dir).size() + 1 + 14 + 20 + 12 + 12 + 13 + 22;
  const size_t big = 32690 - others - 5;
  PtyTerm t;
  ASSERT_TRUE(t.start({"/usr/bin/env", "-i", "HOME=" + dir, "SHELL=/bin/sh", "TERM=xterm-256color", "PATH=/bin",
                       "BIG=" + std::string(big, 'x'), dir + "/tavello5"},
                      {}, 80, 25, dir) &&
              t.wait_for_text("APPLICATIONS"))
      << t.dump();
  ASSERT_NO_FATAL_FAILURE(prompt_marked(t, " big-${#BIG}", " big-" + std::to_string(big)));
  leave_without_saving(t);
}

}  // namespace
}  // namespace tav::term
