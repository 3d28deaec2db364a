// A colour set: the seven attributes a window, button or field is drawn
// in. Stored in the configuration file as seven little-endian words.
#pragma once
#include <cstdint>

namespace tav {

struct ColorSet {
  uint16_t text;
  uint16_t border;
  uint16_t title;
  uint16_t highlight;
  uint16_t accent;
  uint16_t button;
  uint16_t button_accent;
};
static_assert(sizeof(ColorSet) == 14);

}  // namespace tav
