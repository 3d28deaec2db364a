// Keyboard buffer in the BIOS data area: a ring of 16 words between 40:1E
// and 40:3E with head and tail offsets, one slot always left free.
#include "platform/keyboard.h"

#include "platform/machine.h"
#include "platform/memory.h"

namespace tav {

namespace {

uint8_t pending_scan = 0;   // second half of an extended key read through DOS
bool has_pending_scan = false;

uint16_t head() { return peek16(kBiosDataSeg, bda::kKbdHead); }
uint16_t tail() { return peek16(kBiosDataSeg, bda::kKbdTail); }
uint16_t advance(uint16_t p) {
  p = static_cast<uint16_t>(p + 2);
  return p >= bda::kKbdBufferEnd ? bda::kKbdBuffer : p;
}

bool peek_buffer(uint16_t* word) {
  if (head() == tail()) return false;
  if (word) *word = peek16(kBiosDataSeg, head());
  return true;
}

}  // namespace

void keyboard_reset() {
  poke16(kBiosDataSeg, bda::kKbdHead, bda::kKbdBuffer);
  poke16(kBiosDataSeg, bda::kKbdTail, bda::kKbdBuffer);
  has_pending_scan = false;
  pending_scan = 0;
}

bool bios_push_key(uint16_t word) {
  const uint16_t next = advance(tail());
  if (next == head()) return false;
  poke16(kBiosDataSeg, tail(), word);
  poke16(kBiosDataSeg, bda::kKbdTail, next);
  return true;
}

int bios_keys_buffered() {
  int n = 0;
  for (uint16_t p = head(); p != tail(); p = advance(p)) ++n;
  return n;
}

bool bios_key_waiting(uint16_t* word) {
  if (peek_buffer(word)) return true;
  machine_adapter().pump(false);
  return peek_buffer(word);
}

uint16_t bios_read_key() {
  uint16_t word = 0;
  while (!bios_key_waiting(&word)) machine_adapter().pump(true);
  poke16(kBiosDataSeg, bda::kKbdHead, advance(head()));
  return word;
}

uint8_t dos_read_char_noecho() {
  if (has_pending_scan) {
    has_pending_scan = false;
    return pending_scan;
  }
  const uint16_t word = bios_read_key();
  const uint8_t ch = static_cast<uint8_t>(word);
  if (ch == 0 || ch == 0xE0) {
    if (ch == 0) {
      pending_scan = static_cast<uint8_t>(word >> 8);
      has_pending_scan = true;
    }
  }
  return ch;
}

void dos_flush_keyboard() {
  machine_adapter().pump(false);
  machine_adapter().flush_input();
  poke16(kBiosDataSeg, bda::kKbdHead, tail());
  has_pending_scan = false;
}

}  // namespace tav
