// Windows: the saved area and its restoration, titles, shadows, the
// growing frames, and running out of memory.
#include "toolkit/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/far_heap.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace tav {
namespace {

using fixture::paint_pattern;

const ColorSet kColors = {0x1F, 0x1E, 0x1A, 0x70, 0x1C, 0x30, 0x3F};

uint8_t shadow_expected(uint8_t a) {
  return static_cast<int8_t>(a) > 8 && (a & 0x0F) ? static_cast<uint8_t>(a & 7) : 0;
}

std::vector<uint8_t> snapshot() { return fixture::screen_cells(); }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.power_on();
    toolkit_reset();
  }
  Window* make(int l, int t, int r, int b, int style, const char* title, int shadow, int effect = 0) {
    Window* w = NewWindow(l, t, r, b);
    EXPECT_NE(w, nullptr);
    SetWindowStyle(w, style, title, shadow, effect);
    SetWindowColors(w, &kColors);
    return w;
  }
  sim::SimMachine sim;
};

TEST_F(WindowTest, TitleIsCentredWhenItFits) {
  Window* w = make(25, 14, 41, 16, FRAME_SINGLE, " OH-OH ERROR! ", 1);
  ASSERT_EQ(OpenWindow(w), 1);
  // Screen column 27, row 14 is cell (26, 13).
  EXPECT_EQ(sim.text(26, 13, 14), " OH-OH ERROR! ");
  EXPECT_TRUE(sim.attr_run(26, 13, 14, 0x1A));
  EXPECT_EQ(sim.ch(25, 13), 0xC4);
  EXPECT_EQ(sim.ch(24, 13), 0xDA);
  const ConsoleState s = con_state();
  EXPECT_EQ(s.win_left, 26);
  EXPECT_EQ(s.win_right, 40);
  EXPECT_EQ(s.win_top, 15);
  EXPECT_EQ(s.win_bottom, 15);
  EXPECT_EQ(s.cur_x, 1);
  EXPECT_EQ(s.cur_y, 1);
  EXPECT_EQ(s.attr, 0x1F);
  DeleteWindow(w);
}

TEST_F(WindowTest, TitleTooLongIsLeftOut) {
  Window* w = make(25, 14, 40, 16, FRAME_SINGLE, " OH-OH ERROR! ", 1);
  ASSERT_EQ(OpenWindow(w), 1);
  EXPECT_EQ(sim.text(25, 13, 14), std::string(14, '\xC4'));
  DeleteWindow(w);
}

TEST_F(WindowTest, NoFrameMeansNoTitleAndTheWholeRectangleIsInterior) {
  paint_pattern();
  Window* w = make(1, 1, 80, 25, FRAME_NONE, "unseen", 0);
  ASSERT_EQ(OpenWindow(w), 1);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(sim.row_text(r), std::string(80, ' '));
  EXPECT_TRUE(sim.attr_run(0, 0, 80, 0x1F));
  DeleteWindow(w);
}

TEST_F(WindowTest, ClosingRestoresEveryCellAndTheConsoleState) {
  paint_pattern();
  con_window(5, 5, 30, 10);
  con_gotoxy(4, 3);
  con_textattr(0x2C);
  const auto before = snapshot();
  Window* w = make(20, 8, 50, 16, FRAME_DOUBLE, " T ", 1);
  ASSERT_EQ(OpenWindow(w), 1);
  EXPECT_NE(snapshot(), before);
  PutText(2, 2, "written inside");
  CloseWindow(w);
  EXPECT_EQ(snapshot(), before);
  const ConsoleState s = con_state();
  EXPECT_EQ(s.win_left, 5);
  EXPECT_EQ(s.win_top, 5);
  EXPECT_EQ(s.win_right, 30);
  EXPECT_EQ(s.win_bottom, 10);
  EXPECT_EQ(s.cur_x, 4);
  EXPECT_EQ(s.cur_y, 3);
  EXPECT_EQ(s.attr, 0x2C);
  // The record stays for another opening; closing twice does nothing.
  CloseWindow(w);
  EXPECT_EQ(snapshot(), before);
  ASSERT_EQ(OpenWindow(w), 1);
  DeleteWindow(w);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, OverlappingWindowsClosedInReverseLeaveTheScreen) {
  paint_pattern();
  const auto before = snapshot();
  Window* a = make(10, 5, 50, 15, FRAME_SINGLE, nullptr, 1, 1);
  Window* b = make(30, 10, 70, 20, FRAME_DOUBLE, " B ", 1, 2);
  ASSERT_EQ(OpenWindow(a), 1);
  ASSERT_EQ(OpenWindow(b), 1);
  DeleteWindow(b);
  DeleteWindow(a);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, ShadowAtTheRightEdgeIsCut) {
  paint_pattern();
  const auto before = snapshot();
  Window* w = make(60, 20, 78, 24, FRAME_SINGLE, nullptr, 1);
  ASSERT_EQ(OpenWindow(w), 1);
  // The shadow covers columns 79-80 of rows 21-24 and row 25 from column 62.
  EXPECT_EQ(sim.attr(78, 21), shadow_expected(before[(21 * 80 + 78) * 2 + 1]));
  DeleteWindow(w);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, ShadowDarkensAttributesAndKeepsCharacters) {
  const struct {
    uint8_t under, shadow;
  } cases[] = {{0x1F, 0x07}, {0x9E, 0x00}, {0x70, 0x00}, {0x08, 0x00}, {0x07, 0x00}, {0x19, 0x01}, {0x4E, 0x06}};
  for (const auto& c : cases) {
    for (int r = 0; r < 25; ++r) PutTextAt(0, r, std::string(80, 'x').c_str(), c.under);
    Window* w = make(10, 5, 20, 8, FRAME_SINGLE, nullptr, 1);
    ASSERT_EQ(OpenWindow(w), 1);
    // Right strip: cells 20-21 of rows 5-7; bottom strip: row 8, cells 11-21.
    for (int r = 5; r <= 7; ++r)
      for (int col = 20; col <= 21; ++col) EXPECT_EQ(sim.attr(col, r), c.shadow) << std::hex << int(c.under);
    for (int col = 11; col <= 21; ++col) EXPECT_EQ(sim.attr(col, 8), c.shadow);
    EXPECT_EQ(sim.ch(21, 8), 'x');
    EXPECT_EQ(sim.attr(10, 8), c.under);   // the shadow starts two columns in
    EXPECT_EQ(sim.attr(20, 4), c.under);   // and one row down
    DeleteWindow(w);
  }
}

TEST_F(WindowTest, EffectOneGrowsFramesFromTheCentre) {
  bios_trace_writes(true);
  Window* w = make(10, 5, 70, 15, FRAME_SINGLE, nullptr, 0, 1);
  ASSERT_EQ(OpenWindow(w), 1);
  std::vector<std::pair<int, int>> corners;   // top-left corners drawn, screen rectangle terms
  for (const BiosCharWrite& wr : bios_traced_writes())
    if ((wr.ch == 0xC9 || wr.ch == 0xDA) && wr.count == 1) corners.emplace_back(wr.col + 1, wr.row + 1);
  const std::vector<std::pair<int, int>> expected = {{34, 9}, {28, 8}, {22, 7}, {16, 6}, {10, 5}};
  EXPECT_EQ(corners, expected);
  // The last growing frame reaches (64, 14).
  bool seen = false;
  for (const BiosCharWrite& wr : bios_traced_writes())
    if (wr.ch == 0xBC && wr.col + 1 == 64 && wr.row + 1 == 14) seen = true;
  EXPECT_TRUE(seen);
  EXPECT_EQ(sim.ch(9, 4), 0xDA);   // and the window's own frame is on top
  DeleteWindow(w);
}

TEST_F(WindowTest, EffectTwoGrowsOneCellAtATime) {
  bios_trace_writes(true);
  Window* w = make(30, 10, 40, 14, FRAME_SINGLE, nullptr, 0, 2);
  ASSERT_EQ(OpenWindow(w), 1);
  std::vector<std::pair<int, int>> corners;
  for (const BiosCharWrite& wr : bios_traced_writes())
    if ((wr.ch == 0xC9 || wr.ch == 0xDA) && wr.count == 1) corners.emplace_back(wr.col + 1, wr.row + 1);
  // dx 10, dy 4: centre (35, 12); i = 1..4, clamped to the rectangle.
  const std::vector<std::pair<int, int>> expected = {{34, 11}, {33, 10}, {32, 10}, {31, 10}, {30, 10}};
  EXPECT_EQ(corners, expected);
  DeleteWindow(w);
}

TEST_F(WindowTest, DeletingNoneShowsTheErrorBox) {
  sim.step([this] {
    EXPECT_NE(sim.screen().find("Freeing free memory in DeleteWindow()"), std::string::npos) << sim.screen();
  });
  sim.run([] {
    toolkit_reset();
    EXPECT_EQ(DeleteWindow(nullptr), nullptr);
  });
}

TEST(WindowMemory, NoRoomForTheSavedAreaOrTheRecord) {
  sim::SimMachine sim;
  sim.config.conventional_kb = 96;
  sim.power_on();
  toolkit_reset();
  std::vector<void*> taken;
  while (void* p = far_alloc(1024)) taken.push_back(p);
  ASSERT_FALSE(taken.empty());
  far_free(taken.back());
  taken.pop_back();
  paint_pattern();
  const auto before = snapshot();
  Window* w = NewWindow(1, 1, 80, 25);
  ASSERT_NE(w, nullptr);
  SetWindowStyle(w, FRAME_DOUBLE, " big ", 1, 0);
  SetWindowColors(w, &kColors);
  EXPECT_EQ(OpenWindow(w), 0);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(w->saved, nullptr);
  while (void* p = far_alloc(16)) taken.push_back(p);
  EXPECT_EQ(NewWindow(10, 10, 20, 20), nullptr);
  DeleteWindow(w);
  for (void* p : taken) far_free(p);
}

}  // namespace
}  // namespace tav
