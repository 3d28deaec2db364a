// Screen output: direct cell access to the screen buffer, text through the
// console layer, frames through the video BIOS, adapter detection, pointer
// hiding around output and the text cursor's shape.
//
// Coordinates: screen cells from 0 (PutTextAt, PutCellAt, GetCellAt),
// screen rectangles from 1 with both corners inclusive (DrawFrame), and
// window positions from 1 inside the console's text window (DrawHotText,
// DrawPlainText, PutText).
#pragma once
#include <cstdint>

#include "toolkit/colorset.h"

namespace tav {

constexpr int FRAME_NONE = -1;
constexpr int FRAME_SINGLE = 0;
constexpr int FRAME_DOUBLE = 1;
constexpr int FRAME_DOUBLE_SIDES = 2;
constexpr int FRAME_DOUBLE_TOP = 3;
constexpr int FRAME_TEE_TOP = 4;

// Adapter types as DetectAdapter gives them.
constexpr uint16_t ADAPTER_MONO = 0;
constexpr uint16_t ADAPTER_CGA = 1;
constexpr uint16_t ADAPTER_EGA = 2;
constexpr uint16_t ADAPTER_VGA = 3;

// Adapter state, set by DetectAdapter.
extern uint16_t adapter_type;
extern bool cga_snow;
extern bool ega_vga_flag;
extern bool monochrome_flag;
extern uint16_t screen_base;

// Mouse pointer state shared with the event wait.
extern int mouse_present;
extern int pointer_level;

// Insert (1) or overwrite (0) for the input line; decides the cursor shape.
extern int insert_mode;

// The six characters of each frame style: top-left, top-right,
// bottom-right, bottom-left, vertical, horizontal.
extern const uint8_t kFrameChars[5][6];

uint16_t DetectAdapter();
// DetectAdapter, then screen_base the video memory that display shows:
// 0xB000 for a monochrome one, 0xB800 for every other.
void DetectScreen();
void PutTextAt(int col, int row, const char* text, uint16_t attr);
void PutCellAt(int col, int row, uint8_t ch, uint16_t attr);
void GetCellAt(int col, int row, uint16_t* ch, uint16_t* attr);
void DrawFrame(int left, int top, int right, int bottom, uint16_t attr, int style, int clear);
void DrawHotText(int col, int row, const char* text, const ColorSet& colors);
void DrawPlainText(int col, int row, const char* text, uint16_t attr);
void PutText(int col, int row, const char* text);
// The focus (what a screen reader is shown) on a window position.
void FocusAt(int col, int row);
void CenterTopLine(uint16_t attr, const char* text);
void FillBackground(uint8_t ch, uint16_t attr);
// The same fill from screen row first_row (from 1) to the last.
void FillRows(int first_row, uint8_t ch, uint16_t attr);
void HideMouse();
void ShowMouse();
void CursorOff();
void CursorForMode();

// Built-in values of this unit's state, at each program's entry.
void screen_reset();

}  // namespace tav
