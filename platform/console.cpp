// Console text layer over video memory and the BIOS cursor.
#include "platform/console.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace tav {

namespace {

// The console keeps its own cursor; the BIOS cursor follows it whenever it
// moves, but BIOS writes elsewhere (frames) do not move it.
struct Console {
  int left = 1, top = 1, right = kScreenCols, bottom = kScreenRows;
  int col = 1, row = 1;   // absolute, from 1
  uint8_t attr = 0x07;
  uint8_t normal = 0x07;
};
Console con;

bool on_screen(int l, int t, int r, int b) {
  return l >= 1 && t >= 1 && r <= kScreenCols && b <= kScreenRows && l <= r && t <= b;
}

uint8_t* cell(int col, int row) { return video_cells() + ((row - 1) * kScreenCols + (col - 1)) * 2; }

// Absolute cursor, from 1.
void get_abs(int* col, int* row) {
  *col = con.col;
  *row = con.row;
}
void set_abs(int col, int row) {
  con.col = col;
  con.row = row;
  bios_set_cursor_pos(0, static_cast<uint8_t>(row - 1), static_cast<uint8_t>(col - 1));
}

}  // namespace

void con_reset() {
  con = Console{};
  const CursorInfo c = bios_get_cursor(0);
  con.col = c.col + 1;
  con.row = c.row + 1;
  con.attr = con.normal = cell(con.col, con.row)[1];
}

void con_window(int left, int top, int right, int bottom) {
  if (!on_screen(left, top, right, bottom)) return;
  con.left = left;
  con.top = top;
  con.right = right;
  con.bottom = bottom;
  set_abs(left, top);
}

void con_gotoxy(int x, int y) {
  const int col = con.left + x - 1, row = con.top + y - 1;
  if (x < 1 || y < 1 || col > con.right || row > con.bottom) return;
  set_abs(col, row);
}

int con_wherex() {
  int col, row;
  get_abs(&col, &row);
  return col - con.left + 1;
}

int con_wherey() {
  int col, row;
  get_abs(&col, &row);
  return row - con.top + 1;
}

void con_textattr(uint8_t attr) { con.attr = attr; }

void con_putch(uint8_t ch) {
  int col, row;
  get_abs(&col, &row);
  switch (ch) {
    case 7:
      speaker_beep();
      return;
    case 8:
      if (col > con.left) --col;
      break;
    case 10:
      ++row;
      break;
    case 13:
      col = con.left;
      break;
    default:
      if (col >= con.left && col <= con.right && row >= con.top && row <= con.bottom) {
        cell(col, row)[0] = ch;
        cell(col, row)[1] = con.attr;
      }
      if (++col > con.right) {
        col = con.left;
        ++row;
      }
  }
  if (row > con.bottom) {
    bios_scroll_up(1, con.attr, static_cast<uint8_t>(con.top - 1), static_cast<uint8_t>(con.left - 1),
                   static_cast<uint8_t>(con.bottom - 1), static_cast<uint8_t>(con.right - 1));
    row = con.bottom;
  }
  set_abs(col, row);
  machine_at_work(false);
}

void con_puts(const char* s) {
  while (*s) con_putch(static_cast<uint8_t>(*s++));
}

void con_clrscr() {
  bios_scroll_up(0, con.attr, static_cast<uint8_t>(con.top - 1), static_cast<uint8_t>(con.left - 1),
                 static_cast<uint8_t>(con.bottom - 1), static_cast<uint8_t>(con.right - 1));
  set_abs(con.left, con.top);
}

void con_clreol() {
  int col, row;
  get_abs(&col, &row);
  for (int c = col; c <= con.right; ++c) {
    cell(c, row)[0] = ' ';
    cell(c, row)[1] = con.attr;
  }
  machine_at_work(false);
}

bool con_gettext(int left, int top, int right, int bottom, void* buf) {
  if (!on_screen(left, top, right, bottom)) return false;
  auto* out = static_cast<uint8_t*>(buf);
  const size_t width = static_cast<size_t>(right - left + 1) * 2;
  for (int row = top; row <= bottom; ++row, out += width) std::memcpy(out, cell(left, row), width);
  return true;
}

bool con_puttext(int left, int top, int right, int bottom, const void* buf) {
  if (!on_screen(left, top, right, bottom)) return false;
  const auto* in = static_cast<const uint8_t*>(buf);
  const size_t width = static_cast<size_t>(right - left + 1) * 2;
  for (int row = top; row <= bottom; ++row, in += width) std::memcpy(cell(left, row), in, width);
  machine_at_work(false);
  return true;
}

ConsoleState con_state() {
  int col, row;
  get_abs(&col, &row);
  return {static_cast<uint8_t>(con.left),  static_cast<uint8_t>(con.top),
          static_cast<uint8_t>(con.right), static_cast<uint8_t>(con.bottom),
          con.attr,                        con.normal,
          static_cast<uint8_t>(col - con.left + 1), static_cast<uint8_t>(row - con.top + 1)};
}

void con_cursor(CursorType type) {
  const bool mono = video_is_mono();
  switch (type) {
    case CursorType::Off:
      bios_set_cursor_shape(0x20, 0x00);
      break;
    case CursorType::Solid:
      bios_set_cursor_shape(0x00, mono ? 0x0C : 0x07);
      break;
    case CursorType::Normal:
      bios_set_cursor_shape(mono ? 0x0B : 0x06, mono ? 0x0C : 0x07);
      break;
  }
}

}  // namespace tav
