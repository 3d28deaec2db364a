// TAVELLO5.EXE on Linux: the menu program on the terminal adapter.
#include "menu/shell/startup.h"
#include "menu/settings/build_date.h"
#include "platform/host/program_main.h"

namespace {
const tav::host::ProgramInfo kInfo = {
    "tavello5", "",
    "The TAVELLO menu program: up to 16 menus of 26 programs each, started by\n"
      "their letters. It keeps its configuration and menus in its own directory:\n"
      "beside the program, or ~/.config/tavello for the copy installed for every user.\n",
    0, true, tav::kBuildDate.year, tav::kBuildDate.month, tav::kBuildDate.day};
}  // namespace

int main(int argc, char** argv) { return tav::host::program_main(kInfo, tav::tavello5_main, argc, argv); }
