// The menu program as a screen reader or a braille display meets it: they
// read where the terminal's cursor is. After every key of a walk through
// the item list, the menu bar, its drop-downs, the item form and an error
// box the cursor is on what the user works on, and the clock's ticks never
// leave it on the clock line.
#include <gtest/gtest.h>

#include <string>

#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

// The text a reader finds from the cursor on.
std::string at_cursor(const PtyTerm& t, size_t n) { return t.text(t.cursor_col(), t.cursor_row(), static_cast<int>(n)); }

enum class Look {
  Highlight,  // hidden cursor on the first cell of a highlighted run
  Box,        // hidden cursor on the start of a box's text
  Field,      // the program's own cursor, shown, in an input field
};

struct Step {
  const char* what;
  void (*press)(PtyTerm&);
  const char* reads;    // from the cursor on
  Look look;
  const char* before = "";   // what ends just left of the cursor
  bool idle = false;         // wait here for clock ticks too
};

::testing::AssertionResult on_focus(const PtyTerm& t, const Step& s) {
  const std::string reads = s.reads;
  const std::string before = s.before;
  const int col = t.cursor_col(), row = t.cursor_row();
  if (at_cursor(t, reads.size()) != reads)
    return ::testing::AssertionFailure() << "reads \"" << at_cursor(t, reads.size()) << "\"";
  if (!before.empty() &&
      (col < static_cast<int>(before.size()) || t.text(col - static_cast<int>(before.size()), row, static_cast<int>(before.size())) != before))
    return ::testing::AssertionFailure() << "not after \"" << before << "\"";
  if (t.cursor_visible() != (s.look == Look::Field)) return ::testing::AssertionFailure() << "cursor visibility";
  if (s.look == Look::Highlight && (col == 0 || t.attr(col - 1, row) == t.attr(col, row)))
    return ::testing::AssertionFailure() << "not the first cell of the highlight";
  return ::testing::AssertionSuccess();
}

// Two ticks of the clock on the bottom line, each frame ending with the
// cursor back where s has it.
void clock_ticks_leave_the_cursor(PtyTerm& t, const Step& s) {
  for (int tick = 0; tick < 2; ++tick) {
    const std::string clock = t.row_text(24);
    ASSERT_TRUE(t.wait_until([&] { return t.row_text(24) != clock; }, 5000)) << t.dump();
    t.settle(50);
    EXPECT_NE(t.cursor_row(), 24) << "tick " << tick << " during " << s.what << "\n" << t.dump();
    EXPECT_TRUE(on_focus(t, s)) << "tick " << tick << " during " << s.what << "\n" << t.dump();
  }
}

TEST(ScreenReaderCursor, FollowsTheFocusThroughTheMenus) {
  const DemoDir demo;
  ASSERT_TRUE(demo.ok());
  PtyTerm t;
  // Saving fails on a file size limit of 0: F2 brings up an error box.
  ASSERT_TRUE(t.start({"/bin/sh", "-c", "ulimit -f 0; exec ./tavello5"}, {"HOME=" + demo.path()}, 80, 25,
                      demo.path()));
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();

  const Step list_first = {"the item list", [](PtyTerm&) {}, " Shell", Look::Highlight, "", true};
  const Step list_back = {"the item list after the boxes", [](PtyTerm&) {}, " Processes, q leaves", Look::Highlight};
  const Step walk[] = {
      list_first,
      {"Down", [](PtyTerm& p) { p.key(VTERM_KEY_DOWN); }, " Processes, q leaves", Look::Highlight},
      {"Down", [](PtyTerm& p) { p.key(VTERM_KEY_DOWN); }, " Text editor", Look::Highlight},
      {"Up", [](PtyTerm& p) { p.key(VTERM_KEY_UP); }, " Processes, q leaves", Look::Highlight},
      {"F10: the bar", [](PtyTerm& p) { p.fkey(10); }, " Menus ", Look::Highlight},
      {"Right on the bar", [](PtyTerm& p) { p.key(VTERM_KEY_RIGHT); }, " Editor ", Look::Highlight},
      {"Right on the bar", [](PtyTerm& p) { p.key(VTERM_KEY_RIGHT); }, " Settings ", Look::Highlight},
      {"Enter: the drop-down", [](PtyTerm& p) { p.key(VTERM_KEY_ENTER); }, " Colors", Look::Highlight},
      {"Down in the drop-down", [](PtyTerm& p) { p.key(VTERM_KEY_DOWN); }, " Edit Menus", Look::Highlight, "", true},
      {"Left: the next drop-down", [](PtyTerm& p) { p.key(VTERM_KEY_LEFT); }, " Add", Look::Highlight},
      {"Esc: the list again", [](PtyTerm& p) { p.key(VTERM_KEY_ESCAPE); }, " Processes, q leaves", Look::Highlight},
      {"Alt-E", [](PtyTerm& p) { p.type("e", VTERM_MOD_ALT); }, " Add", Look::Highlight},
      {"Enter: the item form", [](PtyTerm& p) { p.key(VTERM_KEY_ENTER); }, "  ", Look::Field, "[E] "},
      {"Tab: the path field", [](PtyTerm& p) { p.key(VTERM_KEY_TAB); }, "C:\\", Look::Field, "   "},
      {"Esc: the list again", [](PtyTerm& p) { p.key(VTERM_KEY_ESCAPE); }, " Processes, q leaves", Look::Highlight},
      {"F2: an error box", [](PtyTerm& p) { p.fkey(2); }, " Cannot open file.", Look::Box},
  };
  for (const Step& s : walk) {
    s.press(t);
    EXPECT_TRUE(t.wait_until([&] { return static_cast<bool>(on_focus(t, s)); })) << s.what << ": " << on_focus(t, s)
                                                                                 << "\n" << t.dump();
    // Nothing later in the same key's output takes the cursor away again.
    t.settle(50);
    EXPECT_TRUE(on_focus(t, s)) << s.what << " after the output settled\n" << t.dump();
    if (s.idle) clock_ticks_leave_the_cursor(t, s);
  }

  // Both saves fail, each with its box; a key ends each, and while one is
  // up the cursor is on its text.
  for (int key = 0; key < 4 && t.screen_contains("Cannot open file."); ++key) {
    t.send(" ");
    t.settle(100);
    if (t.screen_contains("Cannot open file.")) {
      EXPECT_TRUE(on_focus(t, walk[std::size(walk) - 1])) << t.dump();
    }
  }
  // A key that came while one box gave way to the next was swallowed with
  // its flush; such a box goes by itself after its three seconds.
  ASSERT_TRUE(t.wait_for_text_gone("Cannot open file.", 10000)) << t.dump();
  EXPECT_TRUE(t.wait_until([&] { return static_cast<bool>(on_focus(t, list_back)); })) << t.dump();
  clock_ticks_leave_the_cursor(t, list_back);
}

}  // namespace
}  // namespace tav::term
