// Where the menu program keeps its files: beside a copy of its own, in the
// per-user directory for the copy installed for every user (never one
// another user could change), or where TAVELLO_HOME says; and the first
// start's copy of the system menu set.
#include "platform/host/own_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/as_nobody.h"
#include "tests/host_file.h"

namespace tav::host {
namespace {

namespace fs = std::filesystem;

// Each test gets a throwaway tree under /tmp holding a release directory, a system menu directory
// and a home. They reach own_directory() as arguments, release directly and the rest through
// env(), so a test picks its situation by marking the release, passing variables or changing modes
// in the tree.
class OwnDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the chosen name over the X's, so the template has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/tavowndir-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    // mkdtemp() makes the directory 0700. The test that runs as another user has to pass through
    // it to reach home and the release.
    chmod(base.c_str(), 0755);
    release = base + "/release";
    system_dir = base + "/etc";
    home = base + "/home";
    for (const std::string& d : {release, system_dir, home}) mkdir(d.c_str(), 0755);
  }
  // The path is the fixed template with letters and digits filled in, so it needs no quoting for
  // the shell. If mkdtemp() failed, base is empty and rm -rf without an operand removes nothing.
  void TearDown() override { std::system(("rm -rf " + base).c_str()); }
  // The marker in the release directory turns a private copy into the one installed for every
  // user. The temporary stream closes at the end of the statement, so the file is complete before
  // own_directory() looks for it.
  void mark_system() { std::ofstream(release + "/" + kSystemMarker) << "for every user\n"; }
  // The result borrows its pointers: home and system_dir point into the fixture's strings and the
  // other two into the caller's, so those must outlive its use. A null argument stands for a
  // variable that is not set.
  OwnDirEnv env(const char* tavello_home = nullptr, const char* xdg = nullptr) const {
    OwnDirEnv e;
    e.tavello_home = tavello_home;
    e.xdg_config_home = xdg;
    e.home = home.c_str();
    e.system_dir = system_dir.c_str();
    return e;
  }
  // A path that cannot be examined gives 0, which equals neither 0700 nor 0600, so a missing file
  // fails the comparison too. stat() follows links, so for a link this is the mode of its target.
  static mode_t mode_of(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::string base, release, system_dir, home;
};

TEST_F(OwnDirectory, FollowsTheCopyItIsStartedFrom) {
  const std::string xdg = base + "/xdg";
  const std::string named = base + "/named";
  // The last row sets TAVELLO_HOME to the release directory itself and still expects per_user to
  // be false: the place decides, not the fact that a variable named it.
  const struct {
    const char* what;
    bool marked;
    const char* tavello_home;
    const char* xdg_config_home;
    std::string dir;
    bool per_user;
  } cases[] = {
      {"a copy of one's own keeps its files beside it", false, nullptr, nullptr, release, false},
      {"the copy for every user: ~/.config/tavello", true, nullptr, nullptr, home + "/.config/tavello", true},
      {"XDG_CONFIG_HOME moves it", true, nullptr, xdg.c_str(), xdg + "/tavello", true},
      {"a relative XDG_CONFIG_HOME is ignored", true, nullptr, "rel", home + "/.config/tavello", true},
      {"TAVELLO_HOME names it for any copy", false, named.c_str(), nullptr, named, true},
      {"TAVELLO_HOME naming the program's directory", false, release.c_str(), nullptr, release, false},
  };
  for (const auto& c : cases) {
    // The rows share one release directory, so a marker left by the row before has to go first.
    // Removing a file that is not there is no error.
    fs::remove(release + "/" + kSystemMarker);
    if (c.marked) mark_system();
    const OwnDir d = own_directory(release, env(c.tavello_home, c.xdg_config_home));
    EXPECT_EQ(d.error, "") << c.what;
    EXPECT_EQ(d.dir, c.dir) << c.what;
    EXPECT_EQ(d.per_user, c.per_user) << c.what;
    // The fixture makes neither .config, xdg nor named, so own_directory() has to create the
    // directory, missing parents included.
    EXPECT_TRUE(fs::is_directory(c.dir)) << c.what;
    // The mode is checked just for directories made for one user. The release directory was made
    // by SetUp() with its own mode and is not expected to be 0700.
    if (c.per_user) {
      EXPECT_EQ(mode_of(c.dir), 0700u) << c.what;
    }
  }
}

TEST_F(OwnDirectory, RefusesADirectoryAnotherUserCouldChange) {
  mark_system();
  const std::string dir = home + "/.config/tavello";
  // The parent has to exist, because each make function places just the last component of the
  // path.
  fs::create_directories(home + "/.config");
  const std::string elsewhere = base + "/elsewhere";
  // Owned by the running user and closed to others, so a link to it gives no ground for refusal
  // except, further down, the owner of the link.
  mkdir(elsewhere.c_str(), 0700);
  struct Case {
    const char* what;
    // A plain function pointer takes these lambdas because they capture nothing; the paths they
    // need come in as parameters.
    void (*make)(const std::string& dir, const std::string& elsewhere);
    const char* says;
  };
  const Case cases[] = {
      {"others may write in it", [](const std::string& d, const std::string&) {
         mkdir(d.c_str(), 0700);
         // The umask cuts the mode given to mkdir(), usually 0777 to 0755, so the write bit for
         // others has to be set by chmod(), which ignores the umask.
         chmod(d.c_str(), 0777);
       }, "other users may write in it"},
      {"a file in its place", [](const std::string& d, const std::string&) { std::ofstream(d) << "x"; },
       "not a directory"},
  };
  for (const Case& c : cases) {
    // Clears what the row before put there, be it a directory or a file, so that make() starts
    // from an empty place.
    fs::remove_all(dir);
    c.make(dir, elsewhere);
    const OwnDir d = own_directory(release, env());
    // Looks for a part of the message, so the words around it may change without breaking the
    // test.
    EXPECT_NE(d.error.find(c.says), std::string::npos) << c.what << ": " << d.error;
  }
  // A link of one's own to a directory of one's own is taken.
  fs::remove_all(dir);
  ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
  EXPECT_EQ(own_directory(release, env()).error, "");
  // Giving files to another user needs the superuser. The skip comes after the checks that anyone
  // can run, so those are still made, and it leaves the function here.
  if (geteuid() != 0) GTEST_SKIP() << "links and directories of another user need the superuser";
  // Planted by another user: a directory, or a link to where they want
  // the saves to go.
  fs::remove(dir);
  ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
  // lchown() changes the link itself, where chown() would follow it to elsewhere. The target thus
  // still belongs to the running user, and the refusal can come just from the link's owner.
  ASSERT_EQ(lchown(dir.c_str(), 65534, 65534), 0);
  EXPECT_NE(own_directory(release, env()).error.find("a link that another user owns"), std::string::npos);
  // Removes the link and not the directory behind it, which frees the name for a real directory.
  fs::remove(dir);
  mkdir(dir.c_str(), 0700);
  ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  EXPECT_NE(own_directory(release, env()).error.find("owned by another user"), std::string::npos);
}

// Covers two starts in a row: the first fills the new directory from the system set, the second
// finds menu files there and must leave them as they are.
TEST_F(OwnDirectory, AFirstStartCopiesTheSystemMenuSetForTheUserAlone) {
  mark_system();
  std::ofstream(system_dir + "/TAVELLO5.CNF") << "TA50CNF system";
  std::ofstream(system_dir + "/TAAPPS.OPT") << "TA40OPT apps";
  std::ofstream(system_dir + "/notes.txt") << "not a menu";
  // The name fits a menu file, so it has to be passed over for its type. Opening a FIFO for
  // reading waits for a writer, and there is none here, so a plain open would hang the test.
  mkfifo((system_dir + "/TAGAME.OPT").c_str(), 0644);   // never waited on
  const std::string dir = home + "/.config/tavello";
  ASSERT_EQ(own_directory(release, env()).error, "");
  EXPECT_EQ(file_bytes(dir + "/TAVELLO5.CNF"), "TA50CNF system");
  EXPECT_EQ(file_bytes(dir + "/TAAPPS.OPT"), "TA40OPT apps");
  EXPECT_FALSE(fs::exists(dir + "/notes.txt"));
  EXPECT_FALSE(fs::exists(dir + "/TAGAME.OPT"));
  // The copies are closed to others whatever the mode of the system files, which are normally
  // readable by all.
  EXPECT_EQ(mode_of(dir + "/TAVELLO5.CNF"), 0600u);
  EXPECT_EQ(mode_of(dir + "/TAAPPS.OPT"), 0600u);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  // The iterator leaves out the dot entries, so the two copied menu files are the whole count.
  EXPECT_EQ(entries, 2u) << "a temporary was left behind";

  // The user's own files from then on: a changed system set reaches them
  // no more.
  std::ofstream(dir + "/TAAPPS.OPT") << "TA40OPT mine";
  // One system file is changed and one is new. Neither may arrive: the changed one would overwrite
  // the user's text, and the new one shows that missing names are not filled in later either.
  std::ofstream(system_dir + "/TAAPPS.OPT") << "TA40OPT new system";
  std::ofstream(system_dir + "/TAUTIL.OPT") << "TA40OPT util";
  ASSERT_EQ(own_directory(release, env()).error, "");
  EXPECT_EQ(file_bytes(dir + "/TAAPPS.OPT"), "TA40OPT mine");
  EXPECT_FALSE(fs::exists(dir + "/TAUTIL.OPT"));
}

// Unlike the second start above, the directory exists but holds no TAVELLO5.CNF. The system set is
// then still copied, around the file that is already there.
TEST_F(OwnDirectory, AMenuFileOfTheUsersOwnIsNeverReplaced) {
  mark_system();
  const std::string dir = home + "/.config/tavello";
  fs::create_directories(dir);
  // Sets the mode exactly, since create_directories() leaves it to the umask and a directory that
  // others may write in would be refused.
  chmod(dir.c_str(), 0700);
  std::ofstream(dir + "/TAAPPS.OPT") << "TA40OPT mine";
  std::ofstream(system_dir + "/TAVELLO5.CNF") << "TA50CNF system";
  std::ofstream(system_dir + "/TAAPPS.OPT") << "TA40OPT system";
  ASSERT_EQ(own_directory(release, env()).error, "");
  EXPECT_EQ(file_bytes(dir + "/TAAPPS.OPT"), "TA40OPT mine");
  EXPECT_EQ(file_bytes(dir + "/TAVELLO5.CNF"), "TA50CNF system");
}

TEST_F(OwnDirectory, ASystemMenuSetEveryUserMayChangeIsNotCopied) {
  mark_system();
  std::ofstream(system_dir + "/TAVELLO5.CNF") << "TA50CNF planted";
  const struct {
    const char* what;
    mode_t dir_mode, file_mode;
  } cases[] = {{"the directory", 0777, 0644}, {"the file", 0755, 0666}};
  for (const auto& c : cases) {
    // Makes each row a first start again; with the directory of the row before in place, the
    // result would say nothing about the copy.
    fs::remove_all(home + "/.config");
    chmod(system_dir.c_str(), c.dir_mode);
    chmod((system_dir + "/TAVELLO5.CNF").c_str(), c.file_mode);
    const OwnDir d = own_directory(release, env());
    EXPECT_EQ(d.error, "") << c.what;
    EXPECT_FALSE(fs::exists(d.dir + "/TAVELLO5.CNF")) << c.what;
    // The two rows differ in what is reported: with the directory at 0777 a notice must be given,
    // with just the file at 0666 the notice must stay empty. Neither counts as an error, so the
    // program can start.
    EXPECT_EQ(d.notice.empty(), c.dir_mode == 0755) << c.what << ": " << d.notice;
  }
}

TEST_F(OwnDirectory, ASystemMenuSetTheUserCannotReadIsLeftAlone) {
  mark_system();
  std::ofstream(system_dir + "/TAVELLO5.CNF") << "TA50CNF system";
  // Readable by its owner alone, so the other user the callback runs as can see the name but not
  // open the file.
  chmod((system_dir + "/TAVELLO5.CNF").c_str(), 0600);
  // The other user has to create .config in this home, which 0755 would not allow.
  chmod(home.c_str(), 0777);
  // The callback gathers its findings as text, and an empty string means a pass. An unreadable
  // system set may cause neither an error nor a file in the user's directory, not even an empty
  // one.
  const std::string failed = failures_as_nobody([&] {
    const OwnDir d = own_directory(release, env());
    std::string f;
    if (!d.error.empty()) f += "error " + d.error + " ";
    if (fs::exists(home + "/.config/tavello/TAVELLO5.CNF")) f += "copied ";
    return f;
  });
  EXPECT_EQ(failed, "");
}

}  // namespace
}  // namespace tav::host
