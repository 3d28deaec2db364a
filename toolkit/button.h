// Push buttons: a one-line label with hot letters and a drop shadow,
// written straight into the screen. A click shows it pressed until the
// mouse button is released, then runs its action.
#pragma once
#include <cstdint>

#include "toolkit/colorset.h"

namespace tav {

using ButtonAction = void (*)();

struct Button {
  int16_t column, row;     // screen cell of the label's first character, raised
  const char* label;       // with '~' marks; not owned
  int16_t width;           // characters shown
  const ColorSet* colors;  // button and button_accent for the label, text behind it
  ButtonAction action;
};

constexpr int BUTTON_RAISED = 328;
constexpr int BUTTON_PRESSED = 336;
constexpr int BUTTON_ERASED = 27;

void DrawButton(const Button* b, int state);
// 1 when the last mouse event lies on the label; the button is then pressed.
int ButtonHit(const Button* b);

}  // namespace tav
