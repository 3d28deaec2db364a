// The event wait, the beep and the clock.
#include "toolkit/event.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "toolkit/profile.h"
#include "toolkit/screen.h"

namespace tav {

uint8_t blank_minutes = 3;
EventHook blanker_check = nullptr;
EventHook help_hook = nullptr;
uint16_t help_busy = 0;
uint8_t clock_attr = 0x6E;

namespace {

const char* const kDayNames[7] = {"   Sunday", "   Monday", "  Tuesday", "Wednesday",
                                  " Thursday", "   Friday", " Saturday"};
const char* const kMonths[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Set once the program has shown the date on the bottom line.
bool date_shown = false;

int key_code(uint16_t word) {
  const uint8_t ch = static_cast<uint8_t>(word);
  return ch ? ch : 256 + (word >> 8);
}

}  // namespace

void event_unit_reset() {
  blank_minutes = 3;
  blanker_check = nullptr;
  help_hook = nullptr;
  help_busy = 0;
  clock_attr = 0x6E;
  date_shown = false;
}

int WaitEvent() {
  if (toolkit_profile.keyboard_only) {
    while (!bios_key_waiting()) dos_idle();
    return key_code(bios_read_key());
  }
  int code = 0;
  for (;;) {
    if (blank_minutes != 0 && blanker_check) blanker_check();
    UpdateClock();
    if (mouse_event) {
      last_activity = monotonic_ms();
      mouse_event = 0;
      if (mouse_hook) {
        code = mouse_hook();
        if (code == 0) continue;
      }
    } else {
      if (!bios_key_waiting()) {
        dos_idle();
        continue;
      }
      code = key_code(bios_read_key());
      last_activity = monotonic_ms();
    }
    if (code == HELP_KEY && help_hook && !help_busy) {
      help_busy = 1;
      help_hook();
      help_busy = 0;
      if (mouse_present == 1) SetMouseRows(8, 144);
      continue;
    }
    return code;
  }
}

void Beep() {
  for (unsigned f = 1800; f >= 751; --f) speaker_on(f);
  speaker_off();
}

void FormatTime(int hour, int minute, int second, char out[14]) {
  int h12 = hour % 12;
  if (h12 == 0) h12 = 12;
  char text[40];
  std::snprintf(text, sizeof text, " %2d:%02d:%02d %cM ", h12, minute % 100, second % 100, hour < 12 ? 'A' : 'P');
  std::memcpy(out, text, 13);
  out[13] = '\0';
}

void FormatDate(int year, int month, int day, int day_of_week, char out[29]) {
  const char* name = kDayNames[(day_of_week % 7 + 7) % 7];
  const char* mon = month >= 1 && month <= 12 ? kMonths[month] : "   ";
  char text[64];
  std::snprintf(text, sizeof text, "  %8s%5s.%3d,%5d  ", name, mon, day % 1000, year % 100000);
  std::memcpy(out, text, 28);
  out[28] = '\0';
}

namespace {

bool one_of(const char* s, const char* const* names, int first, int n, size_t len) {
  for (int i = first; i < n; ++i)
    if (std::memcmp(s, names[i], len) == 0) return true;
  return false;
}

// Whether text is a date text of some day, as opposed to whatever a
// window over the bottom line holds there.
bool is_date_text(const char* t) {
  return std::memcmp(t, "  ", 2) == 0 && one_of(t + 2, kDayNames, 0, 7, 9) && std::memcmp(t + 11, "  ", 2) == 0 &&
         one_of(t + 13, kMonths, 1, 13, 3) && t[16] == '.' && t[20] == ',' && std::memcmp(t + 26, "  ", 2) == 0;
}

void draw_date(const DosDate& d) {
  char text[29];
  FormatDate(d.year, d.month, d.day, d.day_of_week, text);
  PutTextAt(40, 24, text, clock_attr);
  date_shown = true;
}

// A date shown on the bottom line that is no longer today's (midnight has
// passed, the clock was set, or a window closing put an older one back)
// is drawn again.
void keep_date_current() {
  const DosDate d = dos_get_date();
  char today[29];
  FormatDate(d.year, d.month, d.day, d.day_of_week, today);
  char shown[29];
  for (int i = 0; i < 28; ++i) {
    uint16_t ch = 0, attr = 0;
    GetCellAt(40 + i, 24, &ch, &attr);
    shown[i] = static_cast<char>(ch);
  }
  shown[28] = '\0';
  if (std::memcmp(shown, today, 28) != 0 && is_date_text(shown)) draw_date(d);
}

}  // namespace

void UpdateClock() {
  if (date_shown) keep_date_current();
  const DosTime t = dos_get_time();
  char text[14];
  FormatTime(t.hour, t.minute, t.second, text);
  PutTextAt(17, 24, text, clock_attr);
}

void ShowDate() { draw_date(dos_get_date()); }

}  // namespace tav
