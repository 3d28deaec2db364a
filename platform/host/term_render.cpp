// The terminal renderer: attribute to pen, the shadow diff per row, the
// cheapest cursor moves and SGR changes between what is shown and what is due.
#include "platform/host/term_render.h"

#include <algorithm>
#include <iterator>

#include "platform/host/cp437.h"

namespace tav::host {

namespace {

using Pen = Renderer::Pen;
using Cell = Renderer::Cell;

// The VGA adapter's default palette, BIOS colour order.
constexpr uint8_t kVga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};


// BIOS has blue in bit 0 and red in bit 2; ANSI the other way round.
int ansi_index(int bios) { return ((bios & 1) << 2) | (bios & 2) | ((bios >> 2) & 1); }

void append_num(std::string& s, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) s += buf[--len];
}

void append_param(std::string& s, int n) {
  if (!s.empty()) s += ';';
  append_num(s, n);
}

void append_colour(std::string& s, bool background, uint8_t index, ColorDepth depth) {
  if (index == Renderer::kDefault) {
    append_param(s, background ? 49 : 39);
  } else if (depth == ColorDepth::Truecolor) {
    append_param(s, background ? 48 : 38);
    append_param(s, 2);
    for (uint8_t v : kVga[index]) append_param(s, v);
  } else {
    const int base = background ? (index & 8 ? 100 : 40) : (index & 8 ? 90 : 30);
    append_param(s, base + ansi_index(index & 7));
  }
}

// Parameters that change pen from into pen to, leaving alone what is the
// same. Flags go off before others come on: 22 ends bold and dim alike.
std::string params_between(const Pen& from, const Pen& to, ColorDepth depth) {
  static constexpr struct {
    uint8_t flag;
    int on, off;
  } kFlags[] = {{Renderer::kBold, 1, 22},
                {Renderer::kDim, 2, 22},
                {Renderer::kUnderline, 4, 24},
                {Renderer::kBlink, 5, 25},
                {Renderer::kReverse, 7, 27}};
  std::string p;
  const uint8_t changed = from.flags ^ to.flags;
  for (const auto& f : kFlags)
    if ((changed & f.flag) && !(to.flags & f.flag))
      append_param(p, f.off);
  for (const auto& f : kFlags)
    if ((changed & f.flag) && (to.flags & f.flag)) append_param(p, f.on);
  if (to.fg != from.fg) append_colour(p, false, to.fg, depth);
  if (to.bg != from.bg) append_colour(p, true, to.bg, depth);
  return p;
}

// The VT100 line-drawing letter that draws a glyph (0 for none), with the
// ASCII likeness for a terminal without that set. Double and mixed lines
// take the single line's letter.
struct LineGlyph {
  char32_t cp;
  char letter, ascii;
};
constexpr LineGlyph kLineGlyphs[] = {
    {0x2500, 'q', '-'}, {0x2550, 'q', '-'}, {0x2502, 'x', '|'}, {0x2551, 'x', '|'},
    {0x250C, 'l', '+'}, {0x2552, 'l', '+'}, {0x2553, 'l', '+'}, {0x2554, 'l', '+'},
    {0x2510, 'k', '+'}, {0x2555, 'k', '+'}, {0x2556, 'k', '+'}, {0x2557, 'k', '+'},
    {0x2514, 'm', '+'}, {0x2558, 'm', '+'}, {0x2559, 'm', '+'}, {0x255A, 'm', '+'},
    {0x2518, 'j', '+'}, {0x255B, 'j', '+'}, {0x255C, 'j', '+'}, {0x255D, 'j', '+'},
    {0x251C, 't', '+'}, {0x255E, 't', '+'}, {0x255F, 't', '+'}, {0x2560, 't', '+'},
    {0x2524, 'u', '+'}, {0x2561, 'u', '+'}, {0x2562, 'u', '+'}, {0x2563, 'u', '+'},
    {0x252C, 'w', '+'}, {0x2564, 'w', '+'}, {0x2565, 'w', '+'}, {0x2566, 'w', '+'},
    {0x2534, 'v', '+'}, {0x2567, 'v', '+'}, {0x2568, 'v', '+'}, {0x2569, 'v', '+'},
    {0x253C, 'n', '+'}, {0x256A, 'n', '+'}, {0x256B, 'n', '+'}, {0x256C, 'n', '+'},
    {0x2591, 'a', '#'}, {0x2592, 'a', '#'}, {0x2593, 'a', '#'}, {0x2588, '0', '#'},
    {0x2580, 0, ' '},   {0x2584, 0, ' '},   {0x258C, 0, ' '},   {0x2590, 0, ' '},
    {0x00B0, 'f', '\''}, {0x00B1, 'g', '#'},  {0x2219, '~', 'o'}, {0x00B7, '~', 'o'},
    {0x2022, '~', 'o'}, {0x2264, 'y', '<'}, {0x2265, 'z', '>'}, {0x03C0, '{', '*'},
    {0x00A3, '}', 'f'}, {0x2666, '`', '+'}, {0x25BA, '+', '>'}, {0x2192, '+', '>'},
    {0x25C4, ',', '<'}, {0x2190, ',', '<'}, {0x25B2, '-', '^'}, {0x2191, '-', '^'},
    {0x25BC, '.', 'v'}, {0x2193, '.', 'v'},
};

// What a (char, attribute) pair looks like on this terminal.
Cell cell_for(uint8_t ch, uint8_t attr, ColorDepth depth, bool blink, bool mono) {
  const bool blank = ch == 0x00 || ch == 0x20 || ch == 0xFF;
  Cell c{blank ? U' ' : kCp437ToUnicode[ch], Pen{}};
  Pen& p = c.pen;
  if (mono || depth == ColorDepth::Mono) {
    const int flags = monochrome_look(attr, blink);
    if (flags < 0) return Cell{};
    p.flags = static_cast<uint8_t>(flags);
    return c;
  }
  p.fg = attr & 0x0F;
  p.bg = blink ? (attr >> 4) & 7 : attr >> 4;
  if (blink && (attr & 0x80)) p.flags |= Renderer::kBlink;
  return c;
}

std::string csi_n(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) append_num(s, n);
  s += final;
  return s;
}

std::string horizontal(int d) {
  if (d > 0) return csi_n(d, 'C');
  if (d < 0) return csi_n(-d, 'D');
  return "";
}

std::string cup(int row, int col) {
  std::string s = "\x1b[";
  if (row > 0 || col > 0) append_num(s, row + 1);
  if (col > 0) {
    s += ';';
    append_num(s, col + 1);
  }
  s += 'H';
  return s;
}

}  // namespace

int monochrome_look(uint8_t attr, bool blink) {
  const int ink = attr & 0x0F;
  const int paper = (attr >> 4) & 7;  // a bright paper (blink off) looks like its colour
  // Hidden as on the MDA (00h, 08h, 80h, 88h), and ink the colour of its paper.
  if ((ink & 7) == 0 && paper == 0) return -1;
  if (ink == paper) return -1;
  int flags = 0;
  const bool colour_paper = paper >= 2 && paper <= 6;
  // Black and blue paper is normal video; grey paper reverses black ink
  // only (70h, 78h as on the MDA; other inks there stand out in normal
  // video); every other paper is reverse video, bright, so that a bar of
  // it differs from grey paper.
  if (colour_paper || (paper == 7 && (ink & 7) == 0)) flags |= Renderer::kReverse;
  if (colour_paper || (ink >= 9)) flags |= Renderer::kBold;
  else if (ink == 8) flags |= Renderer::kDim;
  // Blue ink underlines as on the MDA; white, the accent of most colour
  // sets, is underlined too so that it differs from the other bright inks.
  if ((ink & 7) == 1 || ink == 15) flags |= Renderer::kUnderline;
  if (blink && (attr & 0x80)) flags |= Renderer::kBlink;
  return flags;
}

std::string attribute_sgr(uint8_t attr, ColorDepth depth, bool blink, bool mono) {
  return params_between(Pen{}, cell_for('A', attr, depth, blink, mono).pen, depth);
}

Renderer::Renderer(ColorDepth depth, bool cursor_shapes) : depth_(depth), shapes_(cursor_shapes) {}

void Renderer::set_origin(int col, int row) {
  if (col == origin_col_ && row == origin_row_) return;
  origin_col_ = col;
  origin_row_ = row;
  invalidate();
}

void Renderer::set_cursor_strings(std::string hide, std::string show) {
  hide_ = std::move(hide);
  show_ = std::move(show);
  visible_ = -1;
}

void Renderer::set_eight_bit(const char32_t (*table)[128], std::string_view acsc, std::string smacs,
                             std::string rmacs) {
  bytes_.clear();
  smacs_.clear();
  rmacs_.clear();
  invalidate();
  if (table == nullptr) return;
  // acsc pairs each VT100 letter with the byte that draws it in the set.
  const bool have_set = !smacs.empty() && !rmacs.empty();
  auto in_set = [&](char letter, char* b) {
    for (size_t i = 0; have_set && letter && i + 1 < acsc.size(); i += 2)
      if (acsc[i] == letter) {
        *b = acsc[i + 1];
        return true;
      }
    return false;
  };
  for (int code = 0; code < 256; ++code) {
    const char32_t cp = kCp437ToUnicode[code];
    Byte byte{'?', false};
    if (const int own = eight_bit_byte(*table, cp); own >= 0) {
      byte.b = static_cast<char>(own);
    } else if (const auto g = std::find_if(std::begin(kLineGlyphs), std::end(kLineGlyphs),
                                           [cp](const LineGlyph& l) { return l.cp == cp; });
               g != std::end(kLineGlyphs)) {
      byte.acs = in_set(g->letter, &byte.b);
      if (!byte.acs) byte.b = g->ascii;
    }
    bytes_.emplace(cp, byte);
  }
  bytes_.emplace(U' ', Byte{' ', false});
  smacs_ = std::move(smacs);
  rmacs_ = std::move(rmacs);
}

void Renderer::sgr_to(std::string& out, Pen& cur, const Pen& to) const {
  if (cur == to) return;
  const std::string inc = params_between(cur, to, depth_);
  // From SGR 0 a long way back may be shorter (several flags off at once).
  std::string reset = params_between(Pen{}, to, depth_);
  if (!reset.empty()) reset.insert(0, "0;");
  out += "\x1b[";
  out += reset.size() < inc.size() ? reset : inc;
  out += 'm';
  cur = to;
}

void Renderer::put(std::string& out, Ink& cur, const Cell& c) const {
  sgr_to(out, cur.pen, c.pen);
  if (bytes_.empty()) {
    append_utf8(out, c.ch);
    return;
  }
  const auto it = bytes_.find(c.ch);
  const Byte byte = it == bytes_.end() ? Byte{'?', false} : it->second;
  if (byte.acs != cur.acs) {
    out += byte.acs ? smacs_ : rmacs_;
    cur.acs = byte.acs;
  }
  out += byte.b;
}

std::string Renderer::move_to(int row, int col) const {
  if (row == cur_row_ && col == cur_col_) return "";
  const int term_col = origin_col_ + col;
  std::string best = cup(origin_row_ + row, term_col);
  if (cur_row_ < 0) return best;
  auto consider = [&best](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  const int dr = row - cur_row_;
  const std::string vertical = dr > 0 ? csi_n(dr, 'B') : dr < 0 ? csi_n(-dr, 'A') : "";
  if (cur_col_ >= 0) consider(vertical + horizontal(col - cur_col_));
  // From the left edge; CR also ends a pending wrap after the last column.
  // A bare LF is safe here: with or without ONLCR it lands in column 0.
  const std::string right = horizontal(term_col);
  consider("\r" + vertical + right);
  if (dr > 0 && dr < 4) consider("\r" + std::string(static_cast<size_t>(dr), '\n') + right);
  return best;
}

void Renderer::cursor_at(std::string& out, int row, int col) {
  out += move_to(row, col);
  cur_row_ = row;
  cur_col_ = col;
}

std::string Renderer::render(const ScreenImage& img) {
  std::array<Cell, kScreenCols * kScreenRows> next;
  for (int i = 0; i < kScreenCols * kScreenRows; ++i)
    next[i] = cell_for(img.cells[2 * i], img.cells[2 * i + 1], depth_, img.blink, img.mono);

  std::string out;
  if (!valid_) {
    // Clear with SGR 0 first: a clear takes the current background on
    // most terminals, and the margins of a larger terminal stay plain.
    out = "\x1b[m\x1b[2J";
    shadow_.fill(Cell{});
    ink_ = Ink{};
    cur_row_ = cur_col_ = -1;
    visible_ = shape_ = -1;
    valid_ = true;
  }

  auto on_screen = [](int col, int row) { return col >= 0 && col < kScreenCols && row >= 0 && row < kScreenRows; };
  const bool show = img.cursor_visible && on_screen(img.cursor_col, img.cursor_row);
  if (!show && visible_ != 0) {
    out += hide_;
    visible_ = 0;
  }

  for (int row = 0; row < kScreenRows; ++row) {
    const Cell* want = &next[row * kScreenCols];
    Cell* have = &shadow_[row * kScreenCols];
    int col = 0;
    while (col < kScreenCols && want[col] == have[col]) ++col;
    if (col == kScreenCols) continue;
    cursor_at(out, row, col);
    for (;;) {
      for (; col < kScreenCols && !(want[col] == have[col]); ++col) {
        put(out, ink_, want[col]);
        have[col] = want[col];
      }
      // Past the last column the terminal may be waiting to wrap: only an
      // absolute move or CR is trusted from there.
      cur_col_ = col < kScreenCols ? col : -1;
      int next_dirty = col;
      while (next_dirty < kScreenCols && want[next_dirty] == have[next_dirty]) ++next_dirty;
      if (next_dirty == kScreenCols) break;

      // A short gap of unchanged cells may be cheaper to write again than to jump.
      const std::string jump = move_to(row, next_dirty);
      Pen jump_pen = ink_.pen;
      std::string jump_sgr;
      sgr_to(jump_sgr, jump_pen, want[next_dirty].pen);
      const size_t jump_cost = jump.size() + jump_sgr.size();
      bool rewrite = false;
      if (static_cast<size_t>(next_dirty - col) < jump_cost) {
        std::string again;
        Ink again_ink = ink_;
        for (int c = col; c < next_dirty; ++c) put(again, again_ink, want[c]);
        std::string again_sgr;
        Pen after = again_ink.pen;
        sgr_to(again_sgr, after, want[next_dirty].pen);
        if (again.size() + again_sgr.size() <= jump_cost) {
          out += again;
          ink_ = again_ink;
          rewrite = true;
        }
      }
      if (!rewrite) out += jump;
      col = next_dirty;
      cur_col_ = col;
    }
  }

  // Between frames the terminal is in its own character set: a program
  // started next, or the shell after us, never finds line drawing on.
  if (ink_.acs) {
    out += rmacs_;
    ink_.acs = false;
  }

  // A hidden cursor rests on the focus: screen readers follow the cursor.
  if (!show && on_screen(img.focus_col, img.focus_row)) cursor_at(out, img.focus_row, img.focus_col);
  if (show) {
    cursor_at(out, img.cursor_row, img.cursor_col);
    const int shape = img.cursor_block ? 1 : 0;
    if (shapes_ && shape_ != shape) {
      out += img.cursor_block ? "\x1b[2 q" : "\x1b[4 q";
      shape_ = shape;
    }
    if (visible_ != 1) {
      out += show_;
      visible_ = 1;
    }
  }
  return out;
}

}  // namespace tav::host
