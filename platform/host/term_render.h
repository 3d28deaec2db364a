// The terminal renderer: turns the 80 x 25 video memory into the bytes that
// bring an xterm-like terminal from the last frame it was shown to the next
// one. Pure: it owns the shadow of what the terminal shows, no file handles.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tav::host {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

enum class ColorDepth { Mono, Ansi16, Truecolor };

struct ScreenImage {
  uint8_t cells[kScreenCols * kScreenRows * 2] = {};  // (CP437 char, attribute) per cell, row by row
  int cursor_col = 0, cursor_row = 0;                  // 0-based; off the screen counts as hidden
  // Where a hidden cursor is parked after the frame, for screen readers
  // that follow it: the focus cell (0-based), off the screen for none.
  int focus_col = -1, focus_row = -1;
  bool cursor_visible = true;
  bool cursor_block = false;  // solid block rather than the normal underline
  bool blink = true;          // attribute bit 7 blinks (the BIOS default) or brightens the background
  bool mono = false;          // monochrome adapter: MDA attribute rules
};

// How an attribute looks on a screen without colours (a monochrome adapter
// or a terminal without colours): Renderer flags, or -1 for a cell that
// shows blank. The MDA's rules where they tell attributes apart (00h hidden,
// 70h reverse, blue ink underlined, bright ink bold, bit 7 blink), and
// beyond them whatever keeps the colour sets' neighbours apart: colour
// paper (green, cyan, red, magenta, brown) is bright reverse video, grey
// paper reverses black ink only, white ink is bold and underlined, dark
// grey ink is dim.
int monochrome_look(uint8_t attr, bool blink);

// The SGR parameters that draw attribute attr starting from SGR 0, in the
// order flags, foreground, background ("94;41", "5;30;47", "" for plain).
// With mono (or a Mono depth) only 1, 2, 4, 5 and 7 appear.
std::string attribute_sgr(uint8_t attr, ColorDepth depth, bool blink, bool mono);

class Renderer {
 public:
  explicit Renderer(ColorDepth depth, bool cursor_shapes = true);

  // Where cell (0,0) sits on a larger terminal (0-based). A change repaints.
  void set_origin(int col, int row);
  // The terminal's own cursor hide and show strings (terminfo civis/cnorm).
  void set_cursor_strings(std::string hide, std::string show);
  // A terminal of an 8-bit character set, the locale's (table: the
  // character of each byte from 80h, 0 for none), gets every glyph as one
  // byte: the character set's own, else the line-drawing set that
  // terminfo's acsc, smacs and rmacs describe (double lines drawn single),
  // else an ASCII likeness ("+-|#"), else "?". nullptr goes back to UTF-8.
  // The table is read here and need not outlive the call. A change repaints.
  void set_eight_bit(const char32_t (*table)[128], std::string_view acsc, std::string smacs, std::string rmacs);

  // Bytes that bring the terminal from the last frame to img; "" when
  // nothing a person could see has changed, and the cursor already stands
  // where the frame leaves it (the visible cursor, else the focus cell).
  std::string render(const ScreenImage& img);

  // The terminal's content is unknown (after resize, resume, child program):
  // the next render clears and paints the whole frame.
  void invalidate() { valid_ = false; }

  ColorDepth depth() const { return depth_; }

  // What a cell looks like on the terminal: fg/bg are BIOS colour indices,
  // kDefault for the terminal's own colours. A blank keeps its foreground:
  // some terminals draw the cursor in it.
  static constexpr uint8_t kDefault = 16;
  enum : uint8_t { kBold = 1, kUnderline = 2, kBlink = 4, kReverse = 8, kDim = 16 };
  struct Pen {
    uint8_t fg = kDefault, bg = kDefault, flags = 0;
    bool operator==(const Pen&) const = default;
  };
  struct Cell {
    char32_t ch = U' ';
    Pen pen;
    bool operator==(const Cell&) const = default;
  };

 private:
  // What the terminal is drawing with: the pen, and whether it is in the
  // line-drawing set (never left so between frames).
  struct Ink {
    Pen pen;
    bool acs = false;
  };
  // One glyph's byte in an 8-bit character set.
  struct Byte {
    char b;
    bool acs;
  };
  void sgr_to(std::string& out, Pen& cur, const Pen& to) const;
  void put(std::string& out, Ink& cur, const Cell& c) const;
  std::string move_to(int row, int col) const;
  void cursor_at(std::string& out, int row, int col);

  ColorDepth depth_;
  bool shapes_;
  int origin_col_ = 0, origin_row_ = 0;
  std::string hide_ = "\x1b[?25l", show_ = "\x1b[?25h";
  std::unordered_map<char32_t, Byte> bytes_;   // every glyph's byte; empty for UTF-8
  std::string smacs_, rmacs_;

  // The terminal as we left it.
  bool valid_ = false;
  std::array<Cell, kScreenCols * kScreenRows> shadow_{};
  Ink ink_;
  int cur_row_ = -1, cur_col_ = -1;  // -1: unknown (a column past the last cell is unknown too)
  int visible_ = -1, shape_ = -1;    // -1: unknown
};

}  // namespace tav::host
