// Pick lists: the bar's wrap, the rows it covers and gives back, hot
// letters, handed-back keys, clicks in and out of the list, and a list
// without room for its row buffer.
#include "toolkit/picklist.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "platform/far_heap.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/event.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace tav {
namespace {

using fixture::start_toolkit;
using fixture::paint_pattern;

const ColorSet kColors = {0x1F, 0x1E, 0x1A, 0x70, 0x1C, 0x30, 0x3F};

// The list window (10, 5, 40, 14): eight interior rows, screen columns
// 11-39. In screen cells entry e lies on row 4 + e, columns 10-38.
constexpr int kLeft = 10, kTop = 5, kRight = 40, kBottom = 14;
constexpr int kFirstCol = kLeft, kLastCol = kRight - 2;
int entry_row(int e) { return kTop + e - 1; }

// Five entries written into eight rows; the hot letter of each in accent.
const char* const kEntries[] = {"~Apple", "~Egg", "~Dog", "~Ink", "~Milk"};
const char kHot[] = "aedimlps";

constexpr int UP = 328, DOWN = 336, PGDN = 337, ENTER = 13, ESC = 27;

std::vector<uint8_t> snapshot() { return fixture::screen_cells_without_clock(); }

// One run of the list on a machine of its own: the script goes onto sim
// first, then run() lays out the list and calls PickList.
struct ListRun {
  int16_t selection = 1;
  int result = -1;
  uint16_t picked_by_letter = 0;
  bool cursor_shown = false;
  std::vector<uint8_t> before, after;
  sim::SimMachine sim;

  // prepare runs just before the call, inside the program.
  ListRun& run(const char* hot, int16_t start, int pass, bool dropdown = false,
               const std::function<void()>& prepare = nullptr) {
    sim.run([&] {
      start_toolkit();
      paint_pattern();
      Window* w = NewWindow(kLeft, kTop, kRight, kBottom);
      SetWindowStyle(w, FRAME_SINGLE, nullptr, 0, 0);
      SetWindowColors(w, &kColors);
      ASSERT_EQ(OpenWindow(w), 1);
      for (int k = 1; k <= 5; ++k) DrawHotText(1, k, kEntries[k - 1], kColors);
      before = snapshot();
      selection = start;
      dropdown_mode = dropdown ? 1 : 0;
      if (prepare) prepare();
      result = PickList(w, hot, &selection, pass);
      after = snapshot();
      cursor_shown = !(bios_get_cursor(0).start & 0x20);
    });
    picked_by_letter = tav::picked_by_letter;
    return *this;
  }

  // A step that checks the bar lies on entry e and nowhere else.
  ListRun& expect_bar_on(int e) {
    sim.step([this, e] {
      EXPECT_EQ(pick_selection, &selection);
      for (int k = 1; k <= 8; ++k)
        for (int c = kFirstCol; c <= kLastCol; ++c) {
          if (k == e)
            EXPECT_EQ(sim.attr(c, entry_row(k)), 0x70) << "entry " << k << " col " << c;
          else
            EXPECT_NE(sim.attr(c, entry_row(k)), 0x70) << "entry " << k << " col " << c;
        }
    });
    return *this;
  }
};

TEST(PickList, UpAndDownWrapOverAllInteriorRows) {
  // Eight rows make eight entries, though only five hold text: Up from 1
  // lands on the blank eighth, Down from there comes back to 1.
  const struct {
    int16_t start;
    std::vector<int> moves;
    int lands_on;
  } cases[] = {
      {1, {UP}, 8},
      {8, {DOWN}, 1},
      {5, {DOWN}, 6},
      {1, {UP, UP, UP}, 6},
      {7, {DOWN, DOWN, DOWN}, 2},
  };
  for (const auto& c : cases) {
    ListRun r;
    for (int k : c.moves) r.sim.key(k);
    r.expect_bar_on(c.lands_on).sim.key(ENTER);
    r.run(kHot, c.start, 0);
    EXPECT_EQ(r.result, c.lands_on) << "from " << c.start;
    EXPECT_EQ(r.selection, c.lands_on);
  }
}

TEST(PickList, TheBarRecoloursTheRowAndKeepsItsCharacters) {
  ListRun r;
  sim::SimMachine& sim = r.sim;
  sim.step([&] {
    // The row of entry 2 carries its characters in the highlight attribute,
    // the hot letter included; the frame beside it is untouched.
    EXPECT_EQ(sim.text(kFirstCol, entry_row(2), 4), "Egg ");
    EXPECT_TRUE(sim.attr_run(kFirstCol, entry_row(2), kLastCol - kFirstCol + 1, 0x70));
    EXPECT_EQ(sim.ch(kLeft - 1, entry_row(2)), 0xB3);
    EXPECT_EQ(sim.attr(kLeft - 1, entry_row(2)), 0x1E);
    EXPECT_EQ(sim.ch(kRight - 1, entry_row(2)), 0xB3);
    EXPECT_EQ(sim.attr(kRight - 1, entry_row(2)), 0x1E);
  });
  sim.key(DOWN).step([&] {
    // Moving gives entry 2 its own colours back, accent and all.
    EXPECT_EQ(sim.attr(kFirstCol, entry_row(2)), 0x1C);
    EXPECT_EQ(sim.attr(kFirstCol + 1, entry_row(2)), 0x1F);
    EXPECT_EQ(sim.text(kFirstCol, entry_row(3), 3), "Dog");
    EXPECT_TRUE(sim.attr_run(kFirstCol, entry_row(3), kLastCol - kFirstCol + 1, 0x70));
  });
  sim.key(ESC);
  r.run(kHot, 2, 0);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.after, r.before);
}

// Every way out leaves the screen as it was before the call, and each
// gives its own result, selection and picked_by_letter.
TEST(PickList, EveryReturnLeavesTheRowAsBefore) {
  const struct {
    const char* name;
    std::function<void(sim::SimMachine&)> script;
    bool dropdown;
    int result;
    int16_t selection;
    uint16_t picked_by_letter;   // it starts at 1 for every case
    bool cursor_shown;
  } cases[] = {
      {"Enter", [](sim::SimMachine& s) { s.key(DOWN).key(ENTER); }, false, 4, 4, 0, true},
      {"ESC", [](sim::SimMachine& s) { s.key(DOWN).key(ESC); }, false, 0, 4, 1, true},
      {"a letter of no entry, then ESC", [](sim::SimMachine& s) { s.keys("z").key(ESC); }, false, 0, 3, 0, true},
      {"hot letter", [](sim::SimMachine& s) { s.keys("M"); }, false, 5, 5, 1, true},
      {"hot letter, lower case", [](sim::SimMachine& s) { s.keys("p"); }, false, 7, 7, 1, true},
      {"handed-back key", [](sim::SimMachine& s) { s.key(PGDN); }, false, PGDN, 3, 1, false},
      {"click outside", [](sim::SimMachine& s) { s.click(60, 20); }, false, 514, 3, 1, false},
      {"click on the frame", [](sim::SimMachine& s) { s.click(kRight - 1, entry_row(2)); }, false, 514, 3, 1, false},
      {"click above the first entry", [](sim::SimMachine& s) { s.click(20, kTop - 1); }, false, 514, 3, 1, false},
      {"click on the bottom frame", [](sim::SimMachine& s) { s.click(20, kBottom - 1); }, true, 514, 3, 1, false},
      {"click in a drop-down", [](sim::SimMachine& s) { s.click(kLastCol, entry_row(8)); }, true, 8, 8, 0, true},
      {"click, then a second click",
       [](sim::SimMachine& s) { s.click(kFirstCol, entry_row(6)).click(30, entry_row(6)); }, false, 6, 6, 0, true},
      {"click on the selected entry", [](sim::SimMachine& s) { s.click(kFirstCol, entry_row(3)); }, false, 3, 3, 0,
       true},
  };
  for (const auto& c : cases) {
    ListRun r;
    c.script(r.sim);
    r.run(kHot, 3, 1, c.dropdown, [] { picked_by_letter = 1; });
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.selection, c.selection) << c.name;
    EXPECT_EQ(r.picked_by_letter, c.picked_by_letter) << c.name;
    EXPECT_EQ(r.cursor_shown, c.cursor_shown) << c.name;
    EXPECT_EQ(r.after, r.before) << c.name;
  }
}

TEST(PickList, HotLettersPickWithoutRegardToCase) {
  const struct {
    const char* hot;
    const char* keys;
    int result;
    uint16_t picked_by_letter;
  } cases[] = {
      {"aedimlps", "M", 5, 1},
      {"aedimlps", "m", 5, 1},
      {"AEDIMLPS", "e", 2, 1},
      {"abab", "B", 2, 1},           // the first match counts
      {"aedimlps", "z9\r", 3, 0},    // no match: ignored, without a sound
  };
  for (const auto& c : cases) {
    ListRun r;
    r.sim.keys(c.keys);
    r.run(c.hot, 3, 0);
    EXPECT_EQ(r.result, c.result) << c.hot << " " << c.keys;
    EXPECT_EQ(r.selection, c.result) << c.hot << " " << c.keys;
    EXPECT_EQ(r.picked_by_letter, c.picked_by_letter) << c.hot << " " << c.keys;
    EXPECT_TRUE(r.sim.speaker_log().empty()) << c.hot << " " << c.keys;
  }
}

TEST(PickList, WithoutHotLettersAnUnknownKeyBeeps) {
  ListRun r;
  r.sim.keys("M").key(ENTER);
  r.run(nullptr, 2, 0);
  EXPECT_EQ(r.result, 2);
  ASSERT_FALSE(r.sim.speaker_log().empty());
  EXPECT_EQ(r.sim.speaker_log().front(), 1800u);
  EXPECT_EQ(r.sim.speaker_log().back(), 0u);
}

TEST(PickList, PassFlagDecidesWhetherCommandKeysComeBack) {
  // Pass 0: PgDn and Alt-X are ignored, silently even without hot letters.
  ListRun ignored;
  ignored.sim.key(PGDN).key(301).key(ENTER);
  ignored.run(nullptr, 2, 0);
  EXPECT_EQ(ignored.result, 2);
  EXPECT_TRUE(ignored.sim.speaker_log().empty());

  ListRun passed;
  passed.sim.key(PGDN);
  passed.run(nullptr, 2, 1);
  EXPECT_EQ(passed.result, PGDN);
  EXPECT_EQ(passed.after, passed.before);
}

TEST(PickList, HandBackListIsExactlyTheCommandKeys) {
  std::set<int> expected = {274, 280, 281, 287, 289, 291, 301, 302, 305, 306, 327, 329,
                            331, 333, 335, 337, 374, 388};
  for (int k = 316; k <= 324; ++k) expected.insert(k);   // F2-F10
  for (int k = 360; k <= 364; ++k) expected.insert(k);   // Alt-F1-Alt-F5
  for (int k = 376; k <= 384; ++k) expected.insert(k);   // Alt-1-Alt-9
  for (int k = 0; k < 1024; ++k) EXPECT_EQ(IsHandBackKey(k), expected.count(k) == 1) << k;
}

TEST(PickList, InsDelAndAMouseMoveChangeNothing) {
  ListRun r;
  r.sim.key(338).key(339).mouse(70, 20, 0).key(ENTER);
  r.run(nullptr, 4, 1);
  EXPECT_EQ(r.result, 4);
  EXPECT_TRUE(r.sim.speaker_log().empty());
}

TEST(PickList, WithoutRoomForTheRowTheListWorksWithoutItsBar) {
  ListRun r;
  sim::SimMachine& sim = r.sim;
  sim.config.conventional_kb = 96;
  sim.step([&] {
    // No bar: the rows keep their own colours while the list waits.
    EXPECT_EQ(sim.attr(kFirstCol, entry_row(1)), 0x1C);
    EXPECT_EQ(sim.attr(kFirstCol + 1, entry_row(1)), 0x1F);
  });
  sim.key(DOWN).keys("q").key(ENTER);
  std::vector<void*> taken;
  r.run(kHot, 1, 0, false, [&] {
    while (void* p = far_alloc(16)) taken.push_back(p);
  });
  EXPECT_FALSE(taken.empty());
  EXPECT_EQ(r.result, 2);
  EXPECT_EQ(r.after, r.before);
}

TEST(PickList, NoWindowGivesEscAtOnce) {
  sim::SimMachine sim;
  sim.keys("x");
  int result = -1;
  sim.run([&] {
    start_toolkit();
    int16_t sel = 3;
    result = PickList(nullptr, kHot, &sel, 1);
    EXPECT_EQ(sel, 3);
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(sim.script_done());   // it never waited
}

}  // namespace
}  // namespace tav
