// The copy installed for every user, as `make install` lays it out in a
// staging tree: an ordinary user starts tavello5 from the PATH, makes an
// item, saves and finds it again in a directory of their own; nothing is
// written under the prefix; a new user's first start takes the
// administrator's menu set.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host_file.h"
#include "tests/term/demo_dir.h"
#include "tests/term/old_config.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

namespace fs = std::filesystem;

// Every path under root with its size and mode, to see that a run left
// the tree alone.
std::string tree_listing(const std::string& root) {
  std::string out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    lstat(e.path().c_str(), &st);
    out += e.path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + "\n";
  }
  return out;
}

// A staging tree of `make install PREFIX=/usr/local` and a home for the
// user the test runs the program as: nobody when we are the superuser.
class SystemCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavsys-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root_ = tmpl;
    chmod(root_.c_str(), 0755);
    dest_ = root_ + "/dest";
    home_ = root_ + "/home";
    fs::create_directory(home_);
    const std::string cmd = "make -s -C " + shell_quoted(TAV_SOURCE_DIR) + " install-files BUILD=" +
                            shell_quoted(TAV_BIN_DIR) + " DESTDIR=" + shell_quoted(dest_) +
                            " PREFIX=/usr/local >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(home_.c_str(), 65534, 65534), 0);
    }
    bin_ = dest_ + "/usr/local/bin";
  }
  void TearDown() override {
    if (!root_.empty()) std::system(("rm -rf " + shell_quoted(root_)).c_str());
  }

  // A program as the PATH finds it (tavello5 unless named), run as the
  // ordinary user.
  bool start(PtyTerm& t, const std::vector<std::string>& extra_env = {}, const std::string& program = "tavello5") {
    std::vector<std::string> argv;
    if (geteuid() == 0)
      argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    argv.push_back("/bin/sh");
    argv.push_back("-c");
    argv.push_back("exec " + program);
    std::vector<std::string> env = {"HOME=" + home_, "PATH=" + bin_ + ":/usr/bin:/bin", "XDG_CONFIG_HOME",
                                    "TAVELLO_HOME", "TAVELLO_SYSCONFDIR=" + root_ + "/no-system-menus"};
    for (const std::string& e : extra_env) env.push_back(e);
    return t.start(argv, env, 80, 25, home_);
  }

  // The user's own directory made as the first start makes it, with a file.
  std::string own_dir_with(const std::string& name, const std::string& bytes) {
    const std::string conf = home_ + "/.config/tavello";
    fs::create_directories(conf);
    chmod(conf.c_str(), 0700);
    chmod((home_ + "/.config").c_str(), 0700);
    std::ofstream(conf + "/" + name, std::ios::binary) << bytes;
    if (geteuid() == 0) std::system(("chown -R 65534:65534 " + shell_quoted(home_)).c_str());
    return conf;
  }

  std::string root_, dest_, home_, bin_;
};

TEST_F(SystemCopy, AUserKeepsTheMenusInTheirOwnConfigDirectory) {
  const std::string before = tree_listing(dest_);
  {
    PtyTerm t;
    ASSERT_TRUE(start(t));
    // The help file comes from the release directory: no box says it is missing.
    ASSERT_TRUE(t.wait_for_text("The configuration  file was not found.")) << t.dump();
    EXPECT_FALSE(t.screen_contains(" Help file not found! ")) << t.dump();
    t.send(" ");
    ASSERT_TRUE(t.wait_for_text("Would you like to make the first entry?")) << t.dump();
    t.send("y");
    ASSERT_TRUE(t.wait_for_text(" ADD a new menu item ")) << t.dump();
    t.type("Directory list");
    t.send("\r");
    t.type("ls");
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text("Z:\\USR\\BIN\\LS.EXE")) << t.dump();
    t.send("\r");
    t.fkey(10);
    ASSERT_TRUE(t.wait_for_text("[A] Directory list")) << t.dump();
    t.fkey(2);
    const std::string conf = home_ + "/.config/tavello";
    ASSERT_TRUE(t.wait_until([&] { return fs::exists(conf + "/TAVELLO5.CNF"); })) << t.dump();
    leave_without_saving(t);
  }
  const std::string conf = home_ + "/.config/tavello";
  struct stat st;
  ASSERT_EQ(stat(conf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const char* f : {"TAVELLO5.CNF", "TAAPPS.OPT"}) {
    ASSERT_EQ(stat((conf + "/" + f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    if (geteuid() == 0) {
      EXPECT_EQ(st.st_uid, 65534u) << f;
    }
  }
  EXPECT_EQ(tree_listing(dest_), before);

  PtyTerm again;
  ASSERT_TRUE(start(again));
  ASSERT_TRUE(again.wait_for_text("[A] Directory list")) << again.dump();
  leave_without_saving(again);
}

TEST_F(SystemCopy, ANewUserStartsWithTheAdministratorsMenus) {
  const std::string sys = root_ + "/etc-tavello";
  fs::create_directory(sys);
  ASSERT_EQ(std::system((shell_quoted(std::string(TAV_BIN_DIR) + "/tools/mkdemo") + " " + shell_quoted(sys)).c_str()),
            0);
  std::system(("chmod 755 " + shell_quoted(sys) + " && chmod 644 " + shell_quoted(sys) + "/*").c_str());
  const std::string menus = file_bytes(sys + "/TAVELLO5.CNF");
  ASSERT_FALSE(menus.empty());
  PtyTerm t;
  ASSERT_TRUE(start(t, {"TAVELLO_SYSCONFDIR=" + sys}));
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("[A] ")) << t.dump();
  EXPECT_FALSE(t.screen_contains("The configuration  file was not found.")) << t.dump();
  leave_without_saving(t);
  const std::string conf = home_ + "/.config/tavello";
  EXPECT_EQ(file_bytes(conf + "/TAVELLO5.CNF"), menus);
  struct stat st;
  ASSERT_EQ(stat((conf + "/TAVELLO5.CNF").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The installer copies the release into ~/TAMENU as a copy of the user's
// own: the mark of the copy for every user stays behind.
TEST_F(SystemCopy, TheInstallersCopyIsTheUsersOwn) {
  PtyTerm t;
  ASSERT_TRUE(start(t, {}, "tainst"));
  ASSERT_TRUE(t.wait_for_text("Enter the Drive letter for the SOURCE disk.")) << t.dump();
  t.send("\r");
  ASSERT_TRUE(t.wait_for_text("Enter the full Path for program DESTINATION.")) << t.dump();
  t.send("\r");
  ASSERT_TRUE(t.wait_for_text("Please indicate Yes or No:")) << t.dump();
  t.send("n");
  ASSERT_TRUE(t.wait_for_text("Press any key...")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_for_text("Installation Complete")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
  const std::string copy = home_ + "/TAMENU";
  for (const char* f : {"tavello5", "tainst", "cnflift", "tadial", "TAVELLO5.HLP", "TAVELLO5.ABT"})
    EXPECT_TRUE(fs::exists(copy + "/" + f)) << f;
  EXPECT_FALSE(fs::exists(copy + "/.tavello-system"));
}

// The converter is the release directory's, run in the user's directory.
TEST_F(SystemCopy, AnOldConfigurationOfTheUserIsConverted) {
  const std::string conf = own_dir_with("TAVELLO4.CNF", old_config());
  PtyTerm t;
  ASSERT_TRUE(start(t, {"SHELL=/bin/sh"}));
  ASSERT_TRUE(t.wait_for_text(" Not a valid or current config file. ")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("Converted ok", 8000)) << t.dump();
  t.send("q");
  ASSERT_TRUE(t.wait_for_text("Upgraded menus")) << t.dump();
  // Its menus' data files were not part of the old configuration.
  ASSERT_TRUE(t.wait_for_text("Would you like to make the first entry?")) << t.dump();
  t.send("n");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_TRUE(fs::exists(conf + "/TAVELLO5.CNF"));
  EXPECT_TRUE(fs::exists(conf + "/TAVELLO4.BAK"));
}

// The DOS prompt opens in the user's directory, which DOS shows as a
// drive of its own.
TEST_F(SystemCopy, TheDosPromptOpensInTheUsersDirectory) {
  const std::string conf = own_dir_with("TAAPPS.OPT", "TA40OPTOne\nZ:\\BIN\\TRUE.EXE\n\n\n");
  PtyTerm t;
  ASSERT_TRUE(start(t, {"SHELL=/bin/sh"}));
  ASSERT_TRUE(t.wait_for_text("The configuration  file was not found.")) << t.dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("[A] One")) << t.dump();
  t.send("\x1bx");
  ASSERT_TRUE(t.wait_for_text("DOS Prompt")) << t.dump();
  t.send("d");
  ASSERT_TRUE(t.wait_for_text("Type EXIT to return to TAVELLO!")) << t.dump();
  t.send("echo \"at-$(pwd)\"\r");
  ASSERT_TRUE(t.wait_for_text("at-" + conf)) << t.dump();
  t.send("exit\r");
  ASSERT_TRUE(t.wait_for_text("[A] One")) << t.dump();
  leave_without_saving(t);
}

}  // namespace
}  // namespace tav::term
