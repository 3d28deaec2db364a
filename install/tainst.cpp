// TAINST.EXE on Linux: the installer on the terminal adapter.
#include "install/installer.h"
#include "platform/host/host_run.h"

int main(int argc, char** argv) { return tav::host::run_program(tav::tainst_main, argc, argv); }
