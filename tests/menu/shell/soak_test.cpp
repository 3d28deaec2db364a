// Three simulated days of the menu program in use: the blanker set to every
// time from 1 to 10 minutes through its dialog, bursts of keys, items run,
// long black stretches, three midnights (a leap day and a month's end among
// them), the clock set back an hour, forward a day and to a moment before
// 2^31 seconds. After every step the person at the screen would check:
// the blanker came exactly when its idle time was up, by the steady timer;
// the bottom line shows the time and date of the clock; and neither the
// DOS memory of the main screen nor the host heap grows from day to day.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_memory.h"
#include "platform/far_heap.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/menu/settings/settings_fixture.h"
#include "toolkit/event.h"
#include "toolkit/mouse.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAV_ASAN 1
#endif
#endif
#ifdef TAV_ASAN
// The sanitizer runtime's count of the heap in use (its allocator replaces
// the C library's, whose mallinfo2 then says nothing).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tav {
namespace {

using S = sim::SimMachine;

// Bytes of the host heap in use, by whichever allocator the build has.
size_t host_heap_in_use() {
#ifdef TAV_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Free DOS memory, headers of free blocks included: DOS joins neighbouring
// free blocks only when it next allocates, and the sum must not depend on
// whether it has yet.
uint32_t free_paragraphs() {
  std::vector<McbInfo> chain;
  dos_walk_mcbs(&chain);
  uint32_t n = 0;
  for (const McbInfo& m : chain)
    if (m.owner == 0) n += m.size + 1u;
  return n;
}

bool all_black(const S& sim) {
  for (int row = 0; row < 25; ++row)
    if (!sim.attr_run(0, row, 80, 0x00) || sim.row_text(row) != std::string(80, ' ')) return false;
  return true;
}

// A clock change a user makes, due at a moment of the steady timer.
struct ClockEvent {
  int64_t at_ms;
  const char* what;
  std::function<void(S&)> apply;
};

class Soak : public ::testing::Test, public fixture::Desk {
 protected:
  static constexpr int64_t kRunMs = 72 * S::kHourMs;

  void SetUp() override {
    // Thursday evening before a leap day.
    sim.set_time(2036, 2, 28, 18, 0, 0);
    default_config([] {});
    sim.program("C:\\BIN\\PA.EXE", [this](const sim::SimChild&) {
      ++items_run;
      sim.pass_time(40 * S::kMinuteMs);   // a long job: the idle time starts after it
      return 0;
    });
    sim.program("C:\\BIN\\PB.EXE", [this](const sim::SimChild&) {
      ++items_run;
      sim::scribble_free_memory(0xE5);   // whatever the menu left must come back
      return 3;
    });
    sim.program("C:\\BIN\\SAVER.EXE", [this](const sim::SimChild&) {
      saver_ran = true;
      sim.pass_time(black_ms());
      return 0;
    });
    events = {
        {12 * S::kHourMs, "back an hour", [](S& m) { m.step_time(-S::kHourMs); }},
        {36 * S::kHourMs, "forward a day", [](S& m) { m.step_time(S::kDayMs); }},
        {48 * S::kHourMs, "set to 2038-01-19 01:00", [](S& m) { m.set_time(2038, 1, 19, 1, 0, 0); }},
    };
  }

  // The bottom line at the program's next pass shows the clock as it is
  // now; the step after that looks.
  void check_bottom_line(const char* where) {
    auto expected = std::make_shared<DosDateTime>();
    sim.step([this, expected] { *expected = sim.time(); });
    sim.step([this, expected, where] {
      char time_text[14], date_text[29];
      FormatTime(expected->hour, expected->minute, expected->second, time_text);
      FormatDate(expected->year, expected->month, expected->day, expected->day_of_week, date_text);
      EXPECT_EQ(sim.text(17, 24, 13), time_text) << where << " round " << round << "\n" << sim.screen();
      EXPECT_EQ(sim.text(40, 24, 28), date_text) << where << " round " << round << "\n" << sim.screen();
      const DosDateTime& t = *expected;
      seen.leap_day |= t.year == 2036 && t.month == 2 && t.day == 29;
      seen.month_end |= t.year == 2036 && t.month == 3 && t.day == 1;
      seen.after_2_31 |= t.year == 2038 && t.month == 1 && t.day == 19 && t.hour * 3600 + t.minute * 60 + t.second > 3 * 3600 + 14 * 60 + 7;
      seen.midnight_2038 |= t.year == 2038 && t.month == 1 && t.day == 20;
    });
  }

  // Every fourth round with a screen-saver program, else a black screen.
  bool with_saver() const { return round % 4 == 3; }

  void set_blanking(int minutes) {
    settings("b");
    sim.keys(std::to_string(minutes)).key(13);
    sim.keys(with_saver() ? "c:\\bin\\saver.exe" : " ").key(13);
  }

  void burst() {
    for (int i = 0; i < 1 + round % 4; ++i) sim.key(336);   // Down
    sim.key(328);                                          // Up
    if (round % 3 == 0) sim.key(306).key(27).key(27);      // the Menus drop-down and back
    if (round % 5 == 0) sim.key(315).key(27);              // help and back
    sim.key(327);                                          // Home: item A highlighted
  }

  // Idle up to just before the blanker's time, then tick by tick until the
  // screen is black or the screen-saver program runs: that must happen in
  // the first pass after the time.
  void idle_until_blanked(int minutes) {
    auto ticks = std::make_shared<std::vector<std::pair<int64_t, bool>>>();
    auto last = std::make_shared<int64_t>(0);
    sim.step([this, minutes, last] {
      *last = last_activity;
      saver_ran = false;
      apply_due_events();
      sim.pass_time(*last + minutes * S::kMinuteMs - 3 * S::kTickMs - sim.monotonic_ms());
    });
    for (int i = 0; i < 6; ++i)
      sim.step([this, ticks] { ticks->emplace_back(sim.monotonic_ms(), saver_ran || all_black(sim)); });
    sim.step([this, ticks, last, minutes] {
      const int64_t limit = minutes * S::kMinuteMs;
      size_t first = 0;
      while (first < ticks->size() && !(*ticks)[first].second) ++first;
      ASSERT_LT(first, ticks->size()) << minutes << " min, round " << round << " never blanked";
      ASSERT_GE(first, 2u) << minutes << " min, round " << round << " blanked early";
      // Blanked by tick k: the pass after tick k - 1 did it, the one before did not.
      EXPECT_GT((*ticks)[first - 1].first - *last, limit) << "round " << round;
      EXPECT_LE((*ticks)[first - 2].first - *last, limit) << "round " << round;
      if (with_saver()) {
        EXPECT_FALSE(all_black(sim)) << "round " << round;   // back from the saver
        return;
      }
      // The black screen stays as long as nobody comes, through midnights
      // and clock changes.
      sim.pass_time(black_ms());
    });
    sim.step([this] { EXPECT_TRUE(with_saver() || all_black(sim)) << "round " << round; });
    sim.keys("q");   // ends the black screen and goes no further, or is a letter the menu ignores
  }

  int64_t black_ms() const { return (round * 7919 % 46) * S::kMinuteMs + round * 131 % 60 * 1000; }

  void apply_due_events() {
    while (next_event < events.size() && sim.monotonic_ms() >= events[next_event].at_ms) {
      events[next_event].apply(sim);
      ++next_event;
    }
  }

  // One round of use; its last step queues the next, or the way out.
  void queue_round() {
    const int minutes = 1 + round % 10;
    set_blanking(minutes);
    burst();
    check_bottom_line("after the keys");
    sim.keys(round % 2 ? "b" : "a");   // an item runs; B's return code is shown
    sim.keys("q");                      // closes that box, or is a letter the menu ignores
    check_bottom_line("after an item");
    idle_until_blanked(minutes);
    check_bottom_line("after the black screen");
    sim.step([this] {
      const uint32_t paras = free_paragraphs();
      const uint32_t far_free = far_heap_free_bytes();   // the largest block: no holes either
      if (round == 0) {
        main_paragraphs = paras;
        main_far_free = far_free;
      }
      EXPECT_EQ(paras, main_paragraphs) << "round " << round;
      EXPECT_EQ(far_free, main_far_free) << "round " << round;
      sim.clear_logs();   // the test machine's own records are no growth of the program's
      if (sim.monotonic_ms() >= (static_cast<int64_t>(day_heap.size()) + 1) * S::kDayMs)
        day_heap.push_back(host_heap_in_use());
      ++round;
      if (sim.monotonic_ms() < kRunMs && !HasFatalFailure())
        queue_round();
      else
        leave();
    });
  }

  std::vector<ClockEvent> events;
  size_t next_event = 0;
  int round = 0;
  int items_run = 0;
  struct {
    bool leap_day = false, month_end = false, after_2_31 = false, midnight_2038 = false;
  } seen;   // dates the bottom line was checked on
  bool saver_ran = false;
  uint32_t main_paragraphs = 0, main_far_free = 0;
  std::vector<size_t> day_heap;
};

TEST_F(Soak, ThreeDaysOfUseKeepTheClockTheBlankerAndTheMemory) {
  day_heap.reserve(8);
  queue_round();
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(next_event, events.size());
  EXPECT_GE(sim.monotonic_ms(), kRunMs);
  EXPECT_EQ(items_run, round);
  EXPECT_TRUE(seen.leap_day && seen.month_end && seen.after_2_31 && seen.midnight_2038);
  // The clock's last setting, and 20 hours or more since.
  const DosDateTime end = sim.time();
  EXPECT_EQ(end.year, 2038);
  EXPECT_EQ(end.month, 1);
  EXPECT_GE(end.day, 19);
  ASSERT_EQ(day_heap.size(), 3u);
  std::string figures;
  for (size_t b : day_heap) figures += std::to_string(b) + " ";
  RecordProperty("host_heap_per_day", figures);
  std::printf("%d rounds over %lld simulated hours; free paragraphs %u, far heap free %u; host heap per day: %s\n",
              round, static_cast<long long>(sim.monotonic_ms() / S::kHourMs), main_paragraphs, main_far_free,
              figures.c_str());
  for (size_t i = 1; i < day_heap.size(); ++i) EXPECT_LE(day_heap[i], day_heap[0] + 256) << figures;
}

}  // namespace
}  // namespace tav
