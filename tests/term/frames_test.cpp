// The real binaries in a pseudo-terminal: what a person sees of frames,
// hot-letter text and every colour pair, and the terminal given back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

const std::string kFixture = std::string(TAV_FIXTURE_DIR) + "/fixture_frames";
const std::string kMenu = std::string(TAV_BIN_DIR) + "/tavello5";

// The frame characters as the terminal shows them.
const char* const kFrames[5][6] = {
    {"┌", "┐", "┘", "└", "│", "─"}, {"╔", "╗", "╝", "╚", "║", "═"}, {"╓", "╖", "╜", "╙", "║", "─"},
    {"╒", "╕", "╛", "╘", "│", "═"}, {"┬", "┬", "┘", "└", "│", "─"},
};

std::string glyph(const PtyTerm& t, int col, int row) { return to_utf8(t.cell(col, row).ch); }

class FramesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FramesTest, EveryFrameTextAndColourPairShowsExactly) {
  PtyTerm t;
  ASSERT_TRUE(t.start({kFixture}, {std::string("TERM=") + GetParam()}));
  ASSERT_TRUE(t.wait_for_text("READY")) << t.dump();
  t.settle();
  EXPECT_TRUE(t.alt_screen());
  EXPECT_EQ(t.text(37, 0, 6), "FRAMES");
  EXPECT_EQ(t.attr(0, 0), 0x4E);
  for (int s = 0; s < 5; ++s) {
    SCOPED_TRACE(s);
    const int l = s * 12, r = l + 9;   // screen rectangle columns 1+12s .. 10+12s
    EXPECT_EQ(glyph(t, l, 1), kFrames[s][0]);
    EXPECT_EQ(glyph(t, r, 1), kFrames[s][1]);
    EXPECT_EQ(glyph(t, r, 4), kFrames[s][2]);
    EXPECT_EQ(glyph(t, l, 4), kFrames[s][3]);
    EXPECT_EQ(glyph(t, l, 2), kFrames[s][4]);
    EXPECT_EQ(glyph(t, r, 3), kFrames[s][4]);
    for (int c = l + 1; c < r; ++c) EXPECT_EQ(glyph(t, c, 1), kFrames[s][5]);
    EXPECT_EQ(t.text(l + 1, 2, 8), "        ");
    EXPECT_EQ(t.attr(l, 1), 0x1E);
    EXPECT_EQ(t.attr(l + 4, 3), 0x1E);
  }
  EXPECT_EQ(t.text(1, 6, 14), " Cancel - ESC ");
  const std::string accents = "_X________XXX_";
  for (int i = 0; i < 14; ++i) EXPECT_EQ(t.attr(1 + i, 6), accents[i] == 'X' ? 0x74 : 0x70) << i;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg) {
      const int col = fg * 2, row = 9 + bg;
      EXPECT_EQ(glyph(t, col, row), std::string(1, static_cast<char>('A' + fg)));
      EXPECT_EQ(t.attr(col, row), bg << 4 | fg) << "fg " << fg << " bg " << bg;
    }
  t.send("x");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_FALSE(t.alt_screen());
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

INSTANTIATE_TEST_SUITE_P(Terminals, FramesTest, ::testing::Values("xterm-256color", "screen", "linux"));

TEST(FramesTruecolour, ExactVgaColoursWhenTheTerminalTakesThem) {
  PtyTerm t;
  ASSERT_TRUE(t.start({kFixture}, {"COLORTERM=truecolor"}));
  ASSERT_TRUE(t.wait_for_text("READY")) << t.dump();
  t.settle();
  for (int fg = 0; fg < 16; ++fg) EXPECT_EQ(t.cell(fg * 2, 9 + 1).fg, vga_rgb(fg)) << fg;
  for (int bg = 0; bg < 8; ++bg) EXPECT_EQ(t.cell(0, 9 + bg).bg, vga_rgb(bg)) << bg;
  t.send("x");
  ASSERT_TRUE(t.wait_exit());
}

TEST(FramesMonochrome, NoColorGivesTheMonochromeDisplay) {
  PtyTerm t;
  ASSERT_TRUE(t.start({kFixture}, {"NO_COLOR=1"}));
  ASSERT_TRUE(t.wait_for_text("READY")) << t.dump();
  t.settle();
  // Black on grey shows reversed; grey on black plainly; nothing is coloured.
  const Cell reversed = t.cell(0, 9 + 7);   // attribute 70h
  EXPECT_TRUE(reversed.reverse);
  const Cell plain = t.cell(14, 9);          // attribute 07h
  EXPECT_FALSE(plain.reverse);
  EXPECT_TRUE(plain.fg_default);
  t.send("x");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

TEST(MenuProgramOnTheHost, InsideItsOwnPromptItPrintsTheLineAndLeavesTheScreenAlone) {
  PtyTerm t;
  ASSERT_TRUE(t.start({kMenu}, {"TAVELLO5=x"}));
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_TRUE(t.screen_contains("-=*  TAVELLO! Already loaded - type EXIT to return.  *=-")) << t.dump();
  EXPECT_EQ(t.raw_output().find("\x1b["), std::string::npos) << "no terminal control at all";
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

TEST(MenuProgramOnTheHost, InAnEmptyDirectoryItSaysWhatIsMissingAndLeavesCleanly) {
  const DemoDir dir(DemoDir::kProgramOnly);
  ASSERT_TRUE(dir.ok());
  PtyTerm t;
  ASSERT_TRUE(start_to_first_item_offer(t, dir));
  t.send("n");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_FALSE(t.alt_screen());
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

}  // namespace
}  // namespace tav::term
