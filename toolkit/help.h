// The help viewer: the topic index built from the help file at start-up,
// the window that shows the topic of the screen at hand on F1, and the
// scrambled line reader that the help and About files share.
#pragma once
#include <cstdint>

#include "toolkit/button.h"
#include "toolkit/window.h"

namespace tav {

struct HelpTopic {
  char key[11];
  int16_t height;        // text lines + 3
  int16_t width;         // max(20, longest line + 2)
  int32_t text_offset;   // file position of the first text line
  Window window;         // prepared at load
  Button button;
};

constexpr int kHelpTopics = 100;
extern HelpTopic help_topics[kHelpTopics + 1];
extern int16_t help_topic_count;

// Set by each screen before it waits; the viewer reads it and puts it back.
extern const char* current_help_key;

// One line of a scrambled file (a DOS handle) into buf of 80 bytes: at most
// 78 characters, a blank appended, the terminator; "{end}" at end of file.
void read_scrambled_line(int handle, char* buf);

void load_help_file(const char* file_name);
void show_help();
void refresh_help_colours();

void help_unit_reset();

}  // namespace tav
