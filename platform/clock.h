// Time and the speaker: DOS's time and date (functions 2Ch and 2Ah), the
// time in whole seconds, the DOS idle call (interrupt 28h), the speaker.
#pragma once
#include <cstdint>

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
// Seconds since 1970 in local time terms, as the C library's time().
int64_t time_seconds();

// Interrupt 28h: the program has nothing to do for now.
void dos_idle();

// The PC speaker: a square wave of freq Hz, or silence.
void speaker_on(unsigned freq);
void speaker_off();
// The BIOS bell (teletype BEL): a short 896 Hz tone.
void speaker_beep();

}  // namespace tav
