// TAVELLO5.EXE on Linux: the menu program on the terminal adapter.
#include "menu/shell/startup.h"
#include "platform/host/host_run.h"

int main(int argc, char** argv) { return tav::host::run_program(tav::tavello5_main, argc, argv); }
