// The console text layer: a text window on the screen, a cursor relative to
// it, a current attribute, writing, clearing, saving and restoring screen
// rectangles, and the cursor's shape. Writes go straight to video memory.
#pragma once
#include <cstdint>

namespace tav {

struct ConsoleState {
  uint8_t win_left, win_top, win_right, win_bottom;  // screen rectangle, from 1
  uint8_t attr;                                       // current attribute
  uint8_t normal_attr;                                // the attribute found at start
  uint8_t cur_x, cur_y;                               // window position, from 1
};

// Screen rectangle from 1, corners inclusive; one not on the screen is ignored.
void con_window(int left, int top, int right, int bottom);
// Window position; one outside the window is ignored.
void con_gotoxy(int x, int y);
int con_wherex();
int con_wherey();
void con_textattr(uint8_t attr);
// Writes at the cursor in the current attribute, wrapping at the window's
// right edge and scrolling the window at its bottom. CR, LF, BS and BEL
// act as controls.
void con_putch(uint8_t ch);
void con_puts(const char* s);
// Blanks the window in the current attribute; the cursor goes to 1, 1.
void con_clrscr();
// Blanks from the cursor to the window's right edge.
void con_clreol();
// Copies the cells of a screen rectangle into buf (2 x width x height bytes)
// and back. A rectangle not wholly on the screen is refused: false, nothing copied.
bool con_gettext(int left, int top, int right, int bottom, void* buf);
bool con_puttext(int left, int top, int right, int bottom, const void* buf);
ConsoleState con_state();

enum class CursorType : uint8_t { Off, Solid, Normal };
void con_cursor(CursorType type);

// Called at power-on: the full screen, the attribute under the cursor.
void con_reset();

}  // namespace tav
