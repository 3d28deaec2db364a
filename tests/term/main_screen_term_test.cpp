// The menu program in a real terminal: the main screen as the layout gives
// it, the clock running, the mouse opening a drop-down, and the terminal
// given back after Exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

// A demo directory as `make run` lays it out, in a fresh temporary place.
class MenuInATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo.ok());
    dir = demo.path();
  }
  DemoDir demo;
  std::string dir;
};

TEST_F(MenuInATerminal, TheMainScreenCellForCell) {
  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tavello5"}, {"HOME=" + dir}, 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  t.settle();
  EXPECT_TRUE(t.alt_screen());
  // Title line.
  EXPECT_EQ(t.text(30, 0, 20), "T A V E L L O   5.01");
  for (int c : {0, 30, 79}) EXPECT_EQ(t.attr(c, 0), 0x4E) << c;
  // Menu bar: text in 70h, hot letters in 74h.
  EXPECT_EQ(t.row_text(1), "  Menus          Editor         Settings       Exit                 F1 = Help   ");
  for (int c : {2, 17, 32, 48, 68, 69}) EXPECT_EQ(t.attr(c, 1), 0x74) << c;
  for (int c : {0, 3, 18, 47, 70, 79}) EXPECT_EQ(t.attr(c, 1), 0x70) << c;
  // Background of dark shade in 09h.
  EXPECT_EQ(to_utf8(t.cell(0, 2).ch), "▓");
  EXPECT_EQ(t.attr(0, 2), 0x09);
  EXPECT_EQ(t.attr(79, 23), 0x09);
  // The program box, its title, its shadow.
  EXPECT_EQ(to_utf8(t.cell(9, 5).ch), "╔");
  EXPECT_EQ(to_utf8(t.cell(69, 19).ch), "╝");
  EXPECT_EQ(t.attr(9, 5), 0x1E);
  EXPECT_EQ(t.text(27, 5, 25), "[      APPLICATIONS     ]");
  EXPECT_EQ(t.attr(30, 5), 0x1E);
  EXPECT_EQ(t.attr(70, 6), 0x01);
  EXPECT_EQ(t.attr(11, 20), 0x01);
  // The first item under the highlight, the second plain.
  EXPECT_EQ(t.text(11, 6, 9), "[A] Shell");
  EXPECT_EQ(t.attr(15, 6), 0x5E);
  EXPECT_EQ(t.attr(11, 7), 0x1F);
  EXPECT_EQ(t.attr(15, 7), 0x1B);
  // Status line, and the clock ticking.
  EXPECT_EQ(t.attr(0, 24), 0x6E);
  EXPECT_EQ(t.attr(79, 24), 0x6E);
  const std::string clock = t.text(17, 24, 13);
  EXPECT_TRUE(t.wait_until([&] { return t.text(17, 24, 13) != clock; }, 4000)) << clock;
  t.key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.wait_until([&] { return t.attr(15, 7) == 0x5E; })) << t.dump();
  EXPECT_EQ(t.attr(15, 6), 0x1B);
  t.send("\x1bx");   // Alt-X, then "E~xit - NO SAVE"
  ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_FALSE(t.alt_screen());
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

TEST_F(MenuInATerminal, TheMouseOpensADropDown) {
  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tavello5"}, {"HOME=" + dir}, 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  t.settle();
  t.click(20, 1);   // on "Editor"
  ASSERT_TRUE(t.wait_for_text("Alphabetize")) << t.dump();
  EXPECT_TRUE(t.screen_contains("Passwords"));
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Alphabetize")) << t.dump();
  t.click(50, 1);   // on "Exit"
  ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

TEST_F(MenuInATerminal, TwoQuickClicksAreTwoClicks) {
  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tavello5"}, {"HOME=" + dir}, 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  t.settle();
  t.click(20, 1);   // "Editor", to find its first entry
  ASSERT_TRUE(t.wait_for_text("Alphabetize")) << t.dump();
  const auto add = t.find_text("Add");
  ASSERT_TRUE(add);
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone("Alphabetize")) << t.dump();
  t.settle();
  // Both clicks reach the program in one read: the bar entry opens the
  // drop-down and the second click chooses from it.
  t.click(20, 1);
  t.click(add->col + 1, add->row);
  ASSERT_TRUE(t.wait_for_text(" ADD a new menu item ")) << t.dump();
  t.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.wait_for_text_gone(" ADD a new menu item ")) << t.dump();
  t.send("\x1bx");
  ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_exit());
}

}  // namespace
}  // namespace tav::term
