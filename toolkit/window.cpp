// Windows over the console layer. The toolkit keeps no list of them: each
// restores what it covered, so overlapping ones close in reverse order.
#include "toolkit/window.h"

#include <algorithm>
#include <cstring>

#include "platform/far_heap.h"
#include "platform/platform.h"
#include "toolkit/msgbox.h"
#include "toolkit/screen.h"

namespace tav {

namespace {

// The saved area: the rectangle, or with a shadow two more columns and one
// more row plus a spare of each, cut at the screen's edge.
struct Area {
  int left, top, right, bottom;
};

Area saved_area(const Window* w) {
  if (!w->shadow) return {w->left, w->top, w->right, w->bottom};
  return {w->left, w->top, std::min(w->right + 3, 80), std::min(w->bottom + 2, 25)};
}

size_t saved_bytes(const Window* w) {
  return static_cast<size_t>(w->right - w->left + 4) * static_cast<size_t>(w->bottom - w->top + 3) * 2;
}

void grow_effect1(const Window* w, uint8_t border) {
  const int h = w->bottom - w->top, wd = w->right - w->left;
  int step = wd / h;
  if (step <= 0) step = 1;
  const int cx = w->left + wd / 2, cy = w->top + h / 2;
  for (int i = 1; i <= h / 2 - 1 && i <= wd / 2 - 1; ++i)
    DrawFrame(cx - i * step, cy - i, cx + i * step, cy + i, border, FRAME_DOUBLE, 1);
}

void grow_effect2(const Window* w, uint8_t border) {
  const int dx = static_cast<int8_t>(w->right - w->left);
  const int dy = static_cast<int8_t>(w->bottom - w->top);
  const int cx = w->left + dx / 2, cy = w->top + dy / 2;
  for (int i = 1; i <= dy / 2 - 1 || i <= dx / 2 - 1; ++i)
    DrawFrame(std::max(cx - i, static_cast<int>(w->left)), std::max(cy - i, static_cast<int>(w->top)),
              std::min(cx + i, static_cast<int>(w->right)), std::min(cy + i, static_cast<int>(w->bottom)),
              border, FRAME_DOUBLE, 1);
}

void draw_window(const Window* w) {
  const ColorSet& cs = *w->colors;
  HideMouse();
  con_textattr(static_cast<uint8_t>(cs.text));
  con_window(1, 1, 80, 25);
  if (w->frame_style != FRAME_NONE) {
    const uint8_t border = static_cast<uint8_t>(cs.border);
    if (w->effect == 0 || w->effect == 1 || w->effect == 2) {
      if (w->effect == 1) grow_effect1(w, border);
      if (w->effect == 2) grow_effect2(w, border);
      DrawFrame(w->left, w->top, w->right, w->bottom, border, w->frame_style, 1);
    }
  }
  if (w->title) {
    const int len = static_cast<int>(std::strlen(w->title));
    if (len < w->right - w->left - 1) {
      con_gotoxy(w->left + (w->right - w->left - len) / 2 + 1, w->top);
      con_textattr(static_cast<uint8_t>(cs.title));
      con_puts(w->title);
    }
  }
  if (w->shadow) DrawShadow(w);
  if (w->frame_style != FRAME_NONE)
    con_window(w->left + 1, w->top + 1, w->right - 1, w->bottom - 1);
  else
    con_window(w->left, w->top, w->right, w->bottom);
  con_textattr(static_cast<uint8_t>(cs.text));
  con_clrscr();
  ShowMouse();
}

}  // namespace

Window* NewWindow(int left, int top, int right, int bottom) {
  auto* w = static_cast<Window*>(far_alloc(sizeof(Window)));
  if (!w) return nullptr;
  std::memset(w, 0, sizeof *w);
  w->left = static_cast<int16_t>(left);
  w->top = static_cast<int16_t>(top);
  w->right = static_cast<int16_t>(right);
  w->bottom = static_cast<int16_t>(bottom);
  w->frame_style = FRAME_NONE;
  return w;
}

void SetWindowColors(Window* w, const ColorSet* colors) { w->colors = colors; }

void SetWindowStyle(Window* w, int frame_style, const char* title, int shadow, int effect) {
  w->frame_style = static_cast<int16_t>(frame_style);
  w->title = title;
  w->shadow = static_cast<int16_t>(shadow);
  w->effect = static_cast<int16_t>(effect);
}

uint32_t WindowBytes(int left, int top, int right, int bottom) {
  Window w{};
  w.left = static_cast<int16_t>(left);
  w.top = static_cast<int16_t>(top);
  w.right = static_cast<int16_t>(right);
  w.bottom = static_cast<int16_t>(bottom);
  return far_block_bytes(sizeof(Window)) + far_block_bytes(saved_bytes(&w));
}

int OpenWindow(Window* w) {
  HideMouse();
  auto* buf = static_cast<uint8_t*>(far_alloc(saved_bytes(w)));
  if (!buf) return 0;
  w->saved = buf;
  w->saved_console = con_state();
  w->saved_focus = video_focus();
  const Area a = saved_area(w);
  con_gettext(a.left, a.top, a.right, a.bottom, w->saved);
  draw_window(w);
  FocusAt(1, 1);
  return 1;
}

void CloseWindow(Window* w) {
  HideMouse();
  if (!w->saved) return;
  const Area a = saved_area(w);
  con_puttext(a.left, a.top, a.right, a.bottom, w->saved);
  far_free(w->saved);
  w->saved = nullptr;
  const ConsoleState& s = w->saved_console;
  con_window(s.win_left, s.win_top, s.win_right, s.win_bottom);
  con_gotoxy(s.cur_x, s.cur_y);
  con_textattr(s.attr);
  video_set_focus(w->saved_focus >> 8, w->saved_focus & 0xFF);
  ShowMouse();
}

Window* DeleteWindow(Window* w) {
  if (!w) {
    ErrorBox("Freeing free memory in DeleteWindow()");
    return nullptr;
  }
  if (w->saved) CloseWindow(w);
  far_free(w);
  return nullptr;
}

Window* OpenScreenCover(const ColorSet* colors) {
  Window* w = NewWindow(1, 1, 80, 25);
  if (!w) return nullptr;
  SetWindowStyle(w, FRAME_NONE, nullptr, 0, 0);
  SetWindowColors(w, colors);
  return OpenWindow(w) ? w : DeleteWindow(w);
}

uint8_t ShadowAttr(uint8_t a) {
  const int8_t s = static_cast<int8_t>(a);
  return s > 8 && (a & 0x0F) ? static_cast<uint8_t>(a & 7) : 0;
}

void DrawShadow(const Window* w) {
  // Right strip: two columns beside the window, from its second row down.
  // Bottom strip: the row below, shifted two columns right.
  const int rl = w->right + 1, rr = std::min(w->right + 2, 80);
  const int rt = w->top + 1, rb = std::min(static_cast<int>(w->bottom), 25);
  const int bl = w->left + 2, br = std::min(w->right + 2, 80);
  const int brow = w->bottom + 1;
  uint8_t right_strip[2 * 2 * 25];
  uint8_t bottom_strip[2 * 80];
  const bool have_right = rl <= 80 && con_gettext(rl, rt, rr, rb, right_strip);
  const bool have_bottom = brow <= 25 && bl <= br && con_gettext(bl, brow, br, brow, bottom_strip);
  if (have_right)
    for (int i = 0; i < (rr - rl + 1) * (rb - rt + 1); ++i) right_strip[i * 2 + 1] = ShadowAttr(right_strip[i * 2 + 1]);
  if (have_bottom)
    for (int i = 0; i < br - bl + 1; ++i) bottom_strip[i * 2 + 1] = ShadowAttr(bottom_strip[i * 2 + 1]);
  HideMouse();
  if (have_right) con_puttext(rl, rt, rr, rb, right_strip);
  if (have_bottom) con_puttext(bl, brow, br, brow, bottom_strip);
}

}  // namespace tav
