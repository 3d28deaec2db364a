// The installer's critical-error box: the device line and error text for
// what DOS passes, the keys it takes, and the screen and console exactly
// as they were once it is answered.
#include "install/critical_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"

namespace tav {
namespace {

// A screen the box must give back: every cell different.
void fill_screen() {
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      PutCellAt(col, row, static_cast<uint8_t>('A' + (row + col) % 26), static_cast<uint8_t>(row * 80 + col));
}

std::vector<uint8_t> cells() {
  std::vector<uint8_t> v(4000);
  con_gettext(1, 1, 80, 25, v.data());
  return v;
}

CriticalError disk_error(uint8_t drive, CriticalKind kind) {
  CriticalError e;
  e.drive = drive;
  e.kind = kind;
  return e;
}

TEST(CriticalBox, NamesTheDeviceAndTheError) {
  struct Case {
    CriticalError error;
    const char* device_line;   // row 2 of the box, columns 2-30
    const char* text;
  };
  CriticalError fat = disk_error(2, CriticalKind::GeneralFailure);
  fat.bad_fat = true;
  CriticalError printer;
  printer.kind = static_cast<CriticalKind>(9);
  printer.device = CriticalDevice::Prn;
  const Case cases[] = {
      {disk_error(0, CriticalKind::NotReady), "Disk Error  Drive A:         ", "Device not ready"},
      {disk_error(1, CriticalKind::WriteProtected), "Disk Error  Drive B:         ", "Write-protected disk"},
      {fat, "FAT Error   Drive C:         ", "General error"},
      {printer, "Non-Disk Error Device PRN    ", "Printer out of paper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    sim::SimMachine sim;
    sim.step([&] {
      EXPECT_EQ(sim.text(17, 12, 46), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 I/O ERROR DETECTED " +
                                          std::string(13, '\xC4') + "\xBF");
      EXPECT_EQ(sim.text(18, 13, 29), c.device_line);
      EXPECT_EQ(sim.text(18, 14, 44), c.text + std::string(44 - std::strlen(c.text), ' '));
      EXPECT_EQ(sim.text(23, 15, 33), "Retry operation or Ignore   (R/I)");
      EXPECT_EQ(sim.text(17, 16, 46), "\xC0" + std::string(44, '\xC4') + "\xD9");
      EXPECT_TRUE(sim.attr_run(17, 12, 46, 0x4E));
      EXPECT_TRUE(sim.attr_run(18, 13, 10, 0x4F));
      EXPECT_EQ(sim.attr(60, 13), 0x4E) << "the cleared inside";
      EXPECT_TRUE(sim.attr_run(62, 13, 1, 0x4E)) << "the frame";
    });
    sim.keys("i");
    int answer = -1;
    sim.run([&] {
      toolkit_reset();
      set_critical_handler(ask_retry_ignore);
      answer = critical_error_entry(c.error);
    });
    EXPECT_EQ(answer, kCritIgnore);
  }
}

TEST(CriticalBox, EveryCodeHasItsText) {
  const char* const texts[] = {"Write-protected disk",
                               "Unknown Unit: invalid drive number",
                               "Device not ready",
                               "Unknown command request",
                               "CRC error",
                               "Bad request structure length",
                               "Seek error: move to requested track failed",
                               "Unknown media: disk format not recognized",
                               "Sector not found",
                               "Printer out of paper",
                               "Write error",
                               "Read error",
                               "General error"};
  for (unsigned code = 0; code < 13; ++code) EXPECT_STREQ(critical_error_text(code), texts[code]);
  for (unsigned code : {13u, 15u, 255u}) EXPECT_STREQ(critical_error_text(code), "Unknown error code");
  // Code 15 in a box: on row 3, the row of the error texts.
  sim::SimMachine sim;
  sim.step([&] { EXPECT_EQ(sim.text(18, 14, 18), "Unknown error code"); }).keys("r");
  sim.run([] {
    toolkit_reset();
    ask_retry_ignore(0x0000, 0x000F, 0, 0);
  });
}

TEST(CriticalBox, OnlyRAndIAnswerAndTheScreenComesBackExactly) {
  sim::SimMachine sim;
  // 'x', Insert (whose scan code is 52h, an 'R') and F9 are no answer.
  sim.keys("x").key(256 + 0x52).key(256 + 0x43).keys("r");
  int answer = 0;
  std::vector<uint8_t> before, after;
  ConsoleState cs_before{}, cs_after{};
  sim.run([&] {
    toolkit_reset();
    fill_screen();
    con_window(5, 3, 70, 20);
    con_textattr(0x1E);
    con_gotoxy(7, 9);
    before = cells();
    cs_before = con_state();
    answer = ask_retry_ignore(0x0001, 0x0002, 0, 0);
    after = cells();
    cs_after = con_state();
  });
  EXPECT_EQ(answer, 'R');
  EXPECT_EQ(after, before);
  EXPECT_EQ(cs_after.win_left, cs_before.win_left);
  EXPECT_EQ(cs_after.win_top, cs_before.win_top);
  EXPECT_EQ(cs_after.win_right, cs_before.win_right);
  EXPECT_EQ(cs_after.win_bottom, cs_before.win_bottom);
  EXPECT_EQ(cs_after.attr, 0x1E);
  EXPECT_EQ(cs_after.cur_x, 7);
  EXPECT_EQ(cs_after.cur_y, 9);
  EXPECT_TRUE(sim.speaker_log().empty()) << "wrong keys make no sound";
}

TEST(CriticalBox, TheEntryGivesDosTheAnswer) {
  sim::SimMachine sim;
  sim.power_on();
  static uint16_t seen_ax, seen_di;
  set_critical_handler([](uint16_t ax, uint16_t di, uint16_t, uint16_t) -> int {
    seen_ax = ax;
    seen_di = di;
    return 'R';
  });
  EXPECT_EQ(critical_error_entry(disk_error(3, CriticalKind::ReadFault)), kCritRetry);
  EXPECT_EQ(seen_ax & 0xFF, 3);
  EXPECT_EQ(seen_di, 0x0B);
  set_critical_handler([](uint16_t, uint16_t, uint16_t, uint16_t) -> int { return 'I'; });
  EXPECT_EQ(critical_error_entry(disk_error(3, CriticalKind::ReadFault)), kCritIgnore);
  critical_box_reset();
  EXPECT_EQ(critical_error_entry(disk_error(3, CriticalKind::ReadFault)), kCritFail);
}

}  // namespace
}  // namespace tav
