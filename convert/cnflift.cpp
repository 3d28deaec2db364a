// CNFLIFT.EXE on Linux: the converter on the terminal adapter.
#include "convert/converter.h"
#include "platform/host/host_run.h"

int main(int argc, char** argv) { return tav::host::run_program(tav::cnflift_main, argc, argv); }
