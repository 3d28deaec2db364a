// Screen output: adapter detection, direct cells, frames, hot-letter text,
// the centred top line, the background, pointer hiding and the cursor.
#include "toolkit/screen.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.power_on();
    screen_reset();
  }
  sim::SimMachine sim;
};

TEST(ScreenAdapter, DetectionGivesTypeAndFlags) {
  const struct {
    VideoHardware hw;
    uint16_t type;
    bool snow, ega_vga, mono;
  } cases[] = {
      {VideoHardware::Vga, ADAPTER_VGA, false, true, false},
      {VideoHardware::Ega, ADAPTER_EGA, false, true, false},
      {VideoHardware::Cga, ADAPTER_CGA, true, false, false},
      {VideoHardware::Mda, ADAPTER_MONO, false, false, true},
  };
  for (const auto& c : cases) {
    sim::SimMachine sim;
    sim.config.video = c.hw;
    sim.power_on();
    screen_reset();
    EXPECT_EQ(DetectAdapter(), c.type);
    EXPECT_EQ(cga_snow, c.snow);
    EXPECT_EQ(ega_vga_flag, c.ega_vga);
    EXPECT_EQ(monochrome_flag, c.mono);
  }
}

TEST(ScreenAdapter, CgaWritesWaitForTheRetraceAndStillLand) {
  sim::SimMachine sim;
  sim.config.video = VideoHardware::Cga;
  sim.power_on();
  screen_reset();
  ASSERT_EQ(DetectAdapter(), ADAPTER_CGA);
  PutTextAt(5, 5, "snow", 0x1F);
  EXPECT_EQ(sim.text(5, 5, 4), "snow");
  uint16_t ch = 0, at = 0;
  GetCellAt(6, 5, &ch, &at);
  EXPECT_EQ(ch, 'n');
  EXPECT_EQ(at, 0x1F);
}

TEST_F(ScreenTest, PutTextAtRunsOnIntoTheNextRowAndEmptyWritesNothing) {
  PutTextAt(78, 3, "abcd", 0x4E);
  EXPECT_EQ(sim.text(78, 3, 2), "ab");
  EXPECT_EQ(sim.text(0, 4, 2), "cd");
  EXPECT_TRUE(sim.attr_run(0, 4, 2, 0x4E));
  const std::string before = sim.screen();
  PutTextAt(10, 10, "", 0x70);
  EXPECT_EQ(sim.screen(), before);
  EXPECT_EQ(sim.attr(10, 10), 0x07);
}

TEST_F(ScreenTest, CellsGoToTheBufferAtScreenBase) {
  PutCellAt(79, 24, 0xDB, 0x6E);
  EXPECT_EQ(peek16(0xB800, (24 * 80 + 79) * 2), 0x6EDB);
  screen_base = 0xB000;
  PutCellAt(0, 0, 'm', 0x07);
  EXPECT_EQ(peek8(0xB000, 0), 'm');
}

TEST_F(ScreenTest, DoubleFrameWithClearedInterior) {
  for (int r = 0; r < 25; ++r) PutTextAt(0, r, std::string(80, '.').c_str(), 0x07);
  con_gotoxy(3, 4);
  DrawFrame(10, 6, 70, 20, 0x1E, FRAME_DOUBLE, 1);
  // Screen rectangle 10..70 x 6..20 is cells 9..69 x 5..19.
  EXPECT_EQ(sim.ch(9, 5), 0xC9);
  EXPECT_EQ(sim.ch(69, 5), 0xBB);
  EXPECT_EQ(sim.ch(69, 19), 0xBC);
  EXPECT_EQ(sim.ch(9, 19), 0xC8);
  EXPECT_EQ(sim.text(10, 5, 59), std::string(59, '\xCD'));
  EXPECT_EQ(sim.text(10, 19, 59), std::string(59, '\xCD'));
  for (int r = 6; r < 19; ++r) {
    EXPECT_EQ(sim.ch(9, r), 0xBA);
    EXPECT_EQ(sim.ch(69, r), 0xBA);
    EXPECT_EQ(sim.text(10, r, 59), std::string(59, ' '));
    EXPECT_TRUE(sim.attr_run(9, r, 61, 0x1E));
  }
  EXPECT_EQ(sim.ch(8, 5), '.');
  EXPECT_EQ(sim.ch(70, 5), '.');
  EXPECT_EQ(sim.ch(9, 20), '.');
  // The console cursor stays where it was.
  EXPECT_EQ(con_wherex(), 3);
  EXPECT_EQ(con_wherey(), 4);
}

TEST_F(ScreenTest, EveryStyleDrawsItsSixCharacters) {
  const char* expected[5] = {"\xDA\xBF\xD9\xC0\xB3\xC4", "\xC9\xBB\xBC\xC8\xBA\xCD",
                             "\xD6\xB7\xBD\xD3\xBA\xC4", "\xD5\xB8\xBE\xD4\xB3\xCD",
                             "\xC2\xC2\xD9\xC0\xB3\xC4"};
  for (int style = 0; style < 5; ++style) {
    for (int r = 0; r < 25; ++r) PutTextAt(0, r, std::string(80, '.').c_str(), 0x07);
    DrawFrame(1, 1, 4, 3, 0x70, style, 0);
    const std::string got = {static_cast<char>(sim.ch(0, 0)), static_cast<char>(sim.ch(3, 0)),
                             static_cast<char>(sim.ch(3, 2)), static_cast<char>(sim.ch(0, 2)),
                             static_cast<char>(sim.ch(0, 1)), static_cast<char>(sim.ch(1, 0))};
    EXPECT_EQ(got, expected[style]) << style;
    EXPECT_EQ(sim.text(1, 1, 2), "..");   // no clear: the interior stays
  }
  const std::string before = sim.screen();
  DrawFrame(1, 1, 4, 3, 0x70, FRAME_NONE, 1);
  EXPECT_EQ(sim.screen(), before);
}

TEST_F(ScreenTest, HotTextMarksItsLettersInTheAccent) {
  const ColorSet cs = {0x70, 0, 0, 0, 0x74, 0, 0};
  DrawHotText(3, 2, " ~Cancel - ~E~S~C ", cs);
  EXPECT_EQ(sim.text(2, 1, 14), " Cancel - ESC ");
  // Cells 2..15: blank, C a n c e l, blank, -, blank, E S C, blank.
  const std::string accents = "_X________XXX_";
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(sim.attr(2 + i, 1), accents[i] == 'X' ? 0x74 : 0x70) << i;
  EXPECT_EQ(sim.attr(16, 1), 0x07);   // nothing written past the text
}

TEST_F(ScreenTest, ATrailingTildeMarksNothingAndEndsTheText) {
  const ColorSet cs = {0x1F, 0, 0, 0, 0x1E, 0, 0};
  DrawHotText(1, 1, "End~", cs);
  EXPECT_EQ(sim.text(0, 0, 4), "End ");
  EXPECT_TRUE(sim.attr_run(0, 0, 3, 0x1F));
  EXPECT_EQ(sim.attr(3, 0), 0x07);
  DrawPlainText(1, 2, "~Save ~All", 0x30);
  EXPECT_EQ(sim.text(0, 1, 9), "Save All ");
  EXPECT_TRUE(sim.attr_run(0, 1, 8, 0x30));
}

TEST_F(ScreenTest, TextGoesThroughTheConsoleWindow) {
  con_window(20, 10, 40, 12);
  con_textattr(0x2F);
  PutText(2, 3, "inside");
  EXPECT_EQ(sim.text(20, 11, 6), "inside");
  EXPECT_TRUE(sim.attr_run(20, 11, 6, 0x2F));
}

TEST_F(ScreenTest, CentredTopLine) {
  const std::string title(60, 'T');
  PutTextAt(0, 0, std::string(80, '#').c_str(), 0x07);
  CenterTopLine(0x4E, title.c_str());
  EXPECT_EQ(sim.text(0, 0, 10), std::string(10, ' '));
  EXPECT_EQ(sim.text(10, 0, 60), title);
  EXPECT_EQ(sim.text(70, 0, 10), std::string(10, ' '));
  EXPECT_TRUE(sim.attr_run(0, 0, 80, 0x4E));
  CenterTopLine(0x1F, "odd");
  EXPECT_EQ(sim.text(38, 0, 3), "odd");
}

TEST_F(ScreenTest, BackgroundFillsRowsTwoToTwentyFour) {
  PutTextAt(0, 0, "top", 0x07);
  PutTextAt(0, 1, "bar", 0x07);
  FillBackground(0xB0, 0x19);
  EXPECT_EQ(sim.text(0, 0, 3), "top");
  EXPECT_EQ(sim.text(0, 1, 3), "bar");
  for (int r = 2; r < 25; ++r) {
    EXPECT_EQ(sim.text(0, r, 80), std::string(80, '\xB0'));
    EXPECT_TRUE(sim.attr_run(0, r, 80, 0x19));
  }
}

TEST_F(ScreenTest, NestedHidesReachTheDriverOnce) {
  mouse_present = 1;
  mouse_reset();
  pointer_level = -1;
  ShowMouse();
  EXPECT_EQ(pointer_level, 0);
  EXPECT_EQ(mouse_show_counter(), 0);
  const MouseState before = mouse_state();
  HideMouse();
  HideMouse();
  HideMouse();
  EXPECT_EQ(pointer_level, -1);
  ShowMouse();
  EXPECT_EQ(pointer_level, 0);
  EXPECT_EQ(mouse_state().hide_calls - before.hide_calls, 1u);
  EXPECT_EQ(mouse_state().show_calls - before.show_calls, 1u);
  EXPECT_EQ(mouse_show_counter(), 0);
}

TEST_F(ScreenTest, NoMouseNoDriverCalls) {
  mouse_present = 0;
  const MouseState before = mouse_state();
  HideMouse();
  ShowMouse();
  EXPECT_EQ(mouse_state().show_calls, before.show_calls);
  EXPECT_EQ(pointer_level, -1);
}

TEST_F(ScreenTest, CursorFollowsInsertMode) {
  insert_mode = 1;
  CursorForMode();
  EXPECT_EQ(bios_get_cursor(0).start, 6);
  insert_mode = 0;
  CursorForMode();
  EXPECT_EQ(bios_get_cursor(0).start, 0);
  CursorOff();
  EXPECT_TRUE(bios_get_cursor(0).start & 0x20);
}

}  // namespace
}  // namespace tav
