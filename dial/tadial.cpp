// TADIAL.EXE on Linux: the phone dialer on the terminal adapter.
#include "dial/dialer.h"
#include "platform/host/host_run.h"

int main(int argc, char** argv) { return tav::host::run_program(tav::tadial_main, argc, argv); }
