// The menu program's entry, its start-up and its one way out.
#pragma once
#include <cstdint>

namespace tav {

int tavello5_main(int argc, char** argv);

// Never returns: restores what start-up changed and ends the program.
[[noreturn]] void exit_program();

extern int16_t home_drive;       // 0 = A
extern char home_dir[81];        // "C:\TAVELLO"
extern uint8_t start_attr;
extern bool config_not_found;

}  // namespace tav
