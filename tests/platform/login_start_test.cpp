// The login-profile block: which profile the user's shell reads, one block
// however often it is asked for, the rest of the profile kept, a linked
// profile changed where it points, and shells that must not run it.
#include "tests/host_file.h"
#include "platform/login_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LoginStart : public ::testing::Test {
 protected:
  void SetUp() override {
    home = sim.drive_dir('C');
    mkdir((home + "/TAMENU").c_str(), 0755);
    mkdir((home + "/OTHER").c_str(), 0755);
    // The program writes a mark where it is started, so a shell that runs
    // the block leaves one.
    for (const char* dir : {"TAMENU", "OTHER"}) {
      const std::string p = home + "/" + dir + "/tavello5";
      spit(p, "#!/bin/sh\ntouch \"$HOME/started\"\n");
      chmod(p.c_str(), 0755);
    }
  }
  void power_on(const char* shell) {
    sim.config.environment = {std::string("SHELL=") + shell};
    sim.power_on();
  }
  sim::SimMachine sim;
  std::string home;
};

TEST_F(LoginStart, TheProfileIsTheOneTheLoginShellReads) {
  struct Case {
    const char* shell;
    const char* present;   // a profile there before, or empty
    const char* chosen;
  };
  const Case cases[] = {
      {"/bin/sh", "", ".profile"},
      {"/bin/dash", ".bash_profile", ".profile"},
      {"/bin/bash", "", ".profile"},
      {"/usr/bin/bash", ".bash_profile", ".bash_profile"},
      {"/bin/bash", ".bash_login", ".bash_login"},
      {"/usr/bin/zsh", "", ".zprofile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shell) + " " + c.present);
    for (const char* p : {".profile", ".bash_profile", ".bash_login", ".zprofile"}) unlink((home + "/" + p).c_str());
    if (*c.present) spit(home + "/" + c.present, "");
    power_on(c.shell);
    EXPECT_EQ(login_profile_path(), home + "/" + c.chosen);
    ASSERT_EQ(dos_start_at_login("C:\\TAMENU\\TAVELLO5.EXE"), 0);
    EXPECT_EQ(count(file_bytes(home + "/" + c.chosen), kLoginBlockBegin), 1u);
  }
}

TEST_F(LoginStart, OneBlockKeptInItsPlaceAndTheRestUntouched) {
  power_on("/bin/sh");
  spit(home + "/.profile", "export A=1");   // no final line end
  chmod((home + "/.profile").c_str(), 0640);
  ASSERT_EQ(dos_start_at_login("C:\\TAMENU\\TAVELLO5.EXE"), 0);
  std::string text = file_bytes(home + "/.profile");
  EXPECT_EQ(text.rfind("export A=1\n" + std::string(kLoginBlockBegin) + "\n", 0), 0u) << text;
  spit(home + "/.profile", text + "export B=2\n");

  // Again, for another directory: the same block, changed where it stands.
  ASSERT_EQ(dos_start_at_login("C:\\OTHER\\TAVELLO5.EXE"), 0);
  ASSERT_EQ(dos_start_at_login("C:\\OTHER\\TAVELLO5.EXE"), 0);
  text = file_bytes(home + "/.profile");
  EXPECT_EQ(count(text, kLoginBlockBegin), 1u);
  EXPECT_EQ(count(text, kLoginBlockEnd), 1u);
  EXPECT_EQ(text.find("/TAMENU/"), std::string::npos) << text;
  EXPECT_NE(text.find("'" + home + "/OTHER/tavello5'"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("export A=1\n#", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 11), "export B=2\n");
  struct stat st;
  stat((home + "/.profile").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(LoginStart, AMarkerLineLeftByHandKeepsTheLinesAroundIt) {
  // The user deleted a block but for one of its marker lines and wrote
  // below it; asked twice more, the profile gets one block of its own.
  power_on("/bin/sh");
  for (const char* left : {kLoginBlockBegin, kLoginBlockEnd}) {
    SCOPED_TRACE(left);
    const std::string mine = "export A=1\n" + std::string(left) + "\nexport MINE=1\n";
    spit(home + "/.profile", mine);
    for (int run = 0; run < 2; ++run) ASSERT_EQ(dos_start_at_login("C:\\TAMENU\\TAVELLO5.EXE"), 0);
    const std::string text = file_bytes(home + "/.profile");
    EXPECT_EQ(text.rfind(mine, 0), 0u) << text;
    EXPECT_EQ(count(text, "/TAMENU/tavello5' ]"), 1u) << text;
  }
}

TEST_F(LoginStart, ALinkedProfileIsChangedWhereItPoints) {
  power_on("/bin/sh");
  mkdir((home + "/dotfiles").c_str(), 0755);
  spit(home + "/dotfiles/profile", "export A=1\n");
  ASSERT_EQ(symlink("dotfiles/profile", (home + "/.profile").c_str()), 0);
  ASSERT_EQ(dos_start_at_login("C:\\TAMENU\\TAVELLO5.EXE"), 0);
  struct stat st;
  ASSERT_EQ(lstat((home + "/.profile").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(count(file_bytes(home + "/dotfiles/profile"), kLoginBlockBegin), 1u);
}

TEST_F(LoginStart, ALinkToNothingIsLeftAsItIs) {
  // A profile linked into a dotfiles checkout that is not there: writing
  // a profile of our own would put a file in place of the user's link.
  power_on("/bin/sh");
  ASSERT_EQ(symlink("dotfiles/profile", (home + "/.profile").c_str()), 0);
  EXPECT_EQ(dos_start_at_login("C:\\TAMENU\\TAVELLO5.EXE"), kErrAccessDenied);
  struct stat st;
  ASSERT_EQ(lstat((home + "/.profile").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(LoginStart, NoProgramNoChange) {
  power_on("/bin/sh");
  EXPECT_EQ(dos_start_at_login("C:\\NOWHERE\\TAVELLO5.EXE"), kErrFileNotFound);
  EXPECT_NE(access((home + "/.profile").c_str(), F_OK), 0);
}

TEST_F(LoginStart, ShellsThatAreNotInteractiveLoginsOnATerminalDoNotStartIt) {
  power_on("/bin/sh");
  ASSERT_EQ(dos_start_at_login("C:\\TAMENU\\TAVELLO5.EXE"), 0);
  // Run from a test, none of these has a terminal on both ends, and the
  // ones with a command are not interactive either.
  const std::string h = "env -i HOME='" + home + "' PATH=/usr/bin:/bin ";
  for (const std::string& cmd : {h + "sh -l -c true </dev/null", h + "sh -l -i -c true </dev/null >/dev/null 2>&1",
                                h + "bash -l -c true </dev/null", h + "TAVELLO5=ACTIVE sh -l -i </dev/null >/dev/null 2>&1"}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(access((home + "/started").c_str(), F_OK), 0);
  }
  // That an interactive login on a terminal does start it is a terminal
  // test (tests/term/installer_term_test.cpp).
}

}  // namespace
}  // namespace tav
