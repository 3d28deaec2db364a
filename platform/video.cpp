// Video BIOS services. The state lives where the BIOS keeps it, in the BIOS
// data area, so programs that read it there see the same values.
#include "platform/video.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace tav {

namespace {

uint8_t bda8(uint16_t off) { return peek8(kBiosDataSeg, off); }
void set_bda8(uint16_t off, uint8_t v) { poke8(kBiosDataSeg, off, v); }

uint8_t* cell(int col, int row) { return video_cells() + (row * kScreenCols + col) * 2; }

bool blink_bit = true;
uint16_t focus = kNoFocus;
bool tracing = false;
std::vector<BiosCharWrite> trace;

}  // namespace

uint16_t video_segment() { return bda8(bda::kVideoMode) == 7 ? kMonoVideoSeg : kColorVideoSeg; }

uint8_t* video_cells() { return far_ptr(video_segment(), 0); }

bool video_is_mono() { return bda8(bda::kVideoMode) == 7; }

VideoModeInfo bios_get_video_mode() {
  return {bda8(bda::kVideoMode), bda8(bda::kColumns), bda8(bda::kActivePage)};
}

void bios_set_video_mode(uint8_t mode) {
  if (mode != 3 && mode != 7) mode = 3;
  const bool mono = mode == 7;
  set_bda8(bda::kVideoMode, mode);
  poke16(kBiosDataSeg, bda::kColumns, 80);
  poke16(kBiosDataSeg, bda::kPageSize, 4096);
  poke16(kBiosDataSeg, bda::kPageStart, 0);
  for (int p = 0; p < 8; ++p) poke16(kBiosDataSeg, static_cast<uint16_t>(bda::kCursorPos + p * 2), 0);
  set_bda8(bda::kActivePage, 0);
  poke16(kBiosDataSeg, bda::kCrtcBase, mono ? 0x3B4 : 0x3D4);
  set_bda8(bda::kRows, kScreenRows - 1);
  poke16(kBiosDataSeg, bda::kCharHeight, mono ? 14 : 16);
  bios_set_cursor_shape(mono ? 0x0B : 0x06, mono ? 0x0C : 0x07);
  uint8_t* p = video_cells();
  for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
    p[i * 2] = ' ';
    p[i * 2 + 1] = 0x07;
  }
  blink_bit = true;
  focus = kNoFocus;
  tracing = false;
  trace.clear();
}

DisplayCombination bios_display_combination() {
  if (machine_config().video != VideoHardware::Vga) return {0, 0, 0};
  return {0x1A, static_cast<uint8_t>(video_is_mono() ? 0x07 : 0x08), 0x00};
}

EgaInfo bios_ega_info(uint8_t bl) {
  const VideoHardware hw = machine_config().video;
  if (hw != VideoHardware::Vga && hw != VideoHardware::Ega) return {0, bl, 0, 0};
  return {static_cast<uint8_t>(video_is_mono() ? 1 : 0), 3, 0, 9};
}

void bios_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col) {
  if (page > 7) return;
  poke16(kBiosDataSeg, static_cast<uint16_t>(bda::kCursorPos + page * 2),
         static_cast<uint16_t>(row << 8 | col));
}

CursorInfo bios_get_cursor(uint8_t page) {
  const uint16_t pos = peek16(kBiosDataSeg, static_cast<uint16_t>(bda::kCursorPos + (page & 7) * 2));
  const uint16_t shape = peek16(kBiosDataSeg, bda::kCursorShape);
  return {static_cast<uint8_t>(pos >> 8), static_cast<uint8_t>(pos), static_cast<uint8_t>(shape >> 8),
          static_cast<uint8_t>(shape)};
}

void bios_set_cursor_shape(uint8_t start, uint8_t end) {
  poke16(kBiosDataSeg, bda::kCursorShape, static_cast<uint16_t>(start << 8 | end));
}

void video_set_focus(int row, int col) {
  const bool on_screen = row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
  focus = on_screen ? static_cast<uint16_t>(row << 8 | col) : kNoFocus;
}

uint16_t video_focus() { return focus; }

void bios_write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count) {
  if (page != 0) return;  // only page 0 is shown
  const CursorInfo c = bios_get_cursor(0);
  if (tracing) trace.push_back({c.row, c.col, ch, attr, count});
  int pos = c.row * kScreenCols + c.col;
  for (uint16_t i = 0; i < count && pos < kScreenCols * kScreenRows; ++i, ++pos) {
    uint8_t* p = video_cells() + pos * 2;
    p[0] = ch;
    p[1] = attr;
  }
  machine_at_work(false);
}

void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
  if (right >= kScreenCols) right = kScreenCols - 1;
  if (bottom >= kScreenRows) bottom = kScreenRows - 1;
  if (left > right || top > bottom) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines >= height) lines = static_cast<uint8_t>(height);
  const int width = right - left + 1;
  for (int row = top; row + lines <= bottom; ++row)
    std::memmove(cell(left, row), cell(left, row + lines), static_cast<size_t>(width) * 2);
  for (int row = bottom - lines + 1; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) {
      cell(col, row)[0] = ' ';
      cell(col, row)[1] = attr;
    }
  machine_at_work(false);
}

void bios_teletype(uint8_t ch, uint8_t page) {
  if (page != 0) return;
  CursorInfo c = bios_get_cursor(0);
  int row = c.row, col = c.col;
  switch (ch) {
    case 7:
      speaker_beep();
      return;
    case 8:
      if (col > 0) --col;
      break;
    case 10:
      ++row;
      break;
    case 13:
      col = 0;
      break;
    default:
      cell(col, row)[0] = ch;
      if (++col >= kScreenCols) {
        col = 0;
        ++row;
      }
  }
  if (row >= kScreenRows) {
    // The new line takes the attribute of the cell the cursor stood on.
    bios_scroll_up(1, cell(col < kScreenCols ? col : 0, kScreenRows - 1)[1], 0, 0, kScreenRows - 1,
                   kScreenCols - 1);
    row = kScreenRows - 1;
  }
  bios_set_cursor_pos(0, static_cast<uint8_t>(row), static_cast<uint8_t>(col));
  machine_at_work(false);
}

void bios_trace_writes(bool on) {
  tracing = on;
  trace.clear();
}

const std::vector<BiosCharWrite>& bios_traced_writes() { return trace; }

void bios_set_blink(bool blink) { blink_bit = blink; }
bool video_blink() { return blink_bit; }

}  // namespace tav
