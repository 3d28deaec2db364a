// Line editing and forms. EditLine works on a copy and gives the text back
// only for the keys that mean "take it"; the form walks its fields and
// lets each field's check hold the user until the entry is right.
#include "toolkit/field.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/far_heap.h"
#include "platform/platform.h"
#include "toolkit/event.h"
#include "toolkit/help.h"
#include "toolkit/msgbox.h"
#include "toolkit/profile.h"
#include "toolkit/screen.h"

namespace tav {

Field* form_first = nullptr;
Field* form_last = nullptr;
int form_key = 0;
int form_done = 0;

namespace {

constexpr int kEnter = 13, kEsc = 27, kTab = 9, kBackspace = 8;
constexpr int kShiftTab = 271, kAltO = 280, kAltC = 302, kF2 = 316, kF10 = 324;
constexpr int kHome = 327, kUp = 328, kPgUp = 329, kLeft = 331, kRight = 333, kEnd = 335;
constexpr int kDown = 336, kPgDn = 337, kIns = 338, kDel = 339;

// The PC's characters from 128 on (accented letters, symbols) are text as
// well; a secret stays ASCII, since its scrambled form must never become a
// line end or NUL in the file that stores it.
bool printable(int key, int type) { return key >= 32 && (key <= 127 || (key <= 255 && type != FIELD_SECRET)); }

// Alt-O is every dialog's OK, as F10 and a click on the OK button are, so
// it keeps what was typed as they do.
bool stores(int key) {
  return key == kEnter || key == kF2 || key == kF10 || key == kAltO || key == kUp || key == kPgUp || key == kDown ||
         key == kPgDn;
}

// The error box of a character that the type refuses, or none.
const char* refusal(int type, int key) {
  const bool digit = key >= '0' && key <= '9';
  switch (type) {
    case FIELD_DECIMAL:
      return digit || key == '.' ? nullptr : " Numbers or decimal point only. ";
    case FIELD_SLASHED:
      return digit || key == '/' ? nullptr : " Numbers and '/' only, please. ";
    case FIELD_DASHED:
      return digit || key == '-' ? nullptr : " Numbers and '-' only, please. ";
    case FIELD_DIGITS:
      return digit ? nullptr : " Numbers only, Please. ";
    default:
      return nullptr;
  }
}

// The type's filter: the character to take, or 0 after its error box.
int filter(int type, int key) {
  if (const char* message = refusal(type, key)) {
    ErrorBox(message);
    return 0;
  }
  return type == FIELD_UPPER ? std::toupper(key) : key;
}

struct Editor {
  int column, row;         // window position of the field
  int length, type;
  char* buf;               // the working copy
  int len = 0;             // its text length
  int cur = 0;             // cursor index
  uint8_t attr = 0;

  void place_cursor() { con_gotoxy(column + cur, row); }

  // Rewrites the text from the field's start, one blank after it to wipe a
  // character just taken out.
  void redraw() {
    CursorOff();
    con_gotoxy(column, row);
    con_textattr(attr);
    for (int i = 0; i < len; ++i) con_putch(type == FIELD_SECRET ? '*' : static_cast<uint8_t>(buf[i]));
    if (len < length) con_putch(' ');
    place_cursor();
    CursorForMode();
  }

  void blank(const char* blanks) {
    con_gotoxy(column, row);
    con_textattr(attr);
    con_puts(blanks);
    place_cursor();
  }
};

bool covers(const Field* f, int col, int row) {
  const Window* w = f->window;
  const int d = w->frame_style == FRAME_NONE ? -1 : 0;
  const int frow = f->row + w->top + d;
  const int fcol = f->column + w->left + d;
  return row == frow && col >= fcol && col < fcol + f->length;
}

enum class Click { Nothing, Enter, Move, Ends };

// The click of a form, on the current field cur. Enter: the click counts
// as Enter there. Move: *target is the field clicked. Ends: the button row
// gave form_key, the key that ends the form.
Click find_click(Window* w, Field* cur, Field** target) {
  const int col = mouse_x / 8 + 1, row = mouse_y / 8 + 1;
  if (covers(cur, col, row)) return Click::Enter;
  for (Field* f = form_first; f; f = f->next) {
    if (f == cur || !covers(f, col, row)) continue;
    if (f->read_only) {
      Beep();
      return Click::Nothing;
    }
    *target = f;
    return Click::Move;
  }
  const int button_row = w->frame_style == FRAME_NONE ? w->bottom - 1 : w->bottom - 2;
  if (row == button_row && cur->button_row_action) {
    const int code = cur->button_row_action();
    if (code != 0) {
      form_key = code;
      return Click::Ends;
    }
  }
  return Click::Nothing;
}

}  // namespace

void field_unit_reset() {
  form_first = form_last = nullptr;
  form_key = 0;
  form_done = 0;
}

int IsFieldExitKey(int key) {
  switch (key) {
    case 9: case 13: case 14: case 25: case 27: case 277: case 280: case 291: case 302:
    case 327: case 328: case 329: case 331: case 333: case 335: case 336: case 337:
      return 1;
    default:
      return (key >= 315 && key <= 324) || (key >= 360 && key <= 369) ? 1 : 0;
  }
}

void TrimRight(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
}

int IsBlank(const char* text) {
  while (*text == ' ') ++text;
  return *text == '\0' ? 1 : 0;
}

int EditLine(int column, int row, uint16_t attr, char* text, int length, int type) {
  if (length >= 79) length = 79;
  if (length < 0) length = 0;
  auto* buf = static_cast<char*>(far_alloc(80));
  auto* blanks = static_cast<char*>(far_alloc(80));
  if (!buf || !blanks) {
    far_free(buf);
    far_free(blanks);
    return kEsc;
  }
  std::memset(blanks, ' ', static_cast<size_t>(length));
  blanks[length] = '\0';
  // A text longer than its field is cut to it: the copy has no more room.
  std::strncpy(buf, text, static_cast<size_t>(length));
  buf[length] = '\0';

  Editor ed{column, row, length, type, buf, 0, 0, static_cast<uint8_t>(attr)};
  ed.len = static_cast<int>(std::strlen(buf));
  HideMouse();
  ed.blank(blanks);
  if (type != FIELD_SECRET) {
    con_gotoxy(column, row);
    con_puts(buf);
  }
  ed.cur = 0;
  ed.place_cursor();
  // The field has the focus; its own cursor wins while it shows, and a box
  // over the field gives the focus back to it.
  FocusAt(column, row);

  const ConsoleState cs = con_state();
  const int field_col = cs.win_left + column - 2;
  const int field_row = cs.win_top + row - 2;

  auto finish = [&](int key, bool store) {
    if (store) {
      std::memcpy(text, buf, static_cast<size_t>(ed.len));
      text[ed.len] = '\0';
    }
    far_free(buf);
    far_free(blanks);
    return key;
  };

  CursorForMode();
  ShowMouse();
  int key = WaitEvent();
  if (key == kAltC && !toolkit_profile.keep_alt_c) return finish(kEsc, false);
  if (key == kEnter || key == kF10) return finish(key, true);
  // A character the type refuses only shows its box: it replaces nothing.
  if (printable(key, type) && !refusal(type, key)) {
    ed.len = 0;
    buf[0] = '\0';
    ed.blank(blanks);
  }
  for (bool first = true;; first = false) {
    if (!first) {
      ShowMouse();
      key = WaitEvent();
      if (key == 0) return finish(0, false);
    }
    switch (key) {
      case kBackspace:
        if (ed.cur > 0) {
          std::memmove(buf + ed.cur - 1, buf + ed.cur, static_cast<size_t>(ed.len - ed.cur + 1));
          --ed.len;
          --ed.cur;
          ed.redraw();
        } else {
          Beep();
        }
        continue;
      case kDel:
        if (ed.cur < ed.len) {
          std::memmove(buf + ed.cur, buf + ed.cur + 1, static_cast<size_t>(ed.len - ed.cur));
          --ed.len;
          ed.redraw();
        } else {
          Beep();
        }
        continue;
      case kLeft:
        if (ed.cur > 0)
          --ed.cur;
        else
          Beep();
        ed.place_cursor();
        continue;
      case kRight:
        if (ed.cur < ed.len)
          ++ed.cur;
        else
          Beep();
        ed.place_cursor();
        continue;
      case kHome:
        ed.cur = 0;
        ed.place_cursor();
        continue;
      case kEnd:
        ed.cur = ed.len;
        ed.place_cursor();
        continue;
      case kIns:
        insert_mode = !insert_mode;
        CursorForMode();
        continue;
      case kEsc:
        return finish(kEsc, false);
      case KEY_CLICK: {
        const int mc = mouse_x / 8, mr = mouse_y / 8;
        if (mr == field_row && mc >= field_col && mc <= field_col + length) {
          ed.cur = mc - field_col > ed.len ? ed.len : mc - field_col;
          ed.place_cursor();
          continue;
        }
        return finish(KEY_CLICK, true);
      }
      default:
        break;
    }
    if (stores(key)) return finish(key, true);
    // Shift-Tab leaves the field as Tab does, so the form's walk back by
    // Shift-Tab can happen at all.
    if (IsFieldExitKey(key) || key == kShiftTab) return finish(key, false);
    if ((insert_mode && ed.len >= length) || (!insert_mode && ed.cur >= length)) {
      Beep();
      continue;
    }
    if (!printable(key, type)) continue;
    const int ch = filter(type, key);
    if (ch == 0) continue;
    if (insert_mode) {
      std::memmove(buf + ed.cur + 1, buf + ed.cur, static_cast<size_t>(ed.len - ed.cur + 1));
      ++ed.len;
    } else if (ed.cur == ed.len) {
      ++ed.len;
      buf[ed.len] = '\0';
    }
    buf[ed.cur] = static_cast<char>(ch);
    ed.place_cursor();
    con_textattr(ed.attr);
    con_putch(type == FIELD_SECRET ? '*' : static_cast<uint8_t>(ch));
    ++ed.cur;
    ed.redraw();
  }
}

Field* AddField(Window* w, int column, int row, int length, char* text, int type, int read_only) {
  auto* f = static_cast<Field*>(far_alloc(sizeof(Field)));
  if (!f) return nullptr;
  std::memset(f, 0, sizeof *f);
  f->window = w;
  f->length = static_cast<int16_t>(length);
  f->read_only = static_cast<int16_t>(read_only);
  f->text = text;
  f->type = static_cast<int16_t>(type);
  f->row = static_cast<int16_t>(row);
  f->column = static_cast<int16_t>(column);
  if (type == FIELD_DATE) f->check = DateCheck;
  f->previous = form_last;
  if (form_last)
    form_last->next = f;
  else
    form_first = f;
  form_last = f;
  return f;
}

void SetButtonRowAction(ButtonRowAction action) {
  for (Field* f = form_first; f; f = f->next) f->button_row_action = action;
}

void FreeFields() {
  for (Field* f = form_first; f;) {
    Field* next = f->next;
    far_free(f);
    f = next;
  }
  form_first = form_last = nullptr;
}

void DrawField(Field* f) {
  con_gotoxy(f->column, f->row);
  if (f->type == FIELD_SECRET) {
    for (int i = 0; i < f->length; ++i) con_putch(' ');
    return;
  }
  CursorOff();
  TrimRight(f->text);
  con_puts(f->text);
  for (int i = static_cast<int>(std::strlen(f->text)); i < f->length; ++i) con_putch(' ');
  CursorForMode();
}

void DrawFields() {
  for (Field* f = form_first; f; f = f->next) DrawField(f);
}

int RunForm(Window* w) {
  help_hook = show_help;
  form_done = 0;
  DrawFields();
  Field* cur = form_first;
  int fields = 0;
  for (Field* f = form_first; f; f = f->next) ++fields;
  int skipped = 0;   // read-only fields passed in a row
  while (cur && !form_done) {
    current_help_key = cur->help_key;
    con_gotoxy(cur->column, cur->row);
    if (cur->read_only) {
      // A read-only field is passed in the direction the walk came from. A
      // key that names no direction (the form's first field, a key left
      // from an earlier form) goes forward, so the walk never stands still
      // on a field it cannot edit; a form of read-only fields only ends.
      if (++skipped > fields) {
        form_done = 1;
        break;
      }
      if (form_key != kShiftTab && form_key != kUp && form_key != kLeft && form_key != kTab &&
          form_key != kEnter && form_key != kRight && form_key != kDown)
        form_key = kTab;
    } else {
      skipped = 0;
      con_textattr(static_cast<uint8_t>(w->colors->highlight));
      DrawField(cur);
      form_key = EditLine(cur->column, cur->row, w->colors->highlight, cur->text, cur->length, cur->type);
      bool ends = false;
      Field* target = nullptr;
      if (form_key == KEY_CLICK) {
        const Click click = find_click(w, cur, &target);
        if (click == Click::Nothing) continue;
        if (click == Click::Enter) form_key = kEnter;
        ends = click == Click::Ends;
      }
      // The field's check holds the user as much for a click on another
      // field or on the OK button as for Tab or F10: what was typed (a new
      // password, a path) is not taken unchecked.
      if (form_key != kEsc && cur->check && cur->check(cur) != 0) continue;
      if (target || ends) {
        con_textattr(static_cast<uint8_t>(w->colors->text));
        DrawField(cur);
        if (!target) {
          form_done = 1;
          break;
        }
        cur = target;
        continue;
      }
    }
    con_textattr(static_cast<uint8_t>(w->colors->text));
    DrawField(cur);
    switch (form_key) {
      case kTab:
      case kEnter:
      case kRight:
      case kDown:
        cur = cur->next ? cur->next : form_first;
        break;
      case kShiftTab:
      case kUp:
      case kLeft:
        cur = cur->previous ? cur->previous : form_last;
        break;
      default:
        if (IsFieldExitKey(form_key)) form_done = 1;
        break;
    }
  }
  return form_key;
}

int DateCheck(Field* f) {
  char t[12];
  std::strncpy(t, f->text, 11);
  t[11] = '\0';
  if (IsBlank(t)) return 0;
  if (std::strlen(t) <= 5) {
    const int month = std::atoi(t);
    if (month >= 1 && month <= 12) return 0;
  } else {
    char* s1 = std::strchr(t, '/');
    char* s2 = s1 ? std::strchr(s1 + 1, '/') : nullptr;
    if (s1 && s2) {
      const int month = std::atoi(t), day = std::atoi(s1 + 1), year = std::atoi(s2 + 1);
      static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      // A day below 1 is no date either; only 0 would be caught otherwise.
      if (month >= 1 && month <= 12 && day >= 1) {
        const int days = month == 2 && year % 4 == 0 ? 29 : kDays[month - 1];
        if (day <= days) return 0;
      }
    }
  }
  ErrorBox(" Invalid date ");
  return -1;
}

}  // namespace tav
