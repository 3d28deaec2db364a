// The toolkit in a real terminal: the menu bar driven by the mouse, an
// error box closed by a key, and the clock running on the bottom line.
#include <gtest/gtest.h>

#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

const std::string kFixture = std::string(TAV_FIXTURE_DIR) + "/fixture_toolkit";

TEST(ToolkitInATerminal, MouseOpensADropDownAndPicksTheCommand) {
  PtyTerm t;
  ASSERT_TRUE(t.start({kFixture}));
  ASSERT_TRUE(t.wait_for_text("READY")) << t.dump();
  ASSERT_TRUE(t.wait_for_text(" One ")) << t.dump();
  // The clock advances while the bar waits.
  const std::string first = t.text(17, 24, 13);
  ASSERT_TRUE(t.wait_until([&] { return t.text(17, 24, 13) != first; }, 4000)) << first;
  EXPECT_EQ(t.text(20, 24, 1), ":");
  // A click on " Two " opens its drop-down: columns 17-27, rows 3-6.
  t.click(17, 1);
  ASSERT_TRUE(t.wait_for_text("Second")) << t.dump();
  EXPECT_EQ(to_utf8(t.cell(16, 2).ch), "┌");
  EXPECT_EQ(to_utf8(t.cell(26, 2).ch), "┐");
  EXPECT_EQ(t.text(18, 4, 6), "Second");
  // A click on "Second" runs its handler, which shows an error box.
  t.click(20, 4);
  ASSERT_TRUE(t.wait_for_text(" Handler ran ")) << t.dump();
  EXPECT_EQ(t.attr(26, 14), 0x4E);
  t.send("x");
  ASSERT_TRUE(t.wait_for_text("DONE 21")) << t.dump();
  EXPECT_FALSE(t.screen_contains(" Handler ran "));
  EXPECT_FALSE(t.screen_contains("Second"));
  t.send("q");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

TEST(ToolkitInATerminal, KeysWalkTheBar) {
  PtyTerm t;
  ASSERT_TRUE(t.start({kFixture}));
  ASSERT_TRUE(t.wait_for_text(" One ")) << t.dump();
  t.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.wait_for_text("Alpha")) << t.dump();
  t.key(VTERM_KEY_RIGHT);
  ASSERT_TRUE(t.wait_for_text("First")) << t.dump();
  EXPECT_FALSE(t.screen_contains("Alpha"));
  t.type("f");
  ASSERT_TRUE(t.wait_for_text("DONE 20")) << t.dump();
  t.send("q");
  ASSERT_TRUE(t.wait_exit());
}

// A key's sequence that reaches the terminal in two parts, as over a slow
// link, is still one key while ESCDELAY has not run out, even though the
// toolkit polls the keyboard between its waits.
TEST(ToolkitInATerminal, ASequenceSplitWithinEscDelayIsOneKey) {
  PtyTerm t;
  ASSERT_TRUE(t.start({kFixture}, {"ESCDELAY=1500"}));
  ASSERT_TRUE(t.wait_for_text(" One ")) << t.dump();
  t.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.wait_for_text("Alpha")) << t.dump();
  t.send("\033");
  t.pump(300);
  t.send("[C");  // Right
  ASSERT_TRUE(t.wait_for_text("First")) << t.dump();
  EXPECT_FALSE(t.screen_contains("Alpha"));
  t.type("f");
  ASSERT_TRUE(t.wait_for_text("DONE 20")) << t.dump();
  t.send("q");
  ASSERT_TRUE(t.wait_exit());
}

// Alt on xterm's default setting gives letters with the high bit set; the
// terminal is asked for ESC-prefixed Alt keys and gets its own setting back.
TEST(ToolkitInATerminal, AltKeysAreAskedForAsEscPrefixAndTheSettingComesBack) {
  PtyTerm t;
  ASSERT_TRUE(t.start({kFixture}));
  ASSERT_TRUE(t.wait_for_text(" One ")) << t.dump();
  const size_t on = t.raw_output().find("\x1b[?1036s\x1b[?1036h");
  EXPECT_NE(on, std::string::npos);
  t.send("\033t");  // Alt-T opens the second drop-down
  ASSERT_TRUE(t.wait_for_text("First")) << t.dump();
  t.type("f");
  ASSERT_TRUE(t.wait_for_text("DONE 20")) << t.dump();
  t.send("q");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_NE(t.raw_output().find("\x1b[?1036r", on), std::string::npos);
}

}  // namespace
}  // namespace tav::term
