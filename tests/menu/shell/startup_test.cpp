// Start-up of the menu program on the test machine: the refusal inside its
// own DOS prompt, the DOS version check, its own directory made current,
// the display and the mouse found, and exit_program putting things back.
#include "menu/shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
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

}  // namespace
}  // namespace tav
