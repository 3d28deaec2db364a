// Fuzz target: any bytes from the terminal. However the reads split them,
// they give the same events; the events are well formed, and nothing is
// held once the ESCDELAY wait has run out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/term_input.h"

namespace {

using tav::host::InputEvent;
using tav::host::InputParser;

bool same(const std::vector<InputEvent>& a, const std::vector<InputEvent>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].key != b[i].key) return false;
    const tav::host::MouseReport &m = a[i].mouse, &n = b[i].mouse;
    if (a[i].kind == InputEvent::Mouse && (m.col != n.col || m.row != n.row || m.buttons != n.buttons ||
                                           m.kind != n.kind || m.button != n.button))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks where the reads are cut: every (k+1)-th byte.
  const size_t step = data[0] % 16 + 1;
  ++data;
  --size;

  InputParser whole;
  std::vector<InputEvent> want;
  whole.feed(data, size, want);
  whole.flush(want);
  if (whole.pending()) __builtin_trap();

  InputParser cut;
  std::vector<InputEvent> got;
  for (size_t at = 0; at < size; at += step) cut.feed(data + at, size - at < step ? size - at : step, got);
  cut.flush(got);
  if (cut.pending() || !same(want, got)) __builtin_trap();

  for (const InputEvent& e : want) {
    if (e.kind == InputEvent::Key && e.key == 0) __builtin_trap();
    if (e.kind == InputEvent::Mouse && (e.mouse.col < 0 || e.mouse.row < 0 || e.mouse.button > 2 ||
                                        e.mouse.buttons > 7))
      __builtin_trap();
  }
  return 0;
}
