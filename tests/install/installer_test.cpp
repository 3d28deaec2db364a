// The installer on the test machine: the prompts and the destination's
// checks, the copy with its dates and times, the AUTOEXEC.BAT lines, the
// login profile, the exit codes and the critical-error box in a real run.
#include "install/installer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/far_heap.h"
#include "platform/login_start.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/host_file.h"
#include "tests/menu/shell/data_fixture.h"
#include "toolkit/screen.h"

namespace tav {
namespace {

namespace fs = std::filesystem;

using fixture::file_bytes;
using fixture::put_file;

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

constexpr char kBlock[] = "rem Added by TAVELLO!\r\nC:\r\nCD\\TAMENU\r\nTAVELLO5\r\nrem End of added stuff";

// A distribution disk in drive A: (the drive current at start) and a
// hard disk C:.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = sim.drive_dir('A');
    c_ = sim.drive_dir('C');
    sim.config.drives.push_back({'A', a_});
    sim.config.start_dir = "A:\\";
    sim.config.environment = {"SHELL=/bin/sh"};
    put_file(a_ + "/TAVELLO5.HLP", "help text");
    put_file(a_ + "/README.TXT", std::string(70000, 'r'));   // more than one buffer
  }

  // The text of the error box's message row, or empty when none is up.
  std::string error_row() const {
    return sim.ch(19, 13) == 0xDA ? sim.text(20, 14, 50) : std::string();
  }

  // Scripts a run: the source letter (empty: Enter), the destinations
  // tried in turn (each but the last answered by an error box, whose
  // message is kept), then the AUTOEXEC answer. An empty answer leaves
  // with ESC at the destination prompt after the last error.
  RunResult install(const std::string& source, const std::vector<std::string>& destinations, char answer) {
    errors.clear();
    sim.keys(source + "\r");
    for (size_t i = 0; i < destinations.size(); ++i) {
      sim.keys(destinations[i] + "\r");
      if (i + 1 < destinations.size() || !answer) sim.step([this] { errors.push_back(error_row()); }).keys("x");
    }
    if (!answer) {
      sim.key(27);
    } else {
      sim.keys(std::string(1, answer)).keys("x").keys("x");
    }
    return finished(sim.run(tainst_main));
  }

  // How the run ended; an exit code of -1 when it was still running as
  // the script ran out.
  static RunResult finished(RunResult r) {
    if (!r.terminated) r.exit_code = -1;
    return r;
  }
  int run_to_end() { return finished(sim.run(tainst_main)).exit_code; }

  sim::SimMachine sim;
  std::string a_, c_;
  std::vector<std::string> errors;
};

TEST_F(InstallerTest, DestinationsAreCheckedAndMadeAsTyped) {
  struct Case {
    const char* typed;
    const char* message;    // of the error box, or empty when accepted
    const char* made;       // host directory the files went to, under C:
    bool make_first = false;  // the directory above exists beforehand
  };
  const Case cases[] = {
      {"C:\\", "", ""},
      {"C:\\TAMENU", "", "TAMENU"},
      {"TAMENU\\", " Must specify Drive - (C:) ", nullptr},
      {"C:\\TAMENU\\X", "", "TAMENU/X", true},
      {"C:\\TA*\\", "Only once removed from root, Please.", nullptr},
      {"C:\\TAMENU\\X.EXE", "Improper entry - No file names.", nullptr},
      {"C:\\TA MENU\\", "", "TA"},
      {"C:\\A\\B\\", "Only once removed from root, Please.", nullptr},
      {"C:\\A\\B\\", "", "A/B", true},
      {"Q:\\TAMENU\\", " Invalid drive specified. ", nullptr},
      {"C:TAMENU\\", "", "TAMENU"},
      {"C:\\VERYLONGDIRNAME", "", "VERYLONG"},
      {"C:\\CON\\", "Only once removed from root, Please.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    fs::remove_all(c_);
    fs::create_directories(c_);
    if (c.make_first) fs::create_directories(fs::path(c_ + "/" + c.made).parent_path());
    const bool ok = !*c.message;
    const RunResult r = install("", {c.typed}, ok ? 'n' : 0);
    EXPECT_EQ(r.exit_code, ok ? 0 : 1);
    if (ok) {
      EXPECT_TRUE(errors.empty());
      EXPECT_EQ(file_bytes(c_ + "/" + c.made + "/TAVELLO5.HLP"), "help text");
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].substr(0, std::strlen(c.message)), c.message);
      EXPECT_EQ(fs::directory_iterator(c_), fs::directory_iterator()) << "nothing made on C:";
    }
  }
}

TEST_F(InstallerTest, AFailedDestinationIsAskedAgainWithWhatTheCheckLeft) {
  sim.keys("\r").keys("C:\\A\\B\r").step([this] {
    EXPECT_EQ(error_row().substr(0, 36), "Only once removed from root, Please.");
  });
  sim.keys("x").step([this] { EXPECT_EQ(sim.text(13, 15, 8), "C:\\A\\B\\ ") << "with its backslash"; });
  sim.keys("C:\\TAMENU\\\r").keys("nxx");
  EXPECT_EQ(run_to_end(), 0);
  EXPECT_TRUE(exists(c_ + "/TAMENU/README.TXT"));
}

TEST_F(InstallerTest, TheStartScreen) {
  sim.step([this] {
    EXPECT_EQ(sim.ch(0, 0), 0xB0);
    EXPECT_EQ(sim.attr(0, 0), 0x1B);
    EXPECT_EQ(sim.ch(79, 24), 0xB0);
    EXPECT_EQ(sim.ch(19, 3), 0xDA);   // the banner's frame
    EXPECT_EQ(sim.attr(19, 3), 0x1F);
    EXPECT_EQ(sim.text(24, 5, 13), "T A V E L L O");
    EXPECT_EQ(sim.text(33, 6, 12), "Installation");
    EXPECT_EQ(sim.ch(9, 11), 0xDA);   // the dialog's
    EXPECT_EQ(sim.ch(69, 22), 0xD9);
    EXPECT_EQ(sim.text(11, 13, 43), "Enter the Drive letter for the SOURCE disk.");
    EXPECT_EQ(sim.text(11, 21, 11), "ESC to exit");
    EXPECT_EQ(sim.text(35, 15, 2), "A:");
    EXPECT_EQ(sim.attr(35, 15), 0x71);
    EXPECT_EQ(sim.attr(36, 15), 0x1F);
  });
  sim.key(27);
  EXPECT_EQ(run_to_end(), 1);
}

TEST_F(InstallerTest, TheDisplayDecidesTheScreenSegment) {
  for (const auto& [hw, base] : {std::pair{VideoHardware::Mda, 0xB000}, {VideoHardware::Cga, 0xB800},
                                 {VideoHardware::Vga, 0xB800}}) {
    sim.config.video = hw;
    sim.step([base = base] { EXPECT_EQ(screen_base, base); }).key(27);
    EXPECT_EQ(run_to_end(), 1);
  }
}

TEST_F(InstallerTest, ASourceEmptiedBeforeTheCopyEndsTheRun) {
  sim.keys("\r").step([this] {
    fs::remove(a_ + "/README.TXT");
    fs::remove(a_ + "/TAVELLO5.HLP");
  });
  sim.keys("\r").step([this] { EXPECT_EQ(error_row().substr(0, 29), "Not the proper disk or drive."); }).keys("x");
  EXPECT_EQ(run_to_end(), 1);
  EXPECT_NE(sim.ch(0, 0), 0xB0) << "the DOS screen is back";
}

TEST_F(InstallerTest, FilesAreCopiedWithTheirDatesAndTimes) {
  const std::string source[] = {"TAVELLO5.HLP", "README.TXT", "EMPTY.DAT"};
  put_file(a_ + "/EMPTY.DAT", "");
  put_file(a_ + "/.hidden", "x");
  fs::create_directories(a_ + "/SUBDIR");
  struct utimbuf t{};
  t.modtime = 1'000'000'000;   // 2001-09-09, an even second
  for (const auto& name : source) utime((a_ + "/" + name).c_str(), &t);
  // An old file in the way is emptied and written over.
  fs::create_directories(c_ + "/TAMENU");
  put_file(c_ + "/TAMENU/README.TXT", std::string(100000, 'o'));

  EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'n').exit_code, 0);
  for (const auto& name : source) {
    SCOPED_TRACE(name);
    const std::string to = c_ + "/TAMENU/" + name;
    EXPECT_EQ(file_bytes(to), file_bytes(a_ + "/" + name));
    struct stat st;
    ASSERT_EQ(stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, t.modtime);
  }
  EXPECT_FALSE(exists(c_ + "/TAMENU/.hidden"));
  EXPECT_FALSE(exists(c_ + "/TAMENU/SUBDIR"));
}

TEST_F(InstallerTest, AFileTheUserAloneMayReadStaysSoInItsCopy) {
  // A configuration and a menu file hold passwords; copied from a
  // directory of one's own they must not become readable by all.
  put_file(a_ + "/TAVELLO5.CNF", "secret");
  put_file(a_ + "/TAAPPS.OPT", "menu");
  chmod((a_ + "/TAVELLO5.CNF").c_str(), 0600);
  chmod((a_ + "/TAAPPS.OPT").c_str(), 0640);
  chmod((a_ + "/TAVELLO5.HLP").c_str(), 0644);
  const mode_t mask = umask(022);
  EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'n').exit_code, 0);
  umask(mask);
  const auto mode = [this](const char* name) {
    struct stat st;
    return stat((c_ + "/TAMENU/" + name).c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  };
  EXPECT_EQ(mode("TAVELLO5.CNF"), 0600u);
  EXPECT_EQ(mode("TAAPPS.OPT"), 0600u);
  EXPECT_EQ(mode("TAVELLO5.HLP"), 0644u);
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/TAVELLO5.CNF"), "secret");
}

TEST_F(InstallerTest, AFileNamedAsADeviceIsCopiedNotTheDevice) {
  // A host file "con" is no reason to read the keyboard and write on the
  // screen: it is copied under the DOS name it shows as.
  put_file(a_ + "/con", "not the console");
  put_file(a_ + "/nul.txt", "not nothing");
  EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'n').exit_code, 0);
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/CO21C6~1"), "not the console");
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/NU7850~1.TXT"), "not nothing");
}

TEST_F(InstallerTest, ALinkInTheDestinationIsReplacedNotWrittenThrough) {
  fs::create_directories(c_ + "/TAMENU");
  put_file(c_ + "/victim", "keep me");
  ASSERT_EQ(symlink((c_ + "/victim").c_str(), (c_ + "/TAMENU/README.TXT").c_str()), 0);
  EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'n').exit_code, 0);
  EXPECT_EQ(file_bytes(c_ + "/victim"), "keep me");
  EXPECT_FALSE(fs::is_symlink(c_ + "/TAMENU/README.TXT"));
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/README.TXT"), file_bytes(a_ + "/README.TXT"));
}

TEST_F(InstallerTest, EachFileGetsItsLineAndOneThatFailsSaysSo) {
  // A directory in the way of a target: that copy fails, the others go
  // on. It is the fourth file, so its line shows below the error box.
  // An installation with a file missing is not complete: the run ends as
  // after ESC, without the AUTOEXEC.BAT question.
  put_file(a_ + "/B.TXT", "b");
  put_file(a_ + "/C.TXT", "c");
  put_file(c_ + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  fs::create_directories(c_ + "/TAMENU/TAVELLO5.HLP");
  sim.keys("\r").keys("\r").step([this] {
    EXPECT_EQ(sim.text(10, 16, 51), " copying  TAVELLO5.HLP  to C:\\TAMENU\\TAVELLO5.HLP  ");
    EXPECT_EQ(sim.text(10, 13, 9), " copying ");
    EXPECT_EQ(error_row().substr(0, 30), " TAVELLO5.HLP was not copied. ");
  });
  sim.keys("x").keys("yxx");
  EXPECT_EQ(run_to_end(), 1);
  EXPECT_NE(sim.ch(0, 0), 0xB0) << "the DOS screen is back";
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/README.TXT"), file_bytes(a_ + "/README.TXT"));
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/B.TXT"), "b");
  EXPECT_TRUE(fs::is_directory(c_ + "/TAMENU/TAVELLO5.HLP"));
  EXPECT_EQ(file_bytes(c_ + "/AUTOEXEC.BAT"), "PATH C:\\DOS\r\n") << "not changed";
  EXPECT_FALSE(exists(c_ + "/AUTOEXEC.TA"));
}

TEST_F(InstallerTest, AHostProgramCopiedStaysAProgramAndASecondInstallReplacesIt) {
  put_file(a_ + "/tavello5", "\x7f" "ELF program");
  chmod((a_ + "/tavello5").c_str(), 0755);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'n').exit_code, 0);
    struct stat st;
    ASSERT_EQ(stat((c_ + "/TAMENU/tavello5").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(file_bytes(c_ + "/TAMENU/tavello5"), "\x7f" "ELF program");
    EXPECT_FALSE(exists(c_ + "/TAMENU/TAVELLO5.EXE"));
  }
}

TEST_F(InstallerTest, AReinstallThatFailsPartWayLeavesTheLastOneWorking) {
  // A second installation into the same directory meets a limit on the
  // size of files (a full disk tells the same): the files that do not fit
  // are not copied and the run ends with 1, but what the first one put
  // there is still there, byte for byte and a program still a program.
  put_file(a_ + "/tavello5", "\x7f" "ELF " + std::string(30000, 'p'));
  chmod((a_ + "/tavello5").c_str(), 0755);
  ASSERT_EQ(install("", {"C:\\TAMENU\\"}, 'n').exit_code, 0);
  const std::string program = file_bytes(c_ + "/TAMENU/tavello5");
  const std::string readme = file_bytes(c_ + "/TAMENU/README.TXT");

  // The release to install is larger than the limit in two of its files.
  put_file(a_ + "/tavello5", "\x7f" "ELF " + std::string(90000, 'q'));
  put_file(a_ + "/README.TXT", std::string(90000, 's'));
  put_file(a_ + "/TAVELLO5.HLP", "new help");
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit limit = before;
  limit.rlim_cur = 50000;
  // As on the host terminal, a file too large is a write error, not an end.
  const sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  sim.keys("\r").keys("\r");
  for (int box = 0; box < 2; ++box) sim.step([this] { errors.push_back(error_row()); }).keys("x");
  const int code = run_to_end();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(code, 1);
  std::set<std::string> boxes;
  for (const std::string& e : errors) boxes.insert(e.substr(0, e.find("copied") + 6));
  EXPECT_EQ(boxes, (std::set<std::string>{" README.TXT was not copied", " TAVELLO5.EXE was not copied"}));
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/tavello5"), program);
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/README.TXT"), readme);
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/TAVELLO5.HLP"), "new help");
  struct stat st;
  ASSERT_EQ(stat((c_ + "/TAMENU/tavello5").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_TRUE(save_temporaries(c_ + "/TAMENU").empty());
}

TEST_F(InstallerTest, SourceAndDestinationTheSameLeaveTheFilesWhole) {
  // Started from C:\TAMENU and installing into it, once by C:'s name and
  // once by a second drive letter for the same directory.
  fs::create_directories(c_ + "/TAMENU");
  put_file(c_ + "/TAMENU/TAVELLO5.HLP", "help text");
  sim.config.drives.push_back({'D', c_ + "/TAMENU"});
  for (const char* dest : {"C:\\TAMENU\\", "D:\\"}) {
    SCOPED_TRACE(dest);
    sim.config.start_dir = "C:\\TAMENU";
    EXPECT_EQ(install("C", {dest}, 'n').exit_code, 0);
    EXPECT_EQ(file_bytes(c_ + "/TAMENU/TAVELLO5.HLP"), "help text");
  }
}

TEST_F(InstallerTest, TheSourcePromptTakesTheStartDriveAndSkipsEmptyOnes) {
  // Enter takes A:, the drive current at start.
  EXPECT_EQ(install("", {"C:\\T1\\"}, 'n').exit_code, 0);
  EXPECT_TRUE(exists(c_ + "/T1/README.TXT"));

  // A letter with no drive leaves A: current, whose files are the source.
  EXPECT_EQ(install("Q", {"C:\\T2\\"}, 'n').exit_code, 0);
  EXPECT_TRUE(exists(c_ + "/T2/README.TXT"));

  // An empty drive asks again without a word.
  fs::create_directories(sim.drive_dir('E'));
  sim.config.drives.push_back({'E', sim.drive_dir('E')});
  sim.keys("E\r").step([this] {
    EXPECT_EQ(error_row(), "");
    EXPECT_EQ(sim.text(11, 13, 43), "Enter the Drive letter for the SOURCE disk.");
  });
  EXPECT_EQ(install("A", {"C:\\T3\\"}, 'n').exit_code, 0);
  EXPECT_TRUE(exists(c_ + "/T3/README.TXT"));
}

TEST_F(InstallerTest, EscAtEitherPromptRestoresTheScreenWithExitCodeOne) {
  for (int prompt = 0; prompt < 2; ++prompt) {
    SCOPED_TRACE(prompt);
    if (prompt == 1) sim.keys("\r");
    sim.key(27);
    const RunResult r = sim.run(tainst_main);
    EXPECT_TRUE(r.terminated);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(sim.ch(0, 0), 0xB0);
    EXPECT_EQ(sim.row_text(5).find("T A V E L L O"), std::string::npos);
  }
}

TEST_F(InstallerTest, WithoutMemoryForTheCopyBufferItEndsAndLeavesItsScreen) {
  // At the destination prompt, all but 16 KB of DOS memory goes.
  sim.keys("\r").step([] {
    while (far_heap_free_bytes() > 16384) far_alloc(1024);
  });
  sim.keys("\r").step([this] { EXPECT_EQ(error_row().substr(0, 18), "Not enough MEMORY!"); }).keys("x");
  const RunResult r = sim.run(tainst_main);
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(sim.ch(0, 0), 0xB0) << "the installer's screen stays";
  EXPECT_FALSE(exists(c_ + "/TAMENU/README.TXT"));
}

TEST_F(InstallerTest, YesAppendsTheBlockEveryTime) {
  put_file(c_ + "/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'y').exit_code, 0);
  const std::string once = std::string("@ECHO OFF\r\nPATH C:\\DOS\r\n") + kBlock;
  EXPECT_EQ(file_bytes(c_ + "/AUTOEXEC.BAT"), once);
  EXPECT_EQ(file_bytes(c_ + "/AUTOEXEC.TA"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");

  EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'Y').exit_code, 0);
  // The first block had no line end, so the second runs on from it.
  EXPECT_EQ(file_bytes(c_ + "/AUTOEXEC.BAT"), once + kBlock);
  EXPECT_EQ(file_bytes(c_ + "/AUTOEXEC.TA"), once);
}

TEST_F(InstallerTest, TheNewAutoexecIsNoMoreOpenThanTheOldOne) {
  const mode_t mask = umask(022);
  for (const mode_t old_mode : {0600, 0640, 0644, 0400}) {
    SCOPED_TRACE(::testing::Message() << "mode " << std::oct << old_mode);
    unlink((c_ + "/AUTOEXEC.BAT").c_str());
    put_file(c_ + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    chmod((c_ + "/AUTOEXEC.BAT").c_str(), old_mode);
    EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'y').exit_code, 0);
    EXPECT_EQ(file_bytes(c_ + "/AUTOEXEC.BAT"), std::string("PATH C:\\DOS\r\n") + kBlock);
    for (const char* name : {"AUTOEXEC.BAT", "AUTOEXEC.TA"}) {
      struct stat st;
      ASSERT_EQ(stat((c_ + "/" + name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 07777, old_mode) << name;
    }
  }
  umask(mask);
}

TEST_F(InstallerTest, TheOldFileIsCopiedAsText) {
  struct Case {
    const char* old_file;
    const char* kept;
  };
  const Case cases[] = {
      {"PROMPT $P$G", "PROMPT $P$G"},                    // no final line end
      {"A\nB\r\n", "A\r\nB\r\n"},                        // every line end as CR LF
      {"KEEP\r\n\x1AGARBAGE", "KEEP\r\n"},               // Ctrl-Z ends the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_file);
    put_file(c_ + "/AUTOEXEC.BAT", c.old_file);
    EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'y').exit_code, 0);
    EXPECT_EQ(file_bytes(c_ + "/AUTOEXEC.BAT"), std::string(c.kept) + kBlock);
  }
}

TEST_F(InstallerTest, TheRootAsDestinationGivesABareCd) {
  put_file(c_ + "/AUTOEXEC.BAT", "");
  EXPECT_EQ(install("", {"C:\\"}, 'y').exit_code, 0);
  EXPECT_EQ(file_bytes(c_ + "/AUTOEXEC.BAT"),
            "rem Added by TAVELLO!\r\nC:\r\nCD\\\r\nTAVELLO5\r\nrem End of added stuff");
}

TEST_F(InstallerTest, TheAnswerScreens) {
  put_file(c_ + "/AUTOEXEC.BAT", "");
  sim.keys("\r\r").keys("q").step([this] {
    EXPECT_EQ(sim.text(11, 13, 50), "Would you like to modify your AUTOEXEC.BAT file to");
    EXPECT_EQ(sim.text(11, 15, 29), "Please indicate Yes or No:   ");
  });
  sim.keys("y").step([this] {
    EXPECT_EQ(sim.text(38, 15, 3), "YES");
    EXPECT_EQ(sim.attr(38, 15), 0x71);
    EXPECT_EQ(sim.text(11, 17, 56), "Your old AUTOEXEC.BAT file will be saved as AUTOEXEC.TA.");
    EXPECT_EQ(sim.text(14, 20, 16), "Press any key...");
  });
  sim.keys("x").step([this] {
    EXPECT_EQ(sim.text(29, 14, 21), "Installation Complete");
    EXPECT_EQ(sim.text(32, 18, 16), "Any key to exit.");
    EXPECT_EQ(sim.text(24, 20, 13), "T A V E L L O");
  });
  sim.keys("x");
  const size_t beeps_before = sim.speaker_log().size();
  EXPECT_EQ(run_to_end(), 0);
  EXPECT_GT(sim.speaker_log().size(), beeps_before) << "the 'q' beeped";
}

TEST_F(InstallerTest, NoAutoexecMeansNoChange) {
  sim.keys("\r\r").keys("y").step([this] { EXPECT_EQ(error_row().substr(0, 33), "file not found - no changes made."); });
  sim.keys("x").keys("x");
  EXPECT_EQ(run_to_end(), 0);
  EXPECT_FALSE(exists(c_ + "/AUTOEXEC.BAT"));
  EXPECT_FALSE(exists(c_ + "/AUTOEXEC.TA"));
  EXPECT_FALSE(exists(c_ + "/.profile"));
}

TEST_F(InstallerTest, WithoutAutoexecYesStillStartsTheMenuAtLogin) {
  put_file(a_ + "/tavello5", "\x7f" "ELF");
  chmod((a_ + "/tavello5").c_str(), 0755);
  EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'y').exit_code, 0);
  EXPECT_FALSE(exists(c_ + "/AUTOEXEC.BAT"));
  const std::string profile = file_bytes(c_ + "/.profile");
  EXPECT_NE(profile.find(kLoginBlockBegin), std::string::npos) << profile;
  EXPECT_NE(profile.find("'" + c_ + "/TAMENU/tavello5'"), std::string::npos) << profile;
}

TEST_F(InstallerTest, AnOldCopyThatCannotGoStopsTheChange) {
  put_file(c_ + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  fs::create_directories(c_ + "/AUTOEXEC.TA");   // a directory: not deleted
  sim.keys("\r\r").keys("y").step([this] { EXPECT_EQ(error_row().substr(0, 28), " AUTOEXEC.BAT is unchanged. "); });
  sim.keys("x").keys("x").keys("x");
  EXPECT_EQ(run_to_end(), 0);
  EXPECT_EQ(file_bytes(c_ + "/AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
}

TEST_F(InstallerTest, YesAlsoStartsTheMenuAtLoginOnce) {
  put_file(a_ + "/tavello5", "\x7f" "ELF");
  chmod((a_ + "/tavello5").c_str(), 0755);
  put_file(c_ + "/AUTOEXEC.BAT", "");
  put_file(c_ + "/.profile", "export EDITOR=vi");
  for (int run = 0; run < 2; ++run) EXPECT_EQ(install("", {"C:\\TAMENU\\"}, 'y').exit_code, 0);
  const std::string profile = file_bytes(c_ + "/.profile");
  EXPECT_EQ(profile.rfind("export EDITOR=vi\n#", 0), 0u) << profile;
  EXPECT_EQ(profile.find(kLoginBlockBegin), profile.rfind(kLoginBlockBegin)) << "one block";
  EXPECT_NE(profile.find("'" + c_ + "/TAMENU/tavello5'"), std::string::npos) << profile;
}

TEST_F(InstallerTest, ADriveThatIsNotReadyAsksRetryOrIgnore) {
  // A: stands for a directory that is not there: a drive without its
  // disk. The box names it; 'x' does nothing; the disk goes in and 'r'
  // retries, and the run goes on from it.
  const std::string floppy = a_ + "/../floppy";
  sim.config.drives.back() = {'A', floppy};
  sim.keys("\r").step([this, floppy] {
    EXPECT_EQ(sim.text(17, 12, 46).substr(12, 20), " I/O ERROR DETECTED ");
    EXPECT_EQ(sim.text(18, 13, 22), "Disk Error  Drive A:  ");
    EXPECT_EQ(sim.text(18, 14, 16), "Device not ready");
    EXPECT_EQ(sim.text(23, 15, 33), "Retry operation or Ignore   (R/I)");
    EXPECT_EQ(sim.attr(19, 13), 0x4F);
    EXPECT_EQ(sim.attr(17, 12), 0x4E);
    fs::create_directories(floppy);
    put_file(floppy + "/TAVELLO5.HLP", "help text");
  });
  const size_t beeps = sim.speaker_log().size();
  sim.keys("x").step([&] {
    EXPECT_EQ(sim.text(18, 14, 16), "Device not ready") << "x is no answer";
    EXPECT_EQ(sim.speaker_log().size(), beeps) << "and makes no sound";
  });
  sim.keys("r").keys("\rn").keys("xx");
  const RunResult r = sim.run(tainst_main);
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/TAVELLO5.HLP"), "help text");
}

TEST_F(InstallerTest, AHostReadErrorAsksRetryOrIgnore) {
  // The host gives EIO for this file: reading low memory through
  // /proc/self/mem. Retry meets it again; ignore goes on as if it read.
  ASSERT_EQ(symlink("/proc/self/mem", (a_ + "/BAD.DAT").c_str()), 0);
  sim.keys("\r\r").step([this] {
    EXPECT_EQ(sim.text(18, 13, 20), "Disk Error  Drive A:");
    EXPECT_EQ(sim.text(18, 14, 10), "Read error");
  });
  sim.keys("r").step([this] { EXPECT_EQ(sim.text(18, 14, 10), "Read error"); });
  sim.keys("i").keys("nxx");
  EXPECT_EQ(run_to_end(), 0);
  EXPECT_TRUE(exists(c_ + "/TAMENU/BAD.DAT"));
  EXPECT_EQ(file_bytes(c_ + "/TAMENU/README.TXT"), file_bytes(a_ + "/README.TXT"));
}

TEST_F(InstallerTest, ADestinationDriveWithoutItsDiskCanBeIgnored) {
  // Ignore on a directory call is a failure to DOS: the root cannot be
  // entered and the C library's text for the error says so.
  sim.config.drives.push_back({'B', sim.drive_dir('A') + "/../nodisk"});
  sim.keys("\r").keys("B:\\\r").step([this] { EXPECT_EQ(sim.text(18, 14, 16), "Device not ready"); });
  sim.keys("i").step([this] { EXPECT_EQ(error_row().substr(0, 15), "General failure"); });
  sim.keys("x").key(27);
  EXPECT_EQ(run_to_end(), 1);
}

TEST_F(InstallerTest, AWriteProtectedDestinationSaysSo) {
  sim.config.drives.push_back({'D', sim.drive_dir('D')});
  sim.fail_drive('D', CriticalKind::WriteProtected);
  sim.keys("\r").keys("D:\\TAMENU\\\r").step([this] {
    EXPECT_EQ(sim.text(18, 14, 20), "Write-protected disk");
  });
  // Ignore: DOS cannot ignore a failed directory write, so the directory
  // is not made and the prompt comes back.
  sim.keys("i").step([this] { EXPECT_EQ(error_row().substr(0, 36), "Only once removed from root, Please."); });
  sim.keys("x").key(27);
  EXPECT_EQ(run_to_end(), 1);
  EXPECT_FALSE(exists(sim.drive_dir('D') + "/TAMENU"));
}

TEST_F(InstallerTest, AFileWhoseTargetCannotBeMadeHasNoLineYetUnderTheBox) {
  // The root of a write-protected disk is entered; the first file's
  // target meets the error before its line is written. Once the disk may
  // be written, retry makes the target and the line follows.
  sim.config.drives.push_back({'D', sim.drive_dir('D')});
  sim.fail_drive('D', CriticalKind::WriteProtected);
  sim.keys("\r").keys("D:\\\r").step([this] {
    EXPECT_EQ(sim.text(18, 14, 20), "Write-protected disk");
    EXPECT_EQ(sim.text(10, 13, 7), std::string(7, ' ')) << sim.screen();
    sim.clear_drive('D');
  });
  sim.keys("r").keys("nxx");
  EXPECT_EQ(run_to_end(), 0);
  EXPECT_EQ(file_bytes(sim.drive_dir('D') + "/TAVELLO5.HLP"), "help text");
}

TEST_F(InstallerTest, BreakIsIgnoredAndBreakCheckingStaysOff) {
  sim.keys("\r").step([] {
    EXPECT_FALSE(dos_get_break_check());
    ASSERT_NE(dos_get_break_handler(), nullptr);
    EXPECT_TRUE(dos_get_break_handler()());
    ASSERT_NE(dos_get_critical_handler(), nullptr);
  });
  sim.key(27);
  EXPECT_EQ(run_to_end(), 1);
  EXPECT_FALSE(dos_get_break_check());
}

}  // namespace
}  // namespace tav
