// Mouse driver state.
#include "platform/mouse.h"

#include <utility>

#include "platform/memory.h"

namespace tav {

namespace {

struct Driver {
  bool present = false;
  int show_counter = -1;
  MouseState state;
};
Driver drv;

}  // namespace

void mouse_power_on(bool present) {
  drv = Driver{};
  drv.present = present;
  if (present) {
    // A driver's entry starts with a jump; only a bare IRET or nothing at
    // the vector means that no driver is loaded.
    poke8(kMouseDriverSeg, kMouseDriverOff, 0xEB);
    poke8(kMouseDriverSeg, kMouseDriverOff + 1, 0x02);
    dos_set_vector(0x33, {kMouseDriverSeg, kMouseDriverOff});
  }
}

int mouse_reset() {
  if (!drv.present) return 0;
  ++drv.state.reset_calls;
  drv.show_counter = -1;
  drv.state.event_mask = 0;
  drv.state.routine = nullptr;
  drv.state.row_min = 0;
  drv.state.row_max = 199;
  drv.state.x = 320;
  drv.state.y = 100;
  return 2;
}

void mouse_show() {
  if (!drv.present) return;
  ++drv.state.show_calls;
  if (drv.show_counter < 0) ++drv.show_counter;
}

void mouse_hide() {
  if (!drv.present) return;
  ++drv.state.hide_calls;
  --drv.show_counter;
}

void mouse_set_position(int x, int y) {
  if (!drv.present) return;
  drv.state.x = x;
  drv.state.y = y;
}

void mouse_set_rows(int least, int greatest) {
  if (!drv.present) return;
  if (least > greatest) std::swap(least, greatest);
  drv.state.row_min = least;
  drv.state.row_max = greatest;
}

void mouse_set_event_routine(uint16_t mask, MouseEventRoutine routine) {
  if (!drv.present) return;
  drv.state.event_mask = mask;
  drv.state.routine = routine;
}

int mouse_show_counter() { return drv.show_counter; }

void mouse_report(int col, int row, uint8_t buttons) {
  if (!drv.present) return;
  drv.state.x = col * 8;
  drv.state.y = row * 8;
  drv.state.buttons = buttons;
  ++drv.state.reports;
}

MouseState mouse_state() { return drv.state; }

}  // namespace tav
