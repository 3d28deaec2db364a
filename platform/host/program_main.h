// The command line of a program on Linux, before the machine starts:
// GNU --help and --version, answered without a terminal, a usage line for
// what is missing or unknown; the rest goes to the program as DOS gives
// it.
#pragma once
#include "platform/machine.h"

namespace tav::host {

struct ProgramInfo {
  const char* name;        // the host name: "tadial"
  const char* operands;    // the synopsis after the options: "NUMBER", or ""
  const char* about;       // what --help says the program does, lines ending in \n
  int needs_operands;      // fewer operands: the usage on stderr, exit 1
  bool keeps_own_files;    // run_program's own-directory decision applies
  int built_year, built_month, built_day;   // the build's date, for --version
};

// --help: the usage on stdout, 0. --version: "NAME (TAVELLO) 5.01" with the
// build date, 0. Another option: the usage on stderr, 2. Options end at the
// first operand or at "--", which is not passed on; otherwise the program
// gets its arguments as they were. Then run_program.
int program_main(const ProgramInfo& info, ProgramEntry entry, int argc, char** argv);

}  // namespace tav::host
