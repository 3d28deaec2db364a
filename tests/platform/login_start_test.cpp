// The login-profile block: which profile the user's shell reads, one block
// however often it is asked for, the rest of the profile kept, a linked
// profile changed where it points, and shells that must not run it.
#include "tests/host_file.h"
#include "platform/login_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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

// dos_start_at_login in a child process, which a watchdog ends should
// the call hang: its result, or -1 when it did not come back.
int start_at_login_bounded(const char* program) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(30);
    _exit(dos_start_at_login(program));
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A socket file at path, made by a child that changes into its directory:
// the whole path may be longer than a socket address takes.
bool make_socket(const std::string& dir, const char* name) {
  const pid_t pid = fork();
  if (pid == 0) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", name);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    _exit(chdir(dir.c_str()) == 0 && s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LoginStart, OnlyARegularFileIsEverChanged) {
  // A profile linked to a device to have none (root's ~/.profile ->
  // /dev/null), a FIFO, a socket or a directory: each stays what it was,
  // as the profile itself or at the end of its link, and nothing of ours
  // is left beside it. A FIFO is not waited on for a writer.
  power_on("/bin/sh");
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    mode_t type;
  };
  std::vector<Case> cases = {
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; }, S_IFIFO},
      {"socket", [](const std::string& p) {
         const size_t slash = p.rfind('/');
         return make_socket(p.substr(0, slash), p.substr(slash + 1).c_str());
       }, S_IFSOCK},
      {"directory", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }, S_IFDIR},
  };
  // A copy of /dev/null needs the right to make devices.
  const std::string probe = home + "/probe";
  if (mknod(probe.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    unlink(probe.c_str());
    cases.push_back({"device", [](const std::string& p) {
                       const mode_t mask = umask(0);
                       const bool made = mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
                       umask(mask);
                       return made;
                     }, S_IFCHR});
  }
  mkdir((home + "/things").c_str(), 0755);
  for (const Case& c : cases) {
    for (const bool linked : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (linked ? " through a link" : ""));
      const std::string thing = linked ? home + "/things/" + c.what : home + "/.profile";
      unlink((home + "/.profile").c_str());
      rmdir((home + "/.profile").c_str());
      ASSERT_TRUE(c.make(thing));
      if (linked) {
        ASSERT_EQ(symlink(thing.c_str(), (home + "/.profile").c_str()), 0);
      }
      struct stat before;
      ASSERT_EQ(lstat(thing.c_str(), &before), 0);

      EXPECT_EQ(start_at_login_bounded("C:\\TAMENU\\TAVELLO5.EXE"), kErrAccessDenied);
      struct stat after;
      ASSERT_EQ(lstat(thing.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & S_IFMT, c.type);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_rdev, before.st_rdev);
      if (linked) {
        EXPECT_TRUE(lstat((home + "/.profile").c_str(), &after) == 0 && S_ISLNK(after.st_mode));
      }
      for (const std::string& dir : {home, home + "/things"})
        for (const auto& e : std::filesystem::directory_iterator(dir))
          EXPECT_EQ(e.path().filename().string().rfind(".tavello", 0), std::string::npos) << e.path();
      unlink(thing.c_str());
      rmdir(thing.c_str());
    }
  }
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
