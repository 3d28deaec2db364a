// TAINST.EXE on Linux: the installer on the terminal adapter.
#include "install/installer.h"
#include "menu/settings/build_date.h"
#include "platform/host/program_main.h"

namespace {
const tav::host::ProgramInfo kInfo = {
    "tainst", "",
    "The TAVELLO installer: copies every file of the current directory of the\n"
      "drive it asks for (the release directory) into a directory of yours,\n"
      "C:\\TAMENU\\ (~/TAMENU) unless you name another, and offers to start the menu\n"
      "program when you log in.\n",
    0, false, tav::kBuildDate.year, tav::kBuildDate.month, tav::kBuildDate.day};
}  // namespace

int main(int argc, char** argv) { return tav::host::program_main(kInfo, tav::tainst_main, argc, argv); }
