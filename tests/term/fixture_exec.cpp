// Test fixture, not shipped: a screen of its own, then the command
// interpreter through DOS EXEC - "/C exit 3", an empty tail for a shell
// the person types into, two that end by signals - with function 4Dh's word shown
// after each. With an argument, that tail runs (or "-": a file is waited for)
// before anything is drawn.
// The terminal tests read the screens through libvterm.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos_memory.h"
#include "platform/host/host_run.h"
#include "platform/platform.h"

namespace {

void show(int row, const char* text) {
  for (int i = 0; text[i] && i < 80; ++i) {
    tav::poke8(tav::kColorVideoSeg, static_cast<uint16_t>((row * 80 + i) * 2), static_cast<uint8_t>(text[i]));
    tav::poke8(tav::kColorVideoSeg, static_cast<uint16_t>((row * 80 + i) * 2 + 1), 0x1F);
  }
}

void run_interpreter(uint16_t work, const std::string& tail, int row) {
  uint8_t* t = tav::far_ptr(work, 0x20);
  t[0] = static_cast<uint8_t>(tail.size());
  std::memcpy(t + 1, tail.data(), tail.size());
  t[1 + tail.size()] = '\r';
  tav::exec_block_set(reinterpret_cast<tav::ExecBlock*>(tav::far_ptr(work, 0)), 0, {work, 0x20}, {0, 0}, {0, 0});
  const char* comspec = tav::dos_getenv("COMSPEC");
  const int err = tav::dos_exec(comspec ? comspec : "", {work, 0});
  char line[80];
  if (err)
    std::snprintf(line, sizeof line, "EXEC ERROR %d", err);
  else
    std::snprintf(line, sizeof line, "RESULT %04X", tav::dos_get_return_code());
  show(row, line);
}

int fixture_main(int argc, char** argv) {
  uint16_t work = 0, largest = 0;
  if (tav::dos_alloc(0x10, &work, &largest) != 0) return 1;
  if (argc > 1) {
    // Before its first screen, a program starts another, or ("-") waits
    // for a file named DRAW.
    uint16_t attrs = 0;
    if (std::strcmp(argv[1], "-") != 0)
      run_interpreter(work, std::string(" ") + argv[1], 0);
    else
      while (tav::dos_get_attr("DRAW", &attrs) != 0) tav::dos_idle();
    show(1, "FIRST SCREEN");
    tav::bios_read_key();
    return 0;
  }
  show(0, "EXEC FIXTURE - any key runs /C exit 3");
  tav::bios_read_key();
  run_interpreter(work, " /C exit 3", 1);
  // A file of the menu program's, open as the child runs.
  int handle = -1;
  tav::dos_create("EXECFIX.TMP", 0, &handle);
  show(2, "any key runs the shell");
  tav::bios_read_key();
  run_interpreter(work, "", 3);
  // Ends by signals: Ctrl-C's, and another.
  run_interpreter(work, " /c kill -INT $$", 4);
  run_interpreter(work, " /c kill -TERM $$", 5);
  show(6, "any key ends");
  tav::bios_read_key();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tav::host::run_program(fixture_main, argc, argv); }
