// Clock services; the adapter keeps the real (or virtual) time.
#include "platform/clock.h"

#include "platform/machine.h"
#include "platform/memory.h"

namespace tav {

namespace {

// The BIOS tick count follows the time of day at 18.2 ticks a second.
void update_ticks(const DosDateTime& t) {
  const uint32_t secs = t.hour * 3600u + t.minute * 60u + t.second;
  const uint32_t ticks = static_cast<uint32_t>((secs * 100u + t.hundredths) * 1193180ull / 6553600ull);
  poke32(kBiosDataSeg, bda::kTimerTicks, ticks);
}

DosDateTime now() {
  DosDateTime t;
  machine_adapter().now(&t);
  update_ticks(t);
  return t;
}

}  // namespace

DosTime dos_get_time() {
  const DosDateTime t = now();
  return {t.hour, t.minute, t.second, t.hundredths};
}

DosDate dos_get_date() {
  const DosDateTime t = now();
  return {t.year, t.month, t.day, t.day_of_week};
}

int64_t monotonic_ms() { return machine_adapter().monotonic_ms(); }

void dos_time_words(const DosDateTime& t, uint16_t* time, uint16_t* date) {
  if (t.year < 1980) {
    *time = 0;
    *date = 1 << 5 | 1;
  } else if (t.year > 2107) {
    *time = static_cast<uint16_t>(23 << 11 | 59 << 5 | 29);
    *date = static_cast<uint16_t>(127 << 9 | 12 << 5 | 31);
  } else {
    *time = static_cast<uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
    *date = static_cast<uint16_t>((t.year - 1980) << 9 | t.month << 5 | t.day);
  }
}

void dos_idle() { machine_adapter().pump(true); }

void speaker_on(unsigned freq) { machine_adapter().speaker(freq ? freq : 1); }
void speaker_off() { machine_adapter().speaker(0); }

void speaker_beep() {
  speaker_on(896);
  speaker_off();
}

}  // namespace tav
