// The toolkit's side of the mouse: the driver test, starting and resetting
// the driver, the routine the driver calls at interrupt time, the hook that
// turns a mouse event into a key code, and the time of the last input.
#pragma once
#include <cstdint>

namespace tav {

constexpr int KEY_CLICK = 514;

// Written by MouseRoutine, read by the event wait.
extern volatile uint16_t mouse_event;
extern volatile uint16_t mouse_mask;
extern volatile uint16_t mouse_x;
extern volatile uint16_t mouse_y;

using MouseHook = int (*)();
extern MouseHook mouse_hook;

struct Button;
// A button the default hook presses when it is clicked, or none.
extern const Button* hot_button;

// The moment of the last key or mouse event, on the steady timer
// (monotonic_ms), so neither a clock set back or forward nor the date
// moves the blanker's idle time.
extern int64_t last_activity;

int MouseDriverPresent();
void StartMouse();
void ResetMouse();
void SetMousePos(int x, int y);
void SetMouseRows(int least, int greatest);
void MouseRoutine(uint16_t ax, uint16_t cx, uint16_t dx);
int DefaultMouseHook();

void mouse_unit_reset();

}  // namespace tav
