// The BIOS keyboard buffer (interrupt 16h) and DOS's console input.
// Keys are (char, scan) words: the character code in the low byte, the
// scan code in the high byte, as a US PC keyboard gives them.
#pragma once
#include <cstdint>

namespace tav {

// AH = 01h: true when a key waits; its word in *word without taking it.
bool bios_key_waiting(uint16_t* word = nullptr);
// AH = 00h: takes the next key, waiting for one.
uint16_t bios_read_key();

// For the adapters: a key stroke into the buffer. False when the buffer is
// full (15 keys), as the BIOS beeps and drops it.
bool bios_push_key(uint16_t word);
// Keys the buffer holds.
int bios_keys_buffered();

// DOS function 07h: one character without echo; an extended key gives 0
// and then its scan code on the next call.
uint8_t dos_read_char_noecho();
// DOS function 0Ch with AL = 0: discards every key typed ahead.
void dos_flush_keyboard();

void keyboard_reset();

}  // namespace tav
