// The emulated PC: memory and vectors, the video BIOS, the console layer,
// the keyboard buffer, the clock and the DOS services of a running program.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { sim.power_on(); }
  sim::SimMachine sim;
};

TEST_F(MachineTest, WordsAreLittleEndianAndSegmentsOverlap) {
  poke16(0x1234, 0x0010, 0xBEEF);
  EXPECT_EQ(peek8(0x1235, 0x0000), 0xEF);   // 1234:0010 and 1235:0000 are one byte
  EXPECT_EQ(peek8(0x1235, 0x0001), 0xBE);
  poke32(0x2000, 0, 0x11223344);
  EXPECT_EQ(peek16(0x2000, 2), 0x1122);
  EXPECT_EQ(far_ptr(0x2000, 0), memory_base() + 0x20000);
}

TEST_F(MachineTest, UnusedVectorsPointAtABareReturn) {
  const FarAddr v = dos_get_vector(0x28);
  EXPECT_EQ(peek8(v.seg, v.off), 0xCF);
  dos_set_vector(0x60, {0x1234, 0x5678});
  EXPECT_EQ(dos_get_vector(0x60), (FarAddr{0x1234, 0x5678}));
  EXPECT_EQ(peek16(0, 0x60 * 4), 0x5678);
  EXPECT_EQ(peek16(0, 0x60 * 4 + 2), 0x1234);
}

TEST(MachineMouse, VectorShowsTheDriverOnlyWhenThereIsOne) {
  for (bool present : {true, false}) {
    sim::SimMachine sim;
    sim.config.mouse = present;
    sim.power_on();
    const FarAddr v = dos_get_vector(0x33);
    if (present) {
      EXPECT_NE(v.off, 0);
      EXPECT_NE(peek8(v.seg, v.off), 0xCF);
      EXPECT_EQ(mouse_reset(), 2);
    } else {
      EXPECT_EQ(v.off, 0);
      EXPECT_EQ(mouse_reset(), 0);
    }
  }
}

// A driver moves its pointer where it is told; a terminal's pointer stays
// where the terminal last reported it.
TEST(MachineMouse, SetPositionMovesOnlyAPointerTheDriverOwns) {
  for (bool fixed : {false, true}) {
    sim::SimMachine sim;
    sim.config.mouse_pointer_fixed = fixed;
    sim.power_on();
    mouse_reset();
    mouse_report(30, 12, 0);
    mouse_set_position(80, 84);
    const MousePosition p = mouse_get_position();
    SCOPED_TRACE(fixed);
    EXPECT_EQ(p.x, fixed ? 240 : 80);
    EXPECT_EQ(p.y, fixed ? 96 : 84);
  }
}

TEST(MachineVideo, AdapterServicesAnswerAsTheHardwareDoes) {
  struct Case {
    VideoHardware hw;
    uint8_t mode, dcc_al, dcc_active, ega_bl;
    uint16_t segment;
  };
  const Case cases[] = {
      {VideoHardware::Vga, 3, 0x1A, 0x08, 0x03, 0xB800},
      {VideoHardware::Ega, 3, 0x00, 0x00, 0x03, 0xB800},
      {VideoHardware::Cga, 3, 0x00, 0x00, 0x10, 0xB800},
      {VideoHardware::Mda, 7, 0x00, 0x00, 0x10, 0xB000},
  };
  for (const Case& c : cases) {
    sim::SimMachine sim;
    sim.config.video = c.hw;
    sim.power_on();
    SCOPED_TRACE(static_cast<int>(c.hw));
    EXPECT_EQ(bios_get_video_mode().mode, c.mode);
    EXPECT_EQ(bios_get_video_mode().columns, 80);
    EXPECT_EQ(bios_display_combination().al, c.dcc_al);
    EXPECT_EQ(bios_display_combination().active, c.dcc_active);
    EXPECT_EQ(bios_ega_info(0x10).bl, c.ega_bl);
    EXPECT_EQ(video_segment(), c.segment);
  }
}

TEST_F(MachineTest, WriteCharAttrRepeatsFromTheCursorAndLeavesIt) {
  bios_set_cursor_pos(0, 3, 78);
  bios_write_char_attr(0, 'x', 0x1E, 4);
  EXPECT_EQ(sim.text(78, 3, 2), "xx");
  EXPECT_EQ(sim.text(0, 4, 3), "xx ");
  EXPECT_TRUE(sim.attr_run(78, 3, 2, 0x1E));
  EXPECT_EQ(bios_get_cursor(0).row, 3);
  EXPECT_EQ(bios_get_cursor(0).col, 78);
}

TEST_F(MachineTest, ScrollUpClearsOrMovesARectangle) {
  for (int r = 0; r < 5; ++r) {
    bios_set_cursor_pos(0, static_cast<uint8_t>(r), 0);
    bios_write_char_attr(0, static_cast<uint8_t>('0' + r), 0x07, 10);
  }
  bios_scroll_up(1, 0x70, 1, 2, 3, 5);   // rows 1-3, columns 2-5
  EXPECT_EQ(sim.text(0, 1, 8), "11222211");
  EXPECT_EQ(sim.text(0, 2, 8), "22333322");
  EXPECT_EQ(sim.text(0, 3, 8), "33    33");
  EXPECT_TRUE(sim.attr_run(2, 3, 4, 0x70));
  EXPECT_EQ(sim.text(0, 4, 10), "4444444444");
  bios_scroll_up(0, 0x1F, 0, 0, 24, 79);
  EXPECT_EQ(sim.row_text(0), std::string(80, ' '));
  EXPECT_TRUE(sim.attr_run(0, 24, 80, 0x1F));
}

TEST_F(MachineTest, TeletypeWrapsAndScrollsTheScreen) {
  bios_set_cursor_pos(0, 24, 78);
  for (char c : std::string("abc\r\nd\bz")) bios_teletype(static_cast<uint8_t>(c));
  EXPECT_EQ(sim.text(78, 22, 2), "ab");   // two scrolls: at the wrap and at the LF
  EXPECT_EQ(sim.text(0, 23, 1), "c");
  EXPECT_EQ(sim.text(0, 24, 2), "z ");
  EXPECT_EQ(bios_get_cursor(0).col, 1);
}

TEST_F(MachineTest, ConsoleRefusesRectanglesOffTheScreen) {
  uint8_t buf[2 * 80 * 25];
  struct Rect {
    int l, t, r, b;
    bool ok;
  };
  const Rect rects[] = {{1, 1, 80, 25, true}, {0, 1, 10, 1, false}, {1, 0, 1, 1, false},
                        {70, 1, 81, 1, false}, {1, 20, 1, 26, false}, {5, 5, 4, 5, false},
                        {80, 25, 80, 25, true}};
  for (const Rect& r : rects) {
    EXPECT_EQ(con_gettext(r.l, r.t, r.r, r.b, buf), r.ok) << r.l << "," << r.t << "," << r.r << "," << r.b;
    EXPECT_EQ(con_puttext(r.l, r.t, r.r, r.b, buf), r.ok);
  }
  con_window(0, 1, 10, 10);   // ignored
  EXPECT_EQ(con_state().win_left, 1);
  EXPECT_EQ(con_state().win_right, 80);
}

TEST_F(MachineTest, ConsoleSavesAndRestoresCellsRowByRow) {
  con_window(10, 5, 12, 6);
  con_textattr(0x4E);
  con_puts("abcde");   // the sixth would scroll the window, as on DOS
  uint8_t buf[12];
  ASSERT_TRUE(con_gettext(10, 5, 12, 6, buf));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "aNbNcNdNeN");
  EXPECT_EQ(buf[10], ' ');
  con_clrscr();
  EXPECT_EQ(sim.text(9, 4, 3), "   ");
  ASSERT_TRUE(con_puttext(1, 1, 3, 2, buf));
  EXPECT_EQ(sim.text(0, 0, 3), "abc");
  EXPECT_EQ(sim.text(0, 1, 3), "de ");
}

TEST_F(MachineTest, ConsoleWritesStayInsideTheWindow) {
  con_window(5, 3, 8, 4);   // 4 x 2
  con_textattr(0x1F);
  con_clrscr();
  EXPECT_EQ(con_wherex(), 1);
  EXPECT_EQ(con_wherey(), 1);
  con_puts("ABCDEFGHIJ");   // 10 characters in 8 cells: the window scrolls once
  EXPECT_EQ(sim.text(4, 2, 4), "EFGH");
  EXPECT_EQ(sim.text(4, 3, 4), "IJ  ");
  EXPECT_EQ(sim.text(8, 2, 1), " ");
  EXPECT_EQ(con_wherex(), 3);
  EXPECT_EQ(con_wherey(), 2);
  con_gotoxy(5, 1);   // outside: ignored
  EXPECT_EQ(con_wherex(), 3);
  con_gotoxy(2, 1);
  con_putch('z');
  EXPECT_EQ(sim.text(5, 2, 1), "z");
  EXPECT_EQ(sim.attr(5, 2), 0x1F);
}

TEST_F(MachineTest, CursorShapes) {
  con_cursor(CursorType::Off);
  EXPECT_TRUE(bios_get_cursor(0).start & 0x20);
  con_cursor(CursorType::Normal);
  EXPECT_EQ(bios_get_cursor(0).start, 6);
  EXPECT_EQ(bios_get_cursor(0).end, 7);
  con_cursor(CursorType::Solid);
  EXPECT_EQ(bios_get_cursor(0).start, 0);
}

TEST_F(MachineTest, FocusCellIsKeptUntilMovedOffTheScreenOrTheModeIsSet) {
  EXPECT_EQ(video_focus(), kNoFocus);   // power-on
  const struct {
    int row, col;
    uint16_t word;
  } cases[] = {
      {0, 0, 0x0000}, {24, 79, 0x184F}, {6, 14, 0x060E},
      {25, 0, kNoFocus}, {0, 80, kNoFocus}, {-1, 3, kNoFocus}, {3, -1, kNoFocus},
  };
  for (const auto& c : cases) {
    video_set_focus(6, 14);
    video_set_focus(c.row, c.col);
    EXPECT_EQ(video_focus(), c.word) << c.row << "," << c.col;
  }
  video_set_focus(6, 14);
  bios_set_video_mode(3);
  EXPECT_EQ(video_focus(), kNoFocus);
}

TEST_F(MachineTest, KeyboardBufferHoldsFifteenKeysInOrder) {
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(bios_push_key(static_cast<uint16_t>(0x1E61 + i)));
  EXPECT_FALSE(bios_push_key(0x3062));
  uint16_t w = 0;
  EXPECT_TRUE(bios_key_waiting(&w));
  EXPECT_EQ(w, 0x1E61);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(bios_read_key(), 0x1E61 + i);
  EXPECT_FALSE(bios_key_waiting());
  // The ring goes on past its end.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(bios_push_key(static_cast<uint16_t>(i)));
    ASSERT_EQ(bios_read_key(), i);
  }
}

TEST_F(MachineTest, DosConsoleInputGivesExtendedKeysInTwoCalls) {
  bios_push_key(0x4700);   // Home
  bios_push_key(0x1E61);
  EXPECT_EQ(dos_read_char_noecho(), 0);
  EXPECT_EQ(dos_read_char_noecho(), 0x47);
  EXPECT_EQ(dos_read_char_noecho(), 'a');
  bios_push_key(0x1E61);
  bios_push_key(0x3062);
  dos_flush_keyboard();
  EXPECT_FALSE(bios_key_waiting());
}

TEST(MachineKeyboard, ReadKeyWaitsForTheScript) {
  sim::SimMachine sim;
  sim.keys("q");
  sim.power_on();
  EXPECT_EQ(bios_read_key(), 0x1071);
  EXPECT_GT(sim.idle_calls(), 0);
}

// A machine that runs program after program (a fuzz target's runs a
// million) keeps what the last run wrote and played, not all of them.
TEST(MachineLogs, EachRunKeepsOnlyItsOwnConsoleAndSpeaker) {
  sim::SimMachine sim;
  for (int run = 0; run < 3; ++run) {
    sim.run([] {
      speaker_on(440);
      speaker_off();
      dos_print("run");
    });
    EXPECT_EQ(sim.speaker_log(), (std::vector<unsigned>{440, 0}));
    EXPECT_EQ(sim.console_output(), "run");
  }
  sim.power_on();
  EXPECT_TRUE(sim.speaker_log().empty());
  EXPECT_EQ(sim.console_output(), "");
}

TEST(MachineClock, VirtualClockGivesTimeDateAndWeekday) {
  sim::SimMachine sim;
  sim.set_time(2023, 1, 1, 0, 5, 9);
  sim.power_on();
  const DosTime t = dos_get_time();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 9);
  const DosDate d = dos_get_date();
  EXPECT_EQ(d.year, 2023);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.day_of_week, 0);   // a Sunday
  // Only idling moves the virtual clock; looking for keys does not.
  const int64_t before = monotonic_ms();
  const DosTime t0 = dos_get_time();
  for (int i = 0; i < 100; ++i) bios_key_waiting();
  EXPECT_EQ(monotonic_ms(), before);
  EXPECT_EQ(dos_get_time().hundredths, t0.hundredths);
}

TEST(MachineClock, EachIdleCallIsOneTick) {
  sim::SimMachine sim;
  sim.set_time(2024, 2, 29, 23, 59, 59);
  for (int i = 0; i < 40; ++i) sim.step([] {});
  sim.power_on();
  for (int i = 0; i < 19; ++i) dos_idle();   // 19 x 55 ms passes the second
  const DosDate d = dos_get_date();
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.day_of_week, 5);
  EXPECT_EQ(dos_get_time().second, 0);
}

TEST_F(MachineTest, VersionAndBreakChecking) {
  EXPECT_GE(dos_get_version().major, 3);
  EXPECT_TRUE(dos_get_break_check());
  dos_set_break_check(false);
  EXPECT_FALSE(dos_get_break_check());
}

TEST(MachineEnvironment, VariablesAreReadSetAndRemoved) {
  sim::SimMachine sim;
  sim.config.environment = {"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"};
  sim.power_on();
  ASSERT_NE(dos_getenv("path"), nullptr);
  EXPECT_STREQ(dos_getenv("PATH"), "C:\\DOS");
  EXPECT_EQ(dos_getenv("TAVELLO5"), nullptr);
  dos_setenv("TAVELLO5", "ACTIVE");
  EXPECT_STREQ(dos_getenv("Tavello5"), "ACTIVE");
  dos_setenv("PATH", "C:\\");
  EXPECT_STREQ(dos_getenv("PATH"), "C:\\");
  dos_setenv("TAVELLO5", "");
  EXPECT_EQ(dos_getenv("TAVELLO5"), nullptr);
  EXPECT_EQ(dos_environment().size(), 2u);
}

}  // namespace
}  // namespace tav
