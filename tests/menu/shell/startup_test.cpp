// Start-up of the menu program on the test machine: the refusal inside its
// own DOS prompt, the DOS version check, its own directory made current,
// the display and the mouse found, and exit_program putting things back.
#include "menu/shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "menu/shell/config.h"
#include "menu/shell/run_item.h"
#include "menu/shell/settings_state.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/error_text.h"
#include "toolkit/screen.h"

namespace tav {
namespace {

constexpr char kProgram[] = "C:\\TAVELLO\\TAVELLO5.EXE";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { mkdir((sim.drive_dir('C') + "/tavello").c_str(), 0755); }
  RunResult run(const char* arg0 = kProgram) { return sim.run(tavello5_main, {arg0}); }
  sim::SimMachine sim;
};

TEST_F(StartupTest, InsideItsOwnDosPromptItSaysSoAndLeaves) {
  sim.config.environment = {"TAVELLO5=ACTIVE", "PATH=C:\\"};
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(sim.console_output(), "\n\r-=*  TAVELLO! Already loaded - type EXIT to return.  *=-\n\r");
  // Nothing of start-up ran: the variable stays and the directory is unchanged.
  EXPECT_STREQ(dos_getenv("TAVELLO5"), "ACTIVE");
  std::string cwd;
  dos_getcwd(0, &cwd);
  EXPECT_EQ(cwd, "");
  EXPECT_TRUE(dos_get_break_check());
}

TEST_F(StartupTest, DosBeforeThreeIsRefused) {
  sim.config.dos_major = 2;
  sim.config.dos_minor = 11;
  const RunResult r = run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(sim.console_output(), "  Needs at least MS-DOS 3.0.");
}

TEST_F(StartupTest, ItsOwnDirectoryBecomesCurrentAndHome) {
  mkdir((sim.drive_dir('D') + "/Menu System").c_str(), 0755);
  sim.config.drives.push_back({'D', sim.drive_dir('D')});
  const struct {
    const char* arg0;
    int drive;
    const char* cwd;
    const char* home;
  } cases[] = {
      {"C:\\TAVELLO\\TAVELLO5.EXE", 2, "TAVELLO", "C:\\TAVELLO"},
      {"c:/tavello/tavello5.exe", 2, "TAVELLO", "C:\\TAVELLO"},
      {"d:\\ME6B62~1\\TAVELLO5.EXE", 3, "ME6B62~1", "D:\\ME6B62~1"},
      {"C:\\TAVELLO5.EXE", 2, "", "C:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg0);
    run(c.arg0);
    EXPECT_EQ(dos_current_drive(), c.drive);
    std::string cwd;
    dos_getcwd(0, &cwd);
    EXPECT_EQ(cwd, c.cwd);
    EXPECT_EQ(home_drive, c.drive);
    EXPECT_STREQ(home_dir, c.home);
  }
}

TEST_F(StartupTest, DisplayDecidesTheScreenSegment) {
  const struct {
    VideoHardware hw;
    uint16_t base;
  } cases[] = {{VideoHardware::Vga, 0xB800}, {VideoHardware::Cga, 0xB800}, {VideoHardware::Mda, 0xB000}};
  for (const auto& c : cases) {
    sim::SimMachine m;
    m.config.video = c.hw;
    m.run(tavello5_main, {kProgram});
    EXPECT_EQ(screen_base, c.base);
  }
}

TEST_F(StartupTest, StartAttributeComesFromTheScreen) {
  run();
  EXPECT_EQ(start_attr, 0x07);
}

TEST_F(StartupTest, ExitPutsBackWhatStartupChanged) {
  sim.config.environment = {"PATH=C:\\"};
  // No help file and no configuration: a key for each box, then no first
  // entry for the missing menu file ends the program.
  sim.keys(" ").keys(" ").keys("n");
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(dos_get_break_check());
  EXPECT_EQ(dos_getenv("TAVELLO5"), nullptr);
  EXPECT_FALSE(bios_get_cursor(0).start & 0x20);   // the text cursor is shown
  EXPECT_EQ(mouse_present, 1);
  EXPECT_EQ(pointer_level, -1);
  EXPECT_GE(mouse_state().reset_calls, 1u);
  EXPECT_EQ(mouse_state().routine, nullptr);   // the driver no longer calls us
}

TEST_F(StartupTest, WithoutAMouseNothingIsHooked) {
  sim.config.mouse = false;
  run();
  EXPECT_EQ(mouse_present, 0);
  EXPECT_EQ(mouse_state().reset_calls, 0u);
}

// A current configuration: one menu, the given title.
std::string current_config(const std::string& title) {
  auto slot = [](const std::string& t, size_t n) { return t + std::string(n - t.size(), '\0'); };
  const std::string work = slot("~Work", 17) + slot("[ WORK ]", 26) + slot("WORK", 13) + slot("", 11) +
                           slot("cmenus", 9) + "w";
  return "TA50CNF" + work + "\x01\x03" + title + '\0' + "NONE" + '\0' + "\x4E\x6E" + std::string(84, '\x17') +
         work;
}

TEST_F(StartupTest, OnlyAnOldConfigurationRunsTheConverterAndReadsTheNewFile) {
  const std::string dir = sim.drive_dir('C') + "/tavello/";
  const std::string old = std::string("TA45CNF") + std::string(200, 'x');
  struct Case {
    const char* what;
    std::string old_file;
    const char* comspec;
    bool converter_writes;
    std::vector<const char*> shown;   // the boxes, in order
    const char* title;                // nullptr: the default menus
    bool notice;
  };
  const std::string no_path = DosErrorText(kErrPathNotFound);
  const std::string no_file = DosErrorText(kErrFileNotFound);
  const Case cases[] = {
      {"converted", old, "C:\\COMMAND.COM", true, {" Not a valid or current config file. "}, "Converted", false},
      {"the converter wrote nothing", old, "C:\\COMMAND.COM", false,
       {" Not a valid or current config file. "}, nullptr, true},
      {"the interpreter in a missing directory", old, "C:\\NOWHERE\\SHELL.EXE", false,
       {" Not a valid or current config file. ", no_path.c_str()}, nullptr, true},
      {"no interpreter anywhere", old, "C:\\TAVELLO\\SHELL.EXE", false,
       {" Not a valid or current config file. ", no_file.c_str()}, nullptr, true},
      {"a current file under the old name", current_config("Old name"), "C:\\COMMAND.COM", true, {}, "Old name",
       false},
  };
  // The command interpreter stands in for the converter: it notes how it
  // was started and writes the new file, or nothing.
  std::string tail, cwd;
  int runs = 0;
  bool writes = false;
  sim.program("C:\\COMMAND.COM", [&](const sim::SimChild& child) {
    ++runs;
    tail = child.tail;
    dos_getcwd(0, &cwd);
    if (writes) std::ofstream(dir + "TAVELLO5.CNF", std::ios::binary) << current_config("Converted");
    return 0;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((dir + "TAVELLO5.CNF").c_str());
    std::ofstream(dir + "TAVELLO4.CNF", std::ios::binary) << c.old_file;
    // PATH leads to no COMMAND.COM: only COMSPEC can name the interpreter.
    sim.config.environment = {std::string("COMSPEC=") + c.comspec, "PATH=C:\\TAVELLO"};
    runs = 0;
    writes = c.converter_writes;
    // A key for every box: the configuration's, the interpreter's, the
    // missing help file's, the notice; then no first entry ends the program.
    std::vector<std::string> screens;
    const size_t boxes = c.shown.size() + 1 + (c.notice ? 1 : 0);
    for (size_t i = 0; i < boxes; ++i) {
      sim.step([&] { screens.push_back(sim.screen()); });
      sim.keys(" ");
    }
    sim.keys("n");
    run();
    const std::string title = title_text, first_menu = menu_table[0].name;
    const bool notice = config_not_found;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      ASSERT_LT(i, screens.size());
      EXPECT_NE(screens[i].find(c.shown[i]), std::string::npos) << screens[i];
    }
    const bool converter_run = c.old_file == old && std::strcmp(c.comspec, "C:\\COMMAND.COM") == 0;
    EXPECT_EQ(runs, converter_run ? 1 : 0);
    if (converter_run) {
      EXPECT_EQ(tail, "/c CNFLIFT.EXE");
      EXPECT_EQ(cwd, "TAVELLO");
    }
    EXPECT_EQ(notice, c.notice);
    if (c.title) {
      EXPECT_EQ(title, c.title);
      EXPECT_EQ(first_menu, "~Work");
    } else {
      EXPECT_EQ(first_menu, "~Applications");
    }
  }
}

}  // namespace
}  // namespace tav
