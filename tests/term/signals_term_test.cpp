// The menu program under signals and hangups, in a real terminal: the
// terminal given back whatever ends it, a started program taken along
// when the menu is told to end, write-error signals that are only errors,
// and no swap file left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/host_file.h"
#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

namespace fs = std::filesystem;

// The waits only guard against a hang: generous, for a loaded sanitizer run.
bool wait_file(const std::string& path, int timeout_ms = 15000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (!file_bytes(path).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Gone, or a zombie nobody reaps (its parent, the wrapper shell, went first).
bool process_ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = file_bytes("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

bool wait_ended(pid_t pid, int timeout_ms = 15000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (process_ended(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool dir_empty(const std::string& dir) { return fs::is_empty(dir); }

void script(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\necho $PPID > menu.pid\necho $$ > child.pid\n" << body << "\n";
  chmod(path.c_str(), 0755);
}

class MenuUnderSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo.ok());
    dir = demo.path();
    swap = dir + "/swap";
    fs::create_directory(swap);
    // Started programs that say who they are: one that ends on SIGTERM or
    // SIGHUP and says so (with the terminal's cursor keys and keypad left
    // in their application modes), one that ignores both, one that sleeps.
    script(dir + "/trapper",
           "printf '\\033[?1h\\033='\ntrap 'echo got > got.txt; exit 5' TERM HUP\nwhile :; do sleep 0.1; done");
    script(dir + "/stubborn", "trap '' TERM HUP\nexec sleep 30");
    script(dir + "/sleeper", "exec sleep 30");
    // A shell that outlives SIGTERM and runs a job in a process group of
    // its own in the foreground, as an interactive shell runs top.
    script(dir + "/jobshell",
           "exec /usr/bin/bash -c \"trap : TERM HUP; set -m; /bin/sh -c 'trap \\\"echo got > got.txt; exit 5\\\" "
           "TERM HUP; echo \\$\\$ > job.pid; while :; do sleep 0.1; done'; exec sleep 30\"");
    script(dir + "/stopper", "kill -TSTP $$\necho on > cont.txt");
    std::ofstream(dir + "/TAAPPS.OPT", std::ios::binary)
        << "TA40OPT"
        << "Trapper\nC:\\TRAPPER.EXE\n\n\n"
        << "Stubborn\nC:\\STUBBORN.EXE\n\n\n"
        << "Sleeper\nC:\\SLEEPER.EXE\n\n\n"
        << "Job shell\nC:\\JOBSHELL.EXE\n\n\n"
        << "Stopper\nC:\\STOPPER.EXE\n\n\n";
    cnf_before = file_bytes(dir + "/TAVELLO5.CNF");
  }
  void TearDown() override {
    const std::string child = file_bytes(dir + "/child.pid");
    if (!child.empty()) kill(std::atoi(child.c_str()), SIGKILL);
  }
  // The menu swapping to a file in swap/, started as argv (a wrapper may come first).
  bool start(PtyTerm& t, std::vector<std::string> argv = {}) {
    if (argv.empty()) argv = {dir + "/tavello5"};
    return t.start(argv,
                   {"HOME=" + dir, "SHELL=/bin/sh", "TMPDIR=" + swap, "XDG_RUNTIME_DIR", "TAVELLO_XMS_KB=0",
                    "TAVELLO_EMS_KB=0"},
                   80, 25, dir) &&
           t.wait_for_text("APPLICATIONS");
  }
  // Runs item key and waits until it is running, swapped out to the file.
  void run(PtyTerm& t, const char* key) {
    t.send(key);
    ASSERT_TRUE(wait_file(dir + "/child.pid")) << t.dump();
    ASSERT_FALSE(dir_empty(swap));
  }
  void expect_restored(PtyTerm& t) {
    EXPECT_FALSE(t.alt_screen());
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_EQ(t.mouse_mode(), 0);
    EXPECT_EQ(t.key_bytes(VTERM_KEY_UP), "\x1b[A") << "cursor keys as a shell has them";
    EXPECT_EQ(t.key_bytes(VTERM_KEY_KP_5), "5") << "the keypad as a shell has it";
    EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
  }
  // Alt-X and the answer that leaves without saving.
  void quit(PtyTerm& t) {
    t.send("\x1bx");
    ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
    t.send("x");
  }
  pid_t child_pid() { return std::atoi(file_bytes(dir + "/child.pid").c_str()); }

  DemoDir demo;
  std::string dir, swap, cnf_before;
};

// Signals that end a process by default end the menu by the same signal,
// the terminal given back first.
TEST_F(MenuUnderSignals, EndingSignalsGiveTheTerminalBack) {
  for (int sig : {SIGUSR1, SIGALRM, SIGUSR2, SIGTERM, SIGRTMIN + 2}) {
    SCOPED_TRACE(sig);
    PtyTerm t;
    ASSERT_TRUE(start(t)) << t.dump();
    t.settle();
    t.kill_child(sig);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.term_signal(), sig);
    expect_restored(t);
  }
}

// SIGPIPE and SIGXFSZ only make writes fail: the menu goes on.
TEST_F(MenuUnderSignals, WriteErrorSignalsDoNotEndTheMenu) {
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.settle();
  t.kill_child(SIGPIPE);
  t.kill_child(SIGXFSZ);
  t.key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.wait_until([&] { return t.attr(15, 7) == 0x5E; })) << t.dump();
  quit(t);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
  expect_restored(t);
}

// A file size limit of 0: the save fails as a full disk does, and nothing
// of it is left behind.
TEST_F(MenuUnderSignals, AFileSizeLimitIsAWriteError) {
  PtyTerm t;
  ASSERT_TRUE(start(t, {"/bin/sh", "-c", "ulimit -f 0; exec ./tavello5"})) << t.dump();
  t.settle();
  t.fkey(2);
  ASSERT_TRUE(t.wait_for_text("Cannot open file.")) << t.dump();
  EXPECT_EQ(save_temporaries(dir), std::vector<std::string>{});
  EXPECT_EQ(file_bytes(dir + "/TAVELLO5.CNF"), cnf_before);
  // One box for the menu file, one for the configuration.
  for (int box = 0; box < 2 && t.screen_contains("Cannot open file."); ++box) {
    t.send(" ");
    t.pump(300);
  }
  ASSERT_TRUE(t.wait_for_text_gone("Cannot open file.")) << t.dump();
  quit(t);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
  expect_restored(t);
  EXPECT_EQ(save_temporaries(dir), std::vector<std::string>{});
}

// SIGTERM or SIGHUP while a program runs: the program gets it too, the
// menu waits for it a short while, frees its swap file and ends by that
// signal with the terminal given back.
TEST_F(MenuUnderSignals, TerminationDuringARunTakesTheProgramAlong) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    fs::remove(dir + "/got.txt");
    fs::remove(dir + "/child.pid");
    PtyTerm t;
    ASSERT_TRUE(start(t)) << t.dump();
    run(t, "a");
    t.kill_child(sig);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.term_signal(), sig);
    EXPECT_EQ(file_bytes(dir + "/got.txt"), "got\n");
    EXPECT_TRUE(dir_empty(swap));
    EXPECT_EQ(file_bytes(dir + "/TAVELLO5.CNF"), cnf_before);
    expect_restored(t);
  }
}

// The program the terminal belongs to is a job the started shell runs in
// a group of its own: that job is told too.
TEST_F(MenuUnderSignals, TerminationReachesTheJobOnTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    for (const char* f : {"/got.txt", "/child.pid", "/job.pid"}) fs::remove(dir + f);
    PtyTerm t;
    ASSERT_TRUE(start(t)) << t.dump();
    run(t, "d");
    ASSERT_TRUE(wait_file(dir + "/job.pid")) << t.dump();
    t.kill_child(sig);
    ASSERT_TRUE(t.wait_exit(15000)) << t.dump();
    EXPECT_EQ(t.term_signal(), sig);
    EXPECT_EQ(file_bytes(dir + "/got.txt"), "got\n");
    EXPECT_TRUE(dir_empty(swap));
    expect_restored(t);
  }
}

TEST_F(MenuUnderSignals, AProgramThatIgnoresTheSignalDoesNotHoldTheMenu) {
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  run(t, "b");
  const auto sent = std::chrono::steady_clock::now();
  t.kill_child(SIGTERM);
  ASSERT_TRUE(t.wait_exit(8000)) << t.dump();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(6));
  EXPECT_EQ(t.term_signal(), SIGTERM);
  EXPECT_TRUE(dir_empty(swap));
  expect_restored(t);
}

// DOS has no job control: a program that stops itself (Ctrl-Z in top) is
// continued at once, and the menu comes back when it ends.
TEST_F(MenuUnderSignals, AStoppedProgramIsContinued) {
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.send("e");
  ASSERT_TRUE(wait_file(dir + "/cont.txt")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS", 15000)) << t.dump();
  quit(t);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  expect_restored(t);
}

// The terminal goes away. Under nohup the menu gets no SIGHUP and has to
// see the hangup itself: it ends with 129 (128 + SIGHUP), saving nothing,
// at the main screen and while a program runs.
TEST_F(MenuUnderSignals, AHangupUnderNohupEndsTheMenu) {
  for (const char* key : {"", "c"}) {
    SCOPED_TRACE(key);
    fs::remove(dir + "/status");
    fs::remove(dir + "/child.pid");
    PtyTerm t;
    ASSERT_TRUE(start(t, {"/bin/sh", "-c", "trap '' HUP; ./tavello5; echo $? > status"})) << t.dump();
    if (*key) run(t, key);
    t.hang_up();
    ASSERT_TRUE(wait_file(dir + "/status"));
    EXPECT_EQ(file_bytes(dir + "/status"), "129\n");
    EXPECT_TRUE(dir_empty(swap));
    EXPECT_EQ(file_bytes(dir + "/TAVELLO5.CNF"), cnf_before);
  }
}

// Without nohup, behind a shell: the shell and the running program get the
// kernel's SIGHUP, the menu only sees its terminal gone once the program
// has ended.
TEST_F(MenuUnderSignals, AHangupDuringARunEndsTheMenuAfterTheProgram) {
  PtyTerm t;
  ASSERT_TRUE(start(t, {"/bin/sh", "-c", "./tavello5; exit 0"})) << t.dump();
  run(t, "c");
  const pid_t menu = std::atoi(file_bytes(dir + "/menu.pid").c_str());
  const pid_t child = child_pid();
  t.hang_up();
  EXPECT_TRUE(wait_ended(child));
  EXPECT_TRUE(wait_ended(menu));
  EXPECT_TRUE(dir_empty(swap));
  EXPECT_EQ(file_bytes(dir + "/TAVELLO5.CNF"), cnf_before);
}

// A stop the kernel drops (the menu's group has no shell to continue it,
// as when it is a multiplexer's own command): the menu goes on in its modes.
TEST_F(MenuUnderSignals, AStopThatCannotHappenKeepsTheScreen) {
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.settle();
  t.kill_child(SIGTSTP);
  t.settle();
  t.key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.wait_until([&] { return t.attr(15, 7) == 0x5E; })) << t.dump();
  EXPECT_TRUE(t.alt_screen());
  quit(t);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  expect_restored(t);
}

// Stopped while it reads keys on the terminal's own screen (Ctrl-O), and
// continued by a shell that set its own modes meanwhile: the keys are raw
// again, and the shell had the modes the menu started with.
TEST_F(MenuUnderSignals, AStopAndContinueFromTheTerminalsOwnScreen) {
  PtyTerm t;
  ASSERT_TRUE(start(t, {"/usr/bin/bash", "-c",
                        "set -m; ./tavello5; stty -a > stopped.txt; stty sane; fg; echo $? > status"}))
      << t.dump();
  t.settle();
  t.send("\x0f");
  ASSERT_TRUE(t.wait_until([&] { return !t.alt_screen(); })) << t.dump();
  t.settle();
  const std::string shell = std::to_string(t.pid());
  const pid_t menu = std::atoi(file_bytes("/proc/" + shell + "/task/" + shell + "/children").c_str());
  const std::string menu_stat = "/proc/" + std::to_string(menu) + "/stat";
  kill(menu, SIGTSTP);
  ASSERT_TRUE(wait_file(dir + "/stopped.txt")) << t.dump();
  EXPECT_NE(file_bytes(dir + "/stopped.txt").find(" icanon"), std::string::npos) << file_bytes(dir + "/stopped.txt");
  // Continued by the shell's fg.
  ASSERT_TRUE(t.wait_until([&] { return file_bytes(menu_stat).find(") S") != std::string::npos; })) << t.dump();
  t.send("q");
  ASSERT_TRUE(t.wait_until([&] { return t.alt_screen(); })) << t.dump();
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  quit(t);
  ASSERT_TRUE(wait_file(dir + "/status")) << t.dump();
  EXPECT_EQ(file_bytes(dir + "/status"), "0\n");
}

}  // namespace
}  // namespace tav::term
