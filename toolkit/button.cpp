// Buttons drawn with direct cell writes.
#include "toolkit/button.h"

#include "platform/platform.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"

namespace tav {

namespace {

uint8_t shadow_attr(const ColorSet& cs) { return static_cast<uint8_t>((cs.text & 0xF0) | 0x08); }

// Writes the label from col; returns the characters written.
int put_label(const Button* b, int col) {
  const ColorSet& cs = *b->colors;
  int n = 0;
  for (const char* p = b->label; *p; ++p) {
    if (*p == '~') {
      if (!p[1]) break;
      PutCellAt(col + n++, b->row, static_cast<uint8_t>(*++p), cs.button_accent);
    } else {
      PutCellAt(col + n++, b->row, static_cast<uint8_t>(*p), cs.button);
    }
  }
  return n;
}

void draw_raised(const Button* b) {
  const int n = put_label(b, b->column);
  const uint8_t sh = shadow_attr(*b->colors);
  PutCellAt(b->column + n, b->row, 0xDC, sh);
  for (int i = 1; i <= n; ++i) PutCellAt(b->column + i, b->row + 1, 0xDF, sh);
}

}  // namespace

void DrawButton(const Button* b, int state) {
  HideMouse();
  const ColorSet& cs = *b->colors;
  switch (state) {
    case BUTTON_ERASED:
      for (int i = 0; i <= b->width; ++i) {
        PutCellAt(b->column + i, b->row, ' ', cs.text);
        PutCellAt(b->column + i, b->row + 1, ' ', cs.text);
      }
      break;
    case BUTTON_RAISED:
      draw_raised(b);
      break;
    case BUTTON_PRESSED: {
      const int n = put_label(b, b->column + 1);
      PutCellAt(b->column, b->row, ' ', cs.text);
      const uint8_t sh = shadow_attr(cs);
      for (int i = 1; i <= n; ++i) PutCellAt(b->column + i, b->row + 1, ' ', sh);
      while (mouse_release_info(0).buttons & 1) {
      }
      draw_raised(b);
      ShowMouse();
      if (b->action) b->action();
      return;
    }
    default:
      break;
  }
  ShowMouse();
}

int ButtonHit(const Button* b) {
  const int col = mouse_x / 8, row = mouse_y / 8;
  if (row != b->row || col < b->column || col > b->column + b->width - 1) return 0;
  DrawButton(b, BUTTON_PRESSED);
  return 1;
}

}  // namespace tav
