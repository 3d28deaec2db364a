// The video BIOS (interrupt 10h) over the emulated adapter: video mode,
// adapter identification, cursor, character writes, scrolling, teletype.
#pragma once
#include <cstdint>
#include <vector>

namespace tav {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct VideoModeInfo {
  uint8_t mode;      // AL
  uint8_t columns;   // AH
  uint8_t page;      // BH
};

// AH = 0Fh.
VideoModeInfo bios_get_video_mode();
// AH = 00h: text modes 3 (colour) and 7 (monochrome); clears the screen.
void bios_set_video_mode(uint8_t mode);

// AX = 1A00h. On adapters without the service AL comes back unchanged (0).
struct DisplayCombination {
  uint8_t al;
  uint8_t active;     // BL
  uint8_t alternate;  // BH
};
DisplayCombination bios_display_combination();

// AH = 12h, BL = 10h. Without an EGA, BL comes back as it went in.
struct EgaInfo {
  uint8_t bh;   // 0 colour, 1 monochrome
  uint8_t bl;   // memory: 0 = 64K ... 3 = 256K
  uint8_t ch, cl;
};
EgaInfo bios_ega_info(uint8_t bl = 0x10);

// AH = 02h and 03h (row and column from 0).
void bios_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col);
struct CursorInfo {
  uint8_t row, col;
  uint8_t start, end;   // shape scan lines; start bit 5 hides the cursor
};
CursorInfo bios_get_cursor(uint8_t page);
// AH = 01h.
void bios_set_cursor_shape(uint8_t start, uint8_t end);

// The focus: the first cell of what the user is working on (the highlighted
// entry, the field, the box being shown), row and column from 0. It is
// never drawn; the terminal parks its hidden cursor there, where a screen
// reader or a braille display looks. A position off the screen (kNoFocus)
// clears it; the mode service clears it too.
constexpr uint16_t kNoFocus = 0xFFFF;
void video_set_focus(int row, int col);
// row << 8 | col, or kNoFocus: what a window keeps to give the focus back.
uint16_t video_focus();

// AH = 09h: count copies of ch in attr from the cursor on; the cursor stays.
void bios_write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count);
// AH = 06h: lines = 0 clears the rectangle (rows and columns from 0, inclusive).
void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);
// AH = 0Eh: BEL, BS, CR, LF as controls; the rest written with the cell's
// attribute kept; wraps and scrolls the whole screen.
void bios_teletype(uint8_t ch, uint8_t page = 0);

// Segment of the current mode's screen buffer.
uint16_t video_segment();
// The cells of page 0: 80 x 25 (char, attr) pairs.
uint8_t* video_cells();

// A record of the character writes (AH = 09h) made through the BIOS, for
// tests that look at drawing that later drawing covers up.
struct BiosCharWrite {
  uint8_t row, col, ch, attr;
  uint16_t count;
};
void bios_trace_writes(bool on);
const std::vector<BiosCharWrite>& bios_traced_writes();

// Set by power-on and the mode service; consulted by the adapters.
bool video_is_mono();

// The emulated adapter's bit 7 meaning (the BIOS blink toggle, AX = 1003h).
void bios_set_blink(bool blink);
bool video_blink();

}  // namespace tav
