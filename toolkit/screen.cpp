// Screen output and the video adapter. Direct access writes whole cells
// into the screen buffer; on a CGA each access waits for the retrace, or
// the screen would show snow.
#include "toolkit/screen.h"

#include <cstring>

#include "platform/platform.h"
#include "toolkit/profile.h"

namespace tav {

uint16_t adapter_type = ADAPTER_VGA;
bool cga_snow = false;
bool ega_vga_flag = false;
bool monochrome_flag = false;
uint16_t screen_base = kColorVideoSeg;
int mouse_present = 0;
int pointer_level = -1;
int insert_mode = 1;

const uint8_t kFrameChars[5][6] = {
    {0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4},
    {0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD},
    {0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4},
    {0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD},
    {0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4},
};

namespace {

constexpr uint16_t kCgaStatus = 0x3DA;

void wait_retrace() {
  while (port_in8(kCgaStatus) & 1) {
  }
  while (!(port_in8(kCgaStatus) & 1)) {
  }
}

uint16_t cell_offset(int col, int row) { return static_cast<uint16_t>((row * 80 + col) * 2); }

void put_cell(int col, int row, uint8_t ch, uint8_t attr) {
  const uint16_t word = static_cast<uint16_t>(attr << 8 | ch);
  if (cga_snow) wait_retrace();   // interrupts stay off across the wait and the store
  poke16(screen_base, cell_offset(col, row), word);
}

}  // namespace

void screen_reset() {
  adapter_type = ADAPTER_VGA;
  cga_snow = false;
  ega_vga_flag = false;
  monochrome_flag = false;
  screen_base = kColorVideoSeg;
  mouse_present = 0;
  pointer_level = -1;
  insert_mode = 1;
}

uint16_t DetectAdapter() {
  cga_snow = false;
  ega_vga_flag = false;
  monochrome_flag = false;
  if (bios_get_video_mode().mode == 7) {
    monochrome_flag = true;
    return adapter_type = ADAPTER_MONO;
  }
  const DisplayCombination dcc = bios_display_combination();
  if (dcc.al == 0x1A && (dcc.active == 7 || dcc.active == 8)) {
    ega_vga_flag = true;
    return adapter_type = ADAPTER_VGA;
  }
  if (bios_ega_info(0x10).bl != 0x10) {
    ega_vga_flag = true;
    return adapter_type = ADAPTER_EGA;
  }
  cga_snow = true;
  return adapter_type = ADAPTER_CGA;
}

void DetectScreen() { screen_base = DetectAdapter() == ADAPTER_MONO ? kMonoVideoSeg : kColorVideoSeg; }

void PutTextAt(int col, int row, const char* text, uint16_t attr) {
  int pos = row * 80 + col;
  for (const char* p = text; *p; ++p, ++pos)
    put_cell(pos % 80, pos / 80, static_cast<uint8_t>(*p), static_cast<uint8_t>(attr));
}

void PutCellAt(int col, int row, uint8_t ch, uint16_t attr) {
  put_cell(col, row, ch, static_cast<uint8_t>(attr));
}

void GetCellAt(int col, int row, uint16_t* ch, uint16_t* attr) {
  if (cga_snow) wait_retrace();
  const uint16_t word = peek16(screen_base, cell_offset(col, row));
  *ch = word & 0xFF;
  *attr = word >> 8;
}

void DrawFrame(int left, int top, int right, int bottom, uint16_t attr, int style, int clear) {
  if (style < 0 || style > 4) return;
  const uint8_t* f = kFrameChars[style];
  const uint8_t a = static_cast<uint8_t>(attr);
  const int l = left - 1, t = top - 1, r = right - 1, b = bottom - 1;
  const uint16_t run = static_cast<uint16_t>(r - l - 1);
  auto put = [](int col, int row, uint8_t ch, uint8_t at, uint16_t count) {
    bios_set_cursor_pos(0, static_cast<uint8_t>(row), static_cast<uint8_t>(col));
    bios_write_char_attr(0, ch, at, count);
  };
  put(l, t, f[0], a, 1);
  put(l + 1, t, f[5], a, run);
  put(r, t, f[1], a, 1);
  for (int row = t + 1; row < b; ++row) {
    put(l, row, f[4], a, 1);
    put(r, row, f[4], a, 1);
  }
  put(l, b, f[3], a, 1);
  put(l + 1, b, f[5], a, run);
  put(r, b, f[2], a, 1);
  if (clear == 1)
    bios_scroll_up(0, a, static_cast<uint8_t>(t + 1), static_cast<uint8_t>(l + 1),
                   static_cast<uint8_t>(b - 1), static_cast<uint8_t>(r - 1));
}

void DrawHotText(int col, int row, const char* text, const ColorSet& colors) {
  HideMouse();
  con_gotoxy(col, row);
  con_textattr(static_cast<uint8_t>(colors.text));
  for (const char* p = text; *p; ++p) {
    if (*p == '~') {
      if (!p[1]) break;
      con_textattr(static_cast<uint8_t>(colors.accent));
      con_putch(static_cast<uint8_t>(*++p));
      con_textattr(static_cast<uint8_t>(colors.text));
    } else {
      con_putch(static_cast<uint8_t>(*p));
    }
  }
  ShowMouse();
}

void DrawPlainText(int col, int row, const char* text, uint16_t attr) {
  HideMouse();
  con_gotoxy(col, row);
  con_textattr(static_cast<uint8_t>(attr));
  for (const char* p = text; *p; ++p)
    if (*p != '~') con_putch(static_cast<uint8_t>(*p));
  ShowMouse();
}

void PutText(int col, int row, const char* text) {
  HideMouse();
  con_gotoxy(col, row);
  con_puts(text);
  ShowMouse();
}

void FocusAt(int col, int row) {
  const ConsoleState s = con_state();
  video_set_focus(s.win_top + row - 2, s.win_left + col - 2);
}

void CenterTopLine(uint16_t attr, const char* text) {
  char line[81];
  std::memset(line, ' ', 80);
  line[80] = '\0';
  const size_t len = std::strlen(text);
  const size_t start = len < 80 ? (80 - len) / 2 : 0;
  for (size_t i = 0; i < len && start + i < 80; ++i) line[start + i] = text[i];
  PutTextAt(0, 0, line, attr);
}

void FillRows(int first_row, uint8_t ch, uint16_t attr) {
  uint8_t row[160];
  for (int i = 0; i < 80; ++i) {
    row[i * 2] = ch;
    row[i * 2 + 1] = static_cast<uint8_t>(attr);
  }
  for (int r = first_row; r <= 25; ++r) con_puttext(1, r, 80, r, row);
}

void FillBackground(uint8_t ch, uint16_t attr) { FillRows(3, ch, attr); }

void HideMouse() {
  if (mouse_present == 1 && pointer_level == 0) {
    mouse_hide();
    --pointer_level;
  }
}

void ShowMouse() {
  if (mouse_present != 1) return;
  while (pointer_level < 0) {
    mouse_show();
    ++pointer_level;
  }
}

namespace {
void bios_cursor(uint16_t lines) { bios_set_cursor_shape(static_cast<uint8_t>(lines >> 8), static_cast<uint8_t>(lines)); }
}  // namespace

void CursorOff() {
  if (toolkit_profile.cursor_hidden)
    bios_cursor(toolkit_profile.cursor_hidden);
  else
    con_cursor(CursorType::Off);
}

void CursorForMode() {
  const uint16_t lines = insert_mode == 1 ? toolkit_profile.cursor_insert : toolkit_profile.cursor_overwrite;
  if (lines)
    bios_cursor(lines);
  else
    con_cursor(insert_mode == 1 ? CursorType::Normal : CursorType::Solid);
}

}  // namespace tav
