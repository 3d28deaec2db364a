// Mouse driver state.
#include "platform/mouse.h"

#include <algorithm>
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
  const int x = col * 8;
  const int y = std::clamp(row * 8, drv.state.row_min, drv.state.row_max);
  // Condition bits as the driver hands them to the event routine: moved,
  // then pressed and released for left, right and middle.
  uint16_t bits = 0;
  if (x != drv.state.x || y != drv.state.y) bits |= 0x01;
  const uint8_t pressed = static_cast<uint8_t>(buttons & ~drv.state.buttons);
  const uint8_t released = static_cast<uint8_t>(drv.state.buttons & ~buttons);
  if (pressed & 1) bits |= 0x02;
  if (released & 1) bits |= 0x04;
  if (pressed & 2) bits |= 0x08;
  if (released & 2) bits |= 0x10;
  if (pressed & 4) bits |= 0x20;
  if (released & 4) bits |= 0x40;
  drv.state.x = x;
  drv.state.y = y;
  drv.state.buttons = buttons;
  ++drv.state.reports;
  if (drv.state.routine && (bits & drv.state.event_mask))
    drv.state.routine(bits, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

MouseState mouse_state() { return drv.state; }

}  // namespace tav
