// The installer's critical-error box: the routine on DOS's critical-error
// interrupt, the handler it calls with the registers as DOS gave them, and
// the red box that names the device and the error and asks retry or
// ignore. The box draws only through the video BIOS, video memory and the
// console window, and reads keys only through DOS function 07h, because it
// runs in the middle of the DOS call that met the error.
#pragma once
#include <cstdint>

#include "platform/critical_error.h"

namespace tav {

// Returns 'R' (retry) or 'I' (ignore).
using CriticalAsk = int (*)(uint16_t ax, uint16_t di, uint16_t bp, uint16_t si);

void set_critical_handler(CriticalAsk handler);
// What the program points vector 24h at: hands the stored handler AX, DI,
// BP and SI and gives DOS retry for 'R' and ignore for 'I'; fail when no
// handler is stored.
int critical_error_entry(const CriticalError& e);
int ask_retry_ignore(uint16_t ax, uint16_t di, uint16_t bp, uint16_t si);

// The text for a DOS critical-error code.
const char* critical_error_text(unsigned code);

void critical_box_reset();

}  // namespace tav
