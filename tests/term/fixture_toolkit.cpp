// Test fixture, not shipped: a menu bar of two command menus over a
// status line with the clock. The handler of "~Second" shows an error box;
// after the bar the fixture waits for a key and ends.
#include <cstdio>
#include <string>

#include "platform/host/host_run.h"
#include "platform/platform.h"
#include "toolkit/event.h"
#include "toolkit/menubar.h"
#include "toolkit/msgbox.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"

namespace {

const char* const kItems1[] = {"~Alpha", "~Beta", ""};
const char* const kItems2[] = {"~First", "~Second", ""};
const char* const kKeys[] = {"k1", "k2"};
int16_t sel1 = 1, sel2 = 1;
int ran = 0;

void handler1(int item) { ran = 10 + item; }
void handler2(int item) {
  ran = 20 + item;
  if (item == 1) tav::ErrorBox(" Handler ran ");
}
const tav::MenuHandler kHandlers1[] = {handler1, handler1};
const tav::MenuHandler kHandlers2[] = {handler2, handler2};

const tav::CommandMenu kBar[] = {
    {" ~One ", "one", kItems1, kKeys, kHandlers1, &sel1, "ab", 1, 1},
    {" ~Two ", "two", kItems2, kKeys, kHandlers2, &sel2, "fs", 1, 1},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},
};

// A click on the bar row picks the entry under the pointer.
int bar_click() {
  if (tav::mouse_y / 8 != 1) return tav::KEY_CLICK;
  const int col = tav::mouse_x / 8;
  if (col >= 1 && col < 16) return 0x1800 / 256 + 256;   // Alt-O
  if (col >= 16 && col < 31) return 0x1400 / 256 + 256;  // Alt-T
  return tav::KEY_CLICK;
}

int fixture_main(int, char**) {
  tav::toolkit_reset();
  tav::screen_base = tav::DetectAdapter() == tav::ADAPTER_MONO ? tav::kMonoVideoSeg : tav::kColorVideoSeg;
  tav::mouse_present = tav::MouseDriverPresent();
  tav::StartMouse();
  tav::bar_keys[0] = 280;   // Alt-O
  tav::bar_keys[1] = 276;   // Alt-T
  tav::bar_keys[2] = 0;
  tav::bar_click_hook = bar_click;
  tav::CursorOff();
  tav::PutTextAt(0, 24, std::string(80, ' ').c_str(), tav::clock_attr);
  tav::ShowDate();
  tav::PutTextAt(0, 10, "READY", 0x07);
  tav::ShowMouse();
  tav::RunMenuBar(kBar, 0);
  char done[16];
  std::snprintf(done, sizeof done, "DONE %d", ran);
  tav::PutTextAt(0, 12, done, 0x07);
  tav::WaitEvent();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tav::host::run_program(fixture_main, argc, argv); }
