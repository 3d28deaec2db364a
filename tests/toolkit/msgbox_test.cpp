// Message boxes: their windows, titles, the error box's own wait and the
// keys it swallows, and the yes/no answers.
#include "toolkit/msgbox.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/event.h"
#include "toolkit/profile.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "toolkit/window.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace tav {
namespace {

using fixture::start_toolkit;

// Screen rectangle corners of the single frame whose top-left is found
// first on the screen, in screen-rectangle terms.
struct Rect {
  int l, t, r, b;
  bool operator==(const Rect&) const = default;
};
Rect frame_at(const sim::SimMachine& sim, uint8_t tl, uint8_t tr, uint8_t bl) {
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      if (sim.ch(col, row) == tl) {
        int r = col + 1;
        while (r < 80 && sim.ch(r, row) != tr) ++r;
        int b = row + 1;
        while (b < 25 && sim.ch(col, b) != bl) ++b;
        return {col + 1, row + 1, r + 1, b + 1};
      }
  return {0, 0, 0, 0};
}

TEST(ErrorBox, WindowFitsTheMessageAndShowsTheTitle) {
  sim::SimMachine sim;
  sim.step([&] {
    EXPECT_EQ(frame_at(sim, 0xDA, 0xBF, 0xC0), (Rect{25, 14, 42, 16}));
    EXPECT_EQ(sim.text(26, 13, 14), " OH-OH ERROR! ");
    EXPECT_EQ(sim.text(25, 14, 15), " Invalid Drive ");
    EXPECT_TRUE(sim.attr_run(25, 14, 15, 0x4E));
  });
  sim.run([] {
    start_toolkit();
    ErrorBox(" Invalid Drive ");
  });
  EXPECT_EQ(sim.speaker_log().size(), 1051u);   // the falling beep
}

TEST(ErrorBox, TheInstallersBoxStartsAtColumnTwentyWithItsOwnMinimum) {
  struct Case {
    const char* message;
    Rect frame;
  };
  const Case cases[] = {
      {" Invalid Drive ", {20, 14, 43, 16}},   // the minimum of 18 beats 15 + 2
      {" Cannot create directory C:\\TAMENU ", {20, 14, 62, 16}},
  };
  for (const Case& c : cases) {
    sim::SimMachine sim;
    sim.step([&] { EXPECT_EQ(frame_at(sim, 0xDA, 0xBF, 0xC0), c.frame) << c.message; });
    sim.run([&] {
      start_toolkit();
      SetToolkitProfile(INSTALLER_PROFILE);
      ErrorBox(c.message);
    });
  }
}

TEST(ErrorBox, AShortMessageLeavesNoRoomForTheTitle) {
  sim::SimMachine sim;
  sim.step([&] {
    EXPECT_EQ(frame_at(sim, 0xDA, 0xBF, 0xC0), (Rect{25, 14, 40, 16}));
    EXPECT_EQ(sim.text(25, 13, 14), std::string(14, '\xC4'));
  });
  sim.run([] {
    start_toolkit();
    ErrorBox(" 13 chars ok ");
  });
}

TEST(ErrorBox, ACallerTitleServesOnlyTheNextBox) {
  sim::SimMachine sim;
  sim.step([&] { EXPECT_NE(sim.row_text(13).find(" Program File "), std::string::npos) << sim.screen(); });
  sim.keys("x");
  sim.step([&] { EXPECT_NE(sim.row_text(13).find(" OH-OH ERROR! "), std::string::npos) << sim.screen(); });
  sim.keys("y");
  sim.run([] {
    start_toolkit();
    ErrorBoxTitled(" file not found. ", " Program File ");
    EXPECT_EQ(error_title[0], '\0');
    ErrorBox(" file not found. ");
  });
}

// The box counts its seconds on the steady timer: a clock set back an
// hour or forward a day while it shows changes nothing.
TEST(ErrorBox, TheClockSetMeanwhileDoesNotChangeItsSeconds) {
  using S = sim::SimMachine;
  for (const int64_t set_by : {-S::kHourMs, S::kDayMs, -S::kTickMs, int64_t{0}}) {
    SCOPED_TRACE(set_by);
    sim::SimMachine sim;
    sim.step([&] { sim.step_time(set_by); });
    for (int i = 0; i < 100; ++i) sim.step([] {});
    int64_t shown_for = 0;
    sim.run([&] {
      start_toolkit();
      const int64_t t0 = monotonic_ms();
      ErrorBox(" waiting ");
      shown_for = monotonic_ms() - t0;
    });
    EXPECT_GE(shown_for, 2000);
    EXPECT_LE(shown_for, 3000 + S::kTickMs);
  }
}

TEST(ErrorBox, AKeyClosesItAndEveryTypedKeyIsThrownAway) {
  sim::SimMachine sim;
  sim.step([] {
    // Three keys typed at once: the first closes the box, the flush takes the rest.
    bios_push_key(0x1E61);
    bios_push_key(0x3062);
    bios_push_key(0x2E63);
  });
  sim.keys("z");
  int next = 0;
  int64_t shown_for = 0;
  sim.run([&] {
    start_toolkit();
    const int64_t t0 = monotonic_ms();
    ErrorBox(" gone ");
    shown_for = monotonic_ms() - t0;
    next = WaitEvent();
  });
  EXPECT_EQ(next, 'z');
  EXPECT_LE(shown_for, 1000);
}

TEST(ErrorBox, WithoutKeysItClosesAfterThreeSecondsAndRestores) {
  sim::SimMachine sim;
  for (int i = 0; i < 200; ++i) sim.step([] {});
  std::string before, after;
  int64_t shown_for = 0;
  sim.run([&] {
    start_toolkit();
    PutTextAt(0, 14, std::string(80, '#').c_str(), 0x17);
    before = sim.screen();
    const int64_t t0 = monotonic_ms();
    ErrorBox(" waiting ");
    shown_for = monotonic_ms() - t0;
    after = sim.screen();
  });
  EXPECT_GE(shown_for, 2000);
  EXPECT_LE(shown_for, 3000 + sim::SimMachine::kTickMs);   // the tick that passes the third second
  EXPECT_EQ(after, before);
}

TEST(NoticeBox, NarrowLinesGetTheMinimumWidth) {
  sim::SimMachine sim;
  sim.step([&] {
    EXPECT_EQ(frame_at(sim, 0xD6, 0xB7, 0xD3), (Rect{27, 11, 54, 14}));
    EXPECT_EQ(sim.text(28, 11, 10), "0123456789");
    EXPECT_EQ(sim.text(29, 12, 13), "Press any key");
    EXPECT_TRUE(sim.attr_run(29, 12, 13, 0x4E));
    EXPECT_NE(sim.row_text(10).find(" -= NOTICE =- "), std::string::npos);
  });
  sim.keys(" ");
  bool returned = false;
  sim.run([&] {
    start_toolkit();
    const char* lines[] = {"0123456789", ""};
    NoticeBox(lines);
    returned = true;
  });
  EXPECT_TRUE(returned);
}

TEST(NoticeBox, SixFortyCharacterLines) {
  sim::SimMachine sim;
  sim.step([&] { EXPECT_EQ(frame_at(sim, 0xD6, 0xB7, 0xD3), (Rect{19, 11, 62, 19})); });
  sim.keys("\r");
  sim.run([] {
    start_toolkit();
    const std::string l(40, 'n');
    const char* lines[] = {l.c_str(), l.c_str(), l.c_str(), l.c_str(), l.c_str(), l.c_str(), nullptr};
    NoticeBox(lines);
  });
}

TEST(NoticeBox, NoLinesShowNothing) {
  sim::SimMachine sim;
  std::string before, after;
  sim.run([&] {
    start_toolkit();
    before = sim.screen();
    const char* lines[] = {""};
    NoticeBox(lines);
    after = sim.screen();
  });
  EXPECT_EQ(before, after);
}

// While a box is up the focus (what a screen reader follows) lies on its
// text; closing gives back the focus the box found.
TEST(Boxes, TheFocusIsOnTheTextWhileUpAndComesBack) {
  struct Case {
    const char* what;
    void (*show)();
    int row, col;
  };
  const Case cases[] = {
      {"error box", [] { ErrorBox(" Invalid Drive "); }, 14, 25},
      {"notice box", [] {
         const char* lines[] = {"0123456789", ""};
         NoticeBox(lines);
       }, 11, 28},
      {"yes/no box", [] { AskYesNo(" Save ", "Would you like to save this menu?"); }, 10, 22},
      {"a box over a window", [] {
         Window* w = NewWindow(5, 5, 30, 9);
         SetWindowStyle(w, FRAME_SINGLE, nullptr, 0, 0);
         SetWindowColors(w, &dropdown_colors);
         OpenWindow(w);
         ErrorBox(" Invalid Drive ");
         DeleteWindow(w);
       }, 14, 25},
  };
  for (const Case& c : cases) {
    sim::SimMachine sim;
    uint16_t up = 0, after = 0;
    sim.step([&] { up = video_focus(); }).keys("n");
    sim.run([&] {
      start_toolkit();
      video_set_focus(3, 7);
      c.show();
      after = video_focus();
    });
    EXPECT_EQ(up, c.row << 8 | c.col) << c.what;
    EXPECT_EQ(after, 3 << 8 | 7) << c.what;
  }
}

struct Answer {
  const char* what;
  std::function<void(sim::SimMachine&)> input;
  int expected;
};

TEST(AskYesNo, AnswersByKeyAndMouse) {
  const Answer answers[] = {
      {"y", [](sim::SimMachine& s) { s.keys("y"); }, 1},
      {"Y", [](sim::SimMachine& s) { s.keys("Y"); }, 1},
      {"n", [](sim::SimMachine& s) { s.keys("n"); }, 0},
      {"N", [](sim::SimMachine& s) { s.keys("N"); }, 0},
      {"Esc", [](sim::SimMachine& s) { s.key(27); }, 0},
      {"Enter, F1 and a frame click change nothing",
       [](sim::SimMachine& s) { s.keys("\r").key(315).click(14, 9).keys("y"); }, 1},
      {"right click", [](sim::SimMachine& s) { s.right_click(40, 12); }, 0},
      {"Yes button", [](sim::SimMachine& s) { s.click(29, 12); }, 1},
      {"No button", [](sim::SimMachine& s) { s.click(47, 12); }, 0},
  };
  for (const Answer& a : answers) {
    sim::SimMachine sim;
    a.input(sim);
    int got = -1;
    sim.run([&] {
      start_toolkit();
      got = AskYesNo(" Save ", "Would you like to save this menu?");
    });
    EXPECT_EQ(got, a.expected) << a.what;
  }
}

TEST(AskYesNo, TheBoxAndItsButtons) {
  sim::SimMachine sim;
  sim.step([&] {
    EXPECT_EQ(frame_at(sim, 0xD5, 0xB8, 0xD4), (Rect{15, 10, 65, 15}));
    // The question on interior row 1 from window column (50 - 33) / 2 = 8.
    EXPECT_EQ(sim.text(22, 10, 33), "Would you like to save this menu?");
    EXPECT_EQ(sim.text(27, 12, 6), " Yes  ");
    EXPECT_EQ(sim.attr(28, 12), 0x3E);
    EXPECT_EQ(sim.text(46, 12, 6), " No   ");
  });
  sim.keys("n");
  std::string before, after;
  sim.run([&] {
    start_toolkit();
    before = sim.screen();
    AskYesNo(" Save ", "Would you like to save this menu?");
    after = sim.screen();
  });
  // The event wait keeps the clock on the bottom line; the rest is as before.
  EXPECT_EQ(after.substr(0, 24 * 81), before.substr(0, 24 * 81));
}

}  // namespace
}  // namespace tav
