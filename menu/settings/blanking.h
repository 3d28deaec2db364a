// Screen blanking and the other small settings: the blanker that the event
// wait calls, the blanking time and screen-saver program, automatic save,
// and the About box.
#pragma once

namespace tav {

// The event wait's blanker hook: after blank_minutes without input the
// screen goes black until a key, or the screen-saver program runs.
void screen_blanker();
// Settings "~Blanking": the minutes, then the screen-saver program.
void blanking_settings();
// Settings "~Auto Save".
void auto_save_setting();
// Exit "~About": TAVELLO5.ABT with the build date.
void show_about();

void blanking_reset();

}  // namespace tav
