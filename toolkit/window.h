// Windows: a rectangle with an optional frame, a centred title, a shadow
// and a colour set. Opening saves the screen under it and the console's
// state; closing puts both back. An opened window has the focus on its
// first inner cell until its owner puts it on something in it; closing gives
// back the focus it found. Records live in the program's DOS memory.
#pragma once
#include <cstdint>

#include "platform/console.h"
#include "toolkit/colorset.h"

namespace tav {

struct Window {
  int16_t left, top, right, bottom;   // screen rectangle, frame included
  int16_t shadow;
  int16_t effect;                     // 0 at once, 1 and 2 growing frames
  const char* title;                  // not owned
  int16_t frame_style;
  const ColorSet* colors;             // not owned
  uint8_t* saved;                     // the saved area; none while closed
  ConsoleState saved_console;
  uint16_t saved_focus;               // the focus before it opened
};

Window* NewWindow(int left, int top, int right, int bottom);
// The far memory that NewWindow and OpenWindow take for this rectangle:
// what a caller keeps free so that a window can still be opened.
uint32_t WindowBytes(int left, int top, int right, int bottom);
void SetWindowColors(Window* w, const ColorSet* colors);
void SetWindowStyle(Window* w, int frame_style, const char* title, int shadow, int effect);
int OpenWindow(Window* w);
void CloseWindow(Window* w);
// Closes the window if open, frees the record; returns none for the
// caller to store back.
Window* DeleteWindow(Window* w);
// A frameless window over the whole screen in colors, opened: what runs
// under it leaves the screen below untouched. None when it cannot be had.
Window* OpenScreenCover(const ColorSet* colors);
void DrawShadow(const Window* w);
// What a shadow makes of an attribute: its foreground's low three bits
// when it is above 8 with a foreground, else black.
uint8_t ShadowAttr(uint8_t attr);

}  // namespace tav
