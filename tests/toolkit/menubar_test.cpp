// The menu bar: its row, the drop-downs' spans and items, walking the bar
// with Left, Right and the Alt keys, clicks through the program's
// translation, the handlers with the windows they see, the state the help
// viewer reads, and a bar without memory for its windows.
#include "toolkit/menubar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/far_heap.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/colorset.h"
#include "toolkit/event.h"
#include "toolkit/picklist.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace tav {
namespace {

using fixture::start_toolkit;
using fixture::paint_pattern;

constexpr int ENTER = 13, ESC = 27, LEFT = 331, RIGHT = 333, DOWN = 336, PGDN = 337, F1 = 315;
constexpr int ALT_M = 306, ALT_E = 274, ALT_S = 287, ALT_X = 301;

// The drop-down colour set's built-in values.
constexpr uint8_t kText = 0x70, kHighlight = 0x20, kAccent = 0x74;

std::vector<uint8_t> snapshot() { return fixture::screen_cells_without_clock(); }

// The screen cell where entry e's label starts: window position 15(e-1)+2
// of the bar, screen column 15(e-1)+2, cell one less.
int label_cell(int e) { return 15 * (e - 1) + 1; }

// The 68 cells of the bar row as a person reads them.
std::string bar_row_text() {
  std::string row(68, ' ');
  const char* const labels[] = {" Menus ", " Editor ", " Settings ", " Exit "};
  for (int e = 1; e <= 4; ++e) row.replace(static_cast<size_t>(label_cell(e)), std::string(labels[e - 1]).size(), labels[e - 1]);
  return row;
}

// The open drop-down's frame in screen-rectangle terms, found on screen:
// its top-left corner is the only DAh on row 3 (the pattern has none).
struct Span {
  int left = 0, right = 0, bottom = 0;
  bool operator==(const Span&) const = default;
};
Span dropdown_on_screen(const sim::SimMachine& sim) {
  Span s;
  for (int c = 0; c < 80; ++c)
    if (sim.ch(c, 2) == 0xDA) s.left = c + 1;
    else if (sim.ch(c, 2) == 0xBF) s.right = c + 1;
  if (s.left)
    for (int r = 3; r < 25; ++r)
      if (sim.ch(s.left - 1, r) == 0xC0) s.bottom = r + 1;
  return s;
}

// Handlers record (entry, index) and run the test's probe.
std::vector<std::pair<int, int>> calls;
std::function<void(int, int)> probe;
template <int E>
void handler(int i) {
  calls.emplace_back(E, i);
  if (probe) probe(E, i);
}
const MenuHandler kHandlers[4][3] = {
    {handler<1>, handler<1>, handler<1>},
    {handler<2>, handler<2>, handler<2>},
    {handler<3>, handler<3>, handler<3>},
    {handler<4>, handler<4>, handler<4>},
};

const char* const kMenusItems[] = {" ~First menu ", " ~Second menu ", ""};
const char* const kEditorItems[] = {" ~Add item ", " ~Change item ", " ~Delete item ", ""};
const char* const kSettingsItems[] = {" ~Colors ", " ~Blanking ", ""};
const char* const kExitItems[] = {" ~DOS prompt ", " ~About ", " E~xit ", ""};
const char* const kItemHelp[] = {"h1", "h2", "h3"};

// The program's bar-click translation, as the main screen makes it.
int bar_click() {
  if (mouse_y / 8 != 1) return KEY_CLICK;
  const int col = mouse_x / 8 + 1;
  if (col >= 2 && col <= 17) return ALT_M;
  if (col >= 18 && col <= 32) return ALT_E;
  if (col >= 33 && col <= 47) return ALT_S;
  if (col >= 48 && col <= 62) return ALT_X;
  return KEY_CLICK;
}

// One run of the bar on a machine of its own: the script goes onto sim
// first, then run() paints the screen and calls RunMenuBar.
struct BarRun {
  sim::SimMachine sim;
  int16_t selections[4] = {1, 1, 1, 1};
  CommandMenu table[5] = {
      {" ~Menus ", "cmenus", kMenusItems, kItemHelp, kHandlers[0], &selections[0], "fs", 1, 1},
      {" ~Editor ", "ceditor", kEditorItems, kItemHelp, kHandlers[1], &selections[1], "acd", 1, 1},
      {" ~Settings ", "csets", kSettingsItems, kItemHelp, kHandlers[2], &selections[2], "cb", 1, 1},
      {" E~xit ", "cexit", kExitItems, kItemHelp, kHandlers[3], &selections[3], "dax", 0, 1},
      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},
  };
  bool alt_keys = true;
  BarClickHook hook = nullptr;
  int result = -1;
  std::vector<uint8_t> before, after;
  bool ended_clean = false;   // windows gone, active_menus still the table
  uint32_t heap_before = 0, heap_after = 0;   // far heap's largest block around the call
  uint16_t focus_after = 0;

  BarRun() {
    calls.clear();
    probe = nullptr;
  }

  BarRun& run(int first, const std::function<void()>& prepare = nullptr) {
    sim.run([&] {
      start_toolkit();
      paint_pattern();
      if (alt_keys) {
        const uint16_t keys[5] = {ALT_M, ALT_E, ALT_S, ALT_X, 0};
        std::copy(keys, keys + 5, bar_keys);
      }
      bar_click_hook = hook;
      if (prepare) prepare();
      before = snapshot();
      heap_before = far_heap_free_bytes();
      result = RunMenuBar(table, first);
      focus_after = video_focus();
      heap_after = far_heap_free_bytes();
      after = snapshot();
      ended_clean = !bar_window && !dropdown_window && active_menus == table;
    });
    return *this;
  }
};

TEST(MenuBar, TheBarRowShowsTheLabelsWithTheEntryHighlighted) {
  BarRun r;
  sim::SimMachine& sim = r.sim;
  sim.step([&] {
    EXPECT_EQ(sim.text(0, 1, 68), bar_row_text());
    // Entry 1 without its '~' in the highlight attribute, the rest in text
    // with their hot letters in the accent.
    EXPECT_TRUE(sim.attr_run(label_cell(1), 1, 7, kHighlight));
    EXPECT_EQ(sim.attr(0, 1), kText);
    EXPECT_EQ(sim.attr(label_cell(1) + 7, 1), kText);
    EXPECT_EQ(sim.attr(label_cell(2), 1), kText);
    EXPECT_EQ(sim.attr(label_cell(2) + 1, 1), kAccent);
    EXPECT_EQ(sim.attr(label_cell(2) + 2, 1), kText);
    EXPECT_EQ(sim.attr(label_cell(4) + 2, 1), kAccent);   // the x of Exit
    EXPECT_TRUE(sim.attr_run(label_cell(4) + 3, 1, 68 - label_cell(4) - 3, kText));
    // The bar ends at column 68; what lies beyond it stays.
    for (int c = 68; c < 80; ++c) {
      EXPECT_EQ(sim.ch(c, 1), r.before[(80 + c) * 2]) << c;
      EXPECT_EQ(sim.attr(c, 1), r.before[(80 + c) * 2 + 1]) << c;
    }
    EXPECT_NE(bar_window, nullptr);
    EXPECT_EQ(dropdown_window, nullptr);
    EXPECT_EQ(bar_entry, 1);
  });
  sim.key(RIGHT).step([&] {
    EXPECT_TRUE(sim.attr_run(label_cell(2), 1, 8, kHighlight));
    EXPECT_EQ(sim.attr(label_cell(1) + 1, 1), kAccent);   // entry 1 has its hot letter back
    EXPECT_EQ(bar_entry, 2);
  });
  sim.key(ESC);
  r.run(0);
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.ended_clean);
  EXPECT_EQ(r.after, r.before);
}

TEST(MenuBar, DropDownSpansFollowTheLongestItem) {
  const struct {
    int entry, longest;
    Span span;
  } cases[] = {
      {4, 17, {47, 67, 6}},   // x = 47, right = x + w + 3
      {4, 40, {36, 79, 6}},   // too wide: pushed left to end at 79
      {4, 29, {47, 79, 6}},   // x + w + 3 = 79 still fits
      {4, 30, {46, 79, 6}},
      {1, 10, {2, 15, 6}},
  };
  for (const auto& c : cases) {
    const std::string longest = "~" + std::string(static_cast<size_t>(c.longest - 1), 'w');
    const char* const items[] = {" ~Short ", longest.c_str(), ""};
    BarRun r;
    r.table[c.entry - 1].items = items;
    sim::SimMachine& sim = r.sim;
    sim.step([&] {
      EXPECT_EQ(dropdown_on_screen(sim), c.span) << c.entry << "/" << c.longest;
      EXPECT_EQ(sim.ch(c.span.right - 1, c.span.bottom - 1), 0xD9);
      // Items from interior column 2; the second written without its '~'.
      EXPECT_EQ(sim.text(c.span.left + 1, 4, c.longest - 1), longest.substr(1));
      EXPECT_EQ(sim.ch(c.span.left, 4), ' ');
      // The shadow darkens the cells right of the frame, from row 4.
      if (c.span.right < 80) {
        const uint8_t under = r.before[(3 * 80 + c.span.right) * 2 + 1];
        const uint8_t dark = static_cast<int8_t>(under) > 8 && (under & 0x0F) ? under & 7 : 0;
        EXPECT_EQ(sim.attr(c.span.right, 3), dark);
      }
    });
    sim.key(ESC);
    r.run(c.entry);
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.ended_clean);
    EXPECT_EQ(r.after, r.before) << c.entry << "/" << c.longest;
  }
}

TEST(MenuBar, DisabledItemsShowInDarkGreyAndRunNothing) {
  const struct {
    int16_t enabled;
    std::function<void(sim::SimMachine&)> pick;
    std::vector<std::pair<int, int>> calls;
  } cases[] = {
      {1, [](sim::SimMachine& s) { s.key(DOWN).key(ENTER); }, {{2, 1}}},
      {0, [](sim::SimMachine& s) { s.key(DOWN).key(ENTER); }, {}},
      {0, [](sim::SimMachine& s) { s.keys("d"); }, {}},   // hot letters still pick, nothing runs
  };
  for (const auto& c : cases) {
    BarRun r;
    r.table[1].enabled = c.enabled;
    sim::SimMachine& sim = r.sim;
    // The Editor drop-down spans 17-34; item 2 " Change item " lies on
    // row 5 from interior column 2 (cell row 4 from cell 18), off the pick
    // bar on item 1.
    sim.step([&] {
      EXPECT_EQ(sim.text(18, 4, 13), " Change item ");
      if (c.enabled) {
        EXPECT_EQ(sim.attr(18, 4), kText);
        EXPECT_EQ(sim.attr(19, 4), kAccent);
        EXPECT_TRUE(sim.attr_run(20, 4, 11, kText));
      } else {
        EXPECT_TRUE(sim.attr_run(18, 4, 13, 0x78));
        EXPECT_EQ(sim.text(18, 5, 13), " Delete item ");
        EXPECT_TRUE(sim.attr_run(18, 5, 13, 0x78));
      }
    });
    c.pick(sim);
    r.run(2);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(calls, c.calls) << "enabled " << c.enabled;
    EXPECT_TRUE(r.ended_clean);
    EXPECT_EQ(r.after, r.before);
  }
}

// Moving along the bar from an open drop-down shows exactly what opening
// the target entry's drop-down directly shows: the old one is gone cell
// for cell and the bar's highlight has moved.
TEST(MenuBar, LeftRightAndAltKeysWalkFromDropDownToDropDown) {
  const struct {
    int from, key;
    bool alt_keys;
    int to;
  } cases[] = {
      {1, RIGHT, true, 2},
      {4, RIGHT, true, 1},   // from the last entry round to the first
      {1, LEFT, true, 4},
      {3, LEFT, true, 2},
      {2, ALT_S, true, 3},   // Alt-S from the Editor opens Settings
      {4, ALT_M, true, 1},
      {2, PGDN, true, 2},    // a command key of no entry: the same drop-down again
      {2, ALT_S, false, 2},  // without bar_keys Alt-S moves nothing
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> walked, direct;
    int16_t entry_after = 0;
    BarRun a;
    a.alt_keys = c.alt_keys;
    a.sim.key(c.key).step([&] {
      walked = snapshot();
      entry_after = bar_entry;
    });
    a.sim.key(ESC);
    a.run(c.from);
    BarRun b;
    b.alt_keys = c.alt_keys;
    b.sim.step([&] { direct = snapshot(); }).key(ESC);
    b.run(c.to);
    EXPECT_EQ(entry_after, c.to) << c.from << " key " << c.key;
    EXPECT_FALSE(walked.empty());
    EXPECT_EQ(walked, direct) << c.from << " key " << c.key;
    EXPECT_EQ(a.after, a.before);
  }
}

// A screen reader follows the focus cell: after every key it lies on the
// first cell of the highlighted bar entry or drop-down entry, and the
// ended bar gives back the focus it found.
TEST(MenuBar, TheFocusFollowsTheHighlightKeyByKey) {
  struct Step {
    int key;   // 0: none, where the bar waits first
    int row, col;
  };
  const Step steps[] = {
      {0, 1, label_cell(1)},        // on the bar
      {RIGHT, 1, label_cell(2)},
      {ENTER, 3, label_cell(2) + 1},   // the Editor drop-down's first entry
      {DOWN, 4, label_cell(2) + 1},
      {RIGHT, 3, label_cell(3) + 1},   // Settings, its remembered first entry
      {ALT_M, 3, label_cell(1) + 1},
  };
  BarRun r;
  std::vector<uint16_t> seen;
  for (const Step& s : steps) {
    if (s.key) r.sim.key(s.key);
    r.sim.step([&] { seen.push_back(video_focus()); });
  }
  r.sim.key(ESC);
  r.run(0, [] { video_set_focus(20, 5); });
  ASSERT_EQ(seen.size(), std::size(steps));
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], steps[i].row << 8 | steps[i].col) << "after key " << steps[i].key;
  EXPECT_EQ(r.focus_after, 20 << 8 | 5);
}

TEST(MenuBar, ChoosingOnTheBar) {
  const struct {
    std::vector<int> keys;
    bool alt_keys;
    int opens;
    bool beeps;
  } cases[] = {
      {{RIGHT, RIGHT, ENTER}, true, 3, false},
      {{LEFT, ENTER}, true, 4, false},
      {{ALT_X}, true, 4, false},
      {{RIGHT, ALT_E}, true, 2, false},
      {{'q', ENTER}, true, 1, true},    // a key the bar cannot use
      {{'q', ENTER}, false, 1, false},  // ignored when there are no Alt keys
      {{ALT_X, ENTER}, false, 1, false},
  };
  for (const auto& c : cases) {
    BarRun r;
    r.alt_keys = c.alt_keys;
    int opened = 0;
    for (int k : c.keys) r.sim.key(k);
    r.sim.step([&] { opened = dropdown_window ? bar_entry : 0; }).key(ESC);
    r.run(0);
    EXPECT_EQ(opened, c.opens) << c.keys[0];
    EXPECT_EQ(!r.sim.speaker_log().empty(), c.beeps) << c.keys[0];
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.ended_clean);
  }
}

TEST(MenuBar, EndingTheBarPutsTheScreenBack) {
  const struct {
    const char* name;
    int first;
    std::function<void(sim::SimMachine&)> script;
    BarClickHook hook;
    int result;
  } cases[] = {
      {"ESC on the bar", 0, [](sim::SimMachine& s) { s.key(ESC); }, nullptr, 0},
      {"click on the bar, no translation", 0, [](sim::SimMachine& s) { s.click(20, 1); }, nullptr, 0},
      {"click elsewhere from the bar", 0, [](sim::SimMachine& s) { s.click(40, 15); }, bar_click, 0},
      {"ESC in a drop-down", 2, [](sim::SimMachine& s) { s.key(DOWN).key(ESC); }, bar_click, 0},
      {"click elsewhere from a drop-down", 2, [](sim::SimMachine& s) { s.click(40, 15); }, bar_click, 514},
      {"click on the bar, no translation, from a drop-down", 2, [](sim::SimMachine& s) { s.click(35, 1); }, nullptr,
       514},
      {"right click in a drop-down", 3, [](sim::SimMachine& s) { s.right_click(40, 3); }, bar_click, 0},
  };
  for (const auto& c : cases) {
    BarRun r;
    r.hook = c.hook;
    c.script(r.sim);
    r.run(c.first);
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_TRUE(r.ended_clean) << c.name;
    EXPECT_EQ(r.after, r.before) << c.name;
    EXPECT_EQ(r.heap_after, r.heap_before) << c.name;
    EXPECT_TRUE(calls.empty()) << c.name;
  }
}

TEST(MenuBar, ClicksOnTheBarGoThroughTheProgramsTranslation) {
  const struct {
    int first;
    int col;   // screen cell on row 1
    int opens;
  } cases[] = {
      {1, 35, 3},   // from the Menus drop-down onto Settings
      {0, 50, 4},   // from the bar itself onto Exit
      {4, 2, 1},
  };
  for (const auto& c : cases) {
    BarRun r;
    r.hook = bar_click;
    int opened = 0;
    Span span;
    r.sim.click(c.col, 1).step([&] {
      opened = dropdown_window ? bar_entry : 0;
      span = dropdown_on_screen(r.sim);
    });
    r.sim.key(ESC);
    r.run(c.first);
    EXPECT_EQ(opened, c.opens) << c.col;
    EXPECT_EQ(span.left, label_cell(c.opens) + 1) << c.col;
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.after, r.before);
  }
}

TEST(MenuBar, HandlersGetTheItemIndexAndTheBarIsNotRunning) {
  const struct {
    const char* name;
    int first;
    std::function<void(sim::SimMachine&)> pick;
    std::pair<int, int> call;
  } cases[] = {
      {"Enter", 2, [](sim::SimMachine& s) { s.key(DOWN).key(ENTER); }, {2, 1}},
      {"hot letter", 3, [](sim::SimMachine& s) { s.keys("B"); }, {3, 1}},
      {"a click in the drop-down picks at once", 1, [](sim::SimMachine& s) { s.click(8, 4); }, {1, 1}},
      {"first item", 2, [](sim::SimMachine& s) { s.key(ENTER); }, {2, 0}},
  };
  for (const auto& c : cases) {
    BarRun r;
    bool probed = false;
    probe = [&](int, int) {
      probed = true;
      // Close-first entries have taken bar and drop-down away already.
      EXPECT_EQ(active_menus, nullptr) << c.name;
      EXPECT_EQ(bar_window, nullptr) << c.name;
      EXPECT_EQ(dropdown_window, nullptr) << c.name;
      EXPECT_EQ(snapshot(), r.before) << c.name;
      EXPECT_EQ(chosen_item, c.call.second + 1) << c.name;
    };
    c.pick(r.sim);
    r.run(c.first);
    EXPECT_TRUE(probed) << c.name;
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{c.call})) << c.name;
    EXPECT_EQ(r.selections[c.first - 1], c.call.second + 1) << c.name;   // remembered for next time
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_TRUE(r.ended_clean) << c.name;
    EXPECT_EQ(r.after, r.before) << c.name;
  }
}

TEST(MenuBar, CloseFirstZeroKeepsBarAndDropDownWhileTheHandlerRuns) {
  BarRun r;
  sim::SimMachine& sim = r.sim;
  bool probed = false;
  probe = [&](int entry, int index) {
    probed = true;
    EXPECT_EQ(entry, 4);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(chosen_item, 2);
    EXPECT_EQ(active_menus, nullptr);
    EXPECT_NE(bar_window, nullptr);
    EXPECT_NE(dropdown_window, nullptr);
    // The bar with Exit highlighted, and the Exit drop-down on 47-63 with
    // its items, the pick bar taken off again.
    EXPECT_EQ(sim.text(0, 1, 68), bar_row_text());
    EXPECT_TRUE(sim.attr_run(label_cell(4), 1, 6, kHighlight));
    EXPECT_EQ(dropdown_on_screen(sim), (Span{47, 63, 7}));
    EXPECT_EQ(sim.text(48, 3, 12), " DOS prompt ");
    EXPECT_EQ(sim.text(48, 4, 7), " About ");
    EXPECT_EQ(sim.text(48, 5, 6), " Exit ");
    for (int row = 3; row <= 5; ++row) EXPECT_TRUE(sim.attr_run(47, row, 1, kText)) << row;
    EXPECT_EQ(sim.attr(48, 4), kText);
    EXPECT_EQ(sim.attr(49, 4), kAccent);
    EXPECT_TRUE(sim.attr_run(50, 4, 12, kText));
  };
  sim.key(DOWN).key(ENTER);
  r.run(4);
  EXPECT_TRUE(probed);
  EXPECT_TRUE(r.ended_clean);
  EXPECT_EQ(r.after, r.before);
}

// F1 reaches the help viewer through the wait; what it reads of the bar
// tells it which topic to show.
TEST(MenuBar, TheHelpViewerSeesTheRunningBar) {
  struct Seen {
    const CommandMenu* menus;
    int16_t entry;
    bool bar, dropdown;
    int16_t item;
  };
  static std::vector<Seen> seen;
  seen.clear();
  BarRun r;
  r.sim.key(F1).key(RIGHT).key(ENTER).key(DOWN).key(DOWN).key(F1).key(ESC);
  r.run(0, [] {
    help_hook = [] {
      seen.push_back({active_menus, bar_entry, bar_window != nullptr, dropdown_window != nullptr,
                      dropdown_window ? *pick_selection : int16_t{0}});
    };
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].menus, r.table);
  EXPECT_EQ(seen[0].entry, 1);
  EXPECT_TRUE(seen[0].bar);
  EXPECT_FALSE(seen[0].dropdown);
  EXPECT_EQ(seen[1].menus, r.table);
  EXPECT_EQ(seen[1].entry, 2);
  EXPECT_TRUE(seen[1].dropdown);
  EXPECT_EQ(seen[1].item, 3);
}

// Without memory for the bar's record, for its saved area, or (with the
// bar up) for the drop-down's saved area, the bar ends with 0, nothing
// stays on the screen and every block taken is given back.
TEST(MenuBar, WithoutMemoryForItsWindowsTheBarEndsQuietly) {
  const struct {
    const char* name;
    size_t room;   // bytes left in one free block
    bool bar_shows;
  } cases[] = {
      {"no record", 0, false},
      {"no saved area for the bar", 256, false},
      {"no saved area for the drop-down", 704, true},
  };
  for (const auto& c : cases) {
    BarRun r;
    sim::SimMachine& sim = r.sim;
    sim.config.conventional_kb = 96;
    bool bar_seen = false;
    sim.step([&] { bar_seen = bar_window && sim.attr(label_cell(1), 1) == kHighlight; }).key(ENTER).key(ESC);
    std::vector<void*> taken;
    r.run(0, [&] {
      // Fill memory to the last paragraph, then free one block of the room.
      void* room = c.room ? far_alloc(c.room) : nullptr;
      while (void* p = far_alloc(16)) taken.push_back(p);
      far_free(room);
    });
    EXPECT_EQ(bar_seen, c.bar_shows) << c.name;
    EXPECT_FALSE(sim.script_done()) << c.name;   // ESC is left over: no drop-down waited for it
    EXPECT_EQ(r.heap_before, c.room) << c.name;
    EXPECT_EQ(r.heap_after, r.heap_before) << c.name;
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_TRUE(r.ended_clean) << c.name;
    EXPECT_EQ(r.after, r.before) << c.name;
    EXPECT_TRUE(calls.empty()) << c.name;
  }
}

}  // namespace
}  // namespace tav
