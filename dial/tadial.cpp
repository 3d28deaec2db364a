// TADIAL.EXE on Linux: the phone dialer on the terminal adapter.
#include "dial/dialer.h"
#include "menu/settings/build_date.h"
#include "platform/host/program_main.h"

namespace {
const tav::host::ProgramInfo kInfo = {
    "tadial", "NUMBER",
    "Dials NUMBER through a modem on the serial port that TADIAL.CNF in the\n"
      "current directory names (the first run asks for it and writes the file).\n",
    1, false, tav::kBuildDate.year, tav::kBuildDate.month, tav::kBuildDate.day};
}  // namespace

int main(int argc, char** argv) { return tav::host::program_main(kInfo, tav::tadial_main, argc, argv); }
