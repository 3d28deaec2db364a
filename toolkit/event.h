// The event wait: one call that gives the next key code or translated
// mouse event, keeping the clock current, giving the screen blanker its
// chance and running the help viewer on F1. Also the beep and the clock
// and date texts of the bottom line.
#pragma once
#include <cstdint>

#include "toolkit/mouse.h"

namespace tav {

constexpr int HELP_KEY = 315;   // F1

using EventHook = void (*)();

// Minutes without input before the blanker runs; 0 = never. The program's
// setting, read on every pass of the wait.
extern uint8_t blank_minutes;
// The blanker's check, none until a blanker is installed.
extern EventHook blanker_check;
// F1 runs this when set and not already running.
extern EventHook help_hook;
extern uint16_t help_busy;
// Attribute of the bottom line's clock and date.
extern uint8_t clock_attr;

int WaitEvent();
void Beep();
// Writes the 13-character time at cell (17, 24) and the 28-character date
// at cell (40, 24) in clock_attr. Once the date has been shown, the clock
// keeps it current too: a date there that is not today's is drawn again.
void UpdateClock();
void ShowDate();
// The texts themselves, for the given time and date.
void FormatTime(int hour, int minute, int second, char out[14]);
void FormatDate(int year, int month, int day, int day_of_week, char out[29]);

void event_unit_reset();

}  // namespace tav
