// Colour sets: the seven attributes a window, button or field is drawn
// in, stored in the configuration file as seven little-endian words. The
// six sets of a program live here because the toolkit itself draws with
// three of them (drop-down, error and help).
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

extern ColorSet screen_colors;
extern ColorSet dialog_colors;
extern ColorSet dropdown_colors;
extern ColorSet program_colors;
extern ColorSet help_colors;
extern ColorSet error_colors;

// The built-in values of all six.
void colorsets_reset();

}  // namespace tav
