// Mouse driver state.
#include "platform/mouse.h"

#include <algorithm>
#include <utility>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video.h"

namespace tav {

namespace {

struct Driver {
  bool present = false;
  bool draw = false;
  bool fixed = false;
  int show_counter = -1;
  MouseState state;
  bool drawn = false;        // the pointer's cell is inverted now
  int drawn_offset = 0;      // its byte offset in video memory
};
Driver drv;

// The pointer inverts foreground and background of its cell.
void erase_pointer() {
  if (!drv.drawn) return;
  uint8_t* cells = video_cells();
  cells[drv.drawn_offset + 1] ^= 0x77;
  drv.drawn = false;
}

void draw_pointer() {
  if (!drv.draw || drv.show_counter != 0) return;
  const int col = std::clamp(drv.state.x / 8, 0, kScreenCols - 1);
  const int row = std::clamp(drv.state.y / 8, 0, kScreenRows - 1);
  drv.drawn_offset = (row * kScreenCols + col) * 2;
  video_cells()[drv.drawn_offset + 1] ^= 0x77;
  drv.drawn = true;
}

}  // namespace

void mouse_power_on(bool present, bool draw, bool fixed) {
  drv = Driver{};
  drv.present = present;
  drv.draw = draw;
  drv.fixed = fixed;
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
  erase_pointer();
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
  if (drv.show_counter < 0 && ++drv.show_counter == 0) draw_pointer();
}

void mouse_hide() {
  if (!drv.present) return;
  ++drv.state.hide_calls;
  erase_pointer();
  --drv.show_counter;
}

void mouse_set_position(int x, int y) {
  if (!drv.present || drv.fixed) return;
  erase_pointer();
  drv.state.x = std::clamp(x, 0, kScreenCols * 8 - 1);
  drv.state.y = std::clamp(y, drv.state.row_min, drv.state.row_max);
  draw_pointer();
}

MousePosition mouse_get_position() {
  if (!drv.present) return {0, 0, 0};
  return {drv.state.x, drv.state.y, drv.state.buttons};
}

MouseRelease mouse_release_info(int button) {
  MouseRelease r{};
  if (!drv.present || button < 0 || button > 2) return r;
  machine_adapter().pump(false);
  if (drv.state.buttons & (1 << button) && drv.state.releases[button] == 0) machine_adapter().pump(true);
  r.buttons = drv.state.buttons;
  r.count = drv.state.releases[button];
  r.x = drv.state.release_x[button];
  r.y = drv.state.release_y[button];
  drv.state.releases[button] = 0;
  return r;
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
  erase_pointer();
  drv.state.x = x;
  drv.state.y = y;
  for (int b = 0; b < 3; ++b)
    if (released & (1 << b)) {
      ++drv.state.releases[b];
      drv.state.release_x[b] = static_cast<uint16_t>(x);
      drv.state.release_y[b] = static_cast<uint16_t>(y);
    }
  drv.state.buttons = buttons;
  ++drv.state.reports;
  draw_pointer();
  if (drv.state.routine && (bits & drv.state.event_mask))
    drv.state.routine(bits, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

MouseState mouse_state() { return drv.state; }

}  // namespace tav
