// The DOS view of host directories: 8.3 names, aliases, executables shown
// as programs, case-insensitive lookups, drives and current directories.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/as_nobody.h"
#include "platform/dos_file.h"
#include "platform/dosfs.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

std::string upper_of(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void touch(const std::string& path, bool executable = false) {
  std::ofstream(path) << "x";
  if (executable) chmod(path.c_str(), 0755);
}

class DosFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = sim.drive_dir('C');
    mkdir((root + "/tavello").c_str(), 0755);
    mkdir((root + "/Program Files").c_str(), 0755);
    sim.power_on();
  }
  std::string dos_name(const std::string& host_name) {
    const std::string dos = dosfs_host_to_dos(root + "/" + host_name);
    return dos.substr(dos.rfind('\\') + 1);
  }
  sim::SimMachine sim;
  std::string root;
};

// Aliases are two characters of the stem, four hex digits of a hash of the
// whole host name and ~N; the values here hold on every machine.
TEST_F(DosFsTest, HostNamesGetTheirDosNames) {
  const struct {
    const char* host;
    bool exe;
    const char* dos;
  } cases[] = {
      {"readme.txt", false, "README.TXT"},
      {"Makefile", false, "MAKEFILE"},
      {"longfilename.txt", false, "LO5716~1.TXT"},
      {"longfilenameb.txt", false, "LOBF3F~1.TXT"},
      {".bashrc", false, "BA68CA~1"},
      {"tavello5", true, "TAVELLO5.EXE"},
      {"run.bat", true, "RUN.BAT"},
      {"python3.11", true, "PY0295~1.EXE"},
      {"a.b.c", false, "A_8501~1.C"},
      {"my notes.text", false, "MYDE26~1.TEX"},
      {"~$report.docx", false, "~$56C7~1.DOC"},   // a tilde among the stem's characters
      {"a~long-name.txt", false, "A~3F43~1.TXT"},
      {"longbackup.~bk", false, "LODA2F~1.~BK"},
      {"Foo", false, "FO1A09~1"},   // two names that differ only in case:
      {"FOO", false, "FOO"},        // the first in byte order keeps it
      {"vim", true, "VI4BE5~1.EXE"},   // the file that is VIM.EXE itself keeps the name
      {"VIM.EXE", false, "VIM.EXE"},
      // A device's name, with any extension, is the device's alone.
      {"con", false, "CO21C6~1"},
      {"Nul.txt", false, "NU0A79~1.TXT"},
      {"prn", true, "PR9391~1.EXE"},
      {"AUX.C", false, "AU37E7~1.C"},
  };
  for (const auto& c : cases) touch(root + "/" + c.host, c.exe);
  for (const auto& c : cases) EXPECT_EQ(dos_name(c.host), c.dos) << c.host;
  // A listing gives the same names as naming one file at a time.
  std::vector<DosDirEntry> all;
  ASSERT_EQ(dosfs_list(root, &all), 0);
  for (const auto& c : cases) {
    auto it = std::find_if(all.begin(), all.end(), [&](const DosDirEntry& e) { return e.host_name == c.host; });
    ASSERT_NE(it, all.end()) << c.host;
    EXPECT_EQ(it->dos_name, c.dos) << c.host;
    std::string host;
    EXPECT_EQ(dosfs_dos_to_host(std::string("C:\\") + c.dos, &host), 0) << c.dos;
    EXPECT_EQ(host, root + "/" + c.host) << c.dos;
  }
}

// A path a menu file stores names the same host file in the next run,
// whatever files came or went in between, and nothing once it is gone.
TEST_F(DosFsTest, AStoredAliasNamesTheSameFileInEveryRun) {
  const std::string bin = root + "/bin";
  mkdir(bin.c_str(), 0755);
  touch(bin + "/myscript-alpha", true);
  touch(bin + "/myscript-beta", true);
  std::string host;
  const std::string alpha = "C:\\BIN\\MY6114~1.EXE", beta = "C:\\BIN\\MY1C15~1.EXE";
  EXPECT_EQ(dosfs_host_to_dos(bin + "/myscript-beta"), beta);
  ASSERT_EQ(dosfs_dos_to_host(beta, &host), 0);
  EXPECT_EQ(host, bin + "/myscript-beta");

  touch(bin + "/myscript-aaa", true);   // sorts before both
  touch(bin + "/myscript-alpha2", true);
  sim.power_on();                       // the next run
  ASSERT_EQ(dosfs_dos_to_host(beta, &host), 0);
  EXPECT_EQ(host, bin + "/myscript-beta");
  ASSERT_EQ(dosfs_dos_to_host(alpha, &host), 0);
  EXPECT_EQ(host, bin + "/myscript-alpha");
  EXPECT_EQ(dosfs_host_to_dos(bin + "/myscript-alpha"), alpha);

  unlink((bin + "/myscript-beta").c_str());
  EXPECT_EQ(dosfs_dos_to_host(beta, &host), kErrFileNotFound);
  sim.power_on();
  EXPECT_EQ(dosfs_dos_to_host(beta, &host), kErrFileNotFound);

  // Names that differ in case alone: once the first goes the other shows
  // as the name, and its alias still names it.
  touch(root + "/Foo");
  touch(root + "/FOO");
  EXPECT_EQ(dos_name("Foo"), "FO1A09~1");
  unlink((root + "/FOO").c_str());
  EXPECT_EQ(dos_name("Foo"), "FOO");
  ASSERT_EQ(dosfs_dos_to_host("C:\\FO1A09~1", &host), 0);
  EXPECT_EQ(host, root + "/Foo");
  EXPECT_EQ(dosfs_dos_to_host("C:\\FO793A~1", &host), kErrFileNotFound);
}

// A name two files could both have, by a hash collision (by chance, or made
// on purpose beside a stored one) or a file called as another's alias,
// names neither: it finds nothing, never the newcomer, and each of the two
// shows by its next alias, made from its own name alone, which opens it.
// Once one of them goes, the other is itself again under both names.
TEST_F(DosFsTest, ANameTwoFilesCouldHaveNamesNeither) {
  const struct {
    const char* what;
    const char* stored;     // the one file's name before the other came
    const char* first;      // the one file ...
    const char* second;     // ... and the one that came
    bool exe;
    const char* shared;     // the DOS name both could have
    const char* first_shows, *second_shows;
  } cases[] = {
      {"made on purpose", "MY1C15~1.EXE", "myscript-beta", "my-102242", true, "MY1C15~1.EXE", "MY0185~2.EXE",
       "MY8323~2.EXE"},
      {"by chance", "RE8F2D~1.TXT", "report-142.txt", "report-67.txt", false, "RE8F2D~1.TXT", "RE0BD0~2.TXT",
       "RE83BD~2.TXT"},
      {"a file called as another's alias", "NOFAEA~1.TXT", "notes-2026.txt", "nofaea~1.txt", false,
       "NOFAEA~1.TXT", "NO68C1~2.TXT", "NOBB81~1.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = root + "/" + c.first_shows;   // a directory of each case's own
    mkdir(dir.c_str(), 0755);
    const std::string dos_dir = dosfs_host_to_dos(dir) + "\\";
    std::string host;
    touch(dir + "/" + c.first, c.exe);
    ASSERT_EQ(dosfs_dos_to_host(dos_dir + c.stored, &host), 0);
    EXPECT_EQ(host, dir + "/" + c.first);

    touch(dir + "/" + c.second, c.exe);
    sim.power_on();   // the next run
    EXPECT_EQ(dosfs_dos_to_host(dos_dir + c.shared, &host), kErrFileNotFound);
    std::vector<DosDirEntry> all;
    ASSERT_EQ(dosfs_list(dir, &all), 0);
    ASSERT_EQ(all.size(), 2u);
    for (const DosDirEntry& e : all) {
      const bool first = e.host_name == c.first;
      EXPECT_EQ(e.dos_name, first ? c.first_shows : c.second_shows) << e.host_name;
      EXPECT_EQ(dosfs_host_to_dos(dir + "/" + e.host_name), dos_dir + e.dos_name);
      ASSERT_EQ(dosfs_dos_to_host(dos_dir + e.dos_name, &host), 0) << e.dos_name;
      EXPECT_EQ(host, dir + "/" + e.host_name);
    }

    unlink((dir + "/" + c.second).c_str());
    sim.power_on();
    EXPECT_EQ(dosfs_host_to_dos(dir + "/" + c.first), dos_dir + c.stored);
    for (const char* name : {c.stored, c.first_shows}) {
      ASSERT_EQ(dosfs_dos_to_host(dos_dir + name, &host), 0) << name;
      EXPECT_EQ(host, dir + "/" + c.first);
    }
  }
}

// A directory holding TAVELLO5.CNF and tavello5.cnf: the DOS name opens the
// first in byte order, and the platform can say that there are two.
TEST_F(DosFsTest, NamesThatDifferInCaseAloneOpenTheFirst) {
  std::ofstream(root + "/tavello/tavello5.cnf") << "lower";
  std::ofstream(root + "/tavello/TAVELLO5.CNF") << "upper";
  int h = -1;
  ASSERT_EQ(dos_open("C:\\TAVELLO\\TAVELLO5.CNF", kOpenRead, &h), 0);
  char buf[8] = {};
  uint16_t got = 0;
  dos_read(h, buf, sizeof buf, &got);
  dos_close(h);
  EXPECT_EQ(std::string(buf, got), "upper");
  EXPECT_EQ(dos_same_name_files("C:\\TAVELLO\\tavello5.cnf"), (std::vector<std::string>{"TAVELLO5.CNF", "tavello5.cnf"}));
  unlink((root + "/tavello/TAVELLO5.CNF").c_str());
  EXPECT_EQ(dos_same_name_files("C:\\TAVELLO\\TAVELLO5.CNF"), (std::vector<std::string>{"tavello5.cnf"}));
  ASSERT_EQ(dos_open("C:\\TAVELLO\\TAVELLO5.CNF", kOpenRead, &h), 0);
  dos_read(h, buf, sizeof buf, &got);
  dos_close(h);
  EXPECT_EQ(std::string(buf, got), "lower");
}

TEST_F(DosFsTest, LookupsIgnoreCaseAndGoThroughAliases) {
  touch(root + "/Program Files/setup");
  touch(root + "/tavello/Tavello5.cnf");
  std::string host;
  ASSERT_EQ(dosfs_dos_to_host("C:\\PRCAA6~1\\SETUP", &host), 0);
  EXPECT_EQ(host, root + "/Program Files/setup");
  ASSERT_EQ(dosfs_dos_to_host("c:\\TaVeLlO\\tavello5.CNF", &host), 0);
  EXPECT_EQ(host, root + "/tavello/Tavello5.cnf");
  EXPECT_EQ(dosfs_dos_to_host("C:\\TAVELLO\\MISSING.OPT", &host), kErrFileNotFound);
  EXPECT_EQ(dosfs_dos_to_host("C:\\NODIR\\X.OPT", &host), kErrPathNotFound);
  EXPECT_EQ(dosfs_dos_to_host("Q:\\X", &host), kErrInvalidDrive);
  ASSERT_EQ(dosfs_dos_to_host("C:\\TAVELLO\\NEW.OPT", &host, true), 0);
  EXPECT_EQ(host, root + "/tavello/NEW.OPT");
}

// A directory one may pass through but not read: its files open by the
// names DOS spells them with, and a file made there opens again.
TEST_F(DosFsTest, ADirectoryThatCannotBeReadStillOpensWhatItHolds) {
  const std::string locked = root + "/locked", drop = root + "/drop";
  mkdir(locked.c_str(), 0755);
  mkdir((locked + "/sub").c_str(), 0755);
  touch(locked + "/notes.txt");
  touch(locked + "/sub/in.txt");
  touch(locked + "/tool", true);
  mkdir(drop.c_str(), 0755);
  chmod(locked.c_str(), 0311);
  chmod(drop.c_str(), 0333);
  // The superuser reads every directory, so the lookups run as nobody.
  const bool super = geteuid() == 0;
  if (super) chmod(root.substr(0, root.rfind('/')).c_str(), 0711);
  const std::string failed = failures_as_nobody([&] {
    std::string failed;
    auto names = [&](const char* dos, const std::string& want) {
      std::string host;
      if (dosfs_dos_to_host(dos, &host) != 0 || host != want) failed += std::string(dos) + " ";
    };
    names("C:\\LOCKED\\NOTES.TXT", locked + "/notes.txt");
    names("C:\\LOCKED\\SUB\\IN.TXT", locked + "/sub/in.txt");
    names("C:\\LOCKED\\TOOL.EXE", locked + "/tool");
    std::string host;
    if (dosfs_dos_to_host("C:\\LOCKED\\NONE.TXT", &host) != kErrFileNotFound) failed += "NONE.TXT ";
    int h = -1;
    uint16_t n = 0;
    char buf[4] = {};
    if (dos_create("C:\\DROP\\NEW.TXT", 0, &h) != 0 || dos_write(h, "new", 3, &n) != 0 || dos_close(h) != 0)
      failed += "create ";
    if (dos_open("C:\\DROP\\NEW.TXT", kOpenRead, &h) != 0 || dos_read(h, buf, 3, &n) != 0 || std::string(buf) != "new")
      failed += "reopen ";
    return failed;
  });
  chmod(locked.c_str(), 0755);
  chmod(drop.c_str(), 0755);
  EXPECT_EQ(failed, "");
}

TEST_F(DosFsTest, TheMostSpecificDriveHoldsAPath) {
  sim::SimMachine two;
  const std::string c = two.drive_dir('C');
  const std::string d = c + "/data";
  mkdir(d.c_str(), 0755);
  two.config.drives.push_back({'D', d});
  two.power_on();
  EXPECT_EQ(dosfs_host_to_dos(d + "/"), "D:\\");
  EXPECT_EQ(dosfs_host_to_dos(c), "C:\\");
  EXPECT_EQ(dosfs_host_to_dos("/nowhere/else"), "");
}

TEST_F(DosFsTest, PathsNormalise) {
  const std::vector<std::string> cur(26, "TAVELLO");
  EXPECT_EQ(dosfs_normalise("menus\\..\\x.opt", 2, cur), "C:\\TAVELLO\\X.OPT");
  EXPECT_EQ(dosfs_normalise("d:/a/./b", 2, cur), "D:\\A\\B");
  EXPECT_EQ(dosfs_normalise("\\", 2, cur), "C:\\");
  EXPECT_EQ(dosfs_normalise("\\..", 2, cur), "");
}

TEST_F(DosFsTest, ChangingDirectoryAndDrive) {
  EXPECT_EQ(dos_current_drive(), 2);
  EXPECT_EQ(dos_chdir("\\TAVELLO"), 0);
  std::string cwd;
  ASSERT_EQ(dos_getcwd(0, &cwd), 0);
  EXPECT_EQ(cwd, "TAVELLO");
  EXPECT_EQ(dos_chdir("..\\program files"), kErrPathNotFound);   // not a DOS name
  EXPECT_EQ(dos_chdir("..\\prcaa6~1"), 0);
  ASSERT_EQ(dos_getcwd(3, &cwd), 0);
  EXPECT_EQ(cwd, "PRCAA6~1");
  EXPECT_EQ(dos_chdir("C:\\NOWHERE"), kErrPathNotFound);
  EXPECT_EQ(dos_getcwd(5, &cwd), kErrInvalidDrive);
  EXPECT_EQ(dos_select_drive(4), 26);   // E: is not there: nothing changes
  EXPECT_EQ(dos_current_drive(), 2);
}

// A name part longer than 8.3 stands for its first 8 and 3 characters, in
// a lookup as in a new name, so what was made under a long name is found
// by it again.
TEST_F(DosFsTest, ALongNamePartIsCutTo83) {
  ASSERT_EQ(dos_mkdir("C:\\VERYLONGDIRNAME"), 0);
  EXPECT_TRUE(dosfs_is_dir(root + "/VERYLONG"));
  ASSERT_EQ(dos_chdir("C:\\VERYLONGDIRNAME"), 0);
  std::string cwd;
  ASSERT_EQ(dos_getcwd(0, &cwd), 0);
  EXPECT_EQ(cwd, "VERYLONG");
  int h = -1;
  ASSERT_EQ(dos_create("C:\\VERYLONGDIRNAME\\LONGFILENAME.TEXT", 0, &h), 0);
  dos_close(h);
  EXPECT_EQ(access((root + "/VERYLONG/LONGFILE.TEX").c_str(), F_OK), 0);
  ASSERT_EQ(dos_open("c:\\verylongdirname\\longfilename.text", kOpenRead, &h), 0);
  dos_close(h);
  std::string host;
  EXPECT_EQ(dosfs_dos_to_host("C:\\VERYLONGXYZ\\LONGFILE.TEX", &host), 0);
  EXPECT_EQ(host, root + "/VERYLONG/LONGFILE.TEX");
}

// One look at the host stands for the whole of a call, however recently the
// directory changed; a retry looks again, and the next call sees it as it is.
TEST_F(DosFsTest, OneLookupSeesTheHostOnceAndTheNextCallSeesItNow) {
  const std::string file = root + "/tavello/new.txt";
  std::string host;
  {
    DosfsLookup look;
    EXPECT_EQ(dosfs_dos_to_host("C:\\TAVELLO\\NEW.TXT", &host), kErrFileNotFound);
    EXPECT_FALSE(dosfs_is_dir(root + "/later"));
    {
      DosfsLookup inner;   // ends nothing of the outer one
    }
    touch(file);
    mkdir((root + "/later").c_str(), 0755);
    EXPECT_EQ(dosfs_dos_to_host("C:\\TAVELLO\\NEW.TXT", &host), kErrFileNotFound);
    EXPECT_FALSE(dosfs_is_dir(root + "/later"));
    dosfs_look_again();
    EXPECT_EQ(dosfs_dos_to_host("C:\\TAVELLO\\NEW.TXT", &host), 0);
    EXPECT_TRUE(dosfs_is_dir(root + "/later"));
    unlink(file.c_str());
    EXPECT_EQ(dosfs_dos_to_host("C:\\TAVELLO\\NEW.TXT", &host), 0);
  }
  EXPECT_EQ(dosfs_dos_to_host("C:\\TAVELLO\\NEW.TXT", &host), kErrFileNotFound);
  touch(file);
  EXPECT_EQ(dosfs_dos_to_host("C:\\TAVELLO\\NEW.TXT", &host), 0);
  EXPECT_EQ(host, file);
}

// FAT keeps a directory's time in two-second steps and some file systems
// in whole seconds: there a change a second after a reading leaves the
// time as it was. Such a time (no fraction) is simulated by setting it
// back after each change; a listing made within two seconds of it is
// read again.
TEST_F(DosFsTest, ADirectoryWithCoarseTimesIsReadAgainAfterAChangeThatKeptItsTime) {
  const struct {
    const char* what;
    const char* dir;
    int64_t seconds_ago;
  } cases[] = {{"two-second steps", "fat", 1}, {"the same second", "whole", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = root + "/" + c.dir;
    mkdir(dir.c_str(), 0755);
    // Just after a second begins, so that the time set is 1 s or less old.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    usleep(static_cast<useconds_t>((1'000'000'000 - now.tv_nsec) / 1000 + 1000));
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec coarse[2] = {{now.tv_sec - c.seconds_ago, 0}, {now.tv_sec - c.seconds_ago, 0}};
    const std::string dos = "C:\\" + upper_of(c.dir) + "\\NEW.TXT";
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), coarse, 0), 0);
    std::string host;
    ASSERT_EQ(dosfs_dos_to_host(dos, &host), kErrFileNotFound);
    usleep(60'000);   // past the wait that fine times need
    ASSERT_EQ(dosfs_dos_to_host(dos, &host), kErrFileNotFound);
    touch(dir + "/new.txt");
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), coarse, 0), 0);
    EXPECT_EQ(dosfs_dos_to_host(dos, &host), 0);
    EXPECT_EQ(host, dir + "/new.txt");
  }
}

// --- A directory that changes under the program ------------------------------

// The DOS view of a directory as (DOS name, host name) pairs.
std::vector<std::pair<std::string, std::string>> dos_view(const std::string& dir) {
  std::vector<DosDirEntry> entries;
  EXPECT_EQ(dosfs_list(dir, &entries), 0) << dir;
  std::vector<std::pair<std::string, std::string>> out;
  for (const DosDirEntry& e : entries) out.emplace_back(e.dos_name, e.host_name);
  std::sort(out.begin(), out.end());
  return out;
}

// Whether this process watches the directory (an inotify watch on its inode).
bool watched(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return false;
  char ino[32];
  std::snprintf(ino, sizeof ino, " ino:%llx ", static_cast<unsigned long long>(st.st_ino));
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec).string() != "anon_inode:inotify") continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    for (std::string line; std::getline(info, line);)
      if (line.rfind("inotify wd:", 0) == 0 && line.find(ino) != std::string::npos) return true;
  }
  return false;
}

// Makes dir with a.txt and has it read, changed (b.txt) and read again:
// a directory that changes under the program.
void make_busy(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  touch(dir + "/a.txt");
  dos_view(dir);
  touch(dir + "/b.txt");
  dos_view(dir);
}

// A directory read again because it changed is watched from then on, and
// after every further change, each quicker than its time can tell, it
// shows as a directory holding the same that was never seen before (one
// made afresh for each step).
TEST_F(DosFsTest, ADirectoryThatKeepsChangingShowsEveryChange) {
  const std::string dir = root + "/busy";
  make_busy(dir);
  EXPECT_TRUE(watched(dir));
  // One that others may write is read again instead, as the shared /tmp.
  const std::string shared = root + "/shared";
  mkdir(shared.c_str(), 0777);
  chmod(shared.c_str(), 01777);
  make_busy(shared);
  touch(shared + "/c.txt");
  EXPECT_FALSE(watched(shared));
  EXPECT_EQ(dos_view(shared).size(), 3u);
  const struct {
    const char* what;
    void (*change)(const std::string& dir);
  } steps[] = {
      {"a file made", [](const std::string& d) { touch(d + "/c.txt"); }},
      {"a file removed", [](const std::string& d) { unlink((d + "/a.txt").c_str()); }},
      {"a file renamed", [](const std::string& d) { rename((d + "/b.txt").c_str(), (d + "/d.txt").c_str()); }},
      {"a spelling in other case: aliases move",
       [](const std::string& d) { touch(d + "/C.TXT"); }},
      {"a directory made", [](const std::string& d) { mkdir((d + "/sub").c_str(), 0755); }},
      {"a file made a program", [](const std::string& d) {
         touch(d + "/tool");
         chmod((d + "/tool").c_str(), 0755);
       }},
      {"a program made a file again", [](const std::string& d) { chmod((d + "/tool").c_str(), 0644); }},
      {"a file moved in", [](const std::string& d) {
         touch(d + "/../in.txt");
         rename((d + "/../in.txt").c_str(), (d + "/in.txt").c_str());
       }},
      {"a file moved out", [](const std::string& d) { rename((d + "/d.txt").c_str(), (d + "/../d.txt").c_str()); }},
      {"the first spelling removed", [](const std::string& d) { unlink((d + "/C.TXT").c_str()); }},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(dir);
    // The same entries in a directory never read before.
    const std::string twin = root + "/twin" + std::to_string(n++);
    std::filesystem::copy(dir, twin, std::filesystem::copy_options::recursive);
    EXPECT_EQ(dos_view(dir), dos_view(twin));
  }
  EXPECT_TRUE(watched(dir));
}

// A copy watches a few directories at most: a new one that changes under
// it takes the watch of the one whose reports were used longest ago, and
// that one is read again when it is next looked at.
TEST_F(DosFsTest, TheDirectoryWatchedLongestAgoGivesWayToANewOne) {
  std::vector<std::string> dirs;
  for (int i = 0; i < 20; ++i) {
    dirs.push_back(root + "/d" + std::to_string(i));
    make_busy(dirs.back());
    EXPECT_TRUE(watched(dirs.back())) << i;
    if (i >= 1) {   // the first stays in use
      touch(dirs.front() + "/again" + std::to_string(i));
      dos_view(dirs.front());
    }
  }
  EXPECT_TRUE(watched(dirs.front()));
  EXPECT_FALSE(watched(dirs[1]));
  touch(dirs[1] + "/late.txt");
  EXPECT_EQ(dos_view(dirs[1]).size(), 3u);
}

// What the reports cannot vouch for sends the directory back to being
// read: another directory now at its path, and a queue that overflowed.
TEST_F(DosFsTest, AWatchedDirectoryIsReadAgainWhenItsReportsCannotVouchForIt) {
  using View = std::vector<std::pair<std::string, std::string>>;
  // The directory moved away, and with its parent: nothing is reported
  // of the parent's move to the directory's own watch.
  const std::string dir = root + "/busy";
  make_busy(dir);
  ASSERT_TRUE(watched(dir));
  rename(dir.c_str(), (dir + ".old").c_str());
  mkdir(dir.c_str(), 0755);
  touch(dir + "/new.txt");
  EXPECT_EQ(dos_view(dir), (View{{"NEW.TXT", "new.txt"}}));
  const std::string inner = dir + "/in";
  make_busy(inner);
  ASSERT_TRUE(watched(inner));
  rename(dir.c_str(), (dir + ".older").c_str());
  mkdir(dir.c_str(), 0755);
  mkdir(inner.c_str(), 0755);
  touch(inner + "/y.txt");
  EXPECT_EQ(dos_view(inner), (View{{"Y.TXT", "y.txt"}}));

  // More changes than the kernel queues for a watch.
  const std::string flood = root + "/flood";
  make_busy(flood);
  ASSERT_TRUE(watched(flood));
  long queued = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  if (queued <= 0 || queued > 100000) GTEST_SKIP() << "the kernel queues " << queued << " reports";
  for (long i = 0; i <= queued; ++i) touch(flood + "/f" + std::to_string(i));
  std::vector<DosDirEntry> entries;
  ASSERT_EQ(dosfs_list(flood, &entries), 0);
  EXPECT_EQ(entries.size(), static_cast<size_t>(queued + 3));   // a.txt, b.txt and the f files
  std::string host;
  EXPECT_EQ(dosfs_dos_to_host("C:\\FLOOD\\F" + std::to_string(queued), &host), 0);
}

}  // namespace
}  // namespace tav
