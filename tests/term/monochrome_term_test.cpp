// The menu program on a terminal without colours (NO_COLOR, or a vt100):
// cell by cell, every distinction the colours make between neighbours is
// still there in bold, underline and reverse video.
#include <gtest/gtest.h>

#include <string>

#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

// What a person sees of a cell without colours.
std::string look(const PtyTerm& t, int col, int row) {
  const Cell c = t.cell(col, row);
  std::string s;
  if (c.bold) s += 'B';
  if (c.underline) s += 'U';
  if (c.reverse) s += 'R';
  if (c.blink) s += 'K';
  return s.empty() ? "-" : s;
}

struct Terminal {
  const char* name;
  std::vector<std::string> env;
};

class Monochrome : public ::testing::TestWithParam<Terminal> {
 protected:
  void SetUp() override { ASSERT_TRUE(demo.ok()); }
  bool start(PtyTerm& t, std::vector<std::string> argv = {}) {
    std::vector<std::string> env = GetParam().env;
    env.push_back("HOME=" + demo.path());
    if (argv.empty()) argv = {demo.path() + "/tavello5"};
    return t.start(argv, env, 80, 25, demo.path()) && t.wait_for_text("APPLICATIONS");
  }
  // Two cells that must not look alike, with what they are for the message.
  static void differ(const PtyTerm& t, Pos a, Pos b, const char* what) {
    EXPECT_NE(look(t, a.col, a.row), look(t, b.col, b.row)) << what << "\n" << t.dump();
  }
  DemoDir demo;
};

TEST_P(Monochrome, TheMainScreenAndItsDropDowns) {
  PtyTerm t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.settle();
  // Nothing in colour reaches the terminal.
  for (Pos p : {Pos{15, 6}, Pos{0, 0}, Pos{3, 1}}) {
    EXPECT_TRUE(t.cell(p.col, p.row).fg_default);
    EXPECT_TRUE(t.cell(p.col, p.row).bg_default);
  }
  // The item list: the bar on [A], the hot letters, the plain text.
  EXPECT_EQ(look(t, 15, 6), "BR");
  EXPECT_EQ(look(t, 15, 7), "B");
  EXPECT_EQ(look(t, 12, 7), "BU");
  differ(t, {15, 6}, {15, 7}, "highlight bar against the next item");
  differ(t, {12, 7}, {15, 7}, "hot letter against the description");
  // The menu bar: hot letters stand out of the reverse bar.
  EXPECT_EQ(look(t, 3, 1), "R");
  differ(t, {2, 1}, {3, 1}, "menu bar hot letter");
  // The title and status lines against the background.
  differ(t, {0, 0}, {0, 2}, "title line against the background");
  differ(t, {0, 24}, {0, 23}, "status line against the background");
  // The bar follows the keys.
  t.key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.wait_until([&] { return look(t, 15, 7) == "BR"; })) << t.dump();
  EXPECT_EQ(look(t, 15, 6), "B");

  // The Settings drop-down: its bar, its hot letters, its text, its frame.
  t.send("\x1bs");
  ASSERT_TRUE(t.wait_for_text("Edit Menus")) << t.dump();
  t.settle();
  const Pos colors = *t.find_text("Colors"), edit = *t.find_text("Edit Menus");
  differ(t, {colors.col + 1, colors.row}, {edit.col + 1, edit.row}, "drop-down bar against the next entry");
  differ(t, edit, {edit.col + 1, edit.row}, "drop-down hot letter");
  differ(t, colors, edit, "hot letter in the bar against one outside it");
  differ(t, {edit.col + 1, edit.row}, {edit.col - 3, edit.row}, "drop-down against the screen behind");
  const std::string bar = look(t, colors.col + 1, colors.row);
  t.key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.wait_until([&] { return look(t, edit.col + 1, edit.row) == bar; })) << t.dump();
  differ(t, {colors.col + 1, colors.row}, {edit.col + 1, edit.row}, "the bar moved down");

  // Personalize: the field being edited against the dialog's text.
  t.send("\x1b[B\x1b[B\x1b[B\x1b[B\r");
  ASSERT_TRUE(t.wait_for_text("Title of the main screen")) << t.dump();
  t.settle();
  const Pos label = *t.find_text("Title of the main screen"), field{label.col, label.row + 1};
  ASSERT_EQ(t.text(field.col, field.row, 5), "T A V") << t.dump();
  differ(t, {field.col, field.row}, {label.col, label.row}, "input field against the dialog text");
  differ(t, {label.col, label.row}, {label.col - 3, label.row}, "dialog against the screen behind");
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Title of the main screen")) << t.dump();

  // The help window's button, raised and then held down with the mouse.
  t.fkey(1);
  ASSERT_TRUE(t.wait_for_text("to exit")) << t.dump();
  t.settle();
  const Pos button = *t.find_text("ESC to exit");
  differ(t, button, {button.col, button.row - 1}, "button face against the window");
  differ(t, button, {button.col + 4, button.row}, "button hot letter");
  // Raised: the shadow under the label; pressed: no shadow, label moved on.
  EXPECT_EQ(to_utf8(t.cell(button.col, button.row + 1).ch), "▀") << t.dump();
  t.mouse_move(button.col + 2, button.row);
  t.mouse_button(1, true);
  ASSERT_TRUE(t.wait_until([&] { return to_utf8(t.cell(button.col, button.row + 1).ch) == " "; })) << t.dump();
  EXPECT_EQ(t.text(button.col + 1, button.row, 3), "ESC") << t.dump();
  t.mouse_button(1, false);
  ASSERT_TRUE(t.wait_for_text_gone("to exit")) << t.dump();
}

// The error box against the screen behind it.
TEST_P(Monochrome, TheErrorBox) {
  PtyTerm t;
  ASSERT_TRUE(start(t, {"/bin/sh", "-c", "ulimit -f 0; exec ./tavello5"})) << t.dump();
  t.settle();
  t.fkey(2);
  ASSERT_TRUE(t.wait_for_text("Cannot open file.")) << t.dump();
  const Pos text = *t.find_text("Cannot open file.");
  differ(t, text, {text.col, text.row + 3}, "error text against the program box");
  differ(t, {text.col - 2, text.row}, {text.col - 4, text.row}, "error box frame against the program box");
}

INSTANTIATE_TEST_SUITE_P(Terminals, Monochrome,
                         ::testing::Values(Terminal{"NoColor", {"NO_COLOR=1"}}, Terminal{"Vt100", {"TERM=vt100"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tav::term
