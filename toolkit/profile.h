// The toolkit's build profile. The menu program uses the full toolkit;
// the installer and the dialer carry a smaller build of it. That is the
// same units with a profile the program sets at its start, never a second
// copy of them: which event sources the wait polls, the error box's
// geometry, and (for the dialer) how the cursor and the line editor behave.
#pragma once
#include <cstdint>

namespace tav {

struct ToolkitProfile {
  // WaitEvent reads the keyboard only: the BIOS key test and the DOS idle
  // call, no mouse, no clock, no screen blanker and no help key.
  uint8_t keyboard_only;
  // ErrorBox: the window runs from column error_left, row 14, to column
  // 25 + w, row 16, with w = max(error_min_width, message length + 2).
  int16_t error_left;
  int16_t error_min_width;
  // The text cursor set through the video BIOS (int 10h, AH = 01h) with
  // these scan lines (start << 8 | end): hidden, insert mode, overwrite
  // mode. All 0: the console layer's shapes.
  uint16_t cursor_hidden = 0, cursor_insert = 0, cursor_overwrite = 0;
  // EditLine: Alt-C as the first key stays Alt-C instead of meaning ESC.
  uint8_t keep_alt_c = 0;
};

// The full toolkit of the menu program (and CNFLIFT).
constexpr ToolkitProfile FULL_PROFILE = {0, 25, 15};
// The installer's smaller build: keyboard-only wait, its own error box.
constexpr ToolkitProfile INSTALLER_PROFILE = {1, 20, 18};
// The dialer's: keyboard-only wait, the cursor through the BIOS, Alt-C
// kept. Its windows hold the dialer's own fixed colour sets, which nothing
// changes while it runs - the same as attributes held by value.
constexpr ToolkitProfile DIALER_PROFILE = {1, 25, 15, 0x2000, 0x0607, 0x0106, 1};

extern ToolkitProfile toolkit_profile;

// Set by a program's entry after toolkit_reset, which restores the full one.
void SetToolkitProfile(const ToolkitProfile& profile);

void profile_unit_reset();

}  // namespace tav
