// The terminal renderer: its bytes replayed into a small terminal model must
// give back the screen, cost no more than the change needs, and never lean
// on the terminal's right-margin wrap.
#include "platform/host/term_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/cp437.h"
#include "toolkit/colorset.h"

namespace tav::host {
namespace {

constexpr int kCells = kScreenCols * kScreenRows;

// BIOS colour order, VGA's own RGB.
constexpr int kVgaRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

int bios_from_ansi(int a) { return ((a & 1) << 2) | (a & 2) | ((a >> 2) & 1); }

// What a person sees in one cell. Colours are BIOS indices, -1 the
// terminal's default.
struct Look {
  char32_t ch = U' ';
  int fg = -1, bg = -1;
  bool bold = false, underline = false, blink = false, reverse = false, dim = false;
};

// A strict model of an xterm-like terminal: it applies what the renderer may
// send and records as a fault everything it must not do (wrap, scroll, a
// relative move from a pending wrap, a clear under a coloured pen, any
// sequence outside its small vocabulary).
class MiniTerm {
 public:
  MiniTerm(int cols = kScreenCols, int rows = kScreenRows)
      : cols_(cols), rows_(rows), grid_(static_cast<size_t>(cols * rows)) {}

  void feed(std::string_view bytes) {
    for (char c : bytes) step(static_cast<unsigned char>(c));
  }

  // Leaves junk everywhere: text, a coloured pen, the cursor waiting to wrap.
  void scramble(std::mt19937& rng) {
    for (Look& l : grid_) l = Look{U'#', int(rng() % 16), int(rng() % 16), true, true, true, true};
    pen_ = Look{U' ', 3, 5, true, true, true, true};
    x_ = cols_ - 1;
    y_ = int(rng() % rows_);
    pending_ = true;
    visible_ = rng() % 2;
    shape_ = 6;
  }

  const Look& at(int col, int row) const { return grid_[static_cast<size_t>(row * cols_ + col)]; }
  int x() const { return x_; }
  int y() const { return y_; }
  bool pending() const { return pending_; }
  bool visible() const { return visible_; }
  int shape() const { return shape_; }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  void fault(std::string what) { faults_.push_back(std::move(what)); }

  void step(unsigned char b) {
    switch (state_) {
      case State::Ground:
        if (utf8_left_ > 0) {
          if ((b & 0xC0) != 0x80) fault("broken UTF-8");
          cp_ = (cp_ << 6) | (b & 0x3F);
          if (--utf8_left_ == 0) print(cp_);
        } else if (b == 0x1B) {
          state_ = State::Esc;
        } else if (b == '\r') {
          x_ = 0;
          pending_ = false;
        } else if (b == '\n') {
          if (pending_) fault("LF at a pending wrap");
          if (y_ == rows_ - 1) fault("scrolled");
          else ++y_;
        } else if (b < 0x20 || b == 0x7F) {
          fault("control " + std::to_string(b));
        } else if (b < 0x80) {
          print(b);
        } else if ((b & 0xE0) == 0xC0) {
          cp_ = b & 0x1F, utf8_left_ = 1;
        } else if ((b & 0xF0) == 0xE0) {
          cp_ = b & 0x0F, utf8_left_ = 2;
        } else if ((b & 0xF8) == 0xF0) {
          cp_ = b & 0x07, utf8_left_ = 3;
        } else {
          fault("broken UTF-8");
        }
        break;
      case State::Esc:
        if (b == '[') {
          state_ = State::Csi;
          seq_.clear();
        } else {
          fault("ESC " + std::string(1, char(b)));
          state_ = State::Ground;
        }
        break;
      case State::Csi:
        if (b >= 0x40 && b <= 0x7E) {
          csi(seq_, char(b));
          state_ = State::Ground;
        } else {
          seq_ += char(b);
        }
        break;
    }
  }

  void print(char32_t cp) {
    if (pending_) {
      fault("wrapped at the right margin");
      pending_ = false;
      x_ = 0;
      if (y_ == rows_ - 1) fault("scrolled");
      else ++y_;
    }
    Look& l = grid_[static_cast<size_t>(y_ * cols_ + x_)];
    l = pen_;
    l.ch = cp;
    if (x_ == cols_ - 1) pending_ = true;
    else ++x_;
  }

  static std::vector<int> numbers(const std::string& s) {
    std::vector<int> v;
    int n = -1;
    for (char c : s) {
      if (c == ';') {
        v.push_back(n);
        n = -1;
      } else {
        n = (n < 0 ? 0 : n * 10) + (c - '0');
      }
    }
    v.push_back(n);
    return v;
  }

  void csi(const std::string& seq, char final) {
    if (seq == "?25" && (final == 'h' || final == 'l')) {
      visible_ = final == 'h';
      return;
    }
    if (final == 'q' && seq.size() == 2 && seq[1] == ' ') {
      shape_ = seq[0] - '0';
      return;
    }
    if (seq.find_first_not_of("0123456789;") != std::string::npos) {
      fault("CSI " + seq + final);
      return;
    }
    const std::vector<int> p = numbers(seq);
    const int n = p[0] < 1 ? 1 : p[0];
    auto relative = [&](int dx, int dy) {
      if (pending_) fault("relative move at a pending wrap");
      x_ = std::clamp(x_ + dx, 0, cols_ - 1);
      y_ = std::clamp(y_ + dy, 0, rows_ - 1);
      pending_ = false;
    };
    switch (final) {
      case 'H':
        y_ = std::clamp(n, 1, rows_) - 1;
        x_ = std::clamp(p.size() > 1 && p[1] > 0 ? p[1] : 1, 1, cols_) - 1;
        pending_ = false;
        break;
      case 'A': relative(0, -n); break;
      case 'B': relative(0, n); break;
      case 'C': relative(n, 0); break;
      case 'D': relative(-n, 0); break;
      case 'J':
        if (p[0] != 2) fault("ED " + seq);
        if (pen_.bg != -1 || pen_.reverse) fault("clear under a coloured pen");
        for (Look& l : grid_) l = Look{};
        break;
      case 'm': sgr(p); break;
      default: fault("CSI " + seq + final);
    }
  }

  void sgr(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      const int v = p[i] < 0 ? 0 : p[i];
      if (v == 0) pen_ = Look{};
      else if (v == 1) pen_.bold = true;
      else if (v == 2) pen_.dim = true;
      else if (v == 22) pen_.bold = pen_.dim = false;
      else if (v == 4) pen_.underline = true;
      else if (v == 24) pen_.underline = false;
      else if (v == 5) pen_.blink = true;
      else if (v == 25) pen_.blink = false;
      else if (v == 7) pen_.reverse = true;
      else if (v == 27) pen_.reverse = false;
      else if (v >= 30 && v <= 37) pen_.fg = bios_from_ansi(v - 30);
      else if (v >= 90 && v <= 97) pen_.fg = 8 + bios_from_ansi(v - 90);
      else if (v == 39) pen_.fg = -1;
      else if (v >= 40 && v <= 47) pen_.bg = bios_from_ansi(v - 40);
      else if (v >= 100 && v <= 107) pen_.bg = 8 + bios_from_ansi(v - 100);
      else if (v == 49) pen_.bg = -1;
      else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        const int rgb = (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
        int index = -1;
        for (int k = 0; k < 16; ++k)
          if (kVgaRgb[k] == rgb) index = k;
        if (index < 0) fault("not a VGA colour");
        (v == 38 ? pen_.fg : pen_.bg) = index;
        i += 4;
      } else {
        fault("SGR " + std::to_string(v));
      }
    }
  }

  enum class State { Ground, Esc, Csi };
  int cols_, rows_;
  std::vector<Look> grid_;
  Look pen_;
  int x_ = 0, y_ = 0;
  bool pending_ = false, visible_ = true;
  int shape_ = 0;
  State state_ = State::Ground;
  std::string seq_;
  char32_t cp_ = 0;
  int utf8_left_ = 0;
  std::vector<std::string> faults_;
};

// The cell as the PC would show it, from the adapter's rules.
Look expected(uint8_t ch, uint8_t attr, const ScreenImage& img, ColorDepth depth) {
  Look l;
  l.ch = ch == 0 || ch == 0xFF ? U' ' : kCp437ToUnicode[ch];
  l.blink = img.blink && (attr & 0x80);
  if (img.mono || depth == ColorDepth::Mono) {
    // Which look is the rule's own test below; here it is what the frames must show.
    const int flags = monochrome_look(attr, img.blink);
    if (flags < 0) return Look{};
    l.reverse = flags & Renderer::kReverse;
    l.underline = flags & Renderer::kUnderline;
    l.bold = flags & Renderer::kBold;
    l.dim = flags & Renderer::kDim;
    l.blink = flags & Renderer::kBlink;
  } else {
    l.fg = attr & 15;
    l.bg = img.blink ? (attr >> 4) & 7 : attr >> 4;
  }
  return l;
}

bool looks_same(const Look& got, const Look& want) {
  return got.ch == want.ch && got.fg == want.fg && got.bg == want.bg && got.bold == want.bold && got.dim == want.dim &&
         got.underline == want.underline && got.blink == want.blink && got.reverse == want.reverse;
}

// Checks the model terminal shows img at origin, and returns the first
// difference for the failure message.
::testing::AssertionResult shows(const MiniTerm& t, const ScreenImage& img, ColorDepth depth,
                                 int ox = 0, int oy = 0, bool shapes = true) {
  if (!t.faults().empty()) return ::testing::AssertionFailure() << "fault: " << t.faults()[0];
  for (int i = 0; i < kCells; ++i) {
    const int col = i % kScreenCols, row = i / kScreenCols;
    const Look want = expected(img.cells[2 * i], img.cells[2 * i + 1], img, depth);
    const Look& got = t.at(ox + col, oy + row);
    if (!looks_same(got, want))
      return ::testing::AssertionFailure()
             << "cell " << col << "," << row << " char " << int(img.cells[2 * i]) << " attr "
             << int(img.cells[2 * i + 1]) << ": got U+" << std::hex << uint32_t(got.ch) << std::dec
             << " fg " << got.fg << " bg " << got.bg << " b" << got.bold << " u" << got.underline
             << " k" << got.blink << " r" << got.reverse;
  }
  const bool on = img.cursor_visible && img.cursor_row < kScreenRows && img.cursor_col < kScreenCols;
  if (t.visible() != on) return ::testing::AssertionFailure() << "cursor visibility";
  if (on && (t.x() != ox + img.cursor_col || t.y() != oy + img.cursor_row || t.pending()))
    return ::testing::AssertionFailure() << "cursor at " << t.x() << "," << t.y();
  if (on && shapes && t.shape() != (img.cursor_block ? 2 : 4))
    return ::testing::AssertionFailure() << "cursor shape " << t.shape();
  const bool focus = img.focus_col >= 0 && img.focus_col < kScreenCols && img.focus_row >= 0 &&
                     img.focus_row < kScreenRows;
  if (!on && focus && (t.x() != ox + img.focus_col || t.y() != oy + img.focus_row || t.pending()))
    return ::testing::AssertionFailure() << "hidden cursor at " << t.x() << "," << t.y() << ", not on the focus";
  return ::testing::AssertionSuccess();
}

void set_cell(ScreenImage& img, int col, int row, uint8_t ch, uint8_t attr) {
  img.cells[2 * (row * kScreenCols + col)] = ch;
  img.cells[2 * (row * kScreenCols + col) + 1] = attr;
}

ScreenImage filled(uint8_t ch, uint8_t attr) {
  ScreenImage img;
  for (int i = 0; i < kCells; ++i) set_cell(img, i % kScreenCols, i / kScreenCols, ch, attr);
  img.cursor_visible = false;
  return img;
}

// Screens that look like the programs': runs of one attribute, frames, text.
class FrameMaker {
 public:
  explicit FrameMaker(uint32_t seed) : rng_(seed) {}
  std::mt19937& rng() { return rng_; }

  uint8_t attr() {
    static constexpr uint8_t kUsual[] = {0x07, 0x17, 0x1F, 0x70, 0x30, 0x4E, 0x0F, 0x9F, 0x01, 0x00};
    return rng_() % 3 ? kUsual[rng_() % std::size(kUsual)] : uint8_t(rng_());
  }
  uint8_t ch() {
    static constexpr uint8_t kUsual[] = {' ', 'A', 'z', 0xC4, 0xB3, 0xDA, 0xB0, 0xDB, 0, 0xFF, 1, 0x7F};
    return rng_() % 2 ? kUsual[rng_() % std::size(kUsual)] : uint8_t(rng_());
  }

  ScreenImage random_frame(bool mono) {
    ScreenImage img;
    img.mono = mono;
    uint8_t a = attr();
    for (int i = 0; i < kCells; ++i) {
      if (rng_() % 8 == 0) a = attr();
      img.cells[2 * i] = ch();
      img.cells[2 * i + 1] = a;
    }
    img.cursor_col = int(rng_() % kScreenCols);
    img.cursor_row = int(rng_() % kScreenRows);
    img.cursor_visible = rng_() % 2;
    return img;
  }

  // A small change of the kind a program makes between two frames.
  void change(ScreenImage& img) {
    const int row = int(rng_() % kScreenRows), col = int(rng_() % kScreenCols);
    const int len = 1 + int(rng_() % (kScreenCols - col));
    switch (rng_() % 7) {
      case 0:  // a few scattered cells
        for (int k = 0; k < 4; ++k)
          set_cell(img, int(rng_() % kScreenCols), int(rng_() % kScreenRows), ch(), attr());
        break;
      case 1: {  // a highlight bar: same characters, new attribute, the focus on it
        const uint8_t a = attr();
        for (int c = col; c < col + len; ++c) img.cells[2 * (row * kScreenCols + c) + 1] = a;
        img.focus_col = col;
        img.focus_row = row;
        break;
      }
      case 2: {  // a line of text
        const uint8_t a = attr();
        for (int c = col; c < col + len; ++c) set_cell(img, c, row, ch(), a);
        break;
      }
      case 3:  // the bottom-right corner
        set_cell(img, kScreenCols - 1, kScreenRows - 1, ch(), attr());
        break;
      case 4:
        img.blink = !img.blink;
        break;
      case 5:
        img.cursor_col = col;
        img.cursor_row = rng_() % 5 == 0 ? kScreenRows : row;  // off the screen hides it
        img.cursor_visible = rng_() % 3;
        img.cursor_block = rng_() % 2;
        break;
      default:  // every other cell on a row, so gaps alternate with changes
        for (int c = col; c < kScreenCols; c += 2) set_cell(img, c, row, ch(), attr());
        break;
    }
  }

 private:
  std::mt19937 rng_;
};

struct ReplayCase {
  const char* name;
  ColorDepth depth;
  bool mono_image;
  int term_cols, term_rows, origin_col, origin_row;
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class RenderReplay : public ::testing::TestWithParam<ReplayCase> {};

// Frame after frame of small changes, now and then a lost terminal: the
// model terminal always ends up showing exactly the image.
TEST_P(RenderReplay, TerminalShowsEveryFrame) {
  const ReplayCase& p = GetParam();
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    FrameMaker make(seed);
    Renderer r(p.depth);
    r.set_origin(p.origin_col, p.origin_row);
    MiniTerm term(p.term_cols, p.term_rows);
    term.scramble(make.rng());
    ScreenImage img = make.random_frame(p.mono_image);
    term.feed(r.render(img));
    ASSERT_TRUE(shows(term, img, p.depth, p.origin_col, p.origin_row)) << "seed " << seed;
    for (int frame = 0; frame < 150; ++frame) {
      if (frame % 50 == 49) {
        r.invalidate();
        term.scramble(make.rng());
      } else if (frame % 37 == 36) {
        img = make.random_frame(p.mono_image);
      } else {
        make.change(img);
      }
      term.feed(r.render(img));
      ASSERT_TRUE(shows(term, img, p.depth, p.origin_col, p.origin_row))
          << "seed " << seed << " frame " << frame;
    }
    // The margins of a larger terminal are cleared and stay so.
    for (int row = 0; row < p.term_rows; ++row)
      for (int col = 0; col < p.term_cols; ++col) {
        const bool inside = col >= p.origin_col && col < p.origin_col + kScreenCols &&
                            row >= p.origin_row && row < p.origin_row + kScreenRows;
        if (!inside) {
          ASSERT_EQ(term.at(col, row).ch, U' ') << col << "," << row;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, RenderReplay,
    ::testing::Values(ReplayCase{"Ansi16", ColorDepth::Ansi16, false, 80, 25, 0, 0},
                      ReplayCase{"Truecolor", ColorDepth::Truecolor, false, 80, 25, 0, 0},
                      ReplayCase{"MonoTerminal", ColorDepth::Mono, true, 80, 25, 0, 0},
                      ReplayCase{"MdaOnColour", ColorDepth::Ansi16, true, 80, 25, 0, 0},
                      ReplayCase{"Centred", ColorDepth::Ansi16, false, 100, 31, 10, 3},
                      ReplayCase{"WiderByOne", ColorDepth::Truecolor, false, 81, 26, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Render, AttributeToSgr) {
  struct Case {
    uint8_t attr;
    ColorDepth depth;
    bool blink, mono;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, ColorDepth::Ansi16, true, false, "37;40"},
      {0x1F, ColorDepth::Ansi16, true, false, "97;44"},  // blue is BIOS 1, ANSI 4
      {0x4E, ColorDepth::Ansi16, true, false, "93;41"},  // yellow on red
      {0x36, ColorDepth::Ansi16, true, false, "33;46"},  // brown is dark yellow
      {0x9F, ColorDepth::Ansi16, true, false, "5;97;44"},
      {0x9F, ColorDepth::Ansi16, false, false, "97;104"},  // bit 7 as bright background
      {0xF0, ColorDepth::Ansi16, false, false, "30;107"},
      {0x06, ColorDepth::Truecolor, true, false, "38;2;170;85;0;48;2;0;0;0"},
      {0xC9, ColorDepth::Truecolor, true, false, "5;38;2;85;85;255;48;2;170;0;0"},
      {0xC9, ColorDepth::Truecolor, false, false, "38;2;85;85;255;48;2;255;85;85"},
      // Without colours, on either kind of terminal: the MDA's rules ...
      {0x07, ColorDepth::Mono, true, true, ""},
      {0x0F, ColorDepth::Mono, true, true, "1;4"},
      {0x0B, ColorDepth::Mono, true, true, "1"},
      {0x01, ColorDepth::Mono, true, true, "4"},
      {0x09, ColorDepth::Mono, true, true, "1;4"},
      {0x70, ColorDepth::Mono, true, true, "7"},
      {0x78, ColorDepth::Mono, true, true, "2;7"},
      {0xF0, ColorDepth::Mono, true, true, "5;7"},
      {0xF0, ColorDepth::Mono, false, true, "7"},
      {0x87, ColorDepth::Mono, true, true, "5"},
      {0x17, ColorDepth::Mono, true, true, ""},
      {0x71, ColorDepth::Ansi16, true, true, "4"},
      {0x74, ColorDepth::Ansi16, true, true, ""},
      // ... and colour paper as bright reverse video.
      {0x20, ColorDepth::Mono, true, true, "1;7"},
      {0x31, ColorDepth::Mono, true, true, "1;4;7"},
      {0x5E, ColorDepth::Mono, true, false, "1;7"},
      {0x30, ColorDepth::Mono, true, false, "1;7"},
      {0x1F, ColorDepth::Mono, true, false, "1;4"},
      {0x18, ColorDepth::Mono, true, false, "2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(attribute_sgr(c.attr, c.depth, c.blink, c.mono), c.sgr)
        << std::hex << int(c.attr) << " depth " << int(c.depth) << " blink " << c.blink << " mono "
        << c.mono;
}

// Without colours, whatever the built-in colour sets draw side by side
// still looks different.
TEST(Render, MonochromeKeepsTheColourSetsNeighboursApart) {
  colorsets_reset();
  const auto shadow = [](uint16_t text) { return static_cast<uint16_t>((text & 0xF0) | 0x08); };
  struct Pair {
    const char* what;
    uint16_t a, b;
  };
  const Pair pairs[] = {
      {"item list bar", program_colors.text, program_colors.highlight},
      {"item hot letters", program_colors.text, program_colors.accent},
      {"item list against the screen", program_colors.text, screen_colors.text},
      {"drop-down bar", dropdown_colors.text, dropdown_colors.highlight},
      {"drop-down hot letters", dropdown_colors.text, dropdown_colors.accent},
      {"hot letter against the bar", dropdown_colors.highlight, dropdown_colors.accent},
      {"drop-down button", dropdown_colors.text, dropdown_colors.button},
      {"drop-down button hot letters", dropdown_colors.button, dropdown_colors.button_accent},
      {"field being edited", dialog_colors.text, dialog_colors.highlight},
      {"dialog button", dialog_colors.text, dialog_colors.button},
      {"dialog button hot letters", dialog_colors.button, dialog_colors.button_accent},
      {"help button", help_colors.text, help_colors.button},
      {"help button hot letters", help_colors.button, help_colors.button_accent},
      {"help hot letters", help_colors.text, help_colors.accent},
      {"error box against the screen", error_colors.text, screen_colors.text},
      {"error box against the item list", error_colors.text, program_colors.text},
      {"error box against a dialog", error_colors.text, dialog_colors.text},
      {"dialog against the item list", dialog_colors.text, program_colors.text},
      {"disabled drop-down entries", dropdown_colors.text, 0x78},
      {"disabled entries against the bar", dropdown_colors.highlight, 0x78},
  };
  for (const Pair& p : pairs) {
    const int a = monochrome_look(static_cast<uint8_t>(p.a), true), b = monochrome_look(static_cast<uint8_t>(p.b), true);
    EXPECT_GE(a, 0) << p.what;
    EXPECT_NE(a, b) << p.what << std::hex << ": " << p.a << " and " << p.b;
  }
  // A button's shadow is drawn, raised or pressed.
  for (uint16_t text : {dialog_colors.text, dropdown_colors.text, help_colors.text})
    EXPECT_GE(monochrome_look(static_cast<uint8_t>(shadow(text)), true), 0) << std::hex << text;
}

TEST(Render, HiddenCellsLookBlank) {
  // Attributes the MDA does not show, and black on black in colour.
  for (uint8_t attr : {0x00, 0x08, 0x80, 0x88}) {
    ScreenImage img = filled('X', attr);
    img.mono = true;
    Renderer r(ColorDepth::Mono);
    MiniTerm term;
    term.feed(r.render(img));
    EXPECT_TRUE(shows(term, img, ColorDepth::Mono)) << int(attr);
    EXPECT_EQ(term.at(3, 3).ch, U' ');
  }
}

TEST(Render, NothingToSendWhenNothingShowsDifferently) {
  struct Case {
    const char* what;
    ColorDepth depth;
    bool mono;
    void (*edit)(ScreenImage&);
  };
  const Case cases[] = {
      {"same frame", ColorDepth::Ansi16, false, [](ScreenImage&) {}},
      {"char 0, 32 and 255", ColorDepth::Truecolor, false,
       [](ScreenImage& i) { set_cell(i, 6, 5, 0xFF, 0x17), set_cell(i, 7, 5, 0, 0x17); }},
      {"hidden cursor moved", ColorDepth::Ansi16, false,
       [](ScreenImage& i) { i.cursor_col = 40, i.cursor_row = 12; }},
      {"MDA hidden attributes", ColorDepth::Mono, true,
       [](ScreenImage& i) { set_cell(i, 0, 0, 'Q', 0x88); }},
  };
  for (const Case& c : cases) {
    ScreenImage img = filled(' ', 0x17);
    set_cell(img, 0, 0, 'Z', 0x00);
    img.mono = c.mono;
    Renderer r(c.depth);
    EXPECT_NE(r.render(img), "");
    c.edit(img);
    EXPECT_EQ(r.render(img), "") << c.what;
  }
}

// One changed cell costs a cursor move, the SGR that differs, the glyph.
TEST(Render, SmallChangesCostWhatTheyNeed) {
  struct Case {
    ColorDepth depth;
    bool mono;
    uint8_t base, attr;
    const char* bytes;
  };
  const Case cases[] = {
      {ColorDepth::Ansi16, false, 0x17, 0x1E, "\x1b[6;11H\x1b[93mx"},  // foreground only
      {ColorDepth::Ansi16, false, 0x17, 0x47, "\x1b[6;11H\x1b[41mx"},  // background only
      {ColorDepth::Ansi16, false, 0x17, 0x97, "\x1b[6;11H\x1b[5mx"},   // blink only
      {ColorDepth::Ansi16, false, 0x17, 0x4E, "\x1b[6;11H\x1b[93;41mx"},
      {ColorDepth::Truecolor, false, 0x17, 0x1E, "\x1b[6;11H\x1b[38;2;255;255;85mx"},
      {ColorDepth::Mono, true, 0x07, 0x0E, "\x1b[6;11H\x1b[1mx"},
      {ColorDepth::Mono, true, 0x0E, 0x07, "\x1b[6;11H\x1b[mx"},
      {ColorDepth::Mono, true, 0x0E, 0x78, "\x1b[6;11H\x1b[0;2;7mx"},    // bold to dim through a reset
      {ColorDepth::Mono, true, 0x8F, 0x70, "\x1b[6;11H\x1b[0;7mx"},  // three changes, reset is shorter
      {ColorDepth::Mono, true, 0x07, 0x07, ""},
  };
  for (const Case& c : cases) {
    ScreenImage img = filled('x', c.base);
    img.mono = c.mono;
    Renderer r(c.depth);
    r.render(img);
    set_cell(img, 10, 5, 'x', c.attr);
    EXPECT_EQ(r.render(img), c.bytes) << std::hex << int(c.base) << " -> " << int(c.attr);
  }
}

// Between two changes on a row, a short run of unchanged cells is written
// again and a long one is jumped over.
TEST(Render, GapsAreRewrittenOrJumpedWhicheverIsShorter) {
  struct Case {
    int second_col;
    const char* bytes;
  };
  const Case cases[] = {
      {11, "\x1b[6;11HAB"},
      {12, "\x1b[6;11HAxB"},
      {14, "\x1b[6;11HAxxxB"},  // 3 cells beat "\x1b[3C"
      {16, "\x1b[6;11HA\x1b[5CB"},
      {40, "\x1b[6;11HA\x1b[29CB"},
  };
  for (const Case& c : cases) {
    ScreenImage img = filled('x', 0x17);
    Renderer r(ColorDepth::Ansi16);
    r.render(img);
    set_cell(img, 10, 5, 'A', 0x17);
    set_cell(img, c.second_col, 5, 'B', 0x17);
    EXPECT_EQ(r.render(img), c.bytes) << c.second_col;
  }
}

TEST(Render, CursorEndsWhereTheImageHasIt) {
  ScreenImage img = filled('.', 0x07);
  img.cursor_visible = true;
  img.cursor_col = 4;
  img.cursor_row = 2;
  Renderer r(ColorDepth::Ansi16);
  MiniTerm term;
  term.feed(r.render(img));
  EXPECT_TRUE(shows(term, img, ColorDepth::Ansi16));

  img.cursor_block = true;
  EXPECT_EQ(r.render(img), "\x1b[2 q");
  img.cursor_col = 5;
  EXPECT_EQ(r.render(img), "\x1b[C");
  img.cursor_visible = false;
  EXPECT_EQ(r.render(img), "\x1b[?25l");
  img.cursor_visible = true;
  EXPECT_EQ(r.render(img), "\x1b[?25h");

  // Without cursor shapes the terminal never hears of them.
  Renderer plain(ColorDepth::Ansi16, false);
  EXPECT_EQ(plain.render(img).find(" q"), std::string::npos);
  img.cursor_block = false;
  EXPECT_EQ(plain.render(img), "");
}

// A hidden cursor is parked on the focus after every frame, so a screen
// reader follows the highlight; a frame that changes only a far line (the
// clock) costs one move there and one back.
TEST(Render, HiddenCursorRestsOnTheFocus) {
  struct Step {
    const char* what;
    void (*edit)(ScreenImage&);
    const char* bytes;
  };
  const Step steps[] = {
      {"clock written", [](ScreenImage& i) { for (int c = 17; c < 24; ++c) set_cell(i, c, 24, '1', 0x17); },
       "\x1b[25;18H1111111\x1b[7;15H"},
      {"nothing changed", [](ScreenImage&) {}, ""},
      {"focus one row down", [](ScreenImage& i) { i.focus_row = 7; }, "\x1b[B"},
      {"focus gone: the cursor stays", [](ScreenImage& i) { i.focus_row = -1; }, ""},
      {"focus off the screen counts as none", [](ScreenImage& i) { i.focus_row = kScreenRows, i.focus_col = 3; }, ""},
      {"focus back", [](ScreenImage& i) { i.focus_row = 6, i.focus_col = 14; }, "\x1b[A"},
      {"a shown cursor wins",
       [](ScreenImage& i) { i.cursor_visible = true, i.cursor_col = 20, i.cursor_row = 6; },
       "\x1b[6C\x1b[4 q\x1b[?25h"},
      {"hidden again: back on the focus", [](ScreenImage& i) { i.cursor_visible = false; },
       "\x1b[?25l\x1b[6D"},
  };
  ScreenImage img = filled('.', 0x17);
  img.focus_col = 14;
  img.focus_row = 6;
  Renderer r(ColorDepth::Ansi16);
  MiniTerm term;
  term.feed(r.render(img));
  ASSERT_TRUE(shows(term, img, ColorDepth::Ansi16));
  for (const Step& s : steps) {
    s.edit(img);
    const std::string bytes = r.render(img);
    EXPECT_EQ(bytes, s.bytes) << s.what;
    term.feed(bytes);
    EXPECT_TRUE(shows(term, img, ColorDepth::Ansi16)) << s.what;
  }
}

TEST(Render, CursorStringsComeFromTheTerminal) {
  ScreenImage img = filled('.', 0x07);
  Renderer r(ColorDepth::Ansi16);
  r.set_cursor_strings("<hide>", "<show>");
  EXPECT_NE(r.render(img).find("<hide>"), std::string::npos);
  img.cursor_visible = true;
  const std::string out = r.render(img);
  EXPECT_EQ(out.substr(out.size() - 6), "<show>");
}

// A terminal of an 8-bit character set gets one byte per glyph: the set's
// own, else its line-drawing set, else an ASCII likeness, else "?"; and it
// is in its own set again after every frame.
TEST(Render, AnEightBitTerminalGetsItsOwnBytes) {
  char32_t latin1[128];
  for (int i = 0; i < 128; ++i) latin1[i] = static_cast<char32_t>(0x80 + i);
  char32_t with_lines[128];
  std::copy(std::begin(latin1), std::end(latin1), with_lines);
  with_lines[0x20] = 0x2550;   // a set with the double line of its own at A0h
  // xterm's: no solid block and no arrows in its set.
  const std::string xterm_acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  struct Case {
    const char* what;
    const char32_t (*table)[128];
    std::string acsc, smacs, rmacs;
    std::string row;   // what the row "é╔═╗α█░ ►" goes out as
  };
  const Case cases[] = {
      {"Latin-1 with a line-drawing set", &latin1, xterm_acsc, "\x1b(0", "\x1b(B",
       "\xe9\x1b(0lqk\x1b(B?#\x1b(0a\x1b(B >"},
      {"no line-drawing set", &latin1, "", "", "", "\xe9+-+?## >"},
      {"a set switch but no characters for it", &latin1, "", "\x1b(0", "\x1b(B", "\xe9+-+?## >"},
      {"the set's own double line first", &with_lines, xterm_acsc, "\x1b(0", "\x1b(B",
       "\xe9\x1b(0l\x1b(B\xa0\x1b(0k\x1b(B?#\x1b(0a\x1b(B >"},
      {"UTF-8 again", nullptr, xterm_acsc, "\x1b(0", "\x1b(B",
       "\xc3\xa9\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xce\xb1\xe2\x96\x88\xe2\x96\x91 \xe2\x96\xba"},
  };
  const uint8_t glyphs[] = {0x82, 0xC9, 0xCD, 0xBB, 0xE0, 0xDB, 0xB0, ' ', 0x10};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenImage img = filled(' ', 0x07);
    for (int i = 0; i < static_cast<int>(sizeof glyphs); ++i) set_cell(img, i, 3, glyphs[i], 0x07);
    set_cell(img, kScreenCols - 1, kScreenRows - 1, 0xCD, 0x07);   // the frame's last cell in the set
    Renderer r(ColorDepth::Ansi16);
    r.set_eight_bit(&latin1, xterm_acsc, "\x1b(0", "\x1b(B");
    r.set_eight_bit(c.table, c.acsc, c.smacs, c.rmacs);
    const std::string out = r.render(img);
    EXPECT_NE(out.find(c.row), std::string::npos) << ::testing::PrintToString(out);
    if (c.table && !c.acsc.empty()) {
      EXPECT_LT(out.rfind("\x1b(0"), out.rfind("\x1b(B"));
    }
    if (c.table) {
      for (const char ch : out) {
        EXPECT_TRUE(static_cast<unsigned char>(ch) < 0x80 || c.row.find(ch) != std::string::npos);
      }
    }
  }
}

// On a terminal exactly 80 x 25 the last cell leaves the cursor waiting to
// wrap; nothing after it may print or move relatively.
TEST(Render, LastCellNeverScrolls) {
  for (bool cursor : {false, true}) {
    ScreenImage img = filled('x', 0x17);
    img.cursor_visible = cursor;
    img.cursor_col = 79;
    img.cursor_row = 23;
    Renderer r(ColorDepth::Ansi16);
    MiniTerm term;
    term.feed(r.render(img));
    for (char ch : {'a', 'b'}) {
      set_cell(img, 78, 24, ch, 0x1F);
      set_cell(img, 79, 24, ch, 0x4F);
      set_cell(img, 0, 24, ch, 0x17);
      term.feed(r.render(img));
      EXPECT_TRUE(shows(term, img, ColorDepth::Ansi16)) << cursor;
    }
  }
}

TEST(Render, InvalidateAndOriginRepaintEverything) {
  std::mt19937 rng(7);
  ScreenImage img = filled(0xB0, 0x13);
  set_cell(img, 40, 12, 'M', 0x70);
  Renderer r(ColorDepth::Ansi16);
  r.render(img);
  EXPECT_EQ(r.render(img), "");

  r.invalidate();
  MiniTerm term;
  term.scramble(rng);
  const std::string full = r.render(img);
  EXPECT_EQ(full.rfind("\x1b[m\x1b[2J", 0), 0u);
  term.feed(full);
  EXPECT_TRUE(shows(term, img, ColorDepth::Ansi16));

  r.set_origin(3, 1);
  MiniTerm big(90, 30);
  big.scramble(rng);
  big.feed(r.render(img));
  EXPECT_TRUE(shows(big, img, ColorDepth::Ansi16, 3, 1));
  r.set_origin(3, 1);
  EXPECT_EQ(r.render(img), "");
}

}  // namespace
}  // namespace tav::host
