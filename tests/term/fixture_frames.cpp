// Test fixture, not shipped: draws the five frame styles, hot-letter text
// and every foreground/background pair through the toolkit, then waits for
// a key and ends. The terminal tests read its screen through libvterm.
#include "platform/host/host_run.h"
#include "platform/platform.h"
#include "toolkit/screen.h"

namespace {

int fixture_main(int, char**) {
  tav::screen_reset();
  tav::screen_base = tav::DetectAdapter() == tav::ADAPTER_MONO ? tav::kMonoVideoSeg : tav::kColorVideoSeg;
  tav::CursorOff();
  tav::CenterTopLine(0x4E, "FRAMES");
  for (int style = 0; style < 5; ++style)
    tav::DrawFrame(1 + style * 12, 2, 10 + style * 12, 5, 0x1E, style, 1);
  const tav::ColorSet cs = {0x70, 0x70, 0x70, 0x70, 0x74, 0x70, 0x70};
  tav::DrawHotText(2, 7, " ~Cancel - ~E~S~C ", cs);
  // Row 9 + bg, column fg * 2: a letter per pair.
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      tav::PutCellAt(fg * 2, 9 + bg, static_cast<uint8_t>('A' + fg), static_cast<uint16_t>(bg << 4 | fg));
  tav::PutTextAt(0, 24, "READY", 0x07);
  tav::bios_read_key();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tav::host::run_program(fixture_main, argc, argv); }
