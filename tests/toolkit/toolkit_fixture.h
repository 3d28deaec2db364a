// What the toolkit tests share: starting the toolkit as a program does, a
// screen whose every cell differs from its neighbours, and the screen's
// cells without the clock that every pass of the event wait rewrites.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"

namespace tav::fixture {

inline void start_toolkit() {
  toolkit_reset();
  mouse_present = MouseDriverPresent();
  StartMouse();
}

// Any cell put back in the wrong place shows against this.
inline void paint_pattern() {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      PutCellAt(c, r, static_cast<uint8_t>('!' + (r * 80 + c) % 90), static_cast<uint16_t>((r + c) & 0x7F));
}

inline std::vector<uint8_t> screen_cells() {
  const uint8_t* p = video_cells();
  return std::vector<uint8_t>(p, p + 4000);
}

inline std::vector<uint8_t> screen_cells_without_clock() {
  std::vector<uint8_t> s = screen_cells();
  for (int c = 17; c < 30; ++c) s[(24 * 80 + c) * 2] = s[(24 * 80 + c) * 2 + 1] = 0;
  return s;
}

}  // namespace tav::fixture
