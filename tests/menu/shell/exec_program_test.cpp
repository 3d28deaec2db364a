// Program execution on the test machine: parse_path's flags, errors and
// canonical form, the program search over the current directory and PATH,
// the command interpreter from COMSPEC, the command lines and environments
// a started program gets, the swap file's place, the result codes and the
// boxes they give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "menu/shell/exec_program.h"
#include "menu/shell/run_item.h"
#include "menu/shell/startup.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/msgbox.h"
#include "toolkit/toolkit.h"

namespace tav {
namespace {

// What a started program saw.
struct Seen {
  int runs = 0;
  std::string path, tail, cwd;
  std::vector<std::string> env;
};

class Exec : public ::testing::Test {
 protected:
  // A file on drive C by its DOS path without "C:\", directories made.
  void file(const std::string& dos) {
    std::string host = sim.drive_dir('C') + "/" + dos;
    for (char& c : host)
      if (c == '\\') c = '/';
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host) << "x";
  }
  void dir(const std::string& dos) {
    std::string host = sim.drive_dir('C') + "/" + dos;
    for (char& c : host)
      if (c == '\\') c = '/';
    std::filesystem::create_directories(host);
  }
  // A program that notes what it got and returns code.
  void recorder(const std::string& name, Seen* seen, int code = 0) {
    sim.program(name, [seen, code](const sim::SimChild& c) {
      ++seen->runs;
      seen->path = c.path;
      seen->tail = c.tail;
      seen->env = c.env;
      std::string cwd;
      dos_getcwd(0, &cwd);
      seen->cwd = std::string(1, static_cast<char>('A' + dos_current_drive())) + ":\\" + cwd;
      return code;
    });
  }
  // body on the machine with C:\UTIL current, the program's state fresh.
  void run(const std::function<void()>& body) {
    sim.run([&] {
      toolkit_reset();
      exec_program_reset();
      std::snprintf(home_dir, sizeof home_dir, "C:\\TAVELLO");
      home_drive = 2;
      dos_chdir("C:\\UTIL");
      body();
    });
  }
  sim::SimMachine sim;
};

TEST_F(Exec, ParsePathFlagsAndCanonicalForm) {
  file("UTIL/CLEAN.BAT");
  file("UTIL/TOOL.EXE");
  dir("UTIL/SUB");
  dir("TMP");
  struct Case {
    const char* input;
    int flags;
    const char* out;
  };
  const std::string long_dir = "\\" + std::string(70, 'A') + "\\X.EXE";
  const Case cases[] = {
      {"CLEAN.BAT", 0x2026, "C:\\UTIL\\CLEAN.BAT"},        // archive bit 20h in the high byte
      {" \tclean.bat", 0x2026, "C:\\UTIL\\CLEAN.BAT"},
      {"c:\\util\\clean.bat", 0x203E, "C:\\UTIL\\CLEAN.BAT"},
      {"C:/UTIL/CLEAN.BAT", 0x203E, "C:\\UTIL\\CLEAN.BAT"},
      {"SUB\\..\\TOOL.EXE", 0x202E, "C:\\UTIL\\TOOL.EXE"},
      {"LONGFILENAME.TEXT", 0x0006, "C:\\UTIL\\LONGFILE.TEX"},   // cut to 8.3, not there
      {"NOEXT", 0x0004, "C:\\UTIL\\NOEXT"},
      {"*.EXE", 0x0007, "C:\\UTIL\\*.EXE"},
      {"TO?L.EXE", 0x0007, "C:\\UTIL\\TO?L.EXE"},
      {"C:\\UTIL\\", 0x1018, "C:\\UTIL\\"},                // a directory by its backslash
      {"C:\\UTIL", 0x0018, "C:\\UTIL\\"},                  // a name that turned out a directory
      {"SUB", 0x0008, "C:\\UTIL\\SUB\\"},
      {"C:\\", 0x1018, "C:\\"},                            // the root: no attributes
      {"C:", 0x1010, "C:\\UTIL\\"},                        // the drive alone: its current directory
      {"", 0x1000, "C:\\UTIL\\"},
      {".", 0x1008, "C:\\UTIL\\"},
      {"..", 0x1008, "C:\\"},
      {"SUB\\...", 0x1008, "C:\\"},                        // each further dot one level more
      {"1:\\X.EXE", kPathBadLetter, ""},
      {"Q:\\X.EXE", kPathBadDrive, ""},
      {"C:\\NOWHERE\\X.EXE", kPathBadPath, ""},
      {"C:\\UTIL\\CLEAN.BAT\\", kPathBadPath, ""},
      {"..X", kPathBadName, ""},
      {"SUB\\.PROFILE", kPathBadName, ""},
      {long_dir.c_str(), kPathTooLong, ""},
  };
  std::vector<std::pair<int, std::string>> got;
  std::string cwd_after;
  run([&] {
    for (const Case& c : cases) {
      char drive[3], directory[70], name[9], ext[5], out[kPathSize] = "junk";
      const int r = parse_path(c.input, drive, directory, name, ext, out);
      got.push_back({r, out});
    }
    dos_getcwd(3, &cwd_after);
  });
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got[i].first, cases[i].flags) << cases[i].input;
    EXPECT_EQ(got[i].second, cases[i].out) << cases[i].input;
  }
  EXPECT_EQ(cwd_after, "UTIL");   // canonicalising went back where it was
}

TEST_F(Exec, ParsePathOnADriveThatIsNotReadyAsksNobody) {
  sim.config.drives.push_back({'D', sim.drive_dir('D')});
  sim.fail_drive('D', CriticalKind::NotReady);
  int asked = 0, r = 0;
  CriticalHandler after = nullptr;
  static int* counter;
  counter = &asked;
  run([&] {
    dos_set_critical_handler([](const CriticalError&) {
      ++*counter;
      return kCritFail;
    });
    char drive[3], directory[70], name[9], ext[5], out[kPathSize];
    r = parse_path("D:\\GAME.EXE", drive, directory, name, ext, out);
    after = dos_get_critical_handler();
  });
  EXPECT_EQ(r, kPathNotReady);
  EXPECT_EQ(asked, 0);
  EXPECT_NE(after, nullptr);   // the program's own handler is back
}

TEST_F(Exec, FindProgramOrderOfExtensionsAndPlaces) {
  for (const char* f : {"WORK/LOCAL.EXE", "P1/LOCAL.COM", "P1/ONE.EXE", "P1/TWO.BAT", "P2/ONE.COM", "P2/TWO.COM",
                        "P2/THREE.BAT", "P2/BOTH.COM", "P2/BOTH.EXE", "P2/BOTH.BAT", "P2/EB.EXE", "P2/EB.BAT"})
    file(f);
  dir("UTIL");
  sim.config.environment = {"PATH= C:\\P1;;C:\\NOPE;C:\\P2\\"};
  struct Case {
    const char* name;
    int result;
    const char* path;
  };
  const Case cases[] = {
      {"BOTH", kProgFile, "C:\\P2\\BOTH.COM"},      // .COM before .EXE and .BAT
      {"EB", kProgFile, "C:\\P2\\EB.EXE"},          // .EXE before .BAT
      {"THREE", kProgBatch, "C:\\P2\\THREE.BAT"},
      {"three.bat", kProgBatch, "C:\\P2\\THREE.BAT"},
      {"ONE", kProgFile, "C:\\P1\\ONE.EXE"},        // the earlier PATH directory wins
      {"TWO", kProgBatch, "C:\\P1\\TWO.BAT"},
      {"LOCAL", kProgFile, "C:\\WORK\\LOCAL.EXE"},  // the current directory before PATH
      {"..\\P1\\TWO", kProgBatch, "C:\\P1\\TWO.BAT"},
      {"..\\P1\\THREE", kProgNotFound, "C:\\P1\\THREE"},   // a directory given: only there
      {"C:\\P1\\BOTH", kProgNotFound, "C:\\P1\\BOTH"},
      {"C:\\P2\\ONE.COM", kProgFile, "C:\\P2\\ONE.COM"},
      {"MISSING", kProgNotFound, "C:\\WORK\\MISSING"},
      {"*.EXE", kPathBadName, "*.EXE"},             // left as given on an error
      {"C:\\P1", kPathBadName, "C:\\P1"},
      {"C:\\NOPE\\ONE", kPathBadPath, "C:\\NOPE\\ONE"},
      {"", kProgNoInterpreter, ""},
  };
  std::vector<std::pair<int, std::string>> got;
  int empty_with_interpreter = 0;
  run([&] {
    dos_chdir("C:\\WORK");
    for (const Case& c : cases) {
      char name[kPathSize];
      std::snprintf(name, sizeof name, "%s", c.name);
      const int r = find_program(name);
      got.push_back({r, name});
    }
    std::snprintf(comspec_path, sizeof comspec_path, "C:\\COMMAND.COM");
    char empty[kPathSize] = "";
    empty_with_interpreter = find_program(empty);
  });
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got[i].first, cases[i].result) << cases[i].name;
    EXPECT_EQ(got[i].second, cases[i].path) << cases[i].name;
  }
  EXPECT_EQ(empty_with_interpreter, kProgInterpreter);
}

// The command interpreter from COMSPEC and what each kind of program is
// started with.
TEST_F(Exec, CommandLinesForProgramsBatchFilesAndTheInterpreter) {
  file("UTIL/CLEAN.BAT");
  Seen shell, tool;
  recorder("C:\\DOS\\COMMAND.COM", &shell);
  recorder("C:\\UTIL\\TOOL.EXE", &tool);
  struct Case {
    const char* comspec;   // nullptr: not set
    const char* program;
    const char* parameters;
    uint16_t code;
    const char* path;
    const char* tail;
  };
  const Case cases[] = {
      {"C:\\DOS\\COMMAND.COM /E:1024", "TOOL.EXE", "a \"b c\"", 0, "C:\\UTIL\\TOOL.EXE", "a \"b c\""},
      {"C:\\DOS\\COMMAND.COM /E:1024", "clean.bat", "ALL", 0, "C:\\DOS\\COMMAND.COM",
       "/E:1024 /c C:\\UTIL\\CLEAN.BAT ALL"},
      {"C:\\DOS\\COMMAND.COM /E:1024", "", "/c VER", 0, "C:\\DOS\\COMMAND.COM", "/E:1024 /c VER"},
      {"  C:\\DOS\\COMMAND.COM", "CLEAN", "", 0, "C:\\DOS\\COMMAND.COM", "/c C:\\UTIL\\CLEAN.BAT "},
      {"C:\\DOS\\COMMAND", "", "", 0, "C:\\DOS\\COMMAND.COM", ""},   // found by the extension search
      // A COMSPEC that names nothing: COMMAND.COM along PATH instead, without the options.
      {"C:\\DOS\\SHELL.EXE /X", "", "x", 0, "C:\\DOS\\COMMAND.COM", "x"},
      {nullptr, "CLEAN.BAT", "1", 0, "C:\\DOS\\COMMAND.COM", "/c C:\\UTIL\\CLEAN.BAT 1"},
  };
  for (const Case& c : cases) {
    sim.config.environment = {"PATH=C:\\DOS"};
    if (c.comspec) sim.config.environment.push_back(std::string("COMSPEC=") + c.comspec);
    shell = tool = Seen{};
    uint16_t code = 0xFFFF;
    run([&] { code = exec_program(c.program, c.parameters, nullptr); });
    const Seen& s = shell.runs ? shell : tool;
    EXPECT_EQ(code, c.code) << c.program;
    EXPECT_EQ(shell.runs + tool.runs, 1) << c.program;
    EXPECT_EQ(s.path, c.path) << c.program;
    EXPECT_EQ(s.tail, c.tail) << c.program;
    EXPECT_EQ(s.cwd, "C:\\UTIL") << c.program;
  }
}

// DOS takes 126 characters of a command line. A longer one, as the
// interpreter's options, a batch file's full path and the parameters can
// make together, is not cut into another command: nothing starts.
TEST_F(Exec, ACommandLineLongerThanDosTakesStartsNothing) {
  file("UTIL/CLEAN.BAT");
  Seen shell;
  recorder("C:\\DOS\\COMMAND.COM", &shell);
  sim.config.environment = {"PATH=C:\\DOS", "COMSPEC=C:\\DOS\\COMMAND.COM /E:1024"};
  const std::string fits(118, 'x');   // "/E:1024 " and these: 126
  struct Case {
    const char* program;
    std::string parameters;
    uint16_t code;
  };
  const Case cases[] = {
      {"", fits, 0},
      {"", fits + "y", kExecLineTooLong},
      {"clean.bat", std::string(118 - 21, 'x'), 0},   // "/c C:\UTIL\CLEAN.BAT " is 21
      {"clean.bat", std::string(118 - 20, 'x'), kExecLineTooLong},
  };
  for (const Case& c : cases) {
    shell = Seen{};
    uint16_t code = 0xFFFF;
    run([&] { code = exec_program(c.program, c.parameters.c_str(), nullptr); });
    EXPECT_EQ(code, c.code) << c.program << c.parameters.size();
    EXPECT_EQ(shell.runs, c.code == 0 ? 1 : 0) << c.program << c.parameters.size();
    if (c.code == 0) {
      EXPECT_EQ(shell.tail.size(), 126u);
    }
  }
}

TEST_F(Exec, WithoutAnInterpreterBatchFilesAndThePromptGive0207) {
  file("UTIL/CLEAN.BAT");
  sim.config.environment = {};
  uint16_t batch = 0, prompt = 0, again = 0;
  run([&] {
    batch = exec_program("CLEAN.BAT", "", nullptr);
    prompt = exec_program("", "", nullptr);
    // The interpreter is looked for again on the next call.
    file("DOS/COMMAND.COM");
    dos_setenv("COMSPEC", "C:\\DOS\\COMMAND.COM");
    again = exec_program("", "", nullptr);
  });
  EXPECT_EQ(batch, kExecNoCommand);
  EXPECT_EQ(prompt, kExecNoCommand);
  EXPECT_EQ(again, 0x030B);   // found now; no program behind the file on this machine
}

TEST_F(Exec, ResultCodesOfTheSearchAndOfTheEnding) {
  dir("UTIL");
  sim.program("C:\\UTIL\\THREE.EXE", [](const sim::SimChild&) { return 3; });
  sim.program("C:\\UTIL\\MAX.EXE", [](const sim::SimChild&) { return 255; });
  sim.program("C:\\UTIL\\BREAK.EXE", [](const sim::SimChild&) -> int { dos_terminate_ctrl_c(); });
  sim.program("C:\\UTIL\\ABORT.EXE", [](const sim::SimChild&) {
    dos_set_critical_handler([](const CriticalError&) { return kCritAbort; });
    CriticalError e;
    e.allowed = kCritAllowFail | kCritAllowRetry;
    dos_raise_critical(e);
    return 1;
  });
  file("UTIL/DATA.EXE");   // a file with no program behind it
  struct Case {
    const char* program;
    uint16_t code;
  };
  const Case cases[] = {
      {"THREE", 3},
      {"MAX.EXE", 255},
      {"BREAK", kExecCtrlC},       // not 0100h, which is ours
      {"ABORT", kExecAborted},     // not 0200h, which is ours
      {"NOWHERE", 0x0200},
      {"C:\\NODIR\\X.EXE", 0x0202},
      {"*.EXE", 0x0203},
      {"1:X.EXE", 0x0204},
      {"DATA", 0x030B},
  };
  std::vector<uint16_t> got;
  run([&] {
    for (const Case& c : cases) got.push_back(exec_program(c.program, "", nullptr));
  });
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got[i], cases[i].code) << cases[i].program;
}

TEST_F(Exec, TheEnvironmentGivenOrTheMenuProgramsOwn) {
  dir("UTIL");
  Seen seen;
  recorder("C:\\UTIL\\ENV.EXE", &seen);
  sim.config.environment = {"PATH=C:\\DOS", "OWN=yes"};
  const std::vector<std::string> given = {"PROMPT=$P$G", "TAVELLO5=ACTIVE", "X="};
  std::vector<std::string> with, without;
  run([&] {
    exec_program("ENV", "", &given);
    with = seen.env;
    exec_program("ENV", "", nullptr);
    without = seen.env;
  });
  EXPECT_EQ(with, given);
  EXPECT_EQ(without, (std::vector<std::string>{"PATH=C:\\DOS", "OWN=yes"}));
}

TEST_F(Exec, TheSwapFileGoesIntoTmpOnlyWithItsTrailingBackslash) {
  dir("UTIL");
  dir("TMP");
  dir("TEMP");
  sim.program("C:\\UTIL\\P.EXE", [](const sim::SimChild&) { return 0; });
  struct Case {
    std::vector<std::string> env;
    const char* home;
    const char* swap;
  };
  const Case cases[] = {
      {{"TMP=C:\\TMP\\"}, "C:\\TAVELLO", "C:\\TMP\\TAVELLO5.SWP"},
      {{"TMP=c:\\tmp\\", "TEMP=C:\\TEMP\\"}, "C:\\TAVELLO", "C:\\TMP\\TAVELLO5.SWP"},
      {{"TMP=C:\\TMP"}, "C:\\TAVELLO", "C:\\TAVELLO\\TAVELLO5.SWP"},
      {{"TMP=C:\\TMP", "TEMP=C:\\TEMP\\"}, "C:\\TAVELLO", "C:\\TEMP\\TAVELLO5.SWP"},
      {{"TMP=C:\\NOWHERE\\"}, "C:\\TAVELLO", "C:\\TAVELLO\\TAVELLO5.SWP"},
      {{"TEMP=C:"}, "C:\\TAVELLO", "C:\\UTIL\\TAVELLO5.SWP"},   // a drive alone: its current directory
      {{}, "C:\\", "C:TAVELLO5.SWP"},                           // the root: the drive's directory then
  };
  for (const Case& c : cases) {
    sim.config.environment = c.env;
    std::string swap;
    sim.run([&] {
      toolkit_reset();
      exec_program_reset();
      std::snprintf(home_dir, sizeof home_dir, "%s", c.home);
      dos_chdir("C:\\UTIL");
      exec_program("P", "", nullptr);
      swap = swap_file_name;
    });
    EXPECT_EQ(swap, c.swap) << (c.env.empty() ? "" : c.env[0]);
  }
}

TEST_F(Exec, WithoutXmsAndEmsEachMenuProgramSwapsToAFileOfItsOwn) {
  // Another copy of the menu program with the same TMP is swapped out
  // (or was killed while it was): its file stays as it is, and this one
  // takes the next free name, there only while the program runs.
  dir("UTIL");
  dir("TMP");
  file("TMP/TAVELLO5.SWP");
  file("TMP/TAVELL01.SWP");
  const std::string tmp = sim.drive_dir('C') + "/TMP/";
  sim.config.xms_kb = 0;
  sim.config.ems_kb = 0;
  sim.config.environment = {"TMP=C:\\TMP\\"};
  const std::string host = tmp + "TAVELL02.SWP";
  bool during = false;
  mode_t mode = 0;
  sim.program("C:\\UTIL\\P.EXE", [&](const sim::SimChild&) {
    struct stat st;
    during = lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 1;
    mode = st.st_mode & 0777;
    return 0;
  });
  uint16_t code = 0xFFFF;
  std::string used;
  run([&] {
    code = exec_program("P", "", nullptr);
    used = swap_file_name;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(used, "C:\\TMP\\TAVELL02.SWP");
  EXPECT_TRUE(during);
  EXPECT_EQ(mode, 0600u);   // the menu program's memory, passwords and all
  EXPECT_FALSE(std::filesystem::exists(host));
  for (const char* theirs : {"TAVELLO5.SWP", "TAVELL01.SWP"}) {
    std::ifstream in(tmp + theirs);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x") << theirs;
  }
}

TEST_F(Exec, ASwapFileNameThatIsALinkWritesNothingThroughIt) {
  dir("UTIL");
  dir("TMP");
  const std::string victim = sim.drive_dir('C') + "/victim";
  std::ofstream(victim) << "keep";
  const std::string link = sim.drive_dir('C') + "/TMP/TAVELLO5.SWP";
  std::filesystem::create_symlink(victim, link);
  sim.config.xms_kb = 0;
  sim.config.ems_kb = 0;
  sim.config.environment = {"TMP=C:\\TMP\\"};
  sim.program("C:\\UTIL\\P.EXE", [](const sim::SimChild&) { return 0; });
  run([&] { exec_program("P", "", nullptr); });
  std::ifstream in(victim);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "keep");
}

// Whatever stands at the swap file's name in a shared TMP (another user
// may put anything there and we cannot remove it) only costs that name.
TEST_F(Exec, AnythingPlantedAtTheSwapFileNameOnlyTakesThatName) {
  dir("UTIL");
  const std::string tmp = sim.drive_dir('C') + "/TMP";
  const std::string victim = sim.drive_dir('C') + "/victim";
  std::ofstream(victim) << "keep";
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"a dangling link", [](const std::string& at) { std::filesystem::create_symlink("/nonexistent/x", at); }},
      {"a link to a file", [&](const std::string& at) { std::filesystem::create_symlink(victim, at); }},
      {"a directory", [](const std::string& at) { std::filesystem::create_directory(at); }},
      {"a link to a directory", [&](const std::string& at) { std::filesystem::create_directory_symlink(tmp, at); }},
  };
  sim.config.xms_kb = 0;
  sim.config.ems_kb = 0;
  sim.config.environment = {"TMP=C:\\TMP\\"};
  for (const auto& c : cases) {
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    c.plant(tmp + "/TAVELLO5.SWP");
    int runs = 0;
    sim.program("C:\\UTIL\\P.EXE", [&](const sim::SimChild&) { return ++runs, 0; });
    uint16_t code = 0xFFFF;
    std::string used;
    run([&] {
      code = exec_program("P", "", nullptr);
      used = swap_file_name;
    });
    EXPECT_EQ(code, 0) << c.what;
    EXPECT_EQ(runs, 1) << c.what;
    EXPECT_EQ(used, "C:\\TMP\\TAVELL01.SWP") << c.what;
    EXPECT_FALSE(std::filesystem::exists(tmp + "/TAVELL01.SWP")) << c.what;
  }
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

// Every row of the table, read off the screen while the box waits. A
// title longer than its box is not drawn; the box still holds it.
TEST_F(Exec, EveryResultCodeItsBoxOrNone) {
  struct Case {
    uint16_t code;
    const char* title;     // nullptr: no box
    const char* message;
    bool title_drawn;
  };
  const Case cases[] = {
      {0x0000, nullptr, nullptr, false},
      {0x0003, " For your information... ", " Terminated program's return code = 3", true},
      {0x00FF, " For your information... ", " Terminated program's return code = 255", true},
      {0x0101, " ERROR Preparing for swap ", " No space for swapping. ", false},
      {0x0102, nullptr, nullptr, false},
      {0x0200, " Program File ", " file not found. ", true},
      {0x0201, " Program File ", " Invalid Drive ", true},
      {0x0202, " Program File ", " Invalid Path ", true},
      {0x0203, " Program File ", " Invalid Name ", true},
      {0x0204, " Program File ", " Invalid Drive Letter ", true},
      {0x0205, " Program File ", " Path Too Long ", true},
      {0x0206, " Program File ", " Drive Not Ready ", true},
      {0x0207, " Batchfile/COMMAND ", " COMMAND.COM Not Found ", true},
      {0x0208, " Program File ", " ERROR allocating temporary Buffer ", true},
      {0x0209, nullptr, nullptr, false},
      {0x0301, " ERROR calling EXEC ", "Invalid function number", true},
      {0x0302, " ERROR calling EXEC ", "No such file or directory", true},
      {0x0303, " ERROR calling EXEC ", "Path not found", false},
      {0x0304, " ERROR calling EXEC ", "Too many open files", false},
      {0x0305, " ERROR calling EXEC ", "Permission denied", false},
      {0x0308, " ERROR calling EXEC ", "Not enough memory", false},
      {0x030A, " ERROR calling EXEC ", "Invalid environment", false},
      {0x030B, " ERROR calling EXEC ", "Invalid format", false},
      {0x0400, " OH-OH ERROR! ", " Error allocating environment buffer. ", true},
      {0x0501, " OH-OH ERROR! ", " MCBs don't match setup ", true},
      {0x0502, " OH-OH ERROR! ", " Error while swapping out ", true},
      {kExecCtrlC, " For your information... ", " Program stopped by Ctrl-C. ", true},
      {kExecAborted, " For your information... ", " Program aborted after a disk error. ", true},
      {kExecAborted | 11, " For your information... ", " Program ended by signal 11", true},
      {kExecResident | 4, " For your information... ", " Program stayed resident, return code = 4", true},
      {kExecLineTooLong, " ERROR calling EXEC ", " Command line longer than 126 characters. ", true},
  };
  for (const Case& c : cases) {
    if (!c.title) {
      // No box: nothing waits for a key.
      const long before = sim.idle_calls();
      sim.run([&] {
        toolkit_reset();
        show_exec_result(c.code);
      });
      EXPECT_EQ(sim.idle_calls(), before) << std::hex << c.code;
      continue;
    }
    std::string title_row, message_row, title;
    bool shown = false;
    sim.step([&] {
      shown = true;
      title = error_title;
      title_row = sim.row_text(13);
      message_row = sim.row_text(14);
    });
    sim.keys(" ");
    sim.run([&] {
      toolkit_reset();
      show_exec_result(c.code);
    });
    ASSERT_TRUE(shown) << std::hex << c.code;
    EXPECT_EQ(title, std::string(c.title) == " OH-OH ERROR! " ? "" : c.title) << std::hex << c.code;
    EXPECT_EQ(title_row.find(c.title) != std::string::npos, c.title_drawn) << std::hex << c.code << "\n" << title_row;
    // The message, one padding blank and the frame: nothing after the number.
    const std::string framed = std::string(c.message) + " \xB3";
    EXPECT_EQ(message_row.substr(25, framed.size()), framed) << std::hex << c.code;
  }
}

}  // namespace
}  // namespace tav
