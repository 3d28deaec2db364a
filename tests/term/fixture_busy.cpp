// Test fixture, not shipped: a program that draws a line and then works
// without waiting for input, through one kind of service named by its
// argument (write, read, find, teletype, clock, port), until a file named
// STOP appears; then it shows DONE and ends on a key.
#include <cstdint>
#include <cstring>

#include "platform/host/host_run.h"
#include "platform/platform.h"

namespace {

void show(int row, const char* text) {
  for (int i = 0; text[i] && i < 80; ++i) {
    tav::poke8(tav::kColorVideoSeg, static_cast<uint16_t>((row * 80 + i) * 2), static_cast<uint8_t>(text[i]));
    tav::poke8(tav::kColorVideoSeg, static_cast<uint16_t>((row * 80 + i) * 2 + 1), 0x1F);
  }
}

bool stopped() {
  uint16_t attrs = 0;
  return tav::dos_get_attr("STOP", &attrs) == 0;
}

int fixture_main(int argc, char** argv) {
  const char* kind = argc > 1 ? argv[1] : "";
  show(0, "WORKING");
  static uint8_t buffer[512];
  int handle = -1;
  if (tav::dos_create("WORK.TMP", 0, &handle) != 0) return 2;
  tav::Dta dta;
  uint32_t at = 0;
  uint16_t n = 0;
  while (!stopped()) {
    if (std::strcmp(kind, "write") == 0) {
      tav::dos_seek(handle, 0, tav::kSeekSet, &at);
      tav::dos_write(handle, buffer, sizeof buffer, &n);
    } else if (std::strcmp(kind, "read") == 0) {
      tav::dos_seek(handle, 0, tav::kSeekSet, &at);
      tav::dos_read(handle, buffer, sizeof buffer, &n);
    } else if (std::strcmp(kind, "find") == 0) {
      for (int r = tav::dos_find_first("*.*", 0, &dta); r == 0; r = tav::dos_find_next(&dta)) {
      }
    } else if (std::strcmp(kind, "teletype") == 0) {
      tav::bios_set_cursor_pos(0, 2, 0);
      tav::bios_teletype('.');
    } else if (std::strcmp(kind, "clock") == 0) {
      tav::monotonic_ms();
    } else if (std::strcmp(kind, "port") == 0) {
      tav::port_in8(0x3DA);
    } else {
      return 2;
    }
  }
  tav::dos_close(handle);
  show(1, "DONE");
  tav::bios_read_key();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tav::host::run_program(fixture_main, argc, argv); }
