// The program's own directory always has a DOS path: deep down or outside
// every drive it gets a drive letter of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/host/host_run.h"

namespace tav::host {
namespace {

class OwnDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavowndrive-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    home = base + "/home";
    mkdir(home.c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf " + base).c_str()); }
  std::string make_dir(const std::string& path) {
    for (size_t pos = 1; pos <= path.size(); ++pos)
      if (pos == path.size() || path[pos] == '/') mkdir(path.substr(0, pos).c_str(), 0755);
    std::ofstream(path + "/TAVELLO5.CNF") << "x";
    return path;
  }
  std::string base, home;
};

TEST_F(OwnDrive, OnlyADirectoryTooDeepOrOutsideEveryDriveGetsOne) {
  std::string deep = home;
  for (int i = 0; i < 8; ++i) deep += "/level" + std::to_string(i) + "xx";   // 9 characters a level in DOS
  const struct {
    const char* what;
    std::string dir;
    std::string drives;   // TAVELLO_DRIVES
    std::string dos;      // the directory's DOS path afterwards
    bool always = false;  // the per-user directory
  } cases[] = {
      {"in the home drive", make_dir(home + "/menu"), "", "C:\\MENU"},
      {"too deep for DOS", make_dir(deep), "", "D:\\"},
      {"outside every drive", make_dir(base + "/elsewhere"), "Z=/nonexistent", "D:\\"},
      {"D: taken", make_dir(base + "/elsewhere2"), "Z=/nonexistent;D=" + home, "E:\\"},
      {"the per-user directory, whose path would be an alias", make_dir(home + "/.config/tavello"), "", "D:\\", true},
  };
  for (const auto& c : cases) {
    std::vector<DriveMapping> drives = drive_map(home.c_str(), c.drives.c_str());
    const size_t before = drives.size();
    EXPECT_EQ(own_drive(&drives, c.dir, c.always), c.dos.size() == 3) << c.what;
    EXPECT_EQ(drives.size(), before + (c.dos.size() == 3 ? 1 : 0)) << c.what;
    EXPECT_EQ(dosfs_host_to_dos(c.dir), c.dos) << c.what;
    std::string host;
    ASSERT_EQ(dosfs_dos_to_host(c.dos + (c.dos.size() == 3 ? "" : "\\") + "TAVELLO5.CNF", &host), 0) << c.what;
    EXPECT_EQ(host, c.dir + "/TAVELLO5.CNF") << c.what;
  }
}

}  // namespace
}  // namespace tav::host
