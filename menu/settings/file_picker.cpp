// The file picker. The dialog lists the directories of the pattern's
// directory and its files with the allowed extensions, twenty to a page in
// two columns of ten, directories first. Entries live in the program's
// DOS memory, in blocks of many, linked front to back.
#include "menu/settings/file_picker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "menu/shell/exec_program.h"
#include "menu/shell/main_screen.h"
#include "menu/shell/startup.h"
#include "platform/far_heap.h"
#include "platform/platform.h"
#include "toolkit/button.h"
#include "toolkit/event.h"
#include "toolkit/field.h"
#include "toolkit/help.h"
#include "toolkit/keys.h"
#include "toolkit/msgbox.h"
#include "toolkit/mouse.h"
#include "toolkit/picklist.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace tav {

const char* const kProgramExtensions[] = {"EXE", "COM", "BAT", nullptr};

namespace {

constexpr int kPatternWidth = 60;
constexpr int kDirPartMax = 48;      // what the dialog lets a directory grow to
constexpr int kPageEntries = 20;
constexpr int kColumnRows = 10;
constexpr int kListTop = 9;          // the pick list's top line: entry 1 on line 10
constexpr ColumnEdges kEdges = {20, 33, 35, 48};
constexpr uint8_t kDirAttr = 0x10;
constexpr uint16_t kFileAttrs = 0x23;   // normal, read-only, hidden, archive


// The extension list, the one thing that outlives a dialog.
char g_exts[kPickerExtensions][4] = {"EXE", "COM", "BAT"};
int g_ext_count = 3;

struct Entry {
  char name[13];     // a directory's with its "\"
  uint16_t attr;
  Entry* next;
  Entry* prev;
};

// One far block holds many entries: a block per entry would cost DOS a
// walk of the whole chain for each one.
constexpr int kChunkEntries = 64;
struct Chunk {
  Chunk* next;
  int used;
  Entry e[kChunkEntries];
};

// The dialog's state, afresh for every pick_file.
struct Picker {
  // What the dialog lists; its drive, directory, name and extension are
  // taken apart from it where they are needed.
  char pattern[kPathSize];
  Chunk* chunks = nullptr;
  Entry* first = nullptr;
  Entry* last = nullptr;
  int count = 0;
  int pages = 1, page = 1;
  int16_t column = kColumnLeft;
  int16_t left_row = 1, right_row = 1, cur_row = 1;
  bool cut_short = false;
  Window* dialog = nullptr;
  Window* list = nullptr;
  Window* col = nullptr;   // the pick list's rectangle over the current column
};

const Button kOk = {55, 10, " ~OK - ~F~1~0 ", 10, &dropdown_colors, nullptr};
const Button kCancel = {55, 13, " ~Cancel   ", 10, &dropdown_colors, nullptr};
const Button kHelp = {55, 16, " ~Help     ", 10, &dropdown_colors, show_help};

void copy(char* dst, size_t size, const char* src) {
  size_t i = 0;
  for (; i + 1 < size && src[i]; ++i) dst[i] = src[i];
  dst[i] = '\0';
}

// Drive ("C:"), directory (up to its last backslash), name and extension
// (without the dot) of a path, by its text alone.
void split(const char* path, char* drive, char* dir, char* name, char* ext) {
  drive[0] = dir[0] = name[0] = ext[0] = '\0';
  const char* p = path;
  if (p[0] && p[1] == ':') {
    drive[0] = p[0];
    drive[1] = ':';
    drive[2] = '\0';
    p += 2;
  }
  const char* slash = nullptr;
  for (const char* q = p; *q; ++q)
    if (*q == '\\' || *q == '/') slash = q;
  if (slash) {
    const size_t n = std::min<size_t>(static_cast<size_t>(slash - p + 1), kPathSize - 1);
    std::memcpy(dir, p, n);
    dir[n] = '\0';
    p = slash + 1;
  }
  const char* dot = std::strchr(p, '.');
  const size_t n = dot ? static_cast<size_t>(dot - p) : std::strlen(p);
  std::snprintf(name, kPathSize, "%.*s", static_cast<int>(n), p);
  if (dot) copy(ext, kPathSize, dot + 1);
}

// drive + directory + name + "." + extension into out (kPathSize).
// Cut at kPathSize - 1 characters like every DOS path here.
void join(char* out, const char* drive, const char* dir, const char* name, const char* ext) {
  size_t n = 0;
  for (const char* part : {drive, dir, name, ext[0] ? "." : "", ext})
    for (const char* c = part; *c && n + 1 < kPathSize; ++c) out[n++] = *c;
  out[n] = '\0';
}

const char* parse_message(int code) {
  switch (code) {
    case kPathBadDrive: return " Invalid drive ";
    case kPathBadPath: return " Invalid path ";
    case kPathBadName: return " Malformed filename ";
    case kPathBadLetter: return " Illegal drive letter ";
    case kPathTooLong: return " Path too long ";
    case kPathNotReady: return " Critical Error - Drive door open? ";
    default: return nullptr;
  }
}

const char* find_message(int code) {
  switch (code) {
    case kPathBadDrive: return "  Invalid Drive  ";
    case kPathBadPath: return " Invalid Path ";
    case kPathBadLetter: return "Illegal Drive Letter";
    case kPathNotReady: return "Critical Error - Drive door open?";
    default: return nullptr;
  }
}

// parse_path into out; its message for an error. The flags or the error.
int normalise(const char* in, char* out, char* drive, char* dir, char* name, char* ext) {
  char d[3], di[kPathSize], n[9], e[5], o[kPathSize];
  const int r = parse_path(in, d, di, n, e, o);
  if (r < 0) {
    if (const char* m = parse_message(r)) ErrorBox(m);
    return r;
  }
  copy(out, kPathSize, o);
  if (drive) {
    copy(drive, 3, d);
    copy(dir, kPathSize, di);
    copy(name, 9, n);
    copy(ext, 5, e[0] == '.' ? e + 1 : e);
  }
  return r;
}

// ---- the entry list ----

void free_entries(Picker& p) {
  for (Chunk* c = p.chunks; c;) {
    Chunk* next = c->next;
    far_free(c);
    c = next;
  }
  p.chunks = nullptr;
  p.first = p.last = nullptr;
  p.count = 0;
}

constexpr char kNoRoomMessage[] = " Not enough memory to list every entry ";

bool add_entry(Picker& p, const char* name, bool directory, uint16_t attr) {
  if (p.count >= 0xFFFF) return false;
  if (!p.chunks || p.chunks->used == kChunkEntries) {
    // A list that fills memory leaves room for the message that says so:
    // without it the box could not open and the list would look whole.
    if (far_heap_free_bytes() < far_block_bytes(sizeof(Chunk)) + ErrorBoxBytes(kNoRoomMessage)) return false;
    auto* c = static_cast<Chunk*>(far_alloc(sizeof(Chunk)));
    if (!c) return false;
    c->next = p.chunks;
    c->used = 0;
    p.chunks = c;
  }
  Entry* e = &p.chunks->e[p.chunks->used++];
  std::snprintf(e->name, sizeof e->name, "%.*s%s", directory ? 11 : 12, name, directory ? "\\" : "");
  e->attr = attr;
  e->next = nullptr;
  e->prev = p.last;
  if (p.last)
    p.last->next = e;
  else
    p.first = e;
  p.last = e;
  ++p.count;
  return true;
}

bool is_dir(const Entry* e) { return e->attr == kDirAttr; }

int compare(const Entry* a, const Entry* b) {
  return std::strcmp(a->name, b->name);   // by character code: strcmp compares as unsigned char
}

void swap_contents(Entry* a, Entry* b) {
  Entry t = *a;
  std::memcpy(a->name, b->name, sizeof a->name);
  a->attr = b->attr;
  std::memcpy(b->name, t.name, sizeof b->name);
  b->attr = t.attr;
}

// The directories among themselves: each is compared with every later one
// and they swap when the later one is less or equal; a name with a dot
// (".\" and "..\" above all) is never the one compared with.
void sort_directories(Picker& p) {
  for (Entry* i = p.first; i && is_dir(i); i = i->next) {
    if (std::strchr(i->name, '.')) continue;
    for (Entry* j = i->next; j && is_dir(j); j = j->next)
      if (compare(j, i) <= 0) swap_contents(i, j);
  }
}

// The files among themselves. Their names differ, so the exchange sort's
// order is plain ascending order. A merge sort of the links reaches it in
// n log n and needs no memory: a list that filled DOS memory sorts as fast
// as any other.
Entry* merge_sorted(Entry* a, Entry* b) {
  Entry head{};
  Entry* tail = &head;
  while (a && b) {
    Entry*& least = compare(a, b) <= 0 ? a : b;
    tail->next = least;
    tail = least;
    least = least->next;
  }
  tail->next = a ? a : b;
  return head.next;
}

void sort_files(Picker& p) {
  Entry* from = p.first;
  while (from && is_dir(from)) from = from->next;
  if (!from || !from->next) return;
  Entry* const before = from->prev;
  // Bottom up: runs of 1, 2, 4 ... merged pairwise along the singly linked
  // view of the list; the back links are set again at the end.
  Entry* list = from;
  for (size_t run = 1;; run *= 2) {
    Entry* out = nullptr;
    Entry** out_tail = &out;
    int merges = 0;
    while (list) {
      Entry* a = list;
      Entry* b = a;
      for (size_t i = 1; i < run && b->next; ++i) b = b->next;
      Entry* rest = b->next;
      b->next = nullptr;
      b = rest;
      for (size_t i = 1; i < run && rest && rest->next; ++i) rest = rest->next;
      if (rest) {
        Entry* after = rest->next;
        rest->next = nullptr;
        rest = after;
      }
      *out_tail = merge_sorted(a, b);
      while (*out_tail) out_tail = &(*out_tail)->next;
      list = rest;
      ++merges;
    }
    list = out;
    if (merges <= 1) break;
  }
  Entry* prev = before;
  for (Entry* e = list; e; e = e->next) {
    e->prev = prev;
    prev = e;
  }
  if (before)
    before->next = list;
  else
    p.first = list;
  p.last = prev;
}

void read_entries(Picker& p) {
  char drive[3], dir[kPathSize], name[kPathSize], ext[kPathSize];
  split(p.pattern, drive, dir, name, ext);
  free_entries(p);
  p.page = 1;
  p.cut_short = false;
  char spec[kPathSize];
  Dta dta;
  join(spec, drive, dir, "*", "");
  std::strncat(spec, ".", sizeof spec - std::strlen(spec) - 1);
  for (int r = dos_find_first(spec, kDirAttr, &dta); r == 0 && !p.cut_short; r = dos_find_next(&dta))
    if (dta.attr == kDirAttr && !add_entry(p, dta.name, true, dta.attr)) p.cut_short = true;
  const char* stem = IsBlank(name) ? "*" : name;
  for (int k = 0; k < g_ext_count && !p.cut_short; ++k) {
    join(spec, drive, dir, stem, g_exts[k]);
    for (int r = dos_find_first(spec, kFileAttrs, &dta); r == 0 && !p.cut_short; r = dos_find_next(&dta))
      if (!(dta.attr & kDirAttr) && !add_entry(p, dta.name, false, dta.attr)) p.cut_short = true;
  }
  p.pages = std::max(1, p.count / kPageEntries + (p.count % kPageEntries ? 1 : 0));
  sort_directories(p);
  sort_files(p);
  // Out of memory the list holds what fitted; the user is told once.
  if (p.cut_short) ErrorBox(kNoRoomMessage);
}

// ---- the screen ----

// Dialog interior (x, y) from 1 as a screen cell.
int dcol(int x) { return 6 + x; }
int drow(int y) { return 3 + y; }

int on_page(const Picker& p) { return std::max(0, std::min(kPageEntries, p.count - (p.page - 1) * kPageEntries)); }
int rows_in(const Picker& p, int column) {
  const int n = on_page(p);
  return column == kColumnLeft ? std::min(n, kColumnRows) : std::max(0, n - kColumnRows);
}

void draw_pattern(const Picker& p, uint16_t attr) {
  char line[kPatternWidth + 1];
  std::snprintf(line, sizeof line, "%-60.60s", p.pattern);
  PutTextAt(dcol(3), drow(3), line, attr);
}

void draw_labels() {
  DrawHotText(3, 2, "~Path", dropdown_colors);
  DrawHotText(13, 5, "~Files", dropdown_colors);
}

void show_page(Picker& p) {
  HideMouse();
  const uint16_t text = program_colors.text;
  for (int row = 9; row <= 18; ++row) PutTextAt(19, row, "                             ", text);
  for (int row = 9; row <= 18; ++row) PutCellAt(33, row, 0xB3, text & 0xF0);
  Entry* e = p.first;
  for (int i = 0; e && i < (p.page - 1) * kPageEntries; ++i) e = e->next;
  for (int k = 0; e && k < kPageEntries; ++k, e = e->next)
    PutTextAt(k < kColumnRows ? 20 : 35, 9 + k % kColumnRows, e->name, text);
  ShowMouse();
}

void go_page(Picker& p, int page) {
  p.page = std::clamp(page, 1, p.pages);
  show_page(p);
}

void first_row_left(Picker& p) {
  p.column = kColumnLeft;
  p.left_row = p.right_row = p.cur_row = 1;
}

// The pick list's rectangle over the current column's entries.
void place_column(Picker& p) {
  const int n = rows_in(p, p.column);
  p.cur_row = static_cast<int16_t>(std::clamp<int>(p.cur_row, 1, std::max(n, 1)));
  p.col->left = static_cast<int16_t>(p.column == kColumnLeft ? kEdges.left_left : kEdges.right_left);
  p.col->right = static_cast<int16_t>(p.column == kColumnLeft ? kEdges.left_right : kEdges.right_right);
  p.col->top = kListTop;
  p.col->bottom = static_cast<int16_t>(kListTop + 1 + n);
}

void close_dialog(Picker& p) {
  free_entries(p);
  if (p.col) p.col = DeleteWindow(p.col);
  if (p.list) p.list = DeleteWindow(p.list);
  if (p.dialog) p.dialog = DeleteWindow(p.dialog);
  hot_button = nullptr;
}

bool open_dialog(Picker& p) {
  p.dialog = NewWindow(7, 4, 73, 21);
  if (!p.dialog) return false;
  SetWindowStyle(p.dialog, FRAME_DOUBLE, " Select a File ", 1, 0);
  SetWindowColors(p.dialog, &dropdown_colors);
  if (!OpenWindow(p.dialog)) return false;
  DrawButton(&kOk, BUTTON_RAISED);
  DrawButton(&kCancel, BUTTON_RAISED);
  DrawButton(&kHelp, BUTTON_RAISED);
  hot_button = &kHelp;
  draw_labels();
  draw_pattern(p, program_colors.text);
  for (int n = 0; n < g_ext_count; ++n) {
    PutTextAt(26 + 6 * n, 8, "*.", dropdown_colors.text);
    PutTextAt(28 + 6 * n, 8, g_exts[n], dropdown_colors.text);
  }
  p.list = NewWindow(20, 10, 48, 19);
  if (!p.list) return false;
  SetWindowStyle(p.list, FRAME_NONE, nullptr, 0, 0);
  SetWindowColors(p.list, &program_colors);
  const ConsoleState dialog_console = con_state();
  if (!OpenWindow(p.list)) return false;
  // Labels and the path entry are written in the dialog's own positions.
  con_window(dialog_console.win_left, dialog_console.win_top, dialog_console.win_right, dialog_console.win_bottom);
  con_textattr(dialog_console.attr);
  PutCellAt(48, 9, 30, dropdown_colors.text);
  PutCellAt(48, 18, 31, dropdown_colors.text);
  PutCellAt(19, 19, 17, dropdown_colors.text);
  PutCellAt(47, 19, 16, dropdown_colors.text);
  p.col = NewWindow(kEdges.left_left, kListTop, kEdges.left_right, kListTop + 1);
  if (!p.col) return false;
  SetWindowColors(p.col, &program_colors);
  return true;
}

// A new pattern has been taken: the list read again from page 1. False
// when it holds nothing.
bool relist(Picker& p) {
  draw_pattern(p, program_colors.text);
  draw_labels();
  read_entries(p);
  if (p.count == 0) {
    ErrorBox(" No matching files or subdirectories ");
    return false;
  }
  first_row_left(p);
  go_page(p, 1);
  return true;
}

// The path entry; false when a new pattern lists nothing.
bool path_entry(Picker& p) {
  current_help_key = "filepnam";
  DrawHotText(13, 5, "~Files", dropdown_colors);
  PutTextAt(dcol(3), drow(2), "Path", dropdown_colors.highlight);
  char text[kPatternWidth + 1];
  copy(text, sizeof text, p.pattern);
  if (char* blank = std::strchr(text, ' ')) *blank = '\0';
  for (;;) {
    const int key = EditLine(3, 3, program_colors.highlight, text, kPatternWidth, FIELD_UPPER);
    if (key == KEY_ESC) {
      draw_pattern(p, program_colors.text);
      draw_labels();
      return true;
    }
    char out[kPathSize], d[3], di[kPathSize], n[9], e[5];
    const int r = normalise(text, out, d, di, n, e);
    if (r < 0) continue;
    if ((r & kPathWild) || (r & kPathFile) || (!n[0] && !e[0])) {
      copy(p.pattern, sizeof p.pattern, out);
      return relist(p);
    }
    ErrorBox(" Invalid path or file name not found. ");
  }
}

enum class Chosen { Nothing, File, Gone };

// The entry at row r of the current column: a file is the pick, a
// directory becomes the pattern's directory.
Chosen choose(Picker& p, int r, char* path, int max_len) {
  if (r < 1 || r > kColumnRows) return Chosen::Nothing;
  int index = (p.page - 1) * kPageEntries + r - 1 + (p.column == kColumnRight ? kColumnRows : 0);
  Entry* e = p.first;
  for (; e && index > 0; --index) e = e->next;
  if (!e) return Chosen::Nothing;
  char drive[3], dir[kPathSize], name[kPathSize], ext[kPathSize];
  split(p.pattern, drive, dir, name, ext);
  if (!is_dir(e)) {
    char picked[kPathSize];
    std::snprintf(picked, sizeof picked, "%s%s%s", drive, dir, e->name);
    // The caller's field cannot hold more; a cut path would name another file.
    if (static_cast<int>(std::strlen(picked)) > max_len) {
      ErrorBox(" Path too long ");
      return Chosen::Nothing;
    }
    copy(path, static_cast<size_t>(max_len) + 1, picked);
    return Chosen::File;
  }
  if (std::strcmp(e->name, ".\\") == 0) {
    copy(dir, sizeof dir, "\\");
  } else if (std::strcmp(e->name, "..\\") == 0) {
    size_t n = std::strlen(dir);
    if (n > 1) {
      --n;
      while (n > 0 && dir[n - 1] != '\\') --n;
      dir[n] = '\0';
    }
  } else {
    if (std::strlen(dir) + std::strlen(e->name) > kDirPartMax) {
      ErrorBox(" Path too long ");
      return Chosen::Nothing;
    }
    std::strncat(dir, e->name, sizeof dir - std::strlen(dir) - 1);
  }
  char rebuilt[kPathSize];
  join(rebuilt, drive, dir, name, ext);
  copy(p.pattern, sizeof p.pattern, rebuilt);
  char out[kPathSize];
  if (normalise(p.pattern, out, nullptr, nullptr, nullptr, nullptr) >= 0) copy(p.pattern, sizeof p.pattern, out);
  return relist(p) ? Chosen::Nothing : Chosen::Gone;
}

// Left or Right reported for the column already current: the page before
// or after.
void page_by_column(Picker& p, int reported) {
  if (reported == KEY_LEFT) {
    go_page(p, p.page - 1);
    return;
  }
  go_page(p, p.page + 1);
  const int n = on_page(p);
  if (n > kColumnRows) {
    p.column = kColumnRight;
  } else {
    p.column = kColumnLeft;
    p.cur_row = static_cast<int16_t>(n);
  }
}

void navigate(Picker& p, int key) {
  const int r = column_nav(key, p.column, p.left_row, p.right_row, p.cur_row, on_page(p), kColumnRows, p.col, kEdges);
  if ((r == KEY_LEFT && p.column == kColumnLeft) || (r == KEY_RIGHT && p.column == kColumnRight)) page_by_column(p, r);
}

void redraw_after_press(const Picker& p) {
  draw_pattern(p, program_colors.text);
  draw_labels();
}

}  // namespace

void file_picker_reset() {
  for (int k = 0; k < kPickerExtensions; ++k) copy(g_exts[k], sizeof g_exts[k], kProgramExtensions[k]);
  g_ext_count = kPickerExtensions;
}

void drop_root_directory(char* path) {
  char drive[3], dir[kPathSize], name[kPathSize], ext[kPathSize];
  split(path, drive, dir, name, ext);
  if (std::strlen(dir) >= 2) return;
  char out[kPathSize];
  join(out, drive, "", name, ext);
  std::memcpy(path, out, std::strlen(out) + 1);
}

int check_program_file(char* path, int max_len, const char* const* extensions) {
  // A path as Linux writes it (/usr/bin/uptime) that names nothing on the
  // current drive, where DOS reads each / as a \, is the host's path: on
  // the drive whose root is the host's root.
  if (path[0] == '/') {
    const int root = dos_host_root_drive();
    char probe[kPathSize];
    copy(probe, sizeof probe, path);
    if (root >= 0 && root != dos_current_drive() && find_program(probe) <= 0) {
      char host[kPathSize];
      std::snprintf(host, sizeof host, "%c:%s", 'A' + root, path);
      copy(probe, sizeof probe, host);
      if (find_program(probe) > 0 && static_cast<int>(std::strlen(host)) <= max_len)
        copy(path, static_cast<size_t>(max_len) + 1, host);
    }
  }
  g_ext_count = 0;
  for (; extensions && extensions[g_ext_count] && g_ext_count < kPickerExtensions; ++g_ext_count)
    copy(g_exts[g_ext_count], sizeof g_exts[0], extensions[g_ext_count]);
  char drive[3], dir[kPathSize], name[kPathSize], ext[kPathSize];
  split(path, drive, dir, name, ext);
  if (ext[0]) {
    bool allowed = false;
    for (int k = 0; k < g_ext_count; ++k) allowed = allowed || std::strcmp(ext, g_exts[k]) == 0;
    if (!allowed) {
      ErrorBox(" Not an allowed EXTENSION ");
      return 0;
    }
  }
  char work[kPathSize];
  copy(work, sizeof work, path);
  const int code = find_program(work);
  char wdrive[3], wdir[kPathSize], wname[kPathSize], wext[kPathSize];
  split(work, wdrive, wdir, wname, wext);
  if (!work[0]) copy(wdrive, sizeof wdrive, drive);
  if (code > 0) {
    char done[kPathSize];
    join(done, wdrive, wdir, wname, wext);
    drop_root_directory(done);
    if (static_cast<int>(std::strlen(done)) > max_len) {
      ErrorBox(" Path too long ");
      return 0;
    }
    copy(path, static_cast<size_t>(max_len) + 1, done);
    return 1;
  }
  if (const char* m = find_message(code)) {
    ErrorBox(m);
    return 0;
  }
  std::snprintf(work, sizeof work, "%s%s", wdrive, wdir);
  const int picked = pick_file(work, max_len);
  if (static_cast<int>(std::strlen(work)) <= max_len) copy(path, static_cast<size_t>(max_len) + 1, work);
  if (mouse_present) SetMouseRows(8, 144);
  return picked;
}

int pick_file(char* path, int max_len) {
  Picker p;
  copy(p.pattern, sizeof p.pattern, path);
  char out[kPathSize];
  if (normalise(p.pattern, out, nullptr, nullptr, nullptr, nullptr) >= 0) copy(p.pattern, sizeof p.pattern, out);
  const char* saved_key = current_help_key;
  if (!open_dialog(p)) {
    close_dialog(p);
    return 0;
  }
  read_entries(p);
  if (p.count == 0) {
    ErrorBox(" No matching files or subdirectories ");
    close_dialog(p);
    return 0;
  }
  go_page(p, 1);
  if (mouse_present) SetMouseRows(0, 184);
  int result = -1;
  while (result < 0) {
    current_help_key = "filepick";
    PutTextAt(19, 8, "Files", dropdown_colors.highlight);
    place_column(p);
    int key = PickList(p.col, nullptr, &p.cur_row, 1);
    if (key == 0) key = KEY_ESC;
    if (key == KEY_CLICK) {
      const int c = mouse_x / 8, r = mouse_y / 8;
      key = -1;   // a click on nothing
      if ((r == 5 && c >= 9 && c <= 12) || (r == 6 && c >= 9 && c <= 68)) {
        key = KEY_ALT_P;
      } else if (c >= 55 && c <= 64 && (r == 10 || r == 13 || r == 16)) {
        DrawButton(r == 10 ? &kOk : r == 13 ? &kCancel : &kHelp, BUTTON_PRESSED);
        if (r != 16) redraw_after_press(p);
        // The button has shown its press; OK goes on as Alt-O without a second one.
        if (r == 10) {
          const Chosen ch = choose(p, p.cur_row, path, max_len);
          if (ch == Chosen::File) result = 1;
          if (ch == Chosen::Gone) result = 0;
          continue;
        }
        if (r == 13) key = KEY_ESC;
      } else if (c == 48 && r == 9) {
        key = KEY_PGUP;
      } else if (c == 48 && r == 18) {
        key = KEY_PGDN;
      } else if (r == 19 && c == 19) {
        key = KEY_CTRL_PGUP;
      } else if (r == 19 && c == 47) {
        key = KEY_CTRL_PGDN;
      } else if (r >= 9 && r <= 18 && c >= 20 && c <= 31) {
        p.left_row = static_cast<int16_t>(std::max(1, std::min(r - 8, rows_in(p, kColumnLeft))));
        p.cur_row = p.left_row;
        key = KEY_LEFT;
      } else if (r >= 9 && r <= 18 && c >= 35 && c <= 46) {
        p.right_row = static_cast<int16_t>(std::max(1, std::min(r - 8, rows_in(p, kColumnRight))));
        if (rows_in(p, kColumnRight) > 0) p.cur_row = p.right_row;
        key = KEY_RIGHT;
      }
    }
    if (key >= 1 && key <= kColumnRows) {
      const Chosen ch = choose(p, key, path, max_len);
      if (ch == Chosen::File) result = 1;
      if (ch == Chosen::Gone) result = 0;
      continue;
    }
    switch (key) {
      case KEY_ESC:
      case KEY_ALT_C:
        result = 0;
        break;
      case KEY_ALT_O:
      case KEY_F10: {
        DrawButton(&kOk, BUTTON_PRESSED);
        const Chosen ch = choose(p, p.cur_row, path, max_len);
        if (ch == Chosen::File) result = 1;
        if (ch == Chosen::Gone) result = 0;
        break;
      }
      case KEY_ALT_P:
        if (!path_entry(p)) result = 0;
        break;
      case KEY_ALT_H:
        // The Help button's hot letter presses it, as the label promises.
        DrawButton(&kHelp, BUTTON_PRESSED);
        break;
      case KEY_HOME:
      case KEY_LEFT:
      case KEY_RIGHT:
      case KEY_END:
        navigate(p, key);
        break;
      case KEY_PGUP:
        go_page(p, p.page - 1);
        first_row_left(p);
        break;
      case KEY_PGDN:
        go_page(p, p.page + 1);
        first_row_left(p);
        break;
      case KEY_CTRL_PGUP:
        go_page(p, 1);
        first_row_left(p);
        break;
      case KEY_CTRL_PGDN:
        go_page(p, p.pages);
        first_row_left(p);
        break;
      default:
        break;
    }
  }
  close_dialog(p);
  current_help_key = saved_key;
  return result;
}

}  // namespace tav
