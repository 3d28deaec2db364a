// Help and About files as bytes: the one scrambling key, the help file's
// signature, the line reader that the help viewer and the About box share,
// and the checks a help or About text must pass so that the menu program
// loads all of it and shows it inside the screen. Also the builder's side:
// turning a plain-text source into such a text. Pure functions over
// buffers; nothing here opens a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// Every byte of TAVELLO5.HLP and TAVELLO5.ABT is stored XORed with this.
constexpr uint8_t HELP_FILE_KEY = 0xA7;

constexpr char HELP_SIGNATURE[] = "TAHELP50";
constexpr int HELP_SIGNATURE_LEN = 8;
constexpr int HELP_HEADER_LEN = 9;             // signature and one ignored byte
constexpr uint8_t HELP_HEADER_FILL = '\n';     // what we write as that byte
constexpr int HELP_MAX_TOPICS = 100;
constexpr int HELP_KEY_MAX = 10;
constexpr int HELP_LINE_MAX = 78;
constexpr int HELP_LINE_BUFFER = HELP_LINE_MAX + 2;  // text, appended space, NUL
constexpr int HELP_NUMBER_MAX = 4;             // characters of a position line
constexpr int HELP_MIN_WIDTH = 20;
constexpr int HELP_SCREEN_COLUMNS = 80;
constexpr int HELP_SCREEN_ROWS = 25;
// The last screen row a help window may cover: the clock on row 25 is
// rewritten on every pass of the event wait, over whatever stands there.
constexpr int HELP_LAST_ROW = HELP_SCREEN_ROWS - 1;
constexpr char HELP_END_LINE[] = "{end}";

// The About box: 50 interior columns, 14 rows; row 1 stays blank and row 3
// gets the program's "Compiled on" line, over the file's second line.
constexpr int ABOUT_LINES_MAX = 13;
constexpr int ABOUT_LINE_MAX = 47;
constexpr int ABOUT_LAST_LINE_MAX = 45;        // the box's last cell would scroll it
constexpr int ABOUT_DATE_LINE = 2;
constexpr char BUILD_DATE_MARK[] = "@BUILD_DATE@";

// --- scrambling -----------------------------------------------------------

inline uint8_t ScrambleByte(uint8_t b) { return static_cast<uint8_t>(b ^ HELP_FILE_KEY); }
// In place; scrambling twice gives the bytes back.
void ScrambleBytes(uint8_t* data, size_t n);
std::string ScrambleText(std::string_view bytes);

// A help file: signature, fill byte and text, all scrambled.
std::string MakeHelpFile(std::string_view text);
// The descrambled text after the header. 0 when the signature is wrong;
// a file of the signature alone passes with an empty text.
int HelpFileText(std::string_view file, std::string* text);
// An About file is its text scrambled, with no header.
std::string MakeAboutFile(std::string_view text);

// --- the line reader --------------------------------------------------------
// Fed one descrambled byte at a time, so the viewer can run it straight off
// the file. A line is cut at 78 characters; the rest up to its line feed is
// dropped. The result carries one appended space; a read that starts at the
// end of the file gives exactly "{end}".

struct HelpLine {
  char text[HELP_LINE_BUFFER];
  int16_t length;  // characters in text, the appended space included
  int32_t taken;   // bytes consumed, line feed included
  int32_t cut;     // characters dropped past 78
};

void HelpLineStart(HelpLine* line);
// 1 when ch was the line feed that ends the line.
int HelpLineTake(HelpLine* line, uint8_t ch);
// Call after the line feed (end_of_file 0) or when the file ran out (1).
void HelpLineFinish(HelpLine* line, int end_of_file);
// One line from a buffer, from pos; returns the position after it.
size_t ReadHelpLine(std::string_view bytes, size_t pos, int scrambled, HelpLine* line);

// The physical lines of a descrambled text, as the reader returns them.
// The end of the text is not a line of its own.
struct HelpTextLine {
  size_t offset;     // of the first byte, from the start of the text
  size_t length;     // raw characters, line feed not counted
  std::string text;  // as returned: cut to 78, with the appended space
};
std::vector<HelpTextLine> SplitHelpLines(std::string_view text);

// --- checks ---------------------------------------------------------------

struct HelpProblem {
  int line;  // from 1, in the text checked
  std::string message;
};

// One topic as the loader indexes it.
struct HelpTopicInfo {
  std::string key;
  int line;                        // of the header
  int left, top, right, bottom;    // window corners, screen rectangle terms
  int width, height;
  int lines;                       // text lines
  int32_t text_offset;             // file position of the first text line
};

// Walks a descrambled help text (the bytes after the header) the way the
// loader does and reports everything it would refuse, cut, skip or draw off
// the screen. Returns the number of problems.
int CheckHelpText(std::string_view text, std::vector<HelpTopicInfo>* topics,
                  std::vector<HelpProblem>* problems);

// The same for an About text against the About box.
int CheckAboutText(std::string_view text, std::vector<HelpProblem>* problems);

// --- sources --------------------------------------------------------------
// A source is UTF-8 with LF or CR LF line ends. Lines that begin with "#"
// are comments and dropped. BUILD_DATE_MARK is replaced by the build date.
// Characters go through to_pc into PC character codes.

using ToPcChar = int (*)(char32_t);

struct HelpSource {
  std::string text;              // PC characters, each line ended by LF
  std::vector<int> source_line;  // source line of text line k + 1
};

int PrepareHelpSource(std::string_view source, ToPcChar to_pc, std::string_view build_date,
                      HelpSource* out, std::vector<HelpProblem>* problems);
// Appends the "{end}" line unless the text already ends with one.
void EndHelpText(HelpSource* src);
// The source line of a text line; past the end, the line after the last.
int SourceLine(const HelpSource& src, int text_line);

// "May 09 1994", as the About box writes dates.
std::string FormatBuildDate(int year, int month, int day);

}  // namespace tav
