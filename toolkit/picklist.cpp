// The pick list. The bar is drawn by recolouring the cells already on the
// screen, so the caller writes its entries once; one saved row takes the
// bar away again before every move and on every return.
#include "toolkit/picklist.h"

#include "platform/far_heap.h"
#include "platform/platform.h"
#include "toolkit/event.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"
#include "toolkit/keys.h"

namespace tav {

int16_t* pick_selection = nullptr;
uint16_t dropdown_mode = 0;
uint16_t picked_by_letter = 0;

namespace {

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The row's cells from before the bar went on, and where they belong.
struct SavedRow {
  uint8_t* cells;
  int left, right, row;   // screen rectangle terms
};

void draw_bar(SavedRow& s, const Window* w, int entry) {
  s.row = w->top + entry;
  video_set_focus(s.row - 1, s.left - 1);
  if (!s.cells) return;
  HideMouse();
  con_gettext(s.left, s.row, s.right, s.row, s.cells);
  const uint16_t bar = w->colors->highlight;
  for (int col = s.left - 1; col <= s.right - 1; ++col) {
    uint16_t ch = 0, attr = 0;
    GetCellAt(col, s.row - 1, &ch, &attr);
    PutCellAt(col, s.row - 1, static_cast<uint8_t>(ch), bar);
  }
  ShowMouse();
}

void remove_bar(const SavedRow& s) {
  if (s.cells) con_puttext(s.left, s.row, s.right, s.row, s.cells);
}

// Every return gives the row buffer back first.
int leave(SavedRow& s, int result) {
  far_free(s.cells);
  s.cells = nullptr;
  return result;
}

}  // namespace

void picklist_reset() {
  pick_selection = nullptr;
  dropdown_mode = 0;
  picked_by_letter = 0;
}

bool IsHandBackKey(int key) {
  switch (key) {
    case 274: case 280: case 281: case 287: case 289: case 291:
    case 301: case 302: case 305: case 306:
    case 327: case 329: case 331: case 333: case 335: case 337:
    case 374: case 388:
      return true;
    default:
      return (key >= 316 && key <= 324) || (key >= 360 && key <= 364) || (key >= 376 && key <= 384);
  }
}

int PickList(const Window* w, const char* hot_letters, int16_t* selection, int pass) {
  // A window that could not be had lists nothing; the caller sees ESC.
  if (!w) return 0;
  const int count = w->bottom - w->top - 1;
  pick_selection = selection;
  // Without room for the row the list still works, only without its bar:
  // nothing could put the row's colours back.
  SavedRow saved{nullptr, w->left + 1, w->right - 1, 0};
  saved.cells = static_cast<uint8_t*>(far_alloc(static_cast<size_t>(saved.right - saved.left + 1) * 2));
  for (;;) {
    CursorOff();
    draw_bar(saved, w, *selection);
    const int key = WaitEvent();
    HideMouse();
    remove_bar(saved);
    if (key == KEY_ENTER) break;
    if (key == KEY_ESC) {
      CursorForMode();
      ShowMouse();
      return leave(saved, 0);
    }
    if (key == KEY_UP) {
      *selection = static_cast<int16_t>(*selection == 1 ? count : *selection - 1);
      continue;
    }
    if (key == KEY_DOWN) {
      *selection = static_cast<int16_t>(*selection == count ? 1 : *selection + 1);
      continue;
    }
    // A mouse event without a hook arrives as 0 and means nothing here.
    if (key == KEY_INS || key == KEY_DEL || key == 0) continue;
    if (key == KEY_CLICK) {
      const int mx = mouse_x / 8, my = mouse_y / 8;
      if (mx < w->left || mx > w->right - 2 || my < w->top || my > w->bottom - 2) return leave(saved, KEY_CLICK);
      const int entry = my + 1 - w->top;
      if (dropdown_mode) {
        picked_by_letter = 0;
        CursorForMode();
        ShowMouse();
        *selection = static_cast<int16_t>(entry);
        return leave(saved, entry);
      }
      if (entry == *selection) break;   // a second click is Enter
      *selection = static_cast<int16_t>(entry);
      continue;
    }
    if (IsHandBackKey(key)) {
      if (pass == 1) return leave(saved, key);
      continue;
    }
    if (!hot_letters) {
      Beep();
      continue;
    }
    picked_by_letter = 0;
    for (int i = 0; hot_letters[i]; ++i) {
      const int c = static_cast<uint8_t>(hot_letters[i]);
      if (c != upper(key) && c != lower(key)) continue;
      CursorForMode();
      *selection = static_cast<int16_t>(i + 1);
      picked_by_letter = 1;
      ShowMouse();
      return leave(saved, i + 1);
    }
  }
  picked_by_letter = 0;
  CursorForMode();
  ShowMouse();
  return leave(saved, *selection);
}

}  // namespace tav
