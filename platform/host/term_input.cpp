// The terminal input parser: key tables of the US PC keyboard and the
// sequences xterm, tmux/screen, rxvt and the Linux console send for them.
#include "platform/host/term_input.h"

#include <bit>

#include "platform/host/cp437.h"

namespace tav::host {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint16_t kEscKey = 0x011B;
// Longest parameter run we hold; anything longer is noise, dropped to its end.
constexpr size_t kMaxSeq = 64;

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// Scan codes of the US keyboard for ' ' .. '~' (shifted characters share
// the scan code of their key).
constexpr uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // 20
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 30
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 40
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 50
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 60
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // 70
};

uint8_t scan_of(uint8_t c) { return kAsciiScan[c - 0x20]; }
uint16_t word(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }
bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The key for one byte typed without Alt.
uint16_t byte_key(uint8_t b) {
  if (b >= 0x20 && b < 0x7F) return word(scan_of(b), b);
  switch (b) {
    case 0x00: return 0x0300;  // Ctrl-@ / Ctrl-2
    case 0x08:
    case 0x7F: return 0x0E08;  // terminals disagree on which one Backspace sends
    case 0x09: return 0x0F09;
    case 0x0A: return 0x1C0A;  // Enter sends CR, so LF is Ctrl-Enter
    case 0x0D: return 0x1C0D;
    case 0x1B: return kEscKey;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    default: return word(scan_of(static_cast<uint8_t>('a' + b - 1)), b);  // Ctrl-A .. Ctrl-Z
  }
}

// The key for ESC b, that is b typed with Alt. The BIOS looks at Alt before
// Ctrl and Shift, and gives nothing for Alt on most punctuation.
uint16_t alt_key(uint8_t b) {
  if (b == 0x09) return 0x0F00;  // the Linux console's Shift-Tab; Alt-Tab has no code
  if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) return word(scan_of(b), 0);
  if (b >= 0x01 && b <= 0x1A && b != 0x08 && b != 0x09 && b != 0x0A && b != 0x0D)
    return word(scan_of(static_cast<uint8_t>('a' + b - 1)), 0);
  if (b > 0x20 && b < 0x7F) {
    const uint8_t s = scan_of(b);
    if (s >= 0x02 && s <= 0x0D) return word(static_cast<uint8_t>(s + 0x76), 0);  // Alt-1 .. Alt-=
  }
  return byte_key(b);
}

enum Named : uint8_t { F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
                       Up, Down, Right, Left, Home, End, Ins, Del, PgUp, PgDn, BackTab };

// Scan codes (character 0) plain, with Shift, Ctrl, Alt. Where the classic
// BIOS has no code for a combination the plain code stands in.
struct Codes { uint8_t plain, shift, ctrl, alt; };
constexpr Codes kNamed[] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x48, 0x48, 0x48, 0x48},  // Up
    {0x50, 0x50, 0x50, 0x50},  // Down
    {0x4D, 0x4D, 0x74, 0x4D},  // Right
    {0x4B, 0x4B, 0x73, 0x4B},  // Left
    {0x47, 0x47, 0x77, 0x47},  // Home
    {0x4F, 0x4F, 0x75, 0x4F},  // End
    {0x52, 0x52, 0x52, 0x52},  // Ins
    {0x53, 0x53, 0x53, 0x53},  // Del
    {0x49, 0x49, 0x84, 0x49},  // PgUp
    {0x51, 0x51, 0x76, 0x51},  // PgDn
    {0x0F, 0x0F, 0x0F, 0x0F},  // Shift-Tab
};

uint16_t named_key(Named k, int mods) {
  const Codes& c = kNamed[k];
  const uint8_t s = (mods & kAlt) ? c.alt : (mods & kCtrl) ? c.ctrl : (mods & kShift) ? c.shift : c.plain;
  return word(s, 0);
}

// xterm's modifier parameter is 1 + a bit set; Meta counts as Alt here.
int xterm_mods(int m) {
  if (m < 2) return 0;
  const int v = m - 1;
  return (v & 7) | ((v & 8) ? kAlt : 0);
}

// CSI n ~ numbers: VT220 and xterm, with rxvt's Home/End and the Linux
// console's Shift-F3.. (its F13..F20, which rxvt also sends for them).
struct Tilde { uint8_t num; Named key; uint8_t mods; };
constexpr Tilde kTilde[] = {
    {1, Home, 0}, {2, Ins, 0},  {3, Del, 0},  {4, End, 0},  {5, PgUp, 0}, {6, PgDn, 0},
    {7, Home, 0}, {8, End, 0},  {11, F1, 0},  {12, F2, 0},  {13, F3, 0},  {14, F4, 0},
    {15, F5, 0},  {17, F6, 0},  {18, F7, 0},  {19, F8, 0},  {20, F9, 0},  {21, F10, 0},
    {23, F11, 0}, {24, F12, 0}, {25, F3, kShift}, {26, F4, kShift}, {28, F5, kShift},
    {29, F6, kShift}, {31, F7, kShift}, {32, F8, kShift}, {33, F9, kShift}, {34, F10, kShift},
};

// Final letters shared by CSI and SS3.
bool letter_key(uint8_t f, Named& k) {
  switch (f) {
    case 'A': k = Up; return true;
    case 'B': k = Down; return true;
    case 'C': k = Right; return true;
    case 'D': k = Left; return true;
    case 'H': k = Home; return true;
    case 'F': k = End; return true;
    case 'P': k = F1; return true;
    case 'Q': k = F2; return true;
    case 'R': k = F3; return true;
    case 'S': k = F4; return true;
    case 'Z': k = BackTab; return true;
    default: return false;
  }
}

constexpr Named kRxvtArrow[4] = {Up, Down, Right, Left};  // finals a b c d

// Keypad in application mode (SS3 j..y, M, X): the keys NumLock gives.
struct Keypad { uint8_t final; uint16_t key; };
constexpr Keypad kKeypad[] = {
    {'M', 0x1C0D}, {'X', 0x0D3D}, {'j', 0x372A}, {'k', 0x4E2B}, {'l', 0x332C}, {'m', 0x4A2D},
    {'n', 0x532E}, {'o', 0x352F}, {'p', 0x5230}, {'q', 0x4F31}, {'r', 0x5032}, {'s', 0x5133},
    {'t', 0x4B34}, {'u', 0x4C35}, {'v', 0x4D36}, {'w', 0x4737}, {'x', 0x4838}, {'y', 0x4939},
};

struct Params {
  int v[8] = {};
  int count = 0;
  bool odd = false;  // a byte no key report uses
  int event = 0;     // the second field's first sub-field: 3 for a key's release
};

// Decimal fields separated by ';'; ':' sub-fields are ignored but the
// second field's first, which says press, repeat or release.
Params parse_params(const uint8_t* p, size_t n) {
  Params ps;
  if (n == 0) return ps;
  ps.count = 1;
  int sub = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = p[i];
    if (b == ';') {
      sub = 0;
      if (ps.count == 8) { ps.odd = true; return ps; }
      ++ps.count;
    } else if (b == ':') {
      ++sub;
    } else if (b >= '0' && b <= '9') {
      int& v = sub == 0 ? ps.v[ps.count - 1] : ps.event;
      if ((sub == 0 || (sub == 1 && ps.count == 2)) && v < 100000) v = v * 10 + (b - '0');
    } else {
      ps.odd = true;
    }
  }
  return ps;
}

enum class Utf8 { Ok, More, Bad };

// One UTF-8 character at p. Bad gives in len how many bytes to drop.
Utf8 decode_utf8(const uint8_t* p, size_t n, char32_t& cp, size_t& len) {
  const uint8_t b = p[0];
  size_t need;
  char32_t v, min;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2, v = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3, v = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4, v = b & 0x07, min = 0x10000;
  } else {
    len = 1;
    return Utf8::Bad;
  }
  for (size_t i = 1; i < need; ++i) {
    if (i >= n) return Utf8::More;
    if ((p[i] & 0xC0) != 0x80) {
      len = i;
      return Utf8::Bad;
    }
    v = v << 6 | (p[i] & 0x3F);
  }
  len = need;
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return Utf8::Bad;
  cp = v;
  return Utf8::Ok;
}

void push_key(std::vector<InputEvent>& out, uint16_t key) {
  if (key != 0) out.push_back(InputEvent{InputEvent::Key, key, {}});
}

// A typed non-ASCII character is its PC character code with scan code 0;
// Alt on it gives the PC nothing more, so Alt is dropped.
void push_char(std::vector<InputEvent>& out, char32_t cp) {
  const int c = cp == 0 ? -1 : unicode_to_cp437(cp);
  if (c > 0) push_key(out, static_cast<uint16_t>(c));
  else out.push_back(InputEvent{InputEvent::Refused, 0, {}});
}

// A key reported by its character code with xterm's modifier field
// (kitty's protocol, xterm's formatOtherKeys and modifyOtherKeys): what
// the same key with those modifiers gives the BIOS, nothing where it has no
// code. Codes in the private-use area are keys without a character.
void push_code(std::vector<InputEvent>& out, int code, int mods) {
  if (code <= 0 || (code >= 0xE000 && code <= 0xF8FF)) return;
  if (code >= 0x80) {
    push_char(out, static_cast<char32_t>(code));
    return;
  }
  uint8_t b = static_cast<uint8_t>(code);
  const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
  if (mods & kCtrl) {
    if (letter) {
      b &= 0x1F;
    } else if (!(mods & kAlt)) {
      switch (b) {
        case ' ': case 0x1B: break;
        case '@': case '2': b = 0; break;
        case '^': case '6': b = 0x1E; break;
        case '_': case '-': b = 0x1F; break;
        case '[': push_key(out, 0x1A1B); return;
        case ']': b = 0x1D; break;
        case '\\': b = 0x1C; break;
        case 0x0D: b = 0x0A; break;
        case 0x08: case 0x7F: push_key(out, 0x0E7F); return;
        default: return;  // Ctrl-Tab, Ctrl-1 ...: no code
      }
    }
  }
  if (mods & kAlt) push_key(out, alt_key(b));
  else if ((mods & kShift) && b == 0x09) push_key(out, 0x0F00);
  else if ((mods & kShift) && b >= 'a' && b <= 'z') push_key(out, byte_key(static_cast<uint8_t>(b - 0x20)));
  else push_key(out, byte_key(b));
}

}  // namespace

void InputParser::feed(const uint8_t* data, size_t n, std::vector<InputEvent>& out) {
  held_.insert(held_.end(), data, data + n);
  run(false, out);
}

void InputParser::flush(std::vector<InputEvent>& out) {
  run(true, out);
  held_.clear();
  skipping_ = false;
}

void InputParser::reset() {
  held_.clear();
  buttons_ = 0;
  skipping_ = false;
}

void InputParser::run(bool final, std::vector<InputEvent>& out) {
  size_t pos = 0;
  while (pos < held_.size()) {
    const size_t used = step(held_.data() + pos, held_.size() - pos, final, out);
    if (used == 0) break;
    pos += used;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(pos));
}

// One unit at p: the bytes it used, or 0 when it needs more (never when final).
size_t InputParser::step(const uint8_t* p, size_t n, bool final, std::vector<InputEvent>& out) {
  if (skipping_) {
    const size_t used = skip_overlong(p, n);
    if (used > 0) return used;
  }
  const uint8_t b = p[0];
  if (b == kEsc) return escape(p, n, final, out);
  if (b < 0x80) {
    push_key(out, byte_key(b));
    return 1;
  }
  if (eight_bit_) {
    push_char(out, (*eight_bit_)[b - 0x80]);
    return 1;
  }
  char32_t cp = 0;
  size_t len = 0;
  switch (decode_utf8(p, n, cp, len)) {
    case Utf8::Ok: push_char(out, cp); return len;
    case Utf8::More: return final ? n : 0;  // only continuation bytes follow: all of it
    case Utf8::Bad: break;
  }
  return len;
}

size_t InputParser::skip_overlong(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] >= 0x20 && p[i] <= 0x3F) ++i;
  if (i < n) {
    skipping_ = false;
    if (is_final(p[i])) ++i;
  }
  return i;
}

size_t InputParser::escape(const uint8_t* p, size_t n, bool final, std::vector<InputEvent>& out) {
  if (n < 2) {
    if (!final) return 0;
    push_key(out, kEscKey);
    return 1;
  }
  const uint8_t c = p[1];
  if (c == '[') return csi(p, n, final, false, out);
  if (c == 'O') return ss3(p, n, final, false, out);
  if (c == kEsc) {
    // Alt on a key that itself sends a sequence (rxvt, tmux without xterm
    // keys); a double ESC before anything else is Esc, and the second starts afresh.
    if (n < 3 && !final) return 0;
    if (n >= 3 && (p[2] == '[' || p[2] == 'O')) {
      const size_t used = p[2] == '[' ? csi(p + 1, n - 1, final, true, out) : ss3(p + 1, n - 1, final, true, out);
      return used == 0 ? 0 : used + 1;
    }
    push_key(out, kEscKey);
    return 1;
  }
  if (c >= 0x80 && eight_bit_) {
    push_char(out, (*eight_bit_)[c - 0x80]);
    return 2;
  }
  if (c >= 0x80) {
    char32_t cp = 0;
    size_t len = 0;
    const Utf8 r = decode_utf8(p + 1, n - 1, cp, len);
    if (r == Utf8::Ok) {
      push_char(out, cp);
      return 1 + len;
    }
    if (r == Utf8::More && !final) return 0;
    push_key(out, kEscKey);
    return 1;
  }
  push_key(out, alt_key(c));
  return 2;
}

size_t InputParser::csi(const uint8_t* p, size_t n, bool final, bool alt, std::vector<InputEvent>& out) {
  const int mods = alt ? kAlt : 0;
  if (n < 3) {
    if (!final) return 0;
    push_key(out, alt_key('['));
    return 2;
  }
  if (p[2] == '[') {  // Linux console F1-F5: ESC [ [ A .. E
    if (n < 4) return final ? 3 : 0;
    const uint8_t f = p[3];
    if (f >= 'A' && f <= 'E') push_key(out, named_key(static_cast<Named>(F1 + (f - 'A')), mods));
    return is_final(f) ? 4 : 3;
  }
  if (p[2] == 'M') {  // X10 mouse: three raw bytes, each offset by 32
    if (n < 6) return final ? n : 0;
    mouse(p[3] - 32, p[4] - 32, p[5] - 32, 'X', out);
    return 6;
  }

  size_t i = 2;
  while (i < n && i - 2 < kMaxSeq && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
  const size_t params_end = i;
  const uint8_t priv = (params_end > 2 && p[2] >= 0x3C) ? p[2] : 0;
  // rxvt ends its Shift forms with '$' (CSI 11$), which is otherwise an
  // intermediate byte; taking it as a final keeps the next key from being eaten.
  auto rxvt_dollar = [&](size_t at) { return p[at] == '$' && at == params_end && priv == 0; };
  while (i < n && i - 2 < kMaxSeq && p[i] >= 0x20 && p[i] <= 0x2F && !rxvt_dollar(i)) ++i;
  if (i - 2 >= kMaxSeq) {
    skipping_ = true;
    return i;
  }
  if (i >= n) return final ? n : 0;
  const uint8_t f = p[i];
  const bool dollar = rxvt_dollar(i);
  if (!is_final(f) && !dollar) {
    if (i > 2) return i;  // cut short: drop what came, keep the byte that cut it
    push_key(out, alt_key('['));
    return 2;
  }
  const size_t used = i + 1;
  if (i > params_end && !dollar) return used;  // intermediates: no key report has them

  const Params ps = parse_params(p + 2 + (priv ? 1 : 0), params_end - 2 - (priv ? 1 : 0));
  if (ps.odd) return used;
  if (priv == '<') {  // SGR mouse
    if ((f == 'M' || f == 'm') && ps.count == 3) mouse(ps.v[0], ps.v[1], ps.v[2], static_cast<char>(f), out);
    return used;
  }
  if (priv != 0) return used;  // replies to queries and the like

  switch (f) {
    case '~':
    case '^':
    case '@':
    case '$': {
      // xterm puts modifiers in a second field; rxvt in the final byte.
      if (ps.count == 0) return used;
      if (f == '~' && ps.v[0] == 27 && ps.count == 3) {  // modifyOtherKeys: 27;mods;code
        push_code(out, ps.v[2], mods | xterm_mods(ps.v[1]));
        return used;
      }
      int m = f == '^' ? kCtrl : f == '@' ? kCtrl | kShift : f == '$' ? kShift : 0;
      if (f == '~' && ps.count >= 2) m = xterm_mods(ps.v[1]);
      for (const Tilde& t : kTilde)
        if (t.num == ps.v[0]) push_key(out, named_key(t.key, mods | m | t.mods));
      return used;  // 200~ / 201~ (paste markers) and unknown numbers end here
    }
    case 'u':  // code;mods u, with a release (event 3) giving nothing
      if (ps.count >= 1 && ps.event != 3) push_code(out, ps.v[0], mods | (ps.count >= 2 ? xterm_mods(ps.v[1]) : 0));
      return used;
    case 'I':
    case 'O':
      if (ps.count == 0) out.push_back(InputEvent{f == 'I' ? InputEvent::FocusIn : InputEvent::FocusOut, 0, {}});
      return used;
    case 'M':  // urxvt mouse: decimal fields, the button still offset by 32
      if (ps.count == 3) mouse(ps.v[0] - 32, ps.v[1], ps.v[2], 'X', out);
      return used;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Shift-arrows
      if (ps.count == 0) push_key(out, named_key(kRxvtArrow[f - 'a'], mods | kShift));
      return used;
    default: break;
  }
  Named k;
  if (letter_key(f, k)) {
    // CSI 1;m X as xterm sends it; a lone field is taken as the modifier.
    const int m = ps.count >= 2 ? xterm_mods(ps.v[1]) : ps.count == 1 ? xterm_mods(ps.v[0]) : 0;
    push_key(out, named_key(k, mods | m));
  }
  return used;
}

size_t InputParser::ss3(const uint8_t* p, size_t n, bool final, bool alt, std::vector<InputEvent>& out) {
  const int mods = alt ? kAlt : 0;
  if (n < 3) {
    if (!final) return 0;
    push_key(out, alt_key('O'));  // the wait ran out: it was Alt-O
    return 2;
  }
  size_t i = 2;
  while (i < n && i - 2 < kMaxSeq && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
  if (i - 2 >= kMaxSeq) {
    skipping_ = true;
    return i;
  }
  if (i >= n) return final ? n : 0;
  const uint8_t f = p[i];
  if (!is_final(f)) {
    if (i > 2) return i;
    push_key(out, alt_key('O'));
    return 2;
  }
  const Params ps = parse_params(p + 2, i - 2);
  Named k;
  if (letter_key(f, k)) {
    // ESC O 1;5P and the older ESC O 5P both occur.
    const int m = ps.count >= 2 ? xterm_mods(ps.v[1]) : ps.count == 1 ? xterm_mods(ps.v[0]) : 0;
    push_key(out, named_key(k, mods | m));
  } else if (f >= 'a' && f <= 'd') {  // rxvt Ctrl-arrows
    push_key(out, named_key(kRxvtArrow[f - 'a'], mods | kCtrl));
  } else {
    for (const Keypad& kp : kKeypad)
      if (kp.final == f) push_key(out, kp.key);
  }
  return i + 1;
}

void InputParser::mouse(int cb, int x, int y, char form, std::vector<InputEvent>& out) {
  // x, y are 1-based; X10 sends a 0 byte (here -32) for a cell it cannot encode.
  if (cb < 0 || cb >= 128 || x < 1 || y < 1) return;  // 128+: buttons 8-11, nothing of ours
  static constexpr uint8_t kOurs[3] = {0, 2, 1};  // terminal left, middle, right -> ours
  MouseReport r{x - 1, y - 1, 0, MouseReport::Press, 0};
  const int low = cb & 3;
  if (cb & 64) {
    if (low > 1) return;  // horizontal wheel
    r.kind = low == 0 ? MouseReport::WheelUp : MouseReport::WheelDown;
  } else if (cb & 32) {
    // Motion says which button is down; trust it over what we counted, in
    // case a press or release was lost (the pointer left the window).
    r.kind = MouseReport::Motion;
    if (low == 3) {
      buttons_ = 0;
    } else {
      r.button = kOurs[low];
      buttons_ |= static_cast<uint8_t>(1 << r.button);
    }
  } else if (low == 3) {  // X10 release: it does not say which
    r.kind = MouseReport::Release;
    r.button = buttons_ ? static_cast<uint8_t>(std::countr_zero(buttons_)) : 0;
    buttons_ = 0;
  } else {
    r.button = kOurs[low];
    if (form == 'm') {
      r.kind = MouseReport::Release;
      buttons_ &= static_cast<uint8_t>(~(1 << r.button));
    } else {
      buttons_ |= static_cast<uint8_t>(1 << r.button);
    }
  }
  r.buttons = buttons_;
  InputEvent e{InputEvent::Mouse, 0, r};
  out.push_back(e);
}

}  // namespace tav::host
