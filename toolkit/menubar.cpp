// The menu bar and its drop-downs. The bar is a frameless window on row 2;
// each drop-down is a framed window under its entry, run as a pick list
// that hands back the keys that move along the bar.
#include "toolkit/menubar.h"

#include <algorithm>
#include <cstring>

#include "toolkit/colorset.h"
#include "toolkit/event.h"
#include "toolkit/mouse.h"
#include "toolkit/picklist.h"
#include "toolkit/screen.h"
#include "toolkit/keys.h"

namespace tav {

uint16_t bar_keys[5] = {0, 0, 0, 0, 0};
const CommandMenu* active_menus = nullptr;
int16_t bar_entry = 1;
Window* bar_window = nullptr;
Window* dropdown_window = nullptr;
int16_t chosen_item = 0;
BarClickHook bar_click_hook = nullptr;

namespace {

constexpr int kMaxEntries = 4;            // bar_keys has room for four codes
constexpr uint16_t kDisabledAttr = 0x78;  // dark grey on light grey

int entry_count(const CommandMenu* table) {
  int n = 0;
  while (n < kMaxEntries && table[n].label) ++n;
  return n;
}

int item_count(const CommandMenu& m) {
  int n = 0;
  if (m.items)
    while (m.items[n] && m.items[n][0]) ++n;
  return n;
}

int label_x(int entry) { return 15 * (entry - 1) + 2; }

void highlight(const CommandMenu* table, int entry) {
  DrawPlainText(label_x(entry), 1, table[entry - 1].label, dropdown_colors.highlight);
  FocusAt(label_x(entry), 1);
}

void unhighlight(const CommandMenu* table, int entry) {
  DrawHotText(label_x(entry), 1, table[entry - 1].label, dropdown_colors);
}

void move_to(const CommandMenu* table, int entry) {
  unhighlight(table, bar_entry);
  bar_entry = static_cast<int16_t>(entry);
  highlight(table, entry);
}

// Left and Right walk the bar round in a ring.
int neighbour(int key, int n) {
  if (key == KEY_LEFT) return bar_entry == 1 ? n : bar_entry - 1;
  return bar_entry == n ? 1 : bar_entry + 1;
}

// The entry whose Alt code the key is, or 0.
int entry_of_key(int key, int n) {
  for (int i = 0; i < n && bar_keys[i]; ++i)
    if (bar_keys[i] == key) return i + 1;
  return 0;
}

int translate_click() { return bar_click_hook ? bar_click_hook() : KEY_CLICK; }

bool open_bar(const CommandMenu* table, int n) {
  bar_window = NewWindow(1, 2, 68, 2);
  if (!bar_window) return false;
  SetWindowStyle(bar_window, FRAME_NONE, nullptr, 0, 0);
  SetWindowColors(bar_window, &dropdown_colors);
  if (!OpenWindow(bar_window)) {
    bar_window = DeleteWindow(bar_window);
    return false;
  }
  for (int i = 0; i < n; ++i) DrawHotText(15 * i + 2, 1, table[i].label, dropdown_colors);
  highlight(table, bar_entry);
  CursorOff();
  return true;
}

bool open_dropdown(const CommandMenu& m) {
  const int x = label_x(bar_entry);
  const int n = item_count(m);
  int w = 0;
  for (int k = 0; k < n; ++k) w = std::max(w, static_cast<int>(std::strlen(m.items[k])));
  // A drop-down that would pass column 79 is pushed left to end there.
  const bool too_wide = x + w + 3 > 79;
  const int left = too_wide ? 76 - w : x;
  const int right = too_wide ? 79 : x + w + 3;
  dropdown_window = NewWindow(left, 3, right, n + 4);
  if (!dropdown_window) return false;
  SetWindowStyle(dropdown_window, FRAME_SINGLE, nullptr, 1, 0);
  SetWindowColors(dropdown_window, &dropdown_colors);
  if (!OpenWindow(dropdown_window)) {
    dropdown_window = DeleteWindow(dropdown_window);
    return false;
  }
  CursorOff();
  for (int k = 1; k <= n; ++k) {
    if (m.enabled)
      DrawHotText(2, k, m.items[k - 1], dropdown_colors);
    else
      DrawPlainText(2, k, m.items[k - 1], kDisabledAttr);
  }
  // The remembered choice may be left over from a longer list.
  if (*m.selection > n) *m.selection = static_cast<int16_t>(n);
  if (*m.selection < 1) *m.selection = 1;
  return true;
}

void close_dropdown() {
  if (dropdown_window) dropdown_window = DeleteWindow(dropdown_window);
}

// Reverse order of opening, so each window puts back what it covered.
int end_bar(int result) {
  close_dropdown();
  if (bar_window) bar_window = DeleteWindow(bar_window);
  return result;
}

// Step 3 of the bar: the user chooses an entry on the bar itself. false
// when the bar was left instead.
bool choose_on_bar(const CommandMenu* table, int n) {
  for (;;) {
    int key = WaitEvent();
    if (key == KEY_CLICK) {
      key = translate_click();
      if (key == KEY_CLICK) return false;
    }
    if (key == KEY_ENTER) return true;
    if (key == KEY_ESC) return false;
    if (key == KEY_LEFT || key == KEY_RIGHT) {
      move_to(table, neighbour(key, n));
      continue;
    }
    // A mouse event without a hook arrives as 0 and means nothing here.
    if (key == 0 || !bar_keys[0]) continue;
    if (const int e = entry_of_key(key, n)) {
      move_to(table, e);
      return true;
    }
    Beep();
  }
}

}  // namespace

void menubar_reset() {
  for (uint16_t& k : bar_keys) k = 0;
  active_menus = nullptr;
  bar_entry = 1;
  bar_window = nullptr;
  dropdown_window = nullptr;
  chosen_item = 0;
  bar_click_hook = nullptr;
}

int RunMenuBar(const CommandMenu* table, int first) {
  active_menus = table;
  const int n = entry_count(table);
  if (n == 0) return 0;
  bar_entry = static_cast<int16_t>(first == 0 ? 1 : first > n ? n : first);
  if (!open_bar(table, n)) return 0;
  if (first == 0 && !choose_on_bar(table, n)) return end_bar(0);

  for (;;) {
    const CommandMenu& m = table[bar_entry - 1];
    if (!dropdown_window && !open_dropdown(m)) return end_bar(0);
    dropdown_mode = 1;
    int r = PickList(dropdown_window, m.hot_letters, m.selection, 1);
    dropdown_mode = 0;
    if (r == 0) return end_bar(0);
    bool from_click = false;
    if (r == KEY_CLICK) {
      r = translate_click();
      if (r == KEY_CLICK) return end_bar(KEY_CLICK);
      from_click = true;
    }
    if (from_click || r == KEY_LEFT || r == KEY_RIGHT || r > 100) {
      close_dropdown();
      if (r == KEY_LEFT || r == KEY_RIGHT)
        move_to(table, neighbour(r, n));
      else if (const int e = entry_of_key(r, n))
        move_to(table, e);
      continue;
    }
    // Hot letters beyond the items pick nothing to run; the list goes on.
    if (r > item_count(m)) continue;
    chosen_item = static_cast<int16_t>(r);
    break;
  }

  const CommandMenu& m = table[bar_entry - 1];
  if (m.close_first == 1) end_bar(0);
  active_menus = nullptr;
  const int index = chosen_item - 1;
  if (m.enabled && m.handlers && m.handlers[index]) m.handlers[index](index);
  active_menus = table;
  return end_bar(0);
}

}  // namespace tav
