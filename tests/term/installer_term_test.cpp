// The installer in a real terminal: a user runs it from the release
// directory, installs into C:\TAMENU\ of a fresh home and answers yes; the
// installed menu program then starts from ~/TAMENU with its help file, and
// a login shell on a terminal starts it while other shells do not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "tests/host_file.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

class InstallerInATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavinst-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    home = root + "/home";
    mkdir(home.c_str(), 0755);
    std::ofstream(home + "/AUTOEXEC.BAT", std::ios::binary) << "PATH C:\\DOS\r\n";
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  std::vector<std::string> env(bool in_prompt = false) const {
    std::vector<std::string> e = {"HOME=" + home, "SHELL=/bin/sh", "ENV", "BASH_ENV"};
    e.push_back(in_prompt ? "TAVELLO5=ACTIVE" : "TAVELLO5");
    return e;
  }

  // From source (the release directory unless given); while_copying
  // looks at the screen while the files are copied.
  void install(const std::string& source = std::string(TAV_BIN_DIR) + "/dist",
               const std::function<void(PtyTerm&)>& while_copying = nullptr) {
    PtyTerm t;
    ASSERT_TRUE(t.start({source + "/tainst"}, env(), 80, 25, source));
    ASSERT_TRUE(t.wait_for_text("Enter the Drive letter for the SOURCE disk.")) << t.dump();
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text("Enter the full Path for program DESTINATION.")) << t.dump();
    EXPECT_TRUE(t.screen_contains("C:\\TAMENU\\"));
    t.send("\r");
    if (while_copying) while_copying(t);
    ASSERT_TRUE(t.wait_for_text("Please indicate Yes or No:", 60000)) << t.dump();
    t.send("y");
    ASSERT_TRUE(t.wait_for_text("Press any key...")) << t.dump();
    t.send("x");
    ASSERT_TRUE(t.wait_for_text("Installation Complete")) << t.dump();
    t.send("x");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_FALSE(t.alt_screen()) << "the shell's screen is back";
    EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
  }

  std::string root, home;
};

TEST_F(InstallerInATerminal, InstallsAndTheMenuStartsFromItsNewHome) {
  install();
  const std::string menu = home + "/TAMENU/tavello5";
  struct stat st;
  ASSERT_EQ(stat(menu.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(file_bytes(home + "/TAMENU/TAVELLO5.HLP"), file_bytes(std::string(TAV_BIN_DIR) + "/dist/TAVELLO5.HLP"));
  EXPECT_EQ(file_bytes(home + "/AUTOEXEC.BAT"),
            "PATH C:\\DOS\r\nrem Added by TAVELLO!\r\nC:\r\nCD\\TAMENU\r\nTAVELLO5\r\nrem End of added stuff");

  // With menus laid out, the installed program shows its help on F1.
  ASSERT_EQ(std::system((shell_quoted(std::string(TAV_BIN_DIR) + "/tools/mkdemo") + " " + home + "/TAMENU").c_str()), 0);
  PtyTerm t;
  ASSERT_TRUE(t.start({menu}, env(), 80, 25, home));
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  t.fkey(1);
  ASSERT_TRUE(t.wait_for_text("THE MAIN SCREEN")) << t.dump();
}

// A large file takes a while to copy: its line shows while it is copied,
// not once the copy is done.
TEST_F(InstallerInATerminal, AFilesLineShowsWhileItIsCopied) {
  const std::string source = root + "/source";
  constexpr off_t kBig = off_t(512) << 20;
  ASSERT_EQ(std::system(("mkdir " + source + " && cp " + shell_quoted(std::string(TAV_BIN_DIR) + "/dist") +
                         "/* " + source + " && truncate -s " + std::to_string(kBig) + " " + source + "/BIG.DAT")
                            .c_str()),
            0);
  install(source, [&](PtyTerm& t) {
    ASSERT_TRUE(t.wait_for_text("copying  BIG.DAT", 20000)) << t.dump();
    // The copy is written beside its name and takes it only when whole.
    struct stat st;
    const bool whole = stat((home + "/TAMENU/BIG.DAT").c_str(), &st) == 0 && st.st_size == kBig;
    EXPECT_FALSE(whole) << "the line came only after the copy";
    EXPECT_FALSE(t.screen_contains("Please indicate Yes or No:"));
  });
  struct stat st;
  ASSERT_EQ(stat((home + "/TAMENU/BIG.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kBig);
}

TEST_F(InstallerInATerminal, OnlyAnInteractiveLoginStartsTheMenu) {
  install();
  const std::string profile = file_bytes(home + "/.profile");
  ASSERT_NE(profile.find("# >>> TAVELLO5 start at login >>>"), std::string::npos) << profile;

  {  // A login shell on a terminal: the menu comes up.
    PtyTerm t;
    ASSERT_TRUE(t.start({"/bin/sh", "-l"}, env(), 80, 25, home));
    EXPECT_TRUE(t.wait_for_text("TAVELLO!  will use the default")) << t.dump();
  }
  {  // A login shell that runs a command, as ssh host CMD or scp do.
    PtyTerm t;
    ASSERT_TRUE(t.start({"/bin/sh", "-l", "-c", "echo done"}, env(), 80, 25, home));
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_TRUE(t.screen_contains("done")) << t.dump();
    EXPECT_FALSE(t.alt_screen());
  }
  {  // Inside the menu's own DOS prompt.
    PtyTerm t;
    ASSERT_TRUE(t.start({"/bin/sh", "-l"}, env(true), 80, 25, home));
    t.send("echo prompt-$((6*7))\r");
    EXPECT_TRUE(t.wait_for_text("prompt-42")) << t.dump();
    EXPECT_FALSE(t.screen_contains("TAVELLO!"));
    t.send("exit\r");
    EXPECT_TRUE(t.wait_exit());
  }
}

}  // namespace
}  // namespace tav::term
