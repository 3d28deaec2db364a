// The DOS view of host directories: 8.3 names, aliases, executables shown
// as programs, case-insensitive lookups, drives and current directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/dosfs.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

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

TEST_F(DosFsTest, HostNamesGetTheirDosNames) {
  const struct {
    const char* host;
    bool exe;
    const char* dos;
  } cases[] = {
      {"readme.txt", false, "README.TXT"},
      {"Makefile", false, "MAKEFILE"},
      {"longfilename.txt", false, "LONGFI~1.TXT"},
      {"longfilenameb.txt", false, "LONGFI~2.TXT"},
      {".bashrc", false, "BASHRC~1"},
      {"tavello5", true, "TAVELLO5.EXE"},
      {"run.bat", true, "RUN.BAT"},
      {"python3.11", true, "PYTHON~1.EXE"},
      {"a.b.c", false, "A_B~1.C"},
      {"my notes.text", false, "MY_NOT~1.TEX"},
      {"Foo", false, "FOO~2"},   // byte order: "FOO" sorts first
      {"FOO", false, "FOO~1"},
  };
  for (const auto& c : cases) touch(root + "/" + c.host, c.exe);
  for (const auto& c : cases) EXPECT_EQ(dos_name(c.host), c.dos) << c.host;
}

TEST_F(DosFsTest, AliasesStayForTheRunWhenNewNamesArrive) {
  touch(root + "/longfilename_b.txt");
  EXPECT_EQ(dos_name("longfilename_b.txt"), "LONGFI~1.TXT");
  touch(root + "/longfilename_a.txt");   // sorts first, but comes later
  EXPECT_EQ(dos_name("longfilename_a.txt"), "LONGFI~2.TXT");
  EXPECT_EQ(dos_name("longfilename_b.txt"), "LONGFI~1.TXT");
}

TEST_F(DosFsTest, LookupsIgnoreCaseAndGoThroughAliases) {
  touch(root + "/Program Files/setup");
  touch(root + "/tavello/Tavello5.cnf");
  std::string host;
  ASSERT_EQ(dosfs_dos_to_host("C:\\PROGRA~1\\SETUP", &host), 0);
  EXPECT_EQ(host, root + "/Program Files/setup");
  ASSERT_EQ(dosfs_dos_to_host("c:\\TaVeLlO\\tavello5.CNF", &host), 0);
  EXPECT_EQ(host, root + "/tavello/Tavello5.cnf");
  EXPECT_EQ(dosfs_dos_to_host("C:\\TAVELLO\\MISSING.OPT", &host), kErrFileNotFound);
  EXPECT_EQ(dosfs_dos_to_host("C:\\NODIR\\X.OPT", &host), kErrPathNotFound);
  EXPECT_EQ(dosfs_dos_to_host("Q:\\X", &host), kErrInvalidDrive);
  ASSERT_EQ(dosfs_dos_to_host("C:\\TAVELLO\\NEW.OPT", &host, true), 0);
  EXPECT_EQ(host, root + "/tavello/NEW.OPT");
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
  EXPECT_EQ(dos_chdir("..\\progra~1"), 0);
  ASSERT_EQ(dos_getcwd(3, &cwd), 0);
  EXPECT_EQ(cwd, "PROGRA~1");
  EXPECT_EQ(dos_chdir("C:\\NOWHERE"), kErrPathNotFound);
  EXPECT_EQ(dos_getcwd(5, &cwd), kErrInvalidDrive);
  EXPECT_EQ(dos_select_drive(4), 26);   // E: is not there: nothing changes
  EXPECT_EQ(dos_current_drive(), 2);
}

}  // namespace
}  // namespace tav
