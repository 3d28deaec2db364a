// The event wait: key codes, the help hook, mouse translation, the clock
// and date texts, the beep, and the push buttons the default hook presses.
#include "toolkit/event.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/button.h"
#include "toolkit/profile.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "toolkit/window.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace tav {
namespace {

using fixture::start_toolkit;

// Starts the toolkit as a program does: mouse found, routine installed.
std::vector<int> wait_events(sim::SimMachine& sim, int n) {
  std::vector<int> got;
  sim.run([&] {
    start_toolkit();
    for (int i = 0; i < n; ++i) got.push_back(WaitEvent());
  });
  return got;
}

TEST(WaitEvent, KeysGiveTheirCodes) {
  sim::SimMachine sim;
  sim.key(327).key(25).key(301).keys("a\r").key(8).key(271).key(388);
  EXPECT_EQ(wait_events(sim, 8), (std::vector<int>{327, 25, 301, 'a', 13, 8, 271, 388}));
}

int hook_calls = 0;
int nested_key = 0;

TEST(WaitEvent, HelpKeyRunsTheHookAndIsUsedUp) {
  sim::SimMachine sim;
  hook_calls = 0;
  sim.key(315).keys("x");
  std::vector<int> got;
  sim.run([&] {
    start_toolkit();
    help_hook = [] { ++hook_calls; };
    got.push_back(WaitEvent());
  });
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(got, std::vector<int>{'x'});
}

TEST(WaitEvent, HelpKeyInsideTheHookReachesItsOwnWait) {
  sim::SimMachine sim;
  nested_key = 0;
  sim.key(315).key(315).keys("q");
  std::vector<int> got;
  sim.run([&] {
    start_toolkit();
    help_hook = [] { nested_key = WaitEvent(); };
    got.push_back(WaitEvent());
  });
  EXPECT_EQ(nested_key, 315);
  EXPECT_EQ(got, std::vector<int>{'q'});
}

TEST(WaitEvent, AfterHelpThePointerRowsAreReset) {
  sim::SimMachine sim;
  sim.key(315).keys("x");
  sim.run([&] {
    start_toolkit();
    help_hook = [] { SetMouseRows(0, 184); };
    WaitEvent();
  });
  EXPECT_EQ(mouse_state().row_min, 8);
  EXPECT_EQ(mouse_state().row_max, 144);
}

TEST(WaitEvent, KeyboardOnlyIgnoresTheMouseTheHelpKeyAndTheClock) {
  sim::SimMachine sim;
  hook_calls = 0;
  sim.click(75, 1).key(315).keys("x");
  std::vector<int> got;
  sim.run([&] {
    start_toolkit();
    SetToolkitProfile(INSTALLER_PROFILE);
    help_hook = [] { ++hook_calls; };
    for (int i = 0; i < 2; ++i) got.push_back(WaitEvent());
  });
  EXPECT_EQ(got, (std::vector<int>{315, 'x'}));
  EXPECT_EQ(hook_calls, 0);
  EXPECT_EQ(sim.text(17, 24, 13), std::string(13, ' '));   // no clock written
}

TEST(WaitEvent, WithoutAHookHelpIsAKey) {
  sim::SimMachine sim;
  sim.key(315);
  EXPECT_EQ(wait_events(sim, 1), std::vector<int>{315});
}

TEST(WaitEvent, MouseEventsThroughTheDefaultHook) {
  sim::SimMachine sim;
  // A move alone gives nothing; then a right click, a left click on the
  // help label of row 1 and one on row 2.
  sim.mouse(30, 10, 0).right_click(5, 5).click(75, 1).click(75, 2);
  EXPECT_EQ(wait_events(sim, 3), (std::vector<int>{27, 315, KEY_CLICK}));
  EXPECT_EQ(mouse_x, 600);
  EXPECT_EQ(mouse_y, 16);
}

TEST(WaitEvent, WithoutAMouseHookAMouseEventGivesZero) {
  sim::SimMachine sim;
  sim.click(3, 3);
  std::vector<int> got;
  sim.run([&] {
    start_toolkit();
    mouse_hook = nullptr;
    got.push_back(WaitEvent());
  });
  EXPECT_EQ(got, std::vector<int>{0});
}

TEST(WaitEvent, TheClockIsKeptCurrentAndInputIsNoted) {
  sim::SimMachine sim;
  sim.set_time(2026, 12, 22, 13, 0, 0);
  for (int i = 0; i < 40; ++i) sim.step([] {});   // forty idle passes, about two seconds
  sim.keys("k");
  sim.run([&] {
    start_toolkit();
    clock_attr = 0x6E;
    WaitEvent();
    EXPECT_EQ(last_activity, monotonic_ms());
  });
  EXPECT_EQ(sim.text(17, 24, 13), "  1:00:02 PM ");
  EXPECT_TRUE(sim.attr_run(17, 24, 13, 0x6E));
}

int blanker_calls = 0;

TEST(WaitEvent, TheBlankerIsAskedOnlyWhenMinutesAreSet) {
  for (uint8_t minutes : {uint8_t{0}, uint8_t{5}}) {
    sim::SimMachine sim;
    blanker_calls = 0;
    sim.step([] {}).step([] {}).keys("z");
    sim.run([&] {
      start_toolkit();
      blank_minutes = minutes;
      blanker_check = [] { ++blanker_calls; };
      WaitEvent();
    });
    if (minutes)
      EXPECT_GE(blanker_calls, 3);
    else
      EXPECT_EQ(blanker_calls, 0);
  }
}

TEST(ClockText, TwelveHourClock) {
  const struct {
    int h, m, s;
    const char* text;
  } cases[] = {{0, 5, 9, " 12:05:09 AM "}, {13, 0, 0, "  1:00:00 PM "}, {12, 0, 0, " 12:00:00 PM "},
               {11, 59, 59, " 11:59:59 AM "}, {23, 7, 3, " 11:07:03 PM "}};
  for (const auto& c : cases) {
    char out[14];
    FormatTime(c.h, c.m, c.s, out);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(ClockText, DateIsAlwaysTwentyEightCharacters) {
  const struct {
    int y, mo, d, dow;
    const char* text;
  } cases[] = {{2023, 1, 1, 0, "     Sunday  Jan.  1, 2023  "},
               {2026, 12, 23, 3, "  Wednesday  Dec. 23, 2026  "},
               {1999, 9, 9, 4, "   Thursday  Sep.  9, 1999  "}};
  for (const auto& c : cases) {
    char out[29];
    FormatDate(c.y, c.mo, c.d, c.dow, out);
    EXPECT_STREQ(out, c.text);
    EXPECT_EQ(std::string(out).size(), 28u);
  }
}

TEST(ClockText, ShowDateWritesTheBottomLine) {
  sim::SimMachine sim;
  sim.set_time(2023, 1, 1, 9, 0, 0);
  sim.power_on();
  toolkit_reset();
  clock_attr = 0x1F;
  ShowDate();
  EXPECT_EQ(sim.text(40, 24, 28), "     Sunday  Jan.  1, 2023  ");
  EXPECT_TRUE(sim.attr_run(40, 24, 28, 0x1F));
}

// Once shown, the date follows the day: midnight, the clock set forward or
// back over midnight, the end of a month and a leap day.
TEST(ClockText, TheDateShownFollowsTheDay) {
  using S = sim::SimMachine;
  struct Case {
    const char* what;
    int year, month, day, hour, minute, second;
    int64_t set_by;   // the time of day stepped while the program waits
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"midnight", 2027, 3, 4, 23, 59, 58, 0, "     Friday  Mar.  5, 2027  ", " 12:00:00 AM "},
      {"set forward a day", 2027, 3, 4, 10, 0, 0, S::kDayMs, "     Friday  Mar.  5, 2027  ", " 10:00:02 AM "},
      {"set back over midnight", 2027, 3, 5, 0, 30, 0, -S::kHourMs, "   Thursday  Mar.  4, 2027  ", " 11:30:02 PM "},
      {"a leap day", 2028, 2, 28, 23, 59, 58, 0, "    Tuesday  Feb. 29, 2028  ", " 12:00:00 AM "},
      {"the end of February", 2028, 2, 29, 23, 59, 58, 0, "  Wednesday  Mar.  1, 2028  ", " 12:00:00 AM "},
      {"the end of the year", 2037, 12, 31, 23, 59, 58, 0, "     Friday  Jan.  1, 2038  ", " 12:00:00 AM "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimMachine sim;
    sim.set_time(c.year, c.month, c.day, c.hour, c.minute, c.second);
    sim.step([&] { sim.step_time(c.set_by); });
    // Two seconds and a little of idle passes, so the clock shows a whole second.
    for (int i = 0; i < 37; ++i) sim.step([] {});
    sim.keys("k");
    sim.run([&] {
      start_toolkit();
      ShowDate();
      WaitEvent();
    });
    EXPECT_EQ(sim.text(40, 24, 28), c.date);
    EXPECT_EQ(sim.text(17, 24, 13), c.time);
  }
}

// A window over the bottom line is left alone at midnight; when it closes
// and puts yesterday's date back, the next pass draws today's.
TEST(ClockText, ADateAWindowPutsBackIsMadeCurrent) {
  sim::SimMachine sim;
  sim.set_time(2027, 3, 4, 23, 59, 58);
  for (int i = 0; i < 60; ++i) sim.step([] {});
  sim.keys("k");
  sim.step([] {});
  sim.keys("k");
  std::string covered;
  sim.run([&] {
    start_toolkit();
    ShowDate();
    Window* w = NewWindow(30, 20, 75, 25);
    SetWindowStyle(w, FRAME_SINGLE, " over ", 0, 0);
    SetWindowColors(w, &error_colors);
    ASSERT_TRUE(OpenWindow(w));
    WaitEvent();
    covered = sim.text(40, 24, 28);
    DeleteWindow(w);
    WaitEvent();
  });
  EXPECT_EQ(covered.find("Friday"), std::string::npos) << covered;
  EXPECT_EQ(covered.find("Thursday"), std::string::npos) << covered;
  EXPECT_EQ(sim.text(40, 24, 28), "     Friday  Mar.  5, 2027  ");
}

TEST(Beep, FallsFrom1800To751ThenStops) {
  sim::SimMachine sim;
  sim.power_on();
  Beep();
  const auto& log = sim.speaker_log();
  ASSERT_EQ(log.size(), 1051u);
  EXPECT_EQ(log.front(), 1800u);
  EXPECT_EQ(log[1049], 751u);
  EXPECT_EQ(log.back(), 0u);
}

int button_actions = 0;
const ColorSet kButtonColors = {0x70, 0x70, 0x70, 0x70, 0x74, 0x2F, 0x2E};

TEST(Buttons, RaisedPressedAndErased) {
  sim::SimMachine sim;
  button_actions = 0;
  const Button b = {10, 5, " ~OK ", 4, &kButtonColors, [] { ++button_actions; }};
  sim.press(12, 5);
  sim.step([&] {
    // Held: the label one column right, its shadow gone.
    EXPECT_EQ(sim.text(10, 5, 5), "  OK ");
    EXPECT_EQ(sim.attr(10, 5), 0x70);
    EXPECT_EQ(sim.attr(12, 5), 0x2E);
    EXPECT_EQ(sim.text(11, 6, 4), "    ");
    EXPECT_EQ(sim.attr(11, 6), 0x78);
    EXPECT_EQ(button_actions, 0);
  });
  sim.release();
  sim.step([&] { EXPECT_EQ(button_actions, 1); });
  sim.keys("x");
  sim.run([&] {
    start_toolkit();
    DrawButton(&b, BUTTON_RAISED);
    EXPECT_EQ(sim.text(10, 5, 4), " OK ");
    EXPECT_EQ(sim.attr(10, 5), 0x2F);
    EXPECT_EQ(sim.attr(11, 5), 0x2E);
    EXPECT_EQ(sim.attr(12, 5), 0x2F);
    EXPECT_EQ(sim.ch(14, 5), 0xDC);
    EXPECT_EQ(sim.attr(14, 5), 0x78);
    EXPECT_EQ(sim.text(11, 6, 4), std::string(4, '\xDF'));
    EXPECT_EQ(sim.ch(10, 6), ' ');
    hot_button = &b;
    EXPECT_EQ(WaitEvent(), 'x');   // the click was used up by the button
    EXPECT_EQ(sim.text(10, 5, 4), " OK ");
    DrawButton(&b, BUTTON_ERASED);
    EXPECT_EQ(sim.text(10, 5, 5), "     ");
    EXPECT_EQ(sim.text(10, 6, 5), "     ");
  });
  EXPECT_EQ(button_actions, 1);
}

TEST(Buttons, HitOnlyOnTheLabel) {
  sim::SimMachine sim;
  const Button b = {20, 8, " ~Yes  ", 6, &kButtonColors, nullptr};
  const struct {
    int col, row;
    int hit;
  } cases[] = {{20, 8, 1}, {25, 8, 1}, {26, 8, 0}, {19, 8, 0}, {22, 9, 0}, {22, 7, 0}};
  for (const auto& c : cases) {
    sim::SimMachine m;
    m.click(c.col, c.row);
    int got = -1;
    m.run([&] {
      start_toolkit();
      mouse_hook = nullptr;
      WaitEvent();
      got = ButtonHit(&b);
    });
    EXPECT_EQ(got, c.hit) << c.col << "," << c.row;
  }
}

}  // namespace
}  // namespace tav
