// DOS services the installer leans on: a program file made by a DOS
// program stays a host program, truename, the registers and driver
// headers of a critical error, and Ctrl-C and Ctrl-Break on vector 23h.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

bool host_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

mode_t host_mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t current_umask() {
  const mode_t m = umask(0);
  umask(m);
  return m;
}

TEST(ProgramFiles, ANewProgramIsMadeAsTheHostWouldHaveIt) {
  struct Case {
    const char* dos_name;
    const char* in_the_way;   // a host file there before, or empty
    const char* host_name;    // what is made
    bool executable;
  };
  const Case cases[] = {
      {"TAVELLO5.EXE", "", "tavello5", true},
      {"TOOL.COM", "", "TOOL.COM", true},
      {"SETUP.BAT", "", "SETUP.BAT", false},
      {"NOTES.TXT", "", "NOTES.TXT", false},
      // The host name is a data file already: the DOS name stays.
      {"DATA.EXE", "data", "DATA.EXE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_name);
    sim::SimMachine sim;
    sim.power_on();
    const std::string dir = sim.drive_dir('C');
    if (*c.in_the_way) std::ofstream(dir + "/" + c.in_the_way) << "x";
    int h = -1;
    ASSERT_EQ(dos_create((std::string("C:\\") + c.dos_name).c_str(), 0, &h), 0);
    uint16_t n = 0;
    dos_write(h, "MZ", 2, &n);
    dos_close(h);
    ASSERT_TRUE(host_exists(dir + "/" + c.host_name));
    const mode_t want = (c.executable ? 0777 : 0666) & ~current_umask();
    EXPECT_EQ(host_mode(dir + "/" + c.host_name), want);
    // The DOS name finds what was made, and making it again empties the
    // same file instead of making a second one.
    ASSERT_EQ(dos_create((std::string("C:\\") + c.dos_name).c_str(), 0, &h), 0);
    dos_close(h);
    struct stat st;
    stat((dir + "/" + c.host_name).c_str(), &st);
    EXPECT_EQ(st.st_size, 0);
    Dta dta{};
    ASSERT_EQ(dos_find_first((std::string("C:\\") + c.dos_name).c_str(), 0, &dta), 0);
    EXPECT_STREQ(dta.name, c.dos_name);
  }
}

TEST(Truename, OneDirectoryByTwoDrivesHasOneName) {
  sim::SimMachine sim;
  const std::string c = sim.drive_dir('C');
  mkdir((c + "/TAMENU").c_str(), 0755);
  std::ofstream(c + "/TAMENU/A.TXT") << "a";
  sim.config.drives.push_back({'D', c + "/TAMENU"});
  sim.power_on();
  std::string a, b, fresh;
  ASSERT_EQ(dos_truename("C:\\TAMENU\\A.TXT", &a), 0);
  ASSERT_EQ(dos_truename("d:\\a.txt", &b), 0);
  EXPECT_EQ(a, "D:\\A.TXT");   // the most specific drive
  EXPECT_EQ(a, b);
  ASSERT_EQ(dos_truename("C:\\TAMENU\\NEW.TXT", &fresh), 0);
  EXPECT_EQ(fresh, "D:\\NEW.TXT");
  EXPECT_EQ(dos_truename("C:\\NOWHERE\\NEW.TXT", &fresh), kErrPathNotFound);
}

TEST(CriticalRegisters, DosHandsTheDriveCodeAndDriver) {
  sim::SimMachine sim;
  sim.power_on();
  struct Case {
    CriticalDevice device;
    bool bad_fat;
    uint16_t ah_bit7;
    bool character;
    const char* name;
  };
  const Case cases[] = {
      {CriticalDevice::Disk, false, 0, false, nullptr},
      {CriticalDevice::Disk, true, 0x8000, false, nullptr},
      {CriticalDevice::Prn, false, 0x8000, true, "PRN     "},
      {CriticalDevice::Con, false, 0x8000, true, "CON     "},
      {CriticalDevice::Aux, false, 0x8000, true, "AUX     "},
  };
  for (const Case& c : cases) {
    CriticalError e;
    e.drive = 1;
    e.kind = CriticalKind::NotReady;
    e.write = true;
    e.device = c.device;
    e.bad_fat = c.bad_fat;
    const CriticalRegisters r = critical_registers(e);
    EXPECT_EQ(r.ax & 0x8000, c.ah_bit7);
    EXPECT_EQ(r.ax & 0xFF, 1);
    EXPECT_EQ(r.ax >> 8 & 1, 1) << "a write";
    EXPECT_EQ(r.di, 2);
    EXPECT_EQ((peek16(r.bp, static_cast<uint16_t>(r.si + 4)) & 0x8000) != 0, c.character);
    if (c.name) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(far_ptr(r.bp, r.si + 10)), 8), c.name);
    }
  }
}

// A line typed at the console through DOS's cooked input.
std::string read_line() {
  char buf[64];
  uint16_t got = 0;
  EXPECT_EQ(dos_read(kStdIn, buf, sizeof buf, &got), 0);
  return std::string(buf, got);
}

int g_breaks = 0;

TEST(CtrlBreak, WithoutAHandlerDosEndsTheProgram) {
  sim::SimMachine sim;
  sim.keys("ab").key(3).keys("cd\r");
  const RunResult r = sim.run([] { read_line(); });
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(sim.console_output(), "ab^C\r\n");
}

TEST(CtrlBreak, AHandlerThatGoesOnKeepsTheProgramRunning) {
  sim::SimMachine sim;
  g_breaks = 0;
  sim.keys("ab").key(3).keys("cd").step([] { bios_ctrl_break(); }).keys("ef\r");
  std::string line;
  const RunResult r = sim.run([&] {
    dos_set_break_handler([] {
      ++g_breaks;
      return true;
    });
    line = read_line();
    // Put back, DOS's own ending is in effect again.
    dos_set_break_handler(nullptr);
    EXPECT_EQ(dos_get_break_handler(), nullptr);
  });
  EXPECT_EQ(r.type, 0);
  EXPECT_EQ(g_breaks, 2);
  EXPECT_EQ(line, "ef\r\n") << "each break threw the line typed so far away";
}

}  // namespace
}  // namespace tav
