// Help topics. The index holds only where each topic's text starts and how
// its window is laid out; the text is read from the open file each time.
#include "toolkit/help.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/dos_file.h"
#include "platform/platform.h"
#include "toolkit/colorset.h"
#include "toolkit/event.h"
#include "toolkit/help_format.h"
#include "toolkit/menubar.h"
#include "toolkit/mouse.h"
#include "toolkit/msgbox.h"
#include "toolkit/picklist.h"
#include "toolkit/screen.h"

namespace tav {

HelpTopic help_topics[kHelpTopics + 1];
int16_t help_topic_count = 0;
const char* current_help_key = nullptr;

namespace {

int help_handle = -1;
int16_t viewer_active = 0;

bool begins(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

void close_help_file() {
  if (help_handle >= 0) dos_close(help_handle);
  help_handle = -1;
}

void fail_load(const char* message) {
  ErrorBox(message);
  close_help_file();
  help_hook = nullptr;
  help_topic_count = 0;
  std::memset(help_topics, 0, sizeof help_topics);
}

void take_key(const char* header, char* key) {
  const char* p = header + 1;
  int n = 0;
  while (n < 10 && p[n] && p[n] != '}') ++n;
  std::memcpy(key, p, static_cast<size_t>(n));
  key[n] = '\0';
}

void prepare(HelpTopic& t, int col, int row) {
  Window& w = t.window;
  std::memset(&w, 0, sizeof w);
  w.left = static_cast<int16_t>(col);
  w.top = static_cast<int16_t>(row);
  w.right = static_cast<int16_t>(col + t.width);
  w.bottom = static_cast<int16_t>(row + t.height);
  w.shadow = 1;
  w.effect = 0;
  w.frame_style = FRAME_SINGLE;
  w.title = " Help ";
  w.colors = &help_colors;
  t.button.column = static_cast<int16_t>(w.left + (w.right - w.left) / 2 - 8);
  t.button.row = static_cast<int16_t>(w.bottom - 3);
  t.button.label = " ~E~S~C to exit ";
  t.button.width = 13;
  t.button.colors = &help_colors;
  t.button.action = nullptr;
}

}  // namespace

void help_unit_reset() {
  // A new run starts on a machine with nothing open: forget the old handle.
  help_handle = -1;
  std::memset(help_topics, 0, sizeof help_topics);
  help_topic_count = 0;
  current_help_key = nullptr;
  viewer_active = 0;
}

namespace {

// The help file read a block at a time, line after line, for the loader
// and the viewer: a call per byte made the index slow to load. pos is the
// file position of the next byte.
struct HelpReader {
  int handle = -1;
  uint32_t pos = 0;
  uint16_t len = 0, at = 0;
  uint8_t block[2048];
};

HelpReader reader_at(int handle, uint32_t pos) {
  HelpReader r;
  r.handle = handle;
  r.pos = pos;
  return r;
}

bool fill(HelpReader& r) {
  if (r.at < r.len) return true;
  uint16_t got = 0;
  if (dos_read(r.handle, r.block, sizeof r.block, &got) != 0 || got == 0) return false;
  r.len = got;
  r.at = 0;
  return true;
}

void reader_line(HelpReader& r, char* buf) {
  HelpLine line;
  HelpLineStart(&line);
  int end_of_file = 1;
  const uint8_t lf = ScrambleByte('\n');
  while (fill(r)) {
    if (line.length >= HELP_LINE_MAX) {
      // The rest of a long line is dropped: only its line feed is looked for.
      const void* found = std::memchr(r.block + r.at, lf, r.len - r.at);
      const uint16_t n = static_cast<uint16_t>(found ? static_cast<const uint8_t*>(found) - (r.block + r.at) : r.len - r.at);
      line.taken += n;
      line.cut += n;
      r.at = static_cast<uint16_t>(r.at + n);
      r.pos += n;
      if (!found) continue;
    }
    const uint8_t b = r.block[r.at++];
    ++r.pos;
    if (HelpLineTake(&line, ScrambleByte(b))) {
      end_of_file = 0;
      break;
    }
  }
  HelpLineFinish(&line, end_of_file);
  std::memcpy(buf, line.text, HELP_LINE_BUFFER);
}

}  // namespace

void read_scrambled_line(int handle, char* buf) {
  HelpReader r = reader_at(handle, 0);
  reader_line(r, buf);
  // The file is left just after the line.
  uint32_t pos = 0;
  if (r.at < r.len) dos_seek(handle, -static_cast<int32_t>(r.len - r.at), kSeekCur, &pos);
}

void load_help_file(const char* file_name) {
  help_hook = show_help;
  help_topic_count = 0;
  std::memset(help_topics, 0, sizeof help_topics);
  close_help_file();
  int h = -1;
  if (dos_open(file_name, kOpenRead | kOpenNoInherit, &h) != 0) {
    ErrorBox(" Help file not found! ");
    help_hook = nullptr;
    return;
  }
  help_handle = h;
  uint8_t head[9];
  uint16_t got = 0;
  dos_read(h, head, 9, &got);
  for (uint16_t i = 0; i < got; ++i) head[i] ^= HELP_FILE_KEY;
  if (got < 8 || std::memcmp(head, HELP_SIGNATURE, 8) != 0) {
    ErrorBox(" Invalid HELP file ");
    close_help_file();
    help_hook = nullptr;
    return;
  }
  HelpReader r = reader_at(h, got);
  char line[80];
  reader_line(r, line);
  // Whatever stands before the first topic is passed over.
  while (line[0] != '{') reader_line(r, line);
  for (;;) {
    if (help_topic_count >= kHelpTopics) break;
    if (begins(line, "{end}")) break;
    HelpTopic& t = help_topics[help_topic_count];
    take_key(line, t.key);
    char col_line[80], row_line[80];
    reader_line(r, col_line);
    reader_line(r, row_line);
    if (!std::isdigit(static_cast<unsigned char>(col_line[0])) ||
        !std::isdigit(static_cast<unsigned char>(row_line[0]))) {
      fail_load(" Corrupted help file ");
      return;
    }
    // Position lines hold at most four digits; what follows is not read.
    col_line[4] = row_line[4] = '\0';
    int col = static_cast<int16_t>(std::atoi(col_line) & 0xFFFF);
    int row = static_cast<int16_t>(std::atoi(row_line) & 0xFFFF);
    if (col < 1) col = 1;
    if (row < 1) row = 1;
    t.height = 3;
    t.width = 20;
    t.text_offset = static_cast<int32_t>(r.pos);
    for (;;) {
      reader_line(r, line);
      if (line[0] == '{') break;
      // A topic longer than 16 bits can count is shown cut to the screen
      // like any tall one, not wrapped round to a negative height.
      if (t.height < INT16_MAX) ++t.height;
      const int len = static_cast<int>(std::strlen(line)) + 1;
      if (len > t.width) t.width = static_cast<int16_t>(len);
    }
    prepare(t, col, row);
    ++help_topic_count;
    help_topics[help_topic_count].key[0] = '\0';
  }
}

namespace {

// A topic as it goes on the screen. The file may place a window past the
// screen's edge, where it could neither be drawn nor give back what it
// covered: such a window is moved back onto the screen, above the clock's
// line, and cut where it is larger. The button and the lines follow it.
struct Shown {
  Window window;
  Button button;
  int lines;     // text lines that fit above the button
  int columns;   // characters of a line that fit inside
};

Shown place_on_screen(const HelpTopic& t) {
  Shown s{t.window, t.button, 0, 0};
  const int text_lines = t.height > 3 ? t.height - 3 : 0;
  int left = t.window.left, top = t.window.top;
  int right = left + t.width, bottom = top + 3 + text_lines;
  auto fit = [](int* low, int* high, int last) {
    if (*high > last) {
      const int shift = std::min(*high - last, *low - 1);
      *low -= shift;
      *high -= shift;
    }
    if (*high > last) *high = last;
  };
  fit(&left, &right, 80);
  fit(&top, &bottom, HELP_LAST_ROW);
  s.window.left = static_cast<int16_t>(left);
  s.window.top = static_cast<int16_t>(top);
  s.window.right = static_cast<int16_t>(right);
  s.window.bottom = static_cast<int16_t>(bottom);
  s.window.saved = nullptr;
  s.button.column = static_cast<int16_t>(left + (right - left) / 2 - 8);
  s.button.row = static_cast<int16_t>(bottom - 3);
  s.lines = std::min(text_lines, bottom - top - 3);
  s.columns = right - left - 1;
  return s;
}

}  // namespace

void show_help() {
  if (viewer_active != 0) return;
  ++viewer_active;
  const char* saved_key = current_help_key;
  if (bar_window && active_menus) {
    const CommandMenu& m = active_menus[bar_entry - 1];
    if (dropdown_window && pick_selection)
      current_help_key = m.item_help_keys[*pick_selection - 1];
    else
      current_help_key = m.help_key;
  }
  HelpTopic* topic = nullptr;
  if (current_help_key)
    for (int i = 0; i < help_topic_count; ++i)
      if (std::strcmp(help_topics[i].key, current_help_key) == 0) {
        topic = &help_topics[i];
        break;
      }
  Shown shown{};
  if (topic) shown = place_on_screen(*topic);
  if (topic && help_handle >= 0 && OpenWindow(&shown.window)) {
    uint32_t pos = 0;
    dos_seek(help_handle, topic->text_offset, kSeekSet, &pos);
    CursorOff();
    HelpReader r = reader_at(help_handle, pos);
    char line[80];
    for (int k = 0; k < shown.lines; ++k) {
      reader_line(r, line);
      if (shown.columns < HELP_LINE_BUFFER - 1) line[shown.columns] = '\0';
      con_puts(line);
      con_gotoxy(1, k + 2);
    }
    if (mouse_present) SetMouseRows(8, 184);
    const Button& b = shown.button;
    DrawButton(&b, BUTTON_RAISED);
    // The button takes clicks as clicks, whatever the screen below makes of
    // the mouse (the colour grid turns its movements into arrow keys).
    const MouseHook screen_hook = mouse_hook;
    if (mouse_hook) mouse_hook = DefaultMouseHook;
    for (;;) {
      const int key = WaitEvent();
      if (key == 27) break;
      if (key == KEY_CLICK) {
        const int mc = mouse_x / 8, mr = mouse_y / 8;
        if (mr == b.row && mc >= b.column && mc < b.column + 13) {
          DrawButton(&b, BUTTON_PRESSED);
          break;
        }
      }
      dos_print("\a");
    }
    mouse_hook = screen_hook;
    CloseWindow(&shown.window);
  }
  current_help_key = saved_key;
  --viewer_active;
}

void refresh_help_colours() {
  for (int i = 0; i < kHelpTopics && help_topics[i].key[0]; ++i) help_topics[i].window.colors = &help_colors;
}

}  // namespace tav
