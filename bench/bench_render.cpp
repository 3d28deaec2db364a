// Bytes the terminal renderer writes for a busy menu screen and for a moved
// highlight bar, each beside the least a terminal could be sent for it:
// the glyphs' UTF-8, one cursor move per run, and the SGR changes.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/cp437.h"
#include "platform/host/term_render.h"

using namespace tav::host;

namespace {

void put(ScreenImage& img, int col, int row, uint8_t ch, uint8_t attr) {
  img.cells[2 * (row * kScreenCols + col)] = ch;
  img.cells[2 * (row * kScreenCols + col) + 1] = attr;
}

void text(ScreenImage& img, int col, int row, const char* s, uint8_t attr) {
  for (; *s; ++s, ++col) put(img, col, row, static_cast<uint8_t>(*s), attr);
}

void fill(ScreenImage& img, int col, int row, int len, uint8_t ch, uint8_t attr) {
  for (int c = col; c < col + len; ++c) put(img, c, row, ch, attr);
}

constexpr int kBoxCol = 14, kBoxRow = 4, kBoxWidth = 52, kItems = 14;
constexpr int kBarCol = kBoxCol + 3, kBarLen = 23;
constexpr uint8_t kBar = 0x3F, kItem = 0x1F;

// A main menu screen with no empty cell: title bar, menu bar with hot
// letters, a patterned desktop, a double-framed box of items with a
// shadow, and a status line of key hints.
ScreenImage menu_screen() {
  ScreenImage img;
  img.cursor_visible = false;
  fill(img, 0, 0, 80, 0xFA, 0x70);
  text(img, 1, 0, "TAVELLO\xFAMenu\xFASystem", 0x70);
  text(img, 70, 0, "12:34:56", 0x7F);
  fill(img, 0, 1, 80, 0xC4, 0x30);
  int col = 1;
  for (const char* item : {"File", "Edit", "Menus", "Options", "Tools", "Help"}) {
    put(img, col, 1, static_cast<uint8_t>(item[0]), 0x34);
    text(img, col + 1, 1, item + 1, 0x30);
    col += static_cast<int>(std::strlen(item)) + 4;
  }
  for (int row = 2; row < 24; ++row) fill(img, 0, row, 80, 0xB0, 0x17);

  const int bottom = kBoxRow + kItems + 1, right = kBoxCol + kBoxWidth - 1;
  put(img, kBoxCol, kBoxRow, 0xC9, 0x1F);
  fill(img, kBoxCol + 1, kBoxRow, kBoxWidth - 2, 0xCD, 0x1F);
  put(img, right, kBoxRow, 0xBB, 0x1F);
  text(img, kBoxCol + 20, kBoxRow, "\xB5 Main Menu \xC6", 0x1E);
  for (int i = 0; i < kItems; ++i) {
    const int row = kBoxRow + 1 + i;
    put(img, kBoxCol, row, 0xBA, 0x1F);
    fill(img, kBoxCol + 1, row, kBoxWidth - 2, 0xFA, 0x17);
    char line[40];
    std::snprintf(line, sizeof line, "%c\xFAProgram\xFAnumber\xFA%02d\xFA\xFA", 'A' + i, i + 1);
    text(img, kBarCol, row, line, 0x1F);
    put(img, kBarCol, row, static_cast<uint8_t>('A' + i), 0x1E);
    text(img, right - 6, row, "\x10 F", 0x1B);
    put(img, right - 3, row, static_cast<uint8_t>('1' + i % 9), 0x1B);
    put(img, right, row, 0xBA, 0x1F);
  }
  put(img, kBoxCol, bottom, 0xC8, 0x1F);
  fill(img, kBoxCol + 1, bottom, kBoxWidth - 2, 0xCD, 0x1F);
  put(img, right, bottom, 0xBC, 0x1F);
  // The shadow keeps what lies under it and darkens it.
  for (int row = kBoxRow + 1; row <= bottom + 1; ++row)
    for (int c = (row == bottom + 1 ? kBoxCol + 2 : right + 1); c <= right + 2; ++c)
      img.cells[2 * (row * kScreenCols + c) + 1] = 0x08;

  fill(img, 0, 24, 80, 0xFA, 0x70);
  col = 1;
  for (const char* hint : {"F1\xFAHelp", "F2\xFASave", "F3\xFAOpen", "F10\xFAMenu", "Esc\xFAQuit"}) {
    text(img, col, 24, hint, 0x70);
    for (int k = 0; hint[k] != '\xFA'; ++k) put(img, col + k, 24, static_cast<uint8_t>(hint[k]), 0x74);
    col += static_cast<int>(std::strlen(hint)) + 3;
  }
  return img;
}

void highlight(ScreenImage& img, int item, uint8_t attr) {
  const int row = kBoxRow + 1 + item;
  for (int c = kBarCol; c < kBarCol + kBarLen; ++c) img.cells[2 * (row * kScreenCols + c) + 1] = attr;
}

// The SGR parameters for a change of colours, as short as the codes allow.
size_t sgr_len(uint8_t from, uint8_t to, bool first, ColorDepth depth) {
  auto colour_len = [depth](bool bg, int index) -> size_t {
    if (depth == ColorDepth::Truecolor) {
      static const int kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
      return std::to_string(kVga[index] >> 16).size() + std::to_string((kVga[index] >> 8) & 255).size() +
             std::to_string(kVga[index] & 255).size() + 7;  // "38;2;" and two ';'
    }
    return bg && index >= 8 ? 3 : 2;
  };
  size_t params = 0, count = 0;
  auto add = [&](size_t len) { params += len, ++count; };
  if (first || (from & 0x0F) != (to & 0x0F)) add(colour_len(false, to & 0x0F));
  if (first || (from & 0x70) != (to & 0x70)) add(colour_len(true, (to >> 4) & 7));
  if ((from ^ to) & 0x80) add((to & 0x80) ? 1 : 2);
  return count == 0 ? 0 : 3 + params + count - 1;
}

size_t glyph_bytes(uint8_t ch) {
  std::string s;
  append_utf8(s, ch == 0 || ch == 0xFF ? U' ' : kCp437ToUnicode[ch]);
  return s.size();
}

size_t cup_len(int col, int row) {
  return 4 + std::to_string(row + 1).size() + std::to_string(col + 1).size();
}

// The least for painting every cell in reading order.
size_t full_minimum(const ScreenImage& img, ColorDepth depth) {
  size_t bytes = 3;  // one cursor move home
  uint8_t pen = 0;
  for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
    const uint8_t ch = img.cells[2 * i], attr = img.cells[2 * i + 1];
    bytes += sgr_len(pen, attr, i == 0, depth) + glyph_bytes(ch);
    pen = attr;
  }
  return bytes;
}

size_t bar_minimum(const ScreenImage& img, int item, uint8_t attr, ColorDepth depth) {
  const int row = kBoxRow + 1 + item;
  size_t bytes = cup_len(kBarCol, row) + sgr_len(0, attr, true, depth);
  for (int c = kBarCol; c < kBarCol + kBarLen; ++c) bytes += glyph_bytes(img.cells[2 * (row * kScreenCols + c)]);
  return bytes;
}

// Escapes shown as ^[ so a frame can be read.
std::string shown(const std::string& bytes) {
  std::string s;
  for (char c : bytes) s += c == '\x1b' ? std::string("^[") : std::string(1, c);
  return s;
}

void report(const char* what, size_t bytes, size_t minimum, double target) {
  const double ratio = static_cast<double>(bytes) / static_cast<double>(minimum);
  std::printf("  %-34s %6zu bytes   minimum %6zu   ratio %.3f  (target %.1f) %s\n", what, bytes, minimum,
              ratio, target, ratio <= target ? "ok" : "OVER");
}

template <typename F>
double micros_per_call(F&& f, int calls) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / calls;
}

}  // namespace

int main() {
  for (ColorDepth depth : {ColorDepth::Ansi16, ColorDepth::Truecolor}) {
    std::printf("%s\n", depth == ColorDepth::Ansi16 ? "16 colours" : "24-bit colour");
    ScreenImage img = menu_screen();
    highlight(img, 0, kBar);
    Renderer r(depth);
    const std::string full = r.render(img);
    report("(a) first full frame", full.size(), full_minimum(img, depth), 1.3);

    highlight(img, 3, kBar);
    const std::string one = r.render(img);
    report("(b) recolour a 23-cell segment", one.size(), bar_minimum(img, 3, kBar, depth), 1.5);
    std::printf("      sent: %s\n", shown(one).c_str());

    highlight(img, 3, kItem);
    highlight(img, 4, kBar);
    const std::string moved = r.render(img);
    const size_t moved_min = bar_minimum(img, 3, kItem, depth) + bar_minimum(img, 4, kBar, depth);
    report("    bar moved one item down", moved.size(), moved_min, 1.5);

    const double full_us = micros_per_call(
        [&] {
          r.invalidate();
          r.render(img);
        },
        2000);
    int item = 4;
    const double bar_us = micros_per_call(
        [&] {
          highlight(img, item, kItem);
          item = (item + 1) % kItems;
          highlight(img, item, kBar);
          r.render(img);
        },
        20000);
    std::printf("  time: full frame %.1f us, bar move %.1f us\n", full_us, bar_us);
  }
  return 0;
}
