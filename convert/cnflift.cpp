// CNFLIFT.EXE on Linux: the converter on the terminal adapter.
#include "convert/converter.h"
#include "menu/settings/build_date.h"
#include "platform/host/program_main.h"

namespace {
const tav::host::ProgramInfo kInfo = {
    "cnflift", "",
    "Converts TAVELLO4.CNF of releases 4.04 and 4.53 in the current directory into\n"
      "TAVELLO5.CNF, keeping the old file as TAVELLO4.BAK.\n",
    0, false, tav::kBuildDate.year, tav::kBuildDate.month, tav::kBuildDate.day};
}  // namespace

int main(int argc, char** argv) { return tav::host::program_main(kInfo, tav::cnflift_main, argc, argv); }
