// A directory with both TAVELLO5.CNF and tavello5.cnf: the menu program
// reads the first in byte order and says which.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "menu/shell/startup.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

TEST(SameNameConfig, TheUserIsToldWhichFileIsUsed) {
  sim::SimMachine sim;
  const std::string dir = sim.drive_dir('C') + "/tavello";
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/TAVELLO5.CNF") << "not a configuration";
  std::ofstream(dir + "/tavello5.cnf") << "not one either";
  // The loader's own complaint about the file comes first; the notice
  // follows once it has gone.
  bool told = false;
  for (int i = 0; i < 200; ++i)
    sim.step([&] {
      const std::string s = sim.screen();
      // In a box of its own, not written out as a line.
      told = told || (s.find(" TAVELLO5.CNF and tavello5.cnf: using TAVELLO5.CNF ") != std::string::npos &&
                      s.find(" OH-OH ERROR! ") != std::string::npos);
    });
  sim.run(tavello5_main, {"C:\\TAVELLO\\TAVELLO5.EXE"});
  EXPECT_TRUE(told);
}

}  // namespace
}  // namespace tav
