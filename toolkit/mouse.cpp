// Mouse driver calls and the default translation of mouse events.
#include "toolkit/mouse.h"

#include "platform/platform.h"
#include "toolkit/button.h"
#include "toolkit/screen.h"

namespace tav {

volatile uint16_t mouse_event = 0;
volatile uint16_t mouse_mask = 0;
volatile uint16_t mouse_x = 0;
volatile uint16_t mouse_y = 0;
MouseHook mouse_hook = nullptr;
const Button* hot_button = nullptr;
int64_t last_activity = 0;

namespace {
constexpr uint16_t kEventMask = 0x0B;   // moved, left pressed, right pressed
constexpr uint8_t kIret = 0xCF;
}  // namespace

void mouse_unit_reset() {
  mouse_event = 0;
  mouse_mask = 0;
  mouse_x = 0;
  mouse_y = 0;
  mouse_hook = nullptr;
  hot_button = nullptr;
  last_activity = 0;
}

int MouseDriverPresent() {
  const FarAddr v = dos_get_vector(0x33);
  if (v.off == 0) return 0;
  const uint8_t first = peek8(v.seg, v.off);
  return first == 0x00 || first == kIret ? 0 : 1;
}

void MouseRoutine(uint16_t ax, uint16_t cx, uint16_t dx) {
  mouse_mask = ax;
  mouse_event = 1;
  mouse_x = cx;
  mouse_y = dx;
}

void StartMouse() {
  if (!mouse_present) {
    mouse_hook = nullptr;
    return;
  }
  mouse_set_event_routine(kEventMask, MouseRoutine);
  mouse_hook = DefaultMouseHook;
  SetMouseRows(8, 144);
}

void ResetMouse() {
  mouse_reset();
  pointer_level = -1;
}

void SetMousePos(int x, int y) { mouse_set_position(x, y); }

void SetMouseRows(int least, int greatest) { mouse_set_rows(least, greatest); }

int DefaultMouseHook() {
  if (mouse_mask & 0x01) return 0;
  if (mouse_mask & 0x08) return 27;
  if (!(mouse_mask & 0x02)) return KEY_CLICK;
  if (mouse_y == 8 && mouse_x / 8 > 65) return 315;
  if (hot_button && ButtonHit(hot_button)) return 0;
  return KEY_CLICK;
}

}  // namespace tav
