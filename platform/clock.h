// Time and the speaker: DOS's time and date (functions 2Ch and 2Ah), the
// machine's steady timer, the DOS idle call (interrupt 28h), the speaker.
//
// Two clocks, never mixed: the time of day is what the user set and may
// jump forward or back at any moment; it is only ever shown or stamped on
// files. Every interval (idle time, a box's seconds, a time-out) is taken
// from the steady timer, which counts from power-on and is never set.
#pragma once
#include <cstdint>

#include "platform/machine.h"

namespace tav {

struct DosTime {
  uint8_t hour, minute, second, hundredths;
};
struct DosDate {
  uint16_t year;
  uint8_t month, day;
  uint8_t day_of_week;   // 0 = Sunday
};

DosTime dos_get_time();
DosDate dos_get_date();
// Milliseconds since the machine was powered on. Never goes back and is
// not moved by setting the time of day; 64 bits last for ever.
int64_t monotonic_ms();

// A date and time as DOS stamps them on files: time word hour << 11 |
// minute << 5 | second / 2, date word (year - 1980) << 9 | month << 5 |
// day. The date word ends with 2107: a later moment gives the last one
// it holds (2107-12-31 23:59:58), an earlier one than 1980 the first
// (1980-01-01 00:00:00), never a year wrapped into another.
void dos_time_words(const DosDateTime& t, uint16_t* time, uint16_t* date);

// Interrupt 28h: the program has nothing to do for now.
void dos_idle();

// The PC speaker: a square wave of freq Hz, or silence.
void speaker_on(unsigned freq);
void speaker_off();
// The BIOS bell (teletype BEL): a short 896 Hz tone.
void speaker_beep();

}  // namespace tav
