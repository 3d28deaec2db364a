// The mouse driver (interrupt 33h): reset, the show counter, and the
// pointer reports the adapters deliver. Present only when the machine has
// a mouse; vector 33h then points at the driver's entry.
#pragma once
#include <cstdint>

namespace tav {

// AX = 0: resets the driver; returns the number of buttons, 0 without a
// driver. The pointer is hidden (show counter -1).
int mouse_reset();
// AX = 1 and 2.
void mouse_show();
void mouse_hide();
// The driver's show counter: 0 visible, below 0 hidden.
int mouse_show_counter();
// AX = 4: moves the pointer (pixels); a pointer that is fixed stays.
void mouse_set_position(int x, int y);
// AX = 3: where the pointer is (pixels) and the buttons held.
struct MousePosition {
  int x, y;
  uint16_t buttons;
};
MousePosition mouse_get_position();
// AX = 8: the pointer's vertical range in pixels.
void mouse_set_rows(int least, int greatest);
// AX = 0Ch: the routine the driver calls for the events in mask, with the
// condition bits, x and y (pixels) as AX, CX and DX.
using MouseEventRoutine = void (*)(uint16_t ax, uint16_t cx, uint16_t dx);
void mouse_set_event_routine(uint16_t mask, MouseEventRoutine routine);

// AX = 6: release information for a button (0 left, 1 right, 2 middle):
// the buttons held now, the releases of that button since the last call
// and where the last one happened. A program that polls this is waiting,
// so a call that finds the button still held gives the machine its idle.
struct MouseRelease {
  uint16_t buttons;
  uint16_t count;
  uint16_t x, y;
};
MouseRelease mouse_release_info(int button);

// From the adapters: the pointer at cell (col, row) with these buttons
// held (bit 0 left, bit 1 right, bit 2 middle).
void mouse_report(int col, int row, uint8_t buttons);
struct MouseState {
  int x = 0, y = 0;       // pixels: cell times 8
  uint8_t buttons = 0;
  uint32_t reports = 0;   // how many reports have come in
  int row_min = 0, row_max = 199;
  uint16_t event_mask = 0;
  MouseEventRoutine routine = nullptr;
  uint32_t show_calls = 0, hide_calls = 0, reset_calls = 0;
  uint16_t releases[3] = {0, 0, 0};
  uint16_t release_x[3] = {0, 0, 0}, release_y[3] = {0, 0, 0};
};
MouseState mouse_state();

// Where the driver's entry lies, for the vector.
constexpr uint16_t kMouseDriverSeg = 0xC800;
constexpr uint16_t kMouseDriverOff = 0x0010;

// With draw set the driver shows its pointer in video memory as a text
// mode driver does: the cell's attribute inverted while the show counter
// is 0. Terminals draw their own pointer, so the host leaves it off, and
// they own it: with fixed set, set position cannot move it.
void mouse_power_on(bool present, bool draw = false, bool fixed = false);

}  // namespace tav
