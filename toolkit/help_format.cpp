// Help and About file bytes: scrambling, the shared line reader, the
// loader's walk as a check, and source texts turned into PC characters.
#include "toolkit/help_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tav {

// --- scrambling -----------------------------------------------------------

void ScrambleBytes(uint8_t* data, size_t n) {
  // ScrambleByte has to be its own inverse: the readers pass stored bytes through it to get plain
  // ones, and the writers here pass plain bytes through it to get stored ones.
  for (size_t i = 0; i < n; ++i) data[i] = ScrambleByte(data[i]);
}

// Works on a copy, so the caller's bytes stay as they are. The same call scrambles plain text and
// unscrambles file bytes.
std::string ScrambleText(std::string_view bytes) {
  std::string out(bytes);
  ScrambleBytes(reinterpret_cast<uint8_t*>(out.data()), out.size());
  return out;
}

// The fill byte between signature and text is what makes the text start at HELP_HEADER_LEN, the
// offset that HelpFileText and the topic offsets count from. The header is scrambled along with
// the text.
std::string MakeHelpFile(std::string_view text) {
  std::string plain(HELP_SIGNATURE, HELP_SIGNATURE_LEN);
  plain += static_cast<char>(HELP_HEADER_FILL);
  plain += text;
  return ScrambleText(plain);
}

// Undoes MakeHelpFile. On a 0 return *text is left untouched; a file that has the signature but
// nothing after the header is accepted and gives empty text.
int HelpFileText(std::string_view file, std::string* text) {
  if (file.size() < static_cast<size_t>(HELP_SIGNATURE_LEN)) return 0;
  if (ScrambleText(file.substr(0, HELP_SIGNATURE_LEN)) != HELP_SIGNATURE) return 0;
  text->clear();
  if (file.size() > static_cast<size_t>(HELP_HEADER_LEN)) *text = ScrambleText(file.substr(HELP_HEADER_LEN));
  return 1;
}

std::string MakeAboutFile(std::string_view text) { return ScrambleText(text); }

// --- the line reader --------------------------------------------------------

void HelpLineStart(HelpLine* line) {
  line->text[0] = 0;
  line->length = 0;
  line->taken = 0;
  line->cut = 0;
}

// Takes one plain byte and returns 1 when it ends the line. The line feed counts in taken but is
// not stored; bytes past HELP_LINE_MAX are dropped and counted in cut. With a limit of 78, an
// 80-character line ends with length 78, cut 2 and taken 81.
int HelpLineTake(HelpLine* line, uint8_t ch) {
  ++line->taken;
  if (ch == '\n') return 1;
  if (line->length < HELP_LINE_MAX)
    line->text[line->length++] = static_cast<char>(ch);
  else
    ++line->cut;
  return 0;
}

void HelpLineFinish(HelpLine* line, int end_of_file) {
  // Nothing taken at end of file means there is no line left, so an end line is made up; loops
  // that wait for a "{" line therefore stop on a file without one. A last line that merely lacks
  // its line feed has taken above 0 and is finished as ordinary text.
  if (end_of_file && line->taken == 0) {
    std::memcpy(line->text, HELP_END_LINE, sizeof HELP_END_LINE);
    line->length = static_cast<int16_t>(sizeof HELP_END_LINE - 1);
    return;
  }
  // Length is at most HELP_LINE_MAX here, which leaves room in the buffer for the blank and the
  // terminator. An empty line thus becomes a single blank.
  line->text[line->length++] = ' ';
  line->text[line->length] = 0;
}

// Reads one line from memory by the same steps as the file reader, so checks see what the viewer
// sees. Returns the position after the line feed, or bytes.size() when the bytes run out; a call
// made at the end yields the made-up end line.
size_t ReadHelpLine(std::string_view bytes, size_t pos, int scrambled, HelpLine* line) {
  HelpLineStart(line);
  while (pos < bytes.size()) {
    uint8_t b = static_cast<uint8_t>(bytes[pos++]);
    if (scrambled) b = ScrambleByte(b);
    if (HelpLineTake(line, b)) {
      HelpLineFinish(line, 0);
      return pos;
    }
  }
  HelpLineFinish(line, 1);
  return pos;
}

// Keeps two views of a line: offset and length give the raw bytes without the line feed, text is
// what the reader makes of them, cut and with its blank. "ab\n\ncd" gives offsets 0, 3 and 4,
// lengths 2, 0 and 2, and texts "ab ", " " and "cd ". A final line feed adds no empty line,
// because the loop stops before the reader would make up its end line.
std::vector<HelpTextLine> SplitHelpLines(std::string_view text) {
  std::vector<HelpTextLine> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    HelpTextLine l;
    l.offset = pos;
    const size_t lf = text.find('\n', pos);
    l.length = (lf == std::string_view::npos ? text.size() : lf) - pos;
    HelpLine hl;
    pos = ReadHelpLine(text, pos, 0, &hl);
    l.text.assign(hl.text, static_cast<size_t>(hl.length));
    lines.push_back(std::move(l));
  }
  return lines;
}

// --- checks ---------------------------------------------------------------

namespace {

std::string_view raw_of(std::string_view text, const HelpTextLine& l) {
  return text.substr(l.offset, l.length);
}

// substr stops at the end of s, so an s shorter than the prefix compares unequal instead of being
// read past.
bool begins(std::string_view s, std::string_view with) { return s.substr(0, with.size()) == with; }

bool is_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

std::string num(long v) { return std::to_string(v); }

void add(std::vector<HelpProblem>* problems, size_t line, std::string msg) {
  problems->push_back({static_cast<int>(line), std::move(msg)});
}

// Bytes that the console acts on instead of showing, and the NUL that ends
// the reader's string early.
void check_bytes(std::string_view raw, size_t line, std::vector<HelpProblem>* problems) {
  // Reports the first such byte and leaves the line, so a line gets at most one message. Text with
  // CR LF line ends is reported as 0Dh, since the split takes off just the line feed.
  for (char c : raw) {
    const auto b = static_cast<uint8_t>(c);
    if (b == 0 || b == 7 || b == 8 || b == 13) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02Xh", b);
      add(problems, line, std::string("byte ") + hex + " does not show as a character");
      return;
    }
  }
}

void check_length(std::string_view raw, size_t line, std::vector<HelpProblem>* problems) {
  if (raw.size() > static_cast<size_t>(HELP_LINE_MAX))
    add(problems, line, "line has " + num(static_cast<long>(raw.size())) + " characters; only " +
                            num(HELP_LINE_MAX) + " are read");
}

// A position line whose first character is a digit; 0 when it passes.
int check_number(std::string_view raw, const char* what, size_t line,
                 std::vector<HelpProblem>* problems, int* value) {
  // The length is tested before the digits are added up, which keeps v small. *value is written
  // only on success, so the caller's default stands otherwise.
  if (raw.size() > static_cast<size_t>(HELP_NUMBER_MAX)) {
    add(problems, line, std::string(what) + " has more than " + num(HELP_NUMBER_MAX) + " characters");
    return 1;
  }
  int v = 0;
  // Stricter than the loader, whose atoi stops at the first other character: "12 " with a trailing
  // blank is reported here.
  for (char c : raw) {
    if (c < '0' || c > '9') {
      add(problems, line, std::string(what) + " \"" + std::string(raw) + "\" is not a number");
      return 1;
    }
    v = v * 10 + (c - '0');
  }
  if (v < 1) {
    add(problems, line, std::string(what) + " 0 is taken as 1; write 1");
    return 1;
  }
  *value = v;
  return 0;
}

bool starts_with_digit(std::string_view raw) { return !raw.empty() && raw[0] >= '0' && raw[0] <= '9'; }

}  // namespace

// Follows the same walk as load_help_file but goes on after a bad topic, where the loader gives up
// the whole file. topics is refilled from scratch; problems is added to, and the return value
// counts the new entries alone. Line numbers in the messages start at 1 and refer to text, not to
// its source.
int CheckHelpText(std::string_view text, std::vector<HelpTopicInfo>* topics,
                  std::vector<HelpProblem>* problems) {
  const size_t before = problems->size();
  topics->clear();
  const std::vector<HelpTextLine> lines = SplitHelpLines(text);
  const size_t n = lines.size();
  size_t i = 0;

  if (n > 0 && !begins(lines[0].text, "{")) {
    add(problems, 1, "text before the first topic is never shown");
    while (i < n && !begins(lines[i].text, "{")) ++i;
  }

  int count = 0;
  while (i < n) {
    const HelpTextLine& h = lines[i];
    const std::string_view hraw = raw_of(text, h);
    const size_t hl = i + 1;
    // Tested ahead of the topic limit, so a file with exactly HELP_MAX_TOPICS topics and then its
    // end line passes without a message.
    if (begins(h.text, HELP_END_LINE)) {
      if (hraw.size() > 5) add(problems, hl, "text after {end} on its line is never read");
      if (i + 1 < n) add(problems, hl + 1, "text after {end} is never read");
      break;
    }
    if (count == HELP_MAX_TOPICS) {
      add(problems, hl, "topic " + num(count + 1) + ": the loader takes only " + num(HELP_MAX_TOPICS));
      break;
    }
    check_length(hraw, hl, problems);
    check_bytes(hraw, hl, problems);

    // The key as the loader takes it, from the line as read.
    std::string key;
    // The appended blank can get into the key: a header "{AB" is read as "{AB " and gives "AB ",
    // the same as take_key makes of it.
    for (size_t j = 1; j <= static_cast<size_t>(HELP_KEY_MAX) && j < h.text.size() && h.text[j] != '}'; ++j)
      key += h.text[j];
    // Searched in the raw line, beyond where the key is cut. A key of n characters puts the brace
    // at index n + 1, so "{ABC}" has it at 4, and a key of just HELP_KEY_MAX characters still
    // passes the test below.
    const size_t close = hraw.find('}');
    if (close == std::string_view::npos)
      add(problems, hl, "header has no closing \"}\"");
    else if (close > static_cast<size_t>(HELP_KEY_MAX) + 1)
      add(problems, hl, "key longer than " + num(HELP_KEY_MAX) + " characters; the loader cuts it to \"" + key + "\"");
    else if (key.empty())
      add(problems, hl, "empty key");
    else if (std::any_of(key.begin(), key.end(), [](char c) { return static_cast<uint8_t>(c) <= ' '; }))
      add(problems, hl, "key \"" + key + "\" holds a blank");
    // show_help takes the first topic whose key matches, so a later duplicate can't be reached by
    // its key. Topics that failed their position lines are not in this list.
    for (const HelpTopicInfo& t : *topics)
      if (t.key == key) {
        add(problems, hl, "key \"" + key + "\" is already the topic of line " + num(t.line) + ", which wins");
        break;
      }

    // Column and row lines.
    size_t k = i + 1;
    // A fault in the column line ends this loop, and the row line is then walked over as text. A
    // line that begins with "{" is not consumed, so the outer loop takes it as the next header;
    // another line without a number is skipped.
    int pos[2] = {1, 1};
    bool ok = true;
    for (int p = 0; p < 2 && ok; ++p) {
      const char* what = p == 0 ? "column" : "row";
      if (k >= n) {
        add(problems, hl, std::string("topic has no ") + what + " line");
        ok = false;
        break;
      }
      const std::string_view raw = raw_of(text, lines[k]);
      if (!starts_with_digit(raw)) {
        add(problems, k + 1,
            std::string("no ") + what + " number here: line " + num(static_cast<long>(hl)) +
                " begins with \"{\" and so starts a topic, which needs its column and row next");
        ok = false;
        if (begins(raw, "{")) break;  // a header of its own; the walk goes on there
      } else if (check_number(raw, what, k + 1, problems, &pos[p])) {
        ok = false;
      }
      ++k;
    }

    // Text lines up to the next "{" line.
    const size_t first = k;
    // Same sums as the loader: text already holds the appended blank, so a 30-character line has
    // size 31 and asks for width 32. Height starts at 3 and grows by one for a text line.
    int width = HELP_MIN_WIDTH, height = 3, nlines = 0;
    while (k < n && !begins(lines[k].text, "{")) {
      const std::string_view raw = raw_of(text, lines[k]);
      check_length(raw, k + 1, problems);
      check_bytes(raw, k + 1, problems);
      width = std::max(width, static_cast<int>(lines[k].text.size()) + 1);
      ++height;
      ++nlines;
      ++k;
    }

    // A topic with bad position lines has had its text checked above but is neither listed nor
    // counted towards the limit.
    if (ok) {
      HelpTopicInfo t;
      t.key = key;
      t.line = static_cast<int>(hl);
      t.left = pos[0];
      t.top = pos[1];
      t.width = width;
      t.height = height;
      // Right and bottom are worked out as prepare() does it: left 10 with width 32 gives right
      // 42.
      t.right = t.left + width;
      t.bottom = t.top + height;
      t.lines = nlines;
      // Counted from the start of the file, header included, to match the reader position the
      // loader stores. A topic without text points at the next header, or at the end of the text.
      t.text_offset = static_cast<int32_t>(HELP_HEADER_LEN + (first < n ? lines[first].offset : text.size()));
      // The viewer would move or cut such a window to fit, so the layout on screen would differ
      // from the numbers in the file.
      if (t.right > HELP_SCREEN_COLUMNS)
        add(problems, hl, "window reaches column " + num(t.right) + " of " + num(HELP_SCREEN_COLUMNS) +
                              " (left " + num(t.left) + ", width " + num(width) + ")");
      if (t.bottom > HELP_SCREEN_ROWS)
        add(problems, hl, "window reaches row " + num(t.bottom) + " of " + num(HELP_SCREEN_ROWS) +
                              " (top " + num(t.top) + ", " + num(nlines) + " text lines)");
      else if (t.bottom > HELP_LAST_ROW)
        add(problems, hl, "window reaches row " + num(t.bottom) + ", the clock's line (top " + num(t.top) + ", " +
                              num(nlines) + " text lines)");
      if (nlines == 0) add(problems, hl, "topic has no text");
      topics->push_back(std::move(t));
      ++count;
    }
    // k stands on the next "{" line or at n, and is at least i + 1, so the walk moves forward on
    // each turn.
    i = k;
  }
  return static_cast<int>(problems->size() - before);
}

int CheckAboutText(std::string_view text, std::vector<HelpProblem>* problems) {
  const size_t before = problems->size();
  const std::vector<HelpTextLine> lines = SplitHelpLines(text);
  if (lines.empty()) add(problems, 1, "the About text is empty");
  for (size_t k = 0; k < lines.size(); ++k) {
    const size_t line = k + 1;
    const std::string_view raw = raw_of(text, lines[k]);
    // Lines past the last row get one message for the lot, then the check stops.
    if (line > static_cast<size_t>(ABOUT_LINES_MAX)) {
      add(problems, line, "the About box shows " + num(ABOUT_LINES_MAX) + " lines");
      break;
    }
    check_bytes(raw, line, problems);
    if (raw.size() > static_cast<size_t>(ABOUT_LINE_MAX))
      add(problems, line, "line has " + num(static_cast<long>(raw.size())) + " characters; the About box takes " +
                              num(ABOUT_LINE_MAX));
    else if (line == static_cast<size_t>(ABOUT_LINES_MAX) && raw.size() > static_cast<size_t>(ABOUT_LAST_LINE_MAX))
      add(problems, line, "the About box's last row takes " + num(ABOUT_LAST_LINE_MAX) + " characters");
    if (line == static_cast<size_t>(ABOUT_DATE_LINE) && !is_blank(raw))
      add(problems, line, "line 2 lies under the program's \"Compiled on\" line; leave it empty");
  }
  return static_cast<int>(problems->size() - before);
}

// --- sources --------------------------------------------------------------

namespace {

// One code point from s at *pos; -1 for a malformed sequence (one byte is
// skipped).
long next_utf8(std::string_view s, size_t* pos) {
  // The caller must make sure that *pos is inside s.
  const auto b0 = static_cast<uint8_t>(s[(*pos)++]);
  if (b0 < 0x80) return b0;
  int more;
  long cp;
  if ((b0 & 0xE0) == 0xC0) {
    more = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    more = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    more = 3;
    cp = b0 & 0x07;
  } else {
    // Reached by a continuation byte with no lead byte before it, and by F8h to FFh, which begin
    // no sequence.
    return -1;
  }
  // Smallest code point that needs this many further bytes. The bytes C0 80 come to 0, below 0x80,
  // and are refused as an overlong form; C3 A9 gives (3 << 6) | 29h = E9h and passes.
  const long least[] = {0, 0x80, 0x800, 0x10000};
  for (int k = 0; k < more; ++k) {
    if (*pos >= s.size() || (static_cast<uint8_t>(s[*pos]) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (static_cast<uint8_t>(s[(*pos)++]) & 0x3F);
  }
  if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

std::string code_point_name(long cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04lX", cp);
  return buf;
}

}  // namespace

// Turns UTF-8 source into PC characters with one line feed per kept line. A line with a fault is
// cut at the fault but still written, so out->text and out->source_line stay in step. Without
// to_pc, plain ASCII is accepted and nothing else. Returns the number of problems added by this
// call.
int PrepareHelpSource(std::string_view source, ToPcChar to_pc, std::string_view build_date,
                      HelpSource* out, std::vector<HelpProblem>* problems) {
  const size_t before = problems->size();
  out->text.clear();
  out->source_line.clear();
  const std::string_view mark = BUILD_DATE_MARK;
  size_t pos = 0;
  int line_no = 0;
  while (pos < source.size()) {
    const size_t lf = source.find('\n', pos);
    std::string_view raw = source.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? source.size() : lf + 1;
    ++line_no;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // A line with "#" in its first column is a comment. It leaves no output and no source_line
    // entry, but line_no has already counted it, which keeps later messages on the right source
    // line.
    if (!raw.empty() && raw[0] == '#') continue;

    std::string line(raw);
    // An empty date leaves the marks standing. The search goes on after the inserted date, so text
    // just put in is not searched again.
    if (!build_date.empty())
      for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at + build_date.size()))
        line.replace(at, mark.size(), build_date);

    std::string pc;
    size_t p = 0;
    while (p < line.size()) {
      const long cp = next_utf8(line, &p);
      if (cp < 0) {
        add(problems, static_cast<size_t>(line_no), "not UTF-8");
        break;
      }
      // Tabs are refused here as well, since 09h lies below 20h.
      if (cp < 0x20 || cp == 0x7F) {
        add(problems, static_cast<size_t>(line_no), "control character " + code_point_name(cp));
        break;
      }
      const int c = to_pc ? to_pc(static_cast<char32_t>(cp)) : (cp < 0x80 ? static_cast<int>(cp) : -1);
      if (c < 0) {
        add(problems, static_cast<size_t>(line_no), "character " + code_point_name(cp) + " has no PC character");
        break;
      }
      // Tested again after the conversion because a printable code point can land on a low code:
      // in code page 437 the bullet U+2022 is character 7, which the console sounds as a bell.
      if (c == 0 || c == 7 || c == 8 || c == '\n' || c == 13) {
        add(problems, static_cast<size_t>(line_no),
            "character " + code_point_name(cp) + " is a control code on the PC console");
        break;
      }
      pc += static_cast<char>(c);
    }
    out->text += pc;
    out->text += '\n';
    out->source_line.push_back(line_no);
  }
  return static_cast<int>(problems->size() - before);
}

void EndHelpText(HelpSource* src) {
  const std::vector<HelpTextLine> lines = SplitHelpLines(src->text);
  if (!lines.empty() && begins(lines.back().text, HELP_END_LINE)) return;
  // Without this line feed the end line would be joined to an unfinished last line and not be seen
  // as one.
  if (!src->text.empty() && src->text.back() != '\n') src->text += '\n';
  src->text += HELP_END_LINE;
  src->text += '\n';
  // SourceLine is asked for one line more than there are, so the added line maps to one past the
  // last kept source line: 13 after 12, or 1 for an empty source.
  src->source_line.push_back(SourceLine(*src, static_cast<int>(src->source_line.size()) + 1));
}

int SourceLine(const HelpSource& src, int text_line) {
  if (text_line >= 1 && static_cast<size_t>(text_line) <= src.source_line.size())
    return src.source_line[static_cast<size_t>(text_line) - 1];
  return src.source_line.empty() ? 1 : src.source_line.back() + 1;
}

// Gives "Mar 05 2024" for 2024, 3, 5. Values out of range give an empty string, which
// PrepareHelpSource takes as no date to fill in. The year limit keeps the result at 11 characters,
// within buf.
std::string FormatBuildDate(int year, int month, int day) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 9999) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s %02d %04d", months[month - 1], day, year);
  return buf;
}

}  // namespace tav
