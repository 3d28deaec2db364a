// The colour settings. Colours change in place while the user moves over
// the grid, so every sample is drawn from the settings themselves. The
// windows this dialog opens are kept in a stack: a sample cell under one
// of them is left alone, and one under its shadow takes the shadow's
// colour, so a live repaint never damages a window above it.
#include "menu/settings/colours.h"

#include <cstring>

#include "menu/shell/config.h"
#include "menu/shell/main_screen.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "platform/platform.h"
#include "toolkit/button.h"
#include "toolkit/colorset.h"
#include "toolkit/event.h"
#include "toolkit/mouse.h"
#include "toolkit/picklist.h"
#include "toolkit/screen.h"
#include "toolkit/keys.h"

namespace tav {

namespace {

constexpr uint16_t kMaskWithMoves = 0x0B;   // moved, left pressed, right pressed
constexpr uint16_t kMaskPresses = 0x0A;

// The grid keeps its own colours, whatever the user makes of the others.
const ColorSet kGridColors = {0x7F, 0x70, 0x70, 0x7F, 0x7F, 0x7F, 0x7F};

int16_t colour_choice = 1;        // the " Color to Change " line, for the run
int grid_home_row = 1, grid_home_col = 1;
uint8_t fill_char = 0xB2;         // the main screen's background character

// ---- The windows of this dialog, bottom first ----------------------------

const Window* layers[6];
int layer_count = 0;

Window* open_layer(int left, int top, int right, int bottom, const ColorSet* colors, const char* title) {
  if (layer_count == static_cast<int>(sizeof layers / sizeof layers[0])) return nullptr;
  Window* w = NewWindow(left, top, right, bottom);
  if (!w) return nullptr;
  SetWindowColors(w, colors);
  SetWindowStyle(w, FRAME_SINGLE, title, 1, 0);
  if (!OpenWindow(w)) return DeleteWindow(w);
  layers[layer_count++] = w;
  return w;
}

Window* close_layer(Window* w) {
  if (!w) return nullptr;
  if (layer_count > 0 && layers[layer_count - 1] == w) --layer_count;
  return DeleteWindow(w);
}

// The layer a sample window stands on; cells of the real screen lie under
// every layer and the program box.
int sample_layer = 0;

// 2 inside the rectangle, 1 under its shadow, 0 neither. Screen terms from 1.
int coverage(int left, int top, int right, int bottom, bool shadow, int col, int row) {
  if (col >= left && col <= right && row >= top && row <= bottom) return 2;
  if (!shadow) return 0;
  if (col >= right + 1 && col <= right + 2 && row >= top + 1 && row <= bottom) return 1;
  if (row == bottom + 1 && col >= left + 2 && col <= right + 2) return 1;
  return 0;
}

// Writes a cell that lies under the layers from `from` up (and the program
// box when below_box): hidden cells stay, shaded ones get the shadow.
void live_cell(int col, int row, uint8_t ch, uint16_t attr, int from, bool below_box = false) {
  int shade = 0;
  if (below_box) {
    const int c = coverage(10, 6, 70, 20, true, col + 1, row + 1);
    if (c == 2) return;
    shade += c;
  }
  for (int i = from; i < layer_count; ++i) {
    const Window* w = layers[i];
    const int c = coverage(w->left, w->top, w->right, w->bottom, w->shadow != 0, col + 1, row + 1);
    if (c == 2) return;
    shade += c;
  }
  uint8_t a = static_cast<uint8_t>(attr);
  while (shade-- > 0) a = ShadowAttr(a);
  PutCellAt(col, row, ch, a);
}

void live_text(int col, int row, const char* text, uint16_t attr, int from) {
  for (int i = 0; text[i]; ++i) live_cell(col + i, row, static_cast<uint8_t>(text[i]), attr, from);
}

// Recolours cells of the real screen in place, keeping their characters.
void live_recolour(int col, int row, int count, uint16_t attr) {
  for (int i = 0; i < count; ++i) {
    uint16_t ch = 0, old = 0;
    GetCellAt(col + i, row, &ch, &old);
    live_cell(col + i, row, static_cast<uint8_t>(ch), attr, 0);
  }
}

// ---- Which attribute ------------------------------------------------------

char active_letter = 't';

uint16_t* attribute_of(ColorSet* set, char letter) {
  switch (letter) {
    case 't': return &set->text;
    case 'b': return &set->border;
    case 'l': return &set->title;
    case 'h': return &set->highlight;
    case 'a': return &set->accent;
    case 'u': return &set->button;
    default: return &set->button_accent;
  }
}

const char* list_entry(char letter) {
  switch (letter) {
    case 't': return "~Text Color";
    case 'b': return "~Border Color";
    case 'l': return "Tit~le Color";
    case 'h': return "~Highlight Color";
    case 'a': return "~Accent Color";
    case 'u': return "B~utton Color";
    default: return "Button A~ccent";
  }
}

const char* grid_title(char letter) {
  switch (letter) {
    case 't': return " Text Color ";
    case 'b': return " Border Color ";
    case 'l': return " Title Color ";
    case 'h': return " Highlight Color ";
    case 'a': return " Accent Color ";
    case 'u': return " Button Color ";
    default: return " Button Accent ";
  }
}

// ---- Samples of the real screen -------------------------------------------

void title_sample(uint16_t v) {
  title_attr = static_cast<uint8_t>(v);
  HideMouse();
  CenterTopLine(v, title_text);
  ShowMouse();
}

void clock_sample(uint16_t v) {
  clock_attr = static_cast<uint8_t>(v);
  HideMouse();
  for (int col = 0; col < 80; ++col) PutCellAt(col, 24, ' ', v);
  ShowMouse();
  ShowDate();
}

void screen_sample(uint16_t v) {
  HideMouse();
  for (int row = 2; row <= 23; ++row)
    for (int col = 0; col < 80; ++col) live_cell(col, row, fill_char, v, 0, true);
  ShowMouse();
}

// The program box: the frame, its title, the labels of the items there
// are, the first item row as the bar, and the inside.
int box_title_length() { return current_menu ? static_cast<int>(std::strlen(current_menu->title)) : 0; }

bool is_label(int col, int row) {
  // Screen terms from 1: left labels at 12-14, right ones at 43-45.
  if (row < 7 || row > 19) return false;
  const int i = col >= 12 && col <= 14 ? row - 7 : col >= 43 && col <= 45 ? row + 6 : -1;
  return i >= 0 && i <= last_item;
}

void program_sample(uint16_t) {
  const ColorSet& p = program_colors;
  HideMouse();
  switch (active_letter) {
    case 't':
      for (int row = 7; row <= 19; ++row)
        for (int col = 11; col <= 69; ++col)
          if (!is_label(col, row) && !(row == 7 && col >= 15 && col <= 37)) live_recolour(col - 1, row - 1, 1, p.text);
      break;
    case 'b': {
      const int title_end = 28 + box_title_length() - 1;
      for (int col = 10; col <= 70; ++col) {
        if (col < 28 || col > title_end) live_recolour(col - 1, 5, 1, p.border);
        live_recolour(col - 1, 19, 1, p.border);
      }
      for (int row = 7; row <= 19; ++row) {
        live_recolour(9, row - 1, 1, p.border);
        live_recolour(69, row - 1, 1, p.border);
      }
      break;
    }
    case 'l':
      live_recolour(27, 5, box_title_length(), p.title);
      break;
    case 'h':
      live_recolour(14, 6, 23, p.highlight);
      break;
    default:
      for (int row = 7; row <= 19; ++row)
        for (int col : {12, 43})
          if (is_label(col, row)) live_recolour(col - 1, row - 1, 3, p.accent);
      break;
  }
  ShowMouse();
}

// ---- Sample windows ---------------------------------------------------------

constexpr char kBarText[] = "  Menus          Editor         Settings       Exit                 F1 = Help   ";

Button dropdown_button = {5, 8, " ~Button ", 8, &dropdown_colors, nullptr};
Button dialog_button = {25, 5, " ~Button ", 8, &dialog_colors, nullptr};
Button help_button = {8, 6, " ~E~S~C to Exit ", 13, &help_colors, nullptr};

void sample_text(int col, int row, const char* text, uint16_t attr) { live_text(col, row, text, attr, sample_layer + 1); }

void bar_accents(const ColorSet& d) {
  for (int col : {17, 32, 48, 68, 69}) live_cell(col, 1, static_cast<uint8_t>(kBarText[col]), d.accent, 0);
}

void dropdown_item_letters(const ColorSet& d) {
  sample_text(3, 3, "A", d.accent);
  sample_text(3, 5, "G", d.accent);
  sample_text(3, 6, "S", d.accent);
}

void dropdown_sample(uint16_t) {
  const ColorSet& d = dropdown_colors;
  HideMouse();
  switch (active_letter) {
    case 't':
      live_text(0, 1, kBarText, d.text, 0);
      live_text(1, 1, " Menus ", d.highlight, 0);
      bar_accents(d);
      sample_text(2, 3, " ", d.text);
      sample_text(4, 3, "pplications  ", d.text);
      sample_text(2, 5, " ", d.text);
      sample_text(4, 5, "ames         ", d.text);
      sample_text(2, 6, " ", d.text);
      sample_text(4, 6, "pecial       ", d.text);
      dropdown_item_letters(d);
      for (int row = 7; row <= 9; ++row) sample_text(2, row, "               ", d.text);
      DrawButton(&dropdown_button, BUTTON_RAISED);
      break;
    case 'b': {
      const uint8_t* f = kFrameChars[FRAME_SINGLE];
      live_cell(1, 2, f[0], d.border, sample_layer + 1);
      for (int col = 2; col <= 16; ++col) {
        live_cell(col, 2, f[5], d.border, sample_layer + 1);
        live_cell(col, 10, f[5], d.border, sample_layer + 1);
      }
      live_cell(17, 2, f[1], d.border, sample_layer + 1);
      for (int row = 3; row <= 9; ++row) {
        live_cell(1, row, f[4], d.border, sample_layer + 1);
        live_cell(17, row, f[4], d.border, sample_layer + 1);
      }
      live_cell(1, 10, f[3], d.border, sample_layer + 1);
      live_cell(17, 10, f[2], d.border, sample_layer + 1);
      sample_text(3, 10, " Title Color ", d.title);
      break;
    }
    case 'l':
      sample_text(3, 10, " Title Color ", d.title);
      break;
    case 'h':
      live_text(1, 1, " Menus ", d.highlight, 0);
      sample_text(2, 4, " Utilities     ", d.highlight);
      break;
    case 'a':
      bar_accents(d);
      dropdown_item_letters(d);
      break;
    case 'u':
      sample_text(5, 8, " ", d.button);
      sample_text(7, 8, "utton ", d.button);
      break;
    default:
      sample_text(6, 8, "B", d.button_accent);
      break;
  }
  ShowMouse();
}

void dialog_sample(uint16_t) {
  const ColorSet& d = dialog_colors;
  HideMouse();
  switch (active_letter) {
    case 't':
      sample_text(17, 3, " [A]  ", d.text);
      for (int col = 44; col <= 58; ++col) live_cell(col, 3, ' ', d.text, sample_layer + 1);
      for (int row = 4; row <= 6; ++row)
        for (int col = 17; col <= 58; ++col) live_cell(col, row, ' ', d.text, sample_layer + 1);
      DrawButton(&dialog_button, BUTTON_RAISED);
      break;
    case 'b': {
      const uint8_t* f = kFrameChars[FRAME_SINGLE];
      live_cell(16, 2, f[0], d.border, sample_layer + 1);
      live_cell(59, 2, f[1], d.border, sample_layer + 1);
      live_cell(16, 7, f[3], d.border, sample_layer + 1);
      live_cell(59, 7, f[2], d.border, sample_layer + 1);
      for (int col = 17; col <= 58; ++col) {
        if (col < 27 || col > 49) live_cell(col, 2, f[5], d.border, sample_layer + 1);
        live_cell(col, 7, f[5], d.border, sample_layer + 1);
      }
      for (int row = 3; row <= 6; ++row) {
        live_cell(16, row, f[4], d.border, sample_layer + 1);
        live_cell(59, row, f[4], d.border, sample_layer + 1);
      }
      break;
    }
    case 'l':
      sample_text(27, 2, " MENU ITEM Description ", d.title);
      break;
    case 'h':
      sample_text(23, 3, "Quattro Pro          ", d.highlight);
      break;
    case 'u':
      sample_text(25, 5, " ", d.button);
      sample_text(27, 5, "utton ", d.button);
      break;
    default:
      sample_text(26, 5, "B", d.button_accent);
      break;
  }
  ShowMouse();
}

const char* const kHelpLines[5] = {" This is a  display of  a  ", " typical help window.  It  ",
                                   " helps in choosing colors. ", "                           ",
                                   "                           "};

void help_sample(uint16_t) {
  const ColorSet& h = help_colors;
  HideMouse();
  switch (active_letter) {
    case 't':
      for (int i = 0; i < 5; ++i) sample_text(2, 3 + i, kHelpLines[i], h.text);
      DrawButton(&help_button, BUTTON_RAISED);
      break;
    case 'b':
      DrawFrame(2, 3, 30, 9, h.border, FRAME_SINGLE, 0);
      sample_text(13, 2, " Help ", h.title);
      break;
    case 'l':
      sample_text(13, 2, " Help ", h.title);
      break;
    default:
      DrawButton(&help_button, BUTTON_RAISED);
      break;
  }
  ShowMouse();
}

void error_sample(uint16_t) {
  const ColorSet& e = error_colors;
  HideMouse();
  switch (active_letter) {
    case 't':
      sample_text(2, 4, " This is a sample error message. ", e.text);
      break;
    case 'b':
      DrawFrame(2, 4, 36, 6, e.border, FRAME_SINGLE, 0);
      sample_text(12, 3, " OH-OH! ERROR ", e.title);
      break;
    default:
      sample_text(12, 3, " OH-OH! ERROR ", e.title);
      break;
  }
  ShowMouse();
}

// A colour set's part of the menu: its list and, where it has one, the
// sample window drawn with the letters given.
struct SetPart {
  ColorSet* set;
  const char* list_title;
  const char* letters;
  SampleAction sample;
  int left, top, right, bottom;   // the sample window; left 0 = the real screen
  const char* sample_title;
  const char* first_draw;         // the attributes that draw the sample
};

const SetPart kParts[] = {
    {&dropdown_colors, " Drop Down Menu ", "tblhauc", dropdown_sample, 2, 3, 18, 11, nullptr, "thl"},
    {&program_colors, " Program ", "tblha", program_sample, 0, 0, 0, 0, nullptr, ""},
    {&dialog_colors, " Dialog Box ", "tblhuc", dialog_sample, 17, 3, 60, 8, " MENU ITEM Description ", "th"},
    {&help_colors, " Help Window ", "tbluc", help_sample, 2, 3, 30, 9, " Help ", "t"},
    {&error_colors, " Error Window ", "tbl", error_sample, 2, 4, 36, 6, " OH-OH! ERROR ", "t"},
};

Button exit_button = {50, 14, " E~XIT ", 6, &dialog_colors, nullptr};

// Runs the part's sample for each attribute letter given.
void draw_part(const SetPart& part, const char* letters) {
  for (const char* p = letters; *p; ++p) {
    active_letter = *p;
    part.sample(0);
  }
}

void edit_set(const SetPart& part) {
  Window* sample = nullptr;
  if (part.left) {
    sample = open_layer(part.left, part.top, part.right, part.bottom, part.set, part.sample_title);
    if (!sample) return;
    sample_layer = layer_count - 1;
    draw_part(part, part.first_draw);
  }
  const bool dialog = part.set == &dialog_colors;
  Window* list = choose_attribute(part.list_title, part.letters);
  int16_t selection = 1;
  for (;;) {
    if (!list) break;
    list->bottom = static_cast<int16_t>(list->bottom - 3);
    const int r = PickList(list, part.letters, &selection, 1);
    list->bottom = static_cast<int16_t>(list->bottom + 3);
    if (r == 0 || r == KEY_ALT_X) break;
    if (r == KEY_CLICK) {
      if (ButtonHit(&exit_button)) break;
      continue;
    }
    if (r < 1 || r > static_cast<int>(std::strlen(part.letters))) continue;
    active_letter = part.letters[r - 1];
    uint16_t* attr = attribute_of(part.set, active_letter);
    if (dialog) list = close_layer(list);
    pick_colour(grid_title(active_letter), attr, part.sample);
    // The dialog boxes have no accent of their own: it follows the text.
    if (dialog && active_letter == 't') part.set->accent = part.set->text;
    part.sample(*attr);   // what the grid covered
    if (dialog) list = choose_attribute(part.list_title, part.letters);
  }
  close_layer(list);
  close_layer(sample);
  // The list stood over the real screen's part and put back its old
  // colours there: draw the part once more in the colours chosen.
  if (!part.left) draw_part(part, part.letters);
  if (part.set == &dropdown_colors) {
    HideMouse();
    PutTextAt(1, 1, " Menus ", dropdown_colors.text);
    PutCellAt(2, 1, 'M', dropdown_colors.accent);
    ShowMouse();
  }
}

// A part with one attribute; the byte settings go through a word while
// the grid works on them.
void edit_single(const char* title, uint16_t* attr, SampleAction sample) {
  pick_colour(title, attr, sample);
  sample(*attr);
}

void edit_part(int part) {
  uint16_t v = 0;
  switch (part) {
    case 1:
      v = title_attr;
      edit_single(" Main Title ", &v, title_sample);
      break;
    case 2: edit_set(kParts[0]); break;
    case 3:
      edit_single(" Screen ", &screen_colors.text, screen_sample);
      break;
    case 4: edit_set(kParts[1]); break;
    case 5:
      v = clock_attr;
      edit_single(" Time - Date ", &v, clock_sample);
      break;
    case 6: edit_set(kParts[2]); break;
    case 7: edit_set(kParts[3]); break;
    default: edit_set(kParts[4]); break;
  }
}

// ---- The grid -----------------------------------------------------------

uint8_t saved_mark[5][3][2];

void mark_value(uint16_t v) {
  const int b = v / 16 % 8, f = v % 16;
  const int left = 45 + 3 * b, top = 3 + f;
  HideMouse();
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 3; ++y) {
      uint16_t ch = 0, attr = 0;
      GetCellAt(left + x, top + y, &ch, &attr);
      saved_mark[x][y][0] = static_cast<uint8_t>(ch);
      saved_mark[x][y][1] = static_cast<uint8_t>(attr);
      const uint8_t* fr = kFrameChars[FRAME_SINGLE];
      uint8_t box = ' ';
      if (y == 1) box = x == 0 || x == 4 ? fr[4] : x == 2 ? 0xDB : ' ';
      else if (x == 0) box = y == 0 ? fr[0] : fr[3];
      else if (x == 4) box = y == 0 ? fr[1] : fr[2];
      else box = fr[5];
      PutCellAt(left + x, top + y, box, static_cast<uint16_t>((attr & 0xF0) | 0x0F));
    }
  PutCellAt(47 + 3 * b, 4 + f, 0xDB, v);
  video_set_focus(4 + f, 46 + 3 * b);
  ShowMouse();
}

void unmark_value(uint16_t v) {
  const int b = v / 16 % 8, f = v % 16;
  HideMouse();
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 3; ++y) PutCellAt(45 + 3 * b + x, 3 + f + y, saved_mark[x][y][0], saved_mark[x][y][1]);
  ShowMouse();
}

// Moves the pointer to where the next movement is measured from. A
// terminal's pointer cannot be moved; there the next movement counts from
// where the pointer was reported, so the mark follows the hand.
int place_pointer(int x, int y, int moved_home, int reported_cell) {
  SetMousePos(x, y);
  const MousePosition p = mouse_get_position();
  return p.x == x && p.y == y ? moved_home : reported_cell;
}

}  // namespace

void colours_reset() {
  colour_choice = 1;
  grid_home_row = grid_home_col = 1;
  fill_char = 0xB2;
  layer_count = 0;
  sample_layer = 0;
  active_letter = 't';
}

int grid_mouse_hook() {
  if (mouse_mask != 0x01) {
    if (mouse_mask == 0x02) return KEY_ENTER;
    if (mouse_mask == 0x08) return KEY_ESC;
    return 0;
  }
  const int row = mouse_y / 8, col = mouse_x / 8;
  if (row > grid_home_row) {
    grid_home_row = place_pointer(80, 80, 10, row);
    return KEY_DOWN;
  }
  if (row < grid_home_row) {
    grid_home_row = place_pointer(80, 84, 10, row);
    return KEY_UP;
  }
  if (col > grid_home_col) {
    grid_home_col = place_pointer(80, 80, 10, col);
    return KEY_RIGHT;
  }
  if (col < grid_home_col) {
    grid_home_col = place_pointer(88, 80, 10, col);
    return KEY_LEFT;
  }
  return 0;
}

void pick_colour(const char* title, uint16_t* attr, SampleAction sample) {
  if (mouse_present) {
    mouse_set_event_routine(kMaskWithMoves, MouseRoutine);
    mouse_hook = grid_mouse_hook;
  }
  Window* grid = open_layer(45, 3, 72, 22, &kGridColors, title);
  if (grid) {
    // The list before it gave the cursor back; on the grid it would only
    // stand on the first cell, and a reader is to follow the mark instead.
    CursorOff();
    HideMouse();
    for (int b = 0; b < 8; ++b)
      for (int f = 0; f < 16; ++f) {
        const uint16_t a = static_cast<uint16_t>(16 * b + f);
        PutCellAt(46 + 3 * b, 4 + f, ' ', a);
        PutCellAt(47 + 3 * b, 4 + f, 0xFE, a);
        PutCellAt(48 + 3 * b, 4 + f, ' ', a);
      }
    ShowMouse();
    // Only the grid's 128 colours can be marked; a stored value with the
    // blink bit is edited from its place without it.
    uint16_t v = static_cast<uint16_t>(*attr & 0x7F);
    mark_value(v);
    for (;;) {
      const int key = WaitEvent();
      if (key == KEY_ENTER || key == KEY_ESC) break;
      const int b = v / 16, f = v % 16;
      uint16_t next = v;
      if (key == KEY_UP) {
        if (f > 0) --next;
      } else if (key == KEY_DOWN) {
        if (f < 15) ++next;
      } else if (key == KEY_LEFT) {
        if (b > 0) next = static_cast<uint16_t>(next - 16);
      } else if (key == KEY_RIGHT) {
        if (b < 7) next = static_cast<uint16_t>(next + 16);
      } else {
        Beep();
      }
      unmark_value(v);
      v = next;
      *attr = v;
      mark_value(v);
      sample(v);
    }
  }
  if (mouse_present) {
    mouse_set_event_routine(kMaskPresses, MouseRoutine);
    mouse_hook = DefaultMouseHook;
    SetMousePos(480, 96);
  }
  close_layer(grid);
}

Window* choose_attribute(const char* title, const char* letters) {
  const int n = static_cast<int>(std::strlen(letters));
  Window* w = open_layer(45, 13 - n, 64, 17, &dialog_colors, title);
  if (!w) return nullptr;
  DrawButton(&exit_button, BUTTON_RAISED);
  for (int i = 0; i < n; ++i) DrawHotText(2, i + 1, list_entry(letters[i]), dialog_colors);
  return w;
}

void colour_settings() {
  if (mouse_present) {
    mouse_set_event_routine(kMaskWithMoves, MouseRoutine);
    mouse_hook = DefaultMouseHook;
    SetMouseRows(8, 144);
  }
  uint16_t ch = 0, attr = 0;
  GetCellAt(20, 2, &ch, &attr);
  fill_char = static_cast<uint8_t>(ch);
  layer_count = 0;
  HideMouse();
  live_recolour(14, 6, 23, program_colors.highlight);
  ShowMouse();

  Window* w = open_layer(39, 7, 70, 16, &dropdown_colors, " Color to Change ");
  if (!w) return;
  static const char* const kEntries[8] = {"Main ~Title",   "Drop Down ~Menu...", "Main ~Screen",
                                          "~Programs...",  "Time - ~Date",       "Dialog ~Boxes...",
                                          "~Help Colors...", "~Error Colors..."};
  for (int i = 0; i < 8; ++i) DrawHotText(2, i + 1, kEntries[i], dropdown_colors);
  const Button ok = {58, 9, " ~Ok - ~F~1~0 ", 10, &dropdown_colors, nullptr};
  const Button cancel = {58, 12, "  ~Cancel  ", 10, &dropdown_colors, nullptr};
  DrawButton(&ok, BUTTON_RAISED);
  DrawButton(&cancel, BUTTON_RAISED);

  // The bar stops before the buttons.
  w->right = static_cast<int16_t>(w->right - 12);
  for (;;) {
    int r = PickList(w, "tmspdbhe", &colour_choice, 1);
    if (r == KEY_CLICK) {
      if (ButtonHit(&ok))
        r = KEY_ALT_O;
      else if (ButtonHit(&cancel))
        r = KEY_ALT_C;
      else
        continue;
    }
    if (r == 0 || r == KEY_ALT_C) break;
    if (r == KEY_ALT_O || r == KEY_F10) {
      save_config();
      break;
    }
    if (r < 1 || r > 8) continue;
    w->right = static_cast<int16_t>(w->right + 12);
    edit_part(r);
    w->right = static_cast<int16_t>(w->right - 12);
  }
  w->right = static_cast<int16_t>(w->right + 12);
  close_layer(w);
}

}  // namespace tav
