// Running a program on Linux: the machine's configuration taken from the
// host (drives, environment, display) and the terminal adapter.
#pragma once
#include <string>
#include <vector>

#include "platform/machine.h"

namespace tav::host {

// C: is $HOME, Z: is /, and TAVELLO_DRIVES="A=/media/floppy;D=/srv/data"
// adds or overrides letters. Entries that do not parse are skipped.
std::vector<DriveMapping> drive_map(const char* home, const char* tavello_drives);

// The DOS environment from the host's (call after the drive map is in
// place): PATH in DOS form, TMP and TEMP from the user's temporary
// directory, COMSPEC as the DOS name of the user's shell unless set.
std::vector<std::string> dos_environment_from(const std::vector<std::string>& host_env);

// Runs entry with argument 0 the DOS form of the running binary; returns
// the program's exit code.
int run_program(ProgramEntry entry, int argc, char** argv);

}  // namespace tav::host
